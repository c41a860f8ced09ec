/*
 * Turns a chosen display into a command file on disk, then starts the main program. DoOneClick
 * takes the name from the list the menu build filled, gets file name and contents from the two
 * helpers, and writes before it launches, so the request is in place when the program starts. The
 * launcher is one shared function object, which DoLaunchCompanion calls too.
 */
#include "utility/statusmenu/OneClick.h"

#include "platform/folders/Folders.h"
#include "platform/launch/UserEnvironment.h"
#include "shared/settings/PreferencesUtils.h"
#include "utility/app/UtilityApp.h"
#include "utility/texts/UtilityTexts.h"
#include "utility/state/Globals.h"
#include "utility/state/Utils.h"

#include <QDir>

#include <cstring>

namespace statusmenu {

QString OneClickFileName(OneClickCommand command)
{
    return command == OneClickCommand::Calibrate ? QStringLiteral("oneclickcalibration.txt")
                                                 : QStringLiteral("oneclickrecal.txt");
}

QByteArray OneClickFileBytes(const QString& displayName)
{
    QString name;
    // Dropped characters leave no blank behind: "Desk", a line feed and "2" give "Desk2", so the
    // file keeps three lines.
    for (const QChar c : displayName)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c != QChar(0x2028) && c != QChar(0x2029))
            name += c;
    return QByteArray("1\n") + name.toUtf8() + QByteArray("\nTrue\n");
}

ProgramLauncher& programLauncher()
{
    // Built at the first call and handed out by reference, so assigning to the result replaces the
    // launcher for every later caller.
    static ProgramLauncher launcher = [](const QString& program, const QStringList& arguments) {
        return qlaunch::startDetached(program, arguments);
    };
    return launcher;
}

bool DoOneClick(UtilityApp& app, OneClickCommand command, int index, const QString& folder, QString* why)
{
    // Each menu build clears and refills the list, so an index from an earlier menu may be past
    // its end.
    if (index < 0 || index >= app.fOneClickNames.size())
        return false;
    const QString target = folder.isEmpty() ? PreferencesUtils::GetFolderItemForPreferencesFolder(
                                                  UtilityAppTexts::kCompanyName(), Utils::GetApplicationNameForPrefsFolder())
                                            : folder;
    if (target.isEmpty())
        return false;
    const QByteArray bytes = OneClickFileBytes(app.fOneClickNames[index]);
    const QString path = QDir(target).filePath(OneClickFileName(command));
    qfolders::WriteFailure failure;
    if (!qfolders::writeFileAtomically(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                       0600, failure)) {
        // The command file is named, also where its folder refused the temporary file.
        if (why)
            *why = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(failure.cause.c_str()));
        return false;
    }
    // Without a main calibration program the request waits in its file.
    if (!Globals::gMainApp.isEmpty() && programLauncher())
        programLauncher()(Globals::gMainApp, {});
    // True means the request was written; a failed launch is not reported.
    return true;
}

} // namespace statusmenu
