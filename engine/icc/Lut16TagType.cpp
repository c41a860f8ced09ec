#include "engine/icc/Lut16TagType.h"

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/icc/IccRawTags.h"

namespace trelmo {
namespace {

// The longest curve Little CMS reads in this type.
constexpr cmsUInt32Number kLongestCurve = 0x7fff;

// What follows the type's signature: the channels, the grid's points and a byte of
// padding, the matrix of nine s15.16 numbers, and the curves' lengths.
constexpr cmsUInt32Number kHeadBytes = 4 + 9 * 4 + 2 + 2;

// The colour table's words for `points` points along each of `inputs` axes, `outputs`
// each, or UINT_MAX where Little CMS's count overflows (which it refuses): its count,
// checks and all, so that a table it refuses is refused here too.
cmsUInt32Number tableWords(cmsUInt32Number outputs, cmsUInt32Number points, cmsUInt32Number inputs) {
    if (points == 0 || outputs == 0)
        return 0;
    cmsUInt32Number product = 1;
    for (; inputs > 0; inputs--) {
        product *= points;
        if (product > UINT_MAX / points)
            return UINT_MAX;
    }
    const cmsUInt32Number words = product * outputs;
    if (product != words / outputs)
        return UINT_MAX;
    return words;
}

// Reads `bytes` bytes in one read, where the rest of the profile holds them: a damaged
// count allocates nothing beyond the file.
bool readWhole(cmsIOHANDLER* io, uint64_t bytes, std::vector<unsigned char>& into) {
    if (io->ReportedSize != 0) {
        const cmsUInt32Number at = io->Tell(io);
        if (at > io->ReportedSize || bytes > uint64_t(io->ReportedSize - at))
            return false;
    }
    into.resize(size_t(bytes));
    return bytes == 0 || io->Read(io, into.data(), 1, cmsUInt32Number(bytes)) == cmsUInt32Number(bytes);
}

struct Curves {
    std::array<cmsToneCurve*, cmsMAXCHANNELS> curves{};
    Curves() = default;
    Curves(const Curves&) = delete;
    Curves& operator=(const Curves&) = delete;
    ~Curves() {
        for (cmsToneCurve* c : curves)
            if (c)
                cmsFreeToneCurve(c);
    }
};

// A set of `channels` curves of `entries` words each, as one stage at the pipeline's end;
// none where the type holds no curves (Little CMS's extension: no entries).
bool readCurves(cmsContext context, cmsIOHANDLER* io, cmsPipeline* lut, cmsUInt32Number channels,
                cmsUInt32Number entries) {
    if (entries == 0)
        return true;
    if (entries < 2 || channels > cmsMAXCHANNELS)
        return false;
    std::vector<unsigned char> bytes;
    if (!readWhole(io, uint64_t(entries) * channels * 2, bytes))
        return false;
    std::vector<cmsUInt16Number> words(entries);
    Curves made;
    for (cmsUInt32Number c = 0; c < channels; c++) {
        const unsigned char* p = bytes.data() + size_t(c) * entries * 2;
        for (cmsUInt32Number i = 0; i < entries; i++)
            words[i] = icsBe16(p + 2 * i);
        if (!(made.curves[c] = cmsBuildTabulatedToneCurve16(context, entries, words.data())))
            return false;
    }
    return cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(context, channels, made.curves.data()));
}

// The colour table of `points` points a side, its words read straight into the stage.
bool readTable(cmsContext context, cmsIOHANDLER* io, cmsPipeline* lut, cmsUInt32Number points, cmsUInt32Number inputs,
               cmsUInt32Number outputs) {
    const cmsUInt32Number count = tableWords(outputs, points, inputs);
    if (count == UINT_MAX)
        return false;
    if (count == 0)
        return true;
    std::vector<unsigned char> bytes;
    if (!readWhole(io, uint64_t(count) * 2, bytes))
        return false;
    cmsStage* table = cmsStageAllocCLut16bit(context, points, inputs, outputs, nullptr);
    if (!table)
        return false;
    auto* data = static_cast<_cmsStageCLutData*>(cmsStageData(table));
    if (data->nEntries != count || data->HasFloatValues) {
        cmsStageFree(table);
        return false;
    }
    cmsUInt16Number* t = data->Tab.T;
    for (cmsUInt32Number i = 0; i < count; i++)
        t[i] = icsBe16(bytes.data() + 2 * size_t(i));
    return cmsPipelineInsertStage(lut, cmsAT_END, table);
}

struct PipelineFree {
    void operator()(cmsPipeline* lut) const { cmsPipelineFree(lut); }
};

cmsPipeline* readPipeline(cmsTagTypeHandler* self, cmsIOHANDLER* io) {
    unsigned char head[kHeadBytes];
    if (io->Read(io, head, 1, kHeadBytes) != kHeadBytes)
        return nullptr;
    const cmsUInt32Number inputs = head[0], outputs = head[1], points = head[2];
    if (inputs == 0 || inputs > cmsMAXCHANNELS || outputs == 0 || outputs > cmsMAXCHANNELS)
        return nullptr;
    std::unique_ptr<cmsPipeline, PipelineFree> made(cmsPipelineAlloc(self->ContextID, inputs, outputs));
    cmsPipeline* const lut = made.get();
    if (!lut)
        return nullptr;
    cmsFloat64Number matrix[9];
    for (int i = 0; i < 9; i++)
        matrix[i] = _cms15Fixed16toDouble(cmsS15Fixed16Number(icsBe32(head + 4 + 4 * i)));
    const cmsUInt32Number inputEntries = icsBe16(head + 40), outputEntries = icsBe16(head + 42);
    const bool read =
        (inputs != 3 || _cmsMAT3isIdentity(reinterpret_cast<cmsMAT3*>(matrix)) ||
         cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(self->ContextID, 3, 3, matrix, nullptr))) &&
        inputEntries <= kLongestCurve && outputEntries <= kLongestCurve && points != 1 &&
        readCurves(self->ContextID, io, lut, inputs, inputEntries) &&
        readTable(self->ContextID, io, lut, points, inputs, outputs) &&
        readCurves(self->ContextID, io, lut, outputs, outputEntries);
    return read ? made.release() : nullptr;
}

// Little CMS calls this from C: nothing may leave it as an exception.
void* readLut16(cmsTagTypeHandler* self, cmsIOHANDLER* io, cmsUInt32Number* nItems, cmsUInt32Number) {
    *nItems = 0;
    cmsPipeline* lut = nullptr;
    try {
        lut = readPipeline(self, io);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (lut)
        *nItems = 1;
    return lut;
}

// A set of curves as the type holds them: their length once, then each curve's words.
// Curves of unlike lengths, or longer than the count can say, cannot be held.
bool curvesFit(const _cmsStageToneCurvesData* curves, cmsUInt32Number channels) {
    if (!curves)
        return true;
    if (curves->nCurves != channels || channels == 0)
        return false;
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curves->TheCurves[0]);
    if (entries > 0xffff)
        return false;
    for (cmsUInt32Number c = 0; c < curves->nCurves; c++)
        if (cmsGetToneCurveEstimatedTableEntries(curves->TheCurves[c]) != entries ||
            !cmsGetToneCurveEstimatedTable(curves->TheCurves[c]))
            return false;
    return true;
}

cmsUInt16Number curvesLength(const _cmsStageToneCurvesData* curves) {
    return curves ? cmsUInt16Number(cmsGetToneCurveEstimatedTableEntries(curves->TheCurves[0])) : 2;
}

// The curves' words, or a straight line of two words a channel where there are none.
bool writeCurves(cmsIOHANDLER* io, const _cmsStageToneCurvesData* curves, cmsUInt32Number channels) {
    if (!curves) {
        for (cmsUInt32Number c = 0; c < channels; c++)
            if (!_cmsWriteUInt16Number(io, 0) || !_cmsWriteUInt16Number(io, 0xffff))
                return false;
        return true;
    }
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curves->TheCurves[0]);
    for (cmsUInt32Number c = 0; c < curves->nCurves; c++)
        if (!_cmsWriteUInt16Array(io, entries, cmsGetToneCurveEstimatedTable(curves->TheCurves[c])))
            return false;
    return true;
}

// As Little CMS writes the type: a matrix, curves, a colour table and curves, each
// optional in that order, and nothing else.
cmsBool writeLut16(cmsTagTypeHandler*, cmsIOHANDLER* io, void* ptr, cmsUInt32Number) {
    auto* lut = static_cast<cmsPipeline*>(ptr);
    const _cmsStageMatrixData* matrix = nullptr;
    const _cmsStageToneCurvesData *before = nullptr, *after = nullptr;
    const _cmsStageCLutData* table = nullptr;
    cmsStage* stage = cmsPipelineGetPtrToFirstStage(lut);
    bool matrixFits = true;
    if (stage && cmsStageType(stage) == cmsSigMatrixElemType) {
        matrix = static_cast<const _cmsStageMatrixData*>(cmsStageData(stage));
        matrixFits = cmsStageInputChannels(stage) == 3 && cmsStageOutputChannels(stage) == 3;
        // The type has no room for an offset: a matrix with one would convert otherwise.
        for (int i = 0; matrixFits && matrix->Offset && i < 3; i++)
            matrixFits = matrix->Offset[i] == 0;
        stage = cmsStageNext(stage);
    }
    if (stage && cmsStageType(stage) == cmsSigCurveSetElemType) {
        before = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(stage));
        stage = cmsStageNext(stage);
    }
    if (stage && cmsStageType(stage) == cmsSigCLutElemType) {
        table = static_cast<const _cmsStageCLutData*>(cmsStageData(stage));
        stage = cmsStageNext(stage);
    }
    if (stage && cmsStageType(stage) == cmsSigCurveSetElemType) {
        after = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(stage));
        stage = cmsStageNext(stage);
    }
    if (stage) {
        cmsSignalError(cmsGetPipelineContextID(lut), cmsERROR_UNKNOWN_EXTENSION, "LUT is not suitable to be saved as LUT16");
        return FALSE;
    }
    const cmsUInt32Number inputs = cmsPipelineInputChannels(lut), outputs = cmsPipelineOutputChannels(lut);
    const cmsUInt32Number points = table ? table->Params->nSamples[0] : 0;
    const cmsUInt32Number words = tableWords(outputs, points, inputs);
    // What the type cannot hold: a matrix other than 3 by 3 or with an offset, curves it
    // cannot count, a table of floats or of unlike sides.
    bool fits = matrixFits && curvesFit(before, inputs) && curvesFit(after, outputs) && words != UINT_MAX &&
                points <= 0xff;
    if (table) {
        fits = fits && !table->HasFloatValues && table->nEntries == words;
        for (cmsUInt32Number i = 1; fits && i < inputs; i++)
            fits = table->Params->nSamples[i] == points;
    }
    if (!fits) {
        cmsSignalError(cmsGetPipelineContextID(lut), cmsERROR_RANGE, "LUT cannot be held as LUT16");
        return FALSE;
    }
    if (!_cmsWriteUInt8Number(io, cmsUInt8Number(inputs)) || !_cmsWriteUInt8Number(io, cmsUInt8Number(outputs)) ||
        !_cmsWriteUInt8Number(io, cmsUInt8Number(points)) || !_cmsWriteUInt8Number(io, 0))
        return FALSE;
    static const cmsFloat64Number kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const cmsFloat64Number* m = matrix ? matrix->Double : kIdentity;
    for (int i = 0; i < 9; i++)
        if (!_cmsWrite15Fixed16Number(io, m[i]))
            return FALSE;
    if (!_cmsWriteUInt16Number(io, curvesLength(before)) || !_cmsWriteUInt16Number(io, curvesLength(after)))
        return FALSE;
    if (!writeCurves(io, before, inputs))
        return FALSE;
    if (table && words > 0 && !_cmsWriteUInt16Array(io, words, table->Tab.T))
        return FALSE;
    return writeCurves(io, after, outputs);
}

void* dupLut16(cmsTagTypeHandler*, const void* ptr, cmsUInt32Number) {
    return cmsPipelineDup(static_cast<const cmsPipeline*>(ptr));
}

void freeLut16(cmsTagTypeHandler*, void* ptr) { cmsPipelineFree(static_cast<cmsPipeline*>(ptr)); }

cmsPluginTagType gLut16Type = {{cmsPluginMagicNumber, 2000, cmsPluginTagTypeSig, nullptr},
                               {cmsSigLut16Type, readLut16, writeLut16, dupLut16, freeLut16, nullptr, 0}};

}   // namespace

cmsPluginBase* lut16TagTypePlugin(cmsPluginBase* next) {
    gLut16Type.base.Next = next;
    return &gLut16Type.base;
}

}   // namespace trelmo
