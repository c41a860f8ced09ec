#pragma once
// Finds and loads the suite's plug-ins into a program's plug-in runtime. Curvant
// goes first: Probex's members take the XYZColor structure that Curvant registers.

#include <string>
#include <vector>

namespace qplugin {
class Runtime;
}

namespace quello {

// The folder that holds the plug-ins: $QUELLO_PLUGIN_DIR when set (in an ordinary
// run; a privileged one takes the installed folder alone), otherwise
// lib/quello/plugins beside the folder of the running program.
std::string pluginFolder();

struct PluginLoadReport {
    std::vector<std::string> loaded; // absolute paths, in load order
    std::vector<std::string> errors; // one line per plug-in that failed
    bool ok() const { return errors.empty(); }
};

// Loads Curvant.so and then Probex.so from pluginFolder().
PluginLoadReport loadSuitePlugins(qplugin::Runtime& runtime);

} // namespace quello
