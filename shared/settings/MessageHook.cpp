/*
 * Keeps one process-wide handler behind a mutex and passes each message to it, or to standard
 * error when none is set.
 */
#include "shared/settings/MessageHook.h"

#include <cstdio>
#include <mutex>

namespace quello {
namespace {

std::mutex& HandlerMutex()
{
    static std::mutex m;
    return m;
}

MessageHandler& CurrentHandler()
{
    static MessageHandler handler;
    return handler;
}

} // namespace

void ShowMessage(const std::string& text)
{
    // Calling a copy outside the lock lets the handler itself call ShowMessage or
    // SetMessageHandler without deadlock.
    MessageHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = CurrentHandler();
    }
    if (handler) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    MessageHandler previous = std::move(CurrentHandler());
    CurrentHandler() = std::move(handler);
    return previous;
}

} // namespace quello
