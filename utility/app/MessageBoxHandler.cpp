#include "utility/app/MessageBoxHandler.h"

#include "shared/ui/MessageBoxHandler.h"
#include "utility/app/AlertDialog.h"
#include "utility/app/UtilityApp.h"

namespace utility {

void InstallMessageBoxHandler()
{
    qui::InstallMessageBoxHandler([](const QString& text) {
        if (UtilityApp* app = AppOrNull()) {
            if (!app->HoldStartupBox([app, text] { app->DoAlert(text, false, false, false); }))
                app->DoAlert(text, false, false, false);
            return;
        }
        // Before the utility's application object exists: the alert on its own.
        AlertDialog alert(text, false);
        alert.ShowModal();
    });
}

} // namespace utility
