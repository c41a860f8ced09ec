#include "shared/displays/EdidParser.h"

#include "shared/displays/DisplayNaming.h"

#include <stdexcept>

namespace App {

namespace {

constexpr int kBaseBlockSize = 128;
constexpr int kFirstDescriptor = 54;
constexpr int kDescriptorSize = 18;
constexpr unsigned char kNameTag = 0xFC;
constexpr unsigned char kSerialTag = 0xFF;

unsigned byteAt(const QByteArray& block, int offset)
{
    return static_cast<unsigned char>(block[offset]);
}

// The text of a display descriptor: its 13 bytes up to a zero byte or a line feed,
// one character per byte.
QString descriptorText(const QByteArray& block, int start)
{
    QString text;
    for (int i = start + 5; i < start + kDescriptorSize; ++i) {
        const unsigned c = byteAt(block, i);
        if (c == 0 || c == 10)
            break;
        text.append(QChar(c));
    }
    return text;
}

} // namespace

Dictionary ParseWindowsEDID(const QByteArray& block)
{
    if (block.size() < kBaseBlockSize)
        throw std::invalid_argument("an EDID base block has 128 bytes");

    Dictionary facts;
    const unsigned word = (byteAt(block, 8) << 8) | byteAt(block, 9);
    QString manufacturer;
    for (int shift : {10, 5, 0})
        manufacturer.append(QChar(64 + ((word >> shift) & 0x1F)));
    facts.set(QStringLiteral("Manufacturer"), manufacturer);
    facts.set(QStringLiteral("ProductCode"), quint32(byteAt(block, 10) + 256u * byteAt(block, 11)));
    facts.set(QStringLiteral("SerialNumber"), quint32(byteAt(block, 12) | (byteAt(block, 13) << 8) |
                                                      (byteAt(block, 14) << 16) | (quint32(byteAt(block, 15)) << 24)));
    facts.set(QStringLiteral("Manufacture Week"), qint64(byteAt(block, 16)));
    facts.set(QStringLiteral("Manufacture Year"), qint64(byteAt(block, 17)) + 1990);
    facts.set(QStringLiteral("Input Type"), (byteAt(block, 20) & 0x80) ? QStringLiteral("Digital") : QStringLiteral("Analog"));
    facts.set(QStringLiteral("Gamma"), (byteAt(block, 23) + 100.0) / 100.0);

    QString name;
    QString serial;
    for (int start = kFirstDescriptor; start + kDescriptorSize <= kBaseBlockSize - 2; start += kDescriptorSize) {
        if (byteAt(block, start) != 0 || byteAt(block, start + 1) != 0 || byteAt(block, start + 2) != 0)
            continue; // a timing block
        const unsigned tag = byteAt(block, start + 3);
        if (tag == kNameTag)
            name += descriptorText(block, start);
        else if (tag == kSerialTag)
            serial += descriptorText(block, start);
    }
    facts.set(QStringLiteral("MonitorName"), name.isEmpty() ? DeviceSupportMac::kBuiltInDisplayEnglish() : name.trimmed());
    facts.set(QStringLiteral("MonitorSerial"), serial.trimmed());
    return facts;
}

MonitorInfo GetWindowsMonitorInfoFromRegistry(const RegistryKey* displayKey)
{
    MonitorInfo result;
    if (!displayKey)
        return result;
    for (int m = 0; m < displayKey->ItemCount(); ++m) {
        const auto model = displayKey->Item(m);
        if (!model)
            continue;
        for (int i = 0; i < model->ItemCount(); ++i) {
            const auto instance = model->Item(i);
            if (!instance)
                continue;
            for (int p = 0; p < instance->ItemCount(); ++p) {
                const auto parameters = instance->Item(p);
                if (!parameters || parameters->Name() != QLatin1String("Device Parameters"))
                    continue;
                const QByteArray edid = parameters->BinaryValue(QStringLiteral("EDID")).value_or(QByteArray());
                if (edid.size() < kBaseBlockSize)
                    continue;
                Dictionary facts = ParseWindowsEDID(edid);
                facts.set(QStringLiteral("DeviceKey"), instance->Name());
                result.set(model->Name() + QLatin1Char('-') + QString::number(i + 1), std::move(facts));
            }
        }
    }
    return result;
}

MonitorInfo GetWindowsMonitorInfoFromRegistry()
{
    return GetWindowsMonitorInfoFromRegistry(nullptr);
}

} // namespace App
