// The virtual back end: displays from the world description, and a live state shared
// by every process through one state file.

#include "platform/display/DisplayServices.h"
#include "platform/display/FileLock.h"
#include "platform/display/SensorWitness.h"
#include "platform/folders/Folders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace qdisplay {

namespace {

constexpr double kDefaultRoomLux = 120.0;
// A patch window shows a handful of rectangles at most; the cap only keeps a
// misbehaving caller from growing the state file without end.
constexpr std::size_t kMaxShownPerDisplay = 64;

// One coloured rectangle, already clipped to its display. Its place in the list is its depth:
// later entries lie on top of earlier ones.
struct Shown {
    Rect rect;
    std::array<int, 3> rgb{};
};

// The part of the shared state that belongs to one display. The ramp is empty by default, so
// whoever creates an entry must give it one before rampAt can read it.
struct DisplayState {
    GammaTable ramp;
    int preset = 0;
    double brightness = 100.0;
    std::vector<Shown> shown;
};

struct LastShown {
    uint32_t displayId = 0;
    Rect rect;
};

// Everything the state file carries. The arrangement of the displays is not part of it; that lives
// in entries_ and comes from the world file or from run-time changes.
struct WorldState {
    std::map<uint32_t, DisplayState> displays;
    std::optional<SensorPosition> sensor;
    std::optional<LastShown> lastShown;
    double roomLux = kDefaultRoomLux;
};

// Which version of the state file we hold: a rename makes a new inode, so a change
// is seen even within one tick of the file-system clock.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    // The defaults of -1 for time and size match no real file, which lets mutate use a default
    // stamp to mean "read again".
    int64_t mtimeNs = -1;
    off_t size = -1;
    bool operator==(const FileStamp&) const = default;
};

// A file that cannot be examined gives nullopt. This differs from every stamp, so a file that
// appears or vanishes counts as a change too.
std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     st.st_size};
}

QJsonArray toJson(const std::vector<uint16_t>& v)
{
    QJsonArray a;
    for (uint16_t x : v)
        a.append(int(x));
    return a;
}

// Accepts only an array of exactly the given length with numbers from 0 to 65535. An entry that is
// not a number becomes -1 and is refused. On failure the output may be partly filled, so callers
// must not pass a table that is in use.
bool fromJson(const QJsonValue& v, std::size_t size, std::vector<uint16_t>& out)
{
    const QJsonArray a = v.toArray();
    if (std::size_t(a.size()) != size)
        return false;
    out.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double d = a[int(i)].toDouble(-1);
        if (!(d >= 0 && d <= 65535))
            return false;
        out[i] = uint16_t(d);
    }
    return true;
}

QJsonArray rectJson(const Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

Rect rectFrom(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    if (a.size() != 4)
        return {};
    return {a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()};
}

// Reads the ramp at a level from 0 to 1, interpolating linearly between neighbouring entries. With
// 256 entries, level 0.5 gives position 127.5, half-way between entries 127 and 128. The ramp must
// not be empty, as the last index would wrap round.
double rampAt(const std::vector<uint16_t>& ramp, double level)
{
    const std::size_t last = ramp.size() - 1;
    const double pos = std::clamp(level, 0.0, 1.0) * double(last);
    const std::size_t i0 = std::min<std::size_t>(std::size_t(pos), last);
    // At level 1 both indices are the last entry, so nothing is read past the end.
    const std::size_t i1 = std::min(i0 + 1, last);
    const double v = double(ramp[i0]) + (double(ramp[i1]) - double(ramp[i0])) * (pos - double(i0));
    return v / 65535.0;
}

// One object serves both interfaces. Readers take mutex_, call refresh and then look at state_;
// writers go through mutate, which also holds the file lock and replaces the file. The arrangement
// has its own lock, listMutex_, because it is kept per object and is not shared through the state
// file.
class VirtualDisplays final : public DisplayServices, public VirtualWorld {
public:
    VirtualDisplays(std::vector<VirtualDisplaySpec> specs, std::string worldFile, const std::string& stateDir)
        : worldFile_(std::move(worldFile)),
          statePath_(stateDir + "/virtual-displays.json"),
          lockPath_(stateDir + "/virtual-displays.lock")
    {
        if (!worldFile_.empty())
            worldStamp_ = stampOf(worldFile_);
        // The list must be set before the initial state is made, since each display's ramp takes
        // its length from the listed panels. stamp_ is still empty here, so an existing state file
        // is read at the first refresh.
        setList(std::move(specs));
        state_ = initialState();
    }

    // ---- DisplayServices ----
    bool isVirtual() const override { return true; }

    std::vector<DisplayInfo> activeDisplays() override
    {
        // The status is dropped here: when the listing fails, the caller gets an empty list and
        // cannot tell it from a world without displays.
        std::vector<DisplayInfo> out;
        listActiveDisplays(out);
        return out;
    }

    int listActiveDisplays(std::vector<DisplayInfo>& out) override
    {
        std::lock_guard lock(listMutex_);
        // This is the one place that looks for an edited world file. Other calls keep working with
        // the old arrangement until somebody lists the displays.
        reloadWorldFile();
        // On failure the caller's list is left as it was, not cleared.
        if (worldBroken_)
            return kDisplayFailure;
        out.clear();
        for (const Entry& e : entries_)
            out.push_back(e.info);
        return kDisplaySuccess;
    }

    VirtualWorld* virtualWorld() override { return this; }

    int hardwareGammaSize(uint32_t id) override
    {
        const auto s = spec(id);
        return s ? s->panel.gammaSize : 0;
    }

    std::optional<GammaTable> hardwareRamp(uint32_t id) override
    {
        if (!spec(id))
            return std::nullopt;
        std::lock_guard lock(mutex_);
        // The refresh gives every listed display a state entry, which the at() below relies on.
        // spec() is called before mutex_ is taken and has released listMutex_ again by then.
        refresh();
        return state_.displays.at(id).ramp;
    }

    int loadHardwareRamp(uint32_t id, const GammaTable& ramp) override
    {
        const auto s = spec(id);
        if (!s)
            return kDisplayNotFound;
        // A ramp is never resampled: its length has to equal the panel's own, which
        // hardwareGammaSize reports.
        if (!ramp.isValid() || ramp.size() != std::size_t(s->panel.gammaSize))
            return kDisplayIllegalArgument;
        return mutate([&](WorldState& st) { st.displays.at(id).ramp = ramp; }) ? kDisplaySuccess
                                                                               : kDisplayFailure;
    }

    // ---- Run-time changes of the arrangement ----
    bool addDisplay(const VirtualDisplaySpec& added) override
    {
        // emitted picks one of the presets and cannot do so from an empty list, so a panel without
        // any is refused here.
        if (added.bounds.isEmpty() || added.panel.presets.empty() || added.panel.gammaSize < 2)
            return false;
        std::lock_guard lock(listMutex_);
        // The same EDID may be listed twice on different outputs. Only an equal pair of EDID and
        // output is turned away here, with false, before setList can throw for equal ids.
        for (const VirtualDisplaySpec& listed : specsView_)
            if (listed.edid == added.edid && listed.outputName == added.outputName)
                return false;
        // Working on a copy keeps the current arrangement whole if setList throws.
        std::vector<VirtualDisplaySpec> specs = specsView_;
        specs.push_back(added);
        setList(std::move(specs));
        return true;
    }

    bool removeDisplay(uint32_t id) override
    {
        std::lock_guard lock(listMutex_);
        std::vector<VirtualDisplaySpec> specs;
        bool found = false;
        for (const Entry& e : entries_) {
            if (e.info.id == id)
                found = true;
            else
                specs.push_back(*e.spec);
        }
        // An unknown id leaves the list untouched. Otherwise the first display that remains
        // becomes the main one, since setList decides that by position.
        if (found)
            setList(std::move(specs));
        return found;
    }

    bool setDisplayBounds(uint32_t id, const Rect& bounds) override
    {
        if (bounds.isEmpty())
            return false;
        std::lock_guard lock(listMutex_);
        std::vector<VirtualDisplaySpec> specs = specsView_;
        bool found = false;
        // entries_ and specsView_ have the same order, as setList builds both from one vector, so
        // an index into one is valid for the other.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].info.id == id) {
                specs[i].bounds = bounds;
                found = true;
            }
        if (found)
            setList(std::move(specs));
        return found;
    }

    // ---- VirtualWorld ----
    const std::vector<VirtualDisplaySpec>& displaySpecs() const override { return specsView_; }
    const PanelModel* panel(uint32_t id) const override
    {
        // Every spec ever listed is kept (retired_), so the pointer outlives changes.
        const auto s = spec(id);
        return s ? &s->panel : nullptr;
    }
    std::string stateFilePath() const override { return statePath_; }

    bool showColor(uint32_t id, const Rect& rect, int r, int g, int b) override
    {
        const auto s = spec(id);
        if (!s)
            return false;
        // Clips the rectangle to the display in 64-bit arithmetic. On a display from x 0 to 1920,
        // a rectangle at x -10 with width 100 keeps the span from 0 to 90. Without overlap an
        // upper edge falls at or below its lower edge, and the call returns false.
        const int64_t left = std::max<int64_t>(rect.x, s->bounds.x);
        const int64_t top = std::max<int64_t>(rect.y, s->bounds.y);
        const int64_t right = std::min(rect.right(), s->bounds.right());
        const int64_t bottom = std::min(rect.bottom(), s->bounds.bottom());
        if (rect.isEmpty() || right <= left || bottom <= top)
            return false;
        const Rect clipped{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
        const std::array<int, 3> rgb{std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
        return mutate([&](WorldState& st) {
            auto& shown = st.displays.at(id).shown;
            // A rectangle covered whole by the new one can never be seen again.
            std::erase_if(shown, [&](const Shown& old) {
                return old.rect.intersectionArea(clipped) == int64_t(old.rect.width) * old.rect.height;
            });
            shown.push_back({clipped, rgb});
            // At most one entry is added per call, so dropping one is enough to get back to the
            // cap. The front entry is the oldest and lies at the bottom.
            if (shown.size() > kMaxShownPerDisplay)
                shown.erase(shown.begin());
            // This is kept apart from the list of rectangles, so clearShown does not move a sensor
            // that follows the last shown patch.
            st.lastShown = LastShown{id, clipped};
        });
    }

    void clearShown(uint32_t id) override
    {
        mutate([&](WorldState& st) {
            for (auto& [displayId, d] : st.displays)
                if (id == 0 || displayId == id)
                    d.shown.clear();
        });
    }

    std::array<int, 3> shownColorAt(uint32_t id, double x, double y) override
    {
        std::lock_guard lock(mutex_);
        refresh();
        return shownAt(id, x, y);
    }

    int currentPreset(uint32_t id) override
    {
        if (!spec(id))
            return -1;
        std::lock_guard lock(mutex_);
        refresh();
        return state_.displays.at(id).preset;
    }

    bool setCurrentPreset(uint32_t id, int index) override
    {
        const auto s = spec(id);
        // The index is checked against this panel's own presets, so the bound differs between
        // displays.
        if (!s || index < 0 || std::size_t(index) >= s->panel.presets.size())
            return false;
        return mutate([&](WorldState& st) { st.displays.at(id).preset = index; });
    }

    double brightness(uint32_t id) override
    {
        if (!spec(id))
            return 0.0;
        std::lock_guard lock(mutex_);
        refresh();
        return state_.displays.at(id).brightness;
    }

    bool setBrightness(uint32_t id, double percent) override
    {
        // std::clamp would let a NaN through, and JSON has no form for one, so only finite values
        // reach the state. A finite 150 is stored as 100.
        if (!spec(id) || !std::isfinite(percent))
            return false;
        return mutate([&](WorldState& st) { st.displays.at(id).brightness = std::clamp(percent, 0.0, 100.0); });
    }

    XYZ emittedXYZ(uint32_t id, double x, double y) override
    {
        const auto s = spec(id);
        if (!s)
            return {};
        // The cell comes from the position within the display's bounds; a negative one means that
        // the point has no cell, and the result is then a default XYZ.
        const int cell = uniformityCell(s->bounds, x, y);
        if (cell < 0)
            return {};
        std::lock_guard lock(mutex_);
        refresh();
        return emitted(*s, state_.displays.at(id), shownAt(id, x, y), cell);
    }

    XYZ emittedXYZForDrive(uint32_t id, int r, int g, int b, int cell) override
    {
        // The drive level is given by the caller, so the shown rectangles play no part, while the
        // loaded ramp, preset and brightness still count. The cell indexes the panel's uniformity
        // table and is therefore checked first; the drive is clamped later, in emitted.
        const auto s = spec(id);
        if (!s || cell < 0 || cell > 8)
            return {};
        std::lock_guard lock(mutex_);
        refresh();
        return emitted(*s, state_.displays.at(id), {r, g, b}, cell);
    }

    std::optional<SensorPosition> sensorPosition() override
    {
        std::lock_guard lock(mutex_);
        refresh();
        return sensorAt();
    }

    void setSensorPosition(const SensorPosition& position) override
    {
        mutate([&](WorldState& st) { st.sensor = position; });
    }

    void clearSensorPosition() override
    {
        mutate([&](WorldState& st) { st.sensor.reset(); });
    }

    XYZ sensorXYZ() override
    {
        std::optional<SensorPosition> at;
        std::array<int, 3> drive{};
        {
            // The lock ends with this block. The witness may take up to 30 seconds, during which
            // other threads need the state, and emittedXYZ locks mutex_ itself, which would
            // deadlock if it were still held.
            std::lock_guard lock(mutex_);
            refresh();
            at = sensorAt();
            if (at)
                drive = shownAt(at->displayId, at->x, at->y);
        }
        if (!at)
            return XYZ{};
        // The result is not used: an unanswered witness costs time but does not suppress the
        // reading. The state is refreshed again after the wait, so the value returned belongs to
        // what is shown then.
        SensorWitness::instance().reading(*at, drive);
        return emittedXYZ(at->displayId, at->x, at->y);
    }

    double roomLightLux() override
    {
        std::lock_guard lock(mutex_);
        refresh();
        return state_.roomLux;
    }

    void setRoomLightLux(double lux) override
    {
        if (!std::isfinite(lux))
            return;
        mutate([&](WorldState& st) { st.roomLux = std::max(0.0, lux); });
    }

    void resetState() override
    {
        // Besides the ramps, presets and brightness this drops the sensor position, the last shown
        // patch and all rectangles, and puts the room light back to its default. The arrangement
        // stays as it is.
        mutate([&](WorldState& st) { st = initialState(); });
    }

private:
    struct Entry {
        std::shared_ptr<const VirtualDisplaySpec> spec;
        DisplayInfo info;
    };

    // The shared pointer lets callers go on using the spec after the lock is released, even if the
    // display is removed meanwhile. Gives null for an id that is not listed. Must not be called
    // with listMutex_ held, as that mutex is not recursive.
    std::shared_ptr<const VirtualDisplaySpec> spec(uint32_t id) const
    {
        std::lock_guard lock(listMutex_);
        for (const Entry& e : entries_)
            if (e.info.id == id)
                return e.spec;
        return nullptr;
    }

    // Ids and ramp sizes of the listed displays, taken under the list lock.
    std::vector<std::pair<uint32_t, std::size_t>> listedRamps() const
    {
        std::lock_guard lock(listMutex_);
        std::vector<std::pair<uint32_t, std::size_t>> out;
        for (const Entry& e : entries_)
            out.emplace_back(e.info.id, std::size_t(e.spec->panel.gammaSize));
        return out;
    }

    // Replaces the display list; the first display is the main one. Caller holds
    // listMutex_ (or is the constructor). Throws on two displays of one id.
    void setList(std::vector<VirtualDisplaySpec> specs)
    {
        std::vector<DisplayInfo> infos(specs.size());
        std::vector<std::string> outputNames;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            infos[i].edid = specs[i].edid;
            outputNames.push_back(specs[i].outputName);
        }
        // Ids are worked out for the list as a whole, from all EDIDs and output names together, so
        // this has to come before the loop that moves each info into its entry.
        identifyDisplays(infos, outputNames);
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            auto s = std::make_shared<const VirtualDisplaySpec>(specs[i]);
            const EdidFacts facts = parseEdid(s->edid);
            DisplayInfo info = std::move(infos[i]);
            info.bounds = s->bounds;
            info.vendorId = facts.vendorId;
            info.modelId = facts.modelId;
            info.serialNumber = facts.serialNumber;
            info.productName = facts.productName;
            info.edid = s->edid;
            info.isMain = i == 0;
            for (const Entry& other : entries)
                if (other.info.id == info.id)
                    throw std::runtime_error("two virtual displays share EDID and output " + s->outputName);
            // Kept for the life of this object, because panel() hands out plain pointers into the
            // spec.
            retired_.push_back(s);
            entries.push_back({std::move(s), std::move(info)});
        }
        // The members are replaced only after every display has passed the loop, so a throw leaves
        // the previous arrangement in force.
        entries_ = std::move(entries);
        specsView_ = std::move(specs);
    }

    // Takes in an edited world file. A file that cannot be read or describes no
    // usable display (an editor may be half-way through writing it) makes the list
    // fail until it is mended; the last good arrangement stays. Caller holds listMutex_.
    void reloadWorldFile()
    {
        if (worldFile_.empty())
            return;
        const auto stamp = stampOf(worldFile_);
        if (stamp == worldStamp_)
            return;
        // Recorded before loading, so a broken file is tried once and not at each listing; the
        // next attempt comes when its stamp changes.
        worldStamp_ = stamp;
        try {
            // The file's displays replace the whole list, including any displays added, removed or
            // moved at run time.
            setList(loadWorldFile(worldFile_));
            worldBroken_ = false;
        } catch (const std::exception&) {
            worldBroken_ = true;
        }
    }

    WorldState initialState() const
    {
        WorldState st;
        for (const auto& [id, size] : listedRamps())
            st.displays[id].ramp = GammaTable::identity(size);
        return st;
    }

    // Gives displays added since the state was read an initial state of their own.
    // Caller holds mutex_.
    void ensureStates()
    {
        for (const auto& [id, size] : listedRamps()) {
            auto it = state_.displays.find(id);
            // A ramp of the wrong length means that the panel under this id has changed. Only the
            // ramp is replaced then; preset, brightness and rectangles are kept.
            if (it == state_.displays.end() || it->second.ramp.size() != size)
                state_.displays[id].ramp = GammaTable::identity(size);
        }
    }

    // Searches from the newest rectangle down, so the topmost one at the point decides; a point
    // that none covers is black. Reads state_ as it stands, so the caller holds mutex_ and has
    // refreshed.
    std::array<int, 3> shownAt(uint32_t id, double x, double y) const
    {
        auto it = state_.displays.find(id);
        if (it == state_.displays.end())
            return {0, 0, 0};
        const auto& shown = it->second.shown;
        for (auto s = shown.rbegin(); s != shown.rend(); ++s)
            if (s->rect.contains(x, y))
                return s->rgb;
        return {0, 0, 0};
    }

    std::optional<SensorPosition> sensorAt() const
    {
        // A position set by a caller wins. Otherwise the sensor sits at the centre of the last
        // shown patch, on whichever display that was; before anything was shown there is no
        // position.
        if (state_.sensor)
            return state_.sensor;
        if (!state_.lastShown)
            return std::nullopt;
        const Rect& r = state_.lastShown->rect;
        // Dividing by 2.0 keeps half pixels: x 100 with width 51 gives 125.5.
        return SensorPosition{state_.lastShown->displayId, r.x + r.width / 2.0, r.y + r.height / 2.0};
    }

    // The panel: drive level -> loaded ramp -> native response -> primaries, scaled by
    // the cell's uniformity, above the black level. Full white in the centre cell
    // gives exactly the preset's white luminance (times the brightness factor).
    static XYZ emitted(const VirtualDisplaySpec& s, const DisplayState& d, std::array<int, 3> drive, int cell)
    {
        const PanelModel& p = s.panel;
        // The preset index was checked against the panel of its time. An edited world file may
        // bring a panel with fewer presets, so it is clamped again here.
        const DisplayPreset& preset = p.presets.at(std::size_t(std::clamp<int>(d.preset, 0, int(p.presets.size()) - 1)));
        const double f = brightnessFactor(d.brightness);
        const double white = preset.whiteLuminance * f;
        const double black = preset.blackLuminance * f;
        const std::array<double, 9> m = rgbToXyzMatrix(p.red, p.green, p.blue, preset.white);
        const std::vector<uint16_t>* ramps[3] = {&d.ramp.red, &d.ramp.green, &d.ramp.blue};
        double lin[3];
        for (int c = 0; c < 3; ++c) {
            const double level = std::clamp(drive[c], 0, 255) / 255.0;
            // The gamma applies to the ramp's output, not to the drive. With an identity ramp and
            // gamma 2.2, drive 128 gives level 0.502 and a linear value of about 0.22.
            lin[c] = std::pow(rampAt(*ramps[c], level), p.gamma[c]);
        }
        // Uniformity scales only the light above black. With white 200, black 0.2 and a cell at
        // 0.9, full white through an identity ramp gives Y = 0.2 + 199.8 * 0.9 = 180.02.
        const double scale = (white - black) * p.uniformity[std::size_t(cell)];
        const Chromaticity& w = preset.white;
        // The black light has the chromaticity of the preset's white; X and Z follow from Y =
        // black by the usual xyY conversion.
        XYZ out{black * w.x / w.y, black, black * (1 - w.x - w.y) / w.y};
        out.X += scale * (m[0] * lin[0] + m[1] * lin[1] + m[2] * lin[2]);
        out.Y += scale * (m[3] * lin[0] + m[4] * lin[1] + m[5] * lin[2]);
        out.Z += scale * (m[6] * lin[0] + m[7] * lin[1] + m[8] * lin[2]);
        return out;
    }

    // Re-reads the state file when another process (or object) has replaced it.
    // Caller holds mutex_.
    void refresh()
    {
        // The stamp is taken before the file is read. If the file is replaced in between, the
        // newer content is held under the older stamp, and the next refresh simply reads it again.
        const auto stamp = stampOf(statePath_);
        if (stamp != stamp_) {
            stamp_ = stamp;
            // Starting afresh means that whatever the file does not carry falls back to its
            // default, and that a deleted file resets the state.
            state_ = initialState();
            std::string bytes;
            if (stamp && qfolders::readFile(statePath_, bytes))
                parseState(QByteArray::fromStdString(bytes));
        }
        // Needed even when the file is unchanged, because the display list can grow or change its
        // ramp sizes independently of it.
        ensureStates();
    }

    // Lays the file's content over the initial state that refresh has just set. Text that is not
    // valid JSON yields an empty object, and bad values are skipped or clamped one by one, so a
    // damaged file leads to defaults and not to an error.
    void parseState(const QByteArray& bytes)
    {
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        const QJsonObject displays = root.value("displays").toObject();
        std::vector<std::shared_ptr<const VirtualDisplaySpec>> specs;
        std::vector<uint32_t> ids;
        {
            // The list is copied so that listMutex_ is free again while the parsing goes on; the
            // shared pointers keep the specs alive.
            std::lock_guard lock(listMutex_);
            for (const Entry& e : entries_) {
                specs.push_back(e.spec);
                ids.push_back(e.info.id);
            }
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const QJsonObject o = displays.value(QString::number(ids[i])).toObject();
            if (o.isEmpty())
                continue;
            DisplayState& d = state_.displays[ids[i]];
            const std::size_t n = std::size_t(specs[i]->panel.gammaSize);
            GammaTable ramp;
            // All three channels must be good before the ramp is taken; otherwise the display
            // keeps its identity ramp instead of a mixture.
            if (fromJson(o.value("red"), n, ramp.red) && fromJson(o.value("green"), n, ramp.green) &&
                fromJson(o.value("blue"), n, ramp.blue))
                d.ramp = std::move(ramp);
            const int preset = o.value("preset").toInt(0);
            if (preset >= 0 && std::size_t(preset) < specs[i]->panel.presets.size())
                d.preset = preset;
            d.brightness = std::clamp(o.value("brightness").toDouble(100.0), 0.0, 100.0);
            for (const QJsonValue& v : o.value("shown").toArray()) {
                const QJsonObject so = v.toObject();
                const QJsonArray rgb = so.value("rgb").toArray();
                const Rect r = rectFrom(so.value("rect"));
                // The same cap as in showColor applies to what is read, so a file with too many
                // rectangles cannot fill the list beyond it.
                if (r.isEmpty() || rgb.size() != 3 || d.shown.size() >= kMaxShownPerDisplay)
                    continue;
                d.shown.push_back({r, {std::clamp(rgb[0].toInt(), 0, 255), std::clamp(rgb[1].toInt(), 0, 255),
                                       std::clamp(rgb[2].toInt(), 0, 255)}});
            }
        }
        const QJsonObject sensor = root.value("sensor").toObject();
        // Ids are read as doubles because toInt gives its default for numbers above the int range,
        // while a double holds each 32-bit id exactly.
        if (!sensor.isEmpty())
            state_.sensor = SensorPosition{uint32_t(sensor.value("display").toDouble()),
                                           sensor.value("x").toDouble(), sensor.value("y").toDouble()};
        const QJsonObject last = root.value("lastShown").toObject();
        if (!last.isEmpty())
            state_.lastShown = LastShown{uint32_t(last.value("display").toDouble()), rectFrom(last.value("rect"))};
        const double lux = root.value("roomLux").toDouble(kDefaultRoomLux);
        state_.roomLux = std::isfinite(lux) && lux >= 0 ? lux : kDefaultRoomLux;
    }

    QByteArray serialiseState() const
    {
        QJsonObject displays;
        for (const auto& [id, d] : state_.displays) {
            QJsonArray shown;
            for (const Shown& s : d.shown)
                shown.append(QJsonObject{{"rect", rectJson(s.rect)}, {"rgb", QJsonArray{s.rgb[0], s.rgb[1], s.rgb[2]}}});
            displays.insert(QString::number(id),
                            QJsonObject{{"red", toJson(d.ramp.red)}, {"green", toJson(d.ramp.green)},
                                        {"blue", toJson(d.ramp.blue)}, {"preset", d.preset},
                                        {"brightness", d.brightness}, {"shown", shown}});
        }
        QJsonObject root{{"displays", displays}, {"roomLux", state_.roomLux}};
        // The sensor and the last patch are written only when set; parseState takes an absent key
        // as "none".
        if (state_.sensor)
            root.insert("sensor", QJsonObject{{"display", double(state_.sensor->displayId)},
                                              {"x", state_.sensor->x}, {"y", state_.sensor->y}});
        if (state_.lastShown)
            root.insert("lastShown", QJsonObject{{"display", double(state_.lastShown->displayId)},
                                                 {"rect", rectJson(state_.lastShown->rect)}});
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    }

    // One read-modify-write of the shared state, under the process mutex and the
    // file lock, so that two processes never lose each other's changes.
    template <typename Change>
    bool mutate(Change&& change)
    {
        // Both locks are held until the return, so the change runs under mutex_ and must not call
        // a public method that takes it again. initialState is allowed there, as it takes only
        // listMutex_, which comes second in the lock order.
        std::lock_guard lock(mutex_);
        FileLock fileLock(lockPath_);
        if (!fileLock.locked())
            return false;
        // Has to follow the file lock: only then is the state that gets changed the newest one
        // written by any process.
        refresh();
        change(state_);
        const QByteArray bytes = serialiseState();
        if (!qfolders::writeFileAtomically(statePath_, std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                           0600)) {
            stamp_ = FileStamp{}; // forces a re-read: our in-memory change did not land
            return false;
        }
        // Taken while the file lock is still held, so it belongs to the file just written, and the
        // next refresh need not parse our own change.
        stamp_ = stampOf(statePath_);
        return true;
    }

    std::string worldFile_;
    // Empty when the world file could not be examined or when there is none.
    std::optional<FileStamp> worldStamp_;
    bool worldBroken_ = false;
    mutable std::mutex listMutex_; // taken after mutex_ when both are needed, never before
    std::vector<Entry> entries_;
    std::vector<VirtualDisplaySpec> specsView_;
    // Only ever grows: one spec for each display at every change of the list.
    std::vector<std::shared_ptr<const VirtualDisplaySpec>> retired_;
    std::string statePath_;
    std::string lockPath_;
    // Guards state_ and stamp_, which must change together: the stamp tells which file the state
    // came from.
    std::mutex mutex_;
    WorldState state_;
    std::optional<FileStamp> stamp_;
};

} // namespace

std::unique_ptr<DisplayServices> DisplayServices::createVirtual(const std::string& worldFile,
                                                                const std::string& stateDir)
{
    // An exception from loading the file reaches the caller here, since there is no earlier
    // arrangement to fall back on as there is in reloadWorldFile.
    return std::make_unique<VirtualDisplays>(worldFile.empty() ? defaultWorld() : loadWorldFile(worldFile),
                                             worldFile, stateDir);
}

} // namespace qdisplay
