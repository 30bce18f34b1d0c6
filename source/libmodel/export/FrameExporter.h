#pragma once

#include "export/ExportImage.h"
#include "export/ExportPlan.h"
#include "export/ImageWriteQueue.h"
#include "settings/ExportFramesSettings.h"

#include <QCoreApplication>
#include <QString>

class QProgressDialog;

namespace Model {

class Scene;

// Writes the scene as a numbered image sequence, one composite image per
// frame or one image per layer and frame; see Scene::exportFrames.
class FrameExporter
{
    Q_DECLARE_TR_FUNCTIONS(Model::Scene)

public:
    FrameExporter(Scene const& scene, ExportFramesSettings const& settings,
                  QProgressDialog& progress);

    void run();

private:
    // False when the export must stop: a file could not be written, or the
    // user cancelled.
    bool writeCombinedFrame(int frame, int step);
    bool writeLayerFrames(int frame, int step);
    bool write(QImage const& image, QString const& fileName, int step);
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
    ExportImage::Format m_format;
    QString m_holdSuffix;
    QString m_cloneSuffix;
    // Frames are composited here and encoded on the other cores.
    ImageWriteQueue m_queue;
};

} // namespace Model
