// Developer self-tests of the colour match: fixed patch sets run through matches and
// compared with a closed-form calculation, printed as tables on the debug stream.

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include <QDebug>
#include <QString>

#include "engine/icc/tsk_ColorMatch.h"
#include "engine/image/tsk_ColorImage.h"

namespace {

using C = tsk_ColorimetryIF;
using Cs = tsk_ColorProfileIF;

// The text goes through "%s" and not as the format itself, so a percent sign in it is printed and
// not interpreted.
void line(const QString& text) { qDebug("%s", text.toLatin1().constData()); }

// The format must contain exactly three floating-point conversions, because the arguments are
// passed as variadic doubles that nothing checks at run time.
QString fmt(const char* format, double a, double b, double c) {
    return QString::asprintf(format, a, b, c);
}

// Rows are X, Y and Z; columns are the red, green and blue primaries. The sum of a row is
// therefore the white point: 0.61 + 0.205 + 0.149 = 0.964 for X, 1.000 for Y and 0.825 for Z,
// which is D50. The second matrix sums to nearly the same white (Z is 0.826), so neutrals stay
// neutral between the two.
const double kInputMatrix[3][3] = {{0.61, 0.205, 0.149}, {0.311, 0.626, 0.063}, {0.019, 0.061, 0.745}};
const double kCompareMatrix[3][3] = {{0.454, 0.353, 0.157}, {0.242, 0.674, 0.084}, {0.015, 0.091, 0.72}};

// Gives 24 patches: white, six primaries and secondaries at full and at half strength, then eleven
// greys from white to black. The order fixes the row numbers in the tables, so white appears as
// both row 1 and row 14.
std::vector<C::rgbColor> rgbPatches() {
    std::vector<C::rgbColor> p = {{1, 1, 1}};
    for (double v : {1.0, 0.5}) {
        p.insert(p.end(), {{v, 0, 0}, {0, v, 0}, {0, 0, v}, {0, v, v}, {v, 0, v}, {v, v, 0}});
    }
    // Counting in integers and dividing makes the ends exactly 1.0 and 0.0, which repeated
    // subtraction of 0.1 would not.
    for (int i = 10; i >= 0; i--)
        p.push_back({i / 10.0, i / 10.0, i / 10.0});
    return p;
}

// Mirrors the RGB set with 24 patches: bare paper, single inks and two-ink overprints at full and
// half strength, then a ramp of black ink alone from 0 to 1.
std::vector<C::cmykColor> cmykPatches() {
    std::vector<C::cmykColor> p = {{0, 0, 0, 0}};
    for (double v : {1.0, 0.5})
        p.insert(p.end(), {{v, 0, 0, 0}, {0, v, 0, 0}, {0, 0, v, 0}, {0, v, v, 0}, {v, 0, v, 0}, {v, v, 0, 0}});
    for (int i = 0; i <= 10; i++)
        p.push_back({0, 0, 0, i / 10.0});
    return p;
}

// Rounds to the nearest step, so 0.5 becomes 32768 and 1.0 becomes 65535. The clamp has to come
// before the cast, since converting an out-of-range double to an integer type is undefined.
uint16_t to16(double v) { return uint16_t(std::clamp(std::floor(v * 65535 + 0.5), 0.0, 65535.0)); }

// The closed-form reference: each channel is linearised by a power, the matrix turns the result
// into XYZ, and the factor 100 puts white at Y = 100. White through kInputMatrix gives 96.4, 100,
// 82.5. Components must not be negative, because a negative base with a fractional exponent yields
// NaN.
C::XYZColor calculatedXYZ(const C::rgbColor& c, double gamma, const double m[3][3]) {
    const double lin[3] = {std::pow(c.r, gamma), std::pow(c.g, gamma), std::pow(c.b, gamma)};
    double xyz[3];
    C::mult(m, lin, xyz);
    return {xyz[0] * 100, xyz[1] * 100, xyz[2] * 100};
}

// Expects three adjacent 16-bit samples. L spreads 0..65535 over 0..100; a and b are offset by
// 32768 with 256 steps per unit, so 32768 is neutral and 33024 is +1.
C::LabColor decodeLab16(const unsigned char* p) {
    return {readWord(p) / 65535.0 * 100, (readWord(p + 2) - 32768.0) / 256, (readWord(p + 4) - 32768.0) / 256};
}

void title(const char* name, const char* header, const char* dashes) {
    line(QString());
    line(QString::fromLatin1(name));
    line(QString());
    line(QString::fromLatin1(header));
    line(QString::fromLatin1(dashes));
}

// The dash groups follow the widths of the print formats: three RGB or XYZ numbers take 6+1+6+1+6
// = 20 characters, and three Lab numbers 6+1+7+1+7 = 22. Change a format and its header and dashes
// together.
const char* kLabHeader = "Num        input RGB            calculated XYZ          calculated Lab            matched Lab         deltaE";
const char* kLabDashes = "---   --------------------   --------------------   ----------------------   ----------------------   ------";
const char* kRgbHeader = "Num        input RGB            calculated RGB          matched RGB        errRGB";
const char* kRgbDashes = "---   --------------------   --------------------   --------------------   ------";

// Prints one row per patch, with the reference computed here from gamma and m. Entries in matched
// belong to patches by index; the list may be shorter than patches or hold empty entries, and such
// rows end after the calculated columns.
void labTable(const char* name, const std::vector<C::rgbColor>& patches, double gamma,
              const double m[3][3], const std::vector<std::optional<C::LabColor>>& matched) {
    title(name, kLabHeader, kLabDashes);
    for (size_t i = 0; i < patches.size(); i++) {
        const C::rgbColor& c = patches[i];
        C::XYZColor xyz = calculatedXYZ(c, gamma, m);
        // The reference is converted relative to D50, the white of the profile connection space,
        // so it is comparable with the Lab that a match returns.
        C::LabColor lab = xyz.toLab(C::cD50XYZ);
        QString s = QString::asprintf("%2ld:", long(i + 1)) +
                    fmt("   %6.2lf %6.2lf %6.2lf", c.r * 255, c.g * 255, c.b * 255) +
                    fmt("   %6.2lf %6.2lf %6.2lf", xyz.X, xyz.Y, xyz.Z) +
                    fmt("   %6.2lf %7.2lf %7.2lf", lab.L, lab.a, lab.b);
        // The size test must come first: after a failed image match the list is empty and indexing
        // it would be out of range.
        if (i < matched.size() && matched[i]) {
            const C::LabColor& l = *matched[i];
            s += fmt("   %6.2lf %7.2lf %7.2lf", l.L, l.a, l.b);
            // The plain Euclidean distance in Lab, that is, the 1976 colour difference.
            s += QString::asprintf("   %6.2lf", std::sqrt(std::pow(l.L - lab.L, 2) +
                                                         std::pow(l.a - lab.a, 2) + std::pow(l.b - lab.b, 2)));
        }
        line(s);
    }
}

// inM leads from linear RGB to XYZ, but outM must already be the inverse, from XYZ to linear RGB.
// Likewise inGamma is a decoding exponent and outGamma an encoding one, the reciprocal of the
// output gamma.
void rgbTable(const char* name, const std::vector<C::rgbColor>& patches, double inGamma,
              const double inM[3][3], double outGamma, const double outM[3][3],
              const std::vector<std::optional<C::rgbColor>>& matched) {
    title(name, kRgbHeader, kRgbDashes);
    for (size_t i = 0; i < patches.size(); i++) {
        const C::rgbColor& c = patches[i];
        C::XYZColor xyz = calculatedXYZ(c, inGamma, inM);
        // Takes back the factor 100 from calculatedXYZ, since outM expects white at Y = 1.
        const double x[3] = {xyz.X / 100, xyz.Y / 100, xyz.Z / 100};
        double r[3];
        C::mult(outM, x, r);
        // A colour outside the output gamut gives components below 0 or above 1. They are clamped
        // before the power, as a negative base would produce NaN.
        for (double& v : r)
            v = std::pow(std::clamp(v, 0.0, 1.0), outGamma) * 255;
        QString s = QString::asprintf("%2ld:", long(i + 1)) +
                    fmt("   %6.2lf %6.2lf %6.2lf", c.r * 255, c.g * 255, c.b * 255) +
                    fmt("   %6.2lf %6.2lf %6.2lf", r[0], r[1], r[2]);
        if (i < matched.size() && matched[i]) {
            const C::rgbColor& o = *matched[i];
            s += fmt("   %6.2lf %6.2lf %6.2lf", o.r * 255, o.g * 255, o.b * 255);
            // The error is a distance in 0..255 units, so 1.00 corresponds to one 8-bit step in a
            // single channel.
            s += QString::asprintf("   %6.2lf", std::sqrt(std::pow(o.r * 255 - r[0], 2) +
                                                         std::pow(o.g * 255 - r[1], 2) +
                                                         std::pow(o.b * 255 - r[2], 2)));
        }
        line(s);
    }
}

}   // namespace

void tsk_ColorMatch::testMatchColorsCMYK(tsk_ColorMatchIF&, const std::vector<cmykColor>&) {}

void tsk_ColorMatch::testMatchColorsLab(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                        double gamma, const double m[3][3]) {
    // Each patch is matched on its own; a patch that fails leaves its columns out.
    std::vector<std::optional<LabColor>> matched;
    for (const rgbColor& c : patches) {
        LabColor lab;
        // An entry is added on failure too, which keeps the list index equal to the patch index
        // that labTable relies on.
        matched.push_back(match.matchColors(&c, &lab, 1) ? std::optional(lab) : std::nullopt);
    }
    labTable("*** tsk_ColorMatch::testMatchColorsLab ***", patches, gamma, m, matched);
}

// Sends the patches through the image path as a single row, one pixel per patch. The whole row is
// matched in one call, so success or failure applies to the entire table and not to single
// patches.
void tsk_ColorMatch::testMatchImageLab(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                       double gamma, const double m[3][3]) {
    const int n = int(patches.size());
    std::unique_ptr<tsk_ColorImageIF> rgb(tsk_ColorImageIF::createColorImage(n, 1, Cs::csRGB, 16, 3, 0, false));
    std::unique_ptr<tsk_ColorImageIF> lab(tsk_ColorImageIF::createColorImage(n, 1, Cs::csLab, 16, 3, 0, false));
    for (int i = 0; i < n; i++) {
        // Samples are addressed as row, column, channel, whereas createColorImage takes width
        // before height.
        writeWord(rgb->data(0, i, 0), to16(patches[size_t(i)].r));
        writeWord(rgb->data(0, i, 1), to16(patches[size_t(i)].g));
        writeWord(rgb->data(0, i, 2), to16(patches[size_t(i)].b));
    }
    std::vector<std::optional<LabColor>> matched;
    const bool ok = match.matchImage(*rgb, *lab, nullptr);
    // If the match failed, the loop does not start and the list stays empty, so the table shows
    // the calculated values alone.
    for (int i = 0; ok && i < n; i++)
        matched.push_back(decodeLab16(lab->data(0, i, 0)));
    labTable("*** tsk_ColorMatch::testMatchImageLab ***", patches, gamma, m, matched);
}

// Works like testMatchColorsLab, patch by patch, but compares in the output's RGB, for which the
// reference also needs the output matrix and exponent.
void tsk_ColorMatch::testMatchColorsRGB(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                        double inGamma, const double inM[3][3], double outGamma,
                                        const double outM[3][3]) {
    std::vector<std::optional<rgbColor>> matched;
    for (const rgbColor& c : patches) {
        rgbColor out;
        matched.push_back(match.matchColors(&c, &out, 1) ? std::optional(out) : std::nullopt);
    }
    rgbTable("*** tsk_ColorMatch::testMatchColorsRGB ***", patches, inGamma, inM, outGamma, outM,
             matched);
}

// Runs through an 8-bit QImage, so rounding adds to the reported error. A component of 0.5 is
// 127.5 and is stored as 128, while the table still calculates from 127.5; small differences from
// testMatchColorsRGB are therefore expected.
void tsk_ColorMatch::testMatchImageRGB(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                       double inGamma, const double inM[3][3], double outGamma,
                                       const double outM[3][3]) {
    const int n = int(patches.size());
    // This format stores colour unpremultiplied at 8 bits per channel, so setPixel and pixel
    // exchange QRgb values without a further conversion.
    QImage image(n, 1, QImage::Format_ARGB32);
    for (int i = 0; i < n; i++) {
        const rgbColor& c = patches[size_t(i)];
        image.setPixel(i, 0, qRgba(int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                                   int(std::lround(c.b * 255)), 255));
    }
    // Input and output are the same image, which exercises in-place matching; the original pixels
    // are gone afterwards, and the table takes its inputs from patches.
    const bool ok = match.matchImage(image, image);
    std::vector<std::optional<rgbColor>> matched;
    for (int i = 0; ok && i < n; i++) {
        QRgb p = image.pixel(i, 0);
        matched.push_back(rgbColor{qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0});
    }
    rgbTable("*** tsk_ColorMatch::testMatchImageRGB ***", patches, inGamma, inM, outGamma, outM,
             matched);
}

// CMYK has no closed-form reference here, so the table lists inputs and matched Lab without an
// error column. The hex dumps before and after show the raw samples behind those numbers.
void tsk_ColorMatch::testMatchImageCMYK(tsk_ColorMatchIF& match, const std::vector<cmykColor>& patches) {
    const int n = int(patches.size());
    std::unique_ptr<tsk_ColorImageIF> cmyk(tsk_ColorImageIF::createColorImage(n, 1, Cs::csCMYK, 16, 4, 0, false));
    std::unique_ptr<tsk_ColorImageIF> lab(tsk_ColorImageIF::createColorImage(n, 1, Cs::csLab, 16, 3, 0, false));
    for (int i = 0; i < n; i++) {
        const cmykColor& c = patches[size_t(i)];
        const double v[4] = {c.c, c.m, c.y, c.k};
        for (int k = 0; k < 4; k++)
            writeWord(cmyk->data(0, i, k), to16(v[k]));
    }
    line(QString());
    dumpImage("hex before", *cmyk);
    const bool ok = match.matchImage(*cmyk, *lab, nullptr);
    dumpImage("hex after ", *lab);
    title("*** tsk_ColorMatch::testMatchImageCMYK ***",
          "Num           input CMYK                 matched Lab      ",
          "---   ---------------------------   ----------------------");
    for (int i = 0; i < n; i++) {
        const cmykColor& c = patches[size_t(i)];
        // Ink amounts are printed on a 0..255 scale like the RGB columns, so half coverage reads
        // 127.50.
        QString s = QString::asprintf("%2ld:   %6.2lf %6.2lf %6.2lf %6.2lf", long(i + 1), c.c * 255,
                                      c.m * 255, c.y * 255, c.k * 255);
        if (ok) {
            LabColor l = decodeLab16(lab->data(0, i, 0));
            s += fmt("   %6.2lf %7.2lf %7.2lf", l.L, l.a, l.b);
        }
        line(s);
    }
}

// Profile creation returns null when a profile cannot be had, so each group of tests runs just
// when the profiles it needs are present. The matches refer to profiles owned by the unique_ptrs
// above them, which outlive them.
void tsk_ColorMatch::test() {
    std::unique_ptr<tsk_ColorProfileIF> adobe(Cs::createAdobeRGBProfile());
    std::unique_ptr<tsk_ColorProfileIF> cmyk(Cs::createProfile(Cs::profileIsoCoatedCMYKPath(), false));
    std::unique_ptr<tsk_ColorProfileIF> lab(Cs::createLabProfile());
    std::unique_ptr<tsk_ColorProfileIF> generic(Cs::createProfile(Cs::profileGenericRGBPath(), false));
    const auto none = c_blackPointComp_invalid;
    const auto rel = tsk_ColorWorldIF::intentRelativeColorimetric;
    if (cmyk && lab) {
        std::unique_ptr<tsk_ColorMatchIF> m(createColorMatch(*cmyk, *lab, rel, none, none));
        testMatchImageCMYK(*m, cmykPatches());
    }
    if (adobe && generic && lab) {
        std::unique_ptr<tsk_ColorMatchIF> toLab(createColorMatch(*adobe, *lab, rel, none, none));
        std::unique_ptr<tsk_ColorMatchIF> toRgb(createColorMatch(*adobe, *generic, rel, none, none));
        double inverse[3][3];
        // kCompareMatrix is the output's RGB to XYZ; rgbTable needs the opposite direction.
        C::invert(kCompareMatrix, inverse);
        testMatchColorsLab(*toLab, rgbPatches(), 2.2, kInputMatrix);
        testMatchImageLab(*toLab, rgbPatches(), 2.2, kInputMatrix);
        // The last exponent is 1/1.8. Grey 0.5 thus becomes 0.5^2.2 = 0.218 in linear light and
        // 0.218^0.5556 = 0.429 encoded, or about 109 of 255.
        testMatchColorsRGB(*toRgb, rgbPatches(), 2.2, kInputMatrix, 0.5555555555555556, inverse);
        testMatchImageRGB(*toRgb, rgbPatches(), 2.2, kInputMatrix, 0.5555555555555556, inverse);
    }
}

// Sends a neutral ramp from XYZ to sRGB and from there to CMYK twice, with the plain relative
// intent and with its black-point variant. Both CMYK results return to XYZ, so the two Y columns
// show how each route treats the dark end.
void tsk_ColorMatch::testBlackPointCompensation() {
    std::unique_ptr<tsk_ColorProfileIF> xyz(Cs::createXYZProfile());
    std::unique_ptr<tsk_ColorProfileIF> srgb(Cs::createSRGBProfile());
    std::unique_ptr<tsk_ColorProfileIF> cmyk(Cs::createProfile(Cs::profileIsoCoatedCMYKPath(), false));
    // All three profiles are needed for the chain, so without one of them nothing is printed.
    if (!xyz || !srgb || !cmyk)
        return;
    const auto bp = c_blackPointComp_auto;
    const auto rel = tsk_ColorWorldIF::intentRelativeColorimetric;
    std::unique_ptr<tsk_ColorMatchIF> toRgb(createColorMatch(*xyz, *srgb, rel, bp, bp));
    std::unique_ptr<tsk_ColorMatchIF> toCmyk(createColorMatch(*srgb, *cmyk, rel, bp, bp));
    std::unique_ptr<tsk_ColorMatchIF> back(createColorMatch(*cmyk, *xyz, rel, bp, bp));
    std::unique_ptr<tsk_ColorMatchIF> toCmykBpc(
        createColorMatch(*srgb, *cmyk, tsk_ColorWorldIF::intentRelativeColorimetricBPC, bp, bp));
    line(QString());
    line(QStringLiteral("*** tsk_ColorMatch::testBlackPointCompensation ***"));
    line(QStringLiteral("Num    in Y           in RGB            out CMYK <--rel.colorim.--> out Y     out Y <--with BlackPC--> out CMYK  "));
    line(QStringLiteral("---   ------   --------------------   ---------------------------   ------   ------   ---------------------------"));
    std::vector<XYZColor> greys;
    // Scaling the D50 white as a whole keeps its chromaticity, so each step is neutral; the
    // factors run from 1 through 0.9, 0.8 and so on to exactly 0.
    for (int i = 0; i <= 10; i++) {
        double f = 1 - i / 10.0;
        greys.push_back({C::cD50XYZ.X * f, C::cD50XYZ.Y * f, C::cD50XYZ.Z * f});
    }
    // Sized in advance because matchColors writes through a raw pointer and cannot grow the
    // vector.
    std::vector<rgbColor> rgb(greys.size(), rgbColor{0, 0, 0});
    toRgb->matchColors(greys.data(), rgb.data(), int(greys.size()), false, false);
    const int n = int(greys.size());
    std::unique_ptr<tsk_ColorImageIF> rgbImage(tsk_ColorImageIF::createColorImage(n, 1, Cs::csRGB, 16, 3, 0, false));
    std::unique_ptr<tsk_ColorImageIF> c1(tsk_ColorImageIF::createColorImage(n, 1, Cs::csCMYK, 16, 4, 0, false));
    std::unique_ptr<tsk_ColorImageIF> c2(tsk_ColorImageIF::createColorImage(n, 1, Cs::csCMYK, 16, 4, 0, false));
    std::unique_ptr<tsk_ColorImageIF> x1(tsk_ColorImageIF::createColorImage(n, 1, Cs::csXYZ, 16, 3, 0, false));
    std::unique_ptr<tsk_ColorImageIF> x2(tsk_ColorImageIF::createColorImage(n, 1, Cs::csXYZ, 16, 3, 0, false));
    // The results of the matches below are not tested, so the outputs are zeroed first and a
    // failed match prints as zeros. The RGB image needs no clearing, as its samples are all
    // written in the next loop.
    for (tsk_ColorImageIF* im : {c1.get(), c2.get(), x1.get(), x2.get()})
        std::memset(im->data(0), 0, size_t(im->bytesPerPixel()) * n);
    for (int i = 0; i < n; i++) {
        writeWord(rgbImage->data(0, i, 0), to16(rgb[size_t(i)].r));
        writeWord(rgbImage->data(0, i, 1), to16(rgb[size_t(i)].g));
        writeWord(rgbImage->data(0, i, 2), to16(rgb[size_t(i)].b));
    }
    toCmyk->matchImage(*rgbImage, *c1, nullptr);
    toCmykBpc->matchImage(*rgbImage, *c2, nullptr);
    // The same return match serves both images, so a difference between the Y columns comes from
    // the forward conversion.
    back->matchImage(*c1, *x1, nullptr);
    back->matchImage(*c2, *x2, nullptr);
    auto cmykCols = [](const tsk_ColorImageIF& im, int i) {
        QString s = QStringLiteral("  ");
        for (int k = 0; k < 4; k++)
            s += QString::asprintf(" %6.2lf", readWord(im.data(0, i, k)) / 65535.0 * 255);
        return s;
    };
    for (int i = 0; i < n; i++) {
        // Channel 1 of the XYZ image is Y. Its 16-bit encoding puts 1.0 at 32768, hence the
        // division by 327.68 to reach the 0..100 scale of the input column. The second route is
        // printed Y first, which places the two Y values side by side.
        QString s = QString::asprintf("%2d:", i + 1) + QString::asprintf("   %6.2lf", greys[size_t(i)].Y) +
                    fmt("   %6.2lf %6.2lf %6.2lf", rgb[size_t(i)].r * 255, rgb[size_t(i)].g * 255,
                        rgb[size_t(i)].b * 255) +
                    cmykCols(*c1, i) +
                    QString::asprintf("   %6.2lf", readWord(x1->data(0, i, 1)) / 327.68) +
                    QString::asprintf("   %6.2lf", readWord(x2->data(0, i, 1)) / 327.68) +
                    cmykCols(*c2, i);
        line(s);
    }
}

// Forwards the image's own geometry; the offsets must go in the order row, column, channel to
// match the parameters of the sample-wise overload.
void tsk_ColorMatch::dumpImage(const char* name, const tsk_ColorImageIF& image) {
    dumpImage(name, image.data(0), image.width(), image.height(), image.bitsPerChannel(),
              image.channels(), image.rowOffset(), image.columnOffset(), image.channelOffset());
}

void tsk_ColorMatch::dumpImage(const char* name, const QImage& image) {
    dumpImage(name, image.constBits(), image.width(), image.height(), int(image.bytesPerLine()));
}

// Prints raw bytes in memory order, without regard to channels. The pixel size is derived from the
// line length, which is exact when lines carry no padding: 24 pixels of 32 bits take 96 bytes,
// giving 4 per pixel.
void tsk_ColorMatch::dumpImage(const char* name, const unsigned char* data, int width, int height,
                               int bytesPerLine) {
    // Besides skipping empty images, this keeps the division by width below from dividing by zero.
    if (!data || width < 1 || height < 1)
        return;
    const int bytesPerPixel = bytesPerLine / width;
    for (int i = 0; i < height; i++) {
        const unsigned char* row = data + size_t(i) * bytesPerLine;
        QString s = QString::asprintf("%s(%d):", name, i);
        for (int p = 0; p < width; p++) {
            s += QLatin1Char(' ');
            for (int b = 0; b < bytesPerPixel; b++)
                s += QString::asprintf(" %02X", row[p * bytesPerPixel + b]);
        }
        line(s);
    }
}

// Prints samples and not bytes. Separate steps for row, column and channel let one loop walk
// interleaved and planar layouts alike.
void tsk_ColorMatch::dumpImage(const char* name, const unsigned char* data, int width, int height,
                               int bitsPerChannel, int channels, long long rowStep,
                               long long columnStep, long long channelStep) {
    if (channels < 1 || !data || width < 1 || height < 1)
        return;
    for (int i = 0; i < height; i++) {
        QString s = QString::asprintf("%s(%d):", name, i);
        for (int p = 0; p < width; p++) {
            s += QLatin1Char(' ');
            for (int k = 0; k < channels; k++) {
                // For interleaved 16-bit RGB the column step is 6 and the channel step 2. The
                // steps are long long, so the offsets are computed in 64 bits.
                const unsigned char* sample = data + i * rowStep + p * columnStep + k * channelStep;
                // Above 8 bits a sample is read as one 16-bit word and shown with four digits;
                // otherwise it is a single byte with two.
                s += bitsPerChannel > 8 ? QString::asprintf(" %04X", readWord(sample))
                                        : QString::asprintf(" %02X", *sample);
            }
        }
        line(s);
    }
}
