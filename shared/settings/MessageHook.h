#pragma once
// The one place where library code shows a modal message to the user. The store
// and the colour maths must not pull in a GUI, so they call ShowMessage; each
// program installs a handler that puts up its message box, and tests install one
// that records the texts. Without a handler the text goes to standard error.

#include <functional>
#include <string>

namespace quello {

using MessageHandler = std::function<void(const std::string& text)>;

// Shows the text (UTF-8) and returns when the user has closed it.
void ShowMessage(const std::string& text);

// Installs a handler and returns the previous one. An empty handler restores the
// standard-error default.
MessageHandler SetMessageHandler(MessageHandler handler);

// Installs a handler for the life of a scope; tests use it to capture messages.
class ScopedMessageHandler {
public:
    explicit ScopedMessageHandler(MessageHandler handler) : mPrevious(SetMessageHandler(std::move(handler))) {}
    ~ScopedMessageHandler() { SetMessageHandler(std::move(mPrevious)); }
    ScopedMessageHandler(const ScopedMessageHandler&) = delete;
    ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

private:
    MessageHandler mPrevious;
};

} // namespace quello
