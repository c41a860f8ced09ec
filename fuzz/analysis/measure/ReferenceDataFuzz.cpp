// Colour-accuracy reference files of any content, decoded as the colour-accuracy
// test decodes them. Every entry kept must be a named colour of finite L*a*b*,
// and a file read to its end must hold only lines of the format.
#include "analysis/measure/ReferenceData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > ReferenceData::kMaxFileBytes)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const ReferenceData::Entries entries = ReferenceData::Parse(text);
    if (entries.names.size() != entries.labs.size())
        __builtin_trap();
    for (std::size_t i = 0; i < entries.names.size(); ++i) {
        const auto& lab = entries.labs[i];
        if (entries.names[i].isEmpty() || !std::isfinite(lab.L) || !std::isfinite(lab.a) || !std::isfinite(lab.b))
            __builtin_trap();
    }
    if (!entries.badLine) {
        int lines = 0;
        QString normalised = text;
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& line : normalised.split(QLatin1Char('\n')))
            lines += line.isEmpty() ? 0 : 1;
        if (lines != static_cast<int>(entries.names.size()))
            __builtin_trap();
    }
    return 0;
}
