// A run's results saved where the disk is full, through the real program on its own
// X desktop, read by a screen reader: the program says which file could not be
// written and why, the Save As dialog comes back, and the next choice saves the run,
// whose file reads back. Nothing is left on the full disk.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScreenReader.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kPrompt = Sized("a prompt of the test", layout::kPrompt.width(), layout::kPrompt.height());
const WindowMatch kSaveDialog = Titled("the Save As dialog", QStringLiteral("Save"));
// The message: none of the program's own layouts, no dialog and no full-size window.
const WindowMatch kMessage{"the message that the results were not saved", [](const XWindow& w) {
                               return !w.utility && !w.name.contains(QLatin1String("Save")) &&
                                      w.frame.size() != layout::kPrompt && w.frame.size() != layout::kMain &&
                                      w.frame.width() < 900 && w.frame.height() < 600;
                           }};

// In the Save As dialog: the whole file name replaced by path, then Return.
void SaveAs(ProgramUnderTest& program, const QString& path)
{
    const auto dialog = program.waitShown(kSaveDialog);
    ASSERT_TRUE(dialog) << program.failure();
    ASSERT_TRUE(program.desktop().moveInto(*dialog, dialog->frame.center() - dialog->frame.topLeft()));
    ASSERT_TRUE(program.desktop().key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(program.desktop().type(path));
    ASSERT_TRUE(program.desktop().key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitGone(*dialog)) << program.failure();
}

TEST(TarselFailedSave, AFullDiskIsSaidAndTheRunIsSavedOnTheNextChoice)
{
    ProgramUnderTest program(QSize(1280, 1024));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the message cannot be read here";
    testsupport::ScreenReader reader(program.desktop().display());
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    std::unique_ptr<testsupport::SmallDisk> disk;
    ASSERT_TRUE(program.start(
        [&](const QString& root) { disk = std::make_unique<testsupport::SmallDisk>(root + QStringLiteral("/full")); },
        &reader))
        << program.failure();
    if (!disk->mounted() || !disk->fill())
        GTEST_SKIP() << "no full disk here: " << disk->why().toStdString();

    // One short test: gamut.
    const auto main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::TileBox(0))) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kBeginTests)) << program.failure();
    const auto page = program.waitShown(kMainWindow);
    ASSERT_TRUE(page) << program.failure();
    ASSERT_TRUE(program.click(*page, layout::kGamutStart)) << program.failure();
    ASSERT_TRUE(program.answer(kPrompt, layout::kPlaceSensorOK)) << program.failure();

    // Saved on the full disk: the message names the file and the reason.
    const QString full = disk->folder() + QStringLiteral("/Gamut run.xml");
    SaveAs(program, full);
    if (HasFatalFailure())
        return;
    const auto message = program.waitShown(kMessage);
    ASSERT_TRUE(message) << program.failure();
    const auto [said, shown] = reader.waitForText(
        [&](const QString& text) {
            return text.contains(full) && text.contains(QLatin1String("No space left on device"));
        },
        ProgramUnderTest::kStepMs);
    EXPECT_TRUE(said) << "the shown windows say: " << shown.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(program.desktop().moveInto(*message, message->frame.center() - message->frame.topLeft()));
    ASSERT_TRUE(program.desktop().key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitGone(*message)) << program.failure();

    // The dialog comes back; saved where there is room, the run reads back.
    const QString kept = program.home() + QStringLiteral("/Gamut run.xml");
    SaveAs(program, kept);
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
    EXPECT_EQ(QDir(disk->folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".filler")})
        << "nothing is left on the full disk";
    EXPECT_TRUE(program.offScreen().empty()) << program.offScreen().front();
}

} // namespace
