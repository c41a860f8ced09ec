#pragma once
// Facts about one display (name, vendor, product and serial numbers, manufacturer,
// resolution in pixels and in points, colour depth, refresh rate) gathered from the
// display services and printed as a short text report. Nothing in the plug-in makes
// one; it is a diagnostic.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qdisplay {
struct DisplayInfo;
}

namespace curvant {

// Three-letter display manufacturer codes (the letters of the EDID manufacturer id)
// and the manufacturer names the report shows for them.
struct ManufacturerName {
    const char* code;
    const char* name;
};
extern const std::array<ManufacturerName, 64> manuDict;

// What the display services say about a display, by the keys of a display
// information dictionary. Vendor and product are absent for a display without EDID.
struct DisplayInfoDictionary {
    std::optional<int32_t> DisplayVendorID;
    std::optional<int32_t> DisplayProductID;
    std::optional<int32_t> DisplaySerialNumber;
    // Names by locale, in order.
    std::vector<std::pair<std::string, std::string>> DisplayProductName;
};
DisplayInfoDictionary IODisplayCreateInfoDictionary(uint32_t displayId);

// A screen as a window system describes it: the display id under "NSScreenNumber".
struct ScreenDescription {
    std::optional<uint32_t> NSScreenNumber;
};

// A display's current mode. Sizes in points and in pixels; refresh rate in hertz, 0
// when the display does not tell; bits per pixel only where the mode says.
struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    double refreshRate = 0.0;
    std::optional<int32_t> bitsPerPixel;
};
// The display services give the bounds only: pixels and points alike, no depth,
// refresh rate 0. None for an unknown display.
std::optional<DisplayMode> CGDisplayCopyDisplayMode(uint32_t displayId);

// Where the machine's model name is read: /sys/class/dmi/id/product_name unless
// replaced ("" restores it).
void SetMachineModelFile(const std::string& path);

class MonitorInfo {
public:
    std::optional<std::string> modelName;
    std::optional<std::string> modelAdapter;
    std::optional<std::string> displaySize;
    std::optional<std::string> uiSize;
    std::optional<std::string> manufacture;
    std::optional<uint32_t> vid;
    std::optional<uint16_t> pid;
    std::optional<uint32_t> serialNumber;
    std::optional<int32_t> manuWeek;
    std::optional<int32_t> manuYear;
    std::optional<int32_t> colorBit;
    std::optional<double> dpi;
    std::optional<double> refreshRate;

    // The name the device-profile walk gives the display ("UNKNOWN" when none).
    std::string DisplayNameUsingColorSync(const std::string& uuid) const;
    // The first localized product name; "UNKNOWN" when there are none; the walk's
    // name when the first is empty.
    std::string DisplayNameForID(uint32_t displayId, const DisplayInfoDictionary& info) const;
    // The graphics adapter's model; none where the display services do not know it.
    std::optional<std::string> DisplayAdapterForID(uint32_t displayId) const;
    // The machine's model name; none when it cannot be read or is empty.
    static std::optional<std::string> GetManufactureID();
    // The manufacturer of an EDID vendor number; none when its letters are not known.
    static std::optional<std::string> GetManufactureName(uint32_t vendor);

    // The facts of the display whose id the description holds; nothing for none.
    void GetInformation(const ScreenDescription& screen);
    // The same from a display's facts and current mode.
    void GetInformation(const qdisplay::DisplayInfo& display, const DisplayMode& mode);
    // The text, or the machine's model name when the text names a "Built-in Retina"
    // panel.
    void SetDisplayName(const std::string& text);

    // The report: one line per present field (the manufacturer line always), then an
    // empty line.
    std::string ReportText() const;
    // Writes the report to standard output.
    void PrintResult() const;
};

} // namespace curvant
