#pragma once
// Where the build put the test plug-in and a library that is not a plug-in. The paths
// come from a small source the build writes into its own folder
// (tests/platform/plugin/CMakeLists.txt), so that no file of the checkout carries them.

namespace testplugin {

extern const char* const kPluginPath;
extern const char* const kNotAPluginPath;

} // namespace testplugin
