#pragma once

// Profiles that no code of ours wrote, for checking our readers against Little CMS:
// the installed ones (every .icc / .icm, any letter case, under /usr/share/color/icc,
// or under the ':'-separated folders of QUELLO_ICC_CORPUS), and a handful made here with
// Little CMS carrying 'vcgt' tags of every form and multi-language descriptions.

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace realprofiles {

struct Profile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct LcmsCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using LcmsProfile = std::unique_ptr<void, LcmsCloser>;

inline LcmsProfile openLcms(const std::vector<uint8_t>& bytes)
{
    return LcmsProfile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
}

inline bool nonZero(const std::array<uint8_t, 16>& id)
{
    return std::any_of(id.begin(), id.end(), [](uint8_t b) { return b != 0; });
}

inline std::vector<uint8_t> savedByLcms(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size))
        return {};
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    return bytes;
}

// Little CMS's profile ID of the bytes it would write for the profile, with those bytes.
// It hashes them with the attributes zeroed in place of the flags, so only where both
// are zero is its ID the one the profile format defines: `comparable` says so.
struct LcmsId {
    std::vector<uint8_t> saved;
    std::array<uint8_t, 16> id{};
    bool comparable = false;
};
inline LcmsId lcmsProfileId(const std::vector<uint8_t>& bytes)
{
    LcmsId out;
    LcmsProfile h = openLcms(bytes);
    if (!h)
        return out;
    cmsUInt64Number attributes = 0;
    cmsGetHeaderAttributes(h.get(), &attributes);
    out.comparable = cmsGetHeaderFlags(h.get()) == 0 && attributes == 0;
    out.saved = savedByLcms(h.get());
    if (cmsMD5computeID(h.get()))
        cmsGetHeaderProfileID(h.get(), out.id.data());
    return out;
}

inline std::vector<std::string> installedFolders()
{
    std::vector<std::string> folders;
    const char* env = std::getenv("QUELLO_ICC_CORPUS");
    std::string list = env && *env ? env : "/usr/share/color/icc";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start && std::filesystem::is_directory(list.substr(start, end - start)))
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

inline bool isProfileName(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".icc" || ext == ".icm";
}

// Sorted by path, so a failure names the same file on every run.
inline std::vector<std::string> installedPaths()
{
    std::vector<std::string> paths;
    for (const std::string& folder : installedFolders()) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && isProfileName(it->path()))
                paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<Profile> installedProfiles()
{
    std::vector<Profile> out;
    for (const std::string& path : installedPaths())
        out.push_back({path, readAll(path)});
    return out;
}

// ---- Made with Little CMS --------------------------------------------------------

// Three distinct calibration-like curves.
inline double curveValue(int channel, double x)
{
    return 0.02 + 0.95 * std::pow(x, 1.0 / (1.6 + 0.25 * channel));
}

inline void push16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// A table 'vcgt' of three channels: Little CMS itself writes only 256 two-byte entries.
inline std::vector<uint8_t> vcgtTable(unsigned entries, unsigned entryBytes)
{
    std::vector<uint8_t> b = {'v', 'c', 'g', 't', 0, 0, 0, 0, 0, 0, 0, 0};
    push16(b, 3);
    push16(b, entries);
    push16(b, entryBytes);
    for (int c = 0; c < 3; ++c)
        for (unsigned i = 0; i < entries; ++i) {
            const double v = curveValue(c, double(i) / double(entries - 1));
            if (entryBytes == 1)
                b.push_back(uint8_t(std::lround(v * 255.0)));
            else
                push16(b, unsigned(std::lround(v * 65535.0)));
        }
    return b;
}

enum class VcgtForm { LcmsTable, LcmsFormula, Raw };

struct Recipe {
    const char* name;
    double version;
    VcgtForm form;
    unsigned entries, entryBytes; // for Raw
    // Description records in order; Little CMS writes the first as a version-2 'desc'.
    std::vector<std::pair<const char*, const char*>> locales;
    // Tone curves of a plain gamma (a version-4 'para' of function type 0) in place of sRGB's.
    double trcGamma = 0.0;
};

inline std::vector<uint8_t> makeProfile(const Recipe& r)
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    if (r.trcGamma > 0.0) {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, r.trcGamma);
        for (cmsTagSignature s : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
            cmsWriteTag(p, s, gamma);
        cmsFreeToneCurve(gamma);
    }
    cmsSetProfileVersion(p, r.version);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 2);
    for (const auto& [lang, text] : r.locales)
        cmsMLUsetASCII(mlu, lang, lang + 3, text);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);

    if (r.form == VcgtForm::Raw) {
        const std::vector<uint8_t> tag = vcgtTable(r.entries, r.entryBytes);
        cmsWriteRawTag(p, cmsSigVcgtTag, tag.data(), cmsUInt32Number(tag.size()));
    } else {
        cmsToneCurve* curves[3];
        for (int c = 0; c < 3; ++c) {
            if (r.form == VcgtForm::LcmsFormula) {
                // y = min + (max - min) x^gamma as parametric type 5, the form Little CMS
                // writes back as the formula 'vcgt'.
                const double gamma = 0.9 + 0.1 * c, lo = 0.01 * c, hi = 0.97;
                const double params[7] = {gamma, std::pow(hi - lo, 1.0 / gamma), 0, 0, 0, lo, 0};
                curves[c] = cmsBuildParametricToneCurve(nullptr, 5, params);
            } else {
                std::vector<cmsUInt16Number> t(256);
                for (int i = 0; i < 256; ++i)
                    t[std::size_t(i)] = cmsUInt16Number(std::lround(curveValue(c, i / 255.0) * 65535.0));
                curves[c] = cmsBuildTabulatedToneCurve16(nullptr, 256, t.data());
            }
        }
        cmsWriteTag(p, cmsSigVcgtTag, curves);
        cmsFreeToneCurveTriple(curves);
    }
    if (r.version >= 4.0)
        cmsMD5computeID(p);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// Language codes are written "xx\0YY": two letters, a zero, the country.
inline std::vector<Profile> generatedProfiles()
{
    const std::vector<Recipe> recipes = {
        {"made-v2-vcgt-table16x256.icc", 2.4, VcgtForm::LcmsTable, 0, 0, {{"en\0US", "Made v2 table"}}},
        {"made-v4-vcgt-formula.icc", 4.3, VcgtForm::LcmsFormula, 0, 0,
         {{"de\0DE", "Formel"}, {"en\0US", "Made v4 formula"}}},
        {"made-v2-vcgt-table8x256.icc", 2.4, VcgtForm::Raw, 256, 1, {{"en\0US", "Made v2 8-bit"}}},
        {"made-v2-vcgt-table8x1024.icc", 2.4, VcgtForm::Raw, 1024, 1, {{"en\0US", "Made v2 8-bit 1024"}}},
        // No en-US record: the English one must win over the first.
        {"made-v4-vcgt-table16x1024.icc", 4.3, VcgtForm::Raw, 1024, 2,
         {{"de\0DE", "Tabelle"}, {"en\0GB", "Made v4 table"}}},
        {"made-v4-gamma-trc.icc", 4.3, VcgtForm::LcmsTable, 0, 0, {{"en\0US", "Made v4 gamma 2.2"}}, 2.2},
    };
    std::vector<Profile> out;
    for (const Recipe& r : recipes)
        out.push_back({r.name, makeProfile(r)});
    return out;
}

} // namespace realprofiles
