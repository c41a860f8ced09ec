// The browser's Export 3D LUT on RGB profiles the engine can make no table from, in
// the real utility from the defaults in a fresh private home: display profiles
// without colorants, with a tone curve the engine's reader refuses, and holding an
// A2B0 table alone. Each export, accepted over the
// user's own table of the offered name, ends in the alert that names the profile and
// why, never in "saved"; the user's tables stay byte for byte, and the one kept
// through a link stays a link.
#include "tests/utility/profiles/FixtureProfiles.h"
#include "tests/utility/program/TrayedDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace utilitytest;

namespace {

const QSize kBrowserSize(1000, 592);

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

TEST(UtilityFromDefaults, ExportOfAProfileTheEngineCannotUseSaysWhyAndKeepsTheUsersTable)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    using fixtures::sig;
    const std::string unusable = " (neither its colorants and tone curves nor a table for that way can be used).";
    struct Case {
        const char* file;   // in the listed folder; the table offered is its name with ".cube"
        fixtures::ProfileSpec spec;
        std::string why;
        bool linked;        // the user's table of that name is a link to one elsewhere
    };
    std::vector<Case> cases(3);
    // In the order the list shows them, by description.
    cases[0] = {"NoMatrix.icc", {}, "its RGB values cannot be converted to colours" + unusable, false};
    cases[0].spec.description = "No Matrix";
    cases[0].spec.removedTags = {sig("rXYZ"), sig("gXYZ"), sig("bXYZ")};
    cases[1] = {"RefusedCurve.icc", {}, "its RGB values cannot be converted to colours" + unusable, false};
    cases[1].spec.description = "Refused Curve";
    // A long table that counts more entries than its tag holds.
    cases[1].spec.rawTags = {{sig("rTRC"), fixtures::rawTag("curv", {0, 0, 0x9c, 0x40, 0x12, 0x34})}};
    // A display class, which the browser lists by default (an input profile of the same
    // table is refused alike: tests/utility/profileops).
    cases[2] = {"TableOnly.icc", {}, "colours cannot be converted to its RGB values" + unusable, true};
    cases[2].spec.description = "Table Only";
    cases[2].spec.tableOnly = true;

    const QByteArray own = "LUT_3D_SIZE 2\nthe user's own table\n";
    TrayedDefaults run;
    ASSERT_TRUE(run.start("utility-lut-refusal", [&](const QString& root) {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Documents")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/tables")));
        for (const Case& c : cases) {
            fixtures::writeProfile(root.toStdString() + "/data/icc/" + c.file, c.spec);
            const QString table = QFileInfo(QString::fromLatin1(c.file)).completeBaseName() + QStringLiteral(".cube");
            const QString chosen = root + QStringLiteral("/Documents/") + table;
            if (c.linked) {
                ASSERT_TRUE(WriteFile(root + QStringLiteral("/tables/") + table, own));
                ASSERT_TRUE(QFile::link(root + QStringLiteral("/tables/") + table, chosen));
            } else {
                ASSERT_TRUE(WriteFile(chosen, own));
            }
        }
    }));
    const QString root = run.fresh.root;

    const auto items = run.openMenu();
    ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    ASSERT_TRUE(run.focusItem(QStringLiteral("Profile Management..."), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});
    const auto shownBrowser = WaitForWindowOfSize(run.x, kBrowserSize, 60000);
    ASSERT_TRUE(shownBrowser.has_value()) << "no browser within 60 s; output:\n" << run.output();
    const QString browser = shownBrowser->id;

    for (std::size_t row = 0; row < cases.size(); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.file);
        const QString table = QFileInfo(QString::fromLatin1(c.file)).completeBaseName() + QStringLiteral(".cube");
        // The profile's row, then Export 3D LUT. The browser is shown before its list is
        // read, and on a loaded machine the row may not be there for the first click:
        // where no dialog has come 20 s after the clicks, they are sent again.
        bool dialog = false;
        for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
            run.x.Click(browser, 120, 152 + int(row) * 24);
            run.x.Click(browser, 738 + 122, 419 + 10);
            dialog = WaitUntil([&] { return !run.x.ShownWindows(QStringLiteral("3D LUT")).isEmpty(); }, 20000);
        }
        ASSERT_TRUE(dialog) << "no save dialog within 60 s of three clicks on Export 3D LUT; output:\n"
                            << run.output();
        // A dialog is mapped before it takes the focus: keys sent at once could go to the browser.
        ASSERT_TRUE(WaitUntil(
            [&] {
                const testsupport::XClient& client = run.x.client();
                return client.windowName(client.focus()).value_or(QString()).contains(QStringLiteral("3D LUT"));
            },
            20000))
            << "the save dialog did not take the keyboard's focus within 20 s";
        // The name offered, the profile's with ".cube", is the user's table: replaced, Yes.
        run.x.Tool({"key", "Return"});
        const auto [asked, shownAsked] = run.reader->waitForText(
            [&](const QString& t) { return t.contains(table + QStringLiteral(" already exists")); }, 30000);
        ASSERT_TRUE(asked) << "the dialog did not ask whether to replace " << table.toStdString() << "; shown:\n"
                           << shownAsked.join('\n').toStdString();
        run.x.Tool({"key", "y"});

        const QString reason = QStringLiteral("Unexpected error exporting 3D lut file!\nThe profile %1 cannot be the "
                                              "display profile: %2")
                                   .arg(root + QStringLiteral("/data/icc/") + QString::fromLatin1(c.file),
                                        QString::fromStdString(c.why));
        const auto [told, shown] =
            run.reader->waitForText([&](const QString& t) { return t.contains(reason); }, 120000);
        EXPECT_TRUE(told) << "no word of the profile and why within 120 s; shown:\n"
                          << shown.join('\n').toStdString() << "\noutput:\n" << run.output();
        const auto alert = WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 30000);
        ASSERT_TRUE(alert.has_value()) << "no alert shown";
        run.x.Click(*alert, 492 + 44, 266 + 10); // OK
        ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, kAlertSize); }, 30000)) << "OK did not close the alert";

        EXPECT_FALSE(ReadAll(run.fresh.messages()).contains(QStringLiteral("saved"))) << ReadAll(run.fresh.messages()).toStdString();
        const QString chosen = root + QStringLiteral("/Documents/") + table;
        EXPECT_EQ(QFileInfo(chosen).isSymLink(), c.linked) << table.toStdString();
        EXPECT_EQ(Bytes(chosen), own) << table.toStdString() << " was changed";
    }
    // Nothing was left beside the user's tables.
    for (const QString& folder : {QStringLiteral("/Documents"), QStringLiteral("/tables")})
        EXPECT_EQ(QDir(root + folder).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{})
            << folder.toStdString();
}

} // namespace
