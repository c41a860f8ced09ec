#include "analysis/shell/MessageBoxHandler.h"

#include "analysis/measure/Task.h"
#include "analysis/shell/App.h"
#include "shared/ui/MessageBoxHandler.h"

namespace shell {

void InstallMessageBoxHandler()
{
    qui::InstallMessageBoxHandler([](const QString& text) { App::DoAlert(text, false, false); },
                                  // A killed worker stops waiting: the quit that killed it waits for it to end.
                                  [] {
                                      const measure::Task* task = measure::Task::Current();
                                      return task != nullptr && task->Killed();
                                  });
}

} // namespace shell
