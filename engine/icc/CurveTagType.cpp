#include "engine/icc/CurveTagType.h"

#include <vector>

namespace trelmo {
namespace {

// The longest table Little CMS itself reads.
constexpr cmsUInt32Number kLongestWordTable = 0x7fff;

void* readCurve(cmsTagTypeHandler* self, cmsIOHANDLER* io, cmsUInt32Number* nItems, cmsUInt32Number sizeOfTag) {
    *nItems = 0;
    cmsUInt32Number count = 0;
    if (!_cmsReadUInt32Number(io, &count))
        return nullptr;
    cmsToneCurve* curve = nullptr;
    if (count == 0 || count == 1) {
        // No entries: the identity; one: a gamma in 8.8 fixed point.
        cmsFloat64Number gamma = 1.0;
        if (count == 1) {
            cmsUInt16Number fixed = 0;
            if (!_cmsReadUInt16Number(io, &fixed))
                return nullptr;
            gamma = _cms8Fixed8toDouble(fixed);
        }
        curve = cmsBuildParametricToneCurve(self->ContextID, 1, &gamma);
    } else {
        // A long table is read only as far as the tag has room for it: a damaged count
        // allocates nothing beyond the file.
        if (count > kLongestWordTable && (sizeOfTag < 4 || count > (sizeOfTag - 4) / 2))
            return nullptr;
        // The words in one read, big-endian as the tag holds them (Little CMS's own reader
        // asks its handler for each word alone: for a file, one stream read per word).
        std::vector<unsigned char> bytes(size_t(count) * 2);
        if (io->Read(io, bytes.data(), 2, count) != count)
            return nullptr;
        std::vector<cmsUInt16Number> words(count);
        for (size_t i = 0; i < words.size(); i++)
            words[i] = cmsUInt16Number(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        if (count <= kLongestWordTable) {
            curve = cmsBuildTabulatedToneCurve16(self->ContextID, count, words.data());
        } else {
            std::vector<cmsFloat32Number> samples(count);
            for (cmsUInt32Number i = 0; i < count; i++)
                samples[i] = cmsFloat32Number(words[i] / 65535.0);
            curve = cmsBuildTabulatedToneCurveFloat(self->ContextID, count, samples.data());
        }
    }
    if (curve)
        *nItems = 1;
    return curve;
}

// As Little CMS writes a curve: a single gamma as its number, anything else as the
// curve's table of words.
cmsBool writeCurve(cmsTagTypeHandler*, cmsIOHANDLER* io, void* ptr, cmsUInt32Number) {
    const auto* curve = static_cast<const cmsToneCurve*>(ptr);
    if (cmsGetToneCurveParametricType(curve) == 1) {
        const cmsUInt16Number fixed = _cmsDoubleTo8Fixed8(cmsGetToneCurveParams(curve)[0]);
        return _cmsWriteUInt32Number(io, 1) && _cmsWriteUInt16Number(io, fixed);
    }
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curve);
    return _cmsWriteUInt32Number(io, entries) &&
           _cmsWriteUInt16Array(io, entries, cmsGetToneCurveEstimatedTable(curve));
}

void* dupCurve(cmsTagTypeHandler*, const void* ptr, cmsUInt32Number) {
    return cmsDupToneCurve(static_cast<const cmsToneCurve*>(ptr));
}

void freeCurve(cmsTagTypeHandler*, void* ptr) { cmsFreeToneCurve(static_cast<cmsToneCurve*>(ptr)); }

cmsPluginTagType gCurveType = {{cmsPluginMagicNumber, 2000, cmsPluginTagTypeSig, nullptr},
                               {cmsSigCurveType, readCurve, writeCurve, dupCurve, freeCurve, nullptr, 0}};

}   // namespace

cmsPluginBase* curveTagTypePlugin(cmsPluginBase* next) {
    gCurveType.base.Next = next;
    return &gCurveType.base;
}

}   // namespace trelmo
