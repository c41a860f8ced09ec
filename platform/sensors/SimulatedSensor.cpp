/*
 * Gives the sensor simulators their USB side: it describes the device, passes transfers to the
 * model's control, bulkOut and bulkIn, and logs each transfer with its result. Every transfer
 * first checks whether the device is still there, which also drives the countdown to a simulated
 * unplug. The light a model measures comes from a set source, a set world or the process-wide
 * world, in that order. Fault, light and log state is shared under one mutex, which is released
 * before a model or a light source is called. The 3 x 3 matrix helpers for the calibrations are
 * here as well.
 */
#include "platform/sensors/SimulatedSensor.h"

#include "platform/sensors/SensorBus.h"

#include <utility>

namespace qsensors {

SimulatedSensor::SimulatedSensor(std::uint16_t productId, std::string serial)
    : productId_(productId)
    , serial_(std::move(serial))
{
    // Shorter serials are filled with zeros and longer ones cut, so "M1" becomes "M1000000".
    // Replies with fixed field positions depend on these eight characters.
    serial_.resize(8, '0');
}

SimulatedSensor::~SimulatedSensor() = default;

qusb::DeviceInfo SimulatedSensor::descriptor() const
{
    qusb::DeviceInfo info;
    info.vendorId = sensorVendorId();
    info.productId = productId_;
    info.bcdDevice = 0x0100;
    info.manufacturer = "Quello";
    info.product = "Colorimeter";
    info.serialNumber = serial_;
    qusb::InterfaceInfo itf;
    itf.number = 0;
    itf.interfaceClass = 255;
    itf.interfaceSubClass = 0;
    // One bulk endpoint for each direction, with 64-byte packets; the high bit in 0x81 marks the
    // one that sends to the host.
    itf.endpoints = {{0x01, 2, 64}, {0x81, 2, 64}};
    qusb::ConfigurationInfo config;
    config.value = 1;
    config.interfaces.push_back(itf);
    info.configurations.push_back(config);
    return info;
}

int SimulatedSensor::open()
{
    std::lock_guard lock(mutex_);
    // The flags are read directly instead of through present, so opening the device does not use
    // up a step of the unplug countdown.
    return absent_ || unplugged_ ? qusb::kErrorNoDevice : qusb::kSuccess;
}

int SimulatedSensor::claimInterface(int interfaceNumber)
{
    // Unlike open, this counts as one step towards a pending unplug.
    if (!present())
        return qusb::kErrorNoDevice;
    return qusb::SimulatedDevice::claimInterface(interfaceNumber);
}

bool SimulatedSensor::present()
{
    std::lock_guard lock(mutex_);
    if (unplugged_ || absent_)
        return false;
    // With a count of 2, two more checks succeed and the third finds the device gone. It then
    // stays gone until clearFaults. A negative count means no unplug is pending.
    if (unplugIn_ >= 0) {
        if (unplugIn_ == 0) {
            unplugged_ = true;
            unplugIn_ = -1;
            return false;
        }
        --unplugIn_;
    }
    return true;
}

void SimulatedSensor::record(Frame frame)
{
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
}

Fault SimulatedSensor::takeReplyFault()
{
    std::lock_guard lock(mutex_);
    if (replyFault_ == Fault::None)
        return Fault::None;
    // A skip of 1 lets one reply through and damages the next. The exchange below then resets the
    // fault, so each injected fault strikes once.
    if (replySkip_ > 0) {
        --replySkip_;
        return Fault::None;
    }
    return std::exchange(replyFault_, Fault::None);
}

int SimulatedSensor::handleControl(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                   std::uint16_t index, std::uint8_t* data, std::uint16_t length, unsigned int)
{
    Frame frame{Frame::Control, requestType, request, value, index, 0, {}, 0};
    const bool in = (requestType & qusb::kEndpointIn) != 0;
    // Outgoing data is logged before the call. Incoming data exists only afterwards, and a
    // positive result is then its length.
    if (!in && data && length)
        frame.data.assign(data, data + length);
    int result = qusb::kErrorNoDevice;
    if (present())
        result = control(requestType, request, value, index, data, length);
    if (in && result > 0 && data)
        frame.data.assign(data, data + result);
    frame.result = result;
    record(std::move(frame));
    return result;
}

int SimulatedSensor::handleBulkOut(std::uint8_t endpoint, const std::uint8_t* data, int length, int* transferred,
                                   unsigned int)
{
    Frame frame{Frame::BulkOut, 0, 0, 0, 0, endpoint, {}, 0};
    if (data && length > 0)
        frame.data.assign(data, data + length);
    // Models write the count through this pointer without a check, so they get a local variable
    // and the caller may pass null. If the device is gone, the count stays 0 and the attempt is
    // still logged.
    int moved = 0;
    int result = qusb::kErrorNoDevice;
    if (present())
        result = bulkOut(data, length, &moved);
    if (transferred)
        *transferred = moved;
    frame.result = result;
    record(std::move(frame));
    return result;
}

int SimulatedSensor::handleBulkIn(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                                  unsigned int)
{
    Frame frame{Frame::BulkIn, 0, 0, 0, 0, endpoint, {}, 0};
    int moved = 0;
    int result = qusb::kErrorNoDevice;
    if (present())
        result = bulkIn(data, length, &moved);
    if (transferred)
        *transferred = moved;
    // Only the bytes really delivered are logged, not the size of the caller's buffer.
    if (moved > 0 && data)
        frame.data.assign(data, data + moved);
    frame.result = result;
    record(std::move(frame));
    return result;
}

int SimulatedSensor::bulkOut(const std::uint8_t*, int, int* transferred)
{
    *transferred = 0;
    return qusb::kErrorPipe;
}

int SimulatedSensor::bulkIn(std::uint8_t*, int, int* transferred)
{
    *transferred = 0;
    return qusb::kErrorPipe;
}

void SimulatedSensor::setFixedXYZ(const qdisplay::XYZ& xyz)
{
    setLightSource([xyz] { return xyz; });
}

void SimulatedSensor::setLightSource(std::function<qdisplay::XYZ()> source)
{
    std::lock_guard lock(mutex_);
    light_ = std::move(source);
}

void SimulatedSensor::setWorld(qdisplay::VirtualWorld* world)
{
    std::lock_guard lock(mutex_);
    world_ = world;
    // A light source takes precedence over a world, so it must be cleared for the new world to
    // have any effect. The world is kept as a plain pointer and must outlive its use here. A fixed
    // room light stays in force.
    light_ = nullptr;
}

void SimulatedSensor::setFixedRoomLight(double lux)
{
    // Zero is a valid fixed level, meaning darkness; a negative value hands control back to the
    // world.
    std::lock_guard lock(mutex_);
    fixedLux_ = lux;
}

namespace {
qdisplay::VirtualWorld* processWorld()
{
    try {
        return qdisplay::DisplayServices::instance().virtualWorld();
    } catch (...) {
        // If the display services cannot be reached, the sensor falls back to a default XYZ and a
        // room light of 0 instead of failing the transfer.
        return nullptr;
    }
}
} // namespace

qdisplay::XYZ SimulatedSensor::currentXYZ() const
{
    std::function<qdisplay::XYZ()> light;
    qdisplay::VirtualWorld* world;
    {
        std::lock_guard lock(mutex_);
        // Source and world are copied under the lock and used after it is released, so a source
        // may call back into this sensor without a deadlock.
        light = light_;
        world = world_;
    }
    if (light)
        return light();
    if (!world)
        world = processWorld();
    return world ? world->sensorXYZ() : qdisplay::XYZ{};
}

double SimulatedSensor::currentRoomLight() const
{
    qdisplay::VirtualWorld* world;
    {
        std::lock_guard lock(mutex_);
        if (fixedLux_ >= 0.0)
            return fixedLux_;
        world = world_;
    }
    if (!world)
        world = processWorld();
    return world ? world->roomLightLux() : 0.0;
}

void SimulatedSensor::injectFault(Fault fault, int skip)
{
    std::lock_guard lock(mutex_);
    switch (fault) {
    case Fault::None: break;
    case Fault::Absent: absent_ = true; break;
    // Here skip counts presence checks, while for the reply faults below it counts replies. Absent
    // ignores skip and acts at once. A new reply fault replaces one still waiting, and None
    // changes nothing.
    case Fault::Unplug: unplugIn_ = skip; break;
    default:
        replyFault_ = fault;
        replySkip_ = skip;
        break;
    }
}

void SimulatedSensor::clearFaults()
{
    std::lock_guard lock(mutex_);
    replyFault_ = Fault::None;
    replySkip_ = 0;
    // The idle value is -1, since 0 would unplug the device at the next check.
    unplugIn_ = -1;
    unplugged_ = false;
    absent_ = false;
}

std::vector<Frame> SimulatedSensor::frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

void SimulatedSensor::clearFrames()
{
    std::lock_guard lock(mutex_);
    frames_.clear();
}

std::vector<std::vector<std::uint8_t>> SimulatedSensor::sentBulk() const
{
    std::vector<std::vector<std::uint8_t>> out;
    // Writes that failed, even those made while the device was gone, are in the log and so are
    // returned too.
    for (const Frame& f : frames())
        if (f.kind == Frame::BulkOut)
            out.push_back(f.data);
    return out;
}

Matrix3 inverse(const Matrix3& m)
{
    // The inverse is the transposed cofactor matrix divided by this determinant. A diagonal of 2,
    // 4, 5 has determinant 40, and its first entry becomes 4 * 5 / 40 = 0.5.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    // Only an exact zero is caught, and the result is then all zeros. A nearly singular matrix
    // passes and gives very large entries.
    if (det == 0.0)
        return r;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

std::array<double, 3> apply(const Matrix3& m, const std::array<double, 3>& v)
{
    std::array<double, 3> r{};
    // Row i makes output i, so a matrix with one row per channel turns X, Y, Z into channel
    // counts.
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

} // namespace qsensors
