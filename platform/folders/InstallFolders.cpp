/*
 * Locates the running executable through /proc and builds the support paths by appending text;
 * none of these functions checks that a folder exists.
 */
#include "platform/folders/InstallFolders.h"

#include <filesystem>
#include <system_error>

namespace qfolders {

std::string runningProgramFolder()
{
    std::error_code error;
    // The link names the real executable, so a start through a symlink still yields the
    // installation's folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::string supportFolder(const std::string& programFolder)
{
    return programFolder.empty() ? std::string() : programFolder + "/Support";
}

std::string supportResourcesFolder(const std::string& programFolder)
{
    const std::string support = supportFolder(programFolder);
    // Without this test an empty folder would become the absolute path "/Resources".
    return support.empty() ? support : support + "/Resources";
}

std::string workingSpacesFolder(const std::string& programFolder)
{
    const std::string resources = supportResourcesFolder(programFolder);
    return resources.empty() ? resources : resources + "/Defs";
}

} // namespace qfolders
