/*
 * Turns a run of one layer's frames into clipboard data and reads back what a paste would hold.
 * createMimeData writes a text description, an image of the first frame for reference and stroke
 * layers, and a custom format: the layer type, the frame count, then one length-prefixed record
 * per frame holding the cell kind, the drawing's copy identifier and, the first time a drawing is
 * met, the drawing itself. pasteOf checks that format's header and that every frame record is
 * complete, or takes any plain image as a single reference frame. numDrawingsInPaste then allows
 * the paste only onto an active layer of the same type.
 */
#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "drawings/Drawing.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <climits>

namespace Model {

using namespace SceneDetail;

// --- clipboard form of drawings ----------------------------------------------

QString Scene::clipboardMimeType()
{
    return QStringLiteral("application/x-quillmere");
}

QMimeData* Scene::createMimeData(int layer, int first, int count) const
{
    VisualLayer const* const visual = visualLayer(layer);
    if (!visual)
        return nullptr;
    // The count is clamped to the frames left: with 10 frames, first 8 and count 5, n is 3, giving
    // frames 8 to 10.
    int const n = std::min(visual->length() - first + 1, count);
    if (first < 1 || n < 1)
        return nullptr;

    // The cell whose drawing a frame shows: holds repeat the cell before them.
    auto const sourceCell = [visual](int frame) {
        // A hold walks back to the cell it repeats; frame 1 stops the walk whatever it holds.
        while (frame > 1 && visual->isHoldFrame(frame))
            --frame;
        return visual->layerItem(frame);
    };

    auto mimeData = std::make_unique<QMimeData>();
    QString const application = QGuiApplication::applicationDisplayName();
    if (n == 1)
        mimeData->setText(tr("%1 scene %2, Layer %3, frame %4")
                              .arg(application, name(), visual->name(), QString::number(first)));
    else
        mimeData->setText(tr("%1 scene %2, Layer %3, frames %4-%5")
                              .arg(application, name(), visual->name(), QString::number(first),
                                   QString::number(first + n - 1)));

    int const type = visual->type();
    std::shared_ptr<LayerItem> const firstSource = sourceCell(first);
    if (type == Layer::ReferenceLayerType) {
        auto const* picture = dynamic_cast<ImageDrawing const*>(firstSource->drawing.get());
        if (picture && !picture->image().isNull())
            mimeData->setImageData(picture->image());
    } else if (type == Layer::StrokeLayerType) {
        // A stroke layer's first frame is rendered over white at the layer's frame size, so other
        // applications get an opaque picture.
        QImage image(visual->frameSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        visual->draw(first, &painter, image.rect());
        painter.end();
        mimeData->setImageData(image);
    }

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(type) << qint32(n);
    QSet<DrawingRef> written;
    for (int frame = first; frame < first + n; ++frame) {
        std::shared_ptr<LayerItem> const source = sourceCell(frame);
        QByteArray payload;
        QDataStream inner(&payload, QIODevice::WriteOnly);
        inner.setFloatingPointPrecision(QDataStream::SinglePrecision);
        // The kind written is that of the frame itself, so a hold is pasted as a hold even though
        // its drawing comes from the cell before it.
        inner << qint32(visual->layerItem(frame)->kind);

        // A distant clone is identified by its original's ref, so an original and its clones
        // within the range write the drawing only once.
        DrawingRef const ref = source->kind == LayerItem::DistantClone
                                   ? source->original
                                   : source->reference(visual->identifier());
        Drawing* const drawing = source->drawing.get();
        // Later frames sharing a drawing already written, and cells with no drawing, carry only
        // the copy identifier and a false flag.
        if (!drawing || written.contains(ref)) {
            inner << (drawing ? drawing->currentCopyId() : QUuid()) << false;
        } else {
            // A drawing gets a copy identifier the first time it is copied, which lets a paste
            // match it later.
            if (drawing->currentCopyId().isNull())
                drawing->createCopyId();
            inner << drawing->currentCopyId() << true;
            if (type == Layer::StrokeLayerType) {
                if (auto const* strokes = dynamic_cast<StrokeDrawing const*>(drawing))
                    inner << *strokes;
            } else if (type == Layer::ReferenceLayerType) {
                if (auto const* picture = dynamic_cast<ImageDrawing const*>(drawing))
                    inner << picture->image();
            }
            written.insert(ref);
        }
        // writeBytes puts a 32-bit length before each record, which pasteOf reads to skip the
        // records.
        out.writeBytes(payload.constData(), uint(payload.size()));
    }
    mimeData->setData(clipboardMimeType(), bytes);
    return mimeData.release();
}

Scene::Paste Scene::pasteOf(QMimeData const* mimeData)
{
    if (!mimeData)
        return {};
    if (mimeData->hasFormat(clipboardMimeType())) {
        QByteArray const bytes = mimeData->data(clipboardMimeType());
        QDataStream in(bytes);
        in.setFloatingPointPrecision(QDataStream::SinglePrecision);
        qint32 sourceType = 0;
        qint32 count = 0;
        in >> sourceType >> count;
        // A count below 1 pastes nothing, and content whose frames are not
        // all there is damaged: neither may enable pasting.
        if (in.status() != QDataStream::Ok || count < 1)
            return {};
        for (qint32 i = 0; i < count; ++i) {
            quint32 length = 0;
            in >> length;
            // The length check keeps the cast to int from overflowing before the record is
            // skipped.
            if (in.status() != QDataStream::Ok || length > quint32(INT_MAX)
                || in.skipRawData(int(length)) != int(length))
                return {};
        }
        return {sourceType, count};
    }
    if (mimeData->hasImage())
        return {Layer::ReferenceLayerType, 1};
    return {};
}

int Scene::numDrawingsInPaste(QMimeData const* mimeData) const
{
    return numDrawingsInPaste(pasteOf(mimeData));
}

int Scene::numDrawingsInPaste(Paste const& paste) const
{
    int const active = validActiveLayer();
    // No active layer, or a layer of another type, pastes nothing.
    return paste.count > 0 && active >= 0 && layerType(active) == paste.layerType ? paste.count : 0;
}

} // namespace Model
