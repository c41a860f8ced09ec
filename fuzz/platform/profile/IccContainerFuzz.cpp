// Profiles reach the container from any folder on disk, so its parser must hold
// against arbitrary bytes: no read past the data, and whatever it accepts must
// serialise and parse back to the same container.
#include "platform/profile/IccContainer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    auto parsed = qprofile::IccContainer::fromBytes(bytes);
    if (!parsed)
        return 0;
    const auto again = qprofile::IccContainer::fromBytes(parsed->toBytes());
    if (!again || again->tagCount() != parsed->tagCount())
        std::abort();
    for (uint32_t sig : parsed->tagSignatures()) {
        if (*again->tagData(sig) != *parsed->tagData(sig))
            std::abort();
    }
    if (const auto* vcgt = parsed->tagData(qprofile::sig("vcgt")))
        (void)qprofile::decodeVcgt(*vcgt);
    return 0;
}
