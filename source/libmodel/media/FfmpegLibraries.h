#pragma once

#include <QString>

#include <functional>

class QObject;

// FFmpeg's libraries, loaded while the program runs rather than linked into
// it: loading them and the hundred-odd libraries they need costs a good part
// of the program's start, and nothing on the way to the first window uses
// them. They are loaded once per process, by the exact names of the versions
// the program was built against (never a path or a name from anywhere else),
// and every function the program calls is looked up then (FfmpegFunctions.cpp
// defines them, each passing its call on). A function called before a load
// succeeded does nothing and returns what tells its caller it failed (an
// error code, a null pointer), so whatever starts FFmpeg work asks here
// first and tells the user the reason when the libraries are missing.
//
// Thread-safe throughout. The load is started on a thread of its own once
// the main window is up (loadInBackground); code on the GUI thread waits for
// it in the event loop (whenLoaded), never blocked.
class FfmpegLibraries
{
public:
    // Loads the libraries unless done before, blocking the calling thread
    // (also while a load started elsewhere runs), and tells whether they are
    // ready. Never on the GUI thread: that waits with whenLoaded.
    static bool load();
    // Starts load() on a thread of its own; does nothing once one started.
    static void loadInBackground();
    // Whether a load has ended (either way); never blocks.
    static bool hasFinished();
    // Whether the libraries are ready; never blocks and never loads.
    static bool isLoaded();
    // Why the load failed, in the system's words, with the library named
    // ("libavcodec.so.59: cannot open shared object file: ..."); empty
    // while the libraries are ready or not yet tried.
    static QString errorString();
    // What the user is told when a sound or a movie cannot be handled
    // because the libraries are missing: a sentence and the reason.
    static QString unavailableMessage();
    // The loaded codec library's own version (major << 16 | minor << 8 |
    // micro); 0 while the libraries are not ready.
    static unsigned codecVersion();

    // Calls then(loaded) on the context's thread, from its event loop, once
    // a load has ended; starts one in the background if none has. Nothing
    // is called once the context is gone.
    static void whenLoaded(QObject* context, std::function<void(bool loaded)> then);

    // For tests: every later load fails as though the libraries were
    // missing, with the reason given; an empty reason ends that. Whatever
    // was really loaded stays, so the functions keep working for the test's
    // own checks.
    static void setFailureForTesting(QString const& reason);
};
