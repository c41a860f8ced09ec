/*
 * Holds the paragraphs of a rich text document and works out how large their pictures appear.
 * Sizes are in inches: an explicit size on the picture wins, otherwise pixels are divided by the
 * image's resolution. The page limits are applied by storing a smaller explicit size, which later
 * size queries then return; the pixels stay as they are.
 */
#include "analysis/richtext/RichDocument.h"

#include <algorithm>
#include <cmath>

namespace richtext {

namespace {
constexpr double kInchesPerMeter = 39.37007874015748;
constexpr double kDefaultPixelsPerInch = 72.0;

// Images keep their resolution as whole dots per metre. A resolution given in
// whole pixels per inch (72, 96, 300 ...) reads back as that number exactly, so
// that sizes computed from it (the rows of a printed page) come out whole.
double resolutionOf(int dotsPerMeter)
{
    // An image without a usable resolution counts as 72 pixels per inch, which also keeps the size
    // divisions away from zero.
    if (dotsPerMeter <= 0)
        return kDefaultPixelsPerInch;
    const double perInch = dotsPerMeter / kInchesPerMeter;
    const double whole = std::round(perInch);
    // The test repeats the rounding of setResolution. 72 per inch is stored as 2835 per metre and
    // reads back as 72.009; 72 converts to 2835 again, so 72 is returned. 3000 per metre matches
    // no whole number and stays 76.2.
    if (static_cast<int>(whole * kInchesPerMeter + 0.5) == dotsPerMeter)
        return whole;
    return perInch;
}
} // namespace

bool Paragraph::hasPicture() const
{
    return std::any_of(items.begin(), items.end(),
                       [](const ParagraphItem& item) { return std::holds_alternative<PictureItem>(item); });
}

QString Paragraph::text() const
{
    QString joined;
    for (const ParagraphItem& item : items)
        if (const auto* run = std::get_if<TextRun>(&item))
            joined += run->text;
    return joined;
}

// The reference points into the document's own list and must not be used after clear().
Paragraph& Document::addNewParagraph()
{
    touch();
    return mParagraphs.emplace_back();
}

void Document::clear()
{
    touch();
    mParagraphs.clear();
}

// Each picture is measured alone against the printable area less the left margin, not together
// with others in its paragraph.
void Document::checkPictureSizes(Paragraph& paragraph) const
{
    const double maxWidth = std::max(0.0, page.printableWidth() - paragraph.leftMargin);
    const double maxHeight = std::max(0.0, page.printableHeight());
    for (ParagraphItem& item : paragraph.items) {
        auto* picture = std::get_if<PictureItem>(&item);
        if (!picture)
            continue;
        const double width = pictureWidthInches(*picture);
        const double height = pictureHeightInches(*picture);
        if (width <= 0 || height <= 0 || (width <= maxWidth && height <= maxHeight))
            continue;
        // One factor for both sides keeps the proportions: 10 by 4 inches in a space of 6 by 9
        // gives 0.6, hence 6 by 2.4.
        const double factor = std::min(maxWidth / width, maxHeight / height);
        picture->widthInches = width * factor;
        picture->heightInches = height * factor;
    }
}

QString Document::plainText() const
{
    QString text;
    for (const Paragraph& paragraph : mParagraphs) {
        if (paragraph.pageBreak)
            text += QChar('\f');
        // One mark stands for all pictures of the paragraph and precedes its text, wherever they
        // sit among the items.
        if (paragraph.hasPicture())
            text += QStringLiteral("[picture]");
        text += paragraph.text();
        text += QChar('\n');
    }
    return text;
}

double verticalResolution(const QImage& image)
{
    return resolutionOf(image.dotsPerMeterY());
}

double horizontalResolution(const QImage& image)
{
    return resolutionOf(image.dotsPerMeterX());
}

void setResolution(QImage& image, double pixelsPerInch)
{
    const int dotsPerMeter = static_cast<int>(pixelsPerInch * kInchesPerMeter + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

double pictureWidthInches(const PictureItem& picture)
{
    if (picture.widthInches > 0)
        return picture.widthInches;
    return picture.image.width() / horizontalResolution(picture.image);
}

double pictureHeightInches(const PictureItem& picture)
{
    if (picture.heightInches > 0)
        return picture.heightInches;
    return picture.image.height() / verticalResolution(picture.image);
}

} // namespace richtext
