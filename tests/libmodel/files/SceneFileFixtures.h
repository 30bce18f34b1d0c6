/*
 * Two scenes can be compared through `describe`, which turns a scene into text lines. It prints
 * stroke drawings, images and sounds as short SHA-1 digests (`hashOf`, `imageText`, `drawingText`)
 * and transforms through `transformText`. A test can serialise a scene to bytes with `write`, load
 * them into another scene with `read`, and compare the two descriptions. `RichScene` builds its
 * cells with `stroke`, `original`, `hold` and `distantClone`, then adds its layers to the scene
 * before fixing references and reordering. `distantClone` links an original and its clone both
 * ways, so a scene's references are complete only once every clone is made.
 */
#pragma once

// Helpers shared by the scene file and clipboard tests: a scene with every
// kind of layer and cell, a description of a scene that two equal scenes
// share, and writing and reading scenes through memory.

#include "../media/SoundFixtures.h"
#include "../strokes/StrokeFixtures.h"

#include "audio/AudioLayer.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "files/SceneReader.h"
#include "files/SceneWriter.h"
#include "scene/AnnotationLayer.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>

#include <cmath>

namespace SceneFiles {

inline QString const& testDataDir()
{
    // The macro and the literal join at compile time; the static is built on the first call and
    // shared by every later one.
    static QString const dir = QStringLiteral(QUILLMERE_TEST_DATA_DIR "/scenes/");
    return dir;
}

// Writes into memory rather than a file. The writer's return code goes to `result` when one is
// given, and the bytes written so far come back either way.
inline QByteArray write(Model::Scene* scene, int* result = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    Model::SceneWriter writer(scene, nullptr);
    int const r = writer.writeFile(&buffer);
    if (result)
        *result = r;
    return bytes;
}

// `bytes` is taken by value so the buffer can wrap a local copy, leaving the caller's array
// untouched. The error string is copied whether or not reading succeeded.
inline int read(Model::Scene* scene, QByteArray bytes, QString* error = nullptr)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    Model::SceneReader reader(scene, nullptr);
    int const result = reader.read(&buffer);
    if (error)
        *error = reader.errorString();
    return result;
}

inline QString hashOf(QByteArray const& bytes)
{
    // Only the first 12 hex digits (48 bits) are kept: enough to tell payloads apart while keeping
    // description lines short.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12));
}

inline QByteArray strokeBytes(Model::StrokeDrawing const& drawing)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Single precision matches the stream form the reader fixtures use; with double precision the
    // same strokes would give other bytes and another hash.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << drawing;
    return bytes;
}

inline QString imageText(QImage const& image)
{
    if (image.isNull())
        return QStringLiteral("null");
    // Alpha8 is kept as it is, and every other format becomes ARGB32, so equal pixels held in
    // different formats hash alike.
    QImage const argb = image.format() == QImage::Format_Alpha8
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bits;
    // Only `width * depth / 8` bytes of each row are hashed, leaving out scanline padding. For
    // example, a 7-pixel-wide Alpha8 image has 8-byte scanlines but hashes 7 bytes per row.
    for (int y = 0; y < argb.height(); ++y)
        bits.append(reinterpret_cast<char const*>(argb.constScanLine(y)),
                    argb.width() * argb.depth() / 8);
    return QStringLiteral("%1x%2 d%3 %4")
        .arg(argb.width())
        .arg(argb.height())
        .arg(argb.depth())
        .arg(hashOf(bits));
}

inline QString drawingText(Model::Drawing const* drawing)
{
    if (!drawing)
        return QStringLiteral("none");
    // The copy id is part of every line, so two drawings with the same content but different copy
    // ids describe differently.
    QString const copyId = drawing->currentCopyId().toString();
    // Stroke drawings are tried first, then images; any other drawing kind shows only as "other".
    if (auto const* strokes = dynamic_cast<Model::StrokeDrawing const*>(drawing))
        return QStringLiteral("strokes %1 (%2 strokes) copy %3")
            .arg(hashOf(strokeBytes(*strokes)))
            .arg(strokes->numTotalStrokes())
            .arg(copyId);
    if (auto const* picture = dynamic_cast<Model::ImageDrawing const*>(drawing))
        return QStringLiteral("image %1 copy %2").arg(imageText(picture->image()), copyId);
    return QStringLiteral("other");
}

// Translation and rotation as the file keeps them, six significant digits.
inline QString transformText(QTransform const& t)
{
    if (t.isIdentity())
        return QStringLiteral("identity");
    // Reads the angle from the first column. With `rotate(30)`, `m11` is cos 30° and `m12` is sin
    // 30°, giving 30. Any uniform scale cancels in `atan2`, so E's factor of 2 does not show and
    // its angle still reads -135.
    double const degrees = std::atan2(t.m12(), t.m11()) * 180.0 / M_PI;
    return QStringLiteral("move %1,%2 turn %3")
        .arg(QString::number(t.dx(), 'g', 6), QString::number(t.dy(), 'g', 6),
             QString::number(degrees, 'g', 6));
}

// Everything a file keeps of a scene. Holds are described by whether they
// share the drawing of the cell before them, since their identifiers are
// new on every load.
inline QStringList describe(Model::Scene const& scene)
{
    QStringList lines;
    // One line of scene-wide settings comes first: frame size, rate, frame range, the active frame
    // and layer, and the two frame and layer limits.
    lines << QStringLiteral("size %1x%2 fps %3 range %4-%5 active %6@%7 highest %8 max %9")
                 .arg(scene.frameWidth())
                 .arg(scene.frameHeight())
                 .arg(scene.frameRate())
                 .arg(scene.minimumFrameRangeNumber())
                 .arg(scene.maximumFrameRangeNumber())
                 .arg(scene.activeFrame())
                 .arg(scene.activeLayerIdx())
                 .arg(scene.highestUsedLayerNumber())
                 .arg(scene.maximumFrameNumber());
    QStringList order;
    // The logical order is a separate line because the layers below are listed by storage index.
    for (int const index : scene.getLogicalLayerIndices())
        order << QString::number(index);
    lines << QStringLiteral("order ") + order.join(QLatin1Char(';'));

    for (int i = 0; i < scene.numLayers(); ++i) {
        std::shared_ptr<Model::Layer> const layer = scene.layer(i);
        lines << QStringLiteral("layer %1 %2 '%3' type %4 linked %5")
                     .arg(i)
                     .arg(layer->identifier().toString(), layer->name())
                     .arg(layer->type())
                     .arg(layer->isLinked());
        // Only stroke layers have a colour; other visual layers print an empty colour field.
        if (auto const* visual = qobject_cast<Model::VisualLayer const*>(layer.get())) {
            QString colour;
            if (auto const* strokes = qobject_cast<Model::StrokeLayer const*>(visual))
                colour = strokes->color().name(QColor::HexArgb);
            lines << QStringLiteral("  visible %1 opacity %2 beyond %3 colour %4")
                         .arg(visual->isVisible())
                         .arg(visual->opacity())
                         .arg(int(visual->layerBeyondLast()))
                         .arg(colour);
            // Cells are 1-based, from 1 to the layer's length.
            for (int f = 1; f <= visual->length(); ++f) {
                std::shared_ptr<Model::LayerItem> const cell = visual->layerItem(f);
                QString line = QStringLiteral("  %1 kind %2 key %3 %4 ")
                                   .arg(f)
                                   .arg(cell->kind)
                                   .arg(cell->keyDrawing)
                                   .arg(transformText(cell->offPegsTransform()));
                // A hold's own identifier is left out. `f > 1` guards the first cell, which has no
                // cell before it to share with.
                if (cell->kind == Model::LayerItem::Hold) {
                    bool const shares = f > 1 && visual->layerItem(f - 1)->drawing == cell->drawing;
                    line += QStringLiteral("hold sharing %1").arg(shares);
                } else if (cell->kind == Model::LayerItem::DistantClone) {
                    // Sharing is reported true only if the original resolves and holds the very
                    // same drawing pointer; an unresolved original gives false.
                    std::shared_ptr<Model::LayerItem> const original =
                        scene.lookupLayerItem(cell->original);
                    line += QStringLiteral("clone %1 of %2/%3 sharing %4")
                                .arg(cell->identifier.toString(), cell->original.layer.toString(),
                                     cell->original.drawing.toString())
                                .arg(original && original->drawing == cell->drawing);
                } else {
                    // Clone references are shortened to their first 9 characters (the brace and 8
                    // hex digits of the default `QUuid` text) to keep lines short.
                    QStringList clones;
                    for (Model::DrawingRef const& clone : cell->clones)
                        clones << clone.layer.toString().left(9) + QLatin1Char('/')
                                      + clone.drawing.toString().left(9);
                    line += QStringLiteral("original %1 clones [%2] %3")
                                .arg(cell->identifier.toString(), clones.join(QLatin1Char(',')),
                                     drawingText(cell->drawing.get()));
                }
                lines << line;
            }
        } else if (auto const* audio = qobject_cast<Model::AudioLayer const*>(layer.get())) {
            // Sound is compared by digest, size, offset and availability, not sample by sample.
            lines << QStringLiteral("  sound %1 bytes %2 offset %3 available %4")
                         .arg(hashOf(audio->originalAudioData()))
                         .arg(audio->originalAudioData().size())
                         .arg(audio->offsetFrames())
                         .arg(audio->isAudioAvailable());
        } else if (auto const* notes = qobject_cast<Model::AnnotationLayer const*>(layer.get())) {
            // Notes are listed for every frame up to the scene's maximum, so frames without an
            // image show "null" rather than being skipped.
            for (int f = 1; f <= scene.maximumFrameNumber(); ++f)
                lines << QStringLiteral("  notes %1 %2").arg(f).arg(imageText(notes->annotationImage(f)));
        }
    }
    return lines;
}

// A stroke through a few points, rendered the way the scene does it.
inline std::unique_ptr<Model::Stroke> stroke(Model::Tool* tool, QSize const& frame, QPointF from,
                                             QPointF to)
{
    // Seven points, i = 0 to 6, run evenly from `from` to `to` with a vertical wobble of 4·sin(i)
    // radians. At i = 0 the point is exactly `from`; at i = 6 it is `to` shifted by about -1.12.
    QList<QPointF> points;
    for (int i = 0; i <= 6; ++i)
        points << from + (to - from) * (i / 6.0) + QPointF(0.0, 4.0 * std::sin(i));
    return StrokeFixtures::strokeThrough(tool, points, frame);
}

inline std::shared_ptr<Model::LayerItem> original(std::shared_ptr<Model::Drawing> drawing)
{
    // Each original gets a fresh identifier, so two `RichScene`s never share cell identifiers.
    return std::make_shared<Model::LayerItem>(Model::LayerItem::Original, QUuid::createUuid(),
                                              std::move(drawing));
}

inline std::shared_ptr<Model::LayerItem> hold(std::shared_ptr<Model::LayerItem> const& before)
{
    // The hold holds the same `shared_ptr` as the cell before it, which is what `describe` reports
    // as "hold sharing 1".
    return std::make_shared<Model::LayerItem>(before->drawing);
}

inline std::shared_ptr<Model::LayerItem> distantClone(Model::VisualLayer const& originalLayer,
                                                      std::shared_ptr<Model::LayerItem> const& of,
                                                      Model::VisualLayer const& cloneLayer)
{
    // `originalLayer` must be the layer holding `of`, and `cloneLayer` the layer the clone is put
    // in. The clone records where its original is, and the original's clone list gains a reference
    // back to the clone.
    auto clone = std::make_shared<Model::LayerItem>(Model::LayerItem::DistantClone,
                                                    QUuid::createUuid(), of->drawing);
    clone->original = of->reference(originalLayer.identifier());
    of->clones.append(clone->reference(cloneLayer.identifier()));
    return clone;
}

// A scene with one layer of every kind that a file holds:
//   0 "Ink"     stroke:    A(key) . B(off pegs) c(clone of C) . D(blank)
//   1 "Colour"  stroke:    C a(clone of A) E(key, off pegs, scaled)
//   2 "Photos"  reference: P . p(clone of P) Q(null picture)
//   3 "Sound"   audio, a short tone, offset 2.5 frames
//   4 "Notes"   annotation, notes on frames 1 and 3
// shown in the order Photos, Ink, Notes, Colour, Sound.
struct RichScene
{
    explicit RichScene(Model::Tool* pen)
    {
        QSize const size(160, 120);
        scene.setName(QStringLiteral("Rich"));
        // The frame size is set before the layers, which are created with the same size.
        scene.setFrameSize(size, KW::FitMode::FitModeIgnore, nullptr);
        scene.setFrameRate(12.5);
        // Seven is more than the five layers added, so this value cannot be derived from the layer
        // count.
        scene.setHighestUsedLayerNumber(7);

        ink = std::make_shared<Model::StrokeLayer>(QColor(20, 40, 200, 180), size, nullptr);
        ink->setName(QStringLiteral("Ink"));
        ink->setLinked(true);
        ink->setOpacity(0.75);
        ink->setLayerBeyondLast(Model::Layer::cycleDrawings);
        colour = std::make_shared<Model::StrokeLayer>(QColor(Qt::darkGreen), size, nullptr);
        // The name holds `&`, `<`, `>` and double quotes, all characters that XML must escape.
        colour->setName(QStringLiteral("Colour & <shade> \"quoted\""));
        colour->setVisible(false);
        colour->setLayerBeyondLast(Model::Layer::freezeLast);
        photos = std::make_shared<Model::ReferenceLayer>(size, nullptr);
        photos->setName(QStringLiteral("Photos"));
        photos->setLayerBeyondLast(Model::Layer::showNothing);

        // Builds a stroke drawing with one rendered stroke for each pair of end points.
        auto const drawn = [&](std::vector<std::pair<QPointF, QPointF>> const& lines) {
            auto drawing = std::make_shared<Model::StrokeDrawing>(size);
            for (auto const& [from, to] : lines)
                drawing->appendStroke(stroke(pen, size, from, to));
            return drawing;
        };

        auto const a = original(drawn({{{10, 10}, {150, 100}}, {{10, 100}, {150, 10}}}));
        a->keyDrawing = true;
        // Only A gets a copy id, so its description differs from that of the other stroke
        // drawings.
        a->drawing->createCopyId();
        auto const b = original(drawn({{{20, 60}, {140, 60}}}));
        b->setOffPegsTransform(QTransform().translate(12.5, -7.25).rotate(30.0));
        auto const c = original(drawn({{{80, 5}, {80, 115}}}));
        auto const e = original(drawn({{{5, 5}, {60, 30}}}));
        e->keyDrawing = true;
        e->setOffPegsTransform(QTransform().translate(-3.0, 4.0).rotate(-135.0).scale(2.0, 2.0));
        auto const d = original(std::make_shared<Model::StrokeDrawing>(size));

        // The picture has odd width and varied alpha: red runs 0–180, green 0–160 and alpha
        // 100–220 across the 7 × 5 pixels.
        QImage picture(7, 5, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(30 * x, 40 * y, 200, 100 + 20 * x));
        auto const p = original(std::make_shared<Model::ImageDrawing>(picture));
        auto const q = original(std::make_shared<Model::ImageDrawing>(QImage()));

        // The layers are emptied first so that their cells are exactly the ones appended below.
        ink->frames().clear();
        colour->frames().clear();
        photos->frames().clear();
        // Ink ends with six cells: A, a hold of A, B, the clone of C, a hold of that clone, and D.
        ink->frames() << a << hold(a) << b;
        auto const cClone = distantClone(*colour, c, *ink);
        ink->frames() << cClone << hold(cClone) << d;
        // Here the roles are reversed: A lives in Ink, and its clone is placed in Colour.
        colour->frames() << c << distantClone(*ink, a, *colour) << e;
        // P's clone is in its own layer, so both layer arguments are `photos`.
        photos->frames() << p << hold(p) << distantClone(*photos, p, *photos) << q;

        sound = std::make_shared<Model::AudioLayer>(nullptr);
        sound->setName(QStringLiteral("Sound"));
        sound->setOriginalAudioData(SoundFixtures::wav16(8000, 1, 4000, [](int f, int) {
            return qint16(6000.0 * std::sin(f * 0.3));
        }));
        sound->setOffsetFrames(2.5);

        notes = std::make_shared<Model::AnnotationLayer>(nullptr);
        notes->setName(QStringLiteral("Notes"));
        // The scribble is zero except for x = 3 to 36, where row 5 + x mod 9 gets the value 7x.
        // For example, x = 10 sets row 6 to 70; the largest value, 252, still fits a byte.
        QImage scribble(40, 20, QImage::Format_Alpha8);
        scribble.fill(0);
        for (int x = 3; x < 37; ++x)
            scribble.scanLine(5 + x % 9)[x] = uchar(7 * x);
        // Three images are added with a null one in the middle, giving notes on frames 1 and 3
        // only.
        notes->addImage(scribble);
        notes->addImage(QImage());
        notes->addImage(scribble.mirrored());

        // The layers are appended in this order, taking storage indices 0 to 4.
        for (std::shared_ptr<Model::Layer> const& layer :
             {std::shared_ptr<Model::Layer>(ink), std::shared_ptr<Model::Layer>(colour),
              std::shared_ptr<Model::Layer>(photos), std::shared_ptr<Model::Layer>(sound),
              std::shared_ptr<Model::Layer>(notes)})
            scene.addLayer(layer, scene.numLayers());
        // This runs only after every layer is in the scene, since the clone references name layers
        // across the scene.
        scene.fixupReferences();
        // Display order Photos, Ink, Notes, Colour, Sound.
        scene.moveLayer(2, scene.getVisualLayerIndices().at(2), 0);
        scene.moveLayer(4, scene.getVisualLayerIndices().at(4), 2);
        scene.setFrameRange(2, 5, 4, 1);
    }

    Model::Scene scene;
    // The typed pointers stay reachable here after the scene holds the layers, so tests can change
    // or inspect them directly.
    std::shared_ptr<Model::StrokeLayer> ink;
    std::shared_ptr<Model::StrokeLayer> colour;
    std::shared_ptr<Model::ReferenceLayer> photos;
    std::shared_ptr<Model::AudioLayer> sound;
    std::shared_ptr<Model::AnnotationLayer> notes;
};

} // namespace SceneFiles
