#pragma once
// Fixture ICC profiles for the utility's tests, made with Little CMS: an RGB display
// profile (sRGB primaries, gamma 2.2, or the same colours as an A2B0 table alone) or a
// bare CMYK printer profile, with a chosen description, copyright, class, extra raw
// tags, tags taken out, platform and creation date; and a temporary folder that removes
// itself.

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace fixtures {

constexpr uint32_t sig(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

struct Date {
    int year, month, day, hour, minute, second;
};

struct ProfileSpec {
    std::string description = "Fixture";
    std::string copyright;                      // no 'cprt' tag when empty
    uint32_t deviceClass = sig("mntr");
    bool cmyk = false;                          // a CMYK printer-style profile
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> rawTags;
    std::vector<uint32_t> removedTags;          // taken out once the rest is written
    bool tableOnly = false;                     // RGB described by an A2B0 table to L*a*b* alone
    uint32_t platform = 0;
    std::optional<Date> created = Date{2024, 3, 14, 10, 5, 0}; // none: a header of zeros
    double version = 2.4;
};

// A raw tag body: a type signature, four reserved bytes and the payload.
inline std::vector<uint8_t> rawTag(const char (&type)[5], std::vector<uint8_t> payload = {0, 0, 0, 1})
{
    // Sized once and filled in place: growing it by insert() draws a false out-of-bounds
    // report from GCC 12 at -O3 on libstdc++'s regrowth path (-Warray-bounds).
    std::vector<uint8_t> bytes(8 + payload.size(), 0);
    std::copy(type, type + 4, bytes.begin());
    std::copy(payload.begin(), payload.end(), bytes.begin() + 8);
    return bytes;
}

inline void put16(std::vector<uint8_t>& b, std::size_t at, int v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// Wide characters (UTF-32) from UTF-8 that is known to be valid.
inline std::wstring wideFromUtf8(const std::string& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra && i + std::size_t(k) < text.size(); ++k)
            c = (c << 6) | (uint8_t(text[i + std::size_t(k)]) & 0x3F);
        out += wchar_t(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

inline std::vector<uint8_t> makeProfile(const ProfileSpec& spec)
{
    cmsHPROFILE p = nullptr;
    if (spec.cmyk) {
        p = cmsCreateProfilePlaceholder(nullptr);
        cmsSetColorSpace(p, cmsSigCmykData);
        cmsSetPCS(p, cmsSigLabData);
    } else {
        cmsCIExyY white{0.3127, 0.3290, 1.0};
        cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {g, g, g};
        p = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(g);
        if (p && spec.tableOnly) {
            // The same colours sampled on a grid of 17 a side, and nothing else.
            cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
            cmsHTRANSFORM toLab = cmsCreateTransform(p, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0);
            cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
            cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
            cmsStageSampleCLut16bit(
                clut,
                [](const cmsUInt16Number in[], cmsUInt16Number out[], void* t) {
                    cmsDoTransform(static_cast<cmsHTRANSFORM>(t), in, out, 1);
                    return 1;
                },
                toLab, 0);
            cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
            cmsPipelineInsertStage(table, cmsAT_END, clut);
            cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
            cmsDeleteTransform(toLab);
            cmsCloseProfile(lab);
            cmsCloseProfile(p);
            p = cmsCreateProfilePlaceholder(nullptr);
            cmsSetColorSpace(p, cmsSigRgbData);
            cmsSetPCS(p, cmsSigLabData);
            cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
            cmsWriteTag(p, cmsSigAToB0Tag, table);
            cmsPipelineFree(table);
        }
    }
    if (!p)
        throw std::runtime_error("lcms2 made no fixture profile");
    cmsSetProfileVersion(p, spec.version);
    cmsSetDeviceClass(p, cmsProfileClassSignature(spec.deviceClass));
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    // A description outside ASCII goes in as Unicode, as Little CMS writes it.
    if (std::any_of(spec.description.begin(), spec.description.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        cmsMLUsetWide(desc, cmsNoLanguage, cmsNoCountry, wideFromUtf8(spec.description).c_str());
    else
        cmsMLUsetASCII(desc, cmsNoLanguage, cmsNoCountry, spec.description.c_str());
    cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    if (!spec.copyright.empty()) {
        cmsMLU* c = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(c, cmsNoLanguage, cmsNoCountry, spec.copyright.c_str());
        cmsWriteTag(p, cmsSigCopyrightTag, c);
        cmsMLUfree(c);
    }
    for (const auto& [tag, bytes] : spec.rawTags) {
        // A tag Little CMS made already goes first: raw bytes written over it would be
        // freed as its own kind of object.
        if (cmsIsTag(p, cmsTagSignature(tag)))
            cmsWriteTag(p, cmsTagSignature(tag), nullptr);
        cmsWriteRawTag(p, cmsTagSignature(tag), bytes.data(), cmsUInt32Number(bytes.size()));
    }
    for (uint32_t tag : spec.removedTags)
        cmsWriteTag(p, cmsTagSignature(tag), nullptr);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    // Header fields Little CMS offers no setter for.
    for (int i = 0; i < 4; ++i)
        bytes[40 + i] = uint8_t(spec.platform >> (24 - 8 * i));
    const Date d = spec.created.value_or(Date{0, 0, 0, 0, 0, 0});
    put16(bytes, 24, d.year);
    put16(bytes, 26, d.month);
    put16(bytes, 28, d.day);
    put16(bytes, 30, d.hour);
    put16(bytes, 32, d.minute);
    put16(bytes, 34, d.second);
    return bytes;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::string writeProfile(const std::string& path, const ProfileSpec& spec)
{
    writeBytes(path, makeProfile(spec));
    return path;
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "quello-utility")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace fixtures
