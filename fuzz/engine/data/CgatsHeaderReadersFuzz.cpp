// The small header, comment, channel, dimension and LINEARIZATION readers over any text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/curves/Curves.h"
#include "engine/data/CgatsHeaderReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CD_refHdr header;
    HeaderFromText(text.c_str(), &header);
    SpectrumFromText(text.c_str());
    char small[8];
    CommentFromText(text.c_str(), small, sizeof small);
    ChannelFromText(text.c_str(), short(size % 9), small, sizeof small);
    int rows = 0, columns = 0;
    TargetDimsFromText(text.c_str(), &rows, &columns);
    short status = 0;
    std::unique_ptr<Curves> owned[4];
    Curves* curves[4];
    for (int k = 0; k < 4; ++k) {
        owned[k] = std::make_unique<Curves>(256, &status);
        curves[k] = owned[k].get();
    }
    LinearisationFromText(text.c_str(), curves, size % 2 == 0);
    return 0;
}
