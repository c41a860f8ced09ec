// Process visibility, event pumping and the application's text operations.
#include "utility/app/UtilityApp.h"

#include "platform/timer/TimerService.h"
#include "shared/texts/TextCatalogue.h"
#include "shared/ui/RuntimeException.h"
#include "shared/ui/Window.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSysInfo>

// Shows, hides and fronts the utility's process, pumps events for a set time, finds a window in
// use, and works on names, labels and paths. Showing and hiding go through fProcess and depend on
// fPSN, which records whether start-up got a process serial number. Methods that catch an
// exception hand it to HandleExceptionByCode with their own method number, which asks to end the
// program, and then return a neutral value such as false, null or an empty string.
void UtilityApp::AddArchitectureToTitle(QString& title)
{
    title += QLatin1Char(' ');
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu.startsWith(QLatin1String("arm")))
        title += QStringLiteral("Debug: ARM 64-bit native");
    else
        title += QStringLiteral("Debug: Intel 64-bit native");
}

void UtilityApp::AllowEventsFor(std::int64_t ticks)
{
    // Zero or negative waits pump no events; one tick becomes 1059 / 60 = 17 ms, and three become
    // exactly 50 ms.
    if (ticks <= 0)
        return;
    // Whole ticks of 1/60 s, rounded up so the wait is never shorter than asked.
    qtimer::TimerService::instance().allowEventsFor((ticks * 1000 + 59) / 60);
}

void UtilityApp::DoActivate()
{
    fProcess->MakeFrontProcess();
    fIsActive = true;
}

void UtilityApp::DoSetVisibility(bool visible)
{
    if (fPSN)
        fProcess->ShowHideProcess(visible);
}

void UtilityApp::DoToggleVisibility()
{
    // The flag, not the process's real state, sets the direction. It flips even without fPSN, and
    // DoSetVisibility does not update it.
    fIsShown = !fIsShown;
    if (fPSN)
        fProcess->ShowHideProcess(fIsShown);
}

bool UtilityApp::IsMyProcessVisible()
{
    return fPSN && fProcess->IsProcessVisible();
}

QWidget* UtilityApp::FirstVisibleWindow()
{
    try {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            return nullptr;
        // Accepts null because activeWindow() answers null when none of the program's windows has
        // the focus.
        auto qualifies = [](QWidget* w) {
            if (w == nullptr || !w->isWindow() || !w->isVisible())
                return false;
            // Document windows and the two kinds of modal dialog; floating
            // windows, plain boxes and sheets are skipped.
            if (auto* window = qobject_cast<qui::Window*>(w)) {
                return window->kind() == qui::WindowKind::Document || window->kind() == qui::WindowKind::MovableModal ||
                       window->kind() == qui::WindowKind::Modal;
            }
            return !w->windowFlags().testFlag(Qt::Tool) && w->windowType() != Qt::ToolTip &&
                   w->windowType() != Qt::Popup && w->windowType() != Qt::SplashScreen;
        };
        // The front window first, then the others.
        if (qualifies(QApplication::activeWindow()))
            return QApplication::activeWindow();
        // Qt does not give this list in stacking order, so the window found need not be the next
        // one behind.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qualifies(w))
                return w;
        }
        return nullptr;
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 16, true);
        return nullptr;
    }
}

QString UtilityApp::resourcesFolder()
{
    // The path is worked out again on each call until the folder exists, and is returned even if
    // it does not. A program folder of /opt/q/bin gives /opt/q/share/quello.
    if (mResourcesFolder.isEmpty() || !QFileInfo::exists(mResourcesFolder)) {
        const QString program = hooks.programFolder ? hooks.programFolder() : QString();
        mResourcesFolder = QDir::cleanPath(program + QStringLiteral("/../share/quello"));
    }
    return mResourcesFolder;
}

QString UtilityApp::GetOSUserName()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QString();
    // The last part of the home path serves as the name, cut to 20 characters: /home/user1 gives
    // user1.
    return home.section(QLatin1Char('/'), -1).left(20);
}

bool UtilityApp::DoFixNameForChar(QString& name, const QString& c)
{
    try {
        if (!name.contains(c, Qt::CaseInsensitive))
            return false;
        name.remove(c, Qt::CaseInsensitive);
        return true;
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 30, true);
        return false;
    }
}

// True means the name was changed, not that it is usable: an empty name comes back empty with
// false. The dot test must follow the removals, since they can create such a name: "./." becomes
// ".." and is then cleared.
bool UtilityApp::DoStripIllegalChars(QString& name)
{
    try {
        bool changed = DoFixNameForChar(name, QStringLiteral("/"));
        // The call stands before || so that it runs even after an earlier change; the other way
        // round, short-circuiting would leave the colons in.
        changed = DoFixNameForChar(name, QStringLiteral(":")) || changed;
        changed = DoFixNameForChar(name, QString(QChar(0))) || changed;
        // What is left must still name a file of its own: "", "." and ".." do not,
        // and are refused as the empty name, which every caller takes as "no name".
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            name.clear();
            changed = true;
        }
        return changed;
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 31, true);
        return false;
    }
}

void UtilityApp::ReplaceBullets(QWidget* label)
{
    try {
        auto* text = qobject_cast<QLabel*>(label);
        if (text == nullptr)
            throw qui::NilObjectException("label is nil");
        text->setText(text->text().replace(QLatin1Char('*'), QChar(0x2022)));
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 25, true);
    }
}

QString UtilityApp::ReplaceLineFeeds(const QString& text)
{
    try {
        return QString(text).replace(QChar(10), QChar(1));
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 26, true);
        return QString();
    }
}

// Undoes ReplaceLineFeeds exactly only if the text held no character 1 beforehand, as those become
// line feeds too.
QString UtilityApp::RestoreLineFeeds(const QString& text)
{
    try {
        return QString(text).replace(QChar(1), QChar(10));
    } catch (const std::exception& e) {
        HandleExceptionByCode(e, fMyModuleNumber, 27, true);
        return QString();
    }
}

// The quit is only requested, so control returns to the caller, which must check fQuitting before
// using the folder.
void UtilityApp::DoQuitIfMissingFolder(const QString& folder, const QString& name)
{
    if (!folder.isNull() && QFileInfo::exists(folder))
        return;
    const QString message = quello::texts::FillAll(
        UtilityStrings::kErrMissingFolder(), {{QStringLiteral("#1"), Globals::quoteChar() + name + Globals::quoteChar()}});
    LogWrite(QStringLiteral("Alerting missing folder..."), true, 0, 0);
    DoAlert(message, false, false, true);
    LogWrite(QStringLiteral("Done alerting, about to quit..."), true, 0, 0);
    DoQuit(QString());
}
