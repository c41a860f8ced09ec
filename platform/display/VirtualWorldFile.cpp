// The description of the virtual world: the built-in two-display world and the
// JSON world file.

#include "platform/display/DisplayServices.h"
#include "platform/folders/Folders.h"
#include "platform/world/World.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <stdexcept>

namespace qdisplay {

namespace {

// CIE xy white points that the DP-2 presets in defaultWorld name instead of spelling out their
// numbers.
constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kD50{0.3457, 0.3585};

} // namespace

// Builds two displays that touch without overlapping: DP-1 covers x 0 to 1919 and DP-2 starts at x
// = 1920, so the desktop is 1920 + 2560 = 4480 pixels wide. These values do not pass through
// parseDisplay, so whoever edits them has to keep its limits by hand.
std::vector<VirtualDisplaySpec> defaultWorld()
{
    VirtualDisplaySpec main;
    main.outputName = "DP-1";
    main.bounds = {0, 0, 1920, 1080};
    // The last two arguments are the picture size in millimetres: 1920 pixels over 531 mm come to
    // about 92 dpi, while DP-2 with 2560 over 597 mm has about 109, so the two displays differ in
    // density as well.
    main.edid = buildEdid("QLO", 0x2401, 10245, "Quello V24", 531, 299);
    main.panel.red = {0.640, 0.330};
    main.panel.green = {0.300, 0.600};
    main.panel.blue = {0.150, 0.060};
    main.panel.gamma = {2.18, 2.20, 2.24};
    main.panel.uniformity = {0.94, 0.97, 0.95, 0.97, 1.00, 0.98, 0.93, 0.96, 0.94};
    // Each preset gives name, white point, white luminance and black luminance, in that order.
    // Standard has a contrast of 160 / 0.16 = 1000, Warm and Cool slightly less.
    main.panel.presets = {
        {"Standard", {0.3134, 0.3297}, 160.0, 0.16},
        {"Warm", {0.3447, 0.3553}, 148.0, 0.15},
        {"Cool", {0.2838, 0.2981}, 174.0, 0.18},
    };
    main.panel.gammaSize = 256;

    VirtualDisplaySpec wide;
    wide.outputName = "DP-2";
    wide.bounds = {1920, 0, 2560, 1440};
    wide.edid = buildEdid("QLO", 0x2702, 20488, "Quello W27", 597, 336);
    wide.panel.red = {0.680, 0.318};
    wide.panel.green = {0.212, 0.705};
    wide.panel.blue = {0.151, 0.058};
    wide.panel.gamma = {2.36, 2.40, 2.43};
    wide.panel.uniformity = {0.95, 0.98, 0.96, 0.97, 1.00, 0.97, 0.92, 0.95, 0.93};
    wide.panel.presets = {
        {"Standard", kD65, 220.0, 0.22},
        {"Reading", kD50, 140.0, 0.14},
        {"Bright", {0.3100, 0.3260}, 250.0, 0.30},
    };
    // A finer ramp than the services' 256 entries, so every load is resampled.
    wide.panel.gammaSize = 1024;
    return {main, wide};
}

namespace {

// The parsing errors below leave through here as a runtime_error that names the file. Being
// noreturn, it lets callers go on after a failed check without a return of their own.
[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    throw std::runtime_error("world file " + path + ": " + why);
}

// Accepts JSON numbers only: a missing field or a quoted "5" is refused, not read as 0. The
// parameter what names the field in the message.
double number(const QJsonValue& v, const std::string& path, const char* what)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(path, std::string(what) + " is not a number");
    return v.toDouble();
}

// A whole number that fits the coordinate type; the cast of one that does not
// would be undefined.
int32_t coordinate(const QJsonValue& v, const std::string& path, const char* what)
{
    const double d = number(v, path, what);
    if (d < -2147483648.0 || d > 2147483647.0)
        fail(path, std::string(what) + " out of range");
    // The fraction is dropped toward zero and not refused: 10.7 becomes 10 and -10.7 becomes -10.
    return int32_t(d);
}

// A value that is missing or no array turns into an empty array, so the size check reports it too.
Chromaticity xy(const QJsonValue& v, const std::string& path, const char* what)
{
    const QJsonArray a = v.toArray();
    if (a.size() != 2)
        fail(path, std::string(what) + " needs [x, y]");
    Chromaticity c{number(a[0], path, what), number(a[1], path, what)};
    // Both coordinates must be positive and leave a positive remainder z = 1 - x - y. The pair
    // 0.680, 0.318 sums to 0.998 and passes; 0.5, 0.5 sums to 1.0 and is refused.
    if (c.x <= 0 || c.y <= 0 || c.x + c.y >= 1.0)
        fail(path, std::string(what) + " is no chromaticity");
    return c;
}

// Goes through double because a serial such as 4000000000 fits uint32_t but not the int that toInt
// returns. A missing or non-numeric serial takes the fallback, while a number out of range is an
// error.
uint32_t serialNumber(const QJsonValue& v, int fallback, const std::string& path)
{
    if (!v.isDouble())
        return uint32_t(fallback);
    const double d = number(v, path, "serial");
    if (d < 0.0 || d > 4294967295.0)
        fail(path, "serial out of range");
    return uint32_t(d);
}

std::vector<uint8_t> fromHex(const QString& hex, const std::string& path)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    // QByteArray::fromHex skips characters that are not hex digits, so the length gives them away:
    // "00FFzz" yields 2 bytes, and 2 * 2 is not 6. An odd number of digits and embedded spaces
    // fail the same way.
    if (bytes.size() * 2 != hex.size())
        fail(path, "edidHex is not hexadecimal");
    return {bytes.begin(), bytes.end()};
}

// Turns one entry of "displays" into a spec and throws at the first value it refuses. The index
// only feeds defaults: entry 0 becomes VIRT-1 with product 0x1000, serial 1 and the name "Virtual
// 1", so entries that leave these out still differ from each other.
VirtualDisplaySpec parseDisplay(const QJsonObject& o, int index, const std::string& path)
{
    VirtualDisplaySpec d;
    d.outputName = o.value("output").toString(QString("VIRT-%1").arg(index + 1)).toStdString();

    const QJsonArray b = o.value("bounds").toArray();
    if (b.size() != 4)
        fail(path, "bounds needs [x, y, width, height]");
    d.bounds = {coordinate(b[0], path, "x"), coordinate(b[1], path, "y"), coordinate(b[2], path, "width"),
                coordinate(b[3], path, "height")};
    // Only the size is limited; x and y may be negative, for a display left of or above the
    // origin.
    if (d.bounds.width <= 0 || d.bounds.height <= 0 || d.bounds.width > 32767 || d.bounds.height > 32767)
        fail(path, "display size out of range");

    // edidHex takes precedence: when it is present, the "edid" object is not read. Its bytes are
    // taken as they are, without a check that they form an EDID.
    if (o.contains("edidHex")) {
        d.edid = fromHex(o.value("edidHex").toString(), path);
    } else {
        const QJsonObject e = o.value("edid").toObject();
        try {
            d.edid = buildEdid(e.value("vendor").toString("QLO").toStdString(),
                               uint16_t(e.value("product").toInt(0x1000 + index)),
                               serialNumber(e.value("serial"), index + 1, path),
                               e.value("name").toString(QString("Virtual %1").arg(index + 1)).toStdString(),
                               e.value("widthMm").toInt(600), e.value("heightMm").toInt(340));
        } catch (const std::invalid_argument& ex) {
            // Gives the refusal of buildEdid the file's path. A failure in serialNumber inside the
            // try block is a runtime_error already and passes this catch by.
            fail(path, ex.what());
        }
    }

    PanelModel& p = d.panel;
    p.red = xy(o.value("red"), path, "red");
    p.green = xy(o.value("green"), path, "green");
    p.blue = xy(o.value("blue"), path, "blue");
    // One number sets all three channels, an array sets them one by one, and a missing field keeps
    // the PanelModel default. A JSON null is not undefined, so it reaches number() and is refused.
    const QJsonValue g = o.value("gamma");
    if (g.isArray()) {
        const QJsonArray a = g.toArray();
        if (a.size() != 3)
            fail(path, "gamma needs one number or [r, g, b]");
        for (int i = 0; i < 3; ++i)
            p.gamma[i] = number(a[i], path, "gamma");
    } else if (!g.isUndefined()) {
        p.gamma.fill(number(g, path, "gamma"));
    }
    for (double v : p.gamma)
        if (v < 0.5 || v > 5.0)
            fail(path, "gamma out of range");
    if (o.contains("uniformity")) {
        const QJsonArray u = o.value("uniformity").toArray();
        if (u.size() != 9)
            fail(path, "uniformity needs nine factors");
        for (int i = 0; i < 9; ++i) {
            p.uniformity[i] = number(u[i], path, "uniformity");
            if (p.uniformity[i] <= 0.0 || p.uniformity[i] > 2.0)
                fail(path, "uniformity factor out of range");
        }
    }
    // A missing value or one that is no whole number becomes 256. A ramp needs at least its two
    // end points, hence the lower limit of 2.
    p.gammaSize = o.value("gammaSize").toInt(256);
    if (p.gammaSize < 2 || p.gammaSize > 65536)
        fail(path, "gammaSize out of range");

    for (const QJsonValue& pv : o.value("presets").toArray()) {
        const QJsonObject po = pv.toObject();
        DisplayPreset preset;
        preset.name = po.value("name").toString().toStdString();
        preset.white = xy(po.value("white"), path, "preset white");
        preset.whiteLuminance = number(po.value("whiteLuminance"), path, "whiteLuminance");
        preset.blackLuminance = number(po.value("blackLuminance"), path, "blackLuminance");
        // Black may be exactly 0, but white must be strictly greater, so a preset with 0 for both
        // is refused.
        if (preset.blackLuminance < 0.0 || preset.whiteLuminance <= preset.blackLuminance)
            fail(path, "a preset needs white above black luminance");
        p.presets.push_back(preset);
    }
    if (p.presets.empty())
        fail(path, "a display needs at least one preset");
    return d;
}

} // namespace

// Reads the file under the size limit and leaves the content to parseWorldFile, to which the path
// matters only for messages. The specs own their data, so nothing refers to file.bytes after the
// return.
std::vector<VirtualDisplaySpec> loadWorldFile(const std::string& path)
{
    const qfolders::UserFile file = qfolders::readUserFile(path, qworld::kMaxWorldFileBytes);
    if (!file.ok())
        fail(path, qfolders::userFileStatusText(file.status));
    return parseWorldFile(file.bytes, path);
}

std::vector<VirtualDisplaySpec> parseWorldFile(std::string_view bytes, const std::string& path)
{
    // Checked here as well because this function can be called with bytes that did not come
    // through loadWorldFile. It has to come before the size is cast to int.
    if (bytes.size() > qworld::kMaxWorldFileBytes)
        fail(path, qfolders::userFileStatusText(qfolders::UserFileStatus::TooLarge));
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<int>(bytes.size())), &error);
    if (doc.isNull())
        fail(path, error.errorString().toStdString());
    // A root that is no object, or a "displays" that is no array, ends up as an empty array and
    // gets the message below.
    const QJsonArray displays = doc.object().value("displays").toArray();
    if (displays.isEmpty())
        fail(path, "describes no display");
    std::vector<VirtualDisplaySpec> specs;
    // The specs keep the order of the file. One bad entry throws, so a world is loaded whole or
    // not at all.
    for (int i = 0; i < displays.size(); ++i)
        specs.push_back(parseDisplay(displays[i].toObject(), i, path));
    return specs;
}

} // namespace qdisplay
