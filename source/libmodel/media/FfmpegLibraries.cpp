#include "media/FfmpegLibraries.h"

#include "media/FfmpegFunctions.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavfilter/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

namespace {

// The versions the program was built against, by the names their packages
// install them under: another major version may lay out its structures
// differently, so no other is ever taken.
char const* soname(FfmpegFunctions::Library library)
{
    switch (library) {
    case FfmpegFunctions::Library::Util:
        return "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
    case FfmpegFunctions::Library::Codec:
        return "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    case FfmpegFunctions::Library::Format:
        return "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    case FfmpegFunctions::Library::Filter:
        return "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);
    }
    return "";
}

// Tells whoever waits (whenLoaded) that a load has ended, on their threads.
class LoadNotifier : public QObject
{
    Q_OBJECT

signals:
    void finished();
};

struct State
{
    std::once_flag once;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> loaded{false};
    // Written before finished is set, read only after it is seen set.
    QString error;
    LoadNotifier notifier;

    std::mutex testMutex;
    QString failureForTesting;
};

// Never destroyed: a load in the background may still run while the process
// exits.
State& state()
{
    static State* const instance = new State;
    return *instance;
}

QString failureForTesting()
{
    State& s = state();
    std::lock_guard<std::mutex> const lock(s.testMutex);
    return s.failureForTesting;
}

QString lastLoadError()
{
    char const* const error = dlerror();
    return error ? QString::fromLocal8Bit(error) : QString();
}

void loadOnce()
{
    State& s = state();
    using Library = FfmpegFunctions::Library;
    void* handles[4] = {};
    QString error;
    // Each after those it needs. Loaded for good: nothing is ever unloaded.
    for (Library library : {Library::Util, Library::Codec, Library::Format, Library::Filter}) {
        void* const handle = dlopen(soname(library), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = lastLoadError();
            if (error.isEmpty())
                error = QString::fromLatin1(soname(library));
            break;
        }
        handles[int(library)] = handle;
    }
    if (error.isEmpty()) {
        // The system names the library and the function it lacks.
        char const* const missing =
            FfmpegFunctions::resolve([&handles, &error](Library library, char const* name) {
                void* const function = dlsym(handles[int(library)], name);
                if (!function && error.isEmpty())
                    error = lastLoadError();
                return function;
            });
        if (missing && error.isEmpty())
            error = QStringLiteral("undefined symbol: %1").arg(QString::fromLatin1(missing));
    }
    s.error = error;
    s.loaded.store(error.isEmpty(), std::memory_order_release);
    s.finished.store(true, std::memory_order_release);
    emit s.notifier.finished();
}

} // namespace

bool FfmpegLibraries::load()
{
    State& s = state();
    s.started.store(true);
    std::call_once(s.once, loadOnce);
    return isLoaded();
}

void FfmpegLibraries::loadInBackground()
{
    State& s = state();
    if (s.started.exchange(true))
        return;
    try {
        std::thread([] { load(); }).detach();
    } catch (std::system_error const&) {
        // No thread to be had: the first user loads them.
        s.started.store(false);
    }
}

bool FfmpegLibraries::hasFinished()
{
    return state().finished.load(std::memory_order_acquire);
}

bool FfmpegLibraries::isLoaded()
{
    return state().loaded.load(std::memory_order_acquire) && failureForTesting().isEmpty();
}

QString FfmpegLibraries::errorString()
{
    QString const simulated = failureForTesting();
    if (!simulated.isEmpty())
        return simulated;
    return hasFinished() ? state().error : QString();
}

QString FfmpegLibraries::unavailableMessage()
{
    return QCoreApplication::translate("FfmpegLibraries",
                                       "The sound and movie libraries could not be loaded: %1")
        .arg(errorString());
}

unsigned FfmpegLibraries::codecVersion()
{
    return isLoaded() ? avcodec_version() : 0;
}

void FfmpegLibraries::whenLoaded(QObject* context, std::function<void(bool loaded)> then)
{
    State& s = state();
    auto const call = [then = std::move(then)] { then(isLoaded()); };
    QMetaObject::Connection const connection =
        QObject::connect(&s.notifier, &LoadNotifier::finished, context, call,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (hasFinished()) {
        // Ended before the connection was made, or while it was: whichever
        // of the two takes the connection down makes the call.
        if (QObject::disconnect(connection))
            QMetaObject::invokeMethod(context, call, Qt::QueuedConnection);
        return;
    }
    loadInBackground();
}

void FfmpegLibraries::setFailureForTesting(QString const& reason)
{
    State& s = state();
    std::lock_guard<std::mutex> const lock(s.testMutex);
    s.failureForTesting = reason;
}

#include "FfmpegLibraries.moc"
