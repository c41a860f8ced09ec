#pragma once
// Common ground of the simulated colorimeters: their USB identity, where their
// light comes from, the record of every frame the driver exchanged with them, and
// the faults a test can make them show.

#include "platform/display/DisplayServices.h"
#include "platform/usb/UsbServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qsensors {

// One exchange on the simulated wire, in the order it happened.
struct Frame {
    enum Kind : char { Control = 'C', BulkOut = 'O', BulkIn = 'I' };
    Kind kind = Control;
    std::uint8_t requestType = 0; // control only
    std::uint8_t request = 0;     // control only
    std::uint16_t value = 0;      // control only
    std::uint16_t index = 0;      // control only
    std::uint8_t endpoint = 0;    // bulk only
    std::vector<std::uint8_t> data; // what the driver sent, or what the device answered
    int result = 0;                 // the answer the driver got
};

enum class Fault {
    None,
    Absent,       // the device refuses to open, as if unplugged before
    Unplug,       // the device vanishes: every later call answers "no device"
    ShortReply,   // the reply is cut short
    BadChecksum,  // the reply's checksum (or the EEPROM's CRC) is wrong
    BadStatus,    // the reply's status byte says failure
    Timeout,      // the reply never comes
};

class SimulatedSensor : public qusb::SimulatedDevice {
public:
    SimulatedSensor(std::uint16_t productId, std::string serial);
    ~SimulatedSensor() override;

    qusb::DeviceInfo descriptor() const override;
    int open() override;
    int claimInterface(int interfaceNumber) override;
    int handleControl(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                      std::uint8_t* data, std::uint16_t length, unsigned int timeoutMs) final;
    int handleBulkOut(std::uint8_t endpoint, const std::uint8_t* data, int length, int* transferred,
                      unsigned int timeoutMs) final;
    int handleBulkIn(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                     unsigned int timeoutMs) final;

    std::uint16_t productId() const { return productId_; }
    const std::string& serial() const { return serial_; }

    // Light. By default the virtual world's light at the sensor position (the
    // process's display services, or the world set here); a fixed XYZ (cd/m2) or a
    // function replaces it.
    void setFixedXYZ(const qdisplay::XYZ& xyz);
    void setLightSource(std::function<qdisplay::XYZ()> source);
    void setWorld(qdisplay::VirtualWorld* world);
    void setFixedRoomLight(double lux);
    qdisplay::XYZ currentXYZ() const;
    double currentRoomLight() const;

    // Faults. A reply fault hits the (skip + 1)-th reply from now, once; Unplug
    // strikes after `skip` more exchanges; Absent holds until cleared.
    void injectFault(Fault fault, int skip = 0);
    void clearFaults();

    // The record of exchanges.
    std::vector<Frame> frames() const;
    void clearFrames();
    // The bulk OUT payloads only (what the driver sent on the data pipe).
    std::vector<std::vector<std::uint8_t>> sentBulk() const;

protected:
    // Model hooks: a vendor request, a bulk OUT and a bulk IN.
    virtual int control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                        std::uint8_t* data, std::uint16_t length) = 0;
    virtual int bulkOut(const std::uint8_t* data, int length, int* transferred);
    virtual int bulkIn(std::uint8_t* data, int length, int* transferred);

    // The reply fault due now, consumed. Exchanges that carry no reply don't count.
    Fault takeReplyFault();

private:
    // Records and applies the Unplug countdown; false when the device is gone.
    bool present();
    void record(Frame frame);

    std::uint16_t productId_;
    std::string serial_;
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::function<qdisplay::XYZ()> light_;
    double fixedLux_ = -1.0;
    qdisplay::VirtualWorld* world_ = nullptr;
    Fault replyFault_ = Fault::None;
    int replySkip_ = 0;
    int unplugIn_ = -1;
    bool unplugged_ = false;
    bool absent_ = false;
};

// Counts to light and back for the framed models: a 3 x 3 solve and inverse.
using Matrix3 = std::array<std::array<double, 3>, 3>;
Matrix3 inverse(const Matrix3& m);
std::array<double, 3> apply(const Matrix3& m, const std::array<double, 3>& v);

} // namespace qsensors
