#pragma once

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QByteArray>
#include <QList>

namespace TestSupport {

// Keeps a test away from the user's real settings store: Qt's test mode puts
// the store under ~/.qttest, and ctest gives each test its own HOME. Called
// before the application object exists.
void isolateSettings();

// Empties the settings store of this test process.
void clearSettings();

// Seconds of processor time this process and its children have taken, on
// all their threads, those it waited for and those running with the
// children they waited for (the import readers' session and the readers it
// forked): unlike the clock, not stretched by other processes on a busy
// machine.
double processorSeconds();

// A child of this process, or of the process given, whose name starts as
// given (the system keeps 15 characters of it), running or not yet reaped,
// and the processor time it has spent so far.
struct ChildProcess
{
    qint64 pid = 0;
    double processorSeconds = 0.0;
};
QList<ChildProcess> childProcesses(QByteArray const& name, qint64 parent = 0);

// How far the resident memory of this process rises above its level when
// the measurement starts: the kernel's high-water mark, restarted at the
// start. Pages count once touched, whatever the machine's load, and memory
// given back before the end still counts.
class PeakMemory
{
public:
    PeakMemory();
    // False where the kernel cannot restart the high-water mark, and in
    // builds with the address sanitizer.
    bool isAvailable() const { return m_start >= 0; }
    // Bytes above the level at the start.
    qint64 rise() const;

private:
    qint64 m_start = -1;
};

// While it lives, ends the process with the message once the seconds have
// passed: for a test of something that used to hang, which then fails at
// once and says what, rather than at the suite's time-out.
class Watchdog
{
public:
    Watchdog(int seconds, char const* what);
    ~Watchdog();
    Watchdog(Watchdog const&) = delete;
    Watchdog& operator=(Watchdog const&) = delete;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// How many times the processor time of the program's own work grows in this
// build over an optimised one: in builds with the address sanitizer its
// checks of every access and its unoptimised code make it about ten; 1 in
// other builds. For bounds on a thread's processor time.
double workSlowdown();

// The file's bytes; empty when it cannot be read.
QByteArray fileContents(QString const& path);
// Of the bytes [from, to) of a file, the share the system holds in memory
// now (0 to 1), read without touching them; -1 where that cannot be told,
// or where the file system holds every file in memory anyway.
double residentShare(QString const& path, qint64 from, qint64 to);

// An image of random pixels, alpha too: incompressible, so that an encoded file
// is about as large as its pixels. The same seed gives the same image.
QImage noise(QSize const& size, quint32 seed = 2463534242u);
// The largest difference of one channel (alpha too) between two pictures of
// the same size.
int largestDifference(QImage const& a, QImage const& b);
// Runs the event loop until every event posted before the call has been
// delivered (the calls of zero timers started so far among them); false when
// that takes longer than the timeout. What a test expects not to happen
// after such events is then known not to have happened.
bool deliverPostedEvents(int timeoutMs = 30000);

// In builds with the address sanitizer, checks for leaks now and ends the
// process with the sanitizer's failure status if there are any: a test that
// ends by std::_Exit never reaches the check made at exit. Does nothing in
// other builds.
void checkLeaks();

// While it lives, in builds with the address sanitizer, what this thread
// allocates is never reported as leaked: for what a library loses in a
// failure that a test provokes on purpose. Does nothing in other builds.
class LeaksIgnored
{
public:
    LeaksIgnored();
    ~LeaksIgnored();
    LeaksIgnored(LeaksIgnored const&) = delete;
    LeaksIgnored& operator=(LeaksIgnored const&) = delete;
};

} // namespace TestSupport

// QVERIFY2 for checks made once per pixel: the description is made only when
// the check fails. QVERIFY2 makes it every time, which over a picture's pixels
// cost minutes under the sanitizer.
#define QUILLMERE_VERIFY_EACH(statement, description)                                           \
    do {                                                                                         \
        if (!(statement))                                                                        \
            QVERIFY2(statement, description);                                                    \
    } while (false)

// QTEST_MAIN with the settings isolated before anything can read them.
// The process ends without running static destructors: Qt's global sound
// engine is torn down there while the sound server's client thread may still
// be handling an event, which now and then aborts an otherwise passing test.
// Leaks are looked for once the application object is gone.
#define QUILLMERE_TEST_MAIN(TestObject)                                                          \
    QUILLMERE_TEST_MAIN_THEN(TestObject, [](int result) { return result; })

// QUILLMERE_TEST_MAIN with a last say for what only shows once the
// application object is gone: afterApplication(status) returns the exit
// status, given Qt Test's.
#define QUILLMERE_TEST_MAIN_THEN(TestObject, afterApplication)                                   \
    int main(int argc, char** argv)                                                              \
    {                                                                                            \
        TestSupport::isolateSettings();                                                          \
        int result = 0;                                                                          \
        {                                                                                        \
            QApplication app(argc, argv);                                                        \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                             \
            TestObject tc;                                                                       \
            QTEST_SET_MAIN_SOURCE_PATH                                                           \
            result = QTest::qExec(&tc, argc, argv);                                              \
        }                                                                                        \
        result = (afterApplication)(result);                                                     \
        std::fflush(nullptr);                                                                    \
        TestSupport::checkLeaks();                                                               \
        std::_Exit(result);                                                                      \
    }
