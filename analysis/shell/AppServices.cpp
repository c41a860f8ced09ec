// Window, theme and printing services of the application object.
#include "analysis/shell/App.h"

#include "shared/ui/Theme.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The colour getters keep nothing of their own: each call asks the shared theme again, so a caller
// that stores the answer keeps the old colour until it asks anew.
QColor App::GetCustomBackColor() { return qui::GetCustomBackColor(); }
QColor App::GetCustomLighterRectColor() { return qui::GetCustomLighterRectColor(); }
QColor App::GetCustomLighterUIBackColor() { return qui::GetCustomLighterUIBackColor(); }
QColor App::GetCustomRectColor() { return qui::GetCustomRectColor(); }
QColor App::GetCustomTextColor() { return qui::GetCustomTextColor(); }

void App::DoCenterOnMainScreen(QWidget* window, bool upperHalf)
{
    // A null window is an error here and throws, whereas DoActivate takes null as nothing to do.
    if (!window)
        throw qui::NilObjectException("window is nil");
    qui::DoCenterOnMainScreen(window, upperHalf);
}

void App::DoActivate(QWidget* window)
{
    if (!window)
        return;
    // Both calls are needed: raise only changes the stacking order, and activateWindow asks for
    // the keyboard focus.
    window->raise();
    window->activateWindow();
}

void App::DoBeep()
{
    qui::DoBeep();
}

QPixmap App::GetQuelloIcon()
{
    return qui::GetQuelloIcon();
}

namespace {

// Deletes depth first: the folder is listed completely and its handle closed, then its files go,
// then its subfolders by recursion, and last the folder itself, since rmdir takes only an empty
// folder. Closing first means that no handle stays open while the recursion goes down.
std::int64_t deleteFolder(const std::string& folder, bool continueOnErrors)
{
    struct stat info {};
    // A path that lstat cannot find answers 0, so deleting a folder that is already gone counts as
    // success.
    if (folder.empty() || ::lstat(folder.c_str(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode)) {
        // A link (or a file) in the folder's place goes itself; its target stays.
        return ::unlink(folder.c_str()) == 0 ? 0 : errno;
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            struct stat entryInfo {};
            // An entry that cannot be examined is passed over; if it is still there at the end,
            // rmdir fails and its error is the one reported.
            if (::lstat(path.c_str(), &entryInfo) != 0)
                continue;
            // lstat: a symbolic link to a folder is an entry of its own, never walked.
            (S_ISDIR(entryInfo.st_mode) ? folders : files).push_back(path);
        }
        ::closedir(dir);
    } else {
        return errno;
    }
    // Entry order: by name, as the folder lists them.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());

    std::int64_t result = 0;
    // Answers true when the caller must stop. With continueOnErrors the first error is kept and
    // the work goes on: codes 0, 13, 39 leave 13 in result.
    auto note = [&](std::int64_t code) {
        if (code == 0)
            return false;
        if (!continueOnErrors) {
            result = code;
            return true;
        }
        if (result == 0)
            result = code;
        return false;
    };
    for (const std::string& file : files)
        if (note(::unlink(file.c_str()) == 0 ? 0 : errno))
            return result;
    for (const std::string& sub : folders)
        if (note(deleteFolder(sub, continueOnErrors)))
            return result;
    // After an earlier error something is still inside, so rmdir is not tried and the first error
    // stands.
    if (result == 0 && ::rmdir(folder.c_str()) != 0)
        result = errno;
    return result;
}

// The one page layout of the process, null until a page setup has made it. getPrinter lends out
// this pointer without giving up ownership, so it must not be deleted or kept past resetPageSetup.
std::unique_ptr<QPageLayout>& printSetup()
{
    static std::unique_ptr<QPageLayout> setup;
    return setup;
}

std::unique_ptr<QPageLayout> newPageSetup()
{
    // The printer's own highest resolution is the QPrinter default (HighResolution).
    QPrinter printer(QPrinter::HighResolution);
    return std::make_unique<QPageLayout>(printer.pageLayout());
}

bool runPageSetupDialog(QPageLayout& layout)
{
    if (App::pageSetupDialog)
        return App::pageSetupDialog(layout);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout);
    QPageSetupDialog dialog(&printer);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The layout is written back only after acceptance, so a cancelled dialog leaves the caller's
    // layout as it was.
    layout = printer.pageLayout();
    return true;
}

} // namespace

namespace shellstate {
void resetPageSetup()
{
    printSetup().reset();
}
} // namespace shellstate

std::int64_t App::DeleteEntireFolder(const QString& folder, bool continueOnErrors)
{
    return deleteFolder(folder.toStdString(), continueOnErrors);
}

bool App::_FilePageSetup_Action()
{
    DoPageSetup(true);
    return true;
}

// With showDialog the dialog opens each time, and a cancel keeps the stored layout, even one just
// made from the defaults. Without it the dialog opens only when no layout is stored yet.
bool App::DoPageSetup(bool showDialog)
{
    auto& setup = printSetup();
    if (showDialog) {
        if (!setup)
            setup = newPageSetup();
        return runPageSetupDialog(*setup);
    }
    if (setup)
        return true;
    setup = newPageSetup();
    if (runPageSetupDialog(*setup))
        return true;
    // The layout made for this call is dropped again on cancel, so getPrinter answers null and the
    // next call asks the user once more.
    setup.reset();
    return false;
}

QPageLayout* App::getPrinter()
{
    return printSetup().get();
}
