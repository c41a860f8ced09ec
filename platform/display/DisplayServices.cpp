/*
 * Holds what the display back ends share: rectangle tests, gamma table resampling, display naming
 * from EDID bytes, EDID reading and building, and the lookups and table calls of DisplayServices.
 * Those calls are built on a few virtual ones: lookups scan activeDisplays(), and table calls go
 * through hardwareRamp(), hardwareGammaSize() and loadHardwareRamp(). A table to load is checked
 * first, then resampled to the hardware size and handed to the back end. The process-wide back
 * end, created on first use, is the only mutable state kept here. The panel helpers at the end are
 * pure arithmetic.
 */
#include "platform/display/DisplayServices.h"

#include "platform/display/DisplayBackends.h"
#include "platform/display/EdidBlock.h"

#include "platform/world/World.h"

#include <QByteArray>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace qdisplay {

// ---- Rect --------------------------------------------------------------------

bool Rect::contains(double px, double py) const
{
    // right() and bottom() add in 64 bits, so a rectangle near the int32 limit does not wrap. A
    // NaN coordinate fails the comparisons and counts as outside.
    return !isEmpty() && px >= x && px < double(right()) && py >= y && py < double(bottom());
}

int64_t Rect::intersectionArea(const Rect& other) const
{
    const int64_t left = std::max<int64_t>(x, other.x);
    const int64_t top = std::max<int64_t>(y, other.y);
    const int64_t r = std::min(right(), other.right());
    const int64_t b = std::min(bottom(), other.bottom());
    // Must come before the product: for rectangles apart on both axes the two differences are
    // negative and would multiply to a positive area. Touching edges and empty rectangles also end
    // here.
    if (r <= left || b <= top)
        return 0;
    return (r - left) * (b - top);
}

bool Rect::intersects(const Rect& other) const
{
    return intersectionArea(other) > 0;
}

// ---- Gamma tables ------------------------------------------------------------

GammaTable GammaTable::identity(std::size_t size)
{
    // At least two entries, since the step below divides by size - 1. With 256 entries the step is
    // 65535 / 255 = 257, so entry 128 holds 32896.
    size = std::max<std::size_t>(size, 2);
    GammaTable t;
    t.red.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        t.red[i] = uint16_t(std::lround(double(i) * 65535.0 / double(size - 1)));
    t.green = t.red;
    t.blue = t.red;
    return t;
}

bool GammaTable::isValid() const
{
    return red.size() >= 2 && green.size() == red.size() && blue.size() == red.size();
}

namespace {

// Needs a non-empty channel, since in.size() - 1 would wrap on an empty one; resample() checks the
// table first.
std::vector<uint16_t> resampleChannel(const std::vector<uint16_t>& in, std::size_t size)
{
    if (in.size() == size)
        return in;
    std::vector<uint16_t> out(size);
    const std::size_t last = in.size() - 1;
    for (std::size_t j = 0; j < size; ++j) {
        // Spreads the outputs so that first and last entries map onto each other. From 3 entries
        // to 5 the positions are 0, 0.5, 1, 1.5 and 2, so {0, 100, 400} becomes {0, 50, 100, 250,
        // 400}.
        const double pos = size > 1 ? double(j) * double(last) / double(size - 1) : 0.0;
        const std::size_t i0 = std::min<std::size_t>(std::size_t(pos), last);
        // At the last output i0 is already the last entry; without the limit i1 would read past
        // the end.
        const std::size_t i1 = std::min(i0 + 1, last);
        const double frac = pos - double(i0);
        const double v = double(in[i0]) + (double(in[i1]) - double(in[i0])) * frac;
        out[j] = uint16_t(std::clamp(std::lround(v), 0L, 65535L));
    }
    return out;
}

uint16_t toLevel(float v)
{
    if (!(v > 0.0f)) // also NaN
        return 0;
    if (v >= 1.0f)
        return 65535;
    // Rounds to nearest, halves upwards: 0.5 gives 32767.5 and so 32768.
    return uint16_t(std::lround(double(v) * 65535.0));
}

} // namespace

GammaTable resample(const GammaTable& table, std::size_t size)
{
    size = std::max<std::size_t>(size, 2);
    if (!table.isValid())
        return GammaTable::identity(size);
    return {resampleChannel(table.red, size), resampleChannel(table.green, size),
            resampleChannel(table.blue, size)};
}

// ---- Identity ------------------------------------------------------------------

namespace {

// Our own namespaces for display UUIDs; any fixed values work as long as they never
// change. The second keeps a monitor's UUID apart from any connector's.
const QUuid kDisplayNamespace("{6f1c2a5e-93b4-4c0d-8e21-5a7d3f90b6c4}");
const QUuid kMonitorNamespace("{b3d8e0f4-27a1-4c6e-9d53-18f2a6c4e07b}");

QUuid nameUuid(const std::vector<uint8_t>& edid, const std::string& outputName)
{
    QByteArray name(reinterpret_cast<const char*>(edid.data()), int(edid.size()));
    // Marks where the EDID ends and the connector name starts, so that moving a byte from one to
    // the other changes the hash. It is added for an empty EDID too; changing it would change
    // every UUID made here.
    name.append('\0');
    name.append(outputName.data(), int(outputName.size()));
    return QUuid::createUuidV5(kDisplayNamespace, name);
}

} // namespace

std::string displayUuid(const std::vector<uint8_t>& edid, const std::string& outputName)
{
    QString text = nameUuid(edid, outputName).toString(QUuid::WithoutBraces);
    return text.toUpper().toStdString();
}

uint32_t displayId(const std::vector<uint8_t>& edid, const std::string& outputName)
{
    // The id is the UUID's first 32 bits, so it normally matches the first eight hex digits of
    // displayUuid(). Zero is replaced because it is never a display's id: clearShown() takes it to
    // mean every display.
    const uint32_t id = nameUuid(edid, outputName).data1;
    return id != 0 ? id : 1;
}

namespace {

QUuid edidUuid(const std::vector<uint8_t>& edid)
{
    return QUuid::createUuidV5(kMonitorNamespace,
                               QByteArray(reinterpret_cast<const char*>(edid.data()), int(edid.size())));
}

} // namespace

std::string monitorUuid(const std::vector<uint8_t>& edid)
{
    return edidUuid(edid).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

uint32_t monitorId(const std::vector<uint8_t>& edid)
{
    const uint32_t id = edidUuid(edid).data1;
    return id != 0 ? id : 1;
}

std::string messageName(const DisplayInfo& display)
{
    // "UNKNOWN" is what EdidFacts holds when no name was read. Without a connector name, as in the
    // virtual world, it is returned as it is.
    if ((display.productName.empty() || display.productName == "UNKNOWN") && !display.outputName.empty())
        return display.outputName;
    return display.productName;
}

// Needs the whole list in one call, because a display's key depends on the others: the same
// monitor is keyed by EDID alone when single, and by EDID and connector while an identical one is
// listed.
void identifyDisplays(std::vector<DisplayInfo>& displays, const std::vector<std::string>& outputNames)
{
    for (std::size_t i = 0; i < displays.size(); ++i) {
        DisplayInfo& d = displays[i];
        // A list of names that is too short gives "". The conditional makes a temporary string,
        // which the reference keeps alive for this pass of the loop.
        const std::string& output = i < outputNames.size() ? outputNames[i] : std::string();
        // Compares addresses so that a display is not its own twin. Each of two identical monitors
        // finds the other, so both get connector-based keys.
        const bool twin = std::any_of(displays.begin(), displays.end(),
                                      [&](const DisplayInfo& other) { return &other != &d && other.edid == d.edid; });
        d.formerUuid = displayUuid(d.edid, output);
        if (d.edid.empty() || twin) {
            d.id = displayId(d.edid, output);
            d.uuid = d.formerUuid;
        } else {
            d.id = monitorId(d.edid);
            d.uuid = monitorUuid(d.edid);
        }
    }
}

// ---- EDID ----------------------------------------------------------------------

namespace {

constexpr uint8_t kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kEdidBlock = 128;

} // namespace

EdidFacts parseEdid(const std::vector<uint8_t>& edid)
{
    EdidFacts facts;
    // The size test must come first: the header comparison and the checksum loop read from the
    // vector without checking.
    if (edid.size() < kEdidBlock || !std::equal(std::begin(kEdidHeader), std::end(kEdidHeader), edid.begin()))
        return facts;
    unsigned sum = 0;
    for (std::size_t i = 0; i < kEdidBlock; ++i)
        sum += edid[i];
    // The checksum byte is chosen so that the 128 bytes add up to a multiple of 256. Extension
    // blocks after the first are not checked.
    if (sum % 256 != 0)
        return facts;

    facts.valid = true;
    const EdidBlock block = decodeEdidBlock(edid);
    facts.vendorId = block.manufacturerWord;
    // The word packs three 5-bit letters with A as 1, the first letter highest. 0x458F splits into
    // 17, 12 and 15, giving "QLO"; 0 and 27 to 31 have no letter and give '?'.
    for (int shift : {10, 5, 0}) {
        const int letter = (facts.vendorId >> shift) & 0x1F;
        facts.vendorCode += (letter >= 1 && letter <= 26) ? char('A' + letter - 1) : '?';
    }
    facts.modelId = block.productCode;
    facts.serialNumber = block.serialNumber;
    // The name is shown and written into files: only printable ASCII is kept as it is.
    std::string name;
    // Bytes from 0x80 up become '?' whether char is signed or not: as negative values they fail
    // the first test, as positive ones the second.
    for (char c : block.name)
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // A name that was empty or all spaces leaves the default "UNKNOWN" in place.
    if (!name.empty())
        facts.productName = name;
    return facts;
}

std::vector<uint8_t> buildEdid(const std::string& vendorCode, uint16_t productCode, uint32_t serial,
                               const std::string& productName, int widthMm, int heightMm)
{
    if (vendorCode.size() != 3)
        throw std::invalid_argument("an EDID vendor code has three letters");
    std::vector<uint8_t> e(kEdidBlock, 0);
    std::copy(std::begin(kEdidHeader), std::end(kEdidHeader), e.begin());
    uint16_t vendor = 0;
    for (char c : vendorCode) {
        if (c < 'A' || c > 'Z')
            throw std::invalid_argument("an EDID vendor code is upper-case letters");
        // Makes room for five bits per letter, the reverse of the split in parseEdid().
        vendor = uint16_t((vendor << 5) | (c - 'A' + 1));
    }
    // The vendor word is stored high byte first, while the product code and serial go low byte
    // first: product 0x1234 is stored as 0x34, 0x12.
    e[8] = uint8_t(vendor >> 8);
    e[9] = uint8_t(vendor);
    e[10] = uint8_t(productCode);
    e[11] = uint8_t(productCode >> 8);
    for (int i = 0; i < 4; ++i)
        e[12 + i] = uint8_t(serial >> (8 * i));
    e[16] = 1;  // week of manufacture
    e[17] = 33; // 1990 + 33
    e[18] = 1;  // EDID 1.4
    e[19] = 4;
    e[20] = 0xA5; // digital, 8 bits per colour, DisplayPort
    // Millimetres rounded to whole centimetres, limited to what one byte holds: 344 gives 34 and
    // 345 gives 35.
    e[21] = uint8_t(std::clamp((widthMm + 5) / 10, 0, 255));
    e[22] = uint8_t(std::clamp((heightMm + 5) / 10, 0, 255));
    e[23] = 120; // gamma 2.2
    e[24] = 0x06; // sRGB default colour space, preferred timing in descriptor 1

    // Descriptor 1 stays a zeroed placeholder timing; descriptor 2 names the product,
    // descriptor 3 holds the serial as text, descriptor 4 is a dummy.
    auto text = [&](std::size_t off, uint8_t tag, const std::string& s) {
        e[off + 3] = tag;
        // Text shorter than 13 characters ends with a line feed and is padded with spaces: "Name"
        // takes four bytes, then 0x0A, then eight spaces. A text of 13 or more fills the field and
        // has no terminator.
        std::size_t n = std::min<std::size_t>(s.size(), 13);
        for (std::size_t i = 0; i < 13; ++i)
            e[off + 5 + i] = i < n ? uint8_t(s[i]) : (i == n ? 0x0A : 0x20);
    };
    text(72, 0xFC, productName);
    text(90, 0xFF, std::to_string(serial));
    e[108 + 3] = 0x10;

    unsigned sum = 0;
    for (std::size_t i = 0; i < kEdidBlock - 1; ++i)
        sum += e[i];
    // Must be written last, as it covers all bytes before it. A sum of 1000 leaves 232, so the
    // byte is 24 and the total 1024; the outer remainder turns 256 into 0 when the sum is already
    // a multiple.
    e[kEdidBlock - 1] = uint8_t((256 - sum % 256) % 256);
    return e;
}

// ---- DisplayServices ---------------------------------------------------------------

DisplayServices::~DisplayServices() = default;

DisplayChangeWatch::~DisplayChangeWatch() = default;

std::unique_ptr<DisplayChangeWatch> DisplayServices::watchChanges(DisplayChangeHandler)
{
    return nullptr;
}

DisplayServices& DisplayServices::instance()
{
    static std::once_flag once;
    static std::unique_ptr<DisplayServices> services;
    // Threads that arrive during creation wait for it to finish. If creation throws, the flag
    // stays unset and the next call tries again.
    std::call_once(once, [] {
        if (qworld::isVirtual()) {
            services = createVirtual(qworld::worldFile(), qworld::stateDir());
        } else {
            services = createRandR();
            if (!services)
                services = detail::createDisconnectedRandR();
        }
    });
    return *services;
}

std::optional<DisplayInfo> DisplayServices::displayById(uint32_t id)
{
    for (auto& d : activeDisplays())
        if (d.id == id)
            return d;
    return std::nullopt;
}

std::optional<DisplayInfo> DisplayServices::displayByUuid(const std::string& uuid)
{
    // Matches uuid only, with exact case; a key from an older record has to be compared with
    // formerUuid by the caller.
    for (auto& d : activeDisplays())
        if (d.uuid == uuid)
            return d;
    return std::nullopt;
}

std::optional<DisplayInfo> DisplayServices::mainDisplay()
{
    auto all = activeDisplays();
    if (all.empty())
        return std::nullopt;
    // Relies on activeDisplays() listing the main display first; isMain is not consulted.
    return all.front();
}

std::vector<uint32_t> DisplayServices::displaysAtPoint(double x, double y)
{
    std::vector<uint32_t> ids;
    // A point on the edge between two neighbours belongs to one of them, while overlapping
    // displays are all listed.
    for (auto& d : activeDisplays())
        if (d.bounds.contains(x, y))
            ids.push_back(d.id);
    return ids;
}

std::vector<uint32_t> DisplayServices::displaysInRect(const Rect& rect)
{
    std::vector<uint32_t> ids;
    for (auto& d : activeDisplays())
        if (d.bounds.intersects(rect))
            ids.push_back(d.id);
    return ids;
}

std::optional<GammaTable> DisplayServices::gammaTable(uint32_t id)
{
    auto ramp = hardwareRamp(id);
    if (!ramp)
        return std::nullopt;
    return resample(*ramp, GammaTable::kSize);
}

int DisplayServices::setGammaTable(uint32_t id, const GammaTable& table)
{
    // Checked before the id, so a malformed table is reported as such even for an unknown display.
    if (!table.isValid())
        return kDisplayIllegalArgument;
    const int size = hardwareGammaSize(id);
    // A size of 0 covers both an unknown display and one without a ramp; the lookup tells the two
    // apart.
    if (size <= 0)
        return displayById(id) ? kDisplayNoGamma : kDisplayNotFound;
    // The back end accepts only a ramp of exactly its own size, which the resampling guarantees.
    return loadHardwareRamp(id, resample(table, std::size_t(size)));
}

int DisplayServices::setTransferTable(uint32_t id, const TransferTable& table)
{
    const std::size_t n = table.red.size();
    if (n < 2 || table.green.size() != n || table.blue.size() != n)
        return kDisplayIllegalArgument;
    GammaTable levels;
    for (auto [in, out] : {std::pair{&table.red, &levels.red}, {&table.green, &levels.green},
                           {&table.blue, &levels.blue}}) {
        out->reserve(n);
        for (float v : *in)
            out->push_back(toLevel(v));
    }
    return setGammaTable(id, levels);
}

std::optional<TransferTable> DisplayServices::transferTable(uint32_t id, std::size_t count)
{
    auto ramp = hardwareRamp(id);
    // Fewer than two points are refused here, since resample() would raise the size to 2 and
    // answer more entries than asked for.
    if (!ramp || count < 2)
        return std::nullopt;
    // Resampling works on 16-bit levels, so the floats returned are steps of 1/65535.
    const GammaTable t = resample(*ramp, count);
    TransferTable out;
    for (auto [in, o] : {std::pair{&t.red, &out.red}, {&t.green, &out.green}, {&t.blue, &out.blue}}) {
        o->reserve(count);
        for (uint16_t v : *in)
            o->push_back(float(double(v) / 65535.0));
    }
    return out;
}

// ---- Panel helpers -------------------------------------------------------------------

double brightnessFactor(double brightness)
{
    const double b = std::clamp(brightness, 0.0, 100.0);
    // Linear from 0.1 at setting 0 to 1.0 at 100; setting 50 gives 0.55.
    return 0.1 + 0.9 * b / 100.0;
}

int uniformityCell(const Rect& bounds, double x, double y)
{
    // Also rules out a zero width or height before the divisions below.
    if (!bounds.contains(x, y))
        return -1;
    // On a display 1920 wide, offsets 0 to 639 fall in column 0 and 640 starts column 1. The limit
    // of 2 keeps a product rounded up to 3 inside the grid.
    const int col = std::min(2, int((x - bounds.x) * 3.0 / bounds.width));
    const int row = std::min(2, int((y - bounds.y) * 3.0 / bounds.height));
    return row * 3 + col;
}

std::array<double, 9> rgbToXyzMatrix(const Chromaticity& red, const Chromaticity& green,
                                     const Chromaticity& blue, const Chromaticity& white)
{
    // Turns a chromaticity into XYZ with Y = 1. Its y must not be 0, as it is the divisor.
    auto col = [](const Chromaticity& c) { return std::array<double, 3>{c.x / c.y, 1.0, (1 - c.x - c.y) / c.y}; };
    const auto r = col(red), g = col(green), b = col(blue), w = col(white);
    const double m[9] = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    // Solve m * s = w for the channel scales by Cramer's rule.
    auto det3 = [](const double* a) {
        return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
               a[2] * (a[3] * a[7] - a[4] * a[6]);
    };
    const double d = det3(m);
    std::array<double, 3> s{};
    // Each scale is the determinant with that primary's column replaced by white, divided by d. As
    // the middle row of m is all ones, the scales are the primaries' shares of white's luminance
    // and add up to 1.
    for (int c = 0; c < 3; ++c) {
        double t[9];
        std::copy(std::begin(m), std::end(m), t);
        for (int row = 0; row < 3; ++row)
            t[row * 3 + c] = w[row];
        // Primaries on one line give d = 0 and no solution; the scales, and so the whole matrix,
        // are then zero.
        s[c] = d != 0.0 ? det3(t) / d : 0.0;
    }
    std::array<double, 9> out{};
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            out[row * 3 + c] = m[row * 3 + c] * s[c];
    return out;
}

VirtualWorld::~VirtualWorld() = default;

// The default for a back end whose listing cannot fail; one that can must override this to report
// kDisplayFailure and leave out untouched.
int DisplayServices::listActiveDisplays(std::vector<DisplayInfo>& out)
{
    out = activeDisplays();
    return kDisplaySuccess;
}

} // namespace qdisplay
