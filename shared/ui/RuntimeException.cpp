/*
 * Keeps a stack of frame names per thread, pushed and popped by markers, and copies it into each
 * RuntimeException as it is constructed.
 */
#include "shared/ui/RuntimeException.h"

namespace qui {

namespace {
thread_local std::vector<const char*> tFrames;
} // namespace

std::vector<std::string> currentFrames()
{
    return std::vector<std::string>(tFrames.begin(), tFrames.end());
}

FrameMarker::FrameMarker(const char* name)
{
    tFrames.push_back(name);
}

FrameMarker::~FrameMarker()
{
    // Drops the last name unchecked, so markers must end in reverse order.
    tFrames.pop_back();
}

RuntimeException::RuntimeException(std::string message, std::int64_t errorNumber)
    : message_(std::move(message)), errorNumber_(errorNumber), stack_(currentFrames())
{
}

RuntimeException fromStdException(const std::exception& e)
{
    return RuntimeException(e.what());
}

} // namespace qui
