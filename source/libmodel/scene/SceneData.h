#pragma once

// The scene's private state and the helpers its source files share. Only the
// scene's own implementation files include this header.

#include "scene/Scene.h"

#include "scene/Layer.h"
#include "settings/Settings.h"
#include "strokes/SingleStroke.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Model {

namespace SceneDetail {

// Bounds and small predicates shared by the scene's source files.
constexpr double minimumFrameRate = 0.1;
constexpr double maximumFrameRate = 60.0;

inline double boundedFrameRate(double frameRate)
{
    return std::max(std::min(frameRate, maximumFrameRate), minimumFrameRate);
}

inline bool isVisualType(int type)
{
    return type >= Layer::StrokeLayerType && type <= Layer::ReferenceLayerType;
}

inline bool isDrawType(int type)
{
    return type == Layer::StrokeLayerType || type == Layer::PaintLayerType;
}

} // namespace SceneDetail

struct Scene::Data
{
    static constexpr int extraStrokePointIntervalMs = 20;
    static constexpr int strokeEndPointIntervalMs = 500;

    QString name = QStringLiteral("Untitled");
    QString fileName;
    std::shared_ptr<DocumentStore const> document;
    QSize frameSize;
    QList<std::shared_ptr<Layer>> layers;
    BacklightSettings backlightSettings;
    QList<Scene::BacklightFrame> backlightFrames; // farthest first
    // Set while a caller announces the new backlight frames itself.
    bool holdBacklightFramesChanged = false;
    QList<int> visualLayerIndices;  // display position of each layer index
    QList<int> logicalLayerIndices; // layer index at each display position
    int maximumFrameNumber = 1;
    int activeFrame = -1;
    int scrubFrame = -1;
    int activeLayerIdx = -1;
    int audioLayerIdx = -1;
    bool scrubbing = false;
    int frameRangeFirst = 1;
    int frameRangeLast = 1;
    KW::ThumbnailSize thumbnailSize = KW::ThumbnailSize::ThumbnailTiny;
    QUndoStack* undoStack = nullptr;
    std::unique_ptr<SingleStroke> activeStroke;
    // While a stroke is in progress: an extra point while the pen rests, and
    // the end point once it has rested long.
    QTimer extraPointTimer;
    QTimer endPointTimer;
    double frameRate = 0.0;
    int highestUsedLayerNumber = 0;
    // The indices of the layers of each identifier, ascending (a damaged
    // file may give two layers one): a distant clone's original is found
    // without going through every layer, which made reading a file of many
    // layers of clones cost the square of its layers. Kept as layers are
    // appended, as a file is read; made again after any other change of
    // the list. A layer's identifier is set before it joins the scene.
    mutable QHash<QUuid, QList<int>> layersByIdentifier;
    mutable bool layersByIdentifierValid = true;

    QList<int> const& layersOfIdentifier(QUuid const& identifier) const
    {
        if (!layersByIdentifierValid) {
            layersByIdentifier.clear();
            for (int i = 0; i < int(layers.size()); ++i)
                layersByIdentifier[layers.at(i)->identifier()].append(i);
            layersByIdentifierValid = true;
        }
        static QList<int> const none;
        auto const found = layersByIdentifier.constFind(identifier);
        return found == layersByIdentifier.cend() ? none : *found;
    }

    Data()
    {
        extraPointTimer.setInterval(extraStrokePointIntervalMs);
        endPointTimer.setInterval(strokeEndPointIntervalMs);
    }
};

} // namespace Model
