#include "shared/displays/DisplayInfo.h"

#include "platform/display/DisplayServices.h"
#include "platform/folders/Folders.h"
#include "shared/xml/BoundedXml.h"
#include "shared/displays/DisplayNaming.h"
#include "shared/displays/DisplayPlatform.h"
#include "shared/settings/MessageHook.h"
#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"
#include "shared/settings/PreferencesUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <set>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace DisplayInfo {

std::vector<Record> DisplayInfoDB;
std::int64_t numRecords = 0;

namespace {

// The files of the last read's records, position for position.
std::vector<QString>& recordFiles()
{
    static std::vector<QString> files;
    return files;
}

MessageSink& sink()
{
    static MessageSink current;
    return current;
}

std::function<QString()>& titleSource()
{
    static std::function<QString()> current;
    return current;
}

QString messageTitle()
{
    if (titleSource())
        return titleSource()();
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

// The record of a linked display; null for a display without one. A link left
// over from an earlier read that no longer names a record counts as none.
Record* recordOf(DisplayObject& display)
{
    const std::int32_t index = display.Property("mDI_Index");
    if (index < 0 || index >= numRecords || index >= static_cast<std::int64_t>(DisplayInfoDB.size()))
        return nullptr;
    return &DisplayInfoDB[static_cast<std::size_t>(index)];
}

double numberOf(const QString& text)
{
    return quello::LeadingNumberOrZero(text.toStdString());
}

std::int32_t propertyValueOf(const QString& text)
{
    return quello::TruncToInt<std::int32_t>(numberOf(text));
}

// The record's facts that a display object takes, in the order they are copied.
constexpr std::pair<const char*, const char*> kCopiedKeys[] = {
    {"DisplayType", "mDisplayType"},
    {"DisplayTechnology", "mDisplayTechnology"},
    {"BacklightTechnology", "mBacklightTechnology"},
    {"UseThisDisplay", "mCalibrateThisDisplay"},
    {"CertifyThisDisplay", "mCertifyThisDisplay"},
    {"HasBrightness", "mHasBrightness"},
    {"HasContrast", "mHasContrast"},
    {"HasBacklight", "mHasBacklight"},
    {"HasKelvinPresets", "mHasKelvinPresets"},
    {"HasKelvinSlider", "mHasKelvinSlider"},
    {"HasRGBSliders", "mHasRGBSliders"},
};

bool isCandidate(const Record& record, const QString& uuid, const QString& name, const MonitorBounds& bounds)
{
    if (const auto recordUuid = record.get(QStringLiteral("UUID")))
        return recordUuid->compare(uuid, Qt::CaseInsensitive) == 0;
    const auto recordName = record.get(QStringLiteral("DisplayName"));
    const auto width = record.get(QStringLiteral("ResolutionHorizontal"));
    const auto height = record.get(QStringLiteral("ResolutionVertical"));
    const auto depth = record.get(QStringLiteral("ColorDepth"));
    if (!recordName || !width || !height || !depth)
        return false;
    return recordName->compare(name, Qt::CaseInsensitive) == 0 && numberOf(*width) == double(bounds.width) &&
        numberOf(*height) == double(bounds.height) && numberOf(*depth) == double(bounds.depth);
}

// Sets an unreadable record file aside under its name with ".BAD" for ".xml",
// replacing an earlier file of that name.
void setAside(const QDir& folder, const QString& name)
{
    const qsizetype at = name.indexOf(QLatin1String(".xml"), 0, Qt::CaseInsensitive);
    QString badName = name;
    badName.replace(at, 4, QStringLiteral(".BAD"));
    // rename(2) acts on the item itself: a dangling or looping link moves too, where
    // QFile::rename would refuse it as missing.
    QFile::remove(folder.filePath(badName));
    ::rename(QFile::encodeName(folder.filePath(name)).constData(), QFile::encodeName(folder.filePath(badName)).constData());
}

QString readFailureText(std::int64_t err, const QString& what, int where, const QString& name)
{
    return QStringLiteral("DisplayInfo.ReadRecord\nerr=%1\nwhat=%2\nwhere=%3\nname=%4\n")
        .arg(err)
        .arg(what)
        .arg(where)
        .arg(name);
}

} // namespace

MessageSink SetMessageSink(MessageSink newSink)
{
    return std::exchange(sink(), std::move(newSink));
}

void SetMessageTitle(std::function<QString()> title)
{
    titleSource() = std::move(title);
}

void ShowDatabaseMessage(const QString& text, bool titled)
{
    const QString title = titled ? messageTitle() : QString();
    if (sink())
        sink()(title, text);
    else
        quello::ShowMessage(text.toStdString());
}

QString CurrentExceptionName()
{
    try {
        throw;
    } catch (const std::out_of_range&) {
        return QStringLiteral("OutOfBoundsException");
    } catch (const std::length_error&) {
        return QStringLiteral("OutOfBoundsException");
    } catch (const std::bad_alloc&) {
        return QStringLiteral("OutOfMemoryException");
    } catch (const std::bad_cast&) {
        return QStringLiteral("IllegalCastException");
    } catch (...) {
        return QStringLiteral("UnknownException");
    }
}

QString DatabaseFolderName()
{
    auto& platform = quello::DisplayPlatform::instance();
    return platform.isARM() || platform.isTranslated() == 1 ? QStringLiteral("DisplayInformation_ARM")
                                                            : QStringLiteral("DisplayInformation");
}

QString DatabaseFolder(const QString& company, const QString& program)
{
    const QString programFolder = PreferencesUtils::GetFolderItemForPreferencesFolder(company, program);
    if (programFolder.isEmpty())
        return QString();
    return QDir(programFolder).filePath(DatabaseFolderName());
}

QString RecordFile(std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(recordFiles().size()))
        return QString();
    return recordFiles()[static_cast<std::size_t>(index)];
}

void ReadDatabase(const QString& company, const QString& program)
{
    numRecords = 0;
    DisplayInfoDB.clear();
    recordFiles().clear();

    const QString folderPath = DatabaseFolder(company, program);
    // Without a settings folder there is no database to read (the user was told
    // once when it could not be made); the records of this session stay in memory.
    if (folderPath.isEmpty())
        return;
    const QDir folder(folderPath);
    if (!folder.exists())
        return;

    // One look at the folder: renaming files while walking it must not make the
    // walk skip or repeat an item.
    const QStringList items = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                               QDir::Name);
    for (const QString& name : items) {
        if (name.size() < 4 || !name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        Record record;
        if (ReadRecord(folder.filePath(name), record) != 0) {
            setAside(folder, name);
            continue;
        }
        if (numRecords >= kMaxDisplayInfoRecords) {
            ShowDatabaseMessage(QStringLiteral("DisplayInfo.ReadDatabase - numRecords >= kMaxDisplayInfoRecords ") +
                                folder.dirName());
            return;
        }
        DisplayInfoDB.push_back(std::move(record));
        recordFiles().push_back(folder.filePath(name));
        ++numRecords;
    }
}

std::int64_t ReadRecord(const QString& path, Record& record)
{
    const QString name = QFileInfo(path).fileName();
    // Any program may leave items here: a FIFO or device must neither block the
    // start-up nor be read, and anything past the cap can't be a record.
    const qfolders::UserFile file = qfolders::readUserFile(path.toStdString(), quello::kMaxXmlBytes);
    switch (file.status) {
    case qfolders::UserFileStatus::Ok:
        return ReadRecordBytes(QByteArray::fromStdString(file.bytes), name, record);
    case qfolders::UserFileStatus::NotFound:
        ShowDatabaseMessage(QStringLiteral("DisplayInfo.ReadRecord - there was an issue parsing the XML file (1) ") +
                            name);
        return 9;
    case qfolders::UserFileStatus::TooLarge:
        ShowDatabaseMessage(readFailureText(1, QStringLiteral("XMLException"), 2, name));
        return 1;
    default:
        ShowDatabaseMessage(readFailureText(1, QStringLiteral("UnknownException"), 2, name));
        return 1;
    }
}

std::int64_t ReadRecordBytes(const QByteArray& bytes, const QString& name, Record& record)
{
    const quello::XmlParseResult parsed = quello::ParseBoundedXml(bytes);
    if (parsed.error != 0) {
        ShowDatabaseMessage(readFailureText(parsed.error, QStringLiteral("XMLException"), 2, name));
        return parsed.error;
    }
    ReadFields(record, parsed.root);
    return 0;
}

void ReadFields(Record& record, const quello::XmlNode& node)
{
    for (const quello::XmlNode& child : node.children) {
        if (!child.children.empty())
            ReadFields(record, child);
        if (child.kind == quello::XmlNode::Kind::Text)
            record.set(node.name, child.text);
    }
}

QString GetValue(DisplayObject& display, const QString& key, const QString& defaultValue)
{
    const Record* record = recordOf(display);
    if (!record)
        return QStringLiteral("DisplayInfo.GetValue");
    return record->value(key, defaultValue);
}

void SetValue(DisplayObject& display, const QString& key, const QString& value)
{
    Record* record = recordOf(display);
    if (!record) {
        ShowDatabaseMessage(QStringLiteral("DisplayInfo.SetValue( ") + key + QStringLiteral(", ") + value +
                                QStringLiteral(" ) gamma.mDI_Index equals -1"),
                            false);
        return;
    }
    record->set(key, value);
}

QString GetSequence(const QString& name)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString last = name.section(QLatin1Char('-'), -1);
    return number.match(last).hasMatch() ? last : QString();
}

QString ComposedDisplayName(std::uint32_t displayId)
{
    const QString raw = DeviceSupport::GetMonitorNameNEW(displayId);
    QString make, model;
    App::GetMonitorMakeModelUsingBetterDisplayID(displayId, make, model);

    const bool generic =
        raw.contains(DeviceSupportMac::kColorLCDEnglish(), Qt::CaseInsensitive) || App::DisplayNameHasGenericPNP(raw);
    QString name;
    if (generic) {
        const QString sequence = GetSequence(raw);
        name = sequence.isEmpty() ? model : model + QLatin1Char('-') + sequence;
    } else {
        name = raw.isEmpty() ? model + QStringLiteral("-1") : raw;
    }
    if (!make.isEmpty() && !name.toLower().contains(make.toLower()))
        name = make + QLatin1Char(' ') + name;
    return name;
}

bool IsProgramsName(std::uint32_t displayId, const QString& keptName, const std::optional<QString>& written)
{
    const QString kept = keptName.trimmed();
    if (kept.isEmpty() || kept.compare(QLatin1String("DisplayInfo.GetValue"), Qt::CaseInsensitive) == 0)
        return true;
    if (written)
        return keptName == *written;
    // Written before the program marked its own names: only the name it would write
    // now is surely its own. A name that merely looks automatic may be one the user
    // typed, and a user's name is never taken away.
    return kept.compare(ComposedDisplayName(displayId), Qt::CaseInsensitive) == 0;
}

QString ShownDisplayName(std::uint32_t displayId, const QString& keptName, const std::optional<QString>& written)
{
    if (!IsProgramsName(displayId, keptName, written))
        return keptName;
    // A display that names itself nowhere is read of by its connector, as every
    // message names it; its composed name stays the record's.
    const QString connector = DeviceSupport::NamelessDisplayConnector(displayId);
    return connector.isEmpty() ? ComposedDisplayName(displayId) : connector;
}

QString ShownDisplayName(DisplayObject& display)
{
    const std::uint32_t id = display.GetMonitorHandle();
    const Record* record = recordOf(display);
    if (!record)
        return ShownDisplayName(id, QString(), std::nullopt);
    return ShownDisplayName(id, record->value(QStringLiteral("DisplayNameUser")),
                            record->get(QString::fromLatin1(kWrittenNameKey)));
}

void SetOldMonitorType(DisplayObject& display)
{
    const std::int32_t type = display.Property("mDisplayType");
    const std::int32_t technology = display.Property("mDisplayTechnology");
    std::int32_t monitorType = -1;
    if (type == 1)
        monitorType = technology == 1 ? 1 : 0;
    else if (type == 2)
        monitorType = 3;
    else if (type == 3)
        monitorType = 2;
    display.SetMonitorType(monitorType);
}

namespace {

// Copies the record's facts into the display, in their order, and links it to
// record i; false (not linked, the facts before the missing one copied) when the
// record lacks one of them.
bool linkTo(DisplayObject& display, std::int64_t i)
{
    const Record& record = DisplayInfoDB[static_cast<std::size_t>(i)];
    for (const auto& [key, property] : kCopiedKeys) {
        const auto text = record.get(QString::fromLatin1(key));
        if (!text)
            return false;
        display.SetProperty(property, propertyValueOf(*text));
    }
    const QString grayBalanced = record.value(QStringLiteral("GrayBalanced"));
    if (!grayBalanced.isEmpty())
        display.SetProperty("mGrayBalanced", propertyValueOf(grayBalanced));
    SetOldMonitorType(display);
    display.SetProperty("mDI_Index", static_cast<std::int32_t>(i));
    const std::int32_t monitorType = display.GetMonitorType();
    if ((monitorType == 0 || monitorType == 3) && display.Property("mHasBrightness") == 1) {
        // On these displays the brightness control the record names is the backlight.
        display.SetProperty("mHasBacklight", 1);
        display.SetProperty("mHasBrightness", 0);
    }
    return true;
}

// One of two monitors with identical EDIDs is known by its connector; a record
// written while it was connected alone stands under its EDID's key. That record is
// its own still, unless a display linked to it already (the other twin).
void linkTwinByItsEdid(DisplayObject& display, const std::set<std::int64_t>& taken)
{
    const auto info = qdisplay::DisplayServices::instance().displayByUuid(display.GetDeviceUUIDString().toStdString());
    if (!info || info->edid.empty())
        return;
    const QString edidKey = QString::fromStdString(qdisplay::monitorUuid(info->edid));
    if (edidKey.compare(QString::fromStdString(info->uuid), Qt::CaseInsensitive) == 0)
        return;
    for (std::int64_t i = 0; i < numRecords; ++i) {
        const auto recordUuid = DisplayInfoDB[static_cast<std::size_t>(i)].get(QStringLiteral("UUID"));
        if (!taken.count(i) && recordUuid && recordUuid->compare(edidKey, Qt::CaseInsensitive) == 0 &&
            linkTo(display, i))
            return;
    }
}

} // namespace

void UpdateGamma(DisplayObject& display)
{
    const QString uuid = display.GetDeviceUUIDString();
    display.SetProperty("mDI_Index", -1);
    const MonitorBounds bounds = display.GetMonitorBounds();
    const QString name = DeviceSupport::GetMonitorNameNEW(display.GetMonitorHandle());

    // A record written under the UUID an earlier version gave the display (its EDID
    // and its connector) is the display's too, when none names its own UUID; the
    // analysis program's writer then writes the record back under the new one.
    QStringList uuids{uuid};
    if (const auto info = qdisplay::DisplayServices::instance().displayByUuid(uuid.toStdString());
        info && !info->formerUuid.empty() && info->formerUuid != info->uuid)
        uuids.append(QString::fromStdString(info->formerUuid));

    for (const QString& wanted : uuids)
        for (std::int64_t i = 0; i < numRecords; ++i)
            if (isCandidate(DisplayInfoDB[static_cast<std::size_t>(i)], wanted, name, bounds) && linkTo(display, i))
                return;
}

void UpdateGammaObjects(DisplayTracker& tracker, const QString& company, const QString& program)
{
    ReadDatabase(company, program);
    std::set<std::int64_t> taken;
    std::vector<DisplayObject*> unlinked;
    for (DisplayObject* display = tracker.GetFirstGammaObject(); display; display = tracker.GetNextGammaObject(display)) {
        UpdateGamma(*display);
        if (const std::int32_t index = display->Property("mDI_Index"); index >= 0)
            taken.insert(index);
        else
            unlinked.push_back(display);
    }
    for (DisplayObject* display : unlinked) {
        linkTwinByItsEdid(*display, taken);
        if (const std::int32_t index = display->Property("mDI_Index"); index >= 0)
            taken.insert(index);
    }
}

} // namespace DisplayInfo
