#include "engine/icc/Rgb16Grid.h"

#include <cmath>

#include "engine/icc/LcmsContext.h"

namespace trelmo {

namespace {

struct TableReader {
    std::vector<uint16_t> words;
    size_t points = 0;
};

cmsInt32Number readPoint(const cmsUInt16Number[], cmsUInt16Number out[], void* cargo) {
    auto* reader = static_cast<TableReader*>(cargo);
    reader->words.insert(reader->words.end(), out, out + 3);
    reader->points++;
    return TRUE;
}

// The table of a pipeline that is one 16-bit colour table from three channels to three,
// as many points on each axis; empty otherwise.
TableReader tableOf(const cmsPipeline* pipeline) {
    TableReader reader;
    if (!pipeline || cmsPipelineStageCount(pipeline) != 1 || cmsPipelineInputChannels(pipeline) != 3 ||
        cmsPipelineOutputChannels(pipeline) != 3)
        return {};
    cmsStage* stage = cmsPipelineGetPtrToFirstStage(pipeline);
    if (cmsStageType(stage) != cmsSigCLutElemType || cmsStageInputChannels(stage) != 3 ||
        cmsStageOutputChannels(stage) != 3)
        return {};
    if (!cmsStageSampleCLut16bit(stage, readPoint, &reader, SAMPLER_INSPECT))
        return {};
    return reader;
}

// The word one axis's table point i stands for, as Little CMS places it.
uint16_t pointWord(int i, int points) {
    return uint16_t(std::floor(i * 65535.0 / (points - 1) + 0.5));
}

// Colours for the check: the cube's corners; on each channel both ends of the range,
// its middle, each table point's word and the words beside it, and a scatter, each
// against a few of the others on the other channels; then a scatter of whole colours.
std::vector<uint16_t> checkColours(int points) {
    std::vector<uint16_t> axis = {0, 1, 2, 0x7ffe, 0x7fff, 0x8000, 0x8001, 0xfffd, 0xfffe, 0xffff};
    for (int i = 1; i < points - 1; i++)
        for (int d : {-1, 0, 1})
            axis.push_back(uint16_t(pointWord(i, points) + d));
    uint32_t seed = 12345;
    for (int i = 0; i < 8; i++) {
        seed = seed * 1664525u + 1013904223u;
        axis.push_back(uint16_t(seed >> 16));
    }
    std::vector<uint16_t> colours;
    colours.reserve(axis.size() * 3 * 8 * 3 + 8 * 3 + 16384 * 3);
    for (int corner = 0; corner < 8; corner++)
        for (int k = 0; k < 3; k++)
            colours.push_back((corner >> k) & 1 ? 0xffff : 0);
    for (size_t i = 0; i < axis.size(); i++)
        for (size_t j = 0; j < 8; j++) {
            const uint16_t a = axis[i], b = axis[(i * 7 + j * 13) % axis.size()],
                           c = axis[(i * 11 + j * 5 + 3) % axis.size()];
            const uint16_t colour[3][3] = {{a, b, c}, {b, a, c}, {c, b, a}};
            for (const auto& rgb : colour)
                colours.insert(colours.end(), rgb, rgb + 3);
        }
    for (int i = 0; i < 16384; i++) {
        for (int k = 0; k < 3; k++) {
            seed = seed * 1664525u + 1013904223u;
            colours.push_back(uint16_t(seed >> 16));
        }
    }
    return colours;
}

}   // namespace

Rgb16Grid::Rgb16Grid(int points, std::vector<uint16_t> table)
    : mPoints(points), mStrideR(3 * points * points), mStrideG(3 * points), mTable(std::move(table)) {}

std::unique_ptr<Rgb16Grid> Rgb16Grid::of(cmsHTRANSFORM transform) {
    if (!transform || cmsGetTransformInputFormat(transform) != TYPE_RGB_16 ||
        cmsGetTransformOutputFormat(transform) != TYPE_RGB_16)
        return nullptr;
    // Made into a device link, the transform hands its optimised pipeline to the
    // optimisations again, where the capture copies it.
    cmsPipeline* pipeline = nullptr;
    {
        const PipelineCapture capture(&pipeline, PipelineCapture::Samples::Words);
        if (cmsHPROFILE link = cmsTransform2DeviceLink(transform, 4.3, 0))
            cmsCloseProfile(link);
    }
    TableReader reader = tableOf(pipeline);
    if (pipeline)
        cmsPipelineFree(pipeline);
    const int points = int(std::lround(std::cbrt(double(reader.points))));
    if (points < 2 || size_t(points) * points * points != reader.points)
        return nullptr;
    std::unique_ptr<Rgb16Grid> grid(new Rgb16Grid(points, std::move(reader.words)));

    const std::vector<uint16_t> colours = checkColours(points);
    const size_t count = colours.size() / 3;
    std::vector<uint16_t> theirs(colours.size()), ours(colours.size());
    cmsDoTransform(transform, colours.data(), theirs.data(), cmsUInt32Number(count));
    grid->apply(colours.data(), ours.data(), count);
    if (ours != theirs)
        return nullptr;
    return grid;
}

void Rgb16Grid::apply(const uint16_t* in, uint16_t* out, size_t pixels) const {
    const uint32_t domain = uint32_t(mPoints - 1);
    const uint16_t* table = mTable.data();
    const int strideR = mStrideR, strideG = mStrideG;
    for (size_t i = 0; i < pixels; i++, in += 3, out += 3) {
        const uint32_t r = in[0], g = in[1], b = in[2];
        // Each word's place on its axis in 16.16 fixed point, 0xffff standing for 1.
        const uint32_t pr = r * domain, pg = g * domain, pb = b * domain;
        const uint32_t fr = pr + (pr + 0x7fff) / 0xffff, fg = pg + (pg + 0x7fff) / 0xffff,
                       fb = pb + (pb + 0x7fff) / 0xffff;
        const int32_t rr = int32_t(fr & 0xffff), rg = int32_t(fg & 0xffff), rb = int32_t(fb & 0xffff);
        const uint16_t* base = table + (fr >> 16) * strideR + (fg >> 16) * strideG + (fb >> 16) * 3;
        // At the top of an axis there is no next point; its rest is 0 there.
        const int sr = r == 0xffff ? 0 : strideR, sg = g == 0xffff ? 0 : strideG, sb = b == 0xffff ? 0 : 3;
        // The four points of the cell's tetrahedron that holds the colour: a walk from
        // the cell's first corner along the axes in the order of their rests, largest
        // first. Where two rests are equal either walk gives the same integers.
        int o1, o2;
        int32_t w1, w2, w3;
        if (rr >= rg) {
            if (rg >= rb) {
                o1 = sr, o2 = sr + sg, w1 = rr, w2 = rg, w3 = rb;
            } else if (rb >= rr) {
                o1 = sb, o2 = sb + sr, w1 = rb, w2 = rr, w3 = rg;
            } else {
                o1 = sr, o2 = sr + sb, w1 = rr, w2 = rb, w3 = rg;
            }
        } else {
            if (rr >= rb) {
                o1 = sg, o2 = sg + sr, w1 = rg, w2 = rr, w3 = rb;
            } else if (rg >= rb) {
                o1 = sg, o2 = sg + sb, w1 = rg, w2 = rb, w3 = rr;
            } else {
                o1 = sb, o2 = sb + sg, w1 = rb, w2 = rg, w3 = rr;
            }
        }
        const int o3 = sr + sg + sb;
        for (int k = 0; k < 3; k++) {
            const int32_t c0 = base[k], c1 = base[o1 + k], c2 = base[o2 + k], c3 = base[o3 + k];
            // The weighted steps and Little CMS's rounding of them (t = rest + 0x8001,
            // (t + (t >> 16)) >> 16), in unsigned words where a sum could wrap.
            const uint32_t rest = uint32_t(c1 - c0) * uint32_t(w1) + uint32_t(c2 - c1) * uint32_t(w2) +
                                  uint32_t(c3 - c2) * uint32_t(w3) + 0x8001u;
            const int32_t t = int32_t(rest);
            out[k] = uint16_t(c0 + (int32_t(uint32_t(t) + uint32_t(t >> 16)) >> 16));
        }
    }
}

}   // namespace trelmo
