// Sound in step with the picture: plays started by the main window's playback
// controller reach the scene's sound layer as the window wires them, and what
// the output plays is heard when the frames are shown.
#include "HandClock.h"
#include "MainWindowFixture.h"
#include "MonitorRecording.h"
#include "PlaybackTimeline.h"
#include "TestSupport.h"

#include "../../libmodel/media/SoundFixtures.h"
#include "audio/AudioLayer.h"
#include "media/AudioFormat.h"
#include "playback/PlaybackController.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int Rate = 48000;
constexpr double Amplitude = 0.5;
// Above the tones of other tests that may play on the same output.
constexpr double BeepHz = 3000.0;

// The window's new scene over frames 1 to `frames` at the rate, its sound
// layer holding the sound.
struct SoundWindow
{
    SoundWindow(double fps, int frames, QByteArray const& wav)
    {
        scene = f.scene();
        scene->setFrameRate(fps);
        scene->addCloneDrawingsAfter(0, 1, frames - 1);
        scene->setFrameRange(1, frames, 1, 0);
        audio = std::dynamic_pointer_cast<Model::AudioLayer>(scene->layer(1));
        [&] {
            QVERIFY(audio);
            QVERIFY(audio->setOriginalAudioData(wav));
        }();
        controller = f.window->findChild<PlaybackController*>();
    }

    MainWindowFixture f;
    Model::Scene* scene = nullptr;
    std::shared_ptr<Model::AudioLayer> audio;
    PlaybackController* controller = nullptr;
};

// A one-frame beep on every `every`-th frame from frame 1 on.
QByteArray beeps(double fps, int frames, int every)
{
    int const frameSamples = int(std::lround(Rate / fps));
    return SoundFixtures::wav16(Rate, 2, frames * frameSamples, [=](int f, int) {
        return (f / frameSamples) % every == 0 ? SoundFixtures::sine(f, Rate, BeepHz, Amplitude)
                                               : qint16(0);
    });
}

} // namespace

class TestMainWindowSound : public QObject
{
    Q_OBJECT

private slots:
    void playHandsTheOutputItsFirstFramesSoundFirst_data();
    void playHandsTheOutputItsFirstFramesSoundFirst();
    void beepsAreHeardWhenTheirFramesAreShown();
};

void TestMainWindowSound::playHandsTheOutputItsFirstFramesSoundFirst_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("active");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("first");

    QTest::newRow("loop from frame 5") << true << 5 << 0.0 << 5;
    QTest::newRow("loop, the sound starting later") << true << 1 << 2.5 << 1;
    QTest::newRow("loop, the sound starting earlier") << true << 3 << -1.5 << 3;
    QTest::newRow("once, from the range's start") << false << 7 << 0.0 << 1;
}

// Before the first tick the sound layer has been asked for the first frame's
// sound from that frame's start exactly, the offset counted; the loop's
// passes follow by themselves, so a wrap asks for nothing more.
void TestMainWindowSound::playHandsTheOutputItsFirstFramesSoundFirst()
{
    QFETCH(bool, loop);
    QFETCH(int, active);
    QFETCH(double, offset);
    QFETCH(int, first);

    SoundWindow w(24.0, 12, beeps(24.0, 12, 4));
    Model::AudioLayer& audio = *w.audio;
    w.scene->setAudioOffsetFrames(offset);
    w.scene->setActiveFrameAndLayer(active, 0, Model::Scene::AcceptVirtualLastFrame);
    auto* const clock = new HandClock;
    w.controller->setClock(clock);
    w.controller->setPlaybackModes(loop ? PlaybackController::Loop
                                        : PlaybackController::PlaybackModes());
    QSignalSpy slices(&audio, &Model::AudioLayer::newAudioBuffer);
    QSignalSpy loops(&audio, &Model::AudioLayer::newAudioLoop);

    w.controller->startPlayback();
    QCOMPARE(slices.size(), 1);
    auto const bytes = [&audio](qint64 us) { return AudioFormat::audioLengthUs(audio.audioFormat(), us); };
    qint64 const start = audio.frameBeginUs(first) - audio.offsetUs();
    QCOMPARE(slices.first().at(1).toLongLong(), bytes(start));
    QCOMPARE(slices.first().at(2).toLongLong(), bytes(audio.frameEndUs(12) - audio.frameBeginUs(first)));
    QCOMPARE(loops.size(), loop ? 1 : 0);
    if (loop) {
        QCOMPARE(loops.first().at(1).toLongLong(), bytes(audio.frameBeginUs(1) - audio.offsetUs()));
        QCOMPARE(loops.first().at(2).toLongLong(), bytes(audio.frameEndUs(12)));
    }

    for (int tick = 0; tick < 30 && clock->tick(); ++tick) {
    }
    QCOMPARE(slices.size(), 1);
    w.controller->stopPlayback();
}

// The real road: the window's controller on the real clock, the scene's sound
// layer on the default output, recorded from the output's monitor. Two plays,
// from frame 1 and from a later frame: each first frame's beep is heard
// whole, within a frame of the play's start, and the beeps through two wraps
// of the loop are heard where the run's timeline shows their frames: within
// 20 ms over the play, and within a frame. Where sound and frames lie on the
// clock is read from the recording and the shown frames themselves. A busy
// machine may starve the sound server or the recorder for a moment, so that a
// beep comes late until the picture has caught up, or its moment is lost
// from the recording: the beeps of one such moment may go so.
void TestMainWindowSound::beepsAreHeardWhenTheirFramesAreShown()
{
    MonitorRecording recording;
    QVERIFY2(recording.start(), "nothing is recorded from the output's monitor");

    double const fps = 24.0;
    int const frames = 24;
    int const every = 4;
    SoundWindow w(fps, frames, beeps(fps, frames, every));
    PlaybackTimeline timeline(*w.controller, 1, frames, fps);
    // The output opens as the sound is decoded; the play starts a moment later.
    QTest::qWait(300);

    for (int first : {1, 1 + every}) {
        w.scene->setActiveFrameAndLayer(first, 0, Model::Scene::AcceptVirtualLastFrame);
        qint64 const mark = recording.size();
        timeline.begin(first);
        w.controller->startPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(timeline.lastIndex() >= 2 * frames + 2 * every, 30000);
        w.controller->stopPlayback();
        // Every beep of the play is in the recording.
        QTRY_VERIFY_WITH_TIMEOUT(recording.playedAtNs(recording.size(), 200)
                                     > timeline.frameTimeNs(timeline.lastIndex()) + 300000000,
                                 10000);

        QList<qint64> const onsets = recording.onsets(mark, Amplitude, BeepHz);
        QList<int> indices;
        for (int i = 0; i + every <= timeline.lastIndex(); i += every)
            indices.append(i);
        double const periodMs = 1000.0 / fps;
        QList<double> const offsets =
            soundOffsetsMs(timeline, recording, onsets, indices, every * periodMs);
        QString const what = [&] {
            QStringList list;
            for (double ms : offsets)
                list << QString::number(ms, 'f', 1);
            return QStringLiteral("play from frame %1, sound after its frame, ms: ").arg(first)
                   + list.join(QLatin1Char(' '));
        }();

        // The first frame's beep, whole: its frame's length of tone.
        QVERIFY2(!std::isnan(offsets.first()), qPrintable(what));
        qint64 const firstOnset =
            *std::min_element(onsets.begin(), onsets.end(), [&](qint64 a, qint64 b) {
                return std::abs(recording.playedAtNs(a) - timeline.frameTimeNs(0))
                       < std::abs(recording.playedAtNs(b) - timeline.frameTimeNs(0));
            });
        int const firstBeepMs = recording.toneMs(firstOnset, 60, Amplitude, BeepHz);
        QVERIFY2(firstBeepMs >= 0.8 * periodMs,
                 qPrintable(QStringLiteral("%1 ms of the first beep; ").arg(firstBeepMs) + what));

        QVERIFY2(std::abs(offsets.first()) <= periodMs, qPrintable(what));

        QList<double> magnitudes;
        for (double ms : offsets)
            magnitudes << (std::isnan(ms) ? std::numeric_limits<double>::infinity() : std::abs(ms));
        std::sort(magnitudes.begin(), magnitudes.end());
        QVERIFY2(magnitudes.at(magnitudes.size() / 2) <= 20.0, qPrintable(what));
        // The beeps off by more than a frame: one moment of starvation at
        // most, half a second long at most; a fault of the play (a wrap
        // heard late, a drift) repeats.
        int runs = 0;
        int longest = 0;
        int run = 0;
        for (double ms : offsets) {
            bool const off = std::isnan(ms) || std::abs(ms) > periodMs;
            run = off ? run + 1 : 0;
            runs += run == 1 ? 1 : 0;
            longest = std::max(longest, run);
        }
        QVERIFY2(runs <= 1 && longest * every * periodMs <= 500.0, qPrintable(what));
    }
}

QUILLMERE_TEST_MAIN(TestMainWindowSound)

#include "tst_mainwindowsound.moc"
