/*
 * Checks how paragraphs and pictures are placed in a section's document and in the combined
 * document that is printed. The two copies differ: the section gets larger indented text and whole
 * pictures, while the combined one gets smaller text and pictures cut at the printable height and
 * fitted to the printable width. Pictures are made with a known grey level per row, so that a cut
 * piece shows which source row it starts at. The last test covers the page break between parts,
 * which depends on a global flag and not on the content object alone.
 */
#include "analysis/results/ReportContent.h"

#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A picture whose row y is filled with grey level y % 256, at 72 pixels per inch.
QImage rowPicture(int width, int height)
{
    // The grey level repeats after 256 rows, so it tells where a piece starts only modulo 256. The
    // resolution of 72 makes one inch equal 72 rows in the sums below.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(y % 256, y % 256, y % 256));
    richtext::setResolution(image, 72);
    return image;
}

const richtext::PictureItem& pictureOf(const richtext::Paragraph& paragraph)
{
    // Both at(0) and std::get throw when the paragraph is empty or starts with text, which fails
    // the test instead of reading a wrong item.
    return std::get<richtext::PictureItem>(paragraph.items.at(0));
}

TEST(AppendParagraph, TextGoesToBothDocumentsInTheirOwnForm)
{
    ReportContent content;
    richtext::Document section;
    richtext::Document combined;
    content.AppendParagraph(&section, 0.2, &combined, 0, QStringLiteral("Line"), nullptr, false);

    const richtext::Paragraph& s = section.paragraphs().at(0);
    // The two spacing arguments go to their own documents, 0.2 here and 0 below. The left margin
    // and font size are not arguments: the section copy gets 1.0 and 16, the combined copy 0 and
    // 14.
    EXPECT_DOUBLE_EQ(s.spaceBefore, 0.2);
    EXPECT_DOUBLE_EQ(s.leftMargin, 1.0);
    const auto& sectionRun = std::get<richtext::TextRun>(s.items.at(0));
    EXPECT_EQ(sectionRun.text, "Line");
    EXPECT_EQ(sectionRun.fontSize, 16);
    EXPECT_EQ(sectionRun.fontName, globals::DefaultLangFont());

    const richtext::Paragraph& c = combined.paragraphs().at(0);
    EXPECT_DOUBLE_EQ(c.spaceBefore, 0);
    EXPECT_DOUBLE_EQ(c.leftMargin, 0);
    EXPECT_EQ(std::get<richtext::TextRun>(c.items.at(0)).fontSize, 14);
}

TEST(AppendParagraph, TallPicturesAreCutOnceAtThePrintableHeight)
{
    // Page 11 inches, margins 0.8 and 1: P = trunc(72 * 9.2) = 662 rows.
    struct Case {
        int height;
        std::vector<int> pieces;
    };
    // 72 * 9.2 = 662.4 is truncated to 662. A picture of exactly 662 rows stays whole and one of
    // 663 leaves a piece of a single row. The rest is not cut again: of 1500 rows the second piece
    // keeps 838, more than a page holds.
    const Case cases[] = {{662, {662}}, {663, {662, 1}}, {700, {662, 38}}, {1500, {662, 838}}, {10, {10}}};
    for (const Case& c : cases) {
        ReportContent content;
        richtext::Document section;
        richtext::Document combined;
        combined.page.height = 11;
        combined.page.topMargin = 0.8;
        combined.page.bottomMargin = 1;
        const QImage picture = rowPicture(20, c.height);
        // The last argument makes no difference to how a picture is cut, so both values must give
        // the same pieces.
        for (bool flag : {true, false}) {
            // The combined document is emptied for each pass but the section is not; it collects a
            // paragraph each time, which is why the check after the loop looks at the last one.
            combined.clear();
            content.AppendParagraph(&section, 0.2, &combined, 0.1, QStringLiteral("ignored"), &picture, flag);
            ASSERT_EQ(combined.paragraphs().size(), c.pieces.size()) << c.height;
            int firstRow = 0;
            for (std::size_t i = 0; i < c.pieces.size(); ++i) {
                const richtext::Paragraph& paragraph = combined.paragraphs()[i];
                EXPECT_DOUBLE_EQ(paragraph.spaceBefore, 0.1);
                EXPECT_TRUE(paragraph.text().isEmpty());
                const QImage& piece = pictureOf(paragraph).image;
                EXPECT_EQ(piece.height(), c.pieces[i]);
                EXPECT_EQ(piece.width(), 20);
                // For the piece after row 662 the expected grey is 662 % 256 = 150.
                EXPECT_EQ(qRed(piece.pixel(0, 0)), firstRow % 256) << c.height << " piece " << i;
                firstRow += c.pieces[i];
            }
        }
        // The section copy is one picture item, fitted into the printable area.
        const richtext::Paragraph& last = section.paragraphs().back();
        ASSERT_EQ(last.items.size(), 1u);
        EXPECT_TRUE(last.text().isEmpty());
        EXPECT_LE(richtext::pictureHeightInches(pictureOf(last)), section.page.printableHeight() + 1e-9);
        // Fitting changes the shown size and not the pixels: the image still has all its rows,
        // even 1500, which would be 20.8 inches at natural size.
        EXPECT_EQ(pictureOf(last).image.height(), c.height);
    }
}

TEST(AppendParagraph, WidePicturesAreFittedToThePrintableWidthOfTheCombinedCopy)
{
    // The combined document of the report: Letter, 0.8 inch margins, 6.9 inches
    // between them; P = trunc(72 * 9.4) = 676 rows.
    struct Case {
        int width, height;
        std::vector<int> pieces; // rows of each paragraph's picture
        double shownWidth;       // inches
    };
    const Case cases[] = {
        {640, 300, {300}, 6.9},
        {600, 400, {400}, 6.9},
        {640, 1000, {676, 324}, 6.9}, // cut first, both pieces scaled alike
        {400, 300, {300}, 400 / 72.0}, // fits: natural size
    };
    for (const Case& c : cases) {
        ReportContent content;
        const QImage picture = rowPicture(c.width, c.height);
        content.AppendParagraph(nullptr, 0, &content.combined(), 0, QString(), &picture, false);
        const auto& paragraphs = content.combined().paragraphs();
        ASSERT_EQ(paragraphs.size(), c.pieces.size()) << c.width << "x" << c.height;
        // A width of 640 pixels is 8.89 inches at 72 per inch, so the factor is 6.9 / 8.89 =
        // 0.776. For 400 pixels, 5.56 inches, it is 1.
        const double factor = c.shownWidth / (c.width / 72.0);
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const richtext::PictureItem& piece = pictureOf(paragraphs[i]);
            EXPECT_EQ(piece.image.height(), c.pieces[i]);
            EXPECT_EQ(piece.image.width(), c.width) << "scaled, never cropped";
            EXPECT_NEAR(richtext::pictureWidthInches(piece), c.shownWidth, 1e-9);
            // The height follows the width's factor, which keeps the proportions: 300 rows are
            // 4.17 inches, shown as 3.23.
            EXPECT_NEAR(richtext::pictureHeightInches(piece), c.pieces[i] / 72.0 * factor, 1e-9);
        }
    }
}

TEST(AppendParagraph, CutRowsFollowThePictureResolution)
{
    // P = trunc(R * 9.2) for a page of 11 inches with margins 0.8 and 1.
    struct Case {
        int pixelsPerInch;
        int rows;
    };
    // 96 * 9.2 = 883.2 is truncated to 883. For 150 and 300 the product is a whole number, where a
    // rounding error just below it would lose a row.
    const Case cases[] = {{72, 662}, {96, 883}, {150, 1380}, {300, 2760}};
    for (const Case& c : cases) {
        // QImage keeps its resolution in whole dots per metre, and 72 per inch is 2834.6 of them.
        // The value read back must still be the exact number per inch, or the row counts would
        // shift.
        EXPECT_DOUBLE_EQ(richtext::verticalResolution([&] {
                             QImage image(1, 1, QImage::Format_RGB32);
                             richtext::setResolution(image, c.pixelsPerInch);
                             return image;
                         }()),
                         c.pixelsPerInch);
        // With no extra row the picture just fits one page; one more row forces a second
        // paragraph.
        for (int extra : {0, 1}) {
            ReportContent content;
            richtext::Document combined;
            combined.page.height = 11;
            combined.page.topMargin = 0.8;
            combined.page.bottomMargin = 1;
            QImage picture(4, c.rows + extra, QImage::Format_RGB32);
            picture.fill(Qt::gray);
            richtext::setResolution(picture, c.pixelsPerInch);
            content.AppendParagraph(nullptr, 0, &combined, 0, QString(), &picture, true);
            ASSERT_EQ(combined.paragraphs().size(), extra ? 2u : 1u) << c.pixelsPerInch << " ppi, extra " << extra;
            EXPECT_EQ(pictureOf(combined.paragraphs()[0]).image.height(), c.rows) << c.pixelsPerInch;
        }
    }
}

TEST(AppendParagraph, MissingDocumentsAndAPageWithoutRoom)
{
    ReportContent content;
    richtext::Document section;
    content.AppendParagraph(&section, 0.2, nullptr, 0, QStringLiteral("only section"), nullptr, false);
    EXPECT_EQ(section.paragraphs().size(), 1u);
    // With neither document given, the call has nothing to write to and must simply return.
    content.AppendParagraph(nullptr, 0.2, nullptr, 0, QStringLiteral("nothing"), nullptr, false);

    richtext::Document combined;
    combined.page.height = 1;
    // Margins of 0.5 + 0.5 on a page of 1 inch leave no printable height. Cutting at zero rows
    // would make no progress, so the picture must go in whole.
    combined.page.topMargin = combined.page.bottomMargin = 0.5;
    const QImage picture = rowPicture(5, 30);
    content.AppendParagraph(nullptr, 0, &combined, 0, QString(), &picture, true);
    ASSERT_EQ(combined.paragraphs().size(), 1u);
    EXPECT_EQ(pictureOf(combined.paragraphs()[0]).image.height(), 30);
}

TEST(BeginSectionPart, BreaksThePageOnlyAfterTheFirstPart)
{
    ReportContent content;
    // The flag is global and keeps its value between tests, so it is set by hand. False means no
    // part has been started: the first call then sets it and adds no break, and the second finds
    // it true and adds one.
    globals::gbFirstPage = false;
    content.BeginSectionPart();
    EXPECT_TRUE(globals::gbFirstPage);
    EXPECT_TRUE(content.combined().empty());
    content.BeginSectionPart();
    ASSERT_EQ(content.combined().paragraphs().size(), 1u);
    // The break is a paragraph of its own, so the combined document is no longer empty even though
    // it has no text yet.
    EXPECT_TRUE(content.combined().paragraphs()[0].pageBreak);
}

} // namespace
