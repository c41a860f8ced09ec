// A table's rows handed in in any order, from any thread, some of a length of their own,
// reach the file whole and in file order; and the file takes the first rows before the
// last are in.

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/files/FileReplace.h"
#include "engine/lut/CubeRowStream.h"

namespace {

constexpr size_t kUsualRow = 1755;
constexpr int kRows = 400;

// Row r's bytes: the usual length, or where r is one of `apart` a length of its own,
// longer (a sign) or much shorter ("nan").
std::string rowBytes(int r, const std::vector<int>& apart, bool allApart) {
    const bool own = allApart || std::find(apart.begin(), apart.end(), r) != apart.end();
    std::string row(!own ? kUsualRow : r % 2 ? size_t(4 + r % 5) : kUsualRow + size_t(r % 7) + 1, char('a' + r % 26));
    row.back() = '\n';
    return row;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CubeRowStream, RowsInAnyOrderReachTheFileInFileOrder) {
    struct Case {
        const char* name;
        std::vector<int> apart;   // rows of a length of their own
        bool allApart;
        int threads;
        bool shuffled;
        // Runs of rows [first, end) handed in before the others, in this order, on one
        // thread; then the rest in order.
        std::vector<std::pair<int, int>> ahead = {};
    };
    const Case cases[] = {
        {"in order, every row usual", {}, false, 1, false},
        {"in order, rows apart at the ends and side by side", {0, 1, 57, 58, 200, kRows - 1}, false, 1, false},
        {"shuffled on four threads, rows apart", {0, 3, 99, 100, 101, kRows - 1}, false, 4, true},
        // 64 KiB of usual rows is 37 of them: rows apart on either side of where one run of
        // rows ends and the next begins.
        {"shuffled on eight threads, rows apart beside every 37th", {36, 37, 73, 74, 110, 111, 369, 370}, false, 8,
         true},
        {"shuffled on four threads, every row apart", {}, true, 4, true},
        // The first 38 rows reach the file while rows 62 to 73 of the same run of 37 wait
        // for row 61; the next run's rows come in meanwhile.
        {"in order but for one late row, the next rows waiting", {}, false, 1, false,
         {{38, 61}, {62, 74}, {0, 38}, {74, 111}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("out.cube");
        const QByteArray header = "LUT_3D_SIZE 65\n";
        QByteArray expected = header;
        std::vector<std::string> rows;
        for (int r = 0; r < kRows; r++) {
            rows.push_back(rowBytes(r, c.apart, c.allApart));
            expected.append(rows.back().data(), int(rows.back().size()));
        }
        std::vector<int> order(kRows);
        for (int r = 0; r < kRows; r++)
            order[size_t(r)] = r;
        if (c.shuffled)
            std::shuffle(order.begin(), order.end(), std::mt19937(11));
        if (!c.ahead.empty()) {
            std::vector<int> first;
            for (const auto& [from, end] : c.ahead)
                for (int r = from; r < end; r++)
                    first.push_back(r);
            for (int r = 0; r < kRows; r++)
                if (std::find(first.begin(), first.end(), r) == first.end())
                    first.push_back(r);
            order = first;
        }

        trelmo::FileReplacement file(path);
        {
            trelmo::CubeRowStream stream(file, header, kRows, kUsualRow);
            std::vector<std::thread> workers;
            for (int t = 0; t < c.threads; t++)
                workers.emplace_back([&, t] {
                    for (size_t i = size_t(t); i < order.size(); i += size_t(c.threads))
                        stream.put(order[i], rows[size_t(order[i])].data(), rows[size_t(order[i])].size());
                });
            for (std::thread& w : workers)
                w.join();
            stream.finish();
        }
        ASSERT_TRUE(file.commit());
        const QByteArray got = fileBytes(path);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

// The first half of the rows, in order, is on its way to the file before the rest is
// handed in: the temporary file beside the target holds it.
TEST(CubeRowStream, TheFileTakesTheFirstRowsBeforeTheLastAreIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.cube");
    const std::string row(kUsualRow, 'r');
    trelmo::FileReplacement file(path);
    trelmo::CubeRowStream stream(file, "LUT_3D_SIZE 65\n", kRows, kUsualRow);
    for (int r = 0; r < kRows / 2; r++)
        stream.put(r, row.data(), row.size());
    const QStringList hidden = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(hidden.size(), 1) << "the temporary file beside the target";
    const qint64 onItsWay = QFileInfo(dir.filePath(hidden.front())).size();
    EXPECT_GE(onItsWay, qint64(kUsualRow) * (kRows / 2) - 64 * 1024);
    EXPECT_FALSE(QFile::exists(path));
    for (int r = kRows / 2; r < kRows; r++)
        stream.put(r, row.data(), row.size());
    stream.finish();
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(QFileInfo(path).size(), qint64(15 + kUsualRow * kRows));
}

}   // namespace
