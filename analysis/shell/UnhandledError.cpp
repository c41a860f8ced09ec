// The unhandled-error report: a failure that nothing handled is shown, filed when
// the user allows information sharing, and ends the program.
#include "analysis/shell/App.h"

#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/globals.h"
#include "platform/folders/Folders.h"
#include "shared/settings/PreferencesUtils.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/ExceptionData.h"
#include "shared/ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// An installed App::cleanStack takes over the whole job. Without it the stored frames are
// reversed, so frames held as main, open, read come out as read, open, main. Both the message box
// and the report's StackDump use this form.
QStringList readableStack(const qui::RuntimeException& error)
{
    if (App::cleanStack)
        return App::cleanStack(error);
    // Top of the stack first, as a stack dump reads.
    QStringList lines;
    for (auto frame = error.stack().rbegin(); frame != error.stack().rend(); ++frame)
        lines << QString::fromStdString(*frame);
    return lines;
}

// Keeps the frames in their stored order and never consults App::cleanStack, so the report holds
// the unaltered trace beside the readable one.
QStringList rawStack(const qui::RuntimeException& error)
{
    QStringList lines;
    for (const std::string& frame : error.stack())
        lines << QString::fromStdString(frame);
    return lines;
}

// The text goes in as a text node, so Qt escapes markup characters on output and messages or frame
// names can be passed as they are.
void addText(QDomDocument& document, QDomElement& parent, const QString& name, const QString& text)
{
    QDomElement element = document.createElement(name);
    element.appendChild(document.createTextNode(text));
    parent.appendChild(element);
}

// The record as the report's default writer files it, until the share module
// installs its own.
QString writeDefaultReport(const ErrorReportFacts& facts)
{
    const QString settings = PreferencesUtils::GetFolderItemForPreferencesFolder(
        QString::fromLatin1(globals::kCompanyName), globals::GetApplicationNameForTarselPrefsFolder());
    // Without a settings folder there is nowhere to file the record; the empty result makes the
    // caller skip sendErrorReport.
    if (settings.isEmpty())
        return {};
    const QString folder = QDir(settings).filePath(QStringLiteral("ShareInfo"));
    // The modes, 0700 here and 0600 for the file below, ask for access by the owner alone.
    if (!qfolders::makeFolders(QFile::encodeName(folder).toStdString(), 0700)) {
        std::fprintf(stderr, "error report not written: cannot make %s: %s\n", qPrintable(folder), std::strerror(errno));
        return {};
    }
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("ShareInfo"));
    document.appendChild(root);
    addText(document, root, QStringLiteral("ErrorReport"), QStringLiteral("True"));
    addText(document, root, QStringLiteral("ErrorNumber"), QString::number(facts.number));
    addText(document, root, QStringLiteral("ErrorMessage"), facts.message);
    addText(document, root, QStringLiteral("ErrorPlace"), facts.place);
    addText(document, root, QStringLiteral("ErrorType"), facts.type);
    // An error without frames gets a fixed marker, so the element still has text; otherwise the
    // frames are joined one to a line.
    addText(document, root, QStringLiteral("StackDump"),
            facts.stack.isEmpty() ? QStringLiteral("-NoStackDump-") : facts.stack.join(QLatin1Char('\n')));
    addText(document, root, QStringLiteral("RawStackDump"),
            facts.rawStack.isEmpty() ? QStringLiteral("-NoRawStackDump-") : facts.rawStack.join(QLatin1Char('\n')));
    // The name is fixed, so every report goes to the same path and a later one takes the place of
    // the earlier.
    const QString path = QDir(folder).filePath(QStringLiteral("ReportTarsel.xml"));
    const QByteArray bytes = document.toByteArray(2);
    std::string why;
    if (qfolders::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                      std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600, &why))
        return path;
    // Nothing is shown for the record; the log says why it is missing.
    std::fprintf(stderr, "error report not written: %s\n", why.c_str());
    return {};
}

} // namespace

QString App::UnhandledExceptionText(const qui::RuntimeException& error)
{
    const QString end = QStringLiteral("\n");
    QString text = QStringLiteral("App.UnhandledException") + end;
    text += QString::fromLatin1(error.className()) + end;
    text += QStringLiteral("Error = ") + QString::number(error.errorNumber()) + end;
    // The second line end leaves a blank line between the message and the stack.
    text += QStringLiteral("Message = ") + QString::fromStdString(error.message()) + end + end;
    text += QStringLiteral("Stack") + end;
    text += readableStack(error).join(end);
    return text;
}

bool App::GetExceptionData(const std::exception& error, std::int64_t& number, QString& name)
{
    return qui::GetExceptionData(error, number, name);
}

bool App::Event_UnhandledException(qui::RuntimeException& error)
{
    // Showing or filing the error can itself throw. The catch-all stops that here, so DoQuit and
    // RequestQuit below still run.
    try {
        qui::MsgBox(UnhandledExceptionText(error));
        // Goes straight to the catch below: without the store the user's sharing choice cannot be
        // read, so nothing is filed.
        if (!globals::gNewPrefs)
            throw qui::NilObjectException("no settings store");
        if (globals::gNewPrefs->GetValueBoolean(QStringLiteral("shareInformation"))) {
            // The message box has already shown the empty message; this text only reaches the
            // filed record.
            if (error.message().empty())
                error.setMessage("UnhandledException");
            ErrorReportFacts facts;
            facts.number = error.errorNumber();
            facts.message = QString::fromStdString(error.message());
            facts.place = QStringLiteral("App.UnhandledException");
            facts.type = QString::fromLatin1(error.className());
            facts.stack = readableStack(error);
            facts.rawStack = rawStack(error);
            // An installed writer replaces the default one entirely. An empty path from either
            // means there is no file, and nothing is sent.
            const QString file = writeErrorReport ? writeErrorReport(facts) : writeDefaultReport(facts);
            if (!file.isEmpty() && sendErrorReport)
                sendErrorReport(file);
        }
    } catch (...) {
        Utils::DebugMsgBox(QStringLiteral("DebugBuild: App.UnhandledException-UnhandledException"));
    }
    DoQuit();
    // The program ends because of a failure: its exit status says so.
    RequestQuit(1);
    return true;
}
