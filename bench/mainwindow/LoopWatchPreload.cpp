// Preloaded into a build of the program as a user starts it (LD_PRELOAD),
// any build of it, this one or an earlier version's: watches the GUI
// thread's event loop from its first turn (LoopGaps) and, after
// QUILLMERE_LOOPWATCH_SECONDS (default 20), writes "name value" lines to
// QUILLMERE_LOOPWATCH_OUT (else the standard error):
//   stalls_250    gaps between two turns over a quarter second
//   stalls_500    of those, gaps over half a second
//   stalled_ms    the gaps over a quarter second added up
//   longest_ms    the longest gap
//   longest_cpu_ms the most processor time the GUI thread spent between two
//                  turns: its longest stretch of work of its own, however
//                  long it waited for a core besides
// and a "gap AT_MS MS CPU_MS WAIT_MS ENDED_S" line for each gap over a
// quarter second, and a "worked ..." line for each in which the GUI thread
// worked over 50 ms, to lay beside a profile: when it began from the first
// turn, how long it was, the GUI thread's processor time in it, how long of
// it the thread waited for a core, and when it ended on the system's
// monotonic clock in seconds (a profiler's clock).
#include "LoopGaps.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

void watch()
{
    // The first turn of the loop: what came before it is the program's
    // start, with no window yet to freeze.
    QTimer::singleShot(0, [] {
        auto* gaps = new LoopGaps;
        gaps->setPhase("watched");
        bool ok = false;
        int const seconds = qEnvironmentVariableIntValue("QUILLMERE_LOOPWATCH_SECONDS", &ok);
        QTimer::singleShot((ok && seconds > 0 ? seconds : 20) * 1000, [gaps] {
            double stalled = 0.0;
            int over500 = 0;
            QByteArray lines;
            for (LoopGaps::Felt const& felt : gaps->allFelt()) {
                stalled += felt.ms;
                over500 += felt.ms > 500.0 ? 1 : 0;
            }
            lines += QByteArray("stalls_250 ") + QByteArray::number(gaps->allFelt().size()) + '\n';
            lines += QByteArray("stalls_500 ") + QByteArray::number(over500) + '\n';
            lines += QByteArray("stalled_ms ") + QByteArray::number(stalled, 'f', 0) + '\n';
            lines += QByteArray("longest_ms ") + QByteArray::number(gaps->longestMs(), 'f', 0) + '\n';
            lines += QByteArray("longest_cpu_ms ") + QByteArray::number(gaps->longestCpuMs("watched"), 'f', 1)
                     + '\n';
            auto const list = [&lines](char const* what, QList<LoopGaps::Felt> const& gaps) {
                for (LoopGaps::Felt const& gap : gaps) {
                    lines += QByteArray(what) + ' ' + QByteArray::number(gap.endedMs - gap.ms, 'f', 0) + ' '
                             + QByteArray::number(gap.ms, 'f', 0) + ' ' + QByteArray::number(gap.cpuMs, 'f', 0)
                             + ' ' + QByteArray::number(gap.waitMs, 'f', 0) + ' '
                             + QByteArray::number(gap.monotonicS, 'f', 3) + '\n';
                }
            };
            list("gap", gaps->allFelt());
            list("worked", gaps->allWorked());
            QFile out(qEnvironmentVariable("QUILLMERE_LOOPWATCH_OUT"));
            if (out.fileName().isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                std::fputs(lines.constData(), stderr);
            else
                out.write(lines);
        });
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)
