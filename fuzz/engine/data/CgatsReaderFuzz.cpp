// Any text handed to the CGATS/IT8 reader must answer a status and leave a set whose
// counts and spectra stay within their records; the set is then written back out.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/data/CgatsReader.h"
#include "engine/data/CollectData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CollectData set;
    CollectData* p = &set;
    const short status = CollectTheDataBuffer(data, int(size), &p);
    if (status != 0 && status != -1 && status != -108)
        __builtin_trap();
    if (set.mNumChannels < 0 || set.mNumChannels > kDeviceChannels)
        __builtin_trap();
    for (int i = 0; i < set.mCount; ++i)
        if (SpectralCount(set.mEntries[i].spectrum) > kSpectrumCapacity)
            __builtin_trap();
    if (set.mCount > 0) {
        static const std::string path = "/dev/null";
        set.mSave(path.c_str(), 0x7fff, 1, "x");
        set.mSave(path.c_str());
        set.mGetKLevels();
        set.mComputeGamut();
    }
    return 0;
}
