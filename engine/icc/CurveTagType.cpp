#include "engine/icc/CurveTagType.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <vector>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/LcmsFormulas.h"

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

// The parametric curves made last, each by its function and its parameters' words, most
// recently asked for first. It is made at the first curve read, after the context, and so
// goes before it.
class MadeCurves {
public:
    using Key = std::array<uint32_t, 8>;
    ~MadeCurves() { forget(); }
    void forget() {
        std::lock_guard<std::mutex> hold(mLock);
        for (Made& m : mMade)
            cmsFreeToneCurve(m.curve);
        mMade.clear();
    }
    // A copy of the curve made in the context for the key, or none.
    cmsToneCurve* copyOf(cmsContext context, const Key& key) {
        std::lock_guard<std::mutex> hold(mLock);
        const auto found = find(context, key);
        if (found == mMade.end())
            return nullptr;
        std::rotate(mMade.begin(), found, found + 1);
        return cmsDupToneCurve(mMade.front().curve);
    }
    // Keeps a copy of the curve, the longest unasked-for going where there are enough.
    void keep(cmsContext context, const Key& key, const cmsToneCurve* curve) {
        cmsToneCurve* copy = cmsDupToneCurve(curve);
        if (!copy)
            return;
        std::lock_guard<std::mutex> hold(mLock);
        if (find(context, key) != mMade.end()) {
            cmsFreeToneCurve(copy);
            return;
        }
        if (mMade.size() == kKept) {
            cmsFreeToneCurve(mMade.back().curve);
            mMade.pop_back();
        }
        // Little CMS calls the reader from C: a copy that cannot be kept is let go.
        try {
            mMade.insert(mMade.begin(), Made{context, key, copy});
        } catch (const std::bad_alloc&) {
            cmsFreeToneCurve(copy);
        }
    }

private:
    static constexpr size_t kKept = 16;
    struct Made {
        cmsContext context;
        Key key;
        cmsToneCurve* curve;
    };
    std::vector<Made>::iterator find(cmsContext context, const Key& key) {
        return std::find_if(mMade.begin(), mMade.end(),
                            [&](const Made& m) { return m.context == context && m.key == key; });
    }

    std::mutex mLock;
    std::vector<Made> mMade;
};

MadeCurves& madeCurves() {
    static MadeCurves made;
    return made;
}

void* readParametric(cmsTagTypeHandler* self, cmsIOHANDLER* io, cmsUInt32Number* nItems, cmsUInt32Number) {
    *nItems = 0;
    unsigned char head[4];
    if (io->Read(io, head, 1, 4) != 4)
        return nullptr;
    const unsigned function = icsBe16(head);
    // The type's functions 0 to 4 are Little CMS's types 1 to 5.
    const int count = lcmsformulas::parametricParameterCount(int(function) + 1);
    if (count == 0) {
        cmsSignalError(self->ContextID, cmsERROR_UNKNOWN_EXTENSION, "Unknown parametric curve type '%d'", int(function));
        return nullptr;
    }
    unsigned char words[7 * 4];
    if (io->Read(io, words, 4, cmsUInt32Number(count)) != cmsUInt32Number(count))
        return nullptr;
    MadeCurves::Key key{};
    key[0] = function;
    cmsFloat64Number parameters[10] = {};
    for (int i = 0; i < count; i++) {
        key[size_t(i) + 1] = icsBe32(words + 4 * i);
        parameters[i] = _cms15Fixed16toDouble(cmsS15Fixed16Number(key[size_t(i) + 1]));
    }
    cmsToneCurve* curve = madeCurves().copyOf(self->ContextID, key);
    if (!curve) {
        curve = cmsBuildParametricToneCurve(self->ContextID, cmsInt32Number(function) + 1, parameters);
        if (!curve)
            return nullptr;
        madeCurves().keep(self->ContextID, key, curve);
    }
    *nItems = 1;
    return curve;
}

// As Little CMS writes a parametric curve: its one segment's function and parameters;
// none for a curve of several segments or of a function the type has not.
cmsBool writeParametric(cmsTagTypeHandler* self, cmsIOHANDLER* io, void* ptr, cmsUInt32Number) {
    const auto* curve = static_cast<const cmsToneCurve*>(ptr);
    const cmsInt32Number function = cmsGetToneCurveParametricType(curve);
    if (function < 1) {
        cmsSignalError(self->ContextID, cmsERROR_UNKNOWN_EXTENSION,
                       "Multisegment or Inverted parametric curves cannot be written");
        return FALSE;
    }
    if (function > 5) {
        cmsSignalError(self->ContextID, cmsERROR_UNKNOWN_EXTENSION, "Unsupported parametric curve");
        return FALSE;
    }
    const cmsFloat64Number* parameters = cmsGetToneCurveParams(curve);
    if (!_cmsWriteUInt16Number(io, cmsUInt16Number(function - 1)) || !_cmsWriteUInt16Number(io, 0))
        return FALSE;
    for (int i = 0; i < lcmsformulas::parametricParameterCount(function); i++)
        if (!_cmsWrite15Fixed16Number(io, parameters[i]))
            return FALSE;
    return TRUE;
}

cmsPluginTagType gParametricType = {
    {cmsPluginMagicNumber, 2000, cmsPluginTagTypeSig, nullptr},
    {cmsSigParametricCurveType, readParametric, writeParametric, dupCurve, freeCurve, nullptr, 0}};

}   // namespace

cmsPluginBase* curveTagTypePlugin(cmsPluginBase* next) {
    gCurveType.base.Next = next;
    return &gCurveType.base;
}

void forgetMadeCurves() { madeCurves().forget(); }

cmsPluginBase* parametricCurveTagTypePlugin(cmsPluginBase* next) {
    gParametricType.base.Next = next;
    return &gParametricType.base;
}

}   // namespace trelmo
