#pragma once
// What a report shows, apart from its window: the seven section documents, the
// combined document that is printed and exported, the kept state that the
// section builders read and write (ratings, tone sets, gamut copies), the
// reference selectors the builders read and the texts they leave for the
// window's labels. The report window owns one and shows it; the fill and the
// section builders write it.

#include "analysis/colormath/XYZColor.h"
#include "analysis/richtext/RichDocument.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Section numbers, which are also the tab and page numbers of the report window.
enum class ReportSection {
    Gamut = 0,
    Tone = 1,
    Contrast = 2,
    OSD = 3,
    Uniformity = 4,
    CalibrationAccuracy = 5,
    MonitorRating = 6,
};
inline constexpr int kReportSectionCount = 7;

// The gamut references, in the order the gamut builder reads them.
enum class GamutReference { sRGB = 0, AdobeRGB, DCIP3, NTSC, Rec2020, ACESAP1, ACESAP0, Davinci };
inline constexpr int kGamutReferenceCount = 8;

// Rating categories (indices of ReportState::mMonitorRating); -1 = not available.
enum RatingIndex {
    kRatingGamut = 0,
    kRatingTone = 1,
    kRatingWhitePoint = 2,
    kRatingContrast = 3,
    kRatingLuminanceUniformity = 4,
    kRatingColorUniformity = 5,
    kRatingColorAccuracy = 6,
    kRatingOverall = 7,
};

struct ReportState {
    std::array<double, 8> mMonitorRating{-1, -1, -1, -1, -1, -1, -1, -1};
    // Row of savelums holding the tone set stored last; -1 after a fill began.
    std::int64_t savelumcount = 0;
    std::int64_t savelumcount2 = 0;
    std::vector<std::vector<XYZColor>> savelums{std::vector<XYZColor>(1)};
    std::vector<double> savetgamma;
    XYZColor gammutblack, gammutred, gammutgreen, gammutblue, gammutwhite;
    QImage FilledGamut;
};

// The check boxes the section builders read. Starting values as the window
// lays them out.
struct ReferenceSelection {
    std::array<bool, kGamutReferenceCount> gamut{true, true, true, false, false, false, false, false};
    bool gamma18 = true;
    bool gamma22 = true;

    bool isChecked(GamutReference reference) const { return gamut[static_cast<int>(reference)]; }
};

class ReportContent {
public:
    ReportContent();

    richtext::Document& section(ReportSection which) { return mSections[static_cast<int>(which)]; }
    const richtext::Document& section(ReportSection which) const { return mSections[static_cast<int>(which)]; }
    // The combined document: every section's paragraphs one after another.
    richtext::Document& combined() { return mCombined; }
    const richtext::Document& combined() const { return mCombined; }

    ReportState state;
    ReferenceSelection references;
    // The coverage texts the gamut builder leaves for the percentage labels
    // (empty: the reference is not ticked).
    std::array<QString, kGamutReferenceCount> percentTexts;
    // The display-name labels as the last fill set them.
    QString showDisplayNameText;
    QString displayNameText;

    // Appends one paragraph to the section document and a copy to the combined
    // document; either may be null. The text is ignored when a picture is given;
    // the flag changes nothing. In the section copy the paragraph is indented 1
    // inch, its text set at 16 points and its picture fitted to the page; in the
    // combined copy the text is at 14 points, a picture taller than the
    // printable height is cut once into two paragraphs, and a picture wider than
    // the printable width is shown scaled down to it.
    void AppendParagraph(richtext::Document* sectionDocument, double sectionSpacing,
                         richtext::Document* combinedDocument, double combinedSpacing, const QString& text,
                         const QImage* picture, bool flag);

    // Before a section builder's first paragraph: once something was written to
    // the combined document in this fill (globals::gbFirstPage), a page-break
    // paragraph goes into the combined document first; otherwise the flag is set.
    void BeginSectionPart();

    // The font every text run of the report uses (globals::DefaultLangFont).
    static QString reportFont();

private:
    std::array<richtext::Document, kReportSectionCount> mSections;
    richtext::Document mCombined;
};
