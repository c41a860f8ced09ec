/*
 * Gives the sensor drivers their bus, simulated or real, behind one interface, and turns the
 * result codes of its transfers into printable names.
 */
#include "platform/usb/UsbServices.h"

#include "platform/world/World.h"

namespace qusb {

const char* errorName(int code)
{
    switch (code) {
    case kSuccess: return "LIBUSB_SUCCESS";
    case kErrorIo: return "LIBUSB_ERROR_IO";
    case kErrorInvalidParam: return "LIBUSB_ERROR_INVALID_PARAM";
    case kErrorAccess: return "LIBUSB_ERROR_ACCESS";
    case kErrorNoDevice: return "LIBUSB_ERROR_NO_DEVICE";
    case kErrorNotFound: return "LIBUSB_ERROR_NOT_FOUND";
    case kErrorBusy: return "LIBUSB_ERROR_BUSY";
    case kErrorTimeout: return "LIBUSB_ERROR_TIMEOUT";
    case kErrorOverflow: return "LIBUSB_ERROR_OVERFLOW";
    case kErrorPipe: return "LIBUSB_ERROR_PIPE";
    case kErrorInterrupted: return "LIBUSB_ERROR_INTERRUPTED";
    case kErrorNoMem: return "LIBUSB_ERROR_NO_MEM";
    case kErrorNotSupported: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case kErrorOther: return "LIBUSB_ERROR_OTHER";
    // A transfer's byte count can be passed in directly: 18 reads as success, while an unlisted
    // negative such as -13 is unknown.
    default: return code > 0 ? "LIBUSB_SUCCESS" : "**UNKNOWN**";
    }
}

Bus& Bus::instance()
{
    // The world is asked on every call, so the choice is not remembered here.
    return qworld::isVirtual() ? simulated() : libusb();
}

Bus& Bus::simulated()
{
    return SimulatedBus::instance();
}

} // namespace qusb
