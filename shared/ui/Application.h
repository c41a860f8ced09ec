#pragma once
// The application object both programs derive from. It is the one place where a
// failure that no handler caught ends up: an exception thrown in any event
// handler (notify) and one handed over from a worker thread (reportFromThread)
// reaches the unhandled-exception hook on the main thread as a RuntimeException.
// C++ exceptions of other kinds are wrapped (kind "RuntimeException", what() as
// message). Without a hook the failure is written to standard error and the
// program goes on.

#include "shared/ui/RuntimeException.h"

#include <QApplication>

#include <exception>
#include <functional>

namespace qui {

// Answers true when the failure was handled (the framework's unhandled-exception
// event); false lets the program terminate as the framework would.
using UnhandledExceptionHook = std::function<bool(RuntimeException& error)>;

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The hook in use (empty: standard error). Answers the previous one.
    static UnhandledExceptionHook setUnhandledExceptionHook(UnhandledExceptionHook hook);

    // Delivers a failure to the hook on the calling (main) thread.
    static bool deliver(std::exception_ptr error);

    // Once the event loop has ended, before the program's objects go: hides every
    // window still shown. A quit (a signal's, say) ends every event loop, a modal
    // window's own too, and nothing then hides that window. The toolkit's end frees
    // it while it still counts as modal, and a window freed after it that had the
    // keyboard focus (under a window manager) hands the focus to the freed one.
    static void hideWindowsLeftShown();
};

// From any thread: hands the current failure to the main thread's hook (queued
// when called on another thread, at once on the main thread).
void reportFromThread(std::exception_ptr error);

// Runs body, handing any exception it throws to reportFromThread. The worker
// threads' run functions use it so that no failure is lost in a thread.
void runGuarded(const std::function<void()>& body);

} // namespace qui
