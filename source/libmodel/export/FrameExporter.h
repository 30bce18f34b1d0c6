#pragma once

#include "export/ExportFrame.h"
#include "export/ExportImage.h"
#include "export/ExportMemory.h"
#include "export/ExportPlan.h"
#include "export/ImageWriteQueue.h"
#include "export/PictureUses.h"
#include "settings/ExportFramesSettings.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;

namespace Model {

class LayerPictureCache;
class Scene;

// Writes the scene as a numbered image sequence, one composite image per
// frame or one image per layer and frame; see Scene::exportFrames.
//
// The GUI thread only takes what each image shows (ExportFrame) and hears
// of the files in place; the images are composited and encoded on all
// cores, and the files put in place on a thread of their own. Meanwhile it
// waits in an event loop, woken by each file written or put in place, so the
// window and the progress dialog repaint, a cancel stops the export at once,
// and it never waits for a file itself.
class FrameExporter
{
    Q_DECLARE_TR_FUNCTIONS(Model::Scene)

public:
    FrameExporter(Scene const& scene, ExportFramesSettings const& settings,
                  QProgressDialog& progress);
    ~FrameExporter();

    void run();

    // For tests: called on a worker's thread with each frame whose image
    // was made, before it is encoded.
    static void setFrameHook(std::function<void(int)> hook);

private:
    // False when the export must stop: a file could not be written, or the
    // user cancelled.
    bool writeCombinedFrame(int frame, int step);
    // The file of one layer at the frame, when it has one.
    bool writeLayerFrame(VisualLayer const& layer, int frame, int step);
    // layer: the layer of a file of one layer; none for a combined file.
    bool write(ExportFrame image, VisualLayer const* layer, int frame, QString const& fileName,
               int step);
    // Adds the images of frames while the queue has room and takes in the
    // files in place. Waiting: the next file written or put in place wakes
    // the next step; MoreToAdd: the step took its time, and there is room.
    enum class Pumped { Ended, Waiting, MoreToAdd };
    Pumped pump();
    void reportFailure();
    // Once, at the end: how many files are in place, when some of them may
    // not survive a power cut.
    void reportUnsynced();
    // A frame that shows nothing new on any exported layer.
    bool isRepeatFrame(int frame) const;
    QString suffixOf(VisualLayer const& layer, int frame) const;
    static QString frameText(int frame);
    // The names this series' files may have had in any export of it, for a
    // regular expression: the name, a layer's part, a frame number, a hold
    // or clone suffix and the extension; never those of another series
    // whose name starts with this one's.
    QString seriesPattern() const;

    Scene const& m_scene;
    ExportFramesSettings const& m_settings;
    QProgressDialog& m_progress;
    ExportPlan m_plan;
    PictureUses m_uses;
    ExportImage::Format m_format;
    QString m_holdSuffix;
    QString m_cloneSuffix;
    int m_nextFrame = 0;
    int m_nextStep = 1;
    // The next of the frame's layers, for a file per layer.
    qsizetype m_nextLayer = 0;
    // Taken from the caches' budget before the queue and the ink size
    // themselves by it.
    ExportMemory m_memory;
    // Drawings' coloured ink, for the frames that show them again.
    std::unique_ptr<LayerPictureCache> m_pictures;
    ImageWriteQueue m_queue;
    // The last file queued of each series (a layer's, or the combined one
    // under no layer), whose bytes the next file showing the same image
    // copies: a held drawing is encoded once, however long it is held.
    struct Queued
    {
        ExportFrame image;
        ImageWriteQueue::Bytes bytes;
    };
    QHash<VisualLayer const*, Queued> m_lastQueued;
};

} // namespace Model
