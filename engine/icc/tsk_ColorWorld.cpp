#include "engine/icc/tsk_ColorWorld.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/icc/PipelineStages.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/image/tsk_ColorImage.h"
#include "engine/threads/Workers.h"

const QString tsk_ColorWorldIF::cAdobeCMM = QStringLiteral("ADBE");
QString tsk_ColorWorld::sSelectedCMM;
QMutex tsk_ColorWorld::sMutex;

tsk_ColorWorld* tsk_ColorWorldIF::createMatchWorld(const tsk_ColorProfileIF* source,
                                                   const tsk_ColorProfileIF* destination,
                                                   eRenderingIntent intent) {
    return tsk_ColorWorld::createMatchWorld(source, destination, intent);
}
bool tsk_ColorWorldIF::enumCMMs(QStringList* a, QStringList* b) { return tsk_ColorWorld::enumCMMs(a, b); }
bool tsk_ColorWorldIF::selectCMM(const QString& name) { return tsk_ColorWorld::selectCMM(name); }
QString tsk_ColorWorldIF::selectedCMM() { return tsk_ColorWorld::selectedCMM(); }
QMutex* tsk_ColorWorldIF::mutex() { return tsk_ColorWorld::mutex(); }

tsk_ColorWorld* tsk_ColorWorld::createMatchWorld(const tsk_ColorProfileIF* source,
                                                 const tsk_ColorProfileIF* destination,
                                                 eRenderingIntent intent) {
    if (intent == intentRelativeColorimetricBPC)
        return nullptr;
    auto* src = dynamic_cast<const tsk_ColorProfile_MAX*>(source);
    auto* dst = dynamic_cast<const tsk_ColorProfile_MAX*>(destination);
    auto* world = new tsk_ColorWorld_MAX(src, dst, intent);
    if (!world->isValid()) {
        delete world;
        return nullptr;
    }
    return world;
}

tsk_ColorWorld_MAX::tsk_ColorWorld_MAX(const tsk_ColorProfile_MAX* source,
                                       const tsk_ColorProfile_MAX* destination,
                                       eRenderingIntent intent) {
    if (source && destination)
        mCmm = createIccCmm(source->iccProfile(), destination->iccProfile(),
                            convertRenderingIntent(intent));
}

cmsUInt32Number tsk_ColorWorld_MAX::convertRenderingIntent(int intent) {
    return (intent >= 1 && intent <= 3) ? cmsUInt32Number(intent) : INTENT_PERCEPTUAL;
}

std::unique_ptr<IccCmm> tsk_ColorWorld_MAX::createIccCmm(cmsHPROFILE source,
                                                         cmsHPROFILE destination,
                                                         cmsUInt32Number intent) {
    if (!source || !destination)
        return nullptr;
    auto cmm = std::make_unique<IccCmm>();
    if (cmm->AddXform(source, intent) != icCmmStatOk ||
        cmm->AddXform(destination, intent) != icCmmStatOk || cmm->Begin() != icCmmStatOk)
        return nullptr;
    return cmm;
}

void tsk_ColorWorld_MAX::encode(const cmykColor& c, float* f) {
    f[0] = float(c.c);
    f[1] = float(c.m);
    f[2] = float(c.y);
    f[3] = float(c.k);
}
void tsk_ColorWorld_MAX::encode(const LabColor& c, float* f) {
    f[0] = float(c.L * 0.01);
    f[1] = float((c.a + 128.0) / 255.0);
    f[2] = float((c.b + 128.0) / 255.0);
}
void tsk_ColorWorld_MAX::decode(const float* f, cmykColor& c) {
    c.c = f[0];
    c.m = f[1];
    c.y = f[2];
    c.k = f[3];
}
void tsk_ColorWorld_MAX::decode(const float* f, LabColor& c) {
    c.L = double(f[0]) * 100.0;
    c.a = double(f[1]) * 255.0 - 128.0;
    c.b = double(f[2]) * 255.0 - 128.0;
}

template <typename In, typename Out>
bool tsk_ColorWorld_MAX::convert(const In* in, Out* out, int count, int inChannels,
                                 int outChannels) const {
    if (!mCmm || !in || !out || count <= 0)
        return false;
    // The module's channel counts come from the profiles; a colour type that does not fit
    // them is refused rather than read or written past its end.
    if (mCmm->inputChannels() != inChannels || mCmm->outputChannels() != outChannels)
        return false;
    // One colour at a time is the common call: it stays on the stack.
    float srcOne[4], dstOne[4];
    std::vector<float> srcMany, dstMany;
    float* src = srcOne;
    float* dst = dstOne;
    if (count > 1) {
        srcMany.resize(size_t(count) * inChannels);
        dstMany.resize(size_t(count) * outChannels);
        src = srcMany.data();
        dst = dstMany.data();
    }
    for (int i = 0; i < count; i++)
        encode(in[i], &src[size_t(i) * inChannels]);
    IccCmmStatus status = mCmm->Apply(dst, src, unsigned(count));
    for (int i = 0; i < count; i++)
        decode(&dst[size_t(i) * outChannels], out[i]);
    return status == icCmmStatOk;
}

bool tsk_ColorWorld_MAX::matchColors(rgbColor* colors, int count) const {
    return convert(colors, colors, count, 3, 3);
}
bool tsk_ColorWorld_MAX::matchColors(const rgbColor* in, rgbColor* out, int count) const {
    return convert(in, out, count, 3, 3);
}
bool tsk_ColorWorld_MAX::matchColors(const rgbColor* in, XYZColor* out, int count) const {
    return convert(in, out, count, 3, 3);
}
bool tsk_ColorWorld_MAX::matchColors(const XYZColor* in, rgbColor* out, int count) const {
    return convert(in, out, count, 3, 3);
}
bool tsk_ColorWorld_MAX::matchColors(const rgbColor* in, LabColor* out, int count) const {
    return convert(in, out, count, 3, 3);
}
bool tsk_ColorWorld_MAX::matchColors(const cmykColor* in, LabColor* out, int count) const {
    return convert(in, out, count, 4, 3);
}
bool tsk_ColorWorld_MAX::matchColors(const LabColor* in, rgbColor* out, int count) const {
    return convert(in, out, count, 3, 3);
}
bool tsk_ColorWorld_MAX::matchColors(const LabColor* in, cmykColor* out, int count) const {
    return convert(in, out, count, 3, 4);
}

namespace {

// An image's samples by their place: the image's own offsets in bytes, read once, so
// that a row is walked without a call per sample.
struct SamplePlaces {
    explicit SamplePlaces(const tsk_ColorImageIF& image)
        : column(image.columnOffset()), channel(image.channelOffset()) {}
    long long column, channel;
    size_t at(int c, int k) const { return size_t(c * column + k * channel); }
    // Whether a row's three 16-bit samples of each colour lie side by side, colour after
    // colour.
    bool sideBySide() const { return column == 6 && channel == 2; }
};

// Rows are shared among the cores in bands of about this many pixels: a smaller image is
// converted on the calling thread alone, where threads would cost more than they save.
constexpr long long kBandPixels = 1 << 16;

// From this many pixels on, a 16-bit image's colours go through the stages made ready for
// its words (wordStages): making them takes about what converting some 30,000 colours
// through the module takes (10 ms of CPU for sRGB to P3), once for the world.
constexpr long long kWordStagesFrom = 1 << 16;

}   // namespace

tsk_ColorWorld_MAX::~tsk_ColorWorld_MAX() = default;

const trelmo::PipelineStages* tsk_ColorWorld_MAX::wordStages() const {
    std::call_once(mWordStagesOnce, [this] {
        if (!mCmm || mCmm->inputChannels() != 3 || mCmm->outputChannels() != 3)
            return;
        trelmo::PipelineStages::ChannelValues words;
        for (std::vector<float>& channel : words) {
            channel.resize(65536);
            for (uint32_t w = 0; w < 65536; w++)
                channel[w] = fromWord(uint16_t(w));
        }
        // Images are many colours: the sampled curves' tables pay.
        auto stages = std::make_unique<trelmo::PipelineStages>(mCmm.get(), &words, 1L << 24);
        if (stages->isValid()) {
            stages->prepareResultWords();
            mWordStages = std::move(stages);
        }
    });
    return mWordStages.get();
}

// Each pixel comes out as the module converts its colour alone (matchColors), rounded to
// the output's samples: rows through the module in floats, or, for 16-bit samples, through
// its stages worked out here with Little CMS's own arithmetic, which give the module's
// floats bit for bit. Little CMS's optimised 16-bit transforms are no such path: they
// interpolate in a table of the conversion and land several delta E from it.
bool tsk_ColorWorld_MAX::matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out) const {
    if (!mCmm || in.width() != out.width() || in.height() != out.height())
        return false;
    auto limited = [](const tsk_ColorImageIF& image) {
        int n = image.channels();
        if (image.colorSpace() != tsk_ColorProfileIF::csNone)
            n = std::min(n, tsk_ColorProfileIF::colorChannelsFromSpace(image.colorSpace()));
        return n;
    };
    const int inCh = limited(in), outCh = limited(out);
    if (inCh != mCmm->inputChannels() || outCh != mCmm->outputChannels())
        return false;
    const int inBytes = in.bytesPerChannel(), outBytes = out.bytesPerChannel();
    if ((inBytes != 1 && inBytes != 2 && inBytes != 4) || (outBytes != 1 && outBytes != 2))
        return false;
    const int w = in.width(), h = in.height();
    if (w <= 0 || h <= 0)
        return true;
    const long long pixels = (long long)w * h;

    // Float samples above 1 are compressed logarithmically into 0..1 first.
    float maximum = 0;
    if (inBytes == 4) {
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++)
                for (int k = 0; k < inCh; k++)
                    maximum = std::max(maximum, *reinterpret_cast<const float*>(in.data(r, c, k)));
    }
    const double logMax = maximum > 1 ? std::log(double(maximum)) : 1.0;

    const trelmo::PipelineStages* stages =
        inBytes == 2 && inCh == 3 && outCh == 3 && pixels >= kWordStagesFrom ? wordStages() : nullptr;
    const SamplePlaces from(in), to(out);
    const int outChannels = out.channels();

    // 16-bit samples out of the stages: their samples straight from the stages.
    const bool wordsOut = stages && outBytes == 2 && outChannels == outCh;

    // One row into floats in the module's encoding and out again; false where the module
    // fails.
    auto convertRow = [&](int r, std::vector<int>& words, std::vector<float>& src, std::vector<float>& dst,
                          std::vector<uint16_t>& samples) {
        const unsigned char* row = in.data(r, 0, 0);
        if (stages) {
            if (wordsOut) {
                // Rows of colours whose samples lie side by side go straight through.
                unsigned char* target = out.data(r, 0, 0);
                auto* gathered = reinterpret_cast<unsigned char*>(samples.data());
                const unsigned char* source = row;
                if (!from.sideBySide()) {
                    for (int c = 0; c < w; c++)
                        for (int k = 0; k < 3; k++)
                            writeWord(gathered + (size_t(c) * 3 + k) * 2, readWord(row + from.at(c, k)));
                    source = gathered;
                }
                stages->applyToSamples(source, to.sideBySide() ? target : gathered, w);
                if (!to.sideBySide())
                    for (int c = 0; c < w; c++)
                        for (int k = 0; k < 3; k++)
                            writeWord(target + to.at(c, k), readWord(gathered + (size_t(c) * 3 + k) * 2));
                return true;
            }
            for (int c = 0; c < w; c++)
                for (int k = 0; k < 3; k++)
                    words[size_t(c) * 3 + k] = readWord(row + from.at(c, k));
            stages->applyAtEach(reinterpret_cast<const int(*)[3]>(words.data()),
                                reinterpret_cast<float(*)[3]>(dst.data()), w);
        } else {
            for (int c = 0; c < w; c++) {
                for (int k = 0; k < inCh; k++) {
                    const unsigned char* p = row + from.at(c, k);
                    float v;
                    if (inBytes == 1) {
                        v = *p / 255.0f;
                    } else if (inBytes == 2) {
                        v = fromWord(readWord(p));
                    } else {
                        v = readFloat(p);
                        if (maximum > 1) {
                            v = v <= 1 ? float(std::pow(std::max(double(v), 0.0), 0.4166666666666667) *
                                               0.08333333333333333)
                                       : float((std::log(std::max(double(v), 0.00001)) +
                                                0.08333333333333333) / logMax);
                        }
                    }
                    src[size_t(c) * inCh + k] = v;
                }
            }
            if (mCmm->Apply(dst.data(), src.data(), unsigned(w)) != icCmmStatOk)
                return false;
        }
        unsigned char* target = out.data(r, 0, 0);
        // Words alone, the common image, without a test per sample.
        if (outBytes == 2 && outChannels == outCh) {
            for (int c = 0; c < w; c++)
                for (int k = 0; k < outCh; k++)
                    writeWord(target + to.at(c, k), toWord(dst[size_t(c) * outCh + k]));
            return true;
        }
        for (int c = 0; c < w; c++) {
            for (int k = 0; k < outChannels; k++) {
                unsigned char* p = target + to.at(c, k);
                const float v = k < outCh ? dst[size_t(c) * outCh + k] : 0.0f;
                if (outBytes == 1)
                    *p = toSample<uint8_t>(v, 255.0);
                else
                    writeWord(p, toWord(v));
            }
        }
        return true;
    };

    // Bands of rows on the cores; each row is converted on its own, so the bands give what
    // the rows give one after the other.
    const int bandRows = int(std::max(1LL, kBandPixels / w));
    const int bands = (h + bandRows - 1) / bandRows;
    std::atomic<bool> failed{false};
    trelmo::forEachIndex(bands, bands > 1 ? trelmo::usableCores() : 1, [&](int band) {
        std::vector<int> words(stages && !wordsOut ? size_t(w) * 3 : 0);
        std::vector<float> src(stages ? 0 : size_t(w) * inCh), dst(wordsOut ? 0 : size_t(w) * outCh);
        std::vector<uint16_t> samples(wordsOut ? size_t(w) * 3 : 0);
        for (int r = band * bandRows; r < std::min(h, (band + 1) * bandRows) && !failed.load(); r++)
            if (!convertRow(r, words, src, dst, samples))
                failed = true;
    });
    return !failed;
}
