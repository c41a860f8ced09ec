/*
 * Collects the facts of one display into optional fields and turns the present ones into a text
 * report. A screen's display id leads to the display's facts and its mode, from which the numbers,
 * manufacturer and sizes are filled in. The model name comes separately through SetDisplayName, so
 * a caller who wants that line calls both before ReportText or PrintResult. The path of the
 * machine model file is state shared by the whole process and guarded by a mutex.
 */
#include "plugins/calibration/display/MonitorInfo.h"

#include "plugins/calibration/display/DeviceIterator2.h"
#include "plugins/calibration/display/DisplayDescriptor.h"
#include "plugins/calibration/display/PlatformAccess.h"
#include "plugins/calibration/util/PluginUtils.h"

#include "platform/display/DisplayServices.h"
#include "platform/folders/Folders.h"
#include "platform/text/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace curvant {

// Constant data: in place as soon as the plug-in is loaded.
const std::array<ManufacturerName, 64> manuDict = {{
    {"AAC", "AcerView"},
    {"ACR", "Acer"},
    {"AOC", "AOC"},
    {"AIC", "AG Neovo"},
    {"APP", "Apple Computer"},
    {"AST", "AST Research"},
    {"AUO", "Asus"},
    {"BNQ", "BenQ"},
    {"CMO", "Acer"},
    {"CPL", "Compal"},
    {"CPQ", "Compaq"},
    {"CPT", "Chunghwa Pciture Tubes, Ltd."},
    {"CTX", "CTX"},
    {"DEC", "DEC"},
    {"DEL", "Dell"},
    {"DPC", "Delta"},
    {"DWE", "Daewoo"},
    {"EIZ", "EIZO"},
    {"ELS", "ELSA"},
    {"ENC", "EIZO"},
    {"EPI", "Envision"},
    {"FCM", "Funai"},
    {"FUJ", "Fujitsu"},
    {"FUS", "Fujitsu-Siemens"},
    {"GSM", "LG Electronics"},
    {"GWY", "Gateway 2000"},
    {"HEI", "Hyundai"},
    {"HIT", "Hitachi"},
    {"HSL", "Hansol"},
    {"HTC", "Hitachi/Nissei"},
    {"HWP", "Hewlett-Packard"},
    {"IBM", "IBM"},
    {"ICL", "Fujitsu ICL"},
    {"IVM", "Iiyama"},
    {"KDS", "Korea Data Systems"},
    {"LEN", "Lenovo"},
    {"LGD", "Asus"},
    {"LPL", "Fujitsu"},
    {"MAX", "Belinea"},
    {"MEI", "Panasonic"},
    {"MEL", "Mitsubishi Electronics"},
    {"MS_", "Panasonic"},
    {"NAN", "Nanao"},
    {"NEC", "NEC"},
    {"NOK", "Nokia Display Products"},
    {"NVD", "Fujitsu"},
    {"OPT", "Optoma"},
    {"PHL", "Philips"},
    {"REL", "Relisys"},
    {"SAN", "Samsung"},
    {"SAM", "Samsung"},
    {"SBI", "Smarttech"},
    {"SGI", "SGI"},
    {"SNY", "Sony"},
    {"SRC", "Shamrock"},
    {"SUN", "Sun Microsystems"},
    {"SEC", "Hewlett-Packard"},
    {"TAT", "Tatung"},
    {"TOS", "Toshiba"},
    {"TSB", "Toshiba"},
    {"VSC", "ViewSonic"},
    {"ZCM", "Zenith"},
    {"UNK", "Unknown"},
    {"_YV", "Fujitsu"},
}};

namespace {

constexpr const char* kDefaultMachineModelFile = "/sys/class/dmi/id/product_name";

std::mutex gModelFileMutex;
std::string gModelFile = kDefaultMachineModelFile;

// Shows a value in decimal and hexadecimal, so 4268 becomes "4268 (0x10AC)". The labels in use are
// about 20 characters and a 32-bit value adds at most 23, well within the buffer.
std::string numberLine(const char* label, uint32_t value)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s%u (0x%X)", label, value, value);
    return text;
}

std::string dimensions(int32_t width, int32_t height)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d X %d", int(width), int(height));
    return text;
}

std::string numberText(double v)
{
    return qascii::generalText(v, 15);
}

} // namespace

void SetMachineModelFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gModelFileMutex);
    gModelFile = path.empty() ? kDefaultMachineModelFile : path;
}

DisplayInfoDictionary IODisplayCreateInfoDictionary(uint32_t displayId)
{
    DisplayInfoDictionary info;
    const auto d = Displays().displayById(displayId);
    if (!d)
        return info;
    const qdisplay::EdidFacts facts = qdisplay::parseEdid(d->edid);
    if (facts.valid) {
        info.DisplayVendorID = int32_t(facts.vendorId);
        info.DisplayProductID = int32_t(facts.modelId);
        if (facts.serialNumber != 0)
            info.DisplaySerialNumber = int32_t(facts.serialNumber);
        // A product name of "UNKNOWN" counts as no name: the list stays empty and DisplayNameForID
        // answers "UNKNOWN" without starting the device-profile walk.
        if (facts.productName != "UNKNOWN")
            info.DisplayProductName.emplace_back("en_US", facts.productName);
    }
    return info;
}

std::optional<DisplayMode> CGDisplayCopyDisplayMode(uint32_t displayId)
{
    const auto d = Displays().displayById(displayId);
    if (!d)
        return std::nullopt;
    DisplayMode mode;
    mode.width = mode.pixelWidth = d->bounds.width;
    mode.height = mode.pixelHeight = d->bounds.height;
    return mode;
}

std::string MonitorInfo::DisplayNameUsingColorSync(const std::string& uuid) const
{
    // With no limit passed, the call can block for up to kWaitLimit, 10 seconds.
    return device_iterator2::instance().DisplayNameUsingColorSync(uuid);
}

std::string MonitorInfo::DisplayNameForID(uint32_t displayId, const DisplayInfoDictionary& info) const
{
    // This test must come first because front() on an empty vector is undefined. Only an existing
    // but empty first name reaches the slower walk at the end; later names in the list are not
    // looked at.
    if (info.DisplayProductName.empty())
        return "UNKNOWN";
    if (!info.DisplayProductName.front().second.empty())
        return info.DisplayProductName.front().second;
    return DisplayNameUsingColorSync(CGDisplayCreateUUIDFromDisplayID(displayId));
}

std::optional<std::string> MonitorInfo::DisplayAdapterForID(uint32_t) const
{
    // The display services carry no adapter model to search for.
    return std::nullopt;
}

std::optional<std::string> MonitorInfo::GetManufactureID()
{
    std::string path;
    {
        // Only the copy is made under the lock; the file is read after it is released, so a slow
        // read does not block SetMachineModelFile.
        std::lock_guard<std::mutex> lock(gModelFileMutex);
        path = gModelFile;
    }
    // The first line names the model; a longer file is not a model file.
    const qfolders::UserFile file = qfolders::readUserFile(path, 64 * 1024);
    if (!file.ok() || file.bytes.empty())
        return std::nullopt;
    // Without a newline, find gives npos and the whole text is taken. The cut comes before the
    // trimming, so blanks that the cut leaves at the end are removed as well.
    std::string line = file.bytes.substr(0, file.bytes.find('\n'));
    line = cutUtf8(line, 255);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return line;
}

std::optional<std::string> MonitorInfo::GetManufactureName(uint32_t vendor)
{
    // The low 16 bits pack three letters of 5 bits each, 1 for A to 26 for Z. Example: 0x10AC
    // splits into 4, 5 and 12, which gives "DEL" and finds "Dell". The cast drops higher bits.
    const uint16_t v = uint16_t(vendor);
    const int letters[3] = {(v >> 10) & 31, (v >> 5) & 31, v & 31};
    std::string code;
    for (int letter : letters) {
        // The values 0 and 27 to 31 also fit in 5 bits but are no letters, so such a number has no
        // manufacturer.
        if (letter < 1 || letter > 26)
            return std::nullopt;
        code += char('A' + letter - 1);
    }
    for (const ManufacturerName& entry : manuDict)
        if (code == entry.code)
            return std::string(entry.name);
    return std::nullopt;
}

void MonitorInfo::GetInformation(const qdisplay::DisplayInfo& display, const DisplayMode& mode)
{
    pid = uint16_t(display.modelId);
    vid = display.vendorId;
    serialNumber = display.serialNumber;
    manufacture = GetManufactureName(display.vendorId);
    uiSize = dimensions(mode.width, mode.height);
    displaySize = dimensions(mode.pixelWidth, mode.pixelHeight);
    // A mode without a depth leaves colorBit as it was, whereas the other fields set here are
    // overwritten on each call.
    if (mode.bitsPerPixel)
        colorBit = *mode.bitsPerPixel;
    refreshRate = mode.refreshRate;
}

void MonitorInfo::GetInformation(const ScreenDescription& screen)
{
    if (!screen.NSScreenNumber)
        return;
    const auto display = Displays().displayById(*screen.NSScreenNumber);
    const auto mode = CGDisplayCopyDisplayMode(*screen.NSScreenNumber);
    // The two lookups are separate, so the display can vanish between them; unless both succeed,
    // the fields keep their earlier values.
    if (display && mode)
        GetInformation(*display, *mode);
}

void MonitorInfo::SetDisplayName(const std::string& text)
{
    // A built-in panel takes the machine's model instead; when that cannot be read, modelName is
    // emptied and the report drops its line.
    if (CFStringContains(text, "Built-in Retina"))
        modelName = GetManufactureID();
    else
        modelName = text;
}

std::string MonitorInfo::ReportText() const
{
    std::vector<std::string> lines;
    if (modelName)
        lines.push_back("\tModel Identifier : " + *modelName);
    if (modelAdapter)
        lines.push_back("\tAdapter          : " + *modelAdapter);
    if (vid)
        lines.push_back(numberLine("\tVendorID         : ", *vid));
    if (pid)
        lines.push_back(numberLine("\tProductID        : ", *pid));
    if (serialNumber)
        lines.push_back(numberLine("\tSerial Number    : ", *serialNumber));
    lines.push_back("\tManufacture      : " + manufacture.value_or(std::string()));
    if (manuWeek && manuYear)
        lines.push_back("\tManufacture Date : Week " + std::to_string(*manuWeek) + " / " + std::to_string(*manuYear));
    if (displaySize)
        lines.push_back("\tResolution       : " + *displaySize);
    if (uiSize)
        lines.push_back("\tUI Looks like    : " + *uiSize);
    if (colorBit)
        lines.push_back("\tBitsPerPixel     : " + std::to_string(*colorBit));
    if (dpi)
        lines.push_back("\tDisplay DPI      : " + numberText(*dpi));
    if (refreshRate) {
        char text[64];
        // The rate is rounded to whole hertz, so 59.94 prints as "60 Hz".
        std::snprintf(text, sizeof text, "\tRefresh Rate     : %.0f Hz", *refreshRate);
        lines.push_back(text);
    }
    lines.push_back("\n");
    std::string report;
    for (const std::string& line : lines)
        report += line + "\n";
    return report;
}

void MonitorInfo::PrintResult() const
{
    std::fputs(ReportText().c_str(), stdout);
    // Flushed so that the report appears at once even when standard output is buffered, as it
    // usually is for a pipe or a file.
    std::fflush(stdout);
}

} // namespace curvant
