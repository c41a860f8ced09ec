#pragma once
// One walk of a path as the kernel would walk it, for the judgements of a
// privileged run (whose folders it works in, FolderControl.h; where its code comes
// from, platform/plugin/InstalledCode.h): from "/", one name at a time, each opened
// (O_PATH, O_NOFOLLOW) from the folder before it and shown to the judge by its
// descriptor; a link is read from its own descriptor and its target walked in turn
// (from "/" where it is absolute, from the folder that holds it where not). No name
// is looked up twice, so nothing renamed meanwhile changes what was judged.

#include "platform/plugin/InstalledCode.h"

#include <string>

#include <sys/stat.h>

namespace qaccount {

// A name the walk opened: "/" at the start (again after an absolute link), each
// folder, link and the end.
struct WalkStep {
    const qplugin::Descriptor& opened; // O_PATH
    const struct stat& st;
    const std::string& where; // the path walked to it, links left as their names
    bool last;                // no name follows
};

class PathJudge {
public:
    virtual ~PathJudge() = default;
    // Each name opened, links before they are followed; false stops the walk.
    virtual bool step(const WalkStep& step) = 0;
    // A name that could not be opened (errno in error) in the folder at where; the
    // walk ends there.
    virtual void unopened(const std::string& name, const std::string& where, int error) = 0;
    // Why the walk cannot go on otherwise: a relative path, a link that cannot be read,
    // too many links.
    virtual void failed(const std::string& why) = 0;
};

// Walks path before the judge; the descriptor of its end where the walk got there
// and the judge passed every step, else invalid.
qplugin::Descriptor walkPath(const std::string& path, PathJudge& judge);

} // namespace qaccount
