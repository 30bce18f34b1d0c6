#pragma once

#include "tools/Tool.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QOpenGLFunctions>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <utility>

namespace Model {

// Rasterises stroke geometry into 8-bit coverage images with OpenGL. It owns
// the only OpenGL context of the program, which stays current on an
// off-screen surface until the application object is destroyed; use it on
// the GUI thread only. Segments hand it their triangles as three flat float
// lists per vertex: positions (x, y, tangent x, tangent y), colours (opacity,
// radius) and types (side code, second tangent x, second tangent y).
// Overlapping triangles of one call combine by their maximum, never by their
// sum.
class OffscreenRenderer : public QObject, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    // Ways for tests to reach failure paths that working hardware never takes.
    // Set them before initialize() or resizeFBOs(); the defaults change nothing.
    struct TestHooks
    {
        // Frame buffers larger than this in either direction fail to be made.
        QSize maximumFramebufferSize;
        // Multisampled frame buffers fail to be made.
        bool multisamplingUnavailable = false;
        // Behave as if the context lacked GL_ARB_texture_non_power_of_two.
        bool noNonPowerOfTwoTextures = false;
        // Behave as if 1D textures were not supported.
        bool no1DTextures = false;
        // Shader source files to use instead of the shipped ones.
        QString vertexShaderFile;
        QString fragmentShaderFile;
        // Called on the worker of a start in the background before it loads
        // the driver, so that a test may hold the start back.
        std::function<void()> beforeBackgroundStart;
        // Called with their size whenever frame buffers are made, on the
        // thread that makes them.
        std::function<void(QSize)> buffersMade;
        // Called whenever the caller's thread reads back what the renderer
        // drew without the renderer having told it was done: each drawing
        // made while the caller waits, and each drawing in the background
        // finished by a caller that needed it at once.
        std::function<void()> readBackWaited;
        // While it returns true, drawings in the background are not found
        // done, as on a machine too busy to draw them.
        std::function<bool()> drawingHeld;
        // While it returns true, the context cannot be made current, as
        // where its surface went.
        std::function<bool()> contextLost;
    };

    // One part of the triangles to draw, as the three lists described above.
    struct Vertices
    {
        QList<float> positions;
        QList<float> colours;
        QList<float> types;
    };

    // Hands the triangles over in parts, so that geometry of any size is
    // drawn in memory of a bounded size. The renderer asks for the parts
    // from the first on, once for each buffer-sized tile of the target, and
    // draws them all before it reads the tile back: the result is that of
    // one list holding every part.
    class VertexSource
    {
    public:
        virtual ~VertexSource() = default;
        // Starts again from the first part.
        virtual void rewind() = 0;
        // The next part, valid until the next call; null after the last.
        virtual Vertices const* next() = 0;
    };

    // Coverage drawn in the background (renderLater): the caller goes on
    // while the renderer draws it, and takes it once done.
    class Job
    {
    public:
        // Whether the coverage is drawn; looks whether the renderer is
        // done, never waits for it.
        bool isDone() const;
        // The target given, its pixels of the rectangle drawn once done.
        QImage const& coverage() const { return m_target; }

    private:
        friend class OffscreenRenderer;
        QImage m_target;
        int m_curveIndex = 0;
        QPoint m_textureOffset;
        float m_renderScale = 1.0f;
        QRect m_rect;
        QTransform m_transform;
        Vertices m_vertices;
        // Its tiles in buffers of m_tileSize (columns and rows), and how
        // many of them are drawn.
        QList<QPoint> m_tiles;
        QSize m_tileSize;
        int m_tilesDrawn = 0;
        bool m_done = false;
    };

    // Number of softness curves: pencil, marker, brush, then the kneaded,
    // rubber and vinyl erasers.
    static constexpr int CurveCount = 6;
    // Multisampling of the drawing buffer.
    static constexpr int Samples = 4;
    // The largest buffers prepareFor makes: larger targets are drawn tile by
    // tile. Buffers the size of a 4K frame took a fifth of a second to make
    // and 41 MB to keep, for strokes that seldom cover more than a tile.
    static constexpr int TileSide = 1024;

    static OffscreenRenderer* instance();
    ~OffscreenRenderer() override;

    // Creates the context, textures and shader program and makes frame
    // buffers of the given size; all of them are released when the
    // application object is destroyed. Returns false, with a warning logged,
    // when any of them cannot be made: a renderer that failed draws nothing.
    // A later call starts again from scratch.
    bool initialize(const QSize& size);
    // As initialize followed by prepareFor(frameSize), but made on a worker
    // thread while the caller goes on, buffers for frameSize included, and
    // a first stroke drawn there, so that the driver compiles its shaders
    // there too: the first call that needs the renderer waits for it
    // (prepareFor only notes its size). Where OpenGL cannot be used from
    // another thread, it is initialize with buffers left for later.
    void initializeInBackground(const QSize& frameSize);
    // Leaves the start for later: the first call that needs the renderer
    // makes it (as initialize), unless startDeferredInBackground started it
    // first. Starting OpenGL loads the driver, which slows every other
    // thread of the process: a window shows sooner without it.
    void deferInitialization(const QSize& frameSize);
    // Starts a renderer left for later as initializeInBackground does;
    // nothing once it is made or started.
    void startDeferredInBackground();
    bool isInitialized() const;
    // Whether a call that needs the renderer would wait now for its start:
    // the start is left for later or still runs on its worker. Never waits
    // itself, so the GUI thread may ask it at every pointer event; ready()
    // follows once it turns false.
    bool wouldWait() const;

signals:
    // A start made in the background (or left for later and then made) has
    // ended, made or failed; posted to the GUI thread's event loop.
    void ready();
    // A drawing in the background is done.
    void rendered();

public:

    // Replaces both frame buffers. Sizes that cannot be made are halved until
    // they can, down to 1 x 1, first with multisampling and then without;
    // returns false with a warning when even that fails. A size with a
    // negative dimension is ignored (false, buffers kept).
    bool resizeFBOs(const QSize& size);
    // Makes the frame buffers fit frames of the given size, at most a tile
    // (TileSide) each way, as resizeFBOs does, but only when something is
    // next rendered: until then they take no memory, so that a scene with
    // nothing drawn costs little whatever its frame size. Buffers already
    // made for that size are kept. A size with a negative dimension is
    // ignored.
    void prepareFor(const QSize& size);
    // The drawing buffer's size, or (-1, -1) when there is none; while
    // buffers wait to be made (prepareFor), the size asked for.
    QSize currentFBOSize() const;
    // Samples per pixel of the drawing buffer, 0 without multisampling or
    // without a buffer.
    int currentSamples() const;

    // Replaces the pixels of target inside rect (target pixels, clipped to
    // the target) by the coverage of the triangles. target must have one
    // byte per pixel; transform maps stroke coordinates to target pixels;
    // textureOffset is the drawing position of the target's top-left pixel,
    // so that the paper grain stays fixed to the drawing.
    void renderPenStroke(QImage& target, Tool::PenType penType, const QPoint& textureOffset,
                         float renderScale, const QRect& rect, const QTransform& transform,
                         const QList<float>& positions, const QList<float>& colours,
                         const QList<float>& types);
    void renderEraserStroke(QImage& target, Tool::EraserType eraserType,
                            const QPoint& textureOffset, float renderScale, const QRect& rect,
                            const QTransform& transform, const QList<float>& positions,
                            const QList<float>& colours, const QList<float>& types);
    // As above, with the triangles handed over in parts.
    void renderPenStroke(QImage& target, Tool::PenType penType, const QPoint& textureOffset,
                         float renderScale, const QRect& rect, const QTransform& transform,
                         VertexSource& source);
    void renderEraserStroke(QImage& target, Tool::EraserType eraserType,
                            const QPoint& textureOffset, float renderScale, const QRect& rect,
                            const QTransform& transform, VertexSource& source);

    // As renderPenStroke and renderEraserStroke into target (curveIndex:
    // the pen's type, or the eraser's plus 3), drawn while the caller goes
    // on: the renderer reads it back once it drew it and tells so
    // (rendered). A GUI thread that waited for the read-back where the
    // machine was busy missed its events for a twentieth of a second a
    // stroke. Where the renderer cannot tell when it is done, or does not
    // stand yet, the coverage is drawn at once.
    std::shared_ptr<Job const> renderLater(QImage target, int curveIndex,
                                           QPoint const& textureOffset, float renderScale,
                                           QRect const& rect, QTransform const& transform,
                                           Vertices vertices);
    // Draws what is left of a job now, waiting for the renderer: for a
    // caller that needs the coverage at once.
    void finish(Job const& job);

    // The image for a texture file name: the first loadable file of that name
    // in the application data folders, else the shipped resource under
    // ":/shaders/"; a null image when neither loads.
    static QImage loadTextureImage(const QString& name);

    void setTestHooks(const TestHooks& hooks);
    const TestHooks& testHooks() const;
    // For tests: the fences made and not yet deleted.
    int fencesAlive() const;

private:
    OffscreenRenderer();

    void releaseGL();
    void releaseWithApplication();
    // Joins a start made by initializeInBackground, or makes a renderer
    // left for later; nothing without either.
    void awaitStart() const;
    // What initialize does once the context is current; false, with a
    // warning, when the textures or the program cannot be made.
    bool setUpContext();
    bool createTextures(bool oneDimensional);
    bool createProgram(bool oneDimensional);
    bool createFBOs(const QSize& size);
    bool makeFBOs(const QSize& size);
    bool tryCreateFBOs(const QSize& size, int samples);
    // Draws a stroke into a pixel of scratch, so that the driver compiles
    // what strokes need before the first one a user draws.
    void drawFirstStroke();
    void renderStroke(QImage& target, int curveIndex, const QPoint& textureOffset,
                      float renderScale, const QRect& rect, const QTransform& transform,
                      VertexSource& source);
    // renderStroke once the start is joined: the worker of a start in the
    // background draws with it too.
    void renderTiles(QImage& target, int curveIndex, const QPoint& textureOffset,
                     float renderScale, const QRect& rect, const QTransform& transform,
                     VertexSource& source);

    // Makes the context current where it is not; false where it cannot be.
    // Once it is, the fences of drawings that ended without it go.
    bool makeCurrent();
    // Sets the program and textures up for drawing, and back.
    bool beginDrawing(int curveIndex);
    void endDrawing();
    // Draws a tile of a target (its column and row in buffers of that
    // size) into the resolve buffer; readTile reads it into the target.
    void drawTile(QImage const& target, int curveIndex, QPoint const& textureOffset,
                  float renderScale, QRect const& area, QTransform const& transform,
                  VertexSource& source, int column, int row);
    void readTile(QImage& target, QRect const& area, int column, int row);
    // The part of area (target pixels) in a tile (its column and row in
    // buffers of that size), and where it lies in the tile's window
    // coordinates (rows bottom-up): window is empty where part is.
    static void tilePart(QRect const& area, QSize const& tile, int column, int row, QRect* part,
                         QRect* window);
    // The parts of a drawing's area in tiles of the buffers' size.
    static QList<QPoint> tilesOf(QRect const& area, QSize const& tile);
    // Looks whether the tile drawn in the background is done, reads it
    // back where it is, and starts the next; never waits. True where that
    // tile is not done yet.
    bool poll();
    // Reads the tile drawn in the background back, waiting for it, so that
    // the buffers may draw something else.
    void readInFlight();
    // Reads the tile drawn in the background back, done or not.
    void readBack();
    // Starts the next tile of the drawings in the background.
    void startNext();

    class OffscreenRendererPrivate;
    std::unique_ptr<OffscreenRendererPrivate> d;
};

} // namespace Model
