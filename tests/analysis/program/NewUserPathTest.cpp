// A new user's whole path through the display-analysis program: the real program in
// a fresh private home (no settings file, nothing the test wrote) and the default
// virtual world, on a screen smaller than the virtual display, driven with real
// mouse and keyboard events through all six tests to the report, which is saved as
// proposed and printed to a PDF file. The test then reads what the user has: the
// saved results (the brightness and preset rows follow what the prompts asked of
// the display) and the printed pages (everything inside the paper, A4 as Page Setup
// showed, the last table column and the colour scale's end on the page). Every
// window of the run lies wholly on the screen.
#include "tests/support/PrintedPages.h"
#include "tests/analysis/program/ProgramUnderTest.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());

// The files of the home whose names end so, newest last.
QStringList FilesEnding(const QString& folder, const QString& suffix)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix))
            found << path;
    }
    return found;
}

struct Reading {
    double X = 0, Y = 0, Z = 0;
};

Reading ParseReading(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    Reading r;
    if (parts.size() >= 3) {
        r.X = parts[0].toDouble();
        r.Y = parts[1].toDouble();
        r.Z = parts[2].toDouble();
    }
    return r;
}

std::vector<Reading> Whites(const QDomElement& test)
{
    std::vector<Reading> whites;
    for (QDomElement meas = test.firstChildElement("meas"); !meas.isNull(); meas = meas.nextSiblingElement("meas"))
        whites.push_back(ParseReading(meas.firstChildElement("white").text()));
    return whites;
}

// The words of the printed page header: the program's title.
const QStringList kHeaderWords = {QStringLiteral("Quello"), QStringLiteral("Tarsel")};
// The toolkit's Page Setup dialog: the four margins (top, left, right, bottom), the
// paper list and OK, in the dialog's own coordinates.
const QPoint kPageSetupMargins[] = {{97, 260}, {60, 289}, {135, 289}, {97, 318}};
constexpr QPoint kPageSetupPaper{180, 76};
constexpr QPoint kPageSetupOK{218, 494};

class NewUserPath : public ::testing::Test {
protected:
    // The next page's button once the main window is back after a test.
    void nextPage(QPoint button, const char* what)
    {
        const auto main = program->waitShown(kMainWindow);
        ASSERT_TRUE(main) << what << ": " << program->failure();
        ASSERT_TRUE(program->click(*main, button)) << program->failure();
        ASSERT_TRUE(program->waitGone(*main)) << what << ": " << program->failure();
    }
    void answer(const WindowMatch& prompt, QPoint button, const char* what)
    {
        ASSERT_TRUE(program->answer(prompt, button)) << what << ": " << program->failure();
    }
    // The report saved under the name the Save As dialog proposes, read back: the
    // one results file of the home that holds the marker.
    void saveAndRead(const QByteArray& marker, QDomDocument& results)
    {
        const auto save = program->waitShown(Titled("the Save As dialog", QStringLiteral("Save")));
        ASSERT_TRUE(save) << program->failure();
        ASSERT_TRUE(program->desktop().focusInto(*save, save->frame.center() - save->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*save)) << program->failure();
        const QStringList saved = WaitFor(
            [&] {
                QStringList found;
                for (const QString& path : FilesEnding(program->root(), QStringLiteral(".xml"))) {
                    QFile file(path);
                    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker))
                        found << path;
                }
                return found;
            },
            ProgramUnderTest::kStepMs);
        ASSERT_EQ(saved.size(), 1) << "the saved results file";
        QFile file(saved.front());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(results.setContent(&file));
    }

    // A level's review window: it hides none of the results on the patch window
    // below it. Read from the screen's pixels: the window is moved aside (as a
    // user may), and where it stood the patch, once repainted, shows only its
    // black ground, no line of a result. Then Next.
    void reviewLevel(int level)
    {
        SCOPED_TRACE(testing::Message() << "the review of level " << level);
        const auto review = program->waitShown(kReview);
        ASSERT_TRUE(review) << program->failure();
        const std::string display = program->desktop().display().toStdString();
        const QRect stood = review->frame;
        const testsupport::XScreenPixels before =
            testsupport::ReadScreenPixels(display, stood.x(), stood.y(), stood.width(), stood.height());
        ASSERT_FALSE(before.empty()) << "the screen's pixels under the review window";
        const std::uint32_t ground = before.at(stood.x() + 3, stood.y() + 3);
        const QRect screen = program->desktop().screen();
        const int aside = stood.bottom() + 20 + stood.height() <= screen.bottom() ? stood.bottom() + 20
                                                                                  : stood.top() - 20 - stood.height();
        ASSERT_GE(aside, 0) << "room to move the review window aside";
        ASSERT_TRUE(program->desktop().run(QStringLiteral("xdotool"),
                                           {QStringLiteral("windowmove"), QStringLiteral("--sync"), review->id,
                                            QString::number(stood.x()), QString::number(aside)}));
        const auto bright = [](std::uint32_t rgb) {
            return std::max({(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}) >= 64;
        };
        // Until the review window's ground has left the place.
        testsupport::XScreenPixels under;
        const bool repainted = WaitFor(
            [&] {
                under = testsupport::ReadScreenPixels(display, stood.x(), stood.y(), stood.width(), stood.height());
                if (under.empty())
                    return false;
                for (std::uint32_t rgb : under.rgb)
                    if (rgb == ground)
                        return false;
                return true;
            },
            ProgramUnderTest::kStepMs);
        ASSERT_TRUE(repainted) << "the patch window repainted where the review window stood";
        int lit = 0;
        QPoint first;
        for (int y = under.y; y < under.y + under.height; ++y)
            for (int x = under.x; x < under.x + under.width; ++x)
                if (bright(under.at(x, y)) && lit++ == 0)
                    first = QPoint(x, y);
        EXPECT_EQ(lit, 0) << "the review window at " << stood.x() << "," << stood.y() << " hid " << lit
                          << " pixels of the results, the first at " << first.x() << "," << first.y();
        // The results are on the screen elsewhere: the check looked at the patch.
        const testsupport::XScreenPixels all = testsupport::ReadScreenPixels(display, 0, 0, screen.width(), stood.y());
        EXPECT_GT(std::count_if(all.rgb.begin(), all.rgb.end(), bright), 200) << "results above the review window";
        const auto moved = program->waitShown(
            {"the review window moved aside", [&](const XWindow& w) {
                 return w.id == review->id && w.frame.top() == aside;
             }});
        ASSERT_TRUE(moved) << program->failure();
        ASSERT_TRUE(program->click(*moved, layout::kReviewNext)) << program->failure();
        ASSERT_TRUE(program->waitGone(*moved)) << program->failure();
    }

    std::unique_ptr<ProgramUnderTest> program;
};

TEST_F(NewUserPath, SixTestsFromTheDefaultsToASavedAndPrintedReport)
{
    program = std::make_unique<ProgramUnderTest>(QSize(1280, 1024));
    if (program->cannotRun())
        GTEST_SKIP() << program->cannotRun()->toStdString();
    ASSERT_TRUE(program->start()) << program->failure();

    // The start page: every test ticked, then Begin Tests.
    auto main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    for (int tile = 0; tile < 6; ++tile)
        ASSERT_TRUE(program->click(*main, layout::TileBox(tile))) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::kBeginTests)) << program->failure();

    // Gamut: its page's Start Test, the sensor on the target, the patches.
    nextPage(layout::kGamutStart, "gamut");
    answer(kPrompt, layout::kPlaceSensorOK, "gamut: the place-sensor prompt");

    // Uniformity: the sensor on each of the nine cells, then the four levels reviewed.
    nextPage(layout::kUniformityStart, "uniformity");
    for (int cell = 0; cell < 9; ++cell)
        answer(kPrompt, layout::kPromptMeasure, "uniformity: a cell's prompt");
    for (int level = 0; level < 4; ++level)
        reviewLevel(level);

    // Tone response: no other gamma presets, one set measured.
    nextPage(layout::kToneNo, "tone response");
    answer(kPrompt, layout::kPlaceSensorOK, "tone response: the place-sensor prompt");

    // Brightness and contrast: five brightness settings, each set as asked.
    nextPage(layout::kContrastStart, "brightness and contrast");
    answer(kPrompt, layout::kPlaceSensorOK, "contrast: the place-sensor prompt");
    for (int setting = 0; setting < 5; ++setting)
        answer(kPrompt, layout::kPromptMeasure, "contrast: a brightness prompt");

    // White point at presets: the display has presets; three named and measured.
    main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::kPresetsYes)) << program->failure();
    for (const char* name : {"Standard", "Warm", "Cool"}) {
        ASSERT_TRUE(program->click(*main, layout::kPresetName)) << program->failure();
        ASSERT_TRUE(program->desktop().type(QString::fromLatin1(name)));
        ASSERT_TRUE(program->click(*main, layout::kPresetAdd)) << program->failure();
    }
    ASSERT_TRUE(program->click(*main, layout::kPresetsNext)) << program->failure();
    ASSERT_TRUE(program->waitGone(*main)) << program->failure();
    answer(kPrompt, layout::kPlaceSensorOK, "presets: the place-sensor prompt");
    for (int preset = 0; preset < 3; ++preset)
        answer(kPrompt, layout::kPromptMeasure, "presets: a preset prompt");

    // Colour accuracy: the first reference set, the sensor on the target.
    answer(kPrompt, layout::kReferenceOK, "colour accuracy: the reference choice");
    answer(kPrompt, layout::kPlaceSensorOK, "colour accuracy: the place-sensor prompt");

    // The report: saved under the name the Save As dialog proposes.
    QDomDocument results;
    saveAndRead("<coloraccuracy", results);
    if (HasFatalFailure())
        return;
    const QDomElement root = results.documentElement();
    for (const char* test : {"gamut", "uniformity", "tone", "contrast", "osd", "coloraccuracy"})
        EXPECT_FALSE(root.firstChildElement(test).isNull()) << test << " is in the saved results";
    // Each brightness row was read at its own level, dimmest first.
    const std::vector<Reading> contrast = Whites(root.firstChildElement("contrast"));
    ASSERT_EQ(contrast.size(), 5u);
    for (std::size_t i = 1; i < contrast.size(); ++i)
        EXPECT_GT(contrast[i].Y, contrast[i - 1].Y * 1.05) << "brightness row " << i;
    // Each preset row shows its preset's white.
    const std::vector<Reading> presets = Whites(root.firstChildElement("osd"));
    ASSERT_EQ(presets.size(), 3u);
    auto x = [](const Reading& r) { return r.X / (r.X + r.Y + r.Z); };
    EXPECT_GT(x(presets[1]), x(presets[0]) + 0.01) << "Warm is redder than Standard";
    EXPECT_LT(x(presets[2]), x(presets[0]) - 0.01) << "Cool is bluer than Standard";

    // Print: Page Setup as it stands (A4), then the print dialog's own choice,
    // the PDF file in the home folder.
    const WindowMatch reportWindow{"the report window", [](const XWindow& w) {
                                       return w.frame.width() >= 900 && w.frame.height() >= 600 &&
                                              w.frame.size() != layout::kMain;
                                   }};
    const auto report = program->waitShown(reportWindow);
    ASSERT_TRUE(report) << program->failure();
    ASSERT_TRUE(program->click(*report, layout::ReportButton(report->frame.size(), layout::kReportPrintLeft)))
        << program->failure();
    for (const char* dialog : {"Page Setup", "Print"}) {
        const auto shown = program->waitShown(
            {std::string("the ") + dialog + " dialog", [dialog](const XWindow& w) { return w.name == dialog; }});
        ASSERT_TRUE(shown) << program->failure();
        ASSERT_TRUE(program->desktop().focusInto(*shown, shown->frame.center() - shown->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*shown)) << program->failure();
    }
    QString why;
    QString pdf;
    const std::optional<PrintedDocument> printed = WaitFor(
        [&]() -> std::optional<PrintedDocument> {
            const QStringList pdfs = FilesEnding(program->home(), QStringLiteral(".pdf"));
            // Until the file is written whole the tools cannot read it.
            if (pdfs.size() != 1)
                return std::nullopt;
            pdf = pdfs.front();
            return ReadPrintedDocument(pdf, &why);
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(printed) << "the printed PDF in the home folder: " << why.toStdString();
    EXPECT_GE(printed->pages.size(), 8u) << "a page for each of the report's sections";
    for (std::size_t i = 0; i < printed->pages.size(); ++i) {
        const PrintedPage& page = printed->pages[i];
        EXPECT_NEAR(page.paper.width(), 595.3, 1.0) << "page " << i + 1 << " is A4, as Page Setup showed";
        EXPECT_NEAR(page.paper.height(), 841.9, 1.0) << "page " << i + 1 << " is A4, as Page Setup showed";
        // Header, footer and content keep off the strip a printer cannot print,
        // on all four edges; read from the rendered page's pixels.
        EXPECT_EQ(page.inkNearEdges(kUnprintablePoints).toStdString(), "") << "page " << i + 1;
        // The header stands in a band of its own: nothing of it touches a title,
        // a table or a chart of the page.
        EXPECT_EQ(printed->headerMeetsBody(int(i), kUnprintablePoints, kHeaderWords).toStdString(), "")
            << "page " << i + 1;
    }
    // Each picture (chart, table, the header's logo) lies whole inside the
    // printable area where the PDF draws it, and its drawing shows there: the
    // tables' last column, the rating's fifth star and the colour scale's last
    // label are the parts that went first when a picture ran off the paper.
    EXPECT_GE(printed->pictures.size(), 2 * printed->pages.size()) << "a logo and a chart or table on each page";
    for (const PrintedPicture& picture : printed->pictures) {
        ASSERT_LT(std::size_t(picture.page), printed->pages.size());
        const PrintedPage& page = printed->pages[std::size_t(picture.page)];
        const QRectF printable = QRectF(QPointF(0, 0), page.paper)
                                     .adjusted(kUnprintablePoints, kUnprintablePoints, -kUnprintablePoints,
                                               -kUnprintablePoints);
        EXPECT_TRUE(printable.contains(picture.box))
            << "page " << picture.page + 1 << ": a picture from (" << picture.box.left() << ", " << picture.box.top()
            << ") to (" << picture.box.right() << ", " << picture.box.bottom() << ")";
        EXPECT_FALSE(page.inkIn(picture.box).isEmpty()) << "page " << picture.page + 1 << ": a picture shows nothing";
    }
    for (const char* title : {"Brightness, Contrast and White Point At", "Monitor Rating", "Uniformity for Brightness"})
        EXPECT_GE(printed->count(QString::fromLatin1(title)), 1) << title << " is printed";

    // Print again, on Letter with all four margins at 25 mm chosen in Page Setup:
    // every page's ink keeps inside them, and the header still stands apart.
    ASSERT_TRUE(QFile::remove(pdf));
    ASSERT_TRUE(program->click(*report, layout::ReportButton(report->frame.size(), layout::kReportPrintLeft)))
        << program->failure();
    const auto setup = program->waitShown({"the Page Setup dialog", [](const XWindow& w) { return w.name == "Page Setup"; }});
    ASSERT_TRUE(setup) << program->failure();
    // The keys go where the keyboard's focus is: into the dialog once it has it.
    ASSERT_TRUE(program->desktop().focusInto(*setup, kPageSetupMargins[0]));
    for (const QPoint margin : kPageSetupMargins) {
        ASSERT_TRUE(program->click(*setup, margin)) << program->failure();
        ASSERT_TRUE(program->desktop().key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(program->desktop().type(QStringLiteral("25")));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Tab")));
    }
    // The paper list opens on A4; Letter is two below it. OK is clicked once the
    // list has closed.
    ASSERT_TRUE(program->choose(*setup, kPageSetupPaper,
                                {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}))
        << program->failure();
    ASSERT_TRUE(program->click(*setup, kPageSetupOK)) << program->failure();
    ASSERT_TRUE(program->waitGone(*setup)) << program->failure();
    const auto print = program->waitShown({"the Print dialog", [](const XWindow& w) { return w.name == "Print"; }});
    ASSERT_TRUE(print) << program->failure();
    ASSERT_TRUE(program->desktop().focusInto(*print, print->frame.center() - print->frame.topLeft()));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
    ASSERT_TRUE(program->waitGone(*print)) << program->failure();
    const std::optional<PrintedDocument> letter = WaitFor(
        [&]() -> std::optional<PrintedDocument> {
            return QFileInfo::exists(pdf) ? ReadPrintedDocument(pdf, &why) : std::nullopt;
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(letter) << "the second printed PDF: " << why.toStdString();
    EXPECT_GE(letter->pages.size(), 8u);
    const double margin = 25 * 72 / 25.4;
    for (std::size_t i = 0; i < letter->pages.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "Letter, page " << i + 1);
        const PrintedPage& page = letter->pages[i];
        EXPECT_NEAR(page.paper.width(), 612, 1.0) << "Letter, as Page Setup chose";
        EXPECT_NEAR(page.paper.height(), 792, 1.0) << "Letter, as Page Setup chose";
        // To the pixel of the rendering, which is a point.
        EXPECT_EQ(page.inkNearEdges(margin - 1).toStdString(), "");
        EXPECT_EQ(letter->headerMeetsBody(int(i), margin, kHeaderWords).toStdString(), "");
    }

    // Checked by the X server's own reports, at every map of a window and every
    // later move or resize, on all four edges of the screen.
    EXPECT_GE(program->maps(), 30) << "the X server reported the windows' maps";
    const std::vector<std::string> off = program->offScreen();
    EXPECT_TRUE(off.empty()) << "shown off the screen: " << off.front();
}

} // namespace

namespace {

// The titles of the preset rows of a saved results file.
QStringList PresetTitles(const QDomElement& root)
{
    QStringList titles;
    const QDomElement osd = root.firstChildElement("osd");
    for (QDomElement meas = osd.firstChildElement("meas"); !meas.isNull(); meas = meas.nextSiblingElement("meas"))
        titles << meas.firstChildElement("title").text();
    return titles;
}

} // namespace

// The preset names typed with Return after each, as one does in a list of names:
// each Return adds its name. Next before any name is added measures nothing; the
// test then measures exactly the two names.
TEST_F(NewUserPath, ReturnAddsEachPresetNameAndNextWithoutOneMeasuresNothing)
{
    program = std::make_unique<ProgramUnderTest>(QSize(1280, 1024));
    if (program->cannotRun())
        GTEST_SKIP() << program->cannotRun()->toStdString();
    ASSERT_TRUE(program->start()) << program->failure();

    // Only the presets test, then Begin Tests and Yes: the names page.
    const auto main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::TileBox(3))) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::kBeginTests)) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::kPresetsYes)) << program->failure();

    // Next with the list empty: no test starts, the names page stays.
    ASSERT_TRUE(program->click(*main, layout::kPresetsNext)) << program->failure();
    ASSERT_TRUE(program->click(*main, layout::kPresetName)) << program->failure();
    for (const char* name : {"Movie", "Game"}) {
        ASSERT_TRUE(program->desktop().type(QString::fromLatin1(name)));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
    }
    EXPECT_TRUE(program->waitNoneShown(kPrompt)) << "a prompt of a test that should not have started";

    // Next with the two names: the sensor, then one prompt per name.
    ASSERT_TRUE(program->click(*main, layout::kPresetsNext)) << program->failure();
    ASSERT_TRUE(program->waitGone(*main)) << program->failure();
    answer(kPrompt, layout::kPlaceSensorOK, "presets: the place-sensor prompt");
    for (int preset = 0; preset < 2; ++preset)
        answer(kPrompt, layout::kPromptMeasure, "presets: a preset prompt");

    // The report: saved under the name the Save As dialog proposes.
    QDomDocument results;
    saveAndRead("<osd", results);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(PresetTitles(results.documentElement()), (QStringList{"Movie", "Game"}));
    EXPECT_TRUE(program->offScreen().empty()) << "shown off the screen: " << program->offScreen().front();
}
