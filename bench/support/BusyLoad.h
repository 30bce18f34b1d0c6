#pragma once

// Busy loops beside a benchmark, as a user's machine has other work: each a
// process of its own spinning at normal priority (a shell loop, ended by
// `timeout` should the benchmark die first), started by the run and stopped
// by their process numbers when it ends. A run asks for them with
// "--busy N" (or "--busy=N") among its arguments, taken out before the
// benchmark reads the rest, or with QUILLMERE_BENCH_BUSY=N.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace BusyLoad {

// The loops the run asks for; takes the option out of the arguments.
inline int requested(int& argc, char** argv)
{
    int count = 0;
    if (char const* variable = std::getenv("QUILLMERE_BENCH_BUSY"))
        count = std::atoi(variable);
    for (int i = 1; i < argc;) {
        int taken = 0;
        if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
            count = std::atoi(argv[i + 1]);
            taken = 2;
        } else if (std::strncmp(argv[i], "--busy=", 7) == 0) {
            count = std::atoi(argv[i] + 7);
            taken = 1;
        }
        if (taken == 0) {
            ++i;
            continue;
        }
        for (int j = i; j + taken <= argc; ++j)
            argv[j] = argv[j + taken];
        argc -= taken;
    }
    return std::max(0, std::min(count, 256));
}

class Loops
{
public:
    explicit Loops(int count, int longestSeconds = 3600)
    {
        std::string const seconds = std::to_string(longestSeconds);
        for (int i = 0; i < count; ++i) {
            pid_t const pid = ::fork();
            if (pid == 0) {
                // A bench that is killed takes its loops with it (timeout
                // passes the signal on to the loop).
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                ::execl("/usr/bin/timeout", "timeout", seconds.c_str(), "sh", "-c", "while :; do :; done",
                         static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
        if (count > 0)
            std::printf("beside %d busy loops at normal priority\n", int(m_pids.size()));
    }
    ~Loops()
    {
        for (pid_t const pid : m_pids)
            ::kill(pid, SIGTERM);
        for (pid_t const pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    Loops(Loops const&) = delete;
    Loops& operator=(Loops const&) = delete;

    int count() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

} // namespace BusyLoad
