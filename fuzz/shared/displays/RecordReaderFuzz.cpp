// Display database record files of any content, as another program or a damaged
// disk may leave them: reading must answer a code and never fail.
#include "shared/displays/DisplayInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        DisplayInfo::SetMessageSink([](const QString&, const QString&) {});
        DisplayInfo::SetMessageTitle([] { return QString(); });
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    DisplayInfo::Record record;
    const std::int64_t result = DisplayInfo::ReadRecordBytes(bytes, QStringLiteral("fuzz.xml"), record);
    if (result != 0 && !record.empty())
        __builtin_trap(); // a refused file must leave no fields behind
    return 0;
}
