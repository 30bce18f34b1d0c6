// Preloaded into a program, stands in for the calls of the sound server's
// client library that tell a playback stream's timing: the stream never has
// any, as with a server or a device that gives none, so the program's sound
// output never says how much it has played. The prototypes are the client
// library's own; its headers need not be installed.
extern "C" {

struct pa_stream;
struct pa_timing_info;
using pa_usec_t = unsigned long long;

// The client library's error code for "no data".
constexpr int NoData = 16;

const pa_timing_info* pa_stream_get_timing_info(pa_stream*)
{
    return nullptr;
}

int pa_stream_get_time(pa_stream*, pa_usec_t*)
{
    return -NoData;
}

int pa_stream_get_latency(pa_stream*, pa_usec_t*, int*)
{
    return -NoData;
}

} // extern "C"
