#pragma once
// The screen at the moments the program's virtual sensor reads it. The program,
// started with QUELLO_VIRTUAL_SENSOR_WITNESS set to folder(), holds each reading
// until it is answered; meanwhile the witness reads the display back from the X
// server and judges it against the patches the test states, in their order: the
// sensor sits in the stated patch and the program shows the stated colour there,
// every pixel of the patch's rectangle has that colour and every other pixel of
// the display is black, except under another window of the program that lies
// above the patch (a notice), which must leave the sensor's place and a lit cell
// clear.

#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;
struct _XImage;

namespace programtest {

// A patch as the test states it: what it is (for the failure message), the
// rectangle it lights in device pixels, and its colour there (0xRRGGBB).
struct StatedPatch {
    std::string what;
    QRect lit;
    std::uint32_t rgb = 0;
};

// Patches over a whole display: the display, each colour in turn.
std::vector<StatedPatch> WholeDisplayPatches(const std::string& test, const QRect& display,
                                             const std::vector<std::uint32_t>& colours);
// A grey of that level (0 to 255) in all three channels.
std::uint32_t Grey(int level);
// The patches each test measures on a display, in their order, as the program
// states them: the gamut's black, red, green, blue and white; each uniformity cell
// lit in four greys from 128 to 255 with the rest of the display black (the grid's
// rows laid up from the bottom edge); the tone response's nine greys from black to
// white in eighths.
std::vector<StatedPatch> GamutPatches(const QRect& display);
std::vector<StatedPatch> UniformityPatches(const QRect& display);
std::vector<StatedPatch> TonePatches(const QRect& display);

class ReadingWitness {
public:
    // Answers the readings of a program shown on that X display; the folder is
    // made here.
    explicit ReadingWitness(std::string xDisplay);
    ~ReadingWitness();
    ReadingWitness(const ReadingWitness&) = delete;
    ReadingWitness& operator=(const ReadingWitness&) = delete;

    QString folder() const { return mFolder; }

    // The patches the next test measures on the display (device pixels), in their
    // order; each reading from now on is judged against them.
    void expect(const QRect& display, std::vector<StatedPatch> patches);
    // Each reading from now on is judged at the sensor alone, for a test whose
    // patches are not one colour over a rectangle (a checkerboard) or not known to
    // the test (a reference set): the sensor lies on the display, no window of the
    // program lies above the patch window there, and the pixel under the sensor shows
    // the drive level the display tells of.
    void expectAtSensor(const QRect& display, std::string test);
    // While held, a reading is judged but not answered: the program's reading waits
    // in the sensor's exchange (at most its limit of 30 s) until the hold ends.
    void holdAnswers(bool hold) { mHold = hold; }

    // What was wrong with the readings since expect(), one line each, with a
    // stated patch that no reading saw; empty when all was as stated.
    std::vector<std::string> faults() const;
    // The readings judged since expect().
    int judged() const;

private:
    struct Reading {
        std::uint64_t number = 0;
        std::uint32_t display = 0;
        double x = 0.0, y = 0.0;
        std::uint32_t drive = 0;
    };
    void watch();
    void judge(const Reading& reading);
    // The display read back on that X connection against the stated patch.
    void judgeScreen(const Reading& reading, const StatedPatch& patch, const std::string& of, void* connection);
    // The pixel under the sensor and the windows above the patch window there.
    void judgeAtSensor(const Reading& reading, const std::string& of, void* connection);
    // The witness's segment of shared memory attached on that connection (the
    // server's id for it); nullopt where the server offers none.
    std::optional<std::uint32_t> attachSegment(_XDisplay* connection);
    // The display read back on that connection: into the segment where there is
    // one (then shared is the bytes written there, and the caller makes the image
    // of them), otherwise as an image of its own.
    _XImage* readBack(_XDisplay* connection, std::optional<std::uint32_t> segment, std::uint32_t& shared);
    void fault(std::string text);
    bool answer(std::uint64_t number);

    std::string mXDisplay;
    QString mFolder;
    mutable std::mutex mMutex;
    QRect mDisplay;
    std::vector<StatedPatch> mPatches;
    std::string mAtSensorOf; // the test judged at the sensor alone; empty: by patches
    int mAt = -1; // the stated patch the last reading saw
    int mJudged = 0;
    int mFaultCount = 0;
    std::vector<std::string> mFaults;
    struct Segment;
    std::unique_ptr<Segment> mSegment;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mHold{false};
    std::thread mThread;
};

} // namespace programtest
