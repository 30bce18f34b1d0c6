// Sound against picture in plays of a looping scene at 24 fps whose sound is
// a one-frame beep every half second, frame 1's beep included: the program's
// own window, with a scene of the beeps, its sound layer on the real sink,
// each play started as a user starts it, by a tap of Space sent to the
// window as the window system sends it. What reaches the sound server is
// recorded from the monitor of its output with parec, and the time of each
// sound read from the recording itself (its bytes play at the output's rate,
// so the earliest of them to arrive tell where it lies on the clock). For
// each play it prints
//   onset:  when frame 1's beep is heard after the key went up (ms; a tap
//          plays as it is let go), and after it went down;
//   start, 20 s, wrap, end: the median over the beeps of the first 2 s, of
//          the 2 s before the loop first wraps at 21 s, of the 2 s after that
//          wrap, and of the last 2 s of the play, of the time from the
//          frame's time on the run's timeline to its beep (ms; positive: the
//          sound trails the picture);
//   largest |offset|, and how many beeps lie more than a frame off;
//   lost:   beeps of the play not heard;
//   shown/due: the frames shown over those whose time came in the play
//          since the key (goal at least 0.98: the picture never stands
//          waiting), and reached/due: the frame on screen at the end over
//          the frame due then, which frames skipped by late ticks do not
//          lower.
// The frame's time on the run's timeline is where its frames are shown, the
// earliest shows saying where it lies, as a late tick only shows late.
//
// Then the same plays, of the playback controller and a sound layer wired as
// the window wires them, with an output that never tells its timing (the
// sound server's client library is preloaded with NoTimingPreload, so that
// the output never says what it has played): its frames shown over due.
//
// Baseline in the same run: the onset of the same beep played from the start
// of a new plain QAudioSink each time, recorded the same way: what this
// machine's sound server takes to sound a new stream at its present load.
//
// Needs a display and a sound server whose default output has a monitor,
// e.g. the private null sink that bench/audio/playsound.sh starts, which also
// keeps every core busy while the bench runs with BUSY=1:
//   DISPLAY=:91 bash bench/audio/playsound.sh build/bench/bench_soundsync [plays] [seconds]
//   DISPLAY=:91 BUSY=1 bash bench/audio/playsound.sh build/bench/bench_soundsync [plays] [seconds]
// A play lasts 23.5 s unless said otherwise, e.g. 120 for plays of 2 minutes
// whose loop wraps every 21 s.
#include "actions/ActionManager.h"
#include "audio/AudioLayer.h"
#include "mainwindow/MainWindow.h"
#include "playback/PlaybackController.h"
#include "scene/Scene.h"

#include "BenchWindow.h"

#include "BenchSound.h"
#include "MonitorRecording.h"
#include "PlaybackTimeline.h"
#include "SoundFixtures.h"

#include <QAction>
#include <QApplication>
#include <QAudioSink>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <set>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using BenchSound::loadAverage;
using BenchSound::wait;

constexpr int Rate = 48000;
static_assert(Rate == MonitorRecording::Rate);
constexpr double Fps = 24.0;
constexpr int BeepEvery = 12;     // frames: two beeps a second
constexpr int LoopFrames = 21 * 24; // the loop wraps after 21 s
constexpr int DefaultPlayMs = 23500;
constexpr double Amplitude = 0.5;
constexpr double BeepHz = 3000.0;

// A beep of one frame on frames 1, 1 + BeepEvery, ... of the loop.
QByteArray beeps()
{
    int const frameSamples = Rate / int(Fps);
    return SoundFixtures::wav16(Rate, 2, LoopFrames * frameSamples, [frameSamples](int f, int) {
        int const frame = f / frameSamples;
        return frame % BeepEvery == 0 ? SoundFixtures::sine(f, Rate, BeepHz, Amplitude) : qint16(0);
    });
}

double median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
                 values.end());
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maxAbs(std::vector<double> const& values)
{
    double m = std::nan("");
    for (double v : values)
        if (!std::isnan(v) && !(std::abs(v) <= m))
            m = std::abs(v);
    return m;
}

struct PlayFigures
{
    double onset = std::nan("");
    double onsetFromPress = std::nan("");
    double start = std::nan("");
    double late = std::nan("");
    double wrap = std::nan("");
    double end = std::nan("");
    double worst = std::nan("");
    int beyondAFrame = 0;
    int lost = 0;
    double shownPerDue = std::nan("");
    double reachedPerDue = std::nan("");
};

// How a play's picture kept pace: the frames shown, and the frame reached,
// over the frames whose time came.
struct Pace
{
    double shown = std::nan("");
    double reached = std::nan("");
};

// The program: the sound layer as a scene has it, driven by the playback
// controller as the main window wires them, and where the controller shows
// its frames.
struct Program
{
    Program()
    {
        layer.setFrameRate(Fps);
        controller.setFrameRate(Fps);
        controller.setFrameRange(1, LoopFrames);
        QObject::connect(&controller, &PlaybackController::audioPlaybackChanged, &layer,
                         [this](bool on, int frame, bool loop) {
                             if (!on)
                                 layer.stopPlayback();
                             else if (loop)
                                 layer.startPlayback(frame, LoopFrames, 1);
                             else
                                 layer.startPlayback(frame, LoopFrames);
                         });
        QObject::connect(&layer, &Model::AudioLayer::playbackHeard, &controller,
                         &PlaybackController::soundHeardAfter);
        QObject::connect(&layer, &Model::AudioLayer::playbackHeard, &controller,
                         [this] { ++soundReports; });
    }

    // A play from frame 1 for playMs, and how its picture kept pace.
    Pace play(int playMs)
    {
        controller.setActiveFrame(1);
        timeline.begin(1);
        controller.startPlayback();
        wait(playMs);
        qint64 const stopNs = Model::steadyClockNs();
        controller.stopPlayback();
        std::set<int> shown;
        for (PlaybackTimeline::Shown const& s : timeline.shown())
            if (s.ns <= stopNs)
                shown.insert(s.index);
        double const due = std::floor((stopNs - timeline.startNs()) / timeline.periodNs());
        if (due <= 0)
            return {};
        return {double(shown.size()) / due, (shown.empty() ? 0.0 : *shown.rbegin()) / due};
    }

    Model::AudioLayer layer;
    PlaybackController controller;
    PlaybackTimeline timeline{controller, 1, LoopFrames, Fps};
    // What the sound layer said of when its sound is heard.
    int soundReports = 0;
};

// The program as the user has it: its window, active, with a scene of the
// beeps' length whose sound they are, playing in a loop.
struct Window
{
    Window()
        : window(std::make_unique<MainWindow>())
    {
        window->newSceneIfNoneOpen();
        Model::Scene* scene = window->quillmereScene();
        scene->setFrameRate(Fps);
        scene->addCloneDrawingsAfter(0, 1, LoopFrames - 1);
        scene->setFrameRange(1, LoopFrames, 1, 0);
        if (auto* sound = qobject_cast<Model::AudioLayer*>(scene->layer(scene->audioLayerIdx()).get()))
            decoded = sound->setOriginalAudioData(beeps());
        Model::ActionManager::instance()->action(KW::Action::PlayLoop)->setChecked(true);
        controller = window->findChild<PlaybackController*>();
        timeline = std::make_unique<PlaybackTimeline>(*controller, 1, LoopFrames, Fps);
        QObject::connect(scene, &Model::Scene::audioPlaybackHeard, window.get(),
                         [this] { ++soundReports; });
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        active = QTest::qWaitForWindowActive(window.get());
    }

    void key(QEvent::Type type)
    {
        qt_handleKeyEvent(window->windowHandle(), type, Qt::Key_Space, Qt::NoModifier,
                          QStringLiteral(" "));
    }

    // A play from frame 1, started by a tap of Space (80 ms down), and how
    // its picture kept pace; pressNs receives when the key went down, and
    // the timeline starts when it went up.
    Pace play(int playMs, qint64* pressNs)
    {
        window->setActiveFrame(1);
        wait(200);
        *pressNs = Model::steadyClockNs();
        key(QEvent::KeyPress);
        wait(80);
        timeline->begin(1);
        key(QEvent::KeyRelease);
        wait(playMs);
        qint64 const stopNs = Model::steadyClockNs();
        controller->stopPlayback();
        std::set<int> shown;
        for (PlaybackTimeline::Shown const& s : timeline->shown())
            if (s.ns <= stopNs)
                shown.insert(s.index);
        double const due = std::floor((stopNs - timeline->startNs()) / timeline->periodNs());
        if (due <= 0)
            return {};
        return {double(shown.size()) / due, (shown.empty() ? 0.0 : *shown.rbegin()) / due};
    }

    std::unique_ptr<MainWindow> window;
    PlaybackController* controller = nullptr;
    std::unique_ptr<PlaybackTimeline> timeline;
    bool decoded = false;
    bool active = false;
    // What the sound layer said of when its sound is heard.
    int soundReports = 0;
};

void printSummary(char const* what, std::vector<PlayFigures> const& plays, double load)
{
    auto column = [&plays](double PlayFigures::*member) {
        std::vector<double> values;
        for (PlayFigures const& p : plays)
            values.push_back(p.*member);
        return values;
    };
    int lost = 0;
    int beyond = 0;
    for (PlayFigures const& p : plays) {
        lost += p.lost;
        beyond += p.beyondAFrame;
    }
    std::printf("%s, load %.2f: median onset %.1f ms; offset medians: start %.1f, 20 s %.1f, "
                "wrap %.1f, end %.1f ms; largest |offset| %.1f ms; %d beeps more than a frame "
                "off, %d lost; frames shown/due median %.3f, reached/due %.3f\n",
                what, load, median(column(&PlayFigures::onset)), median(column(&PlayFigures::start)),
                median(column(&PlayFigures::late)), median(column(&PlayFigures::wrap)),
                median(column(&PlayFigures::end)), maxAbs(column(&PlayFigures::worst)), beyond, lost,
                median(column(&PlayFigures::shownPerDue)),
                median(column(&PlayFigures::reachedPerDue)));
}

// The plays with an output that never tells its timing, in this process
// preloaded with NoTimingPreload: the frames shown over those due.
int playWithoutTiming(int plays, int playMs)
{
    Program program;
    if (!program.layer.setOriginalAudioData(beeps())) {
        std::fprintf(stderr, "the beeps do not decode\n");
        return 1;
    }
    wait(300);
    std::vector<double> shown;
    std::vector<double> reached;
    double const loadBefore = loadAverage();
    for (int play = 0; play < plays; ++play) {
        Pace const pace = program.play(playMs);
        shown.push_back(pace.shown);
        reached.push_back(pace.reached);
        std::printf("no timing, play %2d: frames shown/due %.3f, reached/due %.3f\n", play,
                    pace.shown, pace.reached);
        std::fflush(stdout);
        wait(500);
    }
    std::printf("no timing, load %.2f: frames shown/due median %.3f, lowest %.3f "
                "(goal at least 0.98), reached/due median %.3f; %d words on when the sound "
                "is heard\n",
                std::max(loadBefore, loadAverage()), median(shown),
                *std::min_element(shown.begin(), shown.end()), median(reached),
                program.soundReports);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    BenchWindow::choosePlatform();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool const noTiming = args.removeAll(QStringLiteral("--no-timing")) > 0;
    int const plays = args.size() > 0 ? std::max(1, args.at(0).toInt()) : 10;
    int const playMs = args.size() > 1 ? std::max(5000, int(args.at(1).toDouble() * 1000))
                                       : DefaultPlayMs;
    if (noTiming)
        return playWithoutTiming(plays, playMs);
    QAudioDevice const output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        std::fprintf(stderr, "no sound output\n");
        return 1;
    }
    std::printf("output %s, recorded from its monitor; %d plays of %.1f s at %.0f fps, "
                "the loop wrapping at %.0f s\n",
                output.id().constData(), plays, playMs / 1000.0, Fps, LoopFrames / Fps);

    MonitorRecording recording;
    if (!recording.start()) {
        std::fprintf(stderr, "nothing is recorded from the output's monitor (parec)\n");
        return 1;
    }

    double const loadBefore = loadAverage();
    if (!BenchWindow::start(QSize(1920, 1080)))
        return 1;
    auto program = std::make_unique<Window>();
    if (!program->decoded) {
        std::fprintf(stderr, "the beeps do not decode\n");
        return 1;
    }
    if (!program->active) {
        std::fprintf(stderr, "the window never became active: no key would reach it\n");
        return 1;
    }
    PlaybackTimeline const& timeline = *program->timeline;
    wait(300);

    double const beepPeriodMs = BeepEvery * 1000.0 / Fps;
    std::vector<PlayFigures> figures;
    for (int play = 0; play < plays; ++play) {
        qint64 const mark = recording.size();
        PlayFigures f;
        qint64 pressNs = 0;
        Pace const pace = program->play(playMs, &pressNs);
        f.shownPerDue = pace.shown;
        f.reachedPerDue = pace.reached;
        wait(500);

        QList<qint64> const onsets = recording.onsets(mark, Amplitude, BeepHz);
        // Frame 1's beep: the first sound after the start.
        for (qint64 onset : onsets) {
            double const ms = (recording.playedAtNs(onset) - timeline.startNs()) / 1e6;
            if (ms > -5.0 && ms < beepPeriodMs / 2) {
                f.onset = ms;
                f.onsetFromPress = (recording.playedAtNs(onset) - pressNs) / 1e6;
                break;
            }
        }
        auto offsets = [&](double fromS, double toS) {
            QList<int> indices;
            for (int i = 0; i <= timeline.lastIndex(); i += BeepEvery)
                if (i >= fromS * Fps && i < toS * Fps)
                    indices.append(i);
            QList<double> const found =
                soundOffsetsMs(timeline, recording, onsets, indices, beepPeriodMs);
            return std::vector<double>(found.begin(), found.end());
        };
        double const wrapS = LoopFrames / Fps;
        double const endS = playMs / 1000.0 - 0.5;
        std::vector<double> const all = offsets(0.0, endS);
        f.start = median(offsets(0.0, 2.0));
        f.late = median(offsets(wrapS - 2.0, wrapS));
        f.wrap = median(offsets(wrapS, wrapS + 2.0));
        f.end = median(offsets(endS - 2.0, endS));
        f.worst = maxAbs(all);
        f.lost = int(std::count_if(all.begin(), all.end(), [](double v) { return std::isnan(v); }));
        f.beyondAFrame = int(std::count_if(all.begin(), all.end(),
                                           [](double v) { return std::abs(v) > 1000.0 / Fps; }));
        std::printf("play %2d: onset %6.1f ms (%6.1f ms from the press); offset start %6.1f, 20 s %6.1f, wrap %6.1f, "
                    "end %6.1f ms, largest |offset| %5.1f ms; of %zu beeps %d more than a "
                    "frame off, %d lost; frames shown/due %.3f, reached/due %.3f\n",
                    play, f.onset, f.onsetFromPress, f.start, f.late, f.wrap, f.end, f.worst, all.size(),
                    f.beyondAFrame, f.lost, f.shownPerDue, f.reachedPerDue);
        std::fflush(stdout);
        figures.push_back(f);
    }
    printSummary("program ", figures, std::max(loadBefore, loadAverage()));
    std::printf("program , %d words on when the sound is heard\n", program->soundReports);
    std::vector<double> fromRelease;
    std::vector<double> fromPress;
    for (PlayFigures const& p : figures) {
        fromRelease.push_back(p.onset);
        fromPress.push_back(p.onsetFromPress);
    }
    std::printf("onset of frame 1's beep after the key went up: median %.1f ms (goal at most "
                "100), after it went down: %.1f ms\n",
                median(fromRelease), median(fromPress));
    program.reset();

    // The baseline: the beep from the start of a new plain sink each time.
    QAudioFormat format;
    format.setSampleRate(Rate);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    format.setSampleFormat(QAudioFormat::Int16);
    QByteArray const pcm = SoundFixtures::wavSamples(beeps()).left(Rate * 4);
    std::vector<PlayFigures> baseline;
    double const loadBaseline = loadAverage();
    for (int play = 0; play < plays; ++play) {
        qint64 const mark = recording.size();
        QBuffer source;
        source.setData(pcm);
        source.open(QIODevice::ReadOnly);
        QAudioSink sink(output, format);
        qint64 const startNs = Model::steadyClockNs();
        sink.start(&source);
        wait(1200);
        sink.stop();
        wait(300);
        PlayFigures f;
        for (qint64 onset : recording.onsets(mark, Amplitude, BeepHz)) {
            f.onset = (recording.playedAtNs(onset) - startNs) / 1e6;
            break;
        }
        baseline.push_back(f);
    }
    printSummary("baseline", baseline, std::max(loadBaseline, loadAverage()));
    double const ratio = median([&] {
        std::vector<double> v;
        for (PlayFigures const& p : figures)
            v.push_back(p.onset);
        return v;
    }()) / median([&] {
        std::vector<double> v;
        for (PlayFigures const& p : baseline)
            v.push_back(p.onset);
        return v;
    }());
    std::printf("onset of frame 1's beep, program / new plain sink: %.2f\n", ratio);
    std::fflush(stdout);

    // The same plays again in a process whose output never tells its timing.
    QProcess withoutTiming;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BENCH_NOTIMING_LIBRARY));
    withoutTiming.setProcessEnvironment(environment);
    withoutTiming.setProcessChannelMode(QProcess::ForwardedChannels);
    withoutTiming.start(app.applicationFilePath(),
                        {QStringLiteral("--no-timing"), QString::number(plays),
                         QString::number(playMs / 1000.0)});
    if (!withoutTiming.waitForFinished(-1) || withoutTiming.exitCode() != 0) {
        std::fprintf(stderr, "the plays without timing did not run\n");
        return 1;
    }
    return 0;
}
