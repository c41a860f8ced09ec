/*
 * Turns raw device bytes and samples into numbers without keeping state between calls: apart from
 * constant tables, each result depends on its arguments alone. A checksum runs as start value, one
 * table step per byte, then a final complement. The regression builds its normal equations and
 * hands them to the in-place matrix inversion, whose failure becomes its own. Count frames are
 * unpacked first and then reordered through the channel map of the hardware version. The lux
 * calculation stands apart and uses fixed-point integers throughout.
 */
#include "plugins/sensor/quelloe/vtcmtr/VtMath.h"

#include <array>
#include <cmath>

namespace vtcmtr {

namespace {

constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight shifts process one whole byte, so each table entry holds the combined effect of
        // its index and the checksum needs one lookup per byte.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

} // namespace

uint32_t CRC32_Init() { return 0xFFFFFFFFu; }
// The low byte of the running value picks the entry and the other 24 bits move down. Data in
// several pieces gives the same result as one block if the value is carried through and CRC32_Fini
// is applied once, at the end.
uint32_t CRC32_Calc(uint32_t crc, uint8_t byte) { return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8); }
uint32_t CRC32_Fini(uint32_t crc) { return ~crc; }

// A length of 0 gives 0, the complement of the start value, and data is then not read.
uint32_t crc32(const uint8_t* data, std::size_t length)
{
    uint32_t crc = CRC32_Init();
    for (std::size_t i = 0; i < length; ++i)
        crc = CRC32_Calc(crc, data[i]);
    return CRC32_Fini(crc);
}

// The inverse replaces the input step by step, so a false found after the first step leaves the
// matrix partly reduced; a caller that needs the original must keep a copy.
bool SymmetricMatrixInvert(std::vector<double>& a, int p)
{
    if (p <= 0 || a.size() < std::size_t(p) * p)
        return false;
    auto at = [&](int i, int j) -> double& { return a[std::size_t(i) * p + j]; };
    std::vector<bool> used(p, false);
    for (int step = 0; step < p; ++step) {
        int k = -1;
        double largest = 0.0;
        for (int i = 0; i < p; ++i) {
            // The k < 0 test accepts the first unused row even when its diagonal is 0, so k is a
            // valid index and a zero pivot shows up in largest.
            if (!used[i] && (k < 0 || std::fabs(at(i, i)) > largest)) {
                k = i;
                largest = std::fabs(at(i, i));
            }
        }
        if (largest == 0.0)
            return false;
        used[k] = true;
        // Elimination on the pivot's row and column, in place (no row exchange is
        // needed when the pivot sits on the diagonal).
        const double h = 1.0 / at(k, k);
        // Writing 1 before the row is scaled leaves the reciprocal in the pivot's place, which is
        // where the inverse belongs. For the 1 x 1 matrix {4}, h is 0.25 and the element ends as
        // 0.25.
        at(k, k) = 1.0;
        for (int j = 0; j < p; ++j)
            at(k, j) *= h;
        for (int i = 0; i < p; ++i) {
            if (i == k)
                continue;
            const double factor = at(i, k);
            // The factor is saved and its cell cleared first, so the loop leaves minus factor
            // times h there, the inverse's entry for this column.
            at(i, k) = 0.0;
            for (int j = 0; j < p; ++j)
                at(i, j) -= at(k, j) * factor;
        }
    }
    // Rounding can make the two halves differ slightly; copying the upper one down makes the
    // result exactly symmetric.
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < i; ++j)
            at(i, j) = at(j, i);
    return true;
}

// Needs more samples than regressors. Only the number of rows in X is checked, so each of the
// first p rows must hold at least m values.
bool Regress(const std::vector<double>& y, const std::vector<std::vector<double>>& X, const std::vector<double>& w,
             std::vector<double>& coefficients, int p, int m)
{
    if (p >= m || p <= 0 || X.size() < std::size_t(p) || y.size() < std::size_t(m) || w.size() < std::size_t(m))
        return false;
    std::vector<double> A(std::size_t(p) * p, 0.0);
    std::vector<double> v(p, 0.0);
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j < p; ++j) {
            double sum = 0.0;
            for (int k = 0; k < m; ++k)
                sum += w[k] * X[i][k] * X[j][k];
            A[std::size_t(i) * p + j] = sum;
        }
        double sum = 0.0;
        for (int k = 0; k < m; ++k)
            sum += w[k] * X[i][k] * y[k];
        v[i] = sum;
    }
    // Linearly dependent regressors can bring a zero pivot here. The output is assigned only after
    // this point.
    if (!SymmetricMatrixInvert(A, p))
        return false;
    coefficients.assign(p, 0.0);
    for (int i = 0; i < p; ++i) {
        double sum = 0.0;
        for (int j = 0; j < p; ++j)
            sum += A[std::size_t(i) * p + j] * v[j];
        coefficients[i] = sum;
    }
    return true;
}

// With gain 1, integration 2, package 0 and channels 1000 and 200, the ratio is 102, which selects
// the second segment. 1000 * 532 - 200 * 721 = 387800, and rounding and shifting by 14 bits gives
// 24 lux.
uint16_t CalculateLux(unsigned gain, unsigned integration, unsigned channel0, unsigned channel1, int packageType)
{
    constexpr int kLuxScale = 14, kRatioScale = 9, kChannelScale = 10;
    struct Segment {
        uint32_t k, b, m;
    };
    // Ratio breakpoints (x 2^9) with their intercepts and slopes (x 2^14).
    static constexpr Segment kTFNCL[] = {{0x0040, 0x01f2, 0x01be}, {0x0080, 0x0214, 0x02d1}, {0x00c0, 0x023f, 0x037b},
                                         {0x0100, 0x0270, 0x03fe}, {0x0138, 0x016f, 0x01fc}, {0x019a, 0x00d2, 0x00fb},
                                         {0x029a, 0x0018, 0x0012}};
    static constexpr Segment kCS[] = {{0x0043, 0x0204, 0x01ad}, {0x0085, 0x0228, 0x02c1}, {0x00c8, 0x0253, 0x0363},
                                      {0x010a, 0x0282, 0x03df}, {0x014d, 0x0177, 0x01dd}, {0x019a, 0x0101, 0x0127},
                                      {0x029a, 0x0037, 0x002b}};
    uint64_t scale;
    switch (integration) {
    case 0: scale = 0x7517; break; // 13.7 ms
    case 1: scale = 0x0fe7; break; // 101 ms
    default: scale = 1u << kChannelScale; break;
    }
    // A clear gain bit multiplies both channels by 16, so their ratio stays nearly the same.
    if (!gain)
        scale <<= 4;
    const uint64_t ch0 = (uint64_t(channel0) * scale) >> kChannelScale;
    const uint64_t ch1 = (uint64_t(channel1) * scale) >> kChannelScale;
    uint64_t ratio1 = 0;
    if (ch0 != 0)
        ratio1 = (ch1 << (kRatioScale + 1)) / ch0;
    // The ratio was computed with one extra bit, so adding 1 and halving rounds it to nearest.
    const uint64_t ratio = (ratio1 + 1) >> 1;
    const Segment* table = packageType == 1 ? kCS : kTFNCL;
    // A ratio above the last breakpoint, 0x029a, matches no segment; both factors stay 0 and so
    // does the lux.
    uint64_t b = 0, m = 0;
    for (int i = 0; i < 7; ++i) {
        if (ratio <= table[i].k) {
            b = table[i].b;
            m = table[i].m;
            break;
        }
    }
    // Computed signed: more infrared than the formula allows is no light, not a
    // wrapped-around huge value.
    int64_t temp = int64_t(ch0 * b) - int64_t(ch1 * m);
    if (temp < 0)
        temp = 0;
    // Half a unit is added so that the shift rounds instead of truncating.
    temp += 1 << (kLuxScale - 1);
    const int64_t lux = temp >> kLuxScale;
    return static_cast<uint16_t>(lux > 0xFFFF ? 0xFFFF : lux);
}

// The result points to eight static entries, so it stays valid and must not be freed. Outside
// version 5 the first two outputs share a source and source 3 is not used.
const int* channelMap(int hardwareVersion)
{
    static constexpr int kIdentity[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    static constexpr int kVersion10[8] = {1, 1, 0, 5, 2, 7, 6, 4};
    static constexpr int kOthers[8] = {0, 0, 1, 2, 5, 6, 7, 4};
    if (hardwareVersion == 5)
        return kIdentity;
    return hardwareVersion == 10 ? kVersion10 : kOthers;
}

ChannelReadings DecodeCounts(const uint8_t* frame, int hardwareVersion, uint32_t integration)
{
    auto value24 = [&](int group, int channel) {
        // Each group holds eight 3-byte little-endian values, so group 1, channel 2 starts at byte
        // 30.
        const uint8_t* p = frame + group * 24 + channel * 3;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    uint32_t a[8], b[8], c[8];
    for (int ch = 0; ch < 8; ++ch) {
        // The largest 24-bit value times 65 still fits in 32 bits. The division truncates: 8
        // becomes 65 and 1 becomes 8.
        a[ch] = value24(0, ch) * 65 / 8;
        b[ch] = value24(1, ch) * 65 / 8;
        c[ch] = value24(2, ch);
    }
    const int* map = channelMap(hardwareVersion);
    ChannelReadings r;
    for (int k = 0; k < 8; ++k) {
        const int m = map[k];
        r.counts[k] = c[m];
        // A zero count gets the full integration time; otherwise the time is the difference of the
        // two scaled values, held at 0 when the second is larger.
        r.times[k] = c[m] == 0 ? integration : (a[m] >= b[m] ? a[m] - b[m] : 0);
    }
    // Version 5 replaces the times just computed: outputs 0 to 3 keep their counts with the full
    // integration time, and 4 to 7 are zeroed.
    if (hardwareVersion == 5) {
        for (int k = 0; k < 8; ++k) {
            if (k >= 4)
                r.counts[k] = 0;
            r.times[k] = k < 4 ? integration : 0;
        }
    }
    return r;
}

} // namespace vtcmtr
