#pragma once
// Where a privileged run (root, or a set-user program) takes code from: a folder
// that, with every folder above it, belongs to the effective user or root and that
// nobody else can change, nor swap for another by renaming a folder on its path.
// Each folder on the way and each library is opened once, from "/" down, without
// following a name twice, and judged by its descriptor (fstat); the library is then
// loaded through that descriptor (/proc/self/fd/N). What a name means to another
// process (/proc/<pid>/root, a bind mount in another account's namespace, a link
// swapped meanwhile) never reaches the loader.

#include <string>

namespace qplugin {

// An open descriptor, closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : mFd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    int release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }

private:
    int mFd = -1;
};

// Opens the folder at the absolute path (O_PATH) when it and every folder on the way
// to it is owned by the effective user or root and writable by nobody else; a
// shared sticky folder such as /tmp passes (it keeps each account's entries from the
// others, and each file taken from it is judged itself). A link on the way is followed from the
// folder that holds it, which was judged, and its target judged in turn. Else an
// invalid descriptor, with the first place that failed and why in *why.
Descriptor openCodeFolder(const std::string& path, std::string* why = nullptr);

// Opens the library name (one plain name) in a folder from openCodeFolder: a regular
// file, not a link, owned by the effective user or root and writable by nobody else.
Descriptor openCodeFile(const Descriptor& folder, const std::string& name, std::string* why = nullptr);

// A library at the absolute path, judged as openCodeFolder judges a folder, the
// library itself as openCodeFile does; a link on the way, the last name's included,
// is followed as openCodeFolder follows one.
Descriptor openCodeAt(const std::string& path, std::string* why = nullptr);

// The name the loader opens a descriptor's file by: "/proc/self/fd/N".
std::string descriptorPath(const Descriptor& file);

} // namespace qplugin
