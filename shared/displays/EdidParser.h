#pragma once
// Display facts from an EDID base block, and the walk over a registry of
// displays that stores each display's EDID under
// DISPLAY\<model>\<instance>\Device Parameters\EDID.

#include "shared/xml/CaseBlindDictionary.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace App {

using Dictionary = quello::CaseBlindDictionary<QVariant>;

// Decodes the first 128 bytes (no header, version or checksum test; the decoding is
// qdisplay::decodeEdidBlock, the display services' own) into, in this
// order: "Manufacturer" (QString), "ProductCode" and "SerialNumber" (quint32),
// "Manufacture Week" and "Manufacture Year" (qint64), "Input Type" (QString),
// "Gamma" (double), "MonitorName" and "MonitorSerial" (QString). Throws
// std::invalid_argument for fewer than 128 bytes.
Dictionary ParseWindowsEDID(const QByteArray& block);

// One key of the registry as the walk sees it.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual QString Name() const = 0;
    virtual int ItemCount() const = 0;
    // The subkey at a 0-based index, or null.
    virtual std::shared_ptr<RegistryKey> Item(int index) const = 0;
    // A named value's bytes; none when the key has no such value.
    virtual std::optional<QByteArray> BinaryValue(const QString& name) const = 0;
};

using MonitorInfo = quello::CaseBlindDictionary<Dictionary>;

// The display devices below the given DISPLAY key: one entry per EDID of at least
// 128 bytes, keyed "<model key>-<instance position, 1-based>", holding the parsed
// facts and "DeviceKey", the instance key's name. Empty for a null key.
MonitorInfo GetWindowsMonitorInfoFromRegistry(const RegistryKey* displayKey);

// The same over the system's own registry. This system keeps none, so the
// answer is empty; display facts come from the display services instead.
MonitorInfo GetWindowsMonitorInfoFromRegistry();

} // namespace App
