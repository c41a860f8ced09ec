// The display-analysis program in a German session (LANG and LC_ALL de_DE.UTF-8,
// decimal comma), compared with the same program in English. The virtual world
// measures the same in both, so the reports must hold the same figures: the
// report's number patterns write the user's decimal mark, so every figure the
// English report writes "2.2" the German one writes "2,2", and nothing else may
// differ but inside the tables, whose cells may list figures: there the German
// figures are set apart with "; " ("6500 (0,313; 0,330)" where English writes
// "6500 (0.313,0.330)"), which widens their columns within the table's picture. Both paths a German user takes are walked: all six tests run in German,
// and a results file saved in English opened in German (its numbers keep "."
// and must read the same). What is compared is what the user has: the report
// window's pixels on the screen, and the printed PDF's words and pixels (the
// report's tables are pictures, so their figures are compared by where the
// pages' pixels differ: only in spots the size of a decimal mark).
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/RequiredStep.h"
#include "tests/support/SessionLocale.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kReview = Sized("the uniformity review", layout::kReview.width(), layout::kReview.height());
const WindowMatch kReportWindow{"the report window", [](const XWindow& w) {
                                    return w.frame.width() >= 900 && w.frame.height() >= 600 &&
                                           w.frame.size() != layout::kMain;
                                }};
// The start page's Show Previous button (window coordinates of its middle).
constexpr QPoint kShowPrevious{754 + 91, 368 + 11};

const char* const kGerman = "de_DE.UTF-8";

// The report window's tabs whose pages hold figures, at the middles of their
// captions as the default font sets them (window coordinates). A click on a tab
// shows its page, drawn anew.
struct Tab {
    const char* name;
    QPoint at;
};
const Tab kTabs[] = {{"Brightness and Contrast", {247, 12}}, {"OSD settings", {377, 12}},
                     {"Screen Uniformity", {488, 12}},       {"Color Accuracy", {605, 12}},
                     {"Monitor Rating", {712, 12}},          {"Tone Response", {112, 12}},
                     {"Gamut", {29, 12}}};
// The fill of the chosen tab.
constexpr std::uint32_t kChosenTab = 0x7BBBFB;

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

// What one run of the program left the user: the saved results, the report window
// as the screen showed it, the printed pages.
struct ReportSeen {
    QString results; // path of the saved results file (empty when none was saved)
    QSize window;
    std::vector<testsupport::XScreenPixels> screens; // one per tab of kTabs
    std::optional<PrintedDocument> printed;
};

// A figure as the report writes it: digits with a decimal mark, perhaps a sign, a
// bracket, "%" or a separating "," around them, and no letter.
bool IsFigure(const QString& word)
{
    static const QRegularExpression figure(QStringLiteral("^[-+(]*[0-9]*[.,][0-9]+([.,%):]|[0-9])*$"));
    return figure.match(word).hasMatch();
}

// The English word as the German report writes it: every "." before a digit is a
// decimal mark and becomes ",".
QString InGerman(const QString& english)
{
    QString german = english;
    for (int i = 0; i + 1 < german.size(); ++i)
        if (german[i] == u'.' && german[i + 1].isDigit())
            german[i] = u',';
    return german;
}

// Where two renderings differ: the boxes around each spot of differing pixels
// (8-connected, a grey or colour step of more than a quarter).
std::vector<QRect> DifferingSpots(int width, int height, const std::function<bool(int x, int y)>& differs)
{
    std::vector<char> seen(std::size_t(width) * std::size_t(height), 0);
    std::vector<QRect> spots;
    std::vector<QPoint> stack;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (seen[std::size_t(y) * width + x] || !differs(x, y))
                continue;
            QRect box(x, y, 1, 1);
            stack.push_back({x, y});
            seen[std::size_t(y) * width + x] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                box |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx, ny = p.y() + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height || seen[std::size_t(ny) * width + nx])
                            continue;
                        if (differs(nx, ny)) {
                            seen[std::size_t(ny) * width + nx] = 1;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            spots.push_back(box);
        }
    return spots;
}

// A decimal comma against a decimal point in the report's sizes: a few pixels
// wide, a few high. A figure written otherwise (more digits, a moved column, a
// star cut off) differs over more.
bool DecimalMarkSized(const QRect& spot, int scale)
{
    return spot.width() <= 4 * scale && spot.height() <= 6 * scale;
}

// The pictures of a printed page that are tables: a header row in the report's
// table header grey (0xEEEEEE) runs at least 100 points across them. A table
// whose cells list figures is set apart with "; " in German, which widens its
// columns; the page's other pictures, its charts, keep their English pixels.
std::vector<QRect> TablesOnPaper(const PrintedDocument& document, int page)
{
    const PrintedPage& paper = document.pages[std::size_t(page)];
    const int width = paper.pixels.width();
    std::vector<QRect> tables;
    for (const PrintedPicture& picture : document.pictures) {
        if (picture.page != page)
            continue;
        const QRect box = picture.box.toAlignedRect().intersected(QRect(QPoint(0, 0), paper.pixels));
        bool header = false;
        for (int y = box.top(); y <= box.bottom() && !header; ++y) {
            for (int x = box.left(), run = 0; x <= box.right() && !header; ++x) {
                const int grey = quint8(paper.grey[y * width + x]);
                run = std::abs(grey - 0xEE) <= 3 ? run + 1 : 0;
                header = run >= 100;
            }
        }
        // With the antialiased edge a scaled picture inks around its box.
        if (header)
            tables.push_back(box.adjusted(-3, -3, 3, 3));
    }
    return tables;
}

// The report's tables on the screen: each from its header row (a run of the
// report's table header colour at least 100 pixels long) down to the last row of
// its body. A table is drawn in greys only (its white, its lines, its text); the
// page around it and the table's shadow are tinted.
std::vector<QRect> TablesOnScreen(const testsupport::XScreenPixels& screen)
{
    constexpr std::uint32_t kHeader = 0xEEEEEE;
    const auto at = [&](int x, int y) { return screen.rgb[std::size_t(y) * screen.width + x] & 0xFFFFFF; };
    const auto grey = [&](int x, int y) {
        const std::uint32_t p = at(x, y);
        return ((p >> 16) & 0xFF) == ((p >> 8) & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF);
    };
    std::vector<QRect> tables;
    for (int y = 0; y < screen.height; ++y) {
        int first = -1;
        for (int x = 0, run = 0; x < screen.width && first < 0; ++x) {
            run = at(x, y) == kHeader ? run + 1 : 0;
            if (run >= 100)
                first = x;
        }
        if (first < 0)
            continue;
        // The whole header row: its cells and the lines between them.
        int last = first;
        while (first > 0 && grey(first - 1, y))
            --first;
        while (last + 1 < screen.width && grey(last + 1, y))
            ++last;
        if (!tables.empty() && tables.back().contains(first, y))
            continue;
        int bottom = y;
        while (bottom + 1 < screen.height && grey(first + 2, bottom + 1))
            ++bottom;
        // Its border lines and a glyph's antialiasing around it.
        tables.push_back(QRect(QPoint(first - 3, y - 3), QPoint(last + 3, bottom + 3)));
    }
    return tables;
}

bool Inside(const QRect& spot, const std::vector<QRect>& tables)
{
    return std::any_of(tables.begin(), tables.end(), [&](const QRect& t) { return t.contains(spot); });
}

std::string Describe(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

class GermanSession : public ::testing::Test {
protected:
    // The program in a fresh home; German when asked.
    std::unique_ptr<ProgramUnderTest> startProgram(bool german,
                                                   const std::function<void(const QString&)>& prepare = {})
    {
        auto program = std::make_unique<ProgramUnderTest>(QSize(1280, 1024));
        if (program->cannotRun())
            return program;
        if (german) {
            program->setEnvironment(QStringLiteral("LANG"), QString::fromLatin1(kGerman));
            program->setEnvironment(QStringLiteral("LC_ALL"), QString::fromLatin1(kGerman));
        }
        EXPECT_TRUE(program->start(prepare)) << program->failure();
        return program;
    }

    // A step of the six tests that fails ends the whole test (testsupport::Require):
    // each later step would wait out its limit for a window that cannot come.
    static std::function<std::string()> failure(const ProgramUnderTest& program, const char* what)
    {
        return [&program, what] { return std::string(what) + ": " + program.failure(); };
    }
    void nextPage(ProgramUnderTest& program, QPoint button, const char* what)
    {
        const XWindow main = testsupport::Required(program.waitShown(kMainWindow), failure(program, what));
        testsupport::Require(program.click(main, button), failure(program, what));
        testsupport::Require(program.waitGone(main), failure(program, what));
    }
    void answer(ProgramUnderTest& program, const WindowMatch& prompt, QPoint button, const char* what)
    {
        testsupport::Require(program.answer(prompt, button), failure(program, what));
    }

    // All six tests from the start page, as a new user runs them.
    void runSixTests(ProgramUnderTest& program)
    {
        const XWindow start = testsupport::Required(program.waitShown(kMainWindow), failure(program, "the start page"));
        for (int tile = 0; tile < 6; ++tile)
            testsupport::Require(program.click(start, layout::TileBox(tile)), failure(program, "a tile"));
        testsupport::Require(program.click(start, layout::kBeginTests), failure(program, "Begin Tests"));

        nextPage(program, layout::kGamutStart, "gamut");
        answer(program, kPrompt, layout::kPlaceSensorOK, "gamut: the place-sensor prompt");

        nextPage(program, layout::kUniformityStart, "uniformity");
        for (int cell = 0; cell < 9; ++cell)
            answer(program, kPrompt, layout::kPromptMeasure, "uniformity: a cell's prompt");
        for (int level = 0; level < 4; ++level)
            answer(program, kReview, layout::kReviewNext, "uniformity: a level's review");

        nextPage(program, layout::kToneNo, "tone response");
        answer(program, kPrompt, layout::kPlaceSensorOK, "tone response: the place-sensor prompt");

        nextPage(program, layout::kContrastStart, "brightness and contrast");
        answer(program, kPrompt, layout::kPlaceSensorOK, "contrast: the place-sensor prompt");
        for (int setting = 0; setting < 5; ++setting)
            answer(program, kPrompt, layout::kPromptMeasure, "contrast: a brightness prompt");

        const XWindow main = testsupport::Required(program.waitShown(kMainWindow), failure(program, "presets"));
        testsupport::Require(program.click(main, layout::kPresetsYes), failure(program, "presets"));
        for (const char* name : {"Standard", "Warm", "Cool"}) {
            testsupport::Require(program.click(main, layout::kPresetName), failure(program, "a preset's name"));
            testsupport::Require(program.desktop().type(QString::fromLatin1(name)), "the preset's name is typed");
            testsupport::Require(program.click(main, layout::kPresetAdd), failure(program, "a preset's Add"));
        }
        testsupport::Require(program.click(main, layout::kPresetsNext), failure(program, "presets"));
        testsupport::Require(program.waitGone(main), failure(program, "presets"));
        answer(program, kPrompt, layout::kPlaceSensorOK, "presets: the place-sensor prompt");
        for (int preset = 0; preset < 3; ++preset)
            answer(program, kPrompt, layout::kPromptMeasure, "presets: a preset prompt");

        answer(program, kPrompt, layout::kReferenceOK, "colour accuracy: the reference choice");
        answer(program, kPrompt, layout::kPlaceSensorOK, "colour accuracy: the place-sensor prompt");
    }

    // The report saved under the name the Save As dialog proposes.
    void saveAsProposed(ProgramUnderTest& program, ReportSeen& seen)
    {
        const auto save = program.waitShown(Titled("the Save As dialog", QStringLiteral("Save")));
        ASSERT_TRUE(save) << program.failure();
        ASSERT_TRUE(program.desktop().focusInto(*save, save->frame.center() - save->frame.topLeft()));
        ASSERT_TRUE(program.desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program.waitGone(*save)) << program.failure();
        const QStringList saved = WaitFor(
            [&] {
                QStringList found;
                for (const QString& path : FilesEnding(program.root(), QStringLiteral(".xml"))) {
                    QFile file(path);
                    if (file.open(QIODevice::ReadOnly) && file.readAll().contains("<coloraccuracy"))
                        found << path;
                }
                return found;
            },
            ProgramUnderTest::kStepMs);
        ASSERT_EQ(saved.size(), 1) << "the saved results file";
        seen.results = saved.front();
    }

    // The report window as the screen shows it, once its pixels have settled, then
    // printed as Page Setup and the print dialog propose (A4, a PDF in the home).
    void readAndPrint(ProgramUnderTest& program, ReportSeen& seen)
    {
        const auto report = program.waitShown(kReportWindow);
        ASSERT_TRUE(report) << program.failure();
        seen.window = report->frame.size();
        const std::string display = program.desktop().display().toStdString();
        const QRect at = report->frame;
        for (const Tab& tab : kTabs) {
            ASSERT_TRUE(program.click(*report, tab.at)) << program.failure();
            // The pointer off the report again, where it stands in every run.
            ASSERT_TRUE(program.desktop().run(QStringLiteral("xdotool"),
                                              {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                               QStringLiteral("1279"), QStringLiteral("1023")}));
            // The tab shown as chosen (the bar's colour for the chosen tab above
            // its caption), then several looks in a row alike: the page is drawn
            // whole. The program may still be busy with the report when clicked.
            testsupport::XScreenPixels last;
            int alike = 0;
            const bool settled = WaitFor(
                [&] {
                    testsupport::XScreenPixels now =
                        testsupport::ReadScreenPixels(display, at.x(), at.y(), at.width(), at.height());
                    bool chosen = false;
                    for (int x = at.x() + tab.at.x() - 10; !now.empty() && x <= at.x() + tab.at.x() + 10; ++x)
                        chosen = chosen || (now.at(x, at.y() + 4) & 0xFFFFFF) == kChosenTab;
                    alike = chosen && now.rgb == last.rgb ? alike + 1 : 0;
                    last = std::move(now);
                    return alike >= 4;
                },
                ProgramUnderTest::kStepMs);
            ASSERT_TRUE(settled) << "the report's " << tab.name << " page drawn and still on the screen";
            seen.screens.push_back(std::move(last));
        }

        ASSERT_TRUE(program.click(*report, layout::ReportButton(report->frame.size(), layout::kReportPrintLeft)))
            << program.failure();
        for (const char* dialog : {"Page Setup", "Print"}) {
            const auto shown = program.waitShown(
                {std::string("the ") + dialog + " dialog", [dialog](const XWindow& w) { return w.name == dialog; }});
            ASSERT_TRUE(shown) << program.failure();
            ASSERT_TRUE(program.desktop().focusInto(*shown, shown->frame.center() - shown->frame.topLeft()));
            ASSERT_TRUE(program.desktop().key(QStringLiteral("Return")));
            ASSERT_TRUE(program.waitGone(*shown)) << program.failure();
        }
        QString why;
        seen.printed = WaitFor(
            [&]() -> std::optional<PrintedDocument> {
                const QStringList pdfs = FilesEnding(program.home(), QStringLiteral(".pdf"));
                return pdfs.size() == 1 ? ReadPrintedDocument(pdfs.front(), &why) : std::nullopt;
            },
            ProgramUnderTest::kStepMs);
        ASSERT_TRUE(seen.printed) << "the printed PDF in the home folder: " << why.toStdString();
    }

    ReportSeen openResults(bool german, const QString& results)
    {
        ReportSeen opened;
        auto program = startProgram(german);
        EXPECT_FALSE(program->cannotRun()) << program->cannotRun()->toStdString();
        if (program->cannotRun())
            return opened;
        const auto main = program->waitShown(kMainWindow);
        EXPECT_TRUE(main) << program->failure();
        if (!main)
            return opened;
        openThroughShowPrevious(*program, *main, results);
        if (!HasFatalFailure())
            readAndPrint(*program, opened);
        return opened;
    }
    void openThroughShowPrevious(ProgramUnderTest& program, const XWindow& main, const QString& results)
    {
        ASSERT_TRUE(program.click(main, kShowPrevious)) << program.failure();
        const auto open = program.waitShown({"the file dialog", [](const XWindow& w) {
                                                 return w.frame.size() != layout::kMain && w.name.contains("Open");
                                             }});
        ASSERT_TRUE(open) << program.failure();
        ASSERT_TRUE(program.desktop().moveInto(*open, open->frame.center() - open->frame.topLeft()));
        ASSERT_TRUE(program.desktop().type(results));
        ASSERT_TRUE(program.desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program.waitGone(*open)) << program.failure();
    }

    // The German report against the English one: the same words, every figure with
    // a decimal comma where English has a point; pixels that differ only in spots
    // the size of a decimal mark, on paper and on the screen.
    void expectSameFigures(const ReportSeen& english, const ReportSeen& german, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(english.printed && german.printed);
        const PrintedDocument& en = *english.printed;
        const PrintedDocument& de = *german.printed;
        ASSERT_EQ(de.pages.size(), en.pages.size()) << "pages printed";
        ASSERT_EQ(de.words.size(), en.words.size()) << "words printed:\nEnglish: " << en.text().toStdString()
                                                    << "\nGerman: " << de.text().toStdString();
        int figures = 0;
        for (std::size_t i = 0; i < en.words.size(); ++i) {
            const QString& e = en.words[i].text;
            const QString& d = de.words[i].text;
            if (IsFigure(e)) {
                ++figures;
                EXPECT_EQ(d.toStdString(), InGerman(e).toStdString())
                    << "page " << en.words[i].page + 1 << ": the figure the English report prints as "
                    << e.toStdString();
            } else {
                EXPECT_TRUE(d == e || d == InGerman(e))
                    << "page " << en.words[i].page + 1 << ": \"" << d.toStdString() << "\" where English prints \""
                    << e.toStdString() << "\"";
            }
        }
        EXPECT_GE(figures, 2) << "figures among the printed words (the gamma line has two): " << en.text().toStdString();
        EXPECT_GE(de.count(QStringLiteral("Monitor Rating")), 1);

        int marks = 0;
        for (std::size_t p = 0; p < en.pages.size(); ++p) {
            const PrintedPage& a = en.pages[p];
            const PrintedPage& b = de.pages[p];
            ASSERT_EQ(a.pixels, b.pixels) << "page " << p + 1 << " rendered";
            const int w = a.pixels.width();
            const auto differs = [&](int x, int y) {
                const std::size_t k = std::size_t(y) * w + x;
                return std::abs(int(quint8(a.grey[int(k)])) - int(quint8(b.grey[int(k)]))) > 64;
            };
            // The tables stand where they stood, as large: only inside them may the
            // German page differ over more than a decimal mark.
            const std::vector<QRect> tables = TablesOnPaper(en, int(p));
            EXPECT_EQ(TablesOnPaper(de, int(p)), tables) << "page " << p + 1 << ": the tables moved";
            std::string wider;
            for (const QRect& spot : DifferingSpots(w, a.pixels.height(), differs)) {
                ++marks;
                if (!DecimalMarkSized(spot, 1) && !Inside(spot, tables))
                    wider += " " + Describe(spot) + ";";
            }
            EXPECT_EQ(wider, "") << "page " << p + 1 << " differs from the English print over more than a decimal mark (points); "
                                 << tables.size() << " tables on it";
        }
        EXPECT_GE(marks, 20) << "decimal marks that differ from the English print, in the tables as in the text";
        int tablesPrinted = 0;
        for (std::size_t p = 0; p < en.pages.size(); ++p)
            tablesPrinted += int(TablesOnPaper(en, int(p)).size());
        EXPECT_GE(tablesPrinted, 3) << "tables printed (White Point twice, colour uniformity)";

        ASSERT_EQ(german.screens.size(), english.screens.size());
        for (std::size_t t = 0; t < english.screens.size(); ++t) {
            const testsupport::XScreenPixels& a = english.screens[t];
            const testsupport::XScreenPixels& b = german.screens[t];
            // With QUELLO_TEST_SCREENS naming a folder, the two screens are kept there.
            if (const QString folder = qEnvironmentVariable("QUELLO_TEST_SCREENS"); !folder.isEmpty()) {
                for (const auto& [name, pixels] : {std::pair{"english", &a}, std::pair{"german", &b}}) {
                    QImage image(pixels->width, pixels->height, QImage::Format_RGB32);
                    for (int y = 0; y < image.height(); ++y)
                        for (int x = 0; x < image.width(); ++x)
                            image.setPixel(x, y, pixels->rgb[std::size_t(y) * image.width() + x]);
                    image.save(QStringLiteral("%1/%2-%3-%4.png")
                                   .arg(folder, QString::fromLatin1(what).replace(u' ', u'-'), QString::number(t),
                                        QLatin1String(name)));
                }
            }
            ASSERT_EQ(b.width, a.width);
            ASSERT_EQ(b.height, a.height);
            const auto channel = [](std::uint32_t p, std::uint32_t q, int shift) {
                return std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 64;
            };
            const auto differsOnScreen = [&](int x, int y) {
                const std::size_t k = std::size_t(y) * a.width + x;
                return channel(a.rgb[k], b.rgb[k], 16) || channel(a.rgb[k], b.rgb[k], 8) || channel(a.rgb[k], b.rgb[k], 0);
            };
            // The pages of the tables that list figures: only inside those tables,
            // which stand where the English ones stand, may they differ over more
            // than a decimal mark.
            const std::string tab = kTabs[t].name;
            const bool listTables = tab == "Brightness and Contrast" || tab == "OSD settings" || tab == "Screen Uniformity";
            const std::vector<QRect> tables = listTables ? TablesOnScreen(a) : std::vector<QRect>{};
            if (listTables) {
                EXPECT_FALSE(tables.empty()) << "no table found on the report's " << tab << " page";
                EXPECT_EQ(TablesOnScreen(b), tables) << "the tables of the report's " << tab << " page moved";
            }
            std::string wider;
            int spots = 0;
            for (const QRect& spot : DifferingSpots(a.width, a.height, differsOnScreen)) {
                ++spots;
                if (!DecimalMarkSized(spot, 2) && !Inside(spot, tables))
                    wider += " " + Describe(spot) + ";";
            }
            EXPECT_EQ(wider, "") << "the report's " << kTabs[t].name
                                 << " page on the screen differs from the English one over more than a decimal mark (pixels)";
            if (std::string(kTabs[t].name) == "Brightness and Contrast" || std::string(kTabs[t].name) == "Monitor Rating") {
                EXPECT_GT(spots, 0) << "decimal commas on the report's " << kTabs[t].name << " page";
            }
        }
    }
};

TEST_F(GermanSession, TheReportShowsAndPrintsTheEnglishFiguresWithTheGermanDecimalMark)
{
    // The session must be had: without the German locale the program would run in
    // English and prove nothing.
    {
        const testsupport::SessionLocale session(kGerman);
        ASSERT_EQ(session.failure(), "") << "the test needs a German session";
    }

    // English: the six tests, the report saved, seen and printed.
    ReportSeen english;
    {
        auto program = startProgram(false);
        if (program->cannotRun())
            GTEST_SKIP() << program->cannotRun()->toStdString();
        runSixTests(*program);
        if (HasFatalFailure())
            return;
        saveAsProposed(*program, english);
        readAndPrint(*program, english);
        if (HasFatalFailure())
            return;
    }
    QDomDocument englishResults;
    {
        QFile file(english.results);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(englishResults.setContent(&file));
    }

    // German: the same six tests.
    ReportSeen german;
    {
        auto program = startProgram(true);
        ASSERT_FALSE(program->cannotRun()) << program->cannotRun()->toStdString();
        runSixTests(*program);
        if (HasFatalFailure())
            return;
        saveAsProposed(*program, german);
        readAndPrint(*program, german);
        if (HasFatalFailure())
            return;
    }
    // The results file keeps "." in German: its readings are the English file's.
    {
        QFile file(german.results);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("<white>[0-9]+\\.[0-9]{4};")).match(QString::fromUtf8(bytes)).hasMatch())
            << "readings written with a decimal point";
        QDomDocument results;
        ASSERT_TRUE(results.setContent(bytes));
        const QDomElement en = englishResults.documentElement().firstChildElement("contrast");
        const QDomElement de = results.documentElement().firstChildElement("contrast");
        EXPECT_EQ(de.text().toStdString(), en.text().toStdString()) << "the brightness readings";
    }
    expectSameFigures(english, german, "six tests run in German");

    // The file saved in English opened through Show Previous, in English and in
    // German: the same report window, the same pages.
    ReportSeen openedInEnglish = openResults(false, english.results);
    if (HasFatalFailure())
        return;
    ReportSeen opened = openResults(true, english.results);
    if (HasFatalFailure())
        return;
    expectSameFigures(openedInEnglish, opened, "a results file saved in English, opened in German");
}

} // namespace
