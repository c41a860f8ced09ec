/*
 * Turns the fixed fields of an EDID block into named facts, and gathers such facts from a tree of
 * registry keys three levels deep: model, instance, parameters. The walk tests each block's length
 * before it hands the block to the parser, so a short or absent EDID leaves out one display and
 * the others are still listed. Results go back by value, and nothing is kept between calls.
 */
#include "shared/displays/EdidParser.h"

#include "shared/displays/DisplayNaming.h"

#include "platform/display/EdidBlock.h"

namespace App {

namespace {

constexpr int kBaseBlockSize = int(qdisplay::kEdidBaseBlockSize);

} // namespace

Dictionary ParseWindowsEDID(const QByteArray& block)
{
    const qdisplay::EdidBlock edid =
        qdisplay::decodeEdidBlock(reinterpret_cast<const uint8_t*>(block.constData()), std::size_t(block.size()));
    Dictionary facts;
    facts.set(QStringLiteral("Manufacturer"), QString::fromLatin1(edid.manufacturerLetters().c_str()));
    facts.set(QStringLiteral("ProductCode"), quint32(edid.productCode));
    facts.set(QStringLiteral("SerialNumber"), quint32(edid.serialNumber));
    facts.set(QStringLiteral("Manufacture Week"), qint64(edid.week));
    facts.set(QStringLiteral("Manufacture Year"), qint64(edid.year));
    facts.set(QStringLiteral("Input Type"), edid.digital ? QStringLiteral("Digital") : QStringLiteral("Analog"));
    facts.set(QStringLiteral("Gamma"), edid.gamma);
    // One character per byte; "no name" is told before trimming.
    const QString name = QString::fromLatin1(edid.name.data(), int(edid.name.size()));
    // A name made of blanks alone is not empty at this test, so it is stored as an empty text and
    // not as the built-in display's name.
    facts.set(QStringLiteral("MonitorName"), name.isEmpty() ? DeviceSupportMac::kBuiltInDisplayEnglish() : name.trimmed());
    facts.set(QStringLiteral("MonitorSerial"), QString::fromLatin1(edid.serialText.data(), int(edid.serialText.size())).trimmed());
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
                // An absent value has become an empty array, so this one test drops both absent
                // and cut-off blocks. ParseWindowsEDID would throw on either and end the whole
                // walk.
                if (edid.size() < kBaseBlockSize)
                    continue;
                Dictionary facts = ParseWindowsEDID(edid);
                facts.set(QStringLiteral("DeviceKey"), instance->Name());
                // The number is the instance's position and counts skipped ones too: if the first
                // instance under model "ABC" is null and the second has an EDID, the key is
                // "ABC-2".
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
