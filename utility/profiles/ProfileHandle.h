#pragma once
// One ICC profile file opened read-only with Little CMS, together with the path it
// came from. The handle owns the Little CMS profile and closes it when it goes; it
// can be moved, not copied. Everything the utility asks of a profile file (its
// description, copyright, class, tags, header date, the maker's private data version)
// is answered here, so that the browser, its file operations and the display monitor
// read profiles one way.
//
// Profile files are outside input: a file that Little CMS refuses, or that is shorter
// than the 128-byte header, gives a closed handle, and the header helpers never read
// past the end of what the file holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace UtilityProfiles {

// A four-character signature as its 32-bit big-endian value: signature("desc").
constexpr uint32_t signature(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The four bytes of a 32-bit signature, most significant first, as they stand (a 0
// gives four NUL characters).
std::string signatureText(uint32_t value);

// The creation date and time of a profile header, as stored (no time zone).
struct HeaderDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Seconds since 1904-01-01 00:00:00, a number that orders creation dates.
    double secondsSinceEpoch() const;
    bool operator==(const HeaderDateTime&) const = default;
};

class ProfileHandle {
public:
    ProfileHandle() = default;
    ~ProfileHandle();
    ProfileHandle(ProfileHandle&& other) noexcept;
    ProfileHandle& operator=(ProfileHandle&& other) noexcept;
    ProfileHandle(const ProfileHandle&) = delete;
    ProfileHandle& operator=(const ProfileHandle&) = delete;

    // Opens the file read-only; a closed handle (that still knows the path) when the
    // file is missing, shorter than a header or no profile Little CMS can read.
    static ProfileHandle open(const std::string& path);
    // A profile from ICC data in memory (no path).
    static ProfileHandle fromBytes(const std::vector<uint8_t>& bytes);

    bool isOpen() const { return profile_ != nullptr; }
    explicit operator bool() const { return isOpen(); }
    const std::string& path() const { return path_; }
    // The Little CMS profile, owned by the handle; null when closed.
    void* get() const { return profile_; }

    // The description and copyright texts in UTF-8, as the profile holds them for no
    // particular language and country (ProfileText.h); "" when closed or absent.
    std::string description() const;
    std::string copyright() const;

    uint32_t deviceClass() const;   // 'mntr', 'prtr', ...; 0 when closed
    uint32_t colorSpace() const;    // 'RGB ', 'CMYK', ...; 0 when closed
    double version() const;         // 4.3, 2.1, ...; 0 when closed
    bool hasTag(uint32_t tag) const;
    bool isMatrixShaper() const;
    // The header's creation date; none when closed or when the header holds none
    // (all six fields zero, or a date that is no calendar date).
    std::optional<HeaderDateTime> creationDate() const;
    // A tag's raw bytes (type signature first); empty when absent.
    std::vector<uint8_t> rawTag(uint32_t tag) const;
    // The version number of the maker's private calibration data: the big-endian
    // 32-bit number at byte 8 of the 'TCPt' tag; 0 without that tag (or a short one).
    uint32_t privateDataVersion() const;
    // The whole profile as Little CMS writes it; empty when closed.
    std::vector<uint8_t> toBytes() const;
    // The header's primary-platform field as platformFromHeader reads it, from the
    // bytes the handle was opened from (Little CMS keeps no copy); 0 when closed.
    int64_t headerPlatform() const { return profile_ ? platform_ : 0; }

private:
    void* profile_ = nullptr;
    std::string path_;
    int64_t platform_ = 0;
};

// The header's primary-platform field (big-endian 32-bit at byte 40), read from the
// file itself; 0 when the path is empty, the file is missing or unreadable, or it
// holds fewer than 44 bytes.
int64_t platformFromHeader(const std::string& path);

// True when the file holds at least a whole 128-byte header.
bool hasWholeHeader(const std::string& path);

} // namespace UtilityProfiles
