/*
 * Reports the versions of the crypto and codec libraries as translated, human-readable lines,
 * starting the codec library's load on first request if it has not finished.
 */
#include "dialogs/LibraryVersions.h"

#include "media/FfmpegLibraries.h"

#include <QCoreApplication>

#include <openssl/crypto.h>

namespace LibraryVersions {

QString openSsl()
{
    return QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION));
}

QString avcodec()
{
    // While loading has not finished, this asks for a background load and answers at once rather
    // than blocking.
    if (!FfmpegLibraries::hasFinished()) {
        FfmpegLibraries::loadInBackground();
        return QCoreApplication::translate("LibraryVersions", "avcodec: being loaded");
    }
    if (!FfmpegLibraries::isLoaded())
        return QCoreApplication::translate("LibraryVersions", "avcodec: not loaded (%1)")
            .arg(FfmpegLibraries::errorString());
    // The version is packed one byte per part below the major number: 0x3B2564 splits into 59, 37
    // and 100.
    unsigned const version = FfmpegLibraries::codecVersion();
    return QCoreApplication::translate("LibraryVersions", "avcodec version: %1.%2.%3")
        .arg(version >> 16)
        .arg((version >> 8) & 0xff)
        .arg(version & 0xff);
}

} // namespace LibraryVersions
