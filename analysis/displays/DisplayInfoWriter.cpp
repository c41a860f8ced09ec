/*
 * Keeps one record of named text values per display and writes each to its own XML file in the
 * settings folder. WriteDatabase drives a full pass: for each tracked display, UpdateRecord fills
 * the record in DisplayInfoDB, WriteRecord has WriteFields turn it into XML and saves it, and
 * files left behind under old names are removed at the end. A display finds its record through its
 * mDI_Index property, which has to be valid before WriteRecord is called. Errors while filling or
 * writing are shown as a message with a step number, so one display's failure there does not stop
 * the others.
 */
#include "analysis/displays/DisplayInfoWriter.h"

#include "analysis/displays/MonitorList.h"
#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/globals.h"
#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"
#include "shared/displays/CMSSupport.h"
#include "shared/displays/DisplayNaming.h"
#include "shared/displays/DisplayPlatform.h"
#include "shared/settings/NumberText.h"
#include "shared/settings/PreferencesUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QXmlStreamWriter>

#include <chrono>
#include <stdexcept>

namespace DisplayInfo {

namespace {

// Characters XML 1.0 can't carry. A display name with a stray control byte must
// not make the whole file unreadable (and so set aside) at the next start.
QString xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character outside the 16-bit range and is copied whole, stepping
        // i past its second half. A lone half falls through to the test below, where 0xD800 to
        // 0xDFFF lies in neither range, and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            safe.append(c);
            safe.append(text[++i]);
            continue;
        }
        const char16_t u = c.unicode();
        // Tab, line feed and carriage return are the only control characters below 0x20 that pass;
        // a 0x0B, for example, is left out.
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
        if (allowed)
            safe.append(c);
    }
    return safe;
}

QString number(std::int64_t value)
{
    return QString::number(value);
}

std::int32_t linkOf(DisplayObject& display)
{
    return display.Property("mDI_Index");
}

// The record count and the size of the vector are separate values, so an index has to lie below
// both before DisplayInfoDB may be indexed with it. A display without a record has a negative
// index.
bool isLinked(std::int32_t index)
{
    return index >= 0 && index < numRecords && index < static_cast<std::int64_t>(DisplayInfoDB.size());
}

void showWriterMessage(const QString& text)
{
    ShowDatabaseMessage(text, false);
}

} // namespace

QDateTime WriteTime()
{
    const auto now = qclock::Clock::instance().now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The text follows the default locale, so the dates and times stored in a record have no fixed
// format and can look different from one machine to the next.
QString ShortDate(const QDateTime& moment)
{
    return QLocale().toString(moment.date(), QLocale::ShortFormat);
}

QString ShortTime(const QDateTime& moment)
{
    return QLocale().toString(moment.time(), QLocale::ShortFormat);
}

// Fills the display's record from its current state, first appending a record if it has none.
// Values are replaced one at a time, so after an exception the ones already set stay and the later
// ones keep their old content.
void UpdateRecord(DisplayObject& display)
{
    // Taken once, so the date and the time belong to the same moment even when midnight passes
    // during the update.
    const QDateTime now = WriteTime();
    if (!isLinked(linkOf(display))) {
        // Brings the vector to exactly numRecords entries, so the one appended next lands at index
        // numRecords. With 4 records the new one gets index 4, and the count then becomes 5.
        DisplayInfoDB.resize(static_cast<std::size_t>(numRecords));
        DisplayInfoDB.emplace_back();
        display.SetProperty("mDI_Index", static_cast<std::int32_t>(numRecords));
        ++numRecords;
        SetValue(display, QStringLiteral("FirstCal"), QStringLiteral("1"));
        SetValue(display, QStringLiteral("Gamut"), QStringLiteral("-1"));
        SetValue(display, QStringLiteral("Backlight"), QStringLiteral("-1"));
        display.SetMonitorType(-1);
    }

    // Step number for the error message: it is raised before each group of values, so the message
    // tells which group failed. WriteRecord counts its own steps separately.
    int where = 3;
    try {
        auto set = [&](const char* key, const QString& value) { SetValue(display, QString::fromLatin1(key), value); };
        auto setProperty = [&](const char* key, const char* property) { set(key, number(display.Property(property))); };

        set("Version", QStringLiteral("1"));
        where = 4;
        set("DateCreated", ShortDate(now));
        where = 5;
        set("TimeCreated", ShortTime(now));
        where = 6;
        QString computer = Utils::GetComputerName();
        // ValidateFileName works on the string in place; WriteRecord treats the computer name the
        // same way for the file name.
        Utils::ValidateFileName(computer);
        set("ComputerName", computer);
        where = 7;
        const QString name = ComposedDisplayName(display.GetMonitorHandle());
        set("DisplayName", name);
        // A name the user gave stays, and so does the mark of the name the program
        // wrote last, which the user's differs from; the program's own name follows
        // the display's name now, marked as the program's so that a later start tells
        // the two apart however alike they look.
        const QString kept = GetValue(display, QStringLiteral("DisplayNameUser"), QString());
        const QString writtenKey = QString::fromLatin1(kWrittenNameKey);
        // Indexing is allowed here without another check, because the block at the top has given
        // an unlinked display its record.
        const Record& record = DisplayInfoDB[static_cast<std::size_t>(linkOf(display))];
        // The test needs the mark as it was last stored, so it has to run before the two values
        // below are replaced. Both get the same name, which keeps them equal until the user
        // changes one.
        if (IsProgramsName(display.GetMonitorHandle(), kept, record.get(writtenKey))) {
            set("DisplayNameUser", name);
            SetValue(display, writtenKey, name);
        }
        where = 8;
        setProperty("DisplayType", "mDisplayType");
        where = 9;
        setProperty("DisplayTechnology", "mDisplayTechnology");
        where = 10;
        setProperty("BacklightTechnology", "mBacklightTechnology");
        where = 11;
        setProperty("UseThisDisplay", "mCalibrateThisDisplay");
        where = 12;
        setProperty("CertifyThisDisplay", "mCertifyThisDisplay");
        where = 13;
        set("CertificationTarget", display.GetTargetName());
        where = 15;
        QString profileName, profileExtension;
        CMSSupport::GetProfileName(display, profileName, profileExtension);
        // Name and extension are stored as one text; only when both are empty is the profile
        // recorded as unknown.
        const QString profile = profileName + profileExtension;
        set("ProfileName", profile.isEmpty() ? QStringLiteral("unknown") : profile);
        where = 16;
        set("AmbientEnvironment", QString::fromStdString(quello::FormatShortest(display.GetAmbientLight().Y)));
        where = 17;
        const MonitorBounds bounds = display.GetMonitorBounds();
        set("ResolutionHorizontal", number(bounds.width));
        set("ResolutionVertical", number(bounds.height));
        set("DesktopLocationTop", number(bounds.top));
        set("DesktopLocationLeft", number(bounds.left));
        set("ColorDepth", number(bounds.depth));
        where = 18;
        setProperty("HasBrightness", "mHasBrightness");
        setProperty("HasContrast", "mHasContrast");
        setProperty("HasBacklight", "mHasBacklight");
        where = 19;
        setProperty("HasKelvinPresets", "mHasKelvinPresets");
        setProperty("HasKelvinSlider", "mHasKelvinSlider");
        setProperty("HasRGBSliders", "mHasRGBSliders");
        setProperty("GrayBalanced", "mGrayBalanced");
        where = 20;
        set("MacID", quello::DisplayPlatform::instance().macModel());
        set("UUID", display.GetDeviceUUIDString());
        where = 21;
        QString vid, pid;
        const std::int64_t answer = MonitorList::GetMonitorVIDPID(display.GetMonitorHandle(), vid, pid);
        // On failure the record keeps whatever VID and PID it had, and the update still counts as
        // done.
        if (answer != 0) {
            globals::DisplayError(QStringLiteral("GetMonitorVIDPID failed"), answer, QStringLiteral("DisplayInfo"),
                                  QStringLiteral("UpdateRecord"), false, 0);
        } else {
            set("VID", vid);
            set("PID", pid);
        }
    } catch (...) {
        // Showing the message can itself throw; the inner handler keeps that from reaching
        // WriteDatabase and ending its loop.
        try {
            showWriterMessage(QStringLiteral("DisplayInfo.UpdateRecord\nwhat=%1\nwhere=%2\n")
                                  .arg(CurrentExceptionName())
                                  .arg(where));
        } catch (...) {
        }
    }
}

// Turns a record into a DisplayInformation element holding one Record element, with a child
// element per value. Keys become element names unchanged, so a key has to be a valid XML name;
// only the values and the display name go through xmlSafe. The document is cleared first, and
// WriteRecord goes on only when the result is 0.
int WriteFields(const Record& record, QByteArray& document, const QString& displayName)
{
    const QDateTime now = WriteTime();
    document.clear();
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(false);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("DisplayInformation"));
    writer.writeAttribute(QStringLiteral("DisplayName"), xmlSafe(displayName));
    writer.writeStartElement(QStringLiteral("Record"));
    writer.writeAttribute(QStringLiteral("DateTime"), ShortDate(now) + QLatin1Char(' ') + ShortTime(now));
    for (const auto& [key, value] : record)
        writer.writeTextElement(key, xmlSafe(value));
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    // The stream writer ends the document with a line break; the file has none.
    while (document.endsWith('\n'))
        document.chop(1);
    return 0;
}

// Saves the display's record under a name made of the computer and display names. writtenPath is
// set only after a successful write; on every other way out it is left alone, which is how
// WriteDatabase tells the two apart.
void WriteRecord(const QString& company, const QString& program, DisplayObject& display, QString* writtenPath)
{
    int where = 0;
    // Goes from the settings folder to the database folder to the file itself, so the error
    // message describes the last one reached.
    QString itemPath; // the folder item reached so far
    QString fileName;
    QString writeError;
    bool wrote = false;
    try {
        const std::int32_t index = linkOf(display);
        if (!isLinked(index)) {
            showWriterMessage(QStringLiteral("DisplayInfo.WriteRecord--gamma.mDI_Index equals -1"));
            return;
        }
        where = 1;
        const Record& record = DisplayInfoDB[static_cast<std::size_t>(index)];
        where = 2;
        // The document is built with this name before ValidateFileName works on it below, so the
        // XML carries the name as reported while the file name uses the checked form.
        QString displayName = DeviceSupport::GetMonitorNameNEW(display.GetMonitorHandle());
        where = 3;
        QByteArray document;
        if (WriteFields(record, document, displayName) != 0)
            return;
        where = 4;
        itemPath = PreferencesUtils::GetFolderItemForPreferencesFolder(company, program);
        // Without a settings folder the records stay in memory; the user was
        // told once when it could not be made.
        if (itemPath.isEmpty())
            return;
        where = 5;
        itemPath = QDir(itemPath).filePath(DatabaseFolderName());
        where = 6;
        if (!qfolders::makeFolders(itemPath.toStdString()))
            throw std::runtime_error("the database folder can't be made");
        where = 7;
        QString computer = Utils::GetComputerName();
        Utils::ValidateFileName(computer);
        Utils::ValidateFileName(displayName);
        where = 8;
        fileName = computer + QLatin1Char('_') + displayName + QStringLiteral("_Information.xml");
        // Made absolute so that it can be compared as text with the absolutePath() of the finished
        // file path.
        const QString folderPath = QFileInfo(itemPath).absoluteFilePath();
        itemPath = QDir(folderPath).filePath(fileName);
        // The name comes from the host and the display; it may only ever name a
        // file directly in the database folder.
        if (fileName.contains(QLatin1Char('/')) || QFileInfo(itemPath).absolutePath() != folderPath)
            throw std::out_of_range("record file name leaves the database folder");
        where = 15;
        std::string error;
        wrote = qfolders::writeFileAtomically(itemPath.toStdString(),
                                              std::string_view(document.constData(), std::size_t(document.size())),
                                              0644, &error);
        if (!wrote) {
            // Kept outside the try block because the handler reports the write error text as well
            // as the exception. It stays empty when the failure came before the write.
            writeError = QString::fromStdString(error);
            throw std::runtime_error(error);
        }
        where = 16;
        if (writtenPath)
            *writtenPath = itemPath;
    } catch (...) {
        QString text = QStringLiteral("DisplayInfo.WriteRecord\n");
        if (!itemPath.isEmpty()) {
            // If the file does not exist yet, the folder that would hold it is tested for being
            // writable instead.
            const QFileInfo item(itemPath);
            text += QStringLiteral("outfile err=%1\n").arg(writeError.isEmpty() ? 0 : 1);
            text += QStringLiteral("outfile IsWriteable=%1\n")
                        .arg(item.exists() ? (item.isWritable() ? "True" : "False")
                                           : (QFileInfo(item.absolutePath()).isWritable() ? "True" : "False"));
            text += QStringLiteral("outfile AbsolutePath=") + item.absoluteFilePath() + QLatin1Char('\n');
        } else {
            text += QStringLiteral("outfile=NIL\n");
        }
        // Depends on the step numbers above: 15 is set just before the write, so lower values mean
        // that no output was attempted. Renumbering the steps means changing this limit too.
        text += where >= 15 ? QStringLiteral("txtOut err=%1\n").arg(writeError) : QStringLiteral("txtOut=NIL\n");
        text += QStringLiteral("what=") + CurrentExceptionName() + QLatin1Char('\n');
        text += QStringLiteral("where=%1\n").arg(where);
        text += QStringLiteral("name=") + fileName + QLatin1Char('\n');
        try {
            showWriterMessage(text);
        } catch (...) {
        }
    }
}

// Updates and saves the records of all tracked displays, then removes files whose record has moved
// to another name. A display renamed from A to B is read from A's file and written to B's, and A's
// file goes unless another display wrote it in this pass.
void WriteDatabase(const QString& company, const QString& program, DisplayTracker& tracker)
{
    UpdateGammaObjects(tracker, company, program);
    QStringList written;
    QStringList movedFrom;
    for (DisplayObject* display = tracker.GetFirstGammaObject(); display; display = tracker.GetNextGammaObject(display)) {
        // Asked before UpdateRecord, which can link the display to a new record and so lose the
        // index the file was read under.
        const QString readFrom = RecordFile(linkOf(*display));
        UpdateRecord(*display);
        QString path;
        WriteRecord(company, program, *display, &path);
        // Without a new file the old one must stay, as it is the only saved copy; skipping here
        // keeps it out of movedFrom.
        if (path.isEmpty())
            continue;
        // Both lists hold absolute paths, because the check before removal compares them as text.
        written << QFileInfo(path).absoluteFilePath();
        if (!readFrom.isEmpty())
            movedFrom << QFileInfo(readFrom).absoluteFilePath();
    }
    // Removed only after every record is written: two displays that traded places
    // (and so names) each write the file the other was read from.
    for (const QString& old : movedFrom)
        if (!written.contains(old))
            (void)QFile::remove(old);
}

// Shorthand that fills in the program's own company name and settings folder name.
void UpdateGammaObjects(DisplayTracker& tracker)
{
    UpdateGammaObjects(tracker, QString::fromLatin1(globals::kCompanyName), Utils::GetApplicationNameForPrefsFolder());
}

} // namespace DisplayInfo
