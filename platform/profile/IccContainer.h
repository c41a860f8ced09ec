#pragma once
// Our own ICC profile container: what a mutable profile object is to the profile
// writers. It keeps the 128-byte header as a struct of host-order fields and the tags
// as raw bytes by signature, in table order. It does not interpret tag contents
// (except 'vcgt', below); the writers build each tag's bytes themselves.
//
// Files are outside input: parsing checks every size and offset and refuses what
// does not add up. Serialising writes big-endian with the profile size filled in,
// each tag's data 4-byte aligned and zero-padded, and shared tag data (two
// signatures naming one block) written once.

#include "platform/display/DisplayServices.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qprofile {

// A four-character signature as its 32-bit big-endian value: sig("desc").
constexpr uint32_t sig(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}
// The four characters of a signature, most significant byte first.
std::string sigText(uint32_t signature);

// s15.16 fixed point: round to nearest, clamped to the representable range.
int32_t toS15Fixed16(double value);
double fromS15Fixed16(int32_t value);

struct IccDateTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hours = 0;
    uint16_t minutes = 0;
    uint16_t seconds = 0;
    bool operator==(const IccDateTime&) const = default;
};

struct IccXYZNumber {
    int32_t X = 0; // s15.16
    int32_t Y = 0;
    int32_t Z = 0;
    bool operator==(const IccXYZNumber&) const = default;
};

// The profile header, every field in host order. Offsets are those of the file.
struct IccHeader {
    uint32_t size = 0;            // 0: profile size, filled in when serialised
    uint32_t cmmType = 0;         // 4
    uint32_t version = 0;         // 8: e.g. 0x02400000 for 2.4
    uint32_t deviceClass = 0;     // 12: 'mntr'
    uint32_t colorSpace = 0;      // 16: 'RGB '
    uint32_t pcs = 0;             // 20: 'XYZ '
    IccDateTime dateTime;         // 24
    uint32_t magic = sig("acsp"); // 36
    uint32_t platform = 0;        // 40
    uint32_t flags = 0;           // 44
    uint32_t manufacturer = 0;    // 48
    uint32_t model = 0;           // 52
    uint64_t attributes = 0;      // 56
    uint32_t renderingIntent = 0; // 64
    IccXYZNumber illuminant;      // 68
    uint32_t creator = 0;         // 80
    std::array<uint8_t, 16> profileId{}; // 84
    std::array<uint8_t, 28> reserved{};  // 100

    static constexpr std::size_t kBytes = 128;
    static IccHeader fromBytes(const uint8_t* bytes); // reads 128 bytes
    void toBytes(uint8_t* bytes) const;                // writes 128 bytes
    bool operator==(const IccHeader&) const = default;
};

class IccContainer {
public:
    enum class ProfileIdMode {
        Keep,    // write header.profileId as it stands
        Compute, // compute the MD5 profile ID of the bytes and write it
        Zero,    // write an all-zero ID
    };

    IccContainer() = default;

    // Parses a profile. On failure answers none and, when given, sets *error to a
    // short English reason.
    static std::optional<IccContainer> fromBytes(const std::vector<uint8_t>& bytes,
                                                 std::string* error = nullptr);
    static std::optional<IccContainer> fromFile(const std::string& path, std::string* error = nullptr);

    IccHeader& header() { return header_; }
    const IccHeader& header() const { return header_; }
    void setHeader(const IccHeader& header) { header_ = header; }

    // Signatures in tag-table order.
    std::vector<uint32_t> tagSignatures() const;
    bool hasTag(uint32_t signature) const;
    // The tag's bytes (type signature first); null when absent.
    const std::vector<uint8_t>* tagData(uint32_t signature) const;
    // Replaces the tag's data in place (its table position stays; a link to shared data
    // is broken), or appends a new tag at the end of the table.
    void setTag(uint32_t signature, std::vector<uint8_t> data);
    // Makes `signature` name the same data block as `target` (appending it when new).
    // False when target is absent or the two are the same.
    bool linkTag(uint32_t signature, uint32_t target);
    // True when the two tags share one data block.
    bool sharesData(uint32_t a, uint32_t b) const;
    bool removeTag(uint32_t signature);
    std::size_t tagCount() const { return entries_.size(); }

    // The profile's bytes, big-endian: header with the total size, tag table, the
    // data blocks in order of first use, each 4-byte aligned; the total a multiple of 4.
    std::vector<uint8_t> toBytes(ProfileIdMode idMode = ProfileIdMode::Keep) const;
    // Writes toBytes(idMode) to a temporary file beside `path` and renames it over
    // `path`. False (with *error) when anything fails; the old file is then untouched.
    bool save(const std::string& path, ProfileIdMode idMode = ProfileIdMode::Keep,
              std::string* error = nullptr) const;

    // The ICC profile ID of serialised bytes: MD5 over the whole profile with the
    // flags, rendering intent and profile ID fields taken as zero.
    static std::array<uint8_t, 16> computeProfileId(const std::vector<uint8_t>& profileBytes);

    bool operator==(const IccContainer&) const = default;

private:
    struct Entry {
        uint32_t signature = 0;
        std::size_t block = 0; // index into blocks_
        bool operator==(const Entry&) const = default;
    };
    std::size_t findEntry(uint32_t signature) const; // npos when absent
    void dropUnusedBlocks();

    IccHeader header_;
    std::vector<Entry> entries_;
    std::vector<std::vector<uint8_t>> blocks_;
};

// Reads a profile file whole: a regular file of at most 256 MiB. False (with *error)
// otherwise; a device or a fifo is never read from.
bool readProfileFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error = nullptr);

// ---- 'vcgt' (video card gamma) ---------------------------------------------
// Layout: 'vcgt', 4 reserved bytes, gamma type (u32): 0 = table: channels (u16, 1 or
// 3), entry count (u16), entry size (u16, 1 or 2 bytes), then the channels one
// after another, big-endian; 1 = formula: per channel red, green, blue the gamma,
// minimum and maximum as s15.16, output = min + (max - min) * input ^ gamma.

// The tag decoded into a 256-entry table (any entry count is resampled; 8-bit
// entries are scaled by 257; one channel serves all three). None for a tag that is
// malformed or truncated.
std::optional<qdisplay::GammaTable> decodeVcgt(const std::vector<uint8_t>& tagData);
// The table as a type-0 'vcgt' tag with 3 channels, the table's entry count and
// `entryBytes` (1 or 2) per entry; 1-byte entries are value / 257 rounded.
std::vector<uint8_t> encodeVcgt(const qdisplay::GammaTable& table, int entryBytes = 2);

} // namespace qprofile
