#include "analysis/results/ReportContent.h"

#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr double kSectionFontSize = 16;
constexpr double kCombinedFontSize = 14;
constexpr double kSectionLeftMargin = 1.0;

richtext::TextRun reportRun(const QString& text, double size)
{
    richtext::TextRun run;
    run.text = text;
    run.fontName = ReportContent::reportFont();
    run.fontSize = size;
    return run;
}

// Rows [first, first + rows) of the picture, unscaled, at the picture's depth.
QImage rowsOf(const QImage& picture, int first, int rows)
{
    QImage piece = picture.copy(0, first, picture.width(), rows);
    piece.setDotsPerMeterX(picture.dotsPerMeterX());
    piece.setDotsPerMeterY(picture.dotsPerMeterY());
    return piece;
}

// Charts and tables are drawn 600 to 640 points wide, more than the printable
// width of the combined document's pages: a wider picture is shown scaled down as
// a whole to that width (both pieces of a cut picture by the same factor, as they
// are equally wide), so that the printed and exported report loses none of it.
void fitToPrintableWidth(const richtext::Document& document, richtext::Paragraph& paragraph)
{
    const double width = document.page.printableWidth() - paragraph.leftMargin;
    for (richtext::ParagraphItem& item : paragraph.items) {
        auto* picture = std::get_if<richtext::PictureItem>(&item);
        if (!picture || width <= 0)
            continue;
        const double natural = richtext::pictureWidthInches(*picture);
        if (natural <= width)
            continue;
        const double factor = width / natural;
        picture->heightInches = richtext::pictureHeightInches(*picture) * factor;
        picture->widthInches = width;
    }
}

} // namespace

ReportContent::ReportContent()
{
    for (richtext::Document& document : mSections) {
        document.viewMode = richtext::ViewMode::Normal;
        document.readOnly = true;
    }
    mSections[static_cast<int>(ReportSection::Gamut)].page.bottomMargin = 1.0;
    mCombined.viewMode = richtext::ViewMode::Page;
    mCombined.page.leftMargin = mCombined.page.rightMargin = 0.8;
    mCombined.page.topMargin = mCombined.page.bottomMargin = 0.8;
}

QString ReportContent::reportFont()
{
    return globals::DefaultLangFont();
}

void ReportContent::AppendParagraph(richtext::Document* sectionDocument, double sectionSpacing,
                                    richtext::Document* combinedDocument, double combinedSpacing,
                                    const QString& text, const QImage* picture, bool /*flag*/)
{
    const bool withPicture = picture != nullptr && !picture->isNull();

    if (sectionDocument) {
        richtext::Paragraph& paragraph = sectionDocument->addNewParagraph();
        paragraph.spaceBefore = sectionSpacing;
        paragraph.leftMargin = kSectionLeftMargin;
        if (withPicture) {
            paragraph.addObject(richtext::PictureItem{*picture});
            sectionDocument->checkPictureSizes(paragraph);
        } else {
            paragraph.addObject(reportRun(text, kSectionFontSize));
        }
    }

    if (!combinedDocument)
        return;
    richtext::Paragraph& first = combinedDocument->addNewParagraph();
    first.spaceBefore = combinedSpacing;
    if (!withPicture) {
        first.addObject(reportRun(text, kCombinedFontSize));
        return;
    }

    const double printable = combinedDocument->getPageHeight() - combinedDocument->getTopMargin()
        - combinedDocument->getBottomMargin();
    const auto rowsPerPage = static_cast<long long>(std::trunc(richtext::verticalResolution(*picture) * printable));
    // A page without printable height cannot take a piece: the picture goes whole.
    if (rowsPerPage <= 0 || rowsPerPage >= picture->height()) {
        first.addObject(richtext::PictureItem{*picture});
        fitToPrintableWidth(*combinedDocument, first);
        return;
    }
    const int cut = static_cast<int>(rowsPerPage);
    first.addObject(richtext::PictureItem{rowsOf(*picture, 0, cut)});
    fitToPrintableWidth(*combinedDocument, first);
    richtext::Paragraph& second = combinedDocument->addNewParagraph();
    second.spaceBefore = combinedSpacing;
    second.addObject(richtext::PictureItem{rowsOf(*picture, cut, picture->height() - cut)});
    fitToPrintableWidth(*combinedDocument, second);
}

void ReportContent::BeginSectionPart()
{
    if (globals::gbFirstPage) {
        richtext::Paragraph& pageBreak = mCombined.addNewParagraph();
        pageBreak.pageBreak = true;
    } else {
        globals::gbFirstPage = true;
    }
}
