/*
 * Reads ICC colour profiles through Little CMS, from a file or from bytes in memory, and answers
 * queries about their header and tags. Both ways of opening report failure by returning a handle
 * without a profile, for which the queries give empty text, zero, false or no value. A handle owns
 * its Little CMS profile: a move hands it over and the destructor closes it. The platform field
 * comes from the raw header bytes instead, and the free functions at the end read a header without
 * involving Little CMS.
 */
#include "utility/profiles/ProfileHandle.h"

#include "utility/profiles/ProfileText.h"

#include <lcms2.h>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UtilityProfiles {

namespace {

constexpr std::size_t kHeaderBytes = 128;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last in
    // the counted year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down and keep
    // yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1904-01-01 the year becomes 1903, era 4, yoe 303, doy 306 and doe 110973, so the result
    // is 584388 + 110973 - 719468 = -24107.
    return era * 146097 + int64_t(doe) - 719468;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    // The month must be 1 to 12, as it indexes the table; creationDate checks that before it calls
    // here.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads up to `count` bytes from the start of a regular file; the number read, or -1.
// Opened without blocking so that a FIFO put among the profiles never hangs the list.
long readStart(const std::string& path, uint8_t* buffer, std::size_t count)
{
    if (path.empty())
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Testing the open descriptor, not the path, ties the check to the very file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    std::size_t got = 0;
    // One read may deliver fewer bytes than asked, so the loop goes on until the buffer is full or
    // the file ends.
    while (got < count) {
        const ssize_t n = ::read(fd, buffer + got, count - got);
        if (n < 0) {
            ::close(fd);
            return -1;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    return long(got);
}

// The big-endian signed 32-bit primary-platform field at byte 40 of a header.
int64_t platformField(const uint8_t* header)
{
    // The caller must supply at least 44 bytes. Each byte is widened to unsigned before shifting,
    // and the cast back makes FF FF FF FF come out as -1.
    return int32_t((uint32_t(header[40]) << 24) | (uint32_t(header[41]) << 16) | (uint32_t(header[42]) << 8) |
                   uint32_t(header[43]));
}

// A text tag in Unicode, as UTF-8: read from its own bytes (ProfileText.h); a tag of
// another type through Little CMS.
std::string textTag(void* profile, cmsTagSignature tag, cmsInfoType info)
{
    if (!profile || !cmsIsTag(profile, tag))
        return {};
    // A null buffer makes Little CMS return the tag's size, which then sizes the real read.
    const cmsUInt32Number size = cmsReadRawTag(profile, tag, nullptr, 0);
    std::vector<uint8_t> raw(size);
    if (size > 0 && cmsReadRawTag(profile, tag, raw.data(), size) == size)
        if (std::optional<std::string> text = textFromRawTag(raw))
            return *text;
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, info, cmsNoLanguage, cmsNoCountry, nullptr, 0);
    if (bytes < sizeof(wchar_t))
        return {};
    // Little CMS counts bytes here while the vector counts wchar_t: with a four-byte wchar_t, 40
    // bytes need 10 elements.
    std::vector<wchar_t> wide(bytes / sizeof(wchar_t));
    cmsGetProfileInfo(profile, info, cmsNoLanguage, cmsNoCountry, wide.data(), cmsUInt32Number(wide.size() * sizeof(wchar_t)));
    return utf8FromWide(wide.data(), wide.size());
}

} // namespace

std::string signatureText(uint32_t value)
{
    // The length stays four even when a byte is zero; 0x6D6E7472 gives "mntr".
    std::string text(4, '\0');
    text[0] = char((value >> 24) & 0xFF);
    text[1] = char((value >> 16) & 0xFF);
    text[2] = char((value >> 8) & 0xFF);
    text[3] = char(value & 0xFF);
    return text;
}

double HeaderDateTime::secondsSinceEpoch() const
{
    // Subtracting the day number of 1904-01-01 moves the epoch from 1970 to 1904. Midnight on
    // 1970-01-01 thus gives 24107 * 86400 = 2082844800 seconds, with no time zone applied.
    const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)) - daysFromCivil(1904, 1, 1);
    return double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

ProfileHandle::~ProfileHandle()
{
    if (profile_)
        cmsCloseProfile(profile_);
}

ProfileHandle::ProfileHandle(ProfileHandle&& other) noexcept
    : profile_(other.profile_), path_(std::move(other.path_)), platform_(other.platform_)
{
    // Clearing the source leaves one owner, so the profile is not closed twice.
    other.profile_ = nullptr;
}

ProfileHandle& ProfileHandle::operator=(ProfileHandle&& other) noexcept
{
    // Without this test, assigning a handle to itself would close its profile and leave it empty.
    if (this != &other) {
        if (profile_)
            cmsCloseProfile(profile_);
        profile_ = other.profile_;
        path_ = std::move(other.path_);
        platform_ = other.platform_;
        other.profile_ = nullptr;
    }
    return *this;
}

ProfileHandle ProfileHandle::open(const std::string& path)
{
    ProfileHandle handle;
    handle.path_ = path;
    // Read through our own bounded reader: a short file or a FIFO never reaches
    // Little CMS, which would otherwise be handed whatever the path names.
    struct stat st {};
    // Files under 128 bytes or over 256 MiB yield a handle that keeps its path but has no profile.
    // The upper limit also lets the size fit the 32-bit length passed below.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::size_t(st.st_size) < kHeaderBytes || st.st_size > (256L << 20))
        return handle;
    std::vector<uint8_t> bytes(std::size_t(st.st_size));
    const long got = readStart(path, bytes.data(), bytes.size());
    if (got < long(kHeaderBytes))
        return handle;
    // The file may have shrunk since its size was taken, so only the bytes actually read are
    // passed on.
    bytes.resize(std::size_t(got));
    // Little CMS copies the block when opening it for reading, so the local vector may go once
    // this returns.
    handle.profile_ = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    // Set even when Little CMS rejects the data, since it needs only the header bytes.
    handle.platform_ = platformField(bytes.data());
    return handle;
}

ProfileHandle ProfileHandle::fromBytes(const std::vector<uint8_t>& bytes)
{
    ProfileHandle handle;
    if (bytes.size() >= kHeaderBytes) {
        handle.profile_ = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
        handle.platform_ = platformField(bytes.data());
    }
    return handle;
}

std::string ProfileHandle::description() const
{
    return textTag(profile_, cmsSigProfileDescriptionTag, cmsInfoDescription);
}

std::string ProfileHandle::copyright() const { return textTag(profile_, cmsSigCopyrightTag, cmsInfoCopyright); }

uint32_t ProfileHandle::deviceClass() const
{
    return profile_ ? uint32_t(cmsGetDeviceClass(profile_)) : 0;
}

uint32_t ProfileHandle::colorSpace() const
{
    return profile_ ? uint32_t(cmsGetColorSpace(profile_)) : 0;
}

double ProfileHandle::version() const { return profile_ ? cmsGetProfileVersion(profile_) : 0.0; }

bool ProfileHandle::hasTag(uint32_t tag) const
{
    return profile_ && cmsIsTag(profile_, cmsTagSignature(tag));
}

bool ProfileHandle::isMatrixShaper() const { return profile_ && cmsIsMatrixShaper(profile_); }

std::optional<HeaderDateTime> ProfileHandle::creationDate() const
{
    if (!profile_)
        return std::nullopt;
    struct tm when {};
    if (!cmsGetHeaderCreationDateTime(profile_, &when))
        return std::nullopt;
    // struct tm counts years from 1900 and months from 0, hence the offsets. The month test must
    // precede daysInMonth, and second 60 is accepted as a leap second.
    HeaderDateTime date{when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min,
                        when.tm_sec};
    // A header of zeros (no date) decodes as month 0, day 0.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month) ||
        date.hour > 23 || date.minute > 59 || date.second > 60 || date.hour < 0 || date.minute < 0 ||
        date.second < 0)
        return std::nullopt;
    return date;
}

std::vector<uint8_t> ProfileHandle::rawTag(uint32_t tag) const
{
    // An absent tag and a tag of size zero both come back as an empty vector.
    if (!hasTag(tag))
        return {};
    const cmsUInt32Number size = cmsReadRawTag(profile_, cmsTagSignature(tag), nullptr, 0);
    std::vector<uint8_t> bytes(size);
    if (size > 0)
        cmsReadRawTag(profile_, cmsTagSignature(tag), bytes.data(), size);
    return bytes;
}

uint32_t ProfileHandle::privateDataVersion() const
{
    const std::vector<uint8_t> data = rawTag(signature("TCPt"));
    // The version is the big-endian number in bytes 8 to 11, so 12 bytes are needed; 0 also stands
    // for a missing or shorter tag.
    if (data.size() < 12)
        return 0;
    return (uint32_t(data[8]) << 24) | (uint32_t(data[9]) << 16) | (uint32_t(data[10]) << 8) | data[11];
}

std::vector<uint8_t> ProfileHandle::toBytes() const
{
    if (!profile_)
        return {};
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only works out the size; the second writes the profile.
    if (!cmsSaveProfileToMem(profile_, nullptr, &size) || size == 0)
        return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile_, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

int64_t platformFromHeader(const std::string& path)
{
    uint8_t header[kHeaderBytes] = {};
    const long got = readStart(path, header, sizeof header);
    // The field ends at byte 43, so 44 bytes suffice; an unreadable file (-1) or a shorter one
    // gives 0.
    if (got < 44)
        return 0;
    return platformField(header);
}

bool hasWholeHeader(const std::string& path)
{
    uint8_t header[kHeaderBytes] = {};
    // A failed read returns -1 and a short file its own length, so neither equals 128.
    return readStart(path, header, sizeof header) == long(kHeaderBytes);
}

} // namespace UtilityProfiles
