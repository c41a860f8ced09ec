#include "tests/analysis/program/ReadingWitness.h"

#include "tests/analysis/program/ScreenPixels.h"

#include "platform/clock/Clock.h"
#include "tests/support/PrivateWorld.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace programtest {

namespace {

// Faults written out in full; the rest are only counted.
constexpr int kFaultsKept = 12;

std::string Hex(std::uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", unsigned(rgb));
    return text;
}

// The viewable windows at the top of the X server's tree, bottom to top, in
// device pixels with their borders.
std::vector<QRect> ViewableTopWindows(Display* d)
{
    std::vector<QRect> windows;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0)
        return windows;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable && a.c_class == InputOutput)
            windows.emplace_back(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    }
    if (children != nullptr)
        XFree(children);
    return windows;
}

// The patch window among them: the topmost that covers the whole display; -1
// where none does.
int PatchWindowOf(const std::vector<QRect>& windows, const QRect& display)
{
    for (int i = int(windows.size()) - 1; i >= 0; --i)
        if (windows[std::size_t(i)].contains(display))
            return i;
    return -1;
}

// Whether every pixel of a row of 0xXXRRGGBB pixels is as stated: rgb from `from`
// to `to` (within the row), black elsewhere. Without a branch, so that the compiler
// takes the row several pixels at a time; a row that is not as stated is then gone
// through pixel by pixel. It reads only within the row of the image it is given, so
// it goes without AddressSanitizer's check of each read, which kept the compiler
// from taking the pixels several at a time.
__attribute__((no_sanitize_address)) bool RowAsStated(const std::uint32_t* row, int width, int from, int to, std::uint32_t rgb)
{
    std::uint32_t differs = 0;
    int x = 0;
    for (; x < from; ++x)
        differs |= row[x];
    for (; x <= to; ++x)
        differs |= row[x] ^ rgb;
    for (; x < width; ++x)
        differs |= row[x];
    return (differs & 0xFFFFFFu) == 0;
}

} // namespace

std::vector<StatedPatch> WholeDisplayPatches(const std::string& test, const QRect& display,
                                             const std::vector<std::uint32_t>& colours)
{
    std::vector<StatedPatch> patches;
    for (std::uint32_t rgb : colours)
        patches.push_back({test + " patch " + Hex(rgb), display, rgb});
    return patches;
}

std::uint32_t Grey(int level)
{
    const std::uint32_t l = std::uint32_t(level & 0xFF);
    return l << 16 | l << 8 | l;
}

std::vector<StatedPatch> GamutPatches(const QRect& display)
{
    return WholeDisplayPatches("gamut", display, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
}

std::vector<StatedPatch> UniformityPatches(const QRect& display)
{
    std::vector<StatedPatch> patches;
    // The rows of the grid are laid up from the bottom edge: on a display whose
    // height is no multiple of three the rows to spare stay black at the top.
    const int cw = display.width() / 3, ch = display.height() / 3;
    const int top = display.y() + display.height() - 3 * ch;
    for (int cell = 0; cell < 9; ++cell)
        for (int grey : {128, 170, 212, 255})
            patches.push_back({"uniformity cell " + std::to_string(cell) + " in grey " + std::to_string(grey),
                               QRect(display.x() + cell % 3 * cw, top + cell / 3 * ch, cw, ch), Grey(grey)});
    return patches;
}

std::vector<StatedPatch> TonePatches(const QRect& display)
{
    std::vector<std::uint32_t> greys;
    for (int step = 0; step <= 8; ++step)
        greys.push_back(Grey(int(std::lround(step * 255 / 8.0))));
    return WholeDisplayPatches("tone response", display, greys);
}

// The segment a display is read into: made once for the largest display, and
// marked for removal at once, so that it goes with the test's process whatever
// way that ends; the X server attaches to it by its id on each connection.
struct ReadingWitness::Segment {
    int id = -1;
    char* address = nullptr;
    std::size_t bytes = 0;
    ~Segment()
    {
        if (address != nullptr)
            shmdt(address);
    }
};

ReadingWitness::ReadingWitness(std::string xDisplay)
    : mXDisplay(std::move(xDisplay)),
      mFolder(QString::fromStdString(testsupport::makeTempFolder("quello-sensor-witness")))
{
    mThread = std::thread([this] { watch(); });
}

ReadingWitness::~ReadingWitness()
{
    mStop = true;
    mThread.join();
}

void ReadingWitness::expect(const QRect& display, std::vector<StatedPatch> patches)
{
    std::lock_guard lock(mMutex);
    mDisplay = display;
    mPatches = std::move(patches);
    mAtSensorOf.clear();
    mAt = -1;
    mJudged = 0;
    mFaultCount = 0;
    mFaults.clear();
}

void ReadingWitness::expectAtSensor(const QRect& display, std::string test)
{
    expect(display, {});
    std::lock_guard lock(mMutex);
    mAtSensorOf = std::move(test);
}

std::vector<std::string> ReadingWitness::faults() const
{
    std::lock_guard lock(mMutex);
    std::vector<std::string> all = mFaults;
    if (mFaultCount > int(mFaults.size()))
        all.push_back("and " + std::to_string(mFaultCount - int(mFaults.size())) + " more");
    if (mAt + 1 < int(mPatches.size()))
        all.push_back("only " + std::to_string(mAt + 1) + " of the " + std::to_string(mPatches.size()) +
                      " stated patches were read; the next was " + mPatches[std::size_t(mAt + 1)].what);
    return all;
}

int ReadingWitness::judged() const
{
    std::lock_guard lock(mMutex);
    return mJudged;
}

void ReadingWitness::fault(std::string text)
{
    if (++mFaultCount <= kFaultsKept)
        mFaults.push_back(std::move(text));
}

void ReadingWitness::watch()
{
    const std::string path = mFolder.toStdString() + "/reading";
    std::uint64_t last = 0;
    std::uint64_t judgedLast = 0;
    while (!mStop) {
        Reading r;
        std::ifstream in(path);
        std::string word;
        unsigned rgb[3] = {0, 0, 0};
        if (in >> word >> r.number >> word >> r.display >> r.x >> r.y >> word >> rgb[0] >> rgb[1] >> rgb[2] &&
            r.number > last) {
            r.drive = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            if (r.number != judgedLast)
                judge(r);
            judgedLast = r.number;
            if (mHold) {
                qclock::Clock::instance().sleepMs(2);
                continue;
            }
            if (answer(r.number))
                last = r.number;
        } else {
            qclock::Clock::instance().sleepMs(2);
        }
    }
}

bool ReadingWitness::answer(std::uint64_t number)
{
    const std::string folder = mFolder.toStdString();
    {
        std::ofstream out(folder + "/answered.new", std::ios::trunc);
        out << number << "\n";
        if (!out.flush())
            return false;
    }
    return std::rename((folder + "/answered.new").c_str(), (folder + "/answered").c_str()) == 0;
}

void ReadingWitness::judge(const Reading& r)
{
    std::lock_guard lock(mMutex);
    if (mPatches.empty() && mAtSensorOf.empty())
        return; // no test measures yet
    ++mJudged;
    const std::string at = "reading " + std::to_string(r.number);
    if (!mAtSensorOf.empty()) {
        Display* d = XOpenDisplay(mXDisplay.c_str());
        if (d == nullptr) {
            fault(at + ": the X display " + mXDisplay + " cannot be opened");
            return;
        }
        judgeAtSensor(r, at + " (" + mAtSensorOf + ")", d);
        XCloseDisplay(d);
        return;
    }
    const QPoint sensor(int(std::floor(r.x)), int(std::floor(r.y)));
    const auto seen = [&](int i) {
        const StatedPatch& p = mPatches[std::size_t(i)];
        return p.lit.contains(sensor) && p.rgb == r.drive;
    };
    // A patch is read one or more times, then the next one.
    if (mAt < 0 || !seen(mAt)) {
        if (mAt + 1 >= int(mPatches.size())) {
            fault(at + ": after the last stated patch, the sensor at " + std::to_string(sensor.x()) + "," +
                  std::to_string(sensor.y()) + " reads " + Hex(r.drive));
            return;
        }
        ++mAt;
        if (!seen(mAt))
            fault(at + ": the sensor at " + std::to_string(sensor.x()) + "," + std::to_string(sensor.y()) +
                  " is told of " + Hex(r.drive) + " where the test states " + mPatches[std::size_t(mAt)].what +
                  " over " + Describe(mPatches[std::size_t(mAt)].lit));
    }
    const StatedPatch& patch = mPatches[std::size_t(mAt)];
    const std::string of = at + " (" + patch.what + ")";

    // A connection for this reading only: one held open would end the test's
    // process (Xlib's way) once the test's X server has gone.
    Display* d = XOpenDisplay(mXDisplay.c_str());
    if (d == nullptr) {
        fault(of + ": the X display " + mXDisplay + " cannot be opened");
        return;
    }
    judgeScreen(r, patch, of, d);
    XCloseDisplay(d);
}

std::optional<std::uint32_t> ReadingWitness::attachSegment(Display* d)
{
    xcb_connection_t* c = XGetXCBConnection(d);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (shm == nullptr || !shm->present)
        return std::nullopt;
    const std::size_t bytes = std::size_t(mDisplay.width()) * std::size_t(mDisplay.height()) * 4;
    if (!mSegment || mSegment->bytes < bytes) {
        mSegment.reset();
        auto segment = std::make_unique<Segment>();
        segment->id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment->id < 0)
            return std::nullopt;
        void* at = shmat(segment->id, nullptr, 0);
        shmctl(segment->id, IPC_RMID, nullptr);
        if (at == reinterpret_cast<void*>(-1))
            return std::nullopt;
        segment->address = static_cast<char*>(at);
        segment->bytes = bytes;
        mSegment = std::move(segment);
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, std::uint32_t(mSegment->id), 0))) {
        std::free(error);
        return std::nullopt;
    }
    return seg;
}

XImage* ReadingWitness::readBack(Display* d, std::optional<std::uint32_t> segment, std::uint32_t& shared)
{
    shared = 0;
    const int x = mDisplay.x(), y = mDisplay.y();
    const unsigned width = unsigned(mDisplay.width()), height = unsigned(mDisplay.height());
    if (segment) {
        // Through xcb, whose calls take no lock but the connection's own: Xlib's
        // extension calls take one lock for the whole process, which a thread of the
        // test may hold while its own connection waits for the grabbed server.
        xcb_connection_t* c = XGetXCBConnection(d);
        xcb_generic_error_t* error = nullptr;
        xcb_shm_get_image_reply_t* got = xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, xcb_drawable_t(DefaultRootWindow(d)), std::int16_t(x), std::int16_t(y),
                              std::uint16_t(width), std::uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, *segment, 0),
            &error);
        std::free(error);
        const std::uint32_t size = got != nullptr ? got->size : 0;
        std::free(got);
        if (size > 0 && size <= mSegment->bytes) {
            shared = size;
            return nullptr; // the image is made of the segment once the server is let go
        }
    }
    return XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
}

void ReadingWitness::judgeAtSensor(const Reading& r, const std::string& of, void* connection)
{
    auto* d = static_cast<Display*>(connection);
    const QPoint sensor(int(std::floor(r.x)), int(std::floor(r.y)));
    const std::string where = std::to_string(sensor.x()) + "," + std::to_string(sensor.y());
    if (!mDisplay.contains(sensor)) {
        fault(of + ": the sensor at " + where + " is not on the display " + Describe(mDisplay));
        return;
    }
    XGrabServer(d);
    const std::vector<QRect> windows = ViewableTopWindows(d);
    const int patchWindow = PatchWindowOf(windows, mDisplay);
    if (patchWindow < 0)
        fault(of + ": no window covers the display " + Describe(mDisplay));
    for (std::size_t i = std::size_t(std::max(patchWindow, 0)) + 1; patchWindow >= 0 && i < windows.size(); ++i)
        if (windows[i].contains(sensor))
            fault(of + ": the window " + Describe(windows[i]) + " lies over the sensor at " + where);
    XImage* image = XGetImage(d, DefaultRootWindow(d), sensor.x(), sensor.y(), 1, 1, AllPlanes, ZPixmap);
    XUngrabServer(d);
    XFlush(d);
    if (image == nullptr) {
        fault(of + ": the pixel under the sensor at " + where + " cannot be read back");
        return;
    }
    const std::uint32_t pixel = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    if (pixel != r.drive)
        fault(of + ": the sensor at " + where + " sees " + Hex(pixel) + " where the display is told of " +
              Hex(r.drive));
}

void ReadingWitness::judgeScreen(const Reading& r, const StatedPatch& patch, const std::string& of, void* connection)
{
    auto* d = static_cast<Display*>(connection);
    const QPoint sensor(int(std::floor(r.x)), int(std::floor(r.y)));
    // The patch window is the topmost one over the whole display; what lies above
    // it is the program's notice. The server is grabbed until the pixels are read,
    // so that the windows and the pixels are of one moment.
    const std::optional<std::uint32_t> segment = attachSegment(d);
    XGrabServer(d);
    const std::vector<QRect> windows = ViewableTopWindows(d);
    const int patchWindow = PatchWindowOf(windows, mDisplay);
    if (patchWindow < 0) {
        fault(of + ": no window covers the display " + Describe(mDisplay));
        return;
    }
    std::vector<QRect> above;
    for (std::size_t i = std::size_t(patchWindow) + 1; i < windows.size(); ++i)
        if (const QRect on = windows[i].intersected(mDisplay); !on.isEmpty()) {
            above.push_back(on);
            if (on.contains(sensor))
                fault(of + ": the window " + Describe(on) + " lies over the sensor");
            else if (patch.lit != mDisplay && on.intersects(patch.lit))
                fault(of + ": the window " + Describe(on) + " lies over the lit cell " + Describe(patch.lit));
        }

    std::uint32_t shared = 0;
    XImage* image = readBack(d, segment, shared);
    XUngrabServer(d);
    XFlush(d);
    if (shared != 0) {
        // The segment's pixels in the server's layout for the display's depth, which
        // fills just the bytes the server wrote.
        const int screen = DefaultScreen(d);
        image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0,
                             mSegment->address, unsigned(mDisplay.width()), unsigned(mDisplay.height()), 32, 0);
        if (image != nullptr && std::size_t(image->bytes_per_line) * std::size_t(mDisplay.height()) != shared) {
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (image == nullptr) {
        fault(of + ": the display " + Describe(mDisplay) + " cannot be read back");
        return;
    }
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    long off = 0;
    QRect offBox;
    std::string first;
    const int left = mDisplay.x(), top = mDisplay.y();
    const int litLeft = patch.lit.left() - left, litRight = patch.lit.right() - left;
    const int litTop = patch.lit.top() - top, litBottom = patch.lit.bottom() - top;
    const int width = mDisplay.width(), height = mDisplay.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
        const bool litRow = y >= litTop && y <= litBottom;
        if (direct && RowAsStated(row, width, litRow ? std::clamp(litLeft, 0, width) : width,
                                  litRow ? std::min(litRight, width - 1) : width - 1, patch.rgb))
            continue;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = (direct ? row[x] : std::uint32_t(XGetPixel(image, x, y))) & 0xFFFFFFu;
            const std::uint32_t stated = litRow && x >= litLeft && x <= litRight ? patch.rgb : 0u;
            if (pixel == stated)
                continue;
            const QPoint p(left + x, top + y);
            bool covered = false;
            for (const QRect& w : above)
                covered = covered || w.contains(p);
            if (covered)
                continue;
            if (off++ == 0)
                first = std::to_string(p.x()) + "," + std::to_string(p.y()) + " is " + Hex(pixel) + " where " +
                        Hex(stated) + " is stated";
            offBox |= QRect(p, QSize(1, 1));
        }
    }
    if (shared != 0)
        image->data = nullptr; // the witness's segment, kept for the next reading
    XDestroyImage(image);
    if (off > 0)
        fault(of + ": " + std::to_string(off) + " pixels of the display " + Describe(mDisplay) + " off, within " +
              Describe(offBox) + "; " + first);
}

} // namespace programtest
