/*
 * Builds an XML record about the program, the system and the displays, stores it in the share
 * folder and can pack it into a zip archive. WriteFile drives the work: CreateRecord assembles the
 * document, the file is replaced atomically, and its name is remembered so that FindXML can find
 * it. Three function-local statics carry the shared state: the environment with its callbacks and
 * displays, the pending error, and extra report text. An error has to be set before the record is
 * created, since that decides the report type, and creating the record uses the error up. Missing
 * displays are reported by exceptions, which WriteFile catches and logs.
 */
#include "analysis/share/ShareInfo.h"

#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/share/SystemFacts.h"
#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "platform/folders/Folders.h"
#include "shared/displays/CMSSupport.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/displays/DisplayObject.h"
#include "shared/net/HttpsClient.h"
#include "shared/settings/Preferences.h"
#include "shared/settings/PreferencesUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ShareInfo {

namespace {

QString ProgramVersion()
{
    // Major, minor and patch, a missing part counted as 0.
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    QStringList numbers;
    for (int i = 0; i < 3; ++i)
        numbers << QString::number(i < parts.size() ? parts[i].toInt() : 0);
    return numbers.join(QLatin1Char('.'));
}

// A clock set in the environment takes the place of the system clock, which makes the record's
// times controllable from outside. LocalNow follows the same rule.
std::int64_t UnixTimeNow()
{
    auto& env = environment();
    return env.unixTime ? env.unixTime() : QDateTime::currentSecsSinceEpoch();
}

QDateTime LocalNow()
{
    auto& env = environment();
    return env.localNow ? env.localNow() : QDateTime::currentDateTime();
}

// The third argument is the default, so an entry the display does not have appears as empty text
// in the record.
QString RecordValue(DisplayInfo::DisplayObject& display, const char* key)
{
    return DisplayInfo::GetValue(display, QString::fromLatin1(key), QString());
}

void AddApplication(QDomDocument& document, QDomNode parent)
{
    QDomElement application = AddElement(document, parent, QStringLiteral("Application"));
    AddTextElement(document, application, QStringLiteral("Name"), globals::GetApplicationName());
    AddTextElement(document, application, QStringLiteral("Version"), ProgramVersion());
    AddTextElement(document, application, QStringLiteral("Language"), globals::kLanguage());
}

void AddOS(QDomDocument& document, QDomNode parent, DisplayInfo::DisplayObject* display)
{
    QDomElement os = AddElement(document, parent, QStringLiteral("OperatingSystem"));
    AddTextElement(document, os, QStringLiteral("Platform"), QStringLiteral("Mac"));
    AddTextElement(document, os, QStringLiteral("Version"), GetOSVersion());
    AddTextElement(document, os, QStringLiteral("IsAdministrator"),
                   GetAdministratorStatus() ? QStringLiteral("True") : QStringLiteral("False"));
    AddTextElement(document, os, QStringLiteral("MAC"), MacText(FirstHardwareAddress()));
    // Without a display the path stays empty, but the element is still written, so the record has
    // the same layout in both cases.
    QString profilePath;
    if (display)
        CMSSupport::GetProfilePath(*display, profilePath);
    AddTextElement(document, os, QStringLiteral("ProfilePath"), profilePath);
    AddTextElement(document, os, QStringLiteral("MacModel"), MachineModel());
}

// Only reads the pending error. The flag is cleared by CreateRecord after this has returned.
void AddError(QDomDocument& document, QDomNode parent)
{
    const PendingError& e = pending();
    QDomElement error = AddElement(document, parent, QStringLiteral("Error"));
    AddTextElement(document, error, QStringLiteral("Where"), e.mErrorWhere);
    AddTextElement(document, error, QStringLiteral("Date"), QString::number(UnixTimeNow()));
    AddTextElement(document, error, QStringLiteral("Code"), QString::number(e.mErrorCode));
    AddTextElement(document, error, QStringLiteral("Message"), e.mErrorMessage);
    AddTextElement(document, error, QStringLiteral("ExceptionType"), e.mExceptionType);
    AddTextElement(document, error, QStringLiteral("Stack"), e.mErrorStack);
    AddTextElement(document, error, QStringLiteral("RawStack"), e.mErrorRawStack);
}

QDomElement AddMonitor(QDomDocument& document, QDomNode parent, DisplayInfo::DisplayObject& display)
{
    QDomElement monitor = AddElement(document, parent, QStringLiteral("Monitor"));
    // These four are listed in pairs because the element name can differ from the key: SystemName
    // is filled from DisplayName. The keys further down serve as element names unchanged.
    const struct {
        const char* element;
        const char* key;
    } before[] = {{"SystemName", "DisplayName"}, {"UserName", "DisplayNameUser"}, {"Manufacturer", "Manufacturer"},
                  {"Model", "Model"}};
    for (const auto& f : before)
        AddTextElement(document, monitor, QString::fromLatin1(f.element), RecordValue(display, f.key));
    AddTextElement(document, monitor, QStringLiteral("Type"), DefMonitorType(display.GetMonitorType()));
    for (const char* key : {"ResolutionHorizontal", "ResolutionVertical", "ColorDepth", "Gamut", "Backlight", "Key",
                            "VID", "PID"})
        AddTextElement(document, monitor, QString::fromLatin1(key), RecordValue(display, key));
    const auto& env = environment();
    // Without a sensorMode callback the element holds -1.
    AddTextElement(document, monitor, QStringLiteral("MonitorList"),
                   QString::number(env.sensorMode ? env.sensorMode(display) : -1));
    return monitor;
}

void AddInformation(QDomDocument& document, QDomNode parent, DisplayInfo::DisplayObject& display)
{
    QDomElement information = AddElement(document, parent, QStringLiteral("Information"));
    AddMonitor(document, information, display);
}

// Describes the sensor of the current display, even when the record covers other displays. It
// needs both a current display and a tracker; the exceptions for a missing one end the record, and
// WriteFile then stores no file.
void AddHardwareMonitor(QDomDocument& document, QDomNode parent)
{
    auto& env = environment();
    if (!env.current)
        throw std::runtime_error("no current display");
    DisplayInfo::DisplayObject& current = *env.current;
    // A serial number known to the display is written as it is. Otherwise the one from the profile
    // is used and marked with a star: "123" against "123*", or a lone "*" when neither source has
    // one.
    QString serial = RecordValue(current, "SensorSN");
    if (serial.isEmpty())
        serial = (env.profileSensorSerial ? env.profileSensorSerial(current) : QString()) + QLatin1Char('*');
    const QString version = RecordValue(current, "SensorVersion");
    int count = 0;
    if (!env.tracker)
        throw std::runtime_error("no display tracker");
    for (auto* d = env.tracker->GetFirstGammaObject(); d; d = env.tracker->GetNextGammaObject(d))
        ++count;
    QDomElement hardware = AddElement(document, parent, QStringLiteral("Hardware"));
    AddTextElement(document, hardware, QStringLiteral("NumberOfMonitors"), QString::number(count));
    AddTextElement(document, hardware, QStringLiteral("SensorSerialNumber"), serial);
    AddTextElement(document, hardware, QStringLiteral("SensorVersion"), version);
    AddTextElement(document, hardware, QStringLiteral("SensorMode"), RecordValue(current, "SensorMode"));
}

// With a display given, only that one is described. With null, the display list is refreshed
// first, so that the walk below covers the displays attached now, and each gets its own
// Information element.
void CreateLocalRecord(QDomDocument& document, QDomNode root, DisplayInfo::DisplayObject* display,
                       const QDomDocument* results)
{
    auto& env = environment();
    if (display) {
        AddInformation(document, root, *display);
    } else {
        if (!env.tracker)
            throw std::runtime_error("no display tracker");
        if (env.refreshDisplays)
            env.refreshDisplays();
        for (auto* d = env.tracker->GetFirstGammaObject(); d; d = env.tracker->GetNextGammaObject(d))
            AddInformation(document, root, *d);
    }
    AddHardwareMonitor(document, root);
    // Only the first top-level node of the results is taken over, together with everything beneath
    // it.
    if (results)
        AppendXML(document, results->firstChild());
}

// The name without its extension. WriteFile sets it after a successful write and FindXML reads it;
// it is empty until the first record has been stored.
QString& LastRecordName()
{
    static QString name;
    return name;
}

} // namespace

// One instance for the whole program, created at first use. Callers get a reference and change it
// in place.
Environment& environment()
{
    static Environment env;
    return env;
}

// Filled by SetError and used up by CreateRecord, so an error appears in one finished record and
// not in those after it.
PendingError& pending()
{
    static PendingError error;
    return error;
}

// Extra text for the next record. WriteFile empties it after each attempt, successful or not, so
// it does not turn up in a later record.
QString& gReportData()
{
    static QString data;
    return data;
}

// Two conditions must hold: the user's setting and a host from which an address can be made. The
// kind of report does not matter here, since only the presence of an address is asked for.
bool SharingAllowed(Preferences& settings)
{
    return settings.GetValueBoolean(QStringLiteral("shareInformation")) && UploadUrl(settings, true).has_value();
}

// The host is trimmed, so blanks around the setting do no harm. The flag selects the path on that
// host, and an empty result means there is nowhere to send to.
std::optional<std::string> UploadUrl(Preferences& settings, bool errorReport)
{
    const QString host = settings.GetValue(QString::fromLatin1(kUploadHostKey)).trimmed();
    return qnet::urlForHost(host.toStdString(), errorReport ? "/errorreport/" : "/shareinfo/");
}

void SetError(std::int64_t code, const QString& message, const QString& where, const QString& exceptionType,
              const QStringList& stack, const QStringList& rawStack)
{
    PendingError& e = pending();
    // Set before the texts are copied, so the next record is still an error report if copying one
    // of them fails.
    e.mWasError = true;
    try {
        e.mErrorWhere = where;
        e.mExceptionType = exceptionType;
        e.mErrorMessage = message;
        e.mErrorCode = code;
        // An empty stack is written as a fixed marker, which tells a reader that no stack was
        // available and not that the text got lost.
        e.mErrorStack = stack.isEmpty() ? QStringLiteral("-NoStackDump-") : stack.join(QLatin1Char('\n'));
        e.mErrorRawStack = rawStack.isEmpty() ? QStringLiteral("-NoRawStackDump-") : rawStack.join(QLatin1Char('\n'));
    } catch (...) {
        Utils::DebugMsgBox(QStringLiteral("DebugBuild: ShareInfo.SetError-UnhandledException"));
    }
}

// One element writer serves the record and the results document it may carry.
void AddTextElement(QDomDocument& document, QDomNode parent, const QString& name, const QString& text)
{
    TarselResultsDocument::AddTextElement(document, parent, name, text);
}

QDomElement AddElement(QDomDocument& document, QDomNode parent, const QString& name)
{
    return TarselResultsDocument::AppendElement(document, parent, name);
}

// A node belongs to the document that made it, so it is imported as a deep copy before it is
// appended. The target must already have its root element, as CreateRecord makes sure by adding
// Report first.
void AppendXML(QDomDocument& document, const QDomNode& node)
{
    document.documentElement().appendChild(document.importNode(node, true));
}

// A type outside the known four keeps its number in the text: 7 gives "Unknown (7)".
QString DefMonitorType(std::int32_t type)
{
    switch (type) {
    case 0: return QStringLiteral("LCD");
    case 1: return QStringLiteral("CRT");
    case 2: return QStringLiteral("Projector");
    case 3: return QStringLiteral("Laptop");
    default: return QStringLiteral("Unknown (") + QString::number(type) + QLatin1Char(')');
    }
}

// The order of the calls is the order of the elements in the file. The error flag is read here for
// the report type and again further down for the Error element, so it must not be cleared in
// between.
QDomDocument CreateRecord(DisplayInfo::DisplayObject* display, const QDomDocument* results)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Report"));
    document.appendChild(root);
    AddTextElement(document, root, QStringLiteral("ReportType"),
                   pending().mWasError ? QStringLiteral("ErrorReportTarsel") : QStringLiteral("ShareInfoTarsel"));
    AddTextElement(document, root, QStringLiteral("Version"), QStringLiteral("1.0"));
    AddTextElement(document, root, QStringLiteral("DateUnix"), QString::number(UnixTimeNow()));
    AddTextElement(document, root, QStringLiteral("DateText"),
                   LocalNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    AddApplication(document, root);
    AddOS(document, root, display);
    CreateLocalRecord(document, root, display, results);
    if (pending().mWasError) {
        AddError(document, root);
        // Cleared only once the error is in the document. If an earlier step throws, the flag
        // stays set and the next record carries the error.
        pending().mWasError = false;
    }
    if (!gReportData().isEmpty()) {
        QDomElement data = AddElement(document, root, QStringLiteral("Data"));
        AddTextElement(document, data, QStringLiteral("gReportData"), gReportData());
    }
    return document;
}

QString UniqueNameAt(const QDateTime& time, const QString& extension)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // The numbers are not padded: day 5 of month 3 at 9:07:03 gives a name that begins with "5.3."
    // and ends in "-9.7.3.zip". The resolution is one second, so two calls within the same second
    // give the same name.
    return QStringLiteral("%1.%2.%3-%4.%5.%6.%7")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second())
        .arg(extension);
}

QString CreateUniqueName(const QString& extension)
{
    return UniqueNameAt(LocalNow(), extension);
}

// With create false this only looks the folder up and changes nothing on disk. An empty result
// stands for no preferences folder, a failed creation or a folder that is not there. New folders
// are open to their owner only (0700).
QString ShareFolder(bool create)
{
    const QString program = PreferencesUtils::GetFolderItemForPreferencesFolder(
        QString::fromLatin1(globals::kCompanyName), globals::GetApplicationNameForTarselPrefsFolder());
    if (program.isEmpty())
        return QString();
    const QString folder = QDir(program).filePath(QStringLiteral("ShareInfo"));
    if (create && !qfolders::makeFolders(folder.toStdString(), 0700))
        return QString();
    return QFileInfo(folder).isDir() ? folder : QString();
}

void WriteFile(DisplayInfo::DisplayObject* display, const QString& name, const QDomDocument* results)
{
    try {
        // The whole document is built before the disk is touched, so a failure in building it
        // leaves an earlier file of the same name as it was.
        const QDomDocument record = CreateRecord(display, results);
        const QString folder = ShareFolder(true);
        if (folder.isEmpty())
            throw std::runtime_error("no share folder");
        const QByteArray text = record.toByteArray(2);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".xml"));
        std::string error;
        // The view points into text, which has to stay alive for the duration of the call. Mode
        // 0600 keeps the record readable for its owner only.
        if (!qfolders::writeFileAtomically(path.toStdString(), std::string_view(text.constData(), std::size_t(text.size())),
                                           0600, &error))
            throw std::runtime_error(error);
        // Reached only after a successful write, so a failed attempt does not make FindXML look
        // for a file that was never stored.
        LastRecordName() = name;
    } catch (const std::exception& e) {
        // Nothing is shown for a record that failed: the log keeps the file and the reason.
        std::fprintf(stderr, "share record not written: %s\n", e.what());
        Utils::DebugMsgBox(QStringLiteral("DebugBuild: ShareInfo.WriteFile-UnhandledException"));
    } catch (...) {
        Utils::DebugMsgBox(QStringLiteral("DebugBuild: ShareInfo.WriteFile-UnhandledException"));
    }
    gReportData().clear();
}

// Nothing is created here. The result is empty when the folder or the file is missing, so a caller
// gets either the path of an existing file or nothing.
QString FindXML()
{
    const QString folder = ShareFolder(false);
    if (folder.isEmpty())
        return QString();
    const QString path = QDir(folder).filePath(LastRecordName() + QStringLiteral(".xml"));
    return QFileInfo(path).isFile() ? path : QString();
}

// Packs the record as a single entry into a new archive in the same folder and returns the
// archive's path. A record that cannot be read gives an empty string, whereas a failure in the zip
// library throws; callers have to handle both.
QString CompressXML(const QString& recordFile)
{
    const QString entryName = CreateUniqueName(QStringLiteral("xml"));
    const QString zipPath = QFileInfo(recordFile).absoluteDir().filePath(CreateUniqueName(QStringLiteral("zip")));
    // 64 * 1024 * 1024 = 67,108,864 bytes is the limit handed to the reader, since the record is
    // held in memory as a whole.
    constexpr std::size_t kMaxRecordBytes = 64 * 1024 * 1024;
    const qfolders::UserFile record = qfolders::readUserFile(recordFile.toStdString(), kMaxRecordBytes);
    if (!record.ok())
        return QString();

    int error = 0;
    // The two flags create the archive if it is missing and discard the contents of one that
    // already has this name, so the result holds just the entry added below.
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot begin the zip archive");
    // After the archive is open, each failure has to go through here: zip_discard releases it
    // without writing, and the exception then leaves the function.
    auto fail = [&](const char* what) {
        zip_discard(archive);
        throw std::runtime_error(what);
    };
    // The source copies nothing: the bytes live until zip_close has written them.
    zip_source_t* source = zip_source_buffer(archive, record.bytes.data(), record.bytes.size(), 0);
    if (!source)
        fail("cannot make the entry's source");
    const QByteArray name = entryName.toUtf8();
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // A source belongs to the archive only once it has been added. After a failed add it must
        // be freed here, whereas after a successful one freeing it would release it twice.
        zip_source_free(source);
        fail("cannot add the entry");
    }
    const auto entry = zip_uint64_t(index);
    const QDateTime now = LocalNow();
    static const char kComment[] = "comressed xml report";
    // The calls are chained, so the first failure skips the rest. Level 9 is the strongest deflate
    // setting, and the comment length leaves out the terminating null that sizeof counts.
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(archive, entry, now.toSecsSinceEpoch(), 0) != 0 ||
        zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_DOS, 0) != 0 ||
        zip_file_set_comment(archive, entry, kComment, zip_uint16_t(sizeof kComment - 1), 0) != 0)
        fail("cannot set the entry's details");
    // No extra fields in either header.
    for (const zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
        // Deleting a field moves the later ones down, so the loop runs from the last index to 0:
        // with three fields it deletes 2, 1, 0 and each index is still valid when used.
        const zip_int16_t extras = zip_file_extra_fields_count(archive, entry, where);
        for (zip_int16_t i = extras - 1; i >= 0; --i)
            zip_file_extra_field_delete(archive, entry, zip_uint16_t(i), where);
    }
    // The compressing and writing happen here, not in the calls above, so disk errors show up at
    // this point. On failure the archive is still open, which is why fail can discard it.
    if (zip_close(archive) != 0)
        fail("cannot write the zip archive");
    return zipPath;
}

} // namespace ShareInfo
