#pragma once
// Where this build's sources, programs and plug-ins are. The paths are compiled from
// one small source that the build writes into its own folder (cmake/QuelloHelpers.cmake):
// no file of the checkout carries the checkout's or the build folder's path, so a fresh
// clone built elsewhere reuses the compiler cache for every file it did not change.

namespace qtestbuild {

const char* sourceDir();
const char* binaryDir();
const char* pluginDir();
const char* tarselProgram();
const char* utilityProgram();

} // namespace qtestbuild

#define QUELLO_SOURCE_DIR (::qtestbuild::sourceDir())
#define QUELLO_BINARY_DIR (::qtestbuild::binaryDir())
#define QUELLO_PLUGIN_DIR (::qtestbuild::pluginDir())
#define QUELLO_TARSEL_EXE (::qtestbuild::tarselProgram())
#define QUELLO_UTILITY_EXE (::qtestbuild::utilityProgram())
