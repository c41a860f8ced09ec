#pragma once
// The machine's displays: identification, bounds and the video card's gamma
// (transfer) tables. Two back ends stand side by side behind one interface:
//   - X11RandRDisplays.cpp talks to the X server through RandR (outputs that drive
//     a CRTC, their EDID property and the CRTC gamma ramps);
//   - VirtualDisplays.cpp serves the virtual world: displays described by a world
//     file (or the built-in two-display world) with a panel model that turns what a
//     window shows into emitted light, so that simulated colorimeters can measure it.
// DisplayServices::instance() picks the back end from qworld::isVirtual().
//
// Coordinates are global screen coordinates in pixels, y growing downwards, the
// main display's top-left corner at (0, 0).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qdisplay {

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    int64_t right() const { return int64_t(x) + width; }
    int64_t bottom() const { return int64_t(y) + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Half-open: the right and bottom edges belong to the neighbour.
    bool contains(double px, double py) const;
    bool intersects(const Rect& other) const;
    int64_t intersectionArea(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

struct DisplayInfo {
    uint32_t id = 0;          // stable for an output across runs; never 0
    std::string uuid;         // 36 upper-case characters, 8-4-4-4-12
    Rect bounds;
    uint32_t vendorId = 0;    // EDID manufacturer id, as the 16-bit big-endian word
    uint32_t modelId = 0;     // EDID product code
    uint32_t serialNumber = 0;
    std::string productName;  // the EDID's display-name descriptor, or "UNKNOWN"
    std::vector<uint8_t> edid;
    bool isMain = false;
    // The UUID earlier versions gave the display, of its EDID and its connector
    // together: stores and records written by them name the display by it. The same
    // as uuid where the connector is still part of the key.
    std::string formerUuid;
    // The connector (the RandR output's name, "HDMI-1", "XWAYLAND0"); "" in the
    // virtual world.
    std::string outputName;
};

// The display's name in what the user reads: the EDID's name, else its connector,
// so that two displays without an EDID name (every Xwayland output, Xvfb's) are
// told apart. Records and stores keep their own names.
std::string messageName(const DisplayInfo& display);

// One display's transfer curves: entry i maps input level i / (n - 1) to the
// output level value / 65535. The services' own form has 256 entries per channel.
struct GammaTable {
    std::vector<uint16_t> red;
    std::vector<uint16_t> green;
    std::vector<uint16_t> blue;

    static constexpr std::size_t kSize = 256;
    static GammaTable identity(std::size_t size = kSize);
    std::size_t size() const { return red.size(); }
    // Three channels of the same size, at least 2 entries.
    bool isValid() const;
    bool operator==(const GammaTable&) const = default;
};

// The table resampled to `size` entries by linear interpolation over the input
// range, rounded to the nearest 16-bit value. An invalid table gives the identity.
GammaTable resample(const GammaTable& table, std::size_t size);

// The same curves in floating point, as the plug-in's loader hands them over.
// Values outside 0..1 are clamped when loaded: the hardware holds 16-bit levels.
struct TransferTable {
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
};

// Status of the table operations. 0 is success; the others are this layer's own.
enum DisplayStatus : int {
    kDisplaySuccess = 0,
    kDisplayFailure = 1000,          // the server or the state file refused
    kDisplayIllegalArgument = 1001,  // a table of mismatched or too few entries
    kDisplayNotFound = 1002,         // no active display has that id
    kDisplayNoGamma = 1003,          // the display has no gamma ramp to load
};

// A stable name-based UUID (SHA-1, RFC 4122 version 5) of an EDID and an output
// name, in upper case. The same display on the same connector always gets the same
// UUID; an EDID-less output is still told apart by its connector name.
std::string displayUuid(const std::vector<uint8_t>& edid, const std::string& outputName);
// A 32-bit id derived from the same inputs; never 0.
uint32_t displayId(const std::vector<uint8_t>& edid, const std::string& outputName);

// The same of an EDID alone: a monitor keeps it on any connector.
std::string monitorUuid(const std::vector<uint8_t>& edid);
uint32_t monitorId(const std::vector<uint8_t>& edid);

// Gives each listed display (edid filled in) its id, uuid and formerUuid. A monitor
// with an EDID is known by its EDID alone, on whatever connector it hangs; the
// connector (outputNames[i], for displays[i]) tells apart only two listed monitors
// whose EDIDs are byte for byte the same, and names an output without an EDID.
void identifyDisplays(std::vector<DisplayInfo>& displays, const std::vector<std::string>& outputNames);

// What a display's EDID says about itself. Bad header or checksum: valid = false,
// the numbers 0 and the name "UNKNOWN".
struct EdidFacts {
    bool valid = false;
    uint32_t vendorId = 0;
    uint32_t modelId = 0;
    uint32_t serialNumber = 0;
    std::string productName = "UNKNOWN";
    std::string vendorCode; // three letters, e.g. "QLO"
};
EdidFacts parseEdid(const std::vector<uint8_t>& edid);

// Builds a 128-byte EDID base block with a valid header, vendor code, product code,
// serial, a display-name descriptor (at most 13 characters) and a correct checksum.
std::vector<uint8_t> buildEdid(const std::string& vendorCode, uint16_t productCode, uint32_t serial,
                               const std::string& productName, int widthMm, int heightMm);

class VirtualWorld;

// Reports of changes of the displays as the system sends them, for as long as the
// object lives. The handler runs on the thread whose Qt event loop delivers them
// (the main thread); outputWentAway tells that an output lost its connection or
// its CRTC since the last report, as when a monitor is switched off or unplugged,
// also when it came back before anyone looked at the list.
class DisplayChangeWatch {
public:
    virtual ~DisplayChangeWatch();
};
using DisplayChangeHandler = std::function<void(bool outputWentAway)>;

class DisplayServices {
public:
    virtual ~DisplayServices();

    // The process's display services: the virtual world when qworld::isVirtual(),
    // else RandR on $DISPLAY. Without an X server the RandR back end lists no
    // displays. Created on first use and kept for the process.
    static DisplayServices& instance();

    // A virtual back end on an explicit world file ("" = the built-in world) and
    // state folder; tests use this to stay independent of the environment.
    static std::unique_ptr<DisplayServices> createVirtual(const std::string& worldFile,
                                                          const std::string& stateDir);
    // A RandR back end on the named X display ("" = $DISPLAY); null when the
    // server cannot be opened or offers no RandR 1.3.
    static std::unique_ptr<DisplayServices> createRandR(const std::string& xDisplayName = {});

    virtual bool isVirtual() const = 0;

    // The active displays in the system's order, the main display first.
    virtual std::vector<DisplayInfo> activeDisplays() = 0;
    // The same with a status: kDisplaySuccess, or kDisplayFailure when the list
    // cannot be had right now (out is then left as it was).
    virtual int listActiveDisplays(std::vector<DisplayInfo>& out);

    std::optional<DisplayInfo> displayById(uint32_t id);
    std::optional<DisplayInfo> displayByUuid(const std::string& uuid);
    std::optional<DisplayInfo> mainDisplay();
    // Ids in activeDisplays() order.
    std::vector<uint32_t> displaysAtPoint(double x, double y);
    std::vector<uint32_t> displaysInRect(const Rect& rect);

    // Number of entries of the display's hardware ramp; 0 for an unknown display or
    // one without a ramp.
    virtual int hardwareGammaSize(uint32_t id) = 0;
    // The ramp as the hardware holds it (hardwareGammaSize entries); none for an
    // unknown display or one without a ramp.
    virtual std::optional<GammaTable> hardwareRamp(uint32_t id) = 0;
    // Loads a ramp of exactly hardwareGammaSize entries; a DisplayStatus.
    virtual int loadHardwareRamp(uint32_t id, const GammaTable& ramp) = 0;

    // The display's current table resampled to 256 entries; none for an unknown display.
    std::optional<GammaTable> gammaTable(uint32_t id);
    // Loads a table of any size (resampled to the hardware size); a DisplayStatus.
    int setGammaTable(uint32_t id, const GammaTable& table);

    // Floating-point forms of the two calls above, over them.
    int setTransferTable(uint32_t id, const TransferTable& table);
    // The current curves sampled at `count` points (count >= 2).
    std::optional<TransferTable> transferTable(uint32_t id, std::size_t count = GammaTable::kSize);

    // The virtual world behind this back end; null for the real one.
    virtual VirtualWorld* virtualWorld() { return nullptr; }

    // Starts the system's reports of display changes (RandR's output, CRTC and screen
    // notifications on an X server); null where the back end has none (the virtual
    // world, no X server), and the caller then finds changes by looking.
    virtual std::unique_ptr<DisplayChangeWatch> watchChanges(DisplayChangeHandler handler);
};

// ---- The virtual world ------------------------------------------------------

struct Chromaticity {
    double x = 0.0;
    double y = 0.0;
};

struct XYZ {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

// An on-screen-display preset: white chromaticity and the white and black
// luminances (cd/m2) it gives at brightness 100.
struct DisplayPreset {
    std::string name;
    Chromaticity white;
    double whiteLuminance = 0.0;
    double blackLuminance = 0.0;
};

// How one virtual panel turns a drive level into light.
struct PanelModel {
    Chromaticity red;
    Chromaticity green;
    Chromaticity blue;
    // The native response of each channel: output = level ^ gamma.
    std::array<double, 3> gamma{2.2, 2.2, 2.2};
    // Luminance factors of the 3 x 3 grid cells, row by row from the top left.
    std::array<double, 9> uniformity{1, 1, 1, 1, 1, 1, 1, 1, 1};
    // At least one preset; preset 0 is the factory state.
    std::vector<DisplayPreset> presets;
    // Number of entries of the panel's hardware gamma ramp.
    int gammaSize = 256;
};

// The matrix (row-major) from linear RGB to XYZ: its columns are the XYZ of full red,
// green and blue, scaled so that they add up to `white` with Y = 1.
std::array<double, 9> rgbToXyzMatrix(const Chromaticity& red, const Chromaticity& green,
                                     const Chromaticity& blue, const Chromaticity& white);

// Luminance factor of a brightness setting in percent (0..100): the backlight dims
// white and black alike, to 10 % of the preset's levels at setting 0.
double brightnessFactor(double brightness);

// What the sensor looks at: a point on a display. Unset means the centre of the most
// recently shown rectangle.
struct SensorPosition {
    uint32_t displayId = 0;
    double x = 0.0;
    double y = 0.0;
};

// One virtual display as the world file describes it.
struct VirtualDisplaySpec {
    std::string outputName;   // connector name, part of the UUID
    Rect bounds;
    std::vector<uint8_t> edid;
    PanelModel panel;
};

// The virtual world. Its description (displays and panels) comes from the world file
// or the built-in default; its live state (loaded gamma tables, shown colours,
// presets, brightness, sensor position, room light) lives in a state file in the
// state folder, written atomically under a lock and re-read whenever another process
// has changed it, so that every process sees one world.
//
// World file (JSON):
// { "displays": [ { "output": "VIRT-1", "bounds": [x, y, w, h],
//     "edid": {"vendor": "QLO", "product": 4660, "serial": 1, "name": "Name",
//              "widthMm": 600, "heightMm": 340}    (or "edidHex": "00ffff..."),
//     "red": [x, y], "green": [x, y], "blue": [x, y], "gamma": [r, g, b] (or one number),
//     "gammaSize": 256, "uniformity": [9 factors],
//     "presets": [ {"name": "Standard", "white": [x, y], "whiteLuminance": 180,
//                   "blackLuminance": 0.18}, ... ] } ],
//   "sensors": [ "QuelloR", {"model": "QuelloM", "serial": "M1234567"}, ... ] }
// The first display is the main display; bounds are in device pixels, as the X
// server lists its monitors. The colorimeters come from "sensors" (see
// platform/sensors/SensorBus.h): a world file without the key has none.
//
// The arrangement can change while programs run, as when a display is plugged in,
// unplugged or set to another resolution: through addDisplay, removeDisplay and
// setDisplayBounds (seen at once by this process), or by editing the world file
// (seen by every process at its next listing of the displays). While the edited
// file cannot be read, listActiveDisplays fails and the last good arrangement stays.
class VirtualWorld {
public:
    virtual ~VirtualWorld();

    // The current arrangement; the reference's content changes with the arrangement.
    virtual const std::vector<VirtualDisplaySpec>& displaySpecs() const = 0;
    // Adds a display at the end of the list; false when a display of the same EDID
    // and output is listed already, or the bounds or panel are unusable.
    virtual bool addDisplay(const VirtualDisplaySpec& spec) = 0;
    // Unplugs a display (the next one becomes the main display when it was the first).
    virtual bool removeDisplay(uint32_t displayId) = 0;
    // Moves or resizes a display; false for an unknown id or empty bounds.
    virtual bool setDisplayBounds(uint32_t displayId, const Rect& bounds) = 0;
    // The panel of a display; null for an unknown id. The pointer stays valid for
    // the life of the world, also after the display was removed.
    virtual const PanelModel* panel(uint32_t displayId) const = 0;
    virtual std::string stateFilePath() const = 0;

    // Shows a colour (0..255 per channel, in the display's own colour space, so
    // without colour matching) over a rectangle in global coordinates; the newest
    // rectangle lies on top. The rectangle is clipped to the display; one that misses
    // it shows nothing and answers false.
    virtual bool showColor(uint32_t displayId, const Rect& rect, int r, int g, int b) = 0;
    // Removes everything shown on the display (0 = on every display).
    virtual void clearShown(uint32_t displayId = 0) = 0;
    // The drive level shown at a point: what the topmost rectangle there shows, else
    // black (the desktop under the patch windows is taken as black).
    virtual std::array<int, 3> shownColorAt(uint32_t displayId, double x, double y) = 0;

    virtual int currentPreset(uint32_t displayId) = 0;
    virtual bool setCurrentPreset(uint32_t displayId, int index) = 0;
    virtual double brightness(uint32_t displayId) = 0;          // percent, default 100
    virtual bool setBrightness(uint32_t displayId, double percent) = 0; // clamped to 0..100

    // Light (cd/m2, CIE 1931 2 degree XYZ) leaving the panel at a point for the colour
    // shown there through the loaded gamma table. Zero off the display.
    virtual XYZ emittedXYZ(uint32_t displayId, double x, double y) = 0;
    // Light for a given drive level in a given 3 x 3 cell (0..8, row by row), with
    // the current preset, brightness and gamma table.
    virtual XYZ emittedXYZForDrive(uint32_t displayId, int r, int g, int b, int cell = 4) = 0;

    // Where the sensor sits; none when nothing was ever shown or placed.
    virtual std::optional<SensorPosition> sensorPosition() = 0;
    virtual void setSensorPosition(const SensorPosition& position) = 0;
    // Back to following the most recently shown rectangle.
    virtual void clearSensorPosition() = 0;
    // What the sensor sees: emittedXYZ at the sensor position, zero when unplaced.
    virtual XYZ sensorXYZ() = 0;

    // Illuminance of the room at the sensor's ambient window, in lux (default 120).
    virtual double roomLightLux() = 0;
    virtual void setRoomLightLux(double lux) = 0;

    // Back to the initial state: identity tables, nothing shown, preset 0, brightness
    // 100, sensor unplaced, default room light.
    virtual void resetState() = 0;
};

// The 3 x 3 cell (0..8) of a point of a display's bounds; -1 outside.
int uniformityCell(const Rect& bounds, double x, double y);

// The built-in default world: a 1920 x 1080 sRGB-like main display at (0, 0) and a
// 2560 x 1440 wide-gamut display to its right.
std::vector<VirtualDisplaySpec> defaultWorld();

// The world file parsed; throws std::runtime_error on a file that cannot be read or
// describes no usable display.
std::vector<VirtualDisplaySpec> loadWorldFile(const std::string& path);
// The same for a world file's bytes already in memory; path only names the file
// in the messages.
std::vector<VirtualDisplaySpec> parseWorldFile(std::string_view bytes, const std::string& path);

} // namespace qdisplay
