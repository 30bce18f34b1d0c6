// One file imported as the program imports it, a few times over in one
// process, for imports-beside.sh to compare builds: a picture file as a new
// reference layer, a .wav or .mp3 as the scene's sound, each command pushed
// on the scene's undo stack as the program pushes it. It uses only what
// every version of the import commands offers, so that the same source
// builds against an earlier version's tree; where the build has an import
// reader, one is started ahead of each import as the program does when an
// import's dialog opens, and where it has the readers' session, that is
// started first, as the program starts it once its window is up (its start
// is then no import's).
// For each import, a line "import N clock S processor S": the time on the
// clock from the command's start to its push, and the processor time all
// processes spent on it (this one's threads and the readers it ran, a
// reader started ahead from its start, those a session forked), taken once
// the process has been idle for a moment, so that work left to other
// threads counts too. The first import of a process pays for what a
// session's first import pays (plugins, a cold heap); the later ones show a
// session's.
//   bench_importfile FILE [imports]
#include "../../tests/support/RunningChildren.h"

#include "audio/AudioLayer.h"
#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "scene/Scene.h"
#include "startup/Init.h"

#if __has_include("imports/ImportProcess.h")
#include "imports/ImportProcess.h"
#define QUILLMERE_IMPORT_READER 1
#endif
#if __has_include("imports/ReaderSession.h")
#define QUILLMERE_READER_SESSION 1
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace {

double seconds(rusage const& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This process's processor time, that of the children it has reaped, and
// that of those it runs with theirs (a reader's session forks and reaps the
// readers).
double allProcessors()
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children) + TestSupport::runningChildrenSeconds(getpid(), true);
}

// Lets events run for a while.
void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns once two half seconds in a row cost under 10 ms of processor time
// (a reader ended and reaped, the workers done), or after a minute.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    for (int quiet = 0; quiet < 2 && clock.elapsed() < 60000;) {
        double const before = allProcessors();
        pause(500);
        quiet = allProcessors() - before < 0.01 ? quiet + 1 : 0;
    }
}

bool import(Model::Scene& scene, QString const& path)
{
    QString const suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("wav") || suffix == QLatin1String("mp3")) {
        auto* command = new Commands::ImportNewAudioLayer(&scene, path, nullptr);
        if (command->outcome() != Commands::ImportNewAudioLayer::Outcome::Imported) {
            delete command;
            return false;
        }
        scene.undoStack()->push(command);
        return true;
    }
    auto* command = new Commands::ImportNewReferenceLayer(&scene, {path}, nullptr);
    if (command->outcome() != Commands::ImportNewReferenceLayer::Outcome::Imported) {
        delete command;
        return false;
    }
    scene.undoStack()->push(command);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [imports]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    Model::init();
#ifdef QUILLMERE_READER_SESSION
    // As the program starts it once its window is up.
    Model::ImportProcess::startSession();
#endif
    QString const path = QString::fromLocal8Bit(argv[1]);
    int const imports = std::clamp(argc > 2 ? QByteArray(argv[2]).toInt() : 2, 1, 20);
    for (int i = 1; i <= imports; ++i) {
        // A scene of its own each time, as after a new scene: what an import
        // before left behind is no part of this one.
        auto scene = std::make_unique<Model::Scene>();
        scene->addLayer(std::make_shared<Model::AudioLayer>(scene.get()), 0);
        settle();
        double const processor = allProcessors();
#ifdef QUILLMERE_IMPORT_READER
        // The time a user takes to choose the file.
        Model::ImportProcess::startAhead();
        pause(1500);
#endif
        QElapsedTimer clock;
        clock.start();
        bool const imported = import(*scene, path);
        double const taken = double(clock.nsecsElapsed()) / 1e9;
        settle();
        if (!imported) {
            std::printf("import %d FAILED\n", i);
            return 1;
        }
        std::printf("import %d clock %.3f processor %.3f\n", i, taken, allProcessors() - processor);
        std::fflush(stdout);
    }
    return 0;
}
