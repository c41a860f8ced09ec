// Reference data lines and files.
#include "analysis/measure/ReferenceData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A line is a label of letters, digits or underscores and three numbers, each split off by one
// tab. A number may have a minus and a point after its first digit, so "5." passes while "+5",
// ".5", "1e3" and "1,5" do not. A blank in the label or at the end refuses the line.
TEST(MeasureReferenceData, LineCheck)
{
    const struct {
        const char* line;
        bool accepted;
        double L;
    } cases[] = {
        {"Red\t50.5\t-20\t10", true, 50.5},
        {"12\t40\t0\t0", true, 40},
        {"Deep_Blue_2\t30.25\t8\t-42.5", true, 30.25},
        {"Red\t5.\t0\t0", true, 5},
        {"Deep Blue\t30.25\t8\t-42.5", false, 0},
        {"Red\t+5\t0\t0", false, 0},
        {"Red\t.5\t0\t0", false, 0},
        {"Red\t50\t0\t0 ", false, 0},
        {"Red\t1e3\t0\t0", false, 0},
        {"Red\t1,5\t0\t0", false, 0},
        // Fields are split at tabs, so blanks between them are refused too.
        {"Red 50 0 0", false, 0},
        {"   ", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReferenceData::IsReferenceLine(QString::fromUtf8(c.line)), c.accepted) << c.line;
        const ReferenceData::Entries e = ReferenceData::Parse(QString::fromUtf8(c.line));
        // Parse has to judge a single line just as IsReferenceLine does. A line of blanks counts
        // as bad, not as empty.
        EXPECT_EQ(e.badLine, !c.accepted) << c.line;
        if (c.accepted) {
            ASSERT_EQ(e.labs.size(), 1u);
            EXPECT_DOUBLE_EQ(e.labs[0].L, c.L) << c.line;
        }
    }
}

TEST(MeasureReferenceData, EmptyLinesAreSkippedAndABadLineStopsTheFile)
{
    // The carriage returns have to go before the check, or "3\r" would be refused like any number
    // with something after it.
    const ReferenceData::Entries ok = ReferenceData::Parse("\r\nA\t1\t2\t3\r\n\r\nB\t4\t5\t6\r\n\r\n");
    EXPECT_FALSE(ok.badLine);
    EXPECT_EQ(ok.names, (std::vector<QString>{"A", "B"}));
    EXPECT_DOUBLE_EQ(ok.labs[1].b, 6);

    // The third line has blanks for tabs. Parsing stops there: A and B are kept, and D is never
    // reached although it is well formed.
    const ReferenceData::Entries bad = ReferenceData::Parse("A\t1\t2\t3\nB\t4\t5\t6\nC 7 8 9\nD\t1\t1\t1\n");
    EXPECT_TRUE(bad.badLine);
    EXPECT_EQ(bad.names.size(), 2u);

    EXPECT_TRUE(ReferenceData::Parse("\n\n").names.empty());
    EXPECT_FALSE(ReferenceData::Parse("\n\n").badLine);
}

TEST(MeasureReferenceData, TheShippedSetsReadCleanly)
{
    // The test needs QUELLO_SOURCE_DIR to name the source folder.
    const QString folder = QString::fromLocal8Bit(qgetenv("QUELLO_SOURCE_DIR")) + "/analysis/measure/data";
    QStringList names;
    ASSERT_TRUE(ReferenceData::ListReferenceFiles(folder, names));
    // Without this an empty folder would pass, since the loop would check nothing.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const ReferenceData::Entries e = ReferenceData::Parse(QString::fromUtf8(file.readAll()));
        EXPECT_FALSE(e.badLine) << name.toStdString();
        EXPECT_FALSE(e.names.empty()) << name.toStdString();
    }
    QStringList none;
    // A missing folder is reported as a failure and not as an empty list.
    EXPECT_FALSE(ReferenceData::ListReferenceFiles(folder + "/missing", none));
}
