// A run's results saved where they cannot be written, through the real program on
// its own X desktop, read by a screen reader: on a full disk and in a folder the
// user cannot write, the program says which file could not be written and why, the
// Save As dialog comes back, and the next choice saves the run, whose file reads
// back; a Replace on a full disk keeps the old file byte for byte and says why; a
// print to a PDF file on a full disk keeps the old file, says why, and the next
// print, once there is room, is whole. Nothing is left where a write failed.
// A results file saved under a name without an extension is written with ".xml"
// and opens again from View Report; View Report on a file the user cannot read
// says why, and on a file that is no report says so.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PrintedPages.h"
#include "tests/support/ScreenReader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kSaveDialog = Titled("the Save As dialog", QStringLiteral("Save"));
// A message box: none of the program's own layouts, no dialog and no full-size window.
const WindowMatch kMessage{"a message box", [](const XWindow& w) {
                               return !w.utility && !w.name.contains(QLatin1String("Save")) &&
                                      !w.name.contains(QLatin1String("Open")) &&
                                      w.name != QLatin1String("Print") && w.name != QLatin1String("Page Setup") &&
                                      w.frame.size() != layout::kPrompt && w.frame.size() != layout::kMain &&
                                      w.frame.width() < 900 && w.frame.height() < 600;
                           }};
const WindowMatch kReportWindow{"the report window", [](const XWindow& w) {
                                    return w.frame.width() >= 900 && w.frame.height() >= 600 &&
                                           w.frame.size() != layout::kMain;
                                }};

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class FailedSave : public ::testing::Test {
protected:
    // Starts the program (prepare runs in its fresh root), runs the gamut test and
    // waits for the Save As dialog at its end. False when the test cannot run here.
    bool startAndRun(const std::function<void(const QString& root)>& prepare, bool ordinaryUser = false)
    {
        if (!start(prepare, ordinaryUser))
            return false;
        const auto main = program->waitShown(kMainWindow);
        EXPECT_TRUE(main) << program->failure();
        EXPECT_TRUE(main && program->click(*main, layout::TileBox(0))) << program->failure();
        EXPECT_TRUE(main && program->click(*main, layout::kBeginTests)) << program->failure();
        const auto page = program->waitShown(kMainWindow);
        EXPECT_TRUE(page && program->click(*page, layout::kGamutStart)) << program->failure();
        EXPECT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        return !::testing::Test::HasFailure();
    }

    // Starts the program with its screen reader (prepare runs in its fresh root);
    // false when it cannot run here (why says why) or did not come up.
    bool start(const std::function<void(const QString& root)>& prepare, bool ordinaryUser = false)
    {
        program = std::make_unique<ProgramUnderTest>(QSize(1280, 1024));
        if (program->cannotRun()) {
            why = *program->cannotRun();
            return false;
        }
        if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty()) {
            why = missing + QStringLiteral(" is not installed; the message cannot be read here");
            return false;
        }
        reader = std::make_unique<testsupport::ScreenReader>(program->desktop().display());
        EXPECT_TRUE(reader->failure().isEmpty()) << reader->failure().toStdString();
        if (ordinaryUser)
            program->startAsOrdinaryUser();
        // Where prepare finds that the case cannot be made here, the skip comes
        // before the program is started.
        const bool started = program->start(
            [&](const QString& root) {
                if (prepare)
                    prepare(root);
                if (!why.isEmpty())
                    GTEST_SKIP() << why.toStdString();
            },
            reader.get());
        if (!why.isEmpty())
            return false;
        EXPECT_TRUE(started) << program->failure();
        return !::testing::Test::HasFailure();
    }

    // Starts the run with a full small disk in the home that holds one earlier
    // file (name, with old as its bytes); why says what stops it where it cannot be.
    bool startAndRunOnAFullDisk(std::unique_ptr<testsupport::SmallDisk>& disk, const QString& name,
                                const QByteArray& old, int kib = 1024)
    {
        return startAndRun([&](const QString& root) {
            disk = std::make_unique<testsupport::SmallDisk>(root + QStringLiteral("/full"), kib);
            QFile earlier(root + QStringLiteral("/full/") + name);
            if (!disk->mounted() || !earlier.open(QIODevice::WriteOnly) || earlier.write(old) != old.size())
                why = QStringLiteral("no small disk here: ") + disk->why();
            earlier.close();
            if (why.isEmpty() && !disk->fill())
                why = QStringLiteral("the small disk cannot be filled");
        });
    }

    // In the Save As dialog: the whole file name replaced by path, then Return.
    void saveAs(const QString& path) { chooseIn(kSaveDialog, path); }

    // In a file dialog: the whole file name replaced by path, then Return.
    void chooseIn(const WindowMatch& fileDialog, const QString& path)
    {
        const auto dialog = program->waitShown(fileDialog);
        ASSERT_TRUE(dialog) << program->failure();
        typeName(*dialog, std::nullopt, path);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*dialog)) << program->failure();
    }

    // The whole text of a window's file name field replaced by path, as typed keys:
    // the field is clicked at field first, or, without it, the one with the focus
    // takes the keys. With a screen reader on the desktop the toolkit holds each key
    // until the accessibility registry has answered for it, and lets a click through
    // at once: on a loaded machine a click on Print came before the name's last
    // letters, and the print went to the name cut short. So nothing goes on until
    // the screen reader reads the whole name back from the field; a field that holds
    // something else by then is typed again, three times at most.
    void typeName(const XWindow& window, std::optional<QPoint> field, const QString& path)
    {
        constexpr int kTypings = 3;
        constexpr int kReadBackMs = 15000;
        const QString folder = QFileInfo(path).path() + QLatin1Char('/');
        QStringList held;
        for (int typing = 1; typing <= kTypings; ++typing) {
            if (field) {
                ASSERT_TRUE(program->click(window, *field)) << program->failure();
            } else {
                ASSERT_TRUE(program->desktop().moveInto(window, window.frame.center() - window.frame.topLeft()));
            }
            ASSERT_TRUE(program->desktop().key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(program->desktop().type(path));
            const auto [read, shown] =
                reader->waitForText([&](const QString& text) { return text == path; }, kReadBackMs);
            if (read)
                return;
            // What the field holds: the texts in the name's folder, or else everything shown.
            held.clear();
            for (const QString& text : shown)
                if (text.startsWith(folder))
                    held << text;
            if (held.isEmpty())
                held = shown;
            std::cout << "typed \"" << path.toStdString() << "\", the field read back within "
                      << kReadBackMs / 1000 << " s as \"" << held.join(QStringLiteral("\" | \"")).toStdString()
                      << "\" (typing " << typing << " of " << kTypings << ")" << std::endl;
        }
        FAIL() << "typed \"" << path.toStdString() << "\" " << kTypings << " times, and each time the field "
               << "read back otherwise, last as \"" << held.join(QStringLiteral("\" | \"")).toStdString() << "\"";
    }

    // The message box that says path could not be written, for reason; then OK.
    void toldWhy(const QString& path, const char* reason)
    {
        const auto message = program->waitShown(kMessage);
        ASSERT_TRUE(message) << program->failure();
        const auto [said, shown] = reader->waitForText(
            [&](const QString& text) { return text.contains(path) && text.contains(QLatin1String(reason)); },
            ProgramUnderTest::kStepMs);
        EXPECT_TRUE(said) << "the shown windows say: " << shown.join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(program->desktop().focusInto(*message, message->frame.center() - message->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*message)) << program->failure();
    }

    // The dialog has come back: saved in the home folder, the run reads back.
    void savedAfterAll()
    {
        const QString kept = program->home() + QStringLiteral("/Gamut run.xml");
        saveAs(kept);
        if (HasFatalFailure())
            return;
        QDomDocument results;
        const bool read = WaitFor(
            [&] {
                QFile file(kept);
                return file.open(QIODevice::ReadOnly) && results.setContent(&file);
            },
            ProgramUnderTest::kStepMs);
        ASSERT_TRUE(read) << "the results saved at " << kept.toStdString();
        EXPECT_FALSE(results.documentElement().firstChildElement(QStringLiteral("gamut")).isNull());
        EXPECT_TRUE(program->waitShown(kReportWindow)) << program->failure();
        EXPECT_TRUE(program->offScreen().empty()) << program->offScreen().front();
    }

    // The question a report of a run never saved asks as it is closed or quit (by
    // what, for the failure message): it says so, and Escape, its Cancel, leaves
    // the report on the screen.
    void askedToSaveAndStayed(const std::string& by)
    {
        const auto question = program->waitShown(kMessage);
        ASSERT_TRUE(question) << by << " asked nothing: " << program->failure();
        const auto [asked, shown] = reader->waitForText(
            [](const QString& text) { return text.contains(QLatin1String("save the results of this run")); },
            ProgramUnderTest::kStepMs);
        EXPECT_TRUE(asked) << "the shown windows say: " << shown.join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(program->desktop().focusInto(*question, question->frame.center() - question->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Escape")));
        ASSERT_TRUE(program->waitGone(*question)) << program->failure();
        ASSERT_TRUE(program->waitShown(kReportWindow)) << "Escape left the report: " << program->failure();
    }

    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<testsupport::ScreenReader> reader;
    QString why;
};

TEST_F(FailedSave, AFullDiskIsSaidAndTheRunIsSavedOnTheNextChoice)
{
    std::unique_ptr<testsupport::SmallDisk> disk;
    const bool ran = startAndRun([&](const QString& root) {
        disk = std::make_unique<testsupport::SmallDisk>(root + QStringLiteral("/full"));
        if (!disk->mounted() || !disk->fill())
            why = QStringLiteral("no full disk here: ") + disk->why();
    });
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);

    const QString full = disk->folder() + QStringLiteral("/Gamut run.xml");
    saveAs(full);
    toldWhy(full, "No space left on device");
    if (HasFatalFailure())
        return;
    savedAfterAll();
    EXPECT_EQ(Entries(disk->folder()), QStringList{QStringLiteral(".filler")}) << "nothing is left on the full disk";
}

TEST_F(FailedSave, AReadOnlyFolderIsSaidAndTheRunIsSavedOnTheNextChoice)
{
    QString locked;
    const bool ran = startAndRun(
        [&](const QString& root) {
            locked = root + QStringLiteral("/home/locked");
            ASSERT_TRUE(QDir().mkpath(locked));
            ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
        },
        /*ordinaryUser=*/true);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);

    const QString refused = locked + QStringLiteral("/Gamut run.xml");
    saveAs(refused);
    toldWhy(refused, "Permission denied");
    if (HasFatalFailure())
        return;
    savedAfterAll();
    EXPECT_EQ(Entries(locked), QStringList()) << "nothing is left in the read-only folder";
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FailedSave, AReplaceOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    std::unique_ptr<testsupport::SmallDisk> disk;
    const QByteArray old = "<Tarsel><Version>2</Version><DisplayName>Earlier run</DisplayName></Tarsel>\n";
    const bool ran = startAndRunOnAFullDisk(disk, QStringLiteral("Gamut run.xml"), old);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);

    const QString earlier = disk->folder() + QStringLiteral("/Gamut run.xml");
    saveAs(earlier);
    if (HasFatalFailure())
        return;
    // "Do you want to replace it?": the focus is on Cancel; Replace is the button before it.
    const auto question = program->waitShown(kMessage);
    ASSERT_TRUE(question) << program->failure();
    ASSERT_TRUE(program->desktop().focusInto(*question, question->frame.center() - question->frame.topLeft()));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("space")));
    ASSERT_TRUE(program->waitGone(*question)) << program->failure();
    toldWhy(earlier, "No space left on device");
    if (HasFatalFailure())
        return;
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old) << "the old results stay byte for byte";
    EXPECT_EQ(Entries(disk->folder()), (QStringList{QStringLiteral(".filler"), QStringLiteral("Gamut run.xml")}));
    // Declined: the dialog goes, and the report is shown.
    const auto dialog = program->waitShown(kSaveDialog);
    ASSERT_TRUE(dialog) << program->failure();
    ASSERT_TRUE(program->desktop().focusInto(*dialog, dialog->frame.center() - dialog->frame.topLeft()));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("Escape")));
    ASSERT_TRUE(program->waitGone(*dialog)) << program->failure();
    EXPECT_TRUE(program->waitShown(kReportWindow)) << program->failure();
}

// The toolkit's Print dialog: its output file field and its Print button, in the
// dialog's own coordinates.
constexpr QPoint kPrintOutputFile{167, 113};
constexpr QPoint kPrintButton{164, 154};

// Print in the report, the Page Setup taken as it stands: the Print dialog.
std::optional<XWindow> OpenPrintDialog(ProgramUnderTest& program, const XWindow& report)
{
    if (!program.click(report, layout::ReportButton(report.frame.size(), layout::kReportPrintLeft)))
        return std::nullopt;
    const auto setup = program.waitShown({"the Page Setup dialog", [](const XWindow& w) { return w.name == "Page Setup"; }});
    if (!setup || !program.desktop().focusInto(*setup, setup->frame.center() - setup->frame.topLeft()) ||
        !program.desktop().key(QStringLiteral("Return")) || !program.waitGone(*setup))
        return std::nullopt;
    return program.waitShown({"the Print dialog", [](const XWindow& w) { return w.name == "Print"; }});
}

// A window of the print dialog's own: its refusal of a file.
WindowMatch PrintRefusal(const QString& printDialog)
{
    return {"the print dialog's refusal", [printDialog](const XWindow& w) {
                return w.name.startsWith(QLatin1String("Print")) && w.id != printDialog;
            }};
}

TEST_F(FailedSave, APrintOnAFullDiskKeepsTheOldFileAndTheNextPrintIsWhole)
{
    std::unique_ptr<testsupport::SmallDisk> disk;
    const QByteArray old = "%PDF-1.4\n% an earlier print\n";
    const bool ran = startAndRunOnAFullDisk(disk, QStringLiteral("report.pdf"), old, 2048);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);
    saveAs(program->home() + QStringLiteral("/Gamut run.xml"));
    if (HasFatalFailure())
        return;
    const auto report = program->waitShown(kReportWindow);
    ASSERT_TRUE(report) << program->failure();
    const QString pdf = disk->folder() + QStringLiteral("/report.pdf");

    // Print, Page Setup as it stands, to the file on the full disk (Yes to the
    // print dialog's question whether to overwrite it).
    const auto print = [&](bool chooseFile) {
        ASSERT_TRUE(program->click(*report, layout::ReportButton(report->frame.size(), layout::kReportPrintLeft)))
            << program->failure();
        const auto setup =
            program->waitShown({"the Page Setup dialog", [](const XWindow& w) { return w.name == "Page Setup"; }});
        ASSERT_TRUE(setup) << program->failure();
        ASSERT_TRUE(program->desktop().focusInto(*setup, setup->frame.center() - setup->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*setup)) << program->failure();
        const auto dialog = program->waitShown({"the Print dialog", [](const XWindow& w) { return w.name == "Print"; }});
        ASSERT_TRUE(dialog) << program->failure();
        if (chooseFile) {
            typeName(*dialog, kPrintOutputFile, pdf);
            if (HasFatalFailure())
                return;
        }
        // The file field offers the existing file in a completion list, which takes
        // the first click (or Return) to close: then Print is clicked once more.
        const QString printDialog = dialog->id;
        const WindowMatch question{"the question whether to overwrite the file", [printDialog](const XWindow& w) {
                                       return w.name.startsWith(QLatin1String("Print")) && w.id != printDialog;
                                   }};
        ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
        if (chooseFile && !program->waitShown(question, 5000)) {
            ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
        }
        const auto overwrite = program->waitShown(question);
        ASSERT_TRUE(overwrite) << program->failure();
        ASSERT_TRUE(program->desktop().focusInto(*overwrite, overwrite->frame.center() - overwrite->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("y")));
        ASSERT_TRUE(program->waitGone(*overwrite)) << program->failure();
        ASSERT_TRUE(program->waitGone(*dialog)) << program->failure();
    };
    print(true);
    if (HasFatalFailure())
        return;
    toldWhy(pdf, "No space left on device");
    if (HasFatalFailure())
        return;
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old) << "the old PDF stays byte for byte";
    file.close();
    EXPECT_EQ(Entries(disk->folder()), (QStringList{QStringLiteral(".filler"), QStringLiteral("report.pdf")}));

    // Room again: the same print, to the file the print dialog kept, is whole.
    disk->release();
    print(false);
    if (HasFatalFailure())
        return;
    QString unread;
    const std::optional<PrintedDocument> printed = WaitFor(
        [&]() -> std::optional<PrintedDocument> {
            QFile now(pdf);
            if (!now.open(QIODevice::ReadOnly) || now.readAll() == old)
                return std::nullopt;
            return ReadPrintedDocument(pdf, &unread);
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(printed) << "the second print: " << unread.toStdString();
    EXPECT_GE(printed->pages.size(), 2u);
    EXPECT_GE(printed->count(QStringLiteral("Quello Tarsel")), 2) << "the header on every page";
    EXPECT_TRUE(program->waitNoneShown(kMessage, 0)) << "a message after the whole print";
}

// Print to a FIFO nothing reads, chosen as the print dialog's output file: the
// print dialog says that it is no file before anything opens it (an open for
// writing would wait for a reader for good), stays open, and the program goes on
// answering: the next name, a file, is printed. Nothing ever read the FIFO.
TEST_F(FailedSave, AFifoChosenAsThePrintFileIsRefusedAndTheProgramGoesOn)
{
    const bool ran = startAndRun({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);
    const QString fifo = program->home() + QStringLiteral("/pipe.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    saveAs(program->home() + QStringLiteral("/Gamut run.xml"));
    if (HasFatalFailure())
        return;
    const auto report = program->waitShown(kReportWindow);
    ASSERT_TRUE(report) << program->failure();

    const auto dialog = OpenPrintDialog(*program, *report);
    ASSERT_TRUE(dialog) << program->failure();
    const QString printDialog = dialog->id;
    const WindowMatch refusal = PrintRefusal(printDialog);
    const auto typeFile = [&](const QString& path) { typeName(*dialog, kPrintOutputFile, path); };
    typeFile(fifo);
    if (HasFatalFailure())
        return;
    // The file field offers the FIFO in a completion list, which takes the first
    // click on Print to close: then Print is clicked once more.
    ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
    qint64 pressed = NowUs();
    std::optional<XWindow> refused = program->waitShown(refusal, 5000);
    if (!refused) {
        ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
        pressed = NowUs();
        refused = program->waitShown(refusal);
    }
    ASSERT_TRUE(refused) << "the program stopped answering at the FIFO: " << program->failure();
    std::cout << "the refusal came " << (NowUs() - pressed) / 1000 << " ms after Print" << std::endl;
    const auto [said, shown] = reader->waitForText(
        [&](const QString& text) {
            return text.contains(fifo) && text.contains(QLatin1String("is a named pipe (FIFO), not a file"));
        },
        ProgramUnderTest::kStepMs);
    EXPECT_TRUE(said) << "the shown windows say: " << shown.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(program->desktop().focusInto(*refused, refused->frame.center() - refused->frame.topLeft()));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
    ASSERT_TRUE(program->waitGone(*refused)) << program->failure();
    const auto still = program->waitShown({"the Print dialog, still open", [printDialog](const XWindow& w) {
                                               return w.id == printDialog;
                                           }});
    ASSERT_TRUE(still) << program->failure();

    // The program answers: a file named next is printed.
    const QString pdf = program->home() + QStringLiteral("/report.pdf");
    typeFile(pdf);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
    if (!program->waitGone(*dialog, 5000)) {
        ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
    }
    ASSERT_TRUE(program->waitGone(*dialog)) << program->failure();
    QString unread;
    const std::optional<PrintedDocument> printed = WaitFor(
        [&]() -> std::optional<PrintedDocument> {
            return QFileInfo::exists(pdf) ? ReadPrintedDocument(pdf, &unread) : std::nullopt;
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(printed) << "the print after the refusal: " << unread.toStdString() << "; the home holds \""
                         << Entries(program->home()).join(QStringLiteral("\", \"")).toStdString() << "\"";
    EXPECT_GE(printed->pages.size(), 2u);
    // Nothing wrote into the FIFO: a reader opened now finds no writer and no bytes.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays a FIFO";
    const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    char byte = 0;
    EXPECT_EQ(::read(readEnd, &byte, 1), 0) << "no writer has the FIFO open";
    ::close(readEnd);
}

// View Report on the start page, the Open dialog, path typed into it.
const WindowMatch kOpenDialog = Titled("the Open dialog", QStringLiteral("Open"));
constexpr QPoint kViewReport{754 + 183 / 2, 368 + 22 / 2};

TEST_F(FailedSave, ANameWithoutExtensionIsSavedAsXmlAndOpensAgainFromViewReport)
{
    const bool ran = startAndRun({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);
    const QString typed = program->home() + QStringLiteral("/noext");
    saveAs(typed);
    if (HasFatalFailure())
        return;
    const auto report = program->waitShown(kReportWindow);
    ASSERT_TRUE(report) << program->failure();
    // The report stands behind the dialog: the file is written once the dialog has
    // closed, a moment after the report is found.
    const QString saved = typed + QStringLiteral(".xml");
    QDomDocument results;
    const bool read = WaitFor(
        [&] {
            QFile file(saved);
            return file.open(QIODevice::ReadOnly) && results.setContent(&file);
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(read) << saved.toStdString() << " holds no run " << ProgramUnderTest::kStepMs / 1000
                      << " s after the Save As dialog closed";
    EXPECT_FALSE(results.documentElement().firstChildElement(QStringLiteral("gamut")).isNull());
    EXPECT_FALSE(QFileInfo::exists(typed)) << "no file under the name without extension";

    // Closed, back on the start page: View Report finds the file under its name
    // as the dialog lists it, and shows it.
    ASSERT_TRUE(program->click(*report, layout::ReportButton(report->frame.size(), layout::kReportCloseLeft)))
        << program->failure();
    ASSERT_TRUE(program->waitGone(*report)) << program->failure();
    const auto main = program->waitShown(kMainWindow);
    ASSERT_TRUE(main) << program->failure();
    ASSERT_TRUE(program->click(*main, kViewReport)) << program->failure();
    chooseIn(kOpenDialog, saved);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(program->waitShown(kReportWindow)) << program->failure();
    EXPECT_TRUE(program->waitNoneShown(kMessage, 0)) << "a message instead of the report";
}

TEST_F(FailedSave, ViewReportSaysWhyAFileCannotBeShown)
{
    struct Case {
        const char* name;
        const char* said; // what the message says besides the file's name
    };
    const Case cases[] = {
        {"locked.xml", "cannot be opened: Permission denied"},
        {"notes.xml", "is not a report that can be shown"},
    };
    const bool started = start(
        [&](const QString& root) {
            // Results the user cannot read (another account's, readable by it alone,
            // where the test runs as root); and notes saved as ".xml".
            QFile locked(root + QStringLiteral("/home/locked.xml"));
            ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
            locked.write("<Tarsel><Version>2</Version></Tarsel>\n");
            locked.close();
            if (!testsupport::MakeUnreadableFile(locked.fileName()))
                why = QStringLiteral("no file the user cannot read can be made here");
            QFile notes(root + QStringLiteral("/home/notes.xml"));
            ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
            notes.write("milk, bread, a new display\n");
        },
        /*ordinaryUser=*/true);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto main = program->waitShown(kMainWindow);
        ASSERT_TRUE(main) << program->failure();
        ASSERT_TRUE(program->click(*main, kViewReport)) << program->failure();
        chooseIn(kOpenDialog, program->home() + QLatin1Char('/') + QLatin1String(c.name));
        if (HasFatalFailure())
            return;
        toldWhy(QStringLiteral("\"%1\"").arg(QLatin1String(c.name)), c.said);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(program->waitNoneShown(kReportWindow, 0)) << "no report for a file that was not shown";
    }
}

// The Save As that ends a run, cancelled: the report stays with the run unsaved.
// Close asks whether to save it, and Escape there stays in the report; the
// report's File menu (F10) offers the Save As again as its first item, which
// saves the run. Saved, the report closes without a question.
TEST_F(FailedSave, ARunWhoseSaveAsWasCancelledIsSavedFromTheReport)
{
    const bool ran = startAndRun({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);
    const auto save = program->waitShown(kSaveDialog);
    ASSERT_TRUE(save) << program->failure();
    ASSERT_TRUE(program->desktop().focusInto(*save, save->frame.center() - save->frame.topLeft()));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("Escape")));
    ASSERT_TRUE(program->waitGone(*save)) << program->failure();
    const auto report = program->waitShown(kReportWindow);
    ASSERT_TRUE(report) << program->failure();

    const QPoint close = layout::ReportButton(report->frame.size(), layout::kReportCloseLeft);
    ASSERT_TRUE(program->click(*report, close)) << program->failure();
    askedToSaveAndStayed("Close");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(program->waitNoneShown(kMainWindow, 0)) << "the start page came back";

    // The report has the keyboard again: its File menu.
    ASSERT_TRUE(program->desktop().moveInto(*report, report->frame.center() - report->frame.topLeft()));
    // Its first item, which Return takes, brings the Save As back.
    ASSERT_TRUE(program->desktop().key(QStringLiteral("F10")));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
    savedAfterAll();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program->click(*report, close)) << program->failure();
    EXPECT_TRUE(program->waitShown(kMainWindow)) << program->failure();
    EXPECT_TRUE(program->waitNoneShown(kMessage, 0)) << "a saved run is not asked about";
}

// Ctrl+Q, which the report's File menu shows beside Quit, in the report, and the
// menu's Quit itself (F10, then Down to it as a screen reader hears the items): a
// run never saved is asked about first, and Cancel there keeps the report and the
// program; Close Without Saving, or a run saved at the end, ends the program with
// status 0.
TEST_F(FailedSave, CtrlQInTheReportQuitsAsTheMenusQuitDoes)
{
    const struct {
        bool saved;
        bool byMenu;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& way : cases) {
        const bool saved = way.saved;
        const bool byMenu = way.byMenu;
        SCOPED_TRACE(std::string(saved ? "a saved run" : "a run never saved") +
                     (byMenu ? ", the menu's Quit" : ", Ctrl+Q"));
        reader.reset();
        program.reset();
        const bool ran = startAndRun({});
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(ran);
        if (saved) {
            saveAs(program->home() + QStringLiteral("/Gamut run.xml"));
        } else {
            const auto save = program->waitShown(kSaveDialog);
            ASSERT_TRUE(save) << program->failure();
            ASSERT_TRUE(program->desktop().focusInto(*save, save->frame.center() - save->frame.topLeft()));
            ASSERT_TRUE(program->desktop().key(QStringLiteral("Escape")));
            ASSERT_TRUE(program->waitGone(*save)) << program->failure();
        }
        if (HasFatalFailure())
            return;
        const auto report = program->waitShown(kReportWindow);
        ASSERT_TRUE(report) << program->failure();
        const auto quitByKey = [&] {
            ASSERT_TRUE(program->desktop().moveInto(*report, report->frame.center() - report->frame.topLeft()));
            if (!byMenu) {
                ASSERT_TRUE(program->desktop().key(QStringLiteral("ctrl+q")));
                return;
            }
            (void)reader->focusTaken(); // what took the focus before
            ASSERT_TRUE(program->desktop().key(QStringLiteral("F10")));
            std::optional<QString> taken = WaitFor([&] { return reader->focusTaken(); }, ProgramUnderTest::kStepMs);
            for (int down = 0; down < 5 && taken && *taken != QLatin1String("Quit"); ++down) {
                ASSERT_TRUE(program->desktop().key(QStringLiteral("Down")));
                taken = WaitFor([&] { return reader->focusTaken(); }, ProgramUnderTest::kStepMs);
            }
            ASSERT_TRUE(taken && *taken == QLatin1String("Quit"))
                << "the File menu's Quit took the focus (last heard: " << taken.value_or(QString()).toStdString()
                << ")";
            ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        };

        if (!saved) {
            // Asked; Cancel (Escape) keeps the report, and the program runs on.
            quitByKey();
            if (HasFatalFailure())
                return;
            askedToSaveAndStayed("Ctrl+Q");
            if (HasFatalFailure())
                return;
            EXPECT_TRUE(program->running()) << "Cancel ended the program";

            // Asked again; Close Without Saving, reached by Tab as the reader hears
            // it, ends the program.
            quitByKey();
            if (HasFatalFailure())
                return;
            const auto question = program->waitShown(kMessage);
            ASSERT_TRUE(question) << "the second Ctrl+Q asked nothing: " << program->failure();
            ASSERT_TRUE(program->desktop().moveInto(*question, question->frame.center() - question->frame.topLeft()));
            (void)reader->focusTaken(); // what took the focus before
            bool onDiscard = false;
            for (int tab = 0; tab < 4 && !onDiscard; ++tab) {
                ASSERT_TRUE(program->desktop().key(QStringLiteral("Tab")));
                const std::optional<QString> taken =
                    WaitFor([&] { return reader->focusTaken(); }, ProgramUnderTest::kStepMs);
                ASSERT_TRUE(taken) << "Tab in the question moved the focus nowhere the reader heard";
                onDiscard = *taken == QLatin1String("Close Without Saving");
            }
            ASSERT_TRUE(onDiscard) << "Tab reached Close Without Saving";
            ASSERT_TRUE(program->desktop().key(QStringLiteral("space")));
        } else {
            // Nothing is asked: a question would hold the end until answered.
            quitByKey();
            if (HasFatalFailure())
                return;
        }
        const std::optional<int> exitCode = program->waitEnded(ProgramUnderTest::kStepMs);
        ASSERT_TRUE(exitCode) << "the quit in the report did not end the program (" << program->failure()
                              << "); shown:" << program->describeShown() << "\n"
                              << program->stop().toStdString();
        EXPECT_EQ(*exitCode, 0) << program->output().toStdString();
    }
}

// Print to a link whose file is not made yet. Into a folder that is not there,
// the print dialog says why before anything is written, and stays open; into a
// folder that is there, the file the link names is printed and the link stays
// the same link.
TEST_F(FailedSave, APrintToADanglingLinkWritesTheFileItNamesAndKeepsTheLink)
{
    const bool ran = startAndRun({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);
    const QString home = program->home();
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("pdfs")));
    const QString link = home + QStringLiteral("/l-dangle.pdf");
    const QString lost = home + QStringLiteral("/l-gone.pdf");
    ASSERT_EQ(::symlink("pdfs/new.pdf", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::symlink("gone/new.pdf", QFile::encodeName(lost).constData()), 0);
    saveAs(home + QStringLiteral("/Gamut run.xml"));
    if (HasFatalFailure())
        return;
    const auto report = program->waitShown(kReportWindow);
    ASSERT_TRUE(report) << program->failure();

    const auto dialog = OpenPrintDialog(*program, *report);
    ASSERT_TRUE(dialog) << program->failure();
    const QString printDialog = dialog->id;
    const WindowMatch refusal = PrintRefusal(printDialog);
    const auto typeFile = [&](const QString& path) { typeName(*dialog, kPrintOutputFile, path); };

    typeFile(lost);
    if (HasFatalFailure())
        return;
    // A completion list of the field may take the first click on Print.
    ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
    std::optional<XWindow> refused = program->waitShown(refusal, 5000);
    if (!refused) {
        ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
        refused = program->waitShown(refusal);
    }
    ASSERT_TRUE(refused) << program->failure();
    const auto [said, shown] = reader->waitForText(
        [&](const QString& text) {
            return text.contains(lost) && text.contains(home + QStringLiteral("/gone")) &&
                   text.contains(QLatin1String("No such file or directory"));
        },
        ProgramUnderTest::kStepMs);
    EXPECT_TRUE(said) << "the shown windows say: " << shown.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(program->desktop().focusInto(*refused, refused->frame.center() - refused->frame.topLeft()));
    ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
    ASSERT_TRUE(program->waitGone(*refused)) << program->failure();
    EXPECT_EQ(QFileInfo(lost).symLinkTarget(), home + QStringLiteral("/gone/new.pdf"));

    typeFile(link);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
    if (!program->waitGone(*dialog, 5000)) {
        ASSERT_TRUE(program->click(*dialog, kPrintButton)) << program->failure();
    }
    ASSERT_TRUE(program->waitGone(*dialog)) << program->failure();
    const QString printedFile = home + QStringLiteral("/pdfs/new.pdf");
    QString unread;
    const std::optional<PrintedDocument> printed = WaitFor(
        [&]() -> std::optional<PrintedDocument> {
            QFile file(printedFile);
            if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
                return std::nullopt;
            return ReadPrintedDocument(printedFile, &unread);
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(printed) << "the print through the link: " << unread.toStdString();
    EXPECT_GE(printed->pages.size(), 2u);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0) << "the link is gone";
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    char text[64] = {};
    EXPECT_EQ(::readlink(QFile::encodeName(link).constData(), text, sizeof text - 1), 12);
    EXPECT_STREQ(text, "pdfs/new.pdf");
    EXPECT_TRUE(program->waitNoneShown(kMessage, 0)) << "a message after the print";
}

} // namespace

namespace {

// The results files in the program's reports folder.
QStringList ReportsIn(const ProgramUnderTest& program)
{
    return QDir(program.root() + QStringLiteral("/config/Veltrano/Quello/Tarsel"))
        .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

} // namespace

// Two runs of the same display in one session, each saved with Return at the name
// the Save As dialog proposes: the second is proposed a name the first did not
// take, so it is saved beside the first with no question whether to replace it,
// and the first stays byte for byte.
TEST_F(FailedSave, ASecondRunIsProposedAFreshNameAndSavedBesideTheFirst)
{
    const bool ran = startAndRun({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(ran);
    QByteArray first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        if (run == 2) {
            // The start page keeps its ticked test: Begin Tests, Start Test, the prompt.
            const auto main = program->waitShown(kMainWindow);
            ASSERT_TRUE(main) << program->failure();
            ASSERT_TRUE(program->click(*main, layout::kBeginTests)) << program->failure();
            const auto page = program->waitShown(kMainWindow);
            ASSERT_TRUE(page && program->click(*page, layout::kGamutStart)) << program->failure();
            ASSERT_TRUE(program->answer(kPrompt, layout::kPlaceSensorOK)) << program->failure();
        }
        const auto save = program->waitShown(kSaveDialog);
        ASSERT_TRUE(save) << program->failure();
        ASSERT_TRUE(program->desktop().focusInto(*save, save->frame.center() - save->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*save)) << program->failure();
        const auto report = program->waitShown(kReportWindow);
        ASSERT_TRUE(report) << "the report, with no question before it: " << program->failure();
        EXPECT_TRUE(program->waitNoneShown(kMessage, 0)) << "a question whether to replace the first run's file";
        const QStringList saved = WaitFor(
            [&] {
                const QStringList found = ReportsIn(*program);
                return found.size() == run ? found : QStringList();
            },
            ProgramUnderTest::kStepMs);
        ASSERT_EQ(saved.size(), run) << "the reports folder holds " << ReportsIn(*program).join(", ").toStdString();
        QFile earliest(program->root() + QStringLiteral("/config/Veltrano/Quello/Tarsel/") + saved.front());
        ASSERT_TRUE(earliest.open(QIODevice::ReadOnly));
        if (run == 1)
            first = earliest.readAll();
        else
            EXPECT_EQ(earliest.readAll(), first) << "the first run's file was written over";
        ASSERT_TRUE(program->click(*report, layout::ReportButton(report->frame.size(), layout::kReportCloseLeft)))
            << program->failure();
        ASSERT_TRUE(program->waitGone(*report)) << program->failure();
    }
}
