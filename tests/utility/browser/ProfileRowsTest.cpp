/*
 * Checks what a profile browser lists and says about profile files: row flags, filters, colours,
 * texts, button states and the answers read from a file's bytes. Tests that need a file describe
 * it with a ProfileSpec, change the feature under test, write it below a temporary folder and hand
 * its path to BuildProfileRows, or an opened handle to DoTestProfile or ProfileInformationText.
 * Rows come back in the order of the paths given, so results are matched by index. The helpers for
 * colours, titles, scrolling and buttons work on plain values and touch no file. Two tests change
 * Qt's process-wide default locale and set it back at their end.
 */
#include "utility/browser/ProfileInspection.h"
#include "utility/browser/ProfileRows.h"

#include "tests/support/WindowDriver.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include <QGlyphRun>
#include <QLocale>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace ProfileBrowser;
using fixtures::sig;

namespace {

// In capitals on purpose: the maker is recognised whatever the letter case, as the lower-case
// "made by veltrano" further down also shows.
const char* kMaker = "Copyright (c) VELTRANO Inc.";

// Three domain folders and a user folder with a subfolder, under one temporary root.
struct Domains {
    // Must stay above folders: members are initialised in the order they are declared, and folders
    // takes its three paths from root. The temporary folder also outlives folders on destruction.
    fixtures::TempFolder root{"quello-rows"};
    ProfileFolders folders{root / "system", root / "local", root / "user"};
    std::string system(const std::string& n) const { return folders.system + "/" + n; }
    std::string local(const std::string& n) const { return folders.local + "/" + n; }
    std::string user(const std::string& n) const { return folders.user + "/" + n; }
};

// The other fields keep the defaults of ProfileSpec. Such a plain profile gets flag word 0 in the
// user folder and passes the display-only filter, so a test has to set only what it is about.
fixtures::ProfileSpec spec(const std::string& description)
{
    fixtures::ProfileSpec s;
    s.description = description;
    return s;
}

// A default Filters lets only display profiles through. Type 0 lifts that limit, so a test of
// another filter is not disturbed by the class of its profiles.
Filters allFilters()
{
    Filters f;
    f.type = 0;
    return f;
}

// Each profile has one feature that raises one flag, and the exact flag word is compared, so a
// stray second flag fails too. The files lie in the user folder because the system and local
// folders would add kFlagProtected to every row.
TEST(ProfileRows, FlagWordOfEachKindOfProfile)
{
    Domains d;
    struct Case {
        const char* file;
        fixtures::ProfileSpec spec;
        uint64_t flags;
        bool italic;
    };
    // Works on its own copy of the plain spec, which lets each table entry state its one
    // difference inline. The change parameter is generic because every lambda has its own type.
    auto with = [](const char* desc, auto change) {
        fixtures::ProfileSpec s = spec(desc);
        change(s);
        return s;
    };
    // Three flags come from different places than the tags: sRGB-copy.icc is protected by its file
    // name, studio.icc gets kFlagRLS from the "_low" ending of its description, and only that row
    // is italic.
    const std::vector<Case> cases = {
        {"plain.icc", spec("Plain"), 0, false},
        {"curves.icc", with("Curves", [](auto& s) { s.rawTags = {{sig("vcgt"), fixtures::rawTag("vcgt")}}; }), kFlagHasLUT, false},
        {"maker.icc", with("Maker", [](auto& s) { s.copyright = kMaker; }), kFlagVeltrano, false},
        {"tuned.icc", with("Tuned", [](auto& s) { s.rawTags = {{sig("VT01"), fixtures::rawTag("VT01")}}; }), kFlagBrisal, false},
        {"table.icc", with("Table", [](auto& s) { s.rawTags = {{sig("A2B0"), fixtures::rawTag("A2B0")}}; }), kFlagHas3DLut, false},
        {"ms.icc", with("Windows", [](auto& s) { s.platform = sig("MSFT"); }), kFlagCrossPlatform, false},
        {"sRGB-copy.icc", spec("Standard"), kFlagProtected, false},
        {"studio.icc", spec("Studio_low"), kFlagRLS, true},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(fixtures::writeProfile(d.user(c.file), c.spec));

    // The empty last argument stands for no known display profile, so no row may be bold and
    // displayProfileIndex stays unset.
    const ProfileRows rows = BuildProfileRows(paths, allFilters(), d.folders, {});
    // An ASSERT, since the loop below indexes the rows by case number and would read past the end
    // of a shorter list.
    ASSERT_EQ(rows.rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows.rows[i].flags, cases[i].flags) << cases[i].file;
        EXPECT_EQ(rows.rows[i].italic, cases[i].italic) << cases[i].file;
        EXPECT_FALSE(rows.rows[i].bold) << cases[i].file;
        EXPECT_EQ(rows.rows[i].path, paths[i]);
    }
    EXPECT_FALSE(rows.displayProfileIndex);
}

// The two descriptions differ only in letter case, so a match by name alone takes both rows and
// the path has to decide between them.
TEST(ProfileRows, TheDisplayProfileIsMarkedByNameAndPath)
{
    Domains d;
    const std::string a = fixtures::writeProfile(d.user("a.icc"), spec("Office_med"));
    const std::string b = fixtures::writeProfile(d.local("b.icc"), spec("office_MED"));
    // With the display's file known, only the row of that file is bold.
    DisplayProfileRef display{true, "Office_med", b};
    ProfileRows rows = BuildProfileRows({a, b}, allFilters(), d.folders, display);
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_FALSE(rows.rows[0].bold);
    EXPECT_TRUE(rows.rows[1].bold);
    // kFlagRLS shows that the "_MED" ending counts in capitals as well. kFlagProtected comes from
    // the local folder, not from the profile.
    EXPECT_EQ(rows.rows[1].flags, kFlagCurrentDisplay | kFlagRLS | kFlagProtected);
    EXPECT_EQ(rows.displayProfileIndex, 1);
    // Without a file both match, and the later row is the display's.
    display.path.clear();
    // Row 0 matches first and row 1 matches after it, so the index ends at 1 while both rows stay
    // bold.
    rows = BuildProfileRows({a, b}, allFilters(), d.folders, display);
    EXPECT_TRUE(rows.rows[0].bold && rows.rows[1].bold);
    EXPECT_EQ(rows.displayProfileIndex, 1);
}

// Each path is there to be dropped by at least one filter, and the expected lists keep the order
// of paths. The lists hold descriptions, not file names.
TEST(ProfileRows, FiltersKeepOnlyWhatPasses)
{
    Domains d;
    fixtures::ProfileSpec maker = spec("Maker Display");
    maker.copyright = kMaker;
    fixtures::ProfileSpec tablet = spec("Tablet");
    tablet.rawTags = {{sig("VT04"), fixtures::rawTag("VT04")}};
    fixtures::ProfileSpec printer = spec("RGB Printer");
    printer.deviceClass = sig("prtr");
    fixtures::ProfileSpec cmyk = spec("CMYK Press");
    cmyk.cmyk = true;
    cmyk.deviceClass = sig("prtr");
    const std::vector<std::string> paths = {
        fixtures::writeProfile(d.system("sys.icc"), spec("My ABC profile")),
        fixtures::writeProfile(d.local("maker.icc"), maker),
        fixtures::writeProfile(d.user("tablet.icc"), tablet),
        fixtures::writeProfile(d.user("printer.icc"), printer),
        fixtures::writeProfile(d.user("cmyk.icc"), cmyk),
        fixtures::writeProfile(d.user("sub/nested.icc"), spec("a b c")),
    };
    // Builds the rows afresh for every filter and keeps only their names, so a failure prints
    // which profiles were kept or lost.
    auto names = [&](Filters f) {
        std::vector<std::string> out;
        for (const ProfileRow& r : BuildProfileRows(paths, f, d.folders, {}).rows)
            out.push_back(r.name.toStdString());
        return out;
    };
    using V = std::vector<std::string>;
    // The tablet profile keeps the default device class but is still left out here: its VT04 tag
    // takes it out of the display class and puts it under type 3.
    Filters f;
    EXPECT_EQ(names(f), (V{"My ABC profile", "Maker Display", "a b c"})) << "display only";
    f.type = 0;
    EXPECT_EQ(names(f), (V{"My ABC profile", "Maker Display", "Tablet", "RGB Printer", "a b c"})) << "CMYK never";
    // Both printer files have the class 'prtr', yet only the RGB one is listed, because CMYK is
    // dropped whatever type is asked for.
    f.type = 2;
    EXPECT_EQ(names(f), (V{"RGB Printer"}));
    f.type = 3;
    EXPECT_EQ(names(f), (V{"Tablet"}));
    f = allFilters();
    // Domains 1, 2 and 3 select the system, local and user folder. The file must lie directly in
    // the folder, which is why "a b c" from user/sub is in none of the three lists.
    f.domain = 1;
    EXPECT_EQ(names(f), (V{"My ABC profile"}));
    f.domain = 2;
    EXPECT_EQ(names(f), (V{"Maker Display"}));
    f.domain = 3;
    EXPECT_EQ(names(f), (V{"Tablet", "RGB Printer"})) << "a subfolder passes All Domains only";
    // A domain number that stands for no folder gives an empty list. It does not fall back to
    // showing everything.
    f.domain = 7;
    EXPECT_EQ(names(f), V{});
    f = allFilters();
    f.creator = 1;
    EXPECT_EQ(names(f), (V{"Maker Display"}));
    f.creator = 2;
    EXPECT_EQ(names(f), (V{"My ABC profile", "Tablet", "RGB Printer", "a b c"}));
    f = allFilters();
    // Letter case is ignored but spaces count: "abc" is found in "My ABC profile" and not in "a b
    // c".
    f.name = "abc";
    EXPECT_EQ(names(f), (V{"My ABC profile"}));
}

TEST(ProfileRows, AFileThatIsNoProfileIsNotListedUnderAnyFilter)
{
    Domains d;
    const std::vector<uint8_t> whole = fixtures::makeProfile(spec("Whole"));
    // Sixty bytes end inside the 128-byte header that every ICC profile starts with.
    fixtures::writeBytes(d.user("short.icc"), std::vector<uint8_t>(whole.begin(), whole.begin() + 60));
    // Long enough for a header and a tag table, but it holds only spaces, so the 'acsp' mark that
    // a profile header needs is not there.
    fixtures::writeBytes(d.user("junk.icc"), std::vector<uint8_t>(300, 0x20));
    fixtures::writeProfile(d.user("real.icc"), spec("Real"));
    const std::vector<std::string> paths = {d.user("short.icc"), d.user("junk.icc"), d.user("real.icc")};

    Filters maker = allFilters();
    maker.creator = 1;
    Filters others = allFilters();
    others.creator = 2;
    Filters named = allFilters();
    named.name = "junk";
    // The loop proves only absence, and an empty list passes it. The check after the loop shows
    // that the real profile is listed and the files are not simply all dropped.
    for (const Filters& f : {Filters{}, allFilters(), maker, others, named}) {
        const ProfileRows rows = BuildProfileRows(paths, f, d.folders, {});
        for (const ProfileRow& row : rows.rows) {
            EXPECT_NE(row.path, d.user("junk.icc"));
            EXPECT_NE(row.path, d.user("short.icc"));
            EXPECT_NE(row.dateText, "(\?\?\?)");
        }
    }
    const ProfileRows all = BuildProfileRows(paths, allFilters(), d.folders, {});
    ASSERT_EQ(all.rows.size(), 1u);
    EXPECT_EQ(all.rows[0].name, "Real");
}

// Protection follows from the folder or from the file name alone. The description is "x" in every
// case, so it cannot play a part.
TEST(ProfileRows, ProtectionRule)
{
    Domains d;
    struct Case {
        std::string path;
        bool protectedProfile;
    };
    // In the user folder the name must start with "srgb" in any letter case, as "mysrgb.icc"
    // shows, or with "Adobe", or have enough parts between hyphens. Five hyphens make six parts
    // and protect; four make five and do not.
    const std::vector<Case> cases = {
        {d.system("any.icc"), true},
        {d.local("any.icc"), true},
        {d.user("any.icc"), false},            // the user's folder protects nothing
        {d.local("sub/any.icc"), false},       // a subfolder is no domain folder
        {d.user("srgb-test.icc"), true},
        {d.user("SRGBfoo.icm"), true},
        {d.user("AdobeStuff.icc"), true},
        {d.user("mysrgb.icc"), false},
        {d.user("a-b-c-d-e-f.icc"), true},     // six parts
        {d.user("a-b-c-d-e.icc"), false},      // five parts
    };
    for (const Case& c : cases) {
        // The file has to exist before the question is asked, because a path without a file is not
        // protected.
        fixtures::writeProfile(c.path, spec("x"));
        EXPECT_EQ(IsProtectedProfile(c.path, d.folders), c.protectedProfile) << c.path;
    }
    // The same folder protected any.icc above. Only the missing file makes the difference.
    EXPECT_FALSE(IsProtectedProfile(d.system("gone.icc"), d.folders));
}

// Several marks can apply to one row, so the cases also fix which wins: yellow for a set member
// comes before orange, orange before red and before purple. With no mark that applies, even rows
// are white and odd rows striped.
TEST(ProfileRows, RowColoursFollowTheFlagsAndMarks)
{
    const QColor yellow(255, 255, 176), orange(255, 198, 138), red(255, 96, 96), blue(0, 192, 255),
        purple(198, 138, 255), white(255, 255, 255), stripe(243, 246, 250);
    // Without flags the row stands for the empty area below the list, which has only the stripe
    // pattern.
    struct Case {
        std::optional<uint64_t> flags;
        int row;
        MarkOptions marks;
        QColor colour;
    };
    // The fields are filled by position: protected, cross platform, 3D table, no calibration
    // table. These are the P, X, 3 and L of the special keys legend, and a new field in
    // MarkOptions must not be put between them.
    const MarkOptions none, p{true}, x{false, true}, px{true, true}, three{false, false, true}, l{false, false, false, true},
        pl{true, false, false, true};
    const Case cases[] = {
        {kFlagRLSSetMember, 1, none, yellow},
        {kFlagRLSSetMember | kFlagProtected, 0, p, yellow},
        {kFlagProtected | kFlagCrossPlatform, 0, px, orange},
        {kFlagProtected | kFlagCrossPlatform, 0, x, red},
        {kFlagHas3DLut | kFlagHasLUT, 0, three, blue},
        {kFlagProtected, 0, l, purple},
        {kFlagProtected, 0, pl, orange},
        {kFlagCurrentDisplay | kFlagRLS | kFlagVeltrano | kFlagBrisal, 0, none, white},
        {kFlagHasLUT, 1, l, stripe},
        {std::nullopt, 2, pl, white},      // below the last row no flag applies
        {std::nullopt, 3, pl, stripe},
    };
    // 9999 appears only in the failure message, in place of flags that are not set.
    for (const Case& c : cases)
        EXPECT_EQ(RowBackground(c.flags, c.row, c.marks), c.colour) << (c.flags ? *c.flags : 9999) << " row " << c.row;
}

TEST(ProfileRows, CountTitleAndScrollTexts)
{
    EXPECT_EQ(NumProfilesText(1, true), "1 profile");
    EXPECT_EQ(NumProfilesText(12, true), "12 profiles");
    // The second argument switches the text on. When it is false the count does not matter.
    EXPECT_EQ(NumProfilesText(1, false), "");
    const QString base = QStringLiteral("Veltrano Profile Management [Studio]");
    // The first switch adds the profile name, the second the screen number. A missing name gives
    // the question-mark text only when the name is switched on, and screen 0 is written like any
    // other number.
    EXPECT_EQ(WindowTitle("Studio", false, QString("Office"), false, 1), base);
    EXPECT_EQ(WindowTitle("Studio", true, QString("Office"), false, 1), base + " (Office)");
    EXPECT_EQ(WindowTitle("Studio", true, std::nullopt, true, 1), base + " (? No display profile found ?) <1>");
    EXPECT_EQ(WindowTitle("Studio", false, std::nullopt, true, 0), base + " <0>");
    // 20 visible rows of 24 in a 480 high list.
    EXPECT_EQ(FirstVisibleRowFor(35, 480, 24), 25);
    EXPECT_EQ(FirstVisibleRowFor(4, 480, 24), 0);
    EXPECT_EQ(FirstVisibleRowFor(35, 320, 24), 29); // 13 rows: half is 6
}

// Compares the whole text, so the order of the lines, the bullets and the final line break are
// fixed as well.
TEST(ProfileRows, InformationPanelOfARoomLightProfile)
{
    fixtures::TempFolder dir;
    fixtures::ProfileSpec s = spec("Studio_low");
    s.copyright = kMaker;
    s.version = 4.3;
    s.rawTags = {{sig("vcgt"), fixtures::rawTag("vcgt")}, {sig("VT01"), fixtures::rawTag("VT01")}};
    const std::string path = fixtures::writeProfile(dir / "studio_low.icc", s);
    const auto profile = UtilityProfiles::ProfileHandle::open(path);
    double seconds = 0;
    // The date text depends on the locale, so the expected text is built from this result and not
    // from a fixed string. The second argument receives the time in seconds.
    const QString date = ProfileCreationDateTime(profile, seconds);
    EXPECT_GT(seconds, 0);
    // The caller passes flags and size; the size printed is this 1234 and not the length of the
    // file on disk.
    const uint64_t flags = kFlagHasLUT | kFlagVeltrano | kFlagRLS | kFlagBrisal | kFlagCurrentDisplay;
    const QString expected = QStringLiteral("Studio_low (current display profile)\n\n"
                                            "  \u2022 Veltrano Quello profile\n"
                                            "  \u2022 Copyright (c) VELTRANO Inc.\n"
                                            "  \u2022 Brisal Adjustments\n"
                                            "  \u2022 ICCv 4.3, created ") +
                             date + QStringLiteral(", 1234 bytes\n"
                                                   "  \u2022 Has matrix\n"
                                                   "  \u2022 Has calibration look-up tables\n"
                                                   "  \u2022 Room Light Switching profile\n");
    EXPECT_EQ(ProfileInformationText(profile, flags, 1234), expected);

    fixtures::ProfileSpec bare = spec("Bare");
    // For this CMYK profile the line that said "Has matrix" has nothing to say, but its bullet and
    // space are still written.
    bare.cmyk = true;
    bare.created.reset();
    const auto other = UtilityProfiles::ProfileHandle::open(fixtures::writeProfile(dir / "bare.icc", bare));
    const QString text = ProfileInformationText(other, 0, 7);
    EXPECT_TRUE(text.contains(QStringLiteral(", created(\?\?\?), 7 bytes\n  \u2022 \n  \u2022 No calibration look-up tables\n")))
        << text.toStdString();
}

// The version is a number the user reads: "#.0" in the user's number format, as the
// rest of the screen writes decimals.
TEST(ProfileRows, TheVersionLineFollowsTheUsersDecimalSeparator)
{
    // One open handle serves all three languages: the number is formatted at each call with the
    // default locale of that moment, so nothing has to be opened again.
    fixtures::TempFolder dir;
    fixtures::ProfileSpec s = spec("Studio");
    s.version = 4.3;
    const auto profile = UtilityProfiles::ProfileHandle::open(fixtures::writeProfile(dir / "studio.icc", s));
    struct Case {
        QLocale locale;
        const char* version;
    };
    const Case cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "ICCv 4.3, "},
                          {QLocale(QLocale::German, QLocale::Germany), "ICCv 4,3, "},
                          {QLocale(QLocale::Turkish, QLocale::Turkey), "ICCv 4,3, "}};
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        const QString text = ProfileInformationText(profile, 0, 10);
        EXPECT_TRUE(text.contains(QString::fromUtf8("  \u2022 ") + QLatin1String(c.version)))
            << c.locale.name().toStdString() << ": " << text.toStdString();
    }
    // The default locale belongs to the whole process. Left at Turkish, it would change the
    // decimals and dates that later tests compare.
    QLocale::setDefault(QLocale::c());
}

// Where the session's language is set right to left, the information line keeps
// the order it is written in: the toolkit draws the line left to right (the
// utility's words are English), and without help an Arabic date drew the size
// after it into itself ("created 3268 ,ص 1:16 ,2019/6/27 bytes"). The figures are
// written with the digits 0 to 9 and the language's decimal mark, as the analysis
// program's report writes them.
TEST(ProfileRows, InArabicAndPersianTheInformationLineReadsInItsOrder)
{
    testsupport::ensureApplication(); // fonts, for the line's layout
    fixtures::TempFolder dir;
    fixtures::ProfileSpec s = spec("Studio");
    s.version = 2.2;
    s.created = fixtures::Date{2019, 6, 27, 13, 16, 0};
    const auto profile = UtilityProfiles::ProfileHandle::open(fixtures::writeProfile(dir / "studio.icc", s));
    // The Unicode marks "first strong isolate" and "pop directional isolate". Text between them is
    // ordered by itself and cannot pull its neighbours into its own direction.
    const QChar fsi(0x2068), pdi(0x2069);
    struct Case {
        QLocale locale;
        bool dateIsolated; // the date holds text set right to left
    };
    // The version number is isolated in both languages. The date is isolated only where it holds
    // right-to-left text, which the Persian one does not.
    const Case cases[] = {{QLocale(QLocale::Arabic, QLocale::Egypt), true},
                          {QLocale(QLocale::Persian, QLocale::Iran), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        double seconds = 0;
        const QString date = ProfileCreationDateTime(profile, seconds);
        // Looks for year, day and minutes only. The hour is left out because a language may write
        // 13:16 as 1:16.
        EXPECT_TRUE(date.contains(QStringLiteral("2019")) && date.contains(QStringLiteral("27")) &&
                    date.contains(QStringLiteral(":16")))
            << "the date's figures in the digits 0 to 9: " << date.toStdString();
        const QString text = ProfileInformationText(profile, 0, 3268);
        QString line;
        for (const QString& l : text.split(u'\n'))
            if (l.contains(QStringLiteral("ICCv")))
                line = l;
        const QString shownDate = c.dateIsolated ? fsi + date + pdi : date;
        // U+066B is the Arabic decimal mark, so the version reads 2, mark, 2 between its isolates.
        // The string holds the reading order; where the parts land on the screen is tested below.
        EXPECT_EQ(line.toStdString(), (QStringLiteral("  \u2022 ICCv ") + fsi + QStringLiteral("2\u066B2") + pdi +
                                       QStringLiteral(", created ") + shownDate + QStringLiteral(", 3268 bytes"))
                                          .toStdString());

        // As the label draws it, left to right: every part stands where it is read.
        QTextLayout layout(line);
        QTextOption option;
        // Fixes the base direction. Otherwise the layout could choose it from the text or the
        // language, and the result would not be that of the label.
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine row = layout.createLine();
        // Far wider than the text, so that the whole line fits in this one QTextLine and positions
        // can be compared from left to right.
        row.setLineWidth(100000);
        layout.endLayout();
        // Gives the box that a part covers when drawn. A part can be split into several glyph
        // runs, for example where the direction or the font changes, so their boxes are united.
        const auto drawn = [&](const QString& part) {
            const int at = line.indexOf(part);
            QRectF box;
            for (const QGlyphRun& run : layout.glyphRuns(at, part.size()))
                box |= run.boundingRect();
            return box;
        };
        const QString parts[] = {QStringLiteral("ICCv"), QStringLiteral("created"), date, QStringLiteral("3268"),
                                 QStringLiteral("bytes")};
        // Compares each part with the next one in reading order. Five parts give four pairs.
        for (int k = 0; k + 1 < 5; ++k) {
            const QRectF before = drawn(parts[k]), after = drawn(parts[k + 1]);
            // An empty box means that nothing was drawn for the part, and its position would make
            // the comparison below meaningless.
            ASSERT_FALSE(before.isEmpty() || after.isEmpty());
            // The 0.5 lets neighbouring glyph boxes overlap slightly without counting as a wrong
            // order.
            EXPECT_LE(before.right(), after.left() + 0.5)
                << parts[k].toStdString() << " is not drawn before " << parts[k + 1].toStdString();
        }
    }
    QLocale::setDefault(QLocale::c());
}

// The colours named for L, 3, P and X must agree with those RowBackground gives for the same
// marks, which the row colour test fixes.
TEST(ProfileRows, SpecialKeysLegend)
{
    EXPECT_EQ(SpecialKeysLegendText(),
              "\tL\tProfiles with no calibration LUTs highlighted purple\n"
              "\t3\t3D LUT profiles highlighted blue\n"
              "\tP\tProtected profiles highlighted orange\n"
              "\tX\tCross platform profiles highlighted red\n\n"
              "\tF\tFull paths shown below profile list\n"
              "\tD\tDisplay profile name shown in window title\n"
              "\tS\tScreen number shown in window title\n\n"
              "\t?\tShow Special Key descriptions in Profile Information area");
}

TEST(ProfileRows, ButtonStates)
{
    // The field asked tells whether the question "is it running" may be put at all.
    // ButtonStatesFor gets it as a callback and leaves it alone when the answer cannot change a
    // button.
    struct Case {
        SelectionFlags s;
        bool running;
        ButtonStates expected;
        bool asked;
    };
    //                                              set    rename remove show   dup    export
    const Case cases[] = {
        {{}, false, {true, true, true, true, true, true}, true},
        {{true}, false, {false, false, false, true, true, true}, false},
        {{false, false, true}, false, {true, false, false, true, false, true}, true},
        {{false, true, false, true}, false, {true, false, false, true, false, true}, true},
        {{false, true}, false, {true, false, true, true, false, true}, true},
        {{}, true, {false, true, true, true, true, true}, true},
        // Another display's profile: set here, renamed and copied, but not deleted.
        {{false, false, false, false, true}, false, {true, true, false, true, true, true}, true},
        {{false, false, true, false, true}, false, {true, false, false, true, false, true}, true},
    };
    // The flags are given by position. The first one alone blocks set, rename and remove, so the
    // callback is not needed there. In the other cases it is called, and a true answer blocks only
    // set.
    for (const Case& c : cases) {
        bool asked = false;
        const ButtonStates b = ButtonStatesFor(c.s, [&] {
            asked = true;
            return c.running;
        });
        EXPECT_EQ(b, c.expected);
        EXPECT_EQ(asked, c.asked);
    }
}

// Every answer is read from a real file that is written and opened again, so the test covers the
// parsing as well as the decisions.
TEST(ProfileInspection, FourteenAnswers)
{
    fixtures::TempFolder dir;
    // Each call overwrites the same p.icc and opens a new handle, so no answer can come from an
    // earlier spec.
    auto tests = [&](fixtures::ProfileSpec s) {
        return DoTestProfile(UtilityProfiles::ProfileHandle::open(fixtures::writeProfile(dir / "p.icc", s)));
    };
    fixtures::ProfileSpec s = spec("Tablet");
    s.rawTags = {{sig("VT04"), fixtures::rawTag("VT04")}};
    ProfileTests t = tests(s);
    // The device class was left at its default, which otherwise counts as a display. The VT04 tag
    // alone turns this answer to false.
    EXPECT_FALSE(t.isDisplayClass);
    EXPECT_TRUE(t.hasVT04Tag);

    s = spec("Maker");
    s.copyright = "made by veltrano";
    s.rawTags = {{sig("vcgt"), fixtures::rawTag("vcgt")}};
    t = tests(s);
    EXPECT_TRUE(t.isVeltranoCopyright);
    EXPECT_FALSE(t.hasVT03Tag) << "no VT03 tag";
    s.rawTags.push_back({sig("VT03"), fixtures::rawTag("VT03")});
    EXPECT_TRUE(tests(s).hasVT03Tag);
    s.copyright = "Someone else";
    EXPECT_FALSE(tests(s).hasVT03Tag) << "VT03 without the maker's copyright";

    // A 'cprt' of a type that is no text never names the maker.
    s = spec("Odd");
    s.copyright = "Veltrano";
    std::vector<uint8_t> bytes = fixtures::makeProfile(s);
    // The tag table follows the 128-byte header: a big-endian count, then entries of 12 bytes from
    // byte 132, each with signature, offset and size. Entry 2, for example, starts at 132 + 24 =
    // 156.
    const uint32_t count = uint32_t(bytes[128]) << 24 | uint32_t(bytes[129]) << 16 | bytes[130] << 8 | bytes[131];
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 132 + 12 * i;
        if (std::string(bytes.begin() + long(entry), bytes.begin() + long(entry) + 4) != "cprt")
            continue;
        const std::size_t at = std::size_t(bytes[entry + 4]) << 24 | std::size_t(bytes[entry + 5]) << 16 |
                               std::size_t(bytes[entry + 6]) << 8 | bytes[entry + 7];
        // Overwrites only the type at the start of the tag's data. The word "Veltrano" is still in
        // the file, so the test fails if the text is searched without looking at the type.
        std::copy_n("XYZ ", 4, bytes.begin() + long(at));
    }
    fixtures::writeBytes(dir / "odd.icc", bytes);
    EXPECT_FALSE(DoTestProfile(UtilityProfiles::ProfileHandle::open(dir / "odd.icc")).isVeltranoCopyright);

    struct ClassCase {
        const char* cls;
        // A pointer to the one member that must be true for this class, or null for a class that
        // none of them answers to.
        bool ProfileTests::*answer;
    };
    const ClassCase classes[] = {{"scnr", &ProfileTests::isScannerClass}, {"mntr", &ProfileTests::isDisplayClass},
                                 {"prtr", &ProfileTests::isPrinterClass}, {"link", &ProfileTests::isLinkClass},
                                 {"abst", &ProfileTests::isAbstractClass}, {"spac", &ProfileTests::isColorSpaceClass},
                                 {"nmcl", &ProfileTests::isNamedColorClass}, {"zzzz", nullptr}};
    for (const ClassCase& c : classes) {
        s = spec("Class");
        // Gives the pointer back the array type of a four-letter literal, five characters with its
        // terminator. Every cls in the table must therefore have exactly four letters.
        s.deviceClass = sig(reinterpret_cast<const char(&)[5]>(*c.cls));
        t = tests(s);
        // Adding the bools counts the true ones, so a class that sets a second answer fails as
        // well.
        int count = t.isScannerClass + t.isDisplayClass + t.isPrinterClass + t.isLinkClass + t.isAbstractClass +
                    t.isColorSpaceClass + t.isNamedColorClass;
        EXPECT_EQ(count, c.answer ? 1 : 0) << c.cls;
        if (c.answer) {
            EXPECT_TRUE(t.*(c.answer)) << c.cls;
        }
    }
}

TEST(ProfileInspection, SignatureHelpers)
{
    EXPECT_EQ(GetStringFrom4ByteInteger(int64_t(sig("MSFT"))), "MSFT");
    EXPECT_EQ(GetStringFrom4ByteInteger(0).size(), 4);
    // Only the low 32 bits count: the leading 1 is dropped and 4D 53 46 54 are the letters M, S,
    // F, T.
    EXPECT_EQ(GetStringFrom4ByteInteger(0x1'4D534654LL), "MSFT");
    EXPECT_EQ(SwapInt32BigToHost(0x01020304u), 0x04030201u);
    EXPECT_EQ(SwapOSTypeBigToHost("abcd"), "dcba");
    // The literal is cut after each \x00 because a hex escape would take the following A or B as
    // another digit. The length is given because the text would otherwise end at its first zero
    // byte.
    const QByteArray mixed("\x00" "A" "\x00" "B" "rest", 8);
    EXPECT_EQ(GetFixedDateTimeFromMixedString(mixed, "ENU"), "ABrest");
}

} // namespace
