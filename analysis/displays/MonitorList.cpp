/*
 * Turns a display's ids into a sensor mode, make and model by searching an enciphered XML list.
 * Lookup does the search: StatCheck gets the key from DisplayListKey, reads the file and hands its
 * body to decipher, and Lookup then parses the text and walks the top-level elements in document
 * order. LookupVIDPID and SensorMode are shorter ways into the same search. No list, key or table
 * is kept between calls, so a changed key or list takes effect at the next look-up. Failures come
 * back as an empty text or -1, some of them after a message.
 */
#include "analysis/displays/MonitorList.h"

#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/globals.h"
#include "platform/folders/Folders.h"
#include "shared/xml/BoundedXml.h"
#include "shared/xml/CaseBlindDictionary.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/displays/DisplayPlatform.h"
#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"
#include "shared/settings/PreferencesUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace MonitorList {

namespace {

// Both sizes are tied to the cipher chosen in decipher. The OpenSSL calls there take bare pointers
// without lengths, so a shorter key or vector would be read past its end.
constexpr int kKeyBytes = 16;
constexpr int kIvBytes = 16;

QString commonFolder()
{
    return PreferencesUtils::GetFolderItemForPreferencesFolder(QString::fromLatin1(globals::kCompanyName),
                                                               QStringLiteral("Common"));
}

// Accepts the two spellings of a key by length alone: 32 characters are tried as hexadecimal, 16
// are taken as the key bytes themselves. Any other length gives no key.
std::optional<QByteArray> keyFromText(const QByteArray& text)
{
    if (text.size() == 2 * kKeyBytes) {
        // The size check isn't enough: 31 digits and a space also decode to 16 bytes, but written
        // back as hexadecimal they differ from the text.
        const QByteArray bytes = QByteArray::fromHex(text);
        // fromHex skips what isn't a digit; only a clean text of 32 digits counts.
        if (bytes.size() == kKeyBytes && bytes.toHex().compare(text.toLower()) == 0)
            return bytes;
    }
    if (text.size() == kKeyBytes)
        return text;
    return std::nullopt;
}

// CFB works as a stream, so the plain text is as long as the body and there is no padding to
// check. A wrong key therefore raises no error here; it yields garbled text. An empty result
// stands for failure as well as for an empty body.
QByteArray decipher(const QByteArray& key, const QByteArray& iv, const QByteArray& body)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        return QByteArray();
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_cfb128(), nullptr, keyBytes, ivBytes) != 1)
        return QByteArray();
    // OpenSSL asks for up to a block of room beyond the input; the truncation below cuts the
    // buffer back to the bytes really written.
    QByteArray plain(body.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    if (EVP_DecryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(body.constData()),
                          static_cast<int>(body.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return QByteArray();
    plain.truncate(written + finalWritten);
    return plain;
}

// Device-id table: manufacturer code to vendor id text.
using DeviceIdTable = quello::CaseBlindDictionary<QString>;

// Each child's text is split at its slashes, so "ABC/1234" files "1234" under "ABC". Parts after
// the second are ignored, and a child with either of the first two empty is left out, so a vendor
// id found in the table is never empty.
DeviceIdTable LoadVIDbyDevID(const quello::XmlNode& element)
{
    DeviceIdTable table;
    for (const quello::XmlNode* child : element.childElements()) {
        const QStringList parts = child->value().split(QLatin1Char('/'));
        if (parts.size() >= 2 && !parts[0].isEmpty() && !parts[1].isEmpty())
            table.set(parts[0], parts[1]);
    }
    return table;
}

bool is(const QString& name, const char* wanted)
{
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

void reportMissing(const QString& value, const char* what, const QString& deviceId, const QString& vid,
                   const QString& pid)
{
    if (value.isEmpty())
        Utils::DebugMsgBox(QStringLiteral("MonitorList.Lookup - %1 key missing. (").arg(QLatin1String(what)) + deviceId +
                           QStringLiteral(") (") + vid + QLatin1Char('/') + pid + QLatin1Char(')'));
}

} // namespace

// Pads on the left: 1552 is 610 in hexadecimal and becomes "0610". Longer numbers aren't cut, and
// a negative one shows as its 16-digit unsigned form.
QString Hex4(std::int64_t number)
{
    QString text = QString::number(static_cast<quint64>(number), 16).toUpper();
    while (text.size() < 4)
        text.prepend(QLatin1Char('0'));
    return text;
}

std::int64_t GetMonitorVIDPID(std::uint32_t displayId, QString& vid, QString& pid)
{
    // Stays 1 both when the platform gives no display list and when no active display has this
    // handle.
    std::int64_t result = 1;
    const auto displays = quello::DisplayPlatform::instance().activeDisplays();
    if (!displays)
        return result;
    for (const auto& display : *displays) {
        if (display.handle == displayId) {
            vid = Hex4(display.vendorNumber);
            pid = Hex4(display.modelNumber);
            result = 0;
        }
    }
    return result;
}

std::optional<QByteArray> DisplayListKey()
{
    // An empty variable counts as unset and lets the key file have its turn. One that is set but
    // malformed gives no key at all, without falling back to the file.
    if (const char* variable = std::getenv(kKeyVariable); variable && *variable)
        return keyFromText(QByteArray(variable));
    const QString folder = commonFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const qfolders::UserFile file =
        qfolders::readUserFile(QDir(folder).filePath(QString::fromLatin1(kKeyFileName)).toStdString(), 256);
    if (!file.ok())
        return std::nullopt;
    QByteArray line = QByteArray::fromStdString(file.bytes);
    // Keeps the first line with its newline, if it has one; the loop below then strips the line
    // ending, including a carriage return. Spaces stay and count towards the key's length.
    line.truncate(line.indexOf('\n') < 0 ? line.size() : line.indexOf('\n') + 1);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return keyFromText(line);
}

QString StatCheck(const QString& path)
{
    const std::optional<QByteArray> key = DisplayListKey();
    if (!key) {
        Utils::DebugMsgBox(QStringLiteral("MonitorList.StatCheck - no display-list key is set"));
        return QString();
    }
    // The limit leaves room for the vector on top of the largest allowed body.
    const qfolders::UserFile file = qfolders::readUserFile(path.toStdString(), std::size_t(kMaxListBytes + kIvBytes));
    if (file.status == qfolders::UserFileStatus::Unreadable)
        globals::DisplayError(QStringLiteral("MonitorList.StatCheck-ReadError1 True %1").arg(int(QFileDevice::ReadError)),
                              0, QString(), QString(), false, 0);
    // A list shorter than its initialization vector holds nothing.
    if (!file.ok() || file.bytes.size() < std::size_t(kIvBytes))
        return QString();
    const QByteArray bytes = QByteArray::fromStdString(file.bytes);
    const QByteArray iv = bytes.left(kIvBytes);
    const QByteArray body = bytes.mid(kIvBytes);
    return QString::fromUtf8(decipher(*key, iv, body));
}

// The ids are taken by value because the search may fill them in from the device id without the
// caller seeing it.
std::int64_t Lookup(const QString& deviceId, QString vid, QString pid, QString& make, QString& model)
{
    // Cleared before the first early return, so that every -1 leaves both texts empty.
    make.clear();
    model.clear();

    const QString folder = commonFolder();
    if (folder.isEmpty())
        return -1;
    const QString listPath = QDir(folder).filePath(QString::fromLatin1(kListFileName));
    if (!QFileInfo(listPath).isFile())
        return -1;
    const QString text = StatCheck(listPath);
    if (text.isEmpty())
        return -1;

    const quello::XmlParseResult parsed = quello::ParseBoundedXml(text.toUtf8());
    if (parsed.error != 0) {
        globals::DisplayError(QStringLiteral("XML Exception"), parsed.error, QStringLiteral("MonitorList"),
                              QStringLiteral("Lookup"), false, 0);
        return -1;
    }

    // Unset until a table element has been read, which tells a list without a table from a table
    // that lacks the code. The table must stand before the first Display element if a device id is
    // to be resolved.
    std::optional<DeviceIdTable> table;
    for (const quello::XmlNode* child : parsed.root.childElements()) {
        if (is(child->name, "VIDbyDevID")) {
            table = LoadVIDbyDevID(*child);
            continue;
        }
        if (!is(child->name, "Display"))
            continue;

        // Runs at the first Display element only, since the vendor id is filled afterwards. With
        // "ABC1234", "ABC" is sought in the table and "1234" becomes the product id.
        if (!deviceId.isEmpty() && vid.isEmpty() && pid.isEmpty()) {
            if (!table) {
                globals::DisplayError(QStringLiteral("NilObject Exception"), 99, QStringLiteral("MonitorList"),
                                      QStringLiteral("Lookup"), false, 0);
                return -1;
            }
            const auto vendor = table->get(deviceId.left(3));
            if (!vendor) {
                Utils::DebugMsgBox(QStringLiteral("MonitorList.Lookup - uncaught exception"));
                return -1;
            }
            vid = *vendor;
            pid = deviceId.mid(3);
        }

        // Fresh for each entry, so fields gathered from an entry that turns out to differ never
        // reach the next one.
        QString entryMake, entryModel, entryType, entrySensorMode;
        bool vidMatched = false;
        bool pidMatched = false;
        bool differs = false;
        // The fields may come in any order; the first id that differs ends the entry.
        for (const quello::XmlNode* field : child->childElements()) {
            const QString value = field->value();
            if (is(field->name, "VID") || is(field->name, "PID")) {
                const QString& sought = is(field->name, "VID") ? vid : pid;
                if (value.compare(sought, Qt::CaseInsensitive) != 0) {
                    differs = true;
                    break;
                }
                (is(field->name, "VID") ? vidMatched : pidMatched) = true;
            } else if (is(field->name, "Make")) {
                entryMake = value;
            } else if (is(field->name, "Model")) {
                entryModel = value;
            } else if (is(field->name, "Type")) {
                entryType = value;
            } else if (is(field->name, "SensorMode")) {
                entrySensorMode = value;
            }
        }
        // An entry that lacks either id is passed over too, even if the one it has agrees.
        if (differs || !vidMatched || !pidMatched)
            continue;

        make = entryMake;
        model = entryModel;
        // A missing field is only reported. The entry still counts as the match, and the search
        // ends with it.
        reportMissing(entryMake, "Make", deviceId, vid, pid);
        reportMissing(entryModel, "Model", deviceId, vid, pid);
        reportMissing(entryType, "Type", deviceId, vid, pid);
        reportMissing(entrySensorMode, "SensorMode", deviceId, vid, pid);
        return quello::TruncToInt<std::int64_t>(quello::LeadingNumberOrZero(entrySensorMode.toStdString()));
    }
    return -1;
}

std::int64_t LookupVIDPID(const QString& vid, const QString& pid)
{
    QString make, model;
    return Lookup(QString(), vid, pid, make, model);
}

// Passes no device id, so the ids must already be in the display's record; the device-id table is
// never consulted on this path.
std::int64_t SensorMode(DisplayInfo::DisplayObject& display)
{
    return LookupVIDPID(DisplayInfo::GetValue(display, QStringLiteral("VID")),
                        DisplayInfo::GetValue(display, QStringLiteral("PID")));
}

} // namespace MonitorList
