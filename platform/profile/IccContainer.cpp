/*
 * Reads an ICC profile into a header, an ordered tag table and a list of data blocks, lets the
 * tags be changed, and writes the whole back. A table entry holds a signature and a block index,
 * so several tags can share one block. Parsing checks a tag's range before copying it, and each
 * change to the tags ends in dropUnusedBlocks(), which keeps indices and blocks in step. Writing
 * lays everything out anew, so offsets and the size field come from the blocks, not from the
 * header that was read. The vcgt functions at the end convert one tag's bytes to and from a gamma
 * table.
 */
#include "platform/profile/IccContainer.h"

#include "platform/folders/Folders.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>


namespace qprofile {

namespace {

constexpr std::size_t kTableStart = IccHeader::kBytes;  // tag count
// Signature, offset and length, four bytes each.
constexpr std::size_t kEntryBytes = 12;
// The smallest profile is a header and a tag count of zero; the first table entry would start
// here.
constexpr std::size_t kMinProfile = IccHeader::kBytes + 4;
// Large enough for any real profile (big 16-bit LUTs run to a few megabytes), small
// enough that a hostile file cannot make us read without end.
constexpr std::size_t kMaxProfileFile = 256 * 1024 * 1024;

uint16_t get16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t get32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a byte promoted to int could overflow the
    // sign bit at 24 places.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void append16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void append32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

std::size_t padded(std::size_t n)
{
    // Rounds up to a multiple of four: 13 becomes 16, and 16 stays 16.
    return (n + 3) & ~std::size_t(3);
}

// Returns false so that a caller can report and fail in one statement; a null error drops the
// text.
bool setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

std::string sigText(uint32_t signature)
{
    std::string s(4, ' ');
    // The highest byte is the first character, the same order in which the signature stands in the
    // file.
    for (int i = 0; i < 4; ++i)
        s[std::size_t(i)] = char(signature >> (24 - 8 * i));
    return s;
}

// Fixed point with 16 fraction bits: 1.0 becomes 65536, and 0.9642 becomes 63190 after rounding.
// NaN gives 0 and values out of range stick at the nearest limit, since converting such a double
// to int32_t is undefined.
int32_t toS15Fixed16(double value)
{
    if (std::isnan(value))
        return 0;
    const double scaled = std::round(value * 65536.0);
    if (scaled >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (scaled <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(scaled);
}

double fromS15Fixed16(int32_t value)
{
    return double(value) / 65536.0;
}

// ---- Header -----------------------------------------------------------------------

IccHeader IccHeader::fromBytes(const uint8_t* b)
{
    IccHeader h;
    h.size = get32(b + 0);
    h.cmmType = get32(b + 4);
    h.version = get32(b + 8);
    h.deviceClass = get32(b + 12);
    h.colorSpace = get32(b + 16);
    h.pcs = get32(b + 20);
    h.dateTime = {get16(b + 24), get16(b + 26), get16(b + 28), get16(b + 30), get16(b + 32), get16(b + 34)};
    h.magic = get32(b + 36);
    h.platform = get32(b + 40);
    h.flags = get32(b + 44);
    h.manufacturer = get32(b + 48);
    h.model = get32(b + 52);
    h.attributes = (uint64_t(get32(b + 56)) << 32) | get32(b + 60);
    h.renderingIntent = get32(b + 64);
    // The illuminant is signed fixed point, so the raw bits are reinterpreted as int32_t and not
    // converted to a fraction here.
    h.illuminant = {int32_t(get32(b + 68)), int32_t(get32(b + 72)), int32_t(get32(b + 76))};
    h.creator = get32(b + 80);
    std::memcpy(h.profileId.data(), b + 84, 16);
    std::memcpy(h.reserved.data(), b + 100, 28);
    return h;
}

// Mirrors fromBytes() offset for offset, reserved bytes included, so a header that was read is
// written back unchanged. A field moved in one must move in the other.
void IccHeader::toBytes(uint8_t* b) const
{
    put32(b + 0, size);
    put32(b + 4, cmmType);
    put32(b + 8, version);
    put32(b + 12, deviceClass);
    put32(b + 16, colorSpace);
    put32(b + 20, pcs);
    const uint16_t date[6] = {dateTime.year, dateTime.month, dateTime.day,
                              dateTime.hours, dateTime.minutes, dateTime.seconds};
    for (int i = 0; i < 6; ++i)
        put16(b + 24 + 2 * i, date[i]);
    put32(b + 36, magic);
    put32(b + 40, platform);
    put32(b + 44, flags);
    put32(b + 48, manufacturer);
    put32(b + 52, model);
    put32(b + 56, uint32_t(attributes >> 32));
    put32(b + 60, uint32_t(attributes));
    put32(b + 64, renderingIntent);
    put32(b + 68, uint32_t(illuminant.X));
    put32(b + 72, uint32_t(illuminant.Y));
    put32(b + 76, uint32_t(illuminant.Z));
    put32(b + 80, creator);
    std::memcpy(b + 84, profileId.data(), 16);
    std::memcpy(b + 100, reserved.data(), 28);
}

// ---- Parsing ----------------------------------------------------------------------

std::optional<IccContainer> IccContainer::fromBytes(const std::vector<uint8_t>& bytes, std::string* error)
{
    if (bytes.size() < kMinProfile) {
        setError(error, "shorter than a profile header and tag count");
        return std::nullopt;
    }
    const uint8_t* b = bytes.data();
    // From here on the header's own size is the limit, not the buffer's: bytes after it are
    // ignored, while a buffer shorter than it is refused.
    const std::size_t size = get32(b);
    if (size < kMinProfile) {
        setError(error, "profile size field below the minimum");
        return std::nullopt;
    }
    if (size > bytes.size()) {
        setError(error, "truncated: the header names " + std::to_string(size) + " bytes, " +
                            std::to_string(bytes.size()) + " present");
        return std::nullopt;
    }
    IccContainer c;
    c.header_ = IccHeader::fromBytes(b);
    if (c.header_.magic != sig("acsp")) {
        setError(error, "no 'acsp' signature");
        return std::nullopt;
    }
    const std::size_t count = get32(b + kTableStart);
    // Checked before the table is walked, so that each entry read below lies inside the profile. A
    // size of 156 leaves 24 bytes after the count, room for 2 entries at most.
    if (count > (size - kMinProfile) / kEntryBytes) {
        setError(error, "tag count larger than the profile");
        return std::nullopt;
    }
    const std::size_t tableEnd = kMinProfile + count * kEntryBytes;

    // Entries with the same offset and length become one shared block, so links between tags
    // survive a read and a write. Ranges that merely overlap are copied as separate blocks.
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> blockOf; // (offset, size) -> block
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* e = b + kMinProfile + i * kEntryBytes;
        const uint32_t signature = get32(e);
        const std::size_t offset = get32(e + 4);
        const std::size_t length = get32(e + 8);
        const std::string name = "tag '" + sigText(signature) + "'";
        // The order of the tests matters: offset is known to be no larger than size before size -
        // offset is formed, so the unsigned subtraction cannot wrap. Data may not start inside the
        // header or the table, but an empty tag right at the end passes.
        if (offset < tableEnd || offset > size || length > size - offset) {
            setError(error, name + " lies outside the profile's data");
            return std::nullopt;
        }
        // Signatures must be unique, as findEntry() returns the first match and a second entry
        // could never be reached.
        if (c.findEntry(signature) != std::string::npos) {
            setError(error, name + " appears twice");
            return std::nullopt;
        }
        // The next free index is stored only if the range is new. Blocks thus arrive in order of
        // first use, the same order dropUnusedBlocks() keeps.
        auto [it, fresh] = blockOf.try_emplace({offset, length}, c.blocks_.size());
        if (fresh)
            c.blocks_.emplace_back(b + offset, b + offset + length);
        c.entries_.push_back({signature, it->second});
    }
    return c;
}

// Leaves bytes as they were when the read fails, and passes the reader's message on.
bool readProfileFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error)
{
    const qfolders::UserFile file = qfolders::readUserFile(path, kMaxProfileFile);
    if (!file.ok())
        return setError(error, file.message);
    bytes.assign(file.bytes.begin(), file.bytes.end());
    return true;
}

std::optional<IccContainer> IccContainer::fromFile(const std::string& path, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!readProfileFile(path, bytes, error))
        return std::nullopt;
    return fromBytes(bytes, error);
}

// ---- Tags -------------------------------------------------------------------------

std::size_t IccContainer::findEntry(uint32_t signature) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].signature == signature)
            return i;
    // npos is the mark for no such entry, here and in the callers.
    return std::string::npos;
}

std::vector<uint32_t> IccContainer::tagSignatures() const
{
    std::vector<uint32_t> out;
    for (const Entry& e : entries_)
        out.push_back(e.signature);
    return out;
}

bool IccContainer::hasTag(uint32_t signature) const
{
    return findEntry(signature) != std::string::npos;
}

const std::vector<uint8_t>* IccContainer::tagData(uint32_t signature) const
{
    const std::size_t i = findEntry(signature);
    // The pointer leads into blocks_, which setTag(), linkTag() and removeTag() rebuild, so it
    // must not be kept across a change to the tags.
    return i == std::string::npos ? nullptr : &blocks_[entries_[i].block];
}

// Replaces or appends a tag; a replaced tag keeps its place in the table. The data goes into a new
// block instead of over the old one, so a tag that shared the old block keeps its former data.
void IccContainer::setTag(uint32_t signature, std::vector<uint8_t> data)
{
    const std::size_t i = findEntry(signature);
    blocks_.push_back(std::move(data));
    if (i == std::string::npos)
        entries_.push_back({signature, blocks_.size() - 1});
    else
        entries_[i].block = blocks_.size() - 1;
    dropUnusedBlocks();
}

// Points signature at target's present block, creating the entry if needed. The link is not
// lasting: a later setTag() on either one parts them. Fails without a change if target is missing
// or both are the same tag.
bool IccContainer::linkTag(uint32_t signature, uint32_t target)
{
    const std::size_t t = findEntry(target);
    if (t == std::string::npos || signature == target)
        return false;
    const std::size_t i = findEntry(signature);
    if (i == std::string::npos)
        entries_.push_back({signature, entries_[t].block});
    else
        entries_[i].block = entries_[t].block;
    dropUnusedBlocks();
    return true;
}

bool IccContainer::sharesData(uint32_t a, uint32_t b) const
{
    const std::size_t i = findEntry(a), j = findEntry(b);
    // Tells whether both use one block, not whether their bytes are equal; two separate blocks
    // with the same content give false.
    return i != std::string::npos && j != std::string::npos && entries_[i].block == entries_[j].block;
}

bool IccContainer::removeTag(uint32_t signature)
{
    const std::size_t i = findEntry(signature);
    if (i == std::string::npos)
        return false;
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    // The data goes too, unless another tag still uses the block.
    dropUnusedBlocks();
    return true;
}

// Keeps blocks_ in order of first use, without orphans, so that equal tag sets
// compare equal and serialise alike.
void IccContainer::dropUnusedBlocks()
{
    std::vector<std::vector<uint8_t>> kept;
    std::map<std::size_t, std::size_t> renumber;
    for (Entry& e : entries_) {
        // Entries that use blocks 2, 0, 2 are renumbered 0, 1, 0, and the old block 1 is dropped.
        // A block is moved out only on its first use, as it is empty afterwards.
        auto [it, fresh] = renumber.try_emplace(e.block, kept.size());
        if (fresh)
            kept.push_back(std::move(blocks_[e.block]));
        e.block = it->second;
    }
    blocks_ = std::move(kept);
}

// ---- Serialising ------------------------------------------------------------------

std::vector<uint8_t> IccContainer::toBytes(ProfileIdMode idMode) const
{
    const std::size_t tableEnd = kMinProfile + entries_.size() * kEntryBytes;
    std::vector<std::size_t> offsets(blocks_.size());
    // First pass: fix where each block goes. Two tags end the table at 156, so a first block of 14
    // bytes starts there and takes up 16, and the second starts at 172.
    std::size_t total = padded(tableEnd);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        offsets[i] = total;
        total += padded(blocks_[i].size());
    }
    // Filled with zeros, so the padding between blocks needs no writing of its own.
    std::vector<uint8_t> out(total, 0);
    IccHeader h = header_;
    h.size = uint32_t(total);
    // A stored ID belongs to the bytes it was computed from, so it survives only when the caller
    // asks to keep it.
    if (idMode != ProfileIdMode::Keep)
        h.profileId.fill(0);
    h.toBytes(out.data());
    put32(out.data() + kTableStart, uint32_t(entries_.size()));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        uint8_t* e = out.data() + kMinProfile + i * kEntryBytes;
        const std::size_t block = entries_[i].block;
        put32(e, entries_[i].signature);
        // Tags that share a block get the same offset and length, which is how fromBytes()
        // recognises them again. The length is the true one, without padding.
        put32(e + 4, uint32_t(offsets[block]));
        put32(e + 8, uint32_t(blocks_[block].size()));
    }
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        std::copy(blocks_[i].begin(), blocks_[i].end(), out.begin() + std::ptrdiff_t(offsets[i]));
    // Must come last, since the ID covers the table and the data; 84 is the ID's place in the
    // header.
    if (idMode == ProfileIdMode::Compute) {
        const auto id = computeProfileId(out);
        std::copy(id.begin(), id.end(), out.begin() + 84);
    }
    return out;
}

bool IccContainer::save(const std::string& path, ProfileIdMode idMode, std::string* error) const
{
    const std::vector<uint8_t> bytes = toBytes(idMode);
    // The length is passed explicitly because profile data contains zero bytes.
    return qfolders::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644, error);
}

std::array<uint8_t, 16> IccContainer::computeProfileId(const std::vector<uint8_t>& profileBytes)
{
    // Works on a copy, as three header fields count as zero in the digest. The result is therefore
    // the same whether or not the input already carries an ID.
    std::vector<uint8_t> copy = profileBytes;
    auto zero = [&](std::size_t from, std::size_t n) {
        for (std::size_t i = from; i < from + n && i < copy.size(); ++i)
            copy[i] = 0;
    };
    zero(44, 4); // profile flags
    zero(64, 4); // rendering intent
    zero(84, 16); // profile ID
    const QByteArray md5 = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(copy.data()), int(copy.size())),
        QCryptographicHash::Md5);
    std::array<uint8_t, 16> id{};
    std::memcpy(id.data(), md5.constData(), 16);
    return id;
}

// ---- 'vcgt' -----------------------------------------------------------------------

std::optional<qdisplay::GammaTable> decodeVcgt(const std::vector<uint8_t>& tag)
{
    if (tag.size() < 12 || get32(tag.data()) != sig("vcgt"))
        return std::nullopt;
    const uint8_t* b = tag.data();
    const uint32_t type = get32(b + 8);
    qdisplay::GammaTable table;
    std::vector<uint16_t>* channels[3] = {&table.red, &table.green, &table.blue};

    if (type == 0) {
        if (tag.size() < 18)
            return std::nullopt;
        const std::size_t channelCount = get16(b + 12);
        const std::size_t entries = get16(b + 14);
        const std::size_t entrySize = get16(b + 16);
        // At least two entries are needed, one for each end of the curve.
        if ((channelCount != 1 && channelCount != 3) || entries < 2 || (entrySize != 1 && entrySize != 2))
            return std::nullopt;
        // The three factors come from 16-bit fields already limited above, so the product stays
        // below 400000 and cannot overflow. Surplus bytes after the table are allowed.
        if (channelCount * entries * entrySize > tag.size() - 18)
            return std::nullopt;
        const uint8_t* p = b + 18;
        // Channels follow one another whole, all of red before green, so p simply runs on from one
        // to the next.
        for (std::size_t c = 0; c < channelCount; ++c) {
            std::vector<uint16_t>& out = *channels[c];
            out.resize(entries);
            for (std::size_t i = 0; i < entries; ++i, p += entrySize)
                out[i] = entrySize == 1 ? uint16_t(*p * 257) : get16(p);
        }
        // A single curve applies to all three colours.
        if (channelCount == 1)
            table.green = table.blue = table.red;
        return qdisplay::resample(table, qdisplay::GammaTable::kSize);
    }

    if (type == 1) {
        if (tag.size() < 12 + 36)
            return std::nullopt;
        for (int c = 0; c < 3; ++c) {
            // Each channel has 12 bytes: gamma, lowest and highest output, as fixed-point numbers.
            const uint8_t* f = b + 12 + 12 * c;
            const double gamma = fromS15Fixed16(int32_t(get32(f)));
            const double lo = fromS15Fixed16(int32_t(get32(f + 4)));
            const double hi = fromS15Fixed16(int32_t(get32(f + 8)));
            if (!(gamma > 0.0))
                return std::nullopt;
            std::vector<uint16_t>& out = *channels[c];
            out.resize(qdisplay::GammaTable::kSize);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const double x = double(i) / double(out.size() - 1);
                // The curve starts at lo and ends at hi. With gamma 2, lo 0 and hi 1, an input of
                // 0.5 gives 0.25, stored as 16384. The clamp is needed because the tag may name
                // limits outside 0 to 1, which would not fit 16 bits.
                const double v = std::clamp(lo + (hi - lo) * std::pow(x, gamma), 0.0, 1.0);
                out[i] = uint16_t(std::lround(v * 65535.0));
            }
        }
        return table;
    }
    return std::nullopt;
}

// Writes the table form with three channels, whatever form the data came from. An entryBytes of 1
// gives 8-bit entries, and any other value gives 16-bit ones.
std::vector<uint8_t> encodeVcgt(const qdisplay::GammaTable& table, int entryBytes)
{
    // The entry count is stored in 16 bits, so a longer table is resampled down to 65535 entries.
    const std::size_t n = table.isValid() ? std::min<std::size_t>(table.size(), 65535) : qdisplay::GammaTable::kSize;
    const qdisplay::GammaTable t = qdisplay::resample(table, n);
    const bool bytes = entryBytes == 1;
    std::vector<uint8_t> out;
    out.reserve(18 + 3 * n * (bytes ? 1 : 2));
    append32(out, sig("vcgt"));
    append32(out, 0);
    append32(out, 0); // table form
    append16(out, 3);
    append16(out, uint16_t(n));
    append16(out, bytes ? 1 : 2);
    for (const auto* channel : {&t.red, &t.green, &t.blue}) {
        for (uint16_t v : *channel) {
            if (bytes)
                out.push_back(uint8_t((v + 128) / 257));
            else
                append16(out, v);
        }
    }
    return out;
}

} // namespace qprofile
