/*
 * Turns the first 128 bytes of an EDID into plain fields: numbers from fixed offsets first, then a
 * walk over the 18-byte descriptors, whose texts are gathered by tag. Only the length is tested
 * before the bytes are read.
 */
#include "platform/display/EdidBlock.h"

namespace qdisplay {

namespace {

constexpr std::size_t kFirstDescriptor = 54;
constexpr std::size_t kDescriptorSize = 18;
constexpr uint8_t kNameTag = 0xFC;
constexpr uint8_t kSerialTag = 0xFF;

// A display descriptor's 13 text bytes up to a zero byte or a line feed.
std::string descriptorText(const uint8_t* descriptor)
{
    std::string text;
    // Bytes 0 to 4 hold the zero mark, the tag at byte 3 and one more byte, so the text begins at
    // byte 5.
    for (std::size_t i = 5; i < kDescriptorSize && descriptor[i] != 0 && descriptor[i] != 10; ++i)
        text += char(descriptor[i]);
    return text;
}

} // namespace

std::string EdidBlock::manufacturerLetters() const
{
    std::string letters;
    // The word 0x0421 holds 1 in each group and gives "AAA".
    for (int shift : {10, 5, 0})
        letters += char(64 + ((manufacturerWord >> shift) & 0x1F));
    return letters;
}

EdidBlock decodeEdidBlock(const uint8_t* b, std::size_t size)
{
    if (size < kEdidBaseBlockSize)
        throw std::invalid_argument("an EDID base block has 128 bytes");
    EdidBlock block;
    block.manufacturerWord = uint16_t((b[8] << 8) | b[9]);
    block.productCode = uint32_t(b[10]) | (uint32_t(b[11]) << 8);
    block.serialNumber = uint32_t(b[12]) | (uint32_t(b[13]) << 8) | (uint32_t(b[14]) << 16) | (uint32_t(b[15]) << 24);
    block.week = b[16];
    block.year = b[17] + 1990;
    block.digital = (b[20] & 0x80) != 0;
    block.gamma = (b[23] + 100.0) / 100.0;
    // The starts are 54, 72, 90 and 108; the last descriptor ends at byte 125, before the block's
    // two closing bytes.
    for (std::size_t start = kFirstDescriptor; start + kDescriptorSize <= kEdidBaseBlockSize - 2;
         start += kDescriptorSize) {
        const uint8_t* d = b + start;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0)
            continue; // a timing block
        if (d[3] == kNameTag)
            block.name += descriptorText(d);
        else if (d[3] == kSerialTag)
            block.serialText += descriptorText(d);
    }
    return block;
}

} // namespace qdisplay
