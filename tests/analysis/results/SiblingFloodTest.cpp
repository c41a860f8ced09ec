// A results document of 4 MB made of some 200,000 sibling elements, chosen with
// Show Previous, must read as quickly as any other document of its size.
#include "analysis/results/ReportFill.h"
#include "analysis/results/ResultsFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ctime>

namespace {

constexpr int kSiblings = 200000;

// The reader's own work is measured in processor time of this thread: wall time
// on a machine busy with other builds and tests would count their work too.
// A reader that is quadratic in the number of siblings needs minutes of it for
// 200,000 siblings; a linear one needs well under kLimitMicroseconds in the
// sanitizer build. Ten times the siblings may take at most kGrowth times as long:
// a quadratic reader takes some hundred times as long.
//
// Even processor time grows when other processes share the core's caches and its
// hyperthread sibling, and load comes and goes: both sizes are read in turns, up to
// kAttempts times, and the fastest read of each counts, as the reader's own cost. A
// read past kGiveUpMicroseconds is no linear reader's, loaded or not: no more turns.
constexpr std::int64_t kLimitMicroseconds = 10 * 1000 * 1000;
constexpr std::int64_t kGiveUpMicroseconds = 3 * kLimitMicroseconds;
constexpr std::int64_t kGrowth = 30;
constexpr int kAttempts = 6;

std::int64_t threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// Counts the uniformity cells the fill hands on; the other sections stay empty.
class CountingSections : public ReportSections {
public:
    void FillGamut(XYZColor, XYZColor, XYZColor, XYZColor, XYZColor) override {}
    void FillTone(const std::vector<XYZColor>&, const QString&, double) override {}
    void FillContrast(const std::vector<XYZColor>&, const std::vector<XYZColor>&) override {}
    void FillOSD(const std::vector<QString>&, const std::vector<XYZColor>&, const std::vector<XYZColor>&) override {}
    void FillUniformity(const QString&, const std::vector<XYZColor>& cells, bool) override
    {
        cellCounts.push_back(cells.size());
    }
    void FillColorAccuracy(const std::vector<QString>&, const std::vector<Types::LabColor>&,
                           const std::vector<Types::LabColor>&, const std::vector<double>&, double, double, double,
                           const std::vector<std::int64_t>&) override
    {
    }
    void FillMonitorRating() override {}

    std::vector<std::size_t> cellCounts;
};

// One uniformity level whose cells are the siblings: <lum>10;20;300</lum> each
// time, or each under a name of its own (lum0, lum1 ... in base 36).
QByteArray siblingDocument(bool sameName, int siblings)
{
    QByteArray xml = "<Tarsel><Version>2</Version><uniformity><bright>";
    xml.reserve(static_cast<int>(kMaxResultsFileBytes));
    for (int i = 0; i < siblings; ++i) {
        if (sameName) {
            xml += "<lum>10;20;300</lum>";
        } else {
            const QByteArray name = "lum" + QByteArray::number(i, 36);
            xml += '<' + name + ">1</" + name + '>';
        }
    }
    xml += "</bright></uniformity></Tarsel>";
    return xml;
}

// Reads the document from a file as Show Previous does and fills a report from
// it; answers the processor time used, or -1 when the fill did not see every
// sibling as a cell of its own (in both uniformity passes).
std::int64_t readAndFill(const QString& path, const QByteArray& xml, int siblings)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size())
            return -1;
    }
    const std::int64_t start = threadCpuMicroseconds();
    const LoadedResults loaded = LoadResultsFile(path);
    if (!loaded.ok())
        return -1;
    ReportContent content;
    CountingSections sections;
    ReportFill(content, sections).FillAll(loaded.root, FillFlags::all());
    const std::int64_t used = threadCpuMicroseconds() - start;
    const std::vector<std::size_t> everyCell(2, static_cast<std::size_t>(siblings));
    return sections.cellCounts == everyCell ? used : -1;
}

TEST(ResultsReader, TwoHundredThousandSiblingsReadInLinearTime)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("flood.xml"));
    for (const bool sameName : {false, true}) {
        const char* what = sameName ? "all names the same" : "all names different";
        const QByteArray full = siblingDocument(sameName, kSiblings);
        ASSERT_GT(full.size(), 3800 * 1000) << what;
        ASSERT_LE(static_cast<std::size_t>(full.size()), kMaxResultsFileBytes) << what;

        const QByteArray small = siblingDocument(sameName, kSiblings / 10);
        std::int64_t tenth = std::numeric_limits<std::int64_t>::max();
        std::int64_t used = std::numeric_limits<std::int64_t>::max();
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::int64_t fewer = readAndFill(path, small, kSiblings / 10);
            ASSERT_GE(fewer, 0) << what << ": a tenth of the siblings were not all read";
            const std::int64_t all = readAndFill(path, full, kSiblings);
            ASSERT_GE(all, 0) << what << ": the siblings were not all read";
            tenth = std::min(tenth, fewer);
            used = std::min(used, all);
            if (all > kGiveUpMicroseconds ||
                (used < kLimitMicroseconds && used < kGrowth * std::max<std::int64_t>(tenth, 1000)))
                break;
        }
        EXPECT_LT(used, kLimitMicroseconds) << what << ": read and filled in " << used / 1000 << " ms of processor time";
        EXPECT_LT(used, kGrowth * std::max<std::int64_t>(tenth, 1000))
            << what << ": " << kSiblings / 10 << " siblings took " << tenth / 1000 << " ms, " << kSiblings << " took "
            << used / 1000 << " ms";
    }
}

} // namespace
