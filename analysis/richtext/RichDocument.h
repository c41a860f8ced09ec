#pragma once
// The paged rich-text document of the report: a list of paragraphs, each holding
// text runs or pictures, laid out on pages whose size and margins are in inches.
// The report writes its sections into documents of this kind, shows them in a
// RichView, prints them through RichPrinter and exports them with RtfWriter.
//
// Lengths of the page and of paragraphs are inches, font sizes points. A
// picture's size on the page follows from its pixel size and its resolution
// (QImage::dotsPerMeterX/Y; a new QImage has 96 pixels per inch, charts set 72
// with setResolution); a resolution of 0 counts as 72 pixels per inch.

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace richtext {

struct TextRun {
    QString text;
    QString fontName;     // empty: the document's default font
    double fontSize = 0;  // points; 0 or less: the document's default size
    QColor color;         // invalid: the document's default text colour
    bool bold = false;
    bool italic = false;
};

// A picture item. Documents may share one image between them (QImage is
// implicitly shared); a picture item never changes its image.
struct PictureItem {
    QImage image;
    // The size the picture is shown at, in inches. Empty (0 x 0) means its natural
    // size: pixels divided by its resolution. Set by Document::checkPictureSizes.
    double widthInches = 0;
    double heightInches = 0;
};

using ParagraphItem = std::variant<TextRun, PictureItem>;

enum class Alignment { Left, Center, Right };

struct Paragraph {
    std::vector<ParagraphItem> items;
    double spaceBefore = 0; // inches
    double leftMargin = 0;  // inches
    Alignment alignment = Alignment::Left;
    // The paragraph starts a new page, so an empty page-break paragraph puts
    // everything after it on the next page.
    bool pageBreak = false;

    void addObject(ParagraphItem item) { items.push_back(std::move(item)); }
    bool hasPicture() const;
    // The texts of the paragraph's text runs, joined.
    QString text() const;
};

struct PageSetup {
    double width = 8.5;   // inches
    double height = 11.0; // inches
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;

    double printableWidth() const { return width - leftMargin - rightMargin; }
    double printableHeight() const { return height - topMargin - bottomMargin; }
};

// How a document is shown on screen: page view draws the pages with their
// margins one below the other, normal view one long page without page gaps.
enum class ViewMode { Page = 0, Normal = 1 };

class Document {
public:
    PageSetup page;
    QString defaultFont = QStringLiteral("Arial");
    double defaultFontSize = 12;
    QColor defaultTextColor = QColor(0, 0, 0);
    QColor backgroundColor = QColor(0xA0, 0xAD, 0xCD);
    ViewMode viewMode = ViewMode::Page;
    bool readOnly = false;

    // Appends an empty paragraph at the end and answers it. The reference stays
    // valid until the next paragraph is added or the document is cleared.
    Paragraph& addNewParagraph();
    const std::vector<Paragraph>& paragraphs() const { return mParagraphs; }
    std::vector<Paragraph>& paragraphs() { return mParagraphs; }
    bool empty() const { return mParagraphs.empty(); }
    // Removes every paragraph (the text set to empty text); the page setup stays.
    void clear();

    double getPageHeight() const { return page.height; }
    double getTopMargin() const { return page.topMargin; }
    double getBottomMargin() const { return page.bottomMargin; }

    // Scales each picture of the paragraph that is wider or taller than the
    // printable area (less the paragraph's left margin) down to fit inside it,
    // keeping its proportions. Pictures that fit keep their natural size.
    void checkPictureSizes(Paragraph& paragraph) const;

    // All text of the document, one line per paragraph, a form-feed line for a
    // page-break paragraph; for tests and diagnostics.
    QString plainText() const;

    // Counts that change whenever the content changes; views use it to relayout.
    unsigned revision() const { return mRevision; }
    void touch() { ++mRevision; }

private:
    std::vector<Paragraph> mParagraphs;
    unsigned mRevision = 0;
};

// The pixels per inch of an image: its vertical (or horizontal) resolution, 72
// when it carries none.
double verticalResolution(const QImage& image);
double horizontalResolution(const QImage& image);
// Sets both resolutions of an image to pixelsPerInch.
void setResolution(QImage& image, double pixelsPerInch);
// The size a picture item is shown at, in inches.
double pictureWidthInches(const PictureItem& picture);
double pictureHeightInches(const PictureItem& picture);

} // namespace richtext
