// FFmpeg's libraries are loaded while the program runs: what happens before
// they are, and when they cannot be.
#include "TestSupport.h"

#include "../files/SceneFileFixtures.h"
#include "SoundFixtures.h"
#include "audio/AudioLayer.h"
#include "media/FfmpegLibraries.h"
#include "prompts/Prompter.h"
#include "scene/Scene.h"
#include "settings/ExportVideoSettings.h"
#include "tools/PenTool.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace {

// The three ways into the libraries that this test checks; each data row names one.
enum class Route { SoundImport, SceneOpen, MovieExport };

// A message shaped like the system loader's, set as the load failure; each route must pass it on
// unchanged in what it tells the user.
QString const reason =
    QStringLiteral("libavcodec.so.59: cannot open shared object file: No such file or directory");

} // namespace

class TestFfmpegLibraries : public QObject
{
    Q_OBJECT

private slots:
    // First: nothing in the process may have loaded the libraries yet.
    void callsBeforeALoadFailSafely();
    void missingLibrariesAreToldWithTheSystemsReason_data();
    void missingLibrariesAreToldWithTheSystemsReason();
};

// Slots run in declaration order, so this one runs while nothing in the process has loaded the
// libraries yet.
void TestFfmpegLibraries::callsBeforeALoadFailSafely()
{
    QVERIFY(!FfmpegLibraries::hasFinished());
    QVERIFY(!FfmpegLibraries::isLoaded());

    // Before a load, these calls give null, a negative error or 0 instead of crashing, and the
    // matching free functions accept the null results.
    AVFrame* frame = av_frame_alloc();
    QCOMPARE(frame, nullptr);
    av_frame_free(&frame);
    AVDictionary* options = nullptr;
    QVERIFY(av_dict_set(&options, "threads", "auto", 0) < 0);
    av_dict_free(&options);
    char text[64] = {};
    QVERIFY(av_strerror(AVERROR(ENOMEM), text, sizeof text) < 0);
    QCOMPARE(avcodec_version(), 0u);
    // Logging before a load is dropped.
    av_log(nullptr, AV_LOG_ERROR, "%s %d\n", "dropped", 1);
}

void TestFfmpegLibraries::missingLibrariesAreToldWithTheSystemsReason_data()
{
    QTest::addColumn<int>("route");
    QTest::newRow("sound import") << int(Route::SoundImport);
    QTest::newRow("scene with sound") << int(Route::SceneOpen);
    QTest::newRow("movie export") << int(Route::MovieExport);
}

void TestFfmpegLibraries::missingLibrariesAreToldWithTheSystemsReason()
{
    QFETCH(int, route);
    // Made while the libraries are there.
    QObject owner;
    SceneFiles::RichScene rich(new Model::PenTool(Model::Tool::Pencil, &owner));
    QVERIFY(rich.sound->isAudioAvailable());
    QByteArray const stored = SceneFiles::write(&rich.scene);
    QTemporaryDir dir;
    QList<Model::Prompter::Request> requests;
    // Records each prompt and answers OK, so no dialog waits for a user.
    Model::Prompter::setHandler([&requests](Model::Prompter::Request const& request) {
        requests << request;
        Model::Prompter::Reply reply;
        reply.button = QMessageBox::Ok;
        return reply;
    });

    FfmpegLibraries::setFailureForTesting(reason);
    // Clears the failure and the handler even when a check returns early, so the next row starts
    // with the libraries available.
    auto const restore = qScopeGuard([] {
        FfmpegLibraries::setFailureForTesting(QString());
        Model::Prompter::setHandler({});
    });
    QString told;
    switch (Route(route)) {
    case Route::SoundImport: {
        QString const path = QDir(dir.path()).filePath(QStringLiteral("tone.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SoundFixtures::toneWav(0.5));
        file.close();
        Model::AudioLayer layer;
        QVERIFY(!layer.loadFile(path, nullptr, &told));
        QVERIFY(!layer.isAudioAvailable());
        break;
    }
    case Route::SceneOpen: {
        Model::Scene scene;
        // Reading must give a non-zero result when the scene's sound cannot be loaded.
        QVERIFY(SceneFiles::read(&scene, stored, &told) != 0);
        break;
    }
    case Route::MovieExport: {
        Model::ExportVideoSettings settings;
        settings.videoFormat = Model::ExportVideoSettings::MP4;
        settings.exportDir = dir.path();
        settings.name = QStringLiteral("clip.mp4");
        settings.includeAudio = true;
        QProgressDialog progress;
        rich.scene.exportVideo(settings, progress);
        // The export tells of the failure through exactly one prompt.
        QCOMPARE(requests.size(), 1);
        told = requests[0].text;
        // Nothing is left of the movie.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        break;
    }
    }
    QVERIFY2(told.contains(reason), qPrintable(told));
}

QUILLMERE_TEST_MAIN(TestFfmpegLibraries)

#include "tst_ffmpeglibraries.moc"
