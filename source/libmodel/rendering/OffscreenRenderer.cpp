#include "rendering/OffscreenRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QScreen>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#ifndef GL_MAX
#define GL_MAX 0x8008
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif
#ifndef GL_MAX_RENDERBUFFER_SIZE
#define GL_MAX_RENDERBUFFER_SIZE 0x84E8
#endif
#ifndef GL_SYNC_GPU_COMMANDS_COMPLETE
#define GL_SYNC_GPU_COMMANDS_COMPLETE 0x9117
#endif
#ifndef GL_TIMEOUT_EXPIRED
#define GL_TIMEOUT_EXPIRED 0x911B
#endif

namespace Model {

namespace {

// How long the first look at a tile drawn in the background waits, and the
// longest any look waits: well within a frame shown at 60 Hz.
constexpr int firstPollMs = 1;
constexpr int lastPollMs = 4;

const char* const CurveFiles[OffscreenRenderer::CurveCount] = {
    "SoftnessCurve-pencil.png",        "SoftnessCurve-marker.png",
    "SoftnessCurve-brush.png",         "SoftnessCurve-eraserKneaded.png",
    "SoftnessCurve-eraserRubber.png",  "SoftnessCurve-eraserVinyl.png",
};
const char* const PaperFile = "KWtexture.png";

// Edge vertices are pushed out by this many target pixels (times the render
// scale) to make room for the anti-aliased rim.
constexpr float FeatherWidth = 0.65f;

// The three lists of a caller as the one part of a vertex source.
class SinglePart : public OffscreenRenderer::VertexSource
{
public:
    SinglePart(const QList<float>& positions, const QList<float>& colours,
               const QList<float>& types)
        : m_part{positions, colours, types}
    {
    }
    void rewind() override { m_given = false; }
    const OffscreenRenderer::Vertices* next() override
    {
        if (m_given)
            return nullptr;
        m_given = true;
        return &m_part;
    }

private:
    OffscreenRenderer::Vertices m_part;
    bool m_given = false;
};

int nextPowerOfTwo(int value)
{
    return value <= 1 ? 1 : int(std::pow(2.0, std::ceil(std::log2(double(value)))));
}

QSurfaceFormat requestedFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

// The buffers prepareFor makes for frames of a size.
QSize tileFor(const QSize& size)
{
    return QSize(std::min(size.width(), OffscreenRenderer::TileSide),
                 std::min(size.height(), OffscreenRenderer::TileSide));
}

// Halves a buffer dimension, rounding halves away from zero, never below 1.
int halved(int value)
{
    return std::max(1, int(std::lround(value / 2.0)));
}

// The pictures the textures are made of, as the textures take them.
struct TextureImages
{
    QList<QImage> curves;
    QImage paper;
};

TextureImages loadTextureImages()
{
    TextureImages images;
    for (const char* file : CurveFiles)
        images.curves.append(OffscreenRenderer::loadTextureImage(QString::fromLatin1(file))
                                 .convertToFormat(QImage::Format_RGBA8888));
    images.paper = OffscreenRenderer::loadTextureImage(QString::fromLatin1(PaperFile))
                       .convertToFormat(QImage::Format_RGBA8888);
    return images;
}

} // namespace

class OffscreenRenderer::OffscreenRendererPrivate
{
public:
    int posAttr = -1;
    int colAttr = -1;
    int typeAttr = -1;
    int projection = -1;
    int transform = -1;
    int renderScale = -1;
    int feather = -1;
    int penType = -1;
    int curveSoftness = -1;
    int paperTexture = -1;
    int paperTextureOffset = -1;
    int paperTextureSize = -1;
    QMatrix4x4 projectionMatrix;
    QOpenGLShaderProgram* program = nullptr;
    QOffscreenSurface* surface = nullptr;
    QList<QOpenGLTexture*> softnessCurves;
    QOpenGLTexture* paper = nullptr;
    QOpenGLFramebufferObject* multisampleBuffer = nullptr;
    QOpenGLFramebufferObject* resolveBuffer = nullptr;
    QOpenGLContext* context = nullptr;

    TestHooks hooks;
    std::vector<uchar> readBuffer;
    // The size the buffers were last asked for, and whether they are still
    // to be made for it.
    QSize requestedSize;
    bool buffersPending = false;
    // A start on a worker thread (initializeInBackground) until it is
    // joined, and the buffer size asked for meanwhile.
    QThread* starting = nullptr;
    QSize preparedWhileStarting;
    bool startFailed = false;
    // The worker found that OpenGL cannot be used from another thread: the
    // start is made on the GUI thread when first needed.
    bool startOnGuiThread = false;
    // Left for later (deferInitialization): made by the first call that
    // needs it, unless startDeferredInBackground starts it first.
    bool deferred = false;
    // The textures' pictures, decoded on a thread of their own while the
    // driver loads: the paper's alone took a third of a start.
    std::future<TextureImages> textureImages;

    void loadTextureImagesAside()
    {
        if (textureImages.valid())
            return;
        try {
            textureImages = std::async(std::launch::async, loadTextureImages);
        } catch (std::system_error const&) {
            // No thread to be had: they are decoded when they are needed.
            textureImages = std::async(std::launch::deferred, loadTextureImages);
        }
    }

    // Fences (ARB_sync), null where the context has none: a fence tells
    // when the commands before it are done without waiting for them.
    using FenceSync = void*(QOPENGLF_APIENTRYP)(GLenum condition, GLbitfield flags);
    using ClientWaitSync = GLenum(QOPENGLF_APIENTRYP)(void* sync, GLbitfield flags, quint64 timeout);
    using DeleteSync = void(QOPENGLF_APIENTRYP)(void* sync);
    FenceSync fenceSync = nullptr;
    ClientWaitSync clientWaitSync = nullptr;
    DeleteSync deleteSync = nullptr;
    // The jobs in the background, first first; while fence is set, a tile
    // of the first is drawn into the resolve buffer, to be read back once
    // the fence is passed. The timer looks meanwhile, less often the longer
    // the tile takes.
    std::deque<std::shared_ptr<Job>> jobs;
    void* fence = nullptr;
    QTimer* poll = nullptr;
    // Fences of drawings that ended while the context could not be made
    // current, which only a current context deletes; and how many fences
    // there are.
    std::vector<void*> spentFences;
    int fencesAlive = 0;

    // Fences are deleted only while the context is current.
    void deleteFence(void* sync)
    {
        deleteSync(sync);
        --fencesAlive;
    }

    void deleteFBOs()
    {
        delete multisampleBuffer;
        multisampleBuffer = nullptr;
        delete resolveBuffer;
        resolveBuffer = nullptr;
    }
};

OffscreenRenderer* OffscreenRenderer::instance()
{
    // Created on first use and never deleted, so that a stroke drawn while the
    // process winds down still finds it; its OpenGL objects go with the
    // application object (see initialize()), and it draws nothing after that.
    static OffscreenRenderer* renderer = nullptr;
    if (!renderer)
        renderer = new OffscreenRenderer();
    return renderer;
}

OffscreenRenderer::OffscreenRenderer() : d(std::make_unique<OffscreenRendererPrivate>())
{
}

OffscreenRenderer::~OffscreenRenderer()
{
    releaseGL();
}

void OffscreenRenderer::setTestHooks(const TestHooks& hooks)
{
    awaitStart();
    d->hooks = hooks;
}

const OffscreenRenderer::TestHooks& OffscreenRenderer::testHooks() const
{
    return d->hooks;
}

int OffscreenRenderer::fencesAlive() const
{
    return d->fencesAlive;
}

bool OffscreenRenderer::makeCurrent()
{
    if (!d->context || (d->hooks.contextLost && d->hooks.contextLost()))
        return false;
    if (QOpenGLContext::currentContext() != d->context && !d->context->makeCurrent(d->surface))
        return false;
    if (d->deleteSync) {
        for (void* const sync : std::exchange(d->spentFences, {}))
            d->deleteFence(sync);
    }
    return true;
}

bool OffscreenRenderer::isInitialized() const
{
    awaitStart();
    return d->program != nullptr;
}

bool OffscreenRenderer::wouldWait() const
{
    if (d->deferred)
        return true;
    if (!d->starting)
        return false;
    if (!d->starting->isFinished())
        return true;
    // Joining a finished worker takes no time.
    awaitStart();
    return false;
}

void OffscreenRenderer::releaseGL()
{
    // A renderer never made is not made only to be released.
    d->deferred = false;
    awaitStart();
    // GL names can only be freed while the context is current; without it
    // the wrappers are dropped all the same.
    const bool current = d->context && d->surface && d->context->makeCurrent(d->surface);
    // Jobs in the background end with what they have: a renderer that is
    // gone draws nothing. Fences the context cannot delete now go with it.
    if (d->fence)
        d->spentFences.push_back(std::exchange(d->fence, nullptr));
    for (void* const sync : std::exchange(d->spentFences, {})) {
        if (current && d->deleteSync)
            d->deleteFence(sync);
    }
    d->fencesAlive = 0;
    bool const hadJobs = !d->jobs.empty();
    for (std::shared_ptr<Job> const& job : std::exchange(d->jobs, {}))
        job->m_done = true;
    if (hadJobs)
        QMetaObject::invokeMethod(this, &OffscreenRenderer::rendered, Qt::QueuedConnection);
    d->fenceSync = nullptr;
    d->clientWaitSync = nullptr;
    d->deleteSync = nullptr;
    d->deleteFBOs();
    qDeleteAll(d->softnessCurves);
    d->softnessCurves.clear();
    delete d->paper;
    d->paper = nullptr;
    delete d->program;
    d->program = nullptr;
    if (current)
        d->context->doneCurrent();
    delete d->surface;
    d->surface = nullptr;
    delete d->context;
    d->context = nullptr;
    d->projectionMatrix.setToIdentity();
    d->buffersPending = false;
}

bool OffscreenRenderer::initialize(const QSize& size)
{
    d->deferred = false;
    awaitStart();
    releaseGL();
    releaseWithApplication();

    d->loadTextureImagesAside();
    d->context = new QOpenGLContext(this);
    d->context->setFormat(requestedFormat());
    if (!d->context->create()) {
        qWarning("OffscreenRenderer: cannot create an OpenGL context");
        releaseGL();
        return false;
    }
    d->surface = new QOffscreenSurface(QGuiApplication::primaryScreen(), this);
    d->surface->setFormat(d->context->format());
    d->surface->create();
    if (!d->surface->isValid() || !d->context->makeCurrent(d->surface)) {
        qWarning("OffscreenRenderer: cannot make the OpenGL context current");
        releaseGL();
        return false;
    }
    if (!setUpContext()) {
        releaseGL();
        return false;
    }
    return resizeFBOs(size);
}

void OffscreenRenderer::deferInitialization(const QSize& frameSize)
{
    releaseGL();
    releaseWithApplication();
    d->preparedWhileStarting = frameSize;
    d->deferred = true;
}

void OffscreenRenderer::startDeferredInBackground()
{
    if (d->deferred)
        initializeInBackground(d->preparedWhileStarting);
}

void OffscreenRenderer::initializeInBackground(const QSize& frameSize)
{
    d->deferred = false;
    awaitStart();
    releaseGL();
    releaseWithApplication();

    d->preparedWhileStarting = frameSize;
    d->startFailed = false;
    d->startOnGuiThread = false;
    QThread* const home = thread();
    QScreen* const screen = QGuiApplication::primaryScreen();
    // Everything runs on the worker, the question whether a context may be
    // made off the GUI thread too: answering it loads the driver and makes
    // a trial context, which held the window's start up for over 100 ms.
    // The window system's surface here is a pixel buffer, not a window, so
    // it may be made on the worker. The objects come back to the GUI thread
    // before anyone else may use them (awaitStart).
    std::function<void()> const beforeStart = d->hooks.beforeBackgroundStart;
    d->starting = QThread::create([this, home, screen, beforeStart, frameSize] {
        if (beforeStart)
            beforeStart();
        d->loadTextureImagesAside();
        if (!QOpenGLContext::supportsThreadedOpenGL()) {
            d->startOnGuiThread = true;
            return;
        }
        d->surface = new QOffscreenSurface(screen);
        d->surface->setFormat(requestedFormat());
        d->surface->create();
        d->context = new QOpenGLContext();
        d->context->setFormat(requestedFormat());
        bool current = false;
        if (!d->context->create())
            qWarning("OffscreenRenderer: cannot create an OpenGL context");
        else if (!d->surface->isValid() || !(current = d->context->makeCurrent(d->surface)))
            qWarning("OffscreenRenderer: cannot make the OpenGL context current");
        d->startFailed = !current || !setUpContext();
        // As initialize, a renderer without buffers still counts as made.
        // The first stroke then neither makes buffers nor waits for the
        // driver to compile on the GUI thread: together a quarter second
        // for a 4K frame.
        if (!d->startFailed) {
            makeFBOs(frameSize.isEmpty() ? QSize(1, 1) : tileFor(frameSize));
            drawFirstStroke();
        }
        if (current)
            d->context->doneCurrent();
        // The context's share group is made here too, and deletes itself
        // later through this thread's event loop, which will be gone.
        if (QOpenGLContextGroup* const group = d->context->shareGroup())
            group->moveToThread(home);
        d->context->moveToThread(home);
        d->surface->moveToThread(home);
        if (d->program)
            d->program->moveToThread(home);
    });
    // At the GUI thread's own priority: the GUI thread waits for it at the
    // first stroke or scene opened, and a thread of the idle class would get
    // next to nothing of a machine busy with other work meanwhile.
    QThread* const worker = d->starting;
    connect(worker, &QThread::finished, this, [this, worker] {
        // Unless a caller joined it already, which told ready() itself.
        if (d->starting == worker && worker->isFinished())
            awaitStart();
    });
    worker->start();
}

void OffscreenRenderer::awaitStart() const
{
    // Joining changes nothing a caller could have seen: until now every
    // call waited here.
    bool onThisThread = d->deferred;
    d->deferred = false;
    if (QThread* const worker = d->starting) {
        d->starting = nullptr;
        worker->wait();
        delete worker;
        onThisThread = d->startOnGuiThread;
    } else if (!onThisThread) {
        return;
    }
    auto* const self = const_cast<OffscreenRenderer*>(this);
    // Told from the event loop: the caller may be amid a drawing that those
    // who listen must not reenter.
    QMetaObject::invokeMethod(self, &OffscreenRenderer::ready, Qt::QueuedConnection);
    if (onThisThread) {
        if (self->initialize(QSize(1, 1)))
            self->prepareFor(d->preparedWhileStarting);
        return;
    }
    if (d->startFailed) {
        self->releaseGL();
        return;
    }
    self->prepareFor(d->preparedWhileStarting);
}

void OffscreenRenderer::releaseWithApplication()
{
    // The context is released while the application object is destroyed,
    // before the window system connection it is made on closes. Left to the
    // end of the process it would outlive the connection, which unloads the
    // driver and frees only part of a context still alive.
    static const QtCleanUpFunction release = [] { instance()->releaseGL(); };
    qRemovePostRoutine(release);
    qAddPostRoutine(release);
}

bool OffscreenRenderer::setUpContext()
{
    initializeOpenGLFunctions();

    const bool oneDimensional =
        !d->hooks.no1DTextures && QOpenGLTexture::hasFeature(QOpenGLTexture::Texture1D);
    if (!createTextures(oneDimensional))
        return false;

    glDisable(GL_MULTISAMPLE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_BLEND);
    glBlendEquation(GL_MAX);
    // Coverage rows are read back tightly packed, one byte per pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    QSurfaceFormat const format = d->context->format();
    if (d->context->hasExtension(QByteArrayLiteral("GL_ARB_sync"))
        || format.version() >= qMakePair(3, 2)) {
        d->fenceSync = reinterpret_cast<OffscreenRendererPrivate::FenceSync>(
            d->context->getProcAddress("glFenceSync"));
        d->clientWaitSync = reinterpret_cast<OffscreenRendererPrivate::ClientWaitSync>(
            d->context->getProcAddress("glClientWaitSync"));
        d->deleteSync = reinterpret_cast<OffscreenRendererPrivate::DeleteSync>(
            d->context->getProcAddress("glDeleteSync"));
        if (!d->fenceSync || !d->clientWaitSync || !d->deleteSync)
            d->fenceSync = nullptr;
    }

    if (!createProgram(oneDimensional))
        return false;
    d->posAttr = d->program->attributeLocation("posAttr");
    d->colAttr = d->program->attributeLocation("colAttr");
    d->typeAttr = d->program->attributeLocation("typeAttr");
    d->projection = d->program->uniformLocation("projection");
    d->transform = d->program->uniformLocation("transform");
    d->renderScale = d->program->uniformLocation("renderScale");
    d->feather = d->program->uniformLocation("feather");
    d->penType = d->program->uniformLocation("pen_type");
    d->curveSoftness = d->program->uniformLocation("curve_softness");
    d->paperTexture = d->program->uniformLocation("paper_texture");
    d->paperTextureOffset = d->program->uniformLocation("paper_texture_offset");
    d->paperTextureSize = d->program->uniformLocation("paper_texture_size");
    if (d->posAttr < 0 || d->colAttr < 0 || d->typeAttr < 0) {
        qWarning("OffscreenRenderer: the shader program lacks a vertex attribute "
                 "(posAttr %d, colAttr %d, typeAttr %d)",
                 d->posAttr, d->colAttr, d->typeAttr);
        return false;
    }
    return true;
}

QImage OffscreenRenderer::loadTextureImage(const QString& name)
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo(path).isFile())
            continue;
        QImage image(path);
        if (!image.isNull())
            return image;
    }
    return QImage(QStringLiteral(":/shaders/") + name);
}

bool OffscreenRenderer::createTextures(bool oneDimensional)
{
    d->loadTextureImagesAside();
    const TextureImages images = d->textureImages.get();
    for (int i = 0; i < CurveCount; ++i) {
        const char* const file = CurveFiles[i];
        const QImage& image = images.curves.at(i);
        if (image.isNull()) {
            qWarning("OffscreenRenderer: cannot load the softness curve \"%s\"", file);
            return false;
        }
        QOpenGLTexture* texture = nullptr;
        if (oneDimensional) {
            texture = new QOpenGLTexture(QOpenGLTexture::Target1D);
            texture->setSize(image.width());
            texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
            texture->setMipLevels(texture->maximumMipLevels());
            texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
            // The first row is the curve.
            texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, image.constBits());
            texture->generateMipMaps();
        } else {
            texture = new QOpenGLTexture(image, QOpenGLTexture::GenerateMipMaps);
        }
        texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
        texture->setMagnificationFilter(QOpenGLTexture::Linear);
        texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        d->softnessCurves.append(texture);
        if (!texture->isCreated()) {
            qWarning("OffscreenRenderer: cannot create the texture for \"%s\"", file);
            return false;
        }
    }

    const QImage& paper = images.paper;
    if (paper.isNull()) {
        qWarning("OffscreenRenderer: cannot load the paper texture \"%s\"", PaperFile);
        return false;
    }
    d->paper = new QOpenGLTexture(paper, QOpenGLTexture::DontGenerateMipMaps);
    d->paper->setMinificationFilter(QOpenGLTexture::Linear);
    d->paper->setMagnificationFilter(QOpenGLTexture::Linear);
    d->paper->setWrapMode(QOpenGLTexture::Repeat);
    if (!d->paper->isCreated()) {
        qWarning("OffscreenRenderer: cannot create the paper texture");
        return false;
    }
    return true;
}

bool OffscreenRenderer::createProgram(bool oneDimensional)
{
    const QString vertexFile = d->hooks.vertexShaderFile.isEmpty()
        ? QStringLiteral(":/shaders/anisotropic_scale.vert")
        : d->hooks.vertexShaderFile;
    const QString fragmentFile = !d->hooks.fragmentShaderFile.isEmpty()
        ? d->hooks.fragmentShaderFile
        : oneDimensional ? QStringLiteral(":/shaders/anisotropic_scale.frag")
                         : QStringLiteral(":/shaders/anisotropic_scale_no_1D_textures.frag");

    // A program that failed would silently draw nothing at all, so every
    // step is checked and the compiler's own words are passed on.
    d->program = new QOpenGLShaderProgram();
    const struct
    {
        QOpenGLShader::ShaderType type;
        const char* name;
        const QString& file;
    } stages[] = {{QOpenGLShader::Vertex, "vertex", vertexFile},
                  {QOpenGLShader::Fragment, "fragment", fragmentFile}};
    for (const auto& stage : stages) {
        QFile file(stage.file);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("OffscreenRenderer: cannot read the %s shader %s: %s", stage.name,
                     qPrintable(stage.file), qPrintable(file.errorString()));
            return false;
        }
        if (!d->program->addShaderFromSourceCode(stage.type, file.readAll())) {
            qWarning("OffscreenRenderer: the %s shader %s does not compile:\n%s", stage.name,
                     qPrintable(stage.file), qPrintable(d->program->log()));
            return false;
        }
    }
    if (!d->program->link()) {
        qWarning("OffscreenRenderer: the shader program does not link:\n%s",
                 qPrintable(d->program->log()));
        return false;
    }
    return true;
}

bool OffscreenRenderer::resizeFBOs(const QSize& size)
{
    awaitStart();
    if (size.width() < 0 || size.height() < 0 || !d->context)
        return false;
    return makeFBOs(size);
}

void OffscreenRenderer::prepareFor(const QSize& size)
{
    if (d->starting || d->deferred) {
        if (size.width() >= 0 && size.height() >= 0)
            d->preparedWhileStarting = size;
        return;
    }
    if (size.width() < 0 || size.height() < 0 || !d->context)
        return;
    const QSize tile = tileFor(size);
    if (tile == d->requestedSize && (d->buffersPending || d->multisampleBuffer))
        return;
    makeCurrent();
    readInFlight();
    d->deleteFBOs();
    d->projectionMatrix.setToIdentity();
    d->requestedSize = tile;
    d->buffersPending = true;
}

bool OffscreenRenderer::makeFBOs(const QSize& size)
{
    makeCurrent();
    readInFlight();
    d->requestedSize = size;
    d->buffersPending = false;
    const bool created = createFBOs(size);
    d->projectionMatrix.setToIdentity();
    if (!created)
        return false;
    const QSize actual = d->multisampleBuffer->size();
    d->projectionMatrix.ortho(QRect(QPoint(0, 0), actual));
    glViewport(0, 0, actual.width(), actual.height());
    return true;
}

QSize OffscreenRenderer::currentFBOSize() const
{
    // Still to start, or starting, its buffers wait for the size last asked
    // for: the answer needs no wait for the context (an open asks before it
    // reads).
    if (d->starting || d->deferred)
        return tileFor(d->preparedWhileStarting);
    if (d->buffersPending)
        return d->requestedSize;
    return d->multisampleBuffer ? d->multisampleBuffer->size() : QSize(-1, -1);
}

int OffscreenRenderer::currentSamples() const
{
    awaitStart();
    return d->multisampleBuffer ? d->multisampleBuffer->format().samples() : 0;
}

bool OffscreenRenderer::createFBOs(const QSize& size)
{
    d->deleteFBOs();

    QSize wanted(std::max(1, size.width()), std::max(1, size.height()));
    if (d->hooks.noNonPowerOfTwoTextures
        || !d->context->hasExtension(QByteArrayLiteral("GL_ARB_texture_non_power_of_two")))
        wanted = QSize(nextPowerOfTwo(wanted.width()), nextPowerOfTwo(wanted.height()));

    // Halving must stop at 1 x 1, where it would otherwise go on for ever;
    // a driver that cannot multisample at all gets a second chance without.
    for (const int samples : {Samples, 0}) {
        QSize attempt = wanted;
        while (true) {
            if (tryCreateFBOs(attempt, samples))
                return true;
            if (attempt.width() == 1 && attempt.height() == 1)
                break;
            attempt = QSize(halved(attempt.width()), halved(attempt.height()));
        }
    }
    qWarning("OffscreenRenderer: cannot create frame buffers, not even of 1 x 1 pixels "
             "(asked for %d x %d); strokes will not be drawn",
             size.width(), size.height());
    return false;
}

bool OffscreenRenderer::tryCreateFBOs(const QSize& size, int samples)
{
    const QSize& limit = d->hooks.maximumFramebufferSize;
    if (limit.isValid() && (size.width() > limit.width() || size.height() > limit.height()))
        return false;
    if (samples > 0 && d->hooks.multisamplingUnavailable)
        return false;
    // Asking beyond the driver's limits only provokes errors.
    GLint maxRenderbuffer = 0;
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    const int maxSide = std::min(maxRenderbuffer > 0 ? maxRenderbuffer : maxTexture, maxTexture);
    if (maxSide > 0 && (size.width() > maxSide || size.height() > maxSide))
        return false;

    auto resolve = std::make_unique<QOpenGLFramebufferObject>(
        size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_R8);
    if (!resolve->isValid())
        return false;
    // Only red is read back, so the samples keep one byte each where the
    // driver can, else four; no depth buffer, as nothing tests depth. Four
    // bytes of colour and four of depth per sample would take eight times
    // the memory, and about as much longer to make whenever the frame size
    // changes (seconds for large frames), for the same pixels.
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
    format.setSamples(samples);
    format.setInternalTextureFormat(GL_R8);
    auto multisample = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (!multisample->isValid()) {
        format.setInternalTextureFormat(QOpenGLFramebufferObjectFormat().internalTextureFormat());
        multisample = std::make_unique<QOpenGLFramebufferObject>(size, format);
    }
    if (!multisample->isValid())
        return false;
    d->multisampleBuffer = multisample.release();
    d->resolveBuffer = resolve.release();
    if (d->hooks.buffersMade)
        d->hooks.buffersMade(size);
    return true;
}

void OffscreenRenderer::drawFirstStroke()
{
    QImage pixel(1, 1, QImage::Format_Alpha8);
    if (pixel.isNull())
        return;
    pixel.fill(0);
    const QList<float> positions{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f,
                                 0.0f, 1.0f, 1.0f, 0.0f};
    const QList<float> colours{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const QList<float> types(9, 0.0f);
    SinglePart source(positions, colours, types);
    renderTiles(pixel, 0, QPoint(0, 0), 1.0f, pixel.rect(), QTransform(), source);
}

void OffscreenRenderer::renderPenStroke(QImage& target, Tool::PenType penType,
                                        const QPoint& textureOffset, float renderScale,
                                        const QRect& rect, const QTransform& transform,
                                        const QList<float>& positions, const QList<float>& colours,
                                        const QList<float>& types)
{
    SinglePart source(positions, colours, types);
    renderStroke(target, int(penType), textureOffset, renderScale, rect, transform, source);
}

void OffscreenRenderer::renderPenStroke(QImage& target, Tool::PenType penType,
                                        const QPoint& textureOffset, float renderScale,
                                        const QRect& rect, const QTransform& transform,
                                        VertexSource& source)
{
    renderStroke(target, int(penType), textureOffset, renderScale, rect, transform, source);
}

void OffscreenRenderer::renderEraserStroke(QImage& target, Tool::EraserType eraserType,
                                           const QPoint& textureOffset, float renderScale,
                                           const QRect& rect, const QTransform& transform,
                                           const QList<float>& positions,
                                           const QList<float>& colours, const QList<float>& types)
{
    SinglePart source(positions, colours, types);
    renderStroke(target, int(eraserType) + 3, textureOffset, renderScale, rect, transform, source);
}

void OffscreenRenderer::renderEraserStroke(QImage& target, Tool::EraserType eraserType,
                                           const QPoint& textureOffset, float renderScale,
                                           const QRect& rect, const QTransform& transform,
                                           VertexSource& source)
{
    renderStroke(target, int(eraserType) + 3, textureOffset, renderScale, rect, transform, source);
}

void OffscreenRenderer::renderStroke(QImage& target, int curveIndex, const QPoint& textureOffset,
                                     float renderScale, const QRect& rect,
                                     const QTransform& transform, VertexSource& source)
{
    awaitStart();
    renderTiles(target, curveIndex, textureOffset, renderScale, rect, transform, source);
}

void OffscreenRenderer::renderTiles(QImage& target, int curveIndex, const QPoint& textureOffset,
                                    float renderScale, const QRect& rect,
                                    const QTransform& transform, VertexSource& source)
{
    const QRect area = rect & target.rect();
    if (area.isEmpty())
        return;
    if (target.depth() != 8) {
        qWarning("OffscreenRenderer: a coverage target needs one byte per pixel, not %d bits",
                 target.depth());
        return;
    }
    if (!beginDrawing(curveIndex))
        return;
    if (d->hooks.readBackWaited)
        d->hooks.readBackWaited();
    for (const QPoint& tile : tilesOf(area, d->multisampleBuffer->size())) {
        drawTile(target, curveIndex, textureOffset, renderScale, area, transform, source, tile.x(),
                 tile.y());
        readTile(target, area, tile.x(), tile.y());
    }
    endDrawing();
}

bool OffscreenRenderer::beginDrawing(int curveIndex)
{
    if (d->buffersPending && d->program)
        makeFBOs(d->requestedSize);
    if (!d->program || !d->multisampleBuffer || !d->resolveBuffer || d->softnessCurves.isEmpty())
        return false;
    if (!makeCurrent())
        return false;
    // The buffers draw one thing at a time.
    readInFlight();

    d->program->bind();
    glActiveTexture(GL_TEXTURE0);
    d->softnessCurves.at(std::clamp(curveIndex, 0, int(d->softnessCurves.size()) - 1))->bind();
    glActiveTexture(GL_TEXTURE1);
    d->paper->bind();
    glActiveTexture(GL_TEXTURE0);
    d->program->setUniformValue(d->curveSoftness, 0);
    d->program->setUniformValue(d->paperTexture, 1);
    glBlendEquation(GL_MAX);

    glEnableVertexAttribArray(GLuint(d->posAttr));
    glEnableVertexAttribArray(GLuint(d->colAttr));
    glEnableVertexAttribArray(GLuint(d->typeAttr));
    return true;
}

void OffscreenRenderer::endDrawing()
{
    glDisableVertexAttribArray(GLuint(d->posAttr));
    glDisableVertexAttribArray(GLuint(d->colAttr));
    glDisableVertexAttribArray(GLuint(d->typeAttr));
    d->program->release();
}

QList<QPoint> OffscreenRenderer::tilesOf(const QRect& area, const QSize& tile)
{
    QList<QPoint> tiles;
    if (area.isEmpty() || tile.isEmpty())
        return tiles;
    for (int r = area.top() / tile.height(); r <= area.bottom() / tile.height(); ++r)
        for (int c = area.left() / tile.width(); c <= area.right() / tile.width(); ++c)
            tiles.append(QPoint(c, r));
    return tiles;
}

void OffscreenRenderer::drawTile(const QImage& target, int curveIndex, const QPoint& textureOffset,
                                 float renderScale, const QRect& area, const QTransform& transform,
                                 VertexSource& source, int column, int row)
{
    Q_UNUSED(target);
    const int w = d->multisampleBuffer->width();
    const int h = d->multisampleBuffer->height();
    const int c = column;
    const int r = row;
    QRect part;
    QRect window;
    tilePart(area, d->multisampleBuffer->size(), column, row, &part, &window);
    if (part.isEmpty())
        return;
    const QSizeF paperSize(d->paper->width(), d->paper->height());

    QMatrix4x4 toTile;
    toTile.translate(float(-c * w), float(-r * h));
    toTile *= QMatrix4x4(transform);
    d->program->setUniformValue(d->projection, d->projectionMatrix);
    d->program->setUniformValue(d->transform, toTile);
    d->program->setUniformValue(d->feather, FeatherWidth * renderScale);
    d->program->setUniformValue(d->renderScale, renderScale);
    d->program->setUniformValue(d->penType, curveIndex);
    // The shader reads the paper at (offset.x + x, offset.y - y) in the
    // tile's window coordinates (origin bottom-left). Moving the offset
    // with the tile, and by the buffer's height, keeps the grain fixed to
    // the target image: no seam at tile borders, and the same grain
    // whatever size the buffers have.
    d->program->setUniformValue(d->paperTextureOffset,
                                QPointF(textureOffset.x() + c * w, textureOffset.y() + r * h + h));
    d->program->setUniformValue(d->paperTextureSize, paperSize);

    d->multisampleBuffer->bind();
    glViewport(0, 0, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(window.x(), window.y(), window.width(), window.height());
    glClear(GL_COLOR_BUFFER_BIT);
    source.rewind();
    while (const Vertices* vertices = source.next()) {
        // Lists of unequal length would make OpenGL read past the shorter
        // ones.
        const qsizetype vertexCount = std::min({vertices->positions.size() / 4,
                                                vertices->colours.size() / 2,
                                                vertices->types.size() / 3});
        if (vertexCount < 3)
            continue;
        glVertexAttribPointer(GLuint(d->posAttr), 4, GL_FLOAT, GL_FALSE, 0,
                              vertices->positions.constData());
        glVertexAttribPointer(GLuint(d->colAttr), 2, GL_FLOAT, GL_FALSE, 0,
                              vertices->colours.constData());
        glVertexAttribPointer(GLuint(d->typeAttr), 3, GL_FLOAT, GL_FALSE, 0,
                              vertices->types.constData());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertexCount));
    }
    glDisable(GL_SCISSOR_TEST);
    d->multisampleBuffer->release();

    QOpenGLFramebufferObject::blitFramebuffer(d->resolveBuffer, window, d->multisampleBuffer, window,
                                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void OffscreenRenderer::tilePart(const QRect& area, const QSize& tile, int column, int row,
                                 QRect* part, QRect* window)
{
    const int w = tile.width();
    const int h = tile.height();
    *part = QRect(column * w, row * h, w, h) & area;
    *window = part->isEmpty() ? QRect()
                              : QRect(part->left() - column * w, h - 1 - (part->bottom() - row * h),
                                      part->width(), part->height());
}

void OffscreenRenderer::readTile(QImage& target, const QRect& area, int column, int row)
{
    QRect part;
    QRect window;
    tilePart(area, d->resolveBuffer->size(), column, row, &part, &window);
    if (part.isEmpty())
        return;
    d->readBuffer.resize(size_t(part.width()) * size_t(part.height()));
    d->resolveBuffer->bind();
    glReadPixels(window.x(), window.y(), window.width(), window.height(), GL_RED, GL_UNSIGNED_BYTE,
                 d->readBuffer.data());
    d->resolveBuffer->release();

    // The first row read is the part's last.
    const uchar* source = d->readBuffer.data();
    for (int line = part.height() - 1; line >= 0; --line) {
        std::memcpy(target.scanLine(part.top() + line) + part.left(), source, size_t(part.width()));
        source += part.width();
    }
}

bool OffscreenRenderer::Job::isDone() const
{
    if (!m_done)
        OffscreenRenderer::instance()->poll();
    return m_done;
}

std::shared_ptr<OffscreenRenderer::Job const>
OffscreenRenderer::renderLater(QImage target, int curveIndex, const QPoint& textureOffset,
                               float renderScale, const QRect& rect, const QTransform& transform,
                               Vertices vertices)
{
    auto job = std::make_shared<Job>();
    job->m_target = std::move(target);
    job->m_curveIndex = curveIndex;
    job->m_textureOffset = textureOffset;
    job->m_renderScale = renderScale;
    job->m_rect = rect & job->m_target.rect();
    job->m_transform = transform;
    job->m_vertices = std::move(vertices);
    awaitStart();
    if (!d->fenceSync || job->m_rect.isEmpty() || job->m_target.depth() != 8) {
        SinglePart source(job->m_vertices.positions, job->m_vertices.colours,
                          job->m_vertices.types);
        renderTiles(job->m_target, curveIndex, textureOffset, renderScale, job->m_rect, transform,
                    source);
        job->m_done = true;
        return job;
    }
    d->jobs.push_back(job);
    startNext();
    return job;
}

void OffscreenRenderer::finish(const Job& job)
{
    while (!job.m_done) {
        if (d->fence)
            readInFlight();
        else if (!d->jobs.empty())
            startNext();
        else
            break;
    }
}

void OffscreenRenderer::startNext()
{
    while (!d->fence && !d->jobs.empty()) {
        Job& job = *d->jobs.front();
        if (!beginDrawing(job.m_curveIndex)) {
            // A renderer that cannot draw draws nothing.
            for (std::shared_ptr<Job> const& each : std::exchange(d->jobs, {}))
                each->m_done = true;
            QMetaObject::invokeMethod(this, &OffscreenRenderer::rendered, Qt::QueuedConnection);
            break;
        }
        // Buffers made anew since the job began draw it again from its first
        // tile.
        const QSize tile = d->multisampleBuffer->size();
        if (tile != job.m_tileSize) {
            job.m_tileSize = tile;
            job.m_tiles = tilesOf(job.m_rect, tile);
            job.m_tilesDrawn = 0;
        }
        if (job.m_tilesDrawn >= job.m_tiles.size()) {
            endDrawing();
            job.m_done = true;
            d->jobs.pop_front();
            QMetaObject::invokeMethod(this, &OffscreenRenderer::rendered, Qt::QueuedConnection);
            continue;
        }
        SinglePart source(job.m_vertices.positions, job.m_vertices.colours, job.m_vertices.types);
        const QPoint at = job.m_tiles.at(job.m_tilesDrawn);
        drawTile(job.m_target, job.m_curveIndex, job.m_textureOffset, job.m_renderScale, job.m_rect,
                 job.m_transform, source, at.x(), at.y());
        endDrawing();
        d->fence = d->fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (d->fence)
            ++d->fencesAlive;
        glFlush();
        if (!d->fence) {
            // Without a fence it is read back at once.
            readTile(job.m_target, job.m_rect, at.x(), at.y());
            ++job.m_tilesDrawn;
        }
    }
    if (!d->fence)
        return;
    if (!d->poll) {
        d->poll = new QTimer(this);
        d->poll->setTimerType(Qt::PreciseTimer);
        connect(d->poll, &QTimer::timeout, this, [this] {
            if (poll())
                d->poll->setInterval(std::min(2 * d->poll->interval(), lastPollMs));
        });
    }
    // A tile as a rule is done by the first look; each look more waits
    // twice as long, up to a few milliseconds: a tile slow to draw (a
    // driver that draws on the processor) woke the GUI thread every
    // millisecond all the while.
    d->poll->start(firstPollMs);
}

bool OffscreenRenderer::poll()
{
    if (d->fence) {
        if ((d->hooks.drawingHeld && d->hooks.drawingHeld()) || !makeCurrent()
            || d->clientWaitSync(d->fence, 0, 0) == GL_TIMEOUT_EXPIRED)
            return true;
        readBack();
    }
    startNext();
    if (!d->fence && d->poll)
        d->poll->stop();
    return false;
}

void OffscreenRenderer::readInFlight()
{
    if (!d->fence)
        return;
    if (d->hooks.readBackWaited)
        d->hooks.readBackWaited();
    readBack();
}

void OffscreenRenderer::readBack()
{
    if (!d->fence || d->jobs.empty())
        return;
    if (!makeCurrent()) {
        // Nothing can be read: the jobs end with what they have. The fence
        // goes once the context is current again.
        d->spentFences.push_back(std::exchange(d->fence, nullptr));
        for (std::shared_ptr<Job> const& job : std::exchange(d->jobs, {}))
            job->m_done = true;
        QMetaObject::invokeMethod(this, &OffscreenRenderer::rendered, Qt::QueuedConnection);
        return;
    }
    d->deleteFence(std::exchange(d->fence, nullptr));
    Job& job = *d->jobs.front();
    const QPoint at = job.m_tiles.at(job.m_tilesDrawn);
    readTile(job.m_target, job.m_rect, at.x(), at.y());
    if (++job.m_tilesDrawn < job.m_tiles.size())
        return;
    job.m_done = true;
    d->jobs.pop_front();
    // Told from the event loop: the caller may be amid a paint that those
    // who listen must not reenter.
    QMetaObject::invokeMethod(this, &OffscreenRenderer::rendered, Qt::QueuedConnection);
}

} // namespace Model
