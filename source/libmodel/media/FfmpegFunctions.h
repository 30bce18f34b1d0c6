#pragma once

#include <functional>

// The FFmpeg functions the program calls. FfmpegFunctions.cpp defines each of
// them with the signature FFmpeg's headers declare (so the compiler holds the
// two together) and passes every call on to the function of that name in the
// loaded library. Until resolve() has succeeded each returns at once what
// tells its caller it failed: an error code, a null pointer, or nothing.
// Only FfmpegLibraries calls these.
namespace FfmpegFunctions {

enum class Library { Util, Codec, Format, Filter };

// Finds a function by name in one of the loaded libraries; null when it is
// not there.
using Lookup = std::function<void*(Library library, char const* name)>;

// Looks up every function. When all are found, the calls are passed on from
// then on, on every thread; otherwise nothing changes and the name of the
// first function missing is returned. Called once.
char const* resolve(Lookup const& lookup);

// The loaded function at that place of FfmpegFunctions.cpp's list; null
// until resolve() has succeeded.
void* loaded(int index);

} // namespace FfmpegFunctions
