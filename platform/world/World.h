#pragma once
// Which world the process lives in: the real machine (X11 displays, XDG colour
// folders, USB colorimeters) or the virtual world (virtual displays with a panel
// model and simulated colorimeters). One environment variable decides, for the
// whole process and every process it starts; nothing switches on its own.

#include <cstddef>
#include <string>

namespace qworld {

// The variable that selects the virtual world. Its value is "default" for the
// built-in world, or the path of a world file.
inline constexpr const char* kVirtualWorldVariable = "QUELLO_VIRTUAL_WORLD";

// True when QUELLO_VIRTUAL_WORLD is set and not empty.
bool isVirtual();

// The world file named by the variable; empty for the built-in world or the real one.
std::string worldFile();
// A world file is a few kilobytes of JSON; a larger one is refused as unreadable.
inline constexpr std::size_t kMaxWorldFileBytes = 4 * 1024 * 1024;

// A per-user folder (mode 0700, owned by us) under $XDG_RUNTIME_DIR, or under
// /tmp/quello-<uid> when that is unset or not an absolute path, that holds the live state of the virtual
// world and the named-mutex lock files. Created on first use; throws
// std::runtime_error when it cannot be had safely (wrong owner, a link, not a folder).
std::string stateDir();

// Creates dir with mode 0700 when missing and checks that it is a real folder of
// ours that nobody else can write into; throws std::runtime_error otherwise.
void ensurePrivateFolder(const std::string& dir);

} // namespace qworld
