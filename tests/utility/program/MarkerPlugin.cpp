// A library that stands for code a user put in a plug-in folder: loading it is
// enough to run it, and it says so on standard error (whatever rights the run's
// files have) and leaves a marker file where $QUELLO_TEST_MARKER says.
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void LeaveMarker()
{
    constexpr char kSaid[] = "the marker plug-in ran\n";
    (void)::write(2, kSaid, sizeof kSaid - 1);
    if (const char* path = std::getenv("QUELLO_TEST_MARKER"); path && *path) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)::write(fd, "plug-in\n", 8);
            ::close(fd);
        }
    }
}

} // namespace
