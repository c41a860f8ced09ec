/*
 * Checks how a rich-text document is laid out on pages, scaled in a view and printed. The layout
 * tests build a small document, give it to a PageLayout in page or normal mode, and read back page
 * numbers and rectangles. Paper, margins and indents are set in inches, while the layout answers
 * in points, 72 to the inch. The pictures are made at 72 pixels per inch, so a pixel counts as a
 * point and the expected sizes follow from the pixel sizes. The last tests check the scale rules
 * of the view and which pages the print hook sees.
 */
#include "analysis/richtext/RichLayout.h"
#include "analysis/richtext/RichPrinter.h"
#include "analysis/richtext/RichView.h"

#include "RichTextSupport.h"
#include "tests/support/WindowDriver.h"

#include <QApplication>
#include <QPdfWriter>

using namespace richtexttest;

namespace {

// Qt needs an application object before fonts are used, so the tests with text in their documents
// call this first; the tests with pictures alone do without it.
void app()
{
    testsupport::ensureApplication();
}

// Answers the zero-based page of the first block placed for the paragraph, or -1 when the layout
// placed no block for it.
int pagesOf(const richtext::PageLayout& layout, int paragraph)
{
    for (const richtext::PlacedBlock& block : layout.blocks())
        if (block.paragraph == paragraph)
            return block.page;
    return -1;
}

TEST(PageLayout, PageBreaksAndFullPagesStartNewPages)
{
    app();
    richtext::Document document;
    document.page.topMargin = document.page.bottomMargin = 1; // 9 inches of room
    addText(document, QStringLiteral("one"));
    // The break is a paragraph of its own with index 1, so the second text is paragraph 2 and the
    // pictures are 3 and 4.
    addPageBreak(document);
    addText(document, QStringLiteral("two"));
    document.addNewParagraph().addObject(richtext::PictureItem{solidPicture(72, 8 * 72, Qt::blue)});
    // The pictures are 8 and 2 inches tall, together 10, which is more than the 9 inches of room,
    // so this one has to move to the third page.
    document.addNewParagraph().addObject(richtext::PictureItem{solidPicture(72, 2 * 72, Qt::green)});

    const richtext::PageLayout paged(document, richtext::ViewMode::Page);
    EXPECT_EQ(paged.pageCount(), 3);
    EXPECT_EQ(pagesOf(paged, 0), 0);
    EXPECT_EQ(pagesOf(paged, 2), 1);
    EXPECT_EQ(pagesOf(paged, 3), 1);
    EXPECT_EQ(pagesOf(paged, 4), 2); // does not fit below the tall picture

    const richtext::PageLayout normal(document, richtext::ViewMode::Normal);
    EXPECT_EQ(normal.pageCount(), 1);
    // Normal view ignores the break and lets its one page grow: the pictures alone take 8 + 2
    // inches, and the lines of text come on top.
    EXPECT_GT(normal.pageSize().height(), 10 * 72);

    // A page-break paragraph at the very top does not leave an empty page.
    richtext::Document leading;
    addPageBreak(leading);
    addText(leading, QStringLiteral("x"));
    EXPECT_EQ(richtext::PageLayout(leading, richtext::ViewMode::Page).pageCount(), 1);
}

TEST(PageLayout, PictureSizeCheckFitsThePrintableArea)
{
    richtext::Document document; // 8.5 x 11, no margins
    richtext::Paragraph& paragraph = document.addNewParagraph();
    // The indent counts against the width: 8.5 - 1 leaves 7.5 inches, while the full 11 inches of
    // height remain.
    paragraph.leftMargin = 1;
    // Each picture is scaled by one factor for both sides. Here the width decides, 7.5 / 15 = 0.5,
    // giving 7.5 x 2.5 inches; for the next one the height decides, 11 / 22 = 0.5, giving 0.5 x
    // 11.
    paragraph.addObject(richtext::PictureItem{solidPicture(15 * 72, 5 * 72, Qt::red)}); // 15 x 5 in
    paragraph.addObject(richtext::PictureItem{solidPicture(72, 22 * 72, Qt::red)});     // 1 x 22 in
    paragraph.addObject(richtext::PictureItem{solidPicture(72, 72, Qt::red)});          // fits
    // The check changes the picture items inside the paragraph, so the sizes are read from there
    // afterwards.
    document.checkPictureSizes(paragraph);
    auto size = [&](int i) {
        const auto& p = std::get<richtext::PictureItem>(paragraph.items[i]);
        return QSizeF(richtext::pictureWidthInches(p), richtext::pictureHeightInches(p));
    };
    EXPECT_NEAR(size(0).width(), 7.5, 1e-9);
    EXPECT_NEAR(size(0).height(), 2.5, 1e-9);
    EXPECT_NEAR(size(1).height(), 11, 1e-9);
    EXPECT_NEAR(size(1).width(), 0.5, 1e-9);
    EXPECT_NEAR(size(2).width(), 1, 1e-3);
    EXPECT_NEAR(size(2).height(), 1, 1e-3);
}

TEST(PageLayout, PicturesWiderThanTheMarginsAreScaledDownWhole)
{
    struct Case {
        double width, height; // paper, inches
        int pixels;           // picture width at 72 pixels per inch
        double indent;
        double shown;         // width the picture is placed at, points
    };
    // The room is the paper width less 1.6 inches of margins and less the indent. In the third
    // case that is 8.27 - 1.6 - 1 = 5.67 inches or 408.24 points, so 600 points are scaled down;
    // in the last, 400 points fit into 496.8 and stay.
    const Case cases[] = {
        {8.5, 11, 640, 0, 6.9 * 72},           // Letter, 0.8 inch margins: 497 points
        {8.27, 11.69, 640, 0, 6.67 * 72},      // A4
        {8.27, 11.69, 600, 1, 5.67 * 72},      // A4, indented paragraph
        {8.5, 11, 400, 0, 400},                // fits: natural size
    };
    for (const Case& c : cases) {
        richtext::Document document;
        document.page.width = c.width;
        document.page.height = c.height;
        document.page.leftMargin = document.page.rightMargin = 0.8;
        document.page.topMargin = document.page.bottomMargin = 0.8;
        richtext::Paragraph& paragraph = document.addNewParagraph();
        paragraph.leftMargin = c.indent;
        paragraph.addObject(richtext::PictureItem{solidPicture(c.pixels, 300, Qt::red)});
        const richtext::PageLayout layout(document, richtext::ViewMode::Page);
        // Ends the test when there is no block, since the next line reads the first one without a
        // check.
        ASSERT_EQ(layout.blocks().size(), 1u);
        const QRectF rect = layout.blocks()[0].rect;
        EXPECT_NEAR(rect.width(), c.shown, 1e-6) << c.width << " " << c.pixels;
        // For the Letter case the height becomes 300 * 496.8 / 640 = 232.875 points.
        EXPECT_NEAR(rect.height(), 300 * c.shown / c.pixels, 1e-6) << "the proportions stay";
        EXPECT_NEAR(rect.left(), (0.8 + c.indent) * 72, 1e-6);
        EXPECT_LE(rect.right(), (c.width - 0.8) * 72 + 1e-6);
    }

    // Taller than a page's printable height: scaled to it on pages, whole in normal view.
    richtext::Document tall;
    tall.page.topMargin = tall.page.bottomMargin = 1;
    tall.addNewParagraph().addObject(richtext::PictureItem{solidPicture(72, 12 * 72, Qt::blue)});
    const QRectF paged = richtext::PageLayout(tall, richtext::ViewMode::Page).blocks().at(0).rect;
    // 11 inches of paper less two margins of 1 leave 9, so the 12-inch picture shrinks by 9 / 12
    // and its width goes from 72 to 54 points.
    EXPECT_NEAR(paged.height(), 9 * 72, 1e-6);
    EXPECT_NEAR(paged.width(), 72 * 9.0 / 12, 1e-6);
    EXPECT_NEAR(richtext::PageLayout(tall, richtext::ViewMode::Normal).blocks().at(0).rect.height(), 12 * 72, 1e-6);
}

TEST(RichView, ScaleRules)
{
    app();
    richtext::Document document;
    addText(document, QStringLiteral("zoom"));
    // The view is given only a pointer to the document. Declared after it, the view is destroyed
    // first.
    richtext::RichView view;
    view.setDocument(&document);
    struct Step {
        double asked;
        double scale;
        double displayScale;
    };
    // The steps run on one view, so each starts from the scale the step before left. 0 and -1 are
    // refused and leave 0.75 in place, and 2.5 is then accepted again. The display scale does not
    // fall below 1, hence 1.0 for a scale of 0.75.
    const Step steps[] = {{1.25, 1.25, 1.25}, {0.75, 0.75, 1.0}, {0, 0.75, 1.0}, {-1, 0.75, 1.0}, {2.5, 2.5, 2.5}};
    for (const Step& step : steps) {
        view.setScale(step.asked, true);
        EXPECT_DOUBLE_EQ(view.scale(), step.scale) << step.asked;
        EXPECT_DOUBLE_EQ(view.getDisplayScale(), step.displayScale) << step.asked;
    }
}

TEST(PrintDocument, PrintsTheChosenPagesWithTheHookOnEach)
{
    app();
    QTemporaryDir folder;
    richtext::Document document;
    for (int page = 1; page <= 4; ++page) {
        // Breaks go between the texts only, so four texts and three breaks make four pages.
        if (page > 1)
            addPageBreak(document);
        addText(document, QStringLiteral("Body of page %1").arg(page));
    }
    // first and last count pages from 1, while pages holds the numbers the hook receives, which
    // count from 0: asking for 2 to 3 gives 1 and 2.
    struct Case {
        int first;
        int last;
        std::vector<int> pages;
    };
    // -1 for both prints everything. A last page beyond the end is cut to the last one there is,
    // so 3 to 9 gives two pages, and a range that starts beyond the end prints nothing.
    const Case cases[] = {{-1, -1, {0, 1, 2, 3}}, {2, 3, {1, 2}}, {3, 9, {2, 3}}, {5, 6, {}}};
    for (const Case& c : cases) {
        QPdfWriter writer(folder.filePath("out.pdf"));
        // Set before printing, because the hook's scale and pixel surface depend on it: 8.5 inches
        // at 300 dpi are 2550 pixels, less 2 x 50 gives the 2450 expected below.
        writer.setResolution(300);
        std::vector<int> seen;
        const int printed = richtext::printDocument(document, writer, c.first, c.last,
                                                    [&](QPainter&, const richtext::PageDrawnEvent& page) {
                                                        seen.push_back(page.page);
                                                        EXPECT_TRUE(page.printing);
                                                        EXPECT_DOUBLE_EQ(page.scale, 300 / 72.0);
                                                        // Letter at 300 dpi less a sixth of an inch
                                                        // (50 pixels) on each side: a PDF has no
                                                        // hardware margin of its own.
                                                        EXPECT_EQ(page.surface, QSize(2450, 3200));
                                                    });
        EXPECT_EQ(seen, c.pages) << c.first << "-" << c.last;
        // The answer is the number of pages printed, which is 0 for the range beyond the end.
        EXPECT_EQ(printed, static_cast<int>(c.pages.size()));
    }
}

} // namespace
