/*
 * Checks tsk_ColorCurve, which keeps one table of points and ranges per channel and stores them as
 * XML. The file tests write a document, load it and compare points or exact bytes, and they hold
 * the in-memory path of loadDocument() and document() to the same results as a file. The remaining
 * tests edit curves directly: changing the type, swapping axes, testing direction and converting a
 * channel to tsk_BezierLut or tsk_Spline1.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/curves/tsk_ColorCurve.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, so a failed save shows up as a mismatch
    // in the comparison that follows.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT leaves this helper only; the calling test carries on. Truncate matters
    // because edited.xml and doc.xml are rewritten with contents of different lengths.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives each test its own temporary directory, which is removed with the fixture, so equal file
// names in different tests cannot collide.
class TrelmoColorCurveFiles : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

TEST_F(TrelmoColorCurveFiles, DefaultCurveHoldsOnlyItsType)
{
    tsk_ColorCurve curve;
    // Channels without points are left out of the file. Their number comes back from the type
    // alone, which is why the loaded curve still has 3.
    curve.save(path("default.xml"));
    EXPECT_EQ(readAll(path("default.xml")),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tsk_ColorCurve>\n"
                         "    <curveType>rgb</curveType>\n</tsk_ColorCurve>\n"));
    tsk_ColorCurve loaded(path("default.xml"));
    EXPECT_EQ(loaded.type(), QStringLiteral("rgb"));
    EXPECT_EQ(loaded.channels(), 3);
    EXPECT_TRUE(loaded.isEmpty());
}

// The exact bytes of a one-channel curve: the table text stands one level below its
// element and the end tag lines up with the start tag.
const char kOneChannel[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tsk_ColorCurve>\n"
    "    <curveType>rgb</curveType>\n"
    "    <gCurve>\n"
    "        <curveMode>table</curveMode>\n"
    "        <table>\n"
    "            0                         0\n"
    "            0.5                       0.25\n"
    "            1                         1\n"
    "        </table>\n"
    "        <tableParameters>\n"
    "            <numTablePoints>3</numTablePoints>\n"
    "            <xMax>1</xMax>\n"
    "            <xMin>0</xMin>\n"
    "            <yMax>1</yMax>\n"
    "            <yMin>0</yMin>\n"
    "        </tableParameters>\n"
    "    </gCurve>\n"
    "</tsk_ColorCurve>\n";

TEST_F(TrelmoColorCurveFiles, ByteExactFileThatRoundTrips)
{
    tsk_ColorCurve curve;
    // The last argument is the channel. Channel 1 of an rgb curve is written as gCurve, and the
    // ranges become the tableParameters element.
    curve.setRanges(0, 1, 0, 1, 1);
    curve.addPoint(0, 0, 1);
    curve.addPoint(0.5, 0.25, 1);
    curve.addPoint(1, 1, 1);
    curve.save(path("g.xml"));
    EXPECT_EQ(readAll(path("g.xml")), QByteArray(kOneChannel));

    tsk_ColorCurve loaded(path("g.xml"));
    ASSERT_EQ(loaded.size(1), 3);
    EXPECT_EQ(loaded.table(1)->points.value(0.5), 0.25);
    EXPECT_EQ(loaded.table(1)->xMax, 1.0);
    // Saving the loaded curve again shows that nothing is lost or reformatted on the way through
    // points and ranges.
    loaded.save(path("again.xml"));
    EXPECT_EQ(readAll(path("again.xml")), QByteArray(kOneChannel));
}

TEST_F(TrelmoColorCurveFiles, TablesThatDisagreeWithTheirCountLoadEmpty)
{
    struct Case {
        const char* from;
        const char* to;
        int expectedPoints;
    } cases[] = {
        {"<numTablePoints>3<", "<numTablePoints>4<", 0},
        {"0.5                       0.25\n", "0.5 0.25 7\n", 0},   // three numbers: skipped
        {"0.5                       0.25\n", "0.5\n", 0},          // one number: skipped
        {"<numTablePoints>3<", "<numTablePoints>2<", 0},
        {"0.5                       0.25\n", "0.5 nan\n", 0},     // not a finite number: skipped
        {"0.5                       0.25\n", "inf 0.25\n", 0},
        {"0.5                       0.25\n", "0.5 -inf\n", 0},
    };
    for (const auto& c : cases) {
        QByteArray bytes(kOneChannel);
        bytes.replace(c.from, c.to);
        writeAll(path("edited.xml"), bytes);
        tsk_ColorCurve loaded(path("edited.xml"));
        EXPECT_EQ(loaded.size(1), c.expectedPoints) << c.to;
        // The ranges are dropped together with the points; the document itself says xMax is 1.
        EXPECT_EQ(loaded.table(1)->xMax, 0.0) << c.to;
    }
    // A line of two numbers with another count that matches survives.
    QByteArray bytes(kOneChannel);
    // Skipping the three-number line leaves two points, and the count now says 2, so the table is
    // kept.
    bytes.replace("0.5                       0.25\n", "0.5 0.25 7\n").replace("<numTablePoints>3<", "<numTablePoints>2<");
    writeAll(path("edited.xml"), bytes);
    EXPECT_EQ(tsk_ColorCurve(path("edited.xml")).size(1), 2);
}

// A curve read from a document in memory is the curve its file gives, and the
// document it writes is the file's bytes.
TEST_F(TrelmoColorCurveFiles, DocumentInMemoryReadsAndWritesAsTheFile)
{
    QByteArray twoChannels(kOneChannel);
    // Channel elements of a multiChannel type are numbered from 0, so channel1Curve holds the same
    // channel that gCurve does.
    twoChannels.replace("<curveType>rgb", "<curveType>multiChannel2").replace("gCurve", "channel1Curve");
    const std::pair<const char*, QByteArray> documents[] = {
        {"one channel", QByteArray(kOneChannel)},
        {"count that disagrees", QByteArray(kOneChannel).replace("<numTablePoints>3<", "<numTablePoints>4<")},
        {"not well-formed", QByteArray(kOneChannel).replace("</gCurve>", "")},
        {"another type", twoChannels},
        {"empty", QByteArray()},
    };
    for (const auto& [what, bytes] : documents) {
        writeAll(path("doc.xml"), bytes);
        const tsk_ColorCurve fromFile(path("doc.xml"));
        // This object starts as an rgb curve with three channels, so loadDocument() has to replace
        // that state completely to match a curve constructed from the file.
        tsk_ColorCurve fromMemory;
        fromMemory.loadDocument(bytes);
        EXPECT_EQ(fromMemory.type(), fromFile.type()) << what;
        // ASSERT is needed here because the loop goes on to dereference table(c) in both curves.
        ASSERT_EQ(fromMemory.channels(), fromFile.channels()) << what;
        for (int c = 0; c < fromFile.channels(); ++c)
            EXPECT_EQ(fromMemory.table(c)->points, fromFile.table(c)->points) << what << ", channel " << c;
        fromFile.save(path("saved.xml"));
        EXPECT_EQ(fromMemory.document(), readAll(path("saved.xml"))) << what;
    }
    tsk_ColorCurve one;
    one.loadDocument(kOneChannel);
    EXPECT_EQ(one.size(1), 3);
    EXPECT_EQ(one.document(), QByteArray(kOneChannel));
}

TEST_F(TrelmoColorCurveFiles, MissingFileAndMultiChannelCurves)
{
    // A file that is not there gives a curve without type or channels, unlike the default
    // constructor, which gives rgb.
    tsk_ColorCurve missing(path("none.xml"));
    EXPECT_TRUE(missing.type().isEmpty());
    EXPECT_EQ(missing.channels(), 0);

    tsk_ColorCurve multi;
    // The lower-case spelling is recognised as well, and the number at the end sets the channel
    // count.
    multi.setType(QStringLiteral("multichannel2"));
    ASSERT_EQ(multi.channels(), 2);
    multi.addPoint(0.25, 0.5, 1);
    multi.addPoint(0.75, 0.5, 1);
    multi.save(path("multi.xml"));
    tsk_ColorCurve loaded(path("multi.xml"));
    EXPECT_EQ(loaded.channels(), 2);
    EXPECT_EQ(loaded.size(1), 2);
    EXPECT_EQ(loaded.size(0), 0);

    // A count no device has, or one that cannot be allocated, keeps its type but
    // gets tables for its first 256 channels only; the last of those still reads.
    for (const char* count : {"300", "2000000000"}) {
        SCOPED_TRACE(count);
        // tableParameters stands before table here, the reverse of the saved order, and the count
        // is still matched with the points.
        QByteArray huge = QByteArray("<tsk_ColorCurve><curveType>multiChannel") + count +
                          "</curveType><channel255Curve><curveMode>table</curveMode>"
                          "<tableParameters><numTablePoints>1</numTablePoints></tableParameters>"
                          "<table>\n 0.5 0.25\n</table></channel255Curve></tsk_ColorCurve>";
        tsk_ColorCurve big;
        big.loadDocument(huge);
        EXPECT_EQ(big.type(), QStringLiteral("multiChannel") + count);
        EXPECT_EQ(big.channels(), 256);
        EXPECT_EQ(big.size(255), 1);
        // The limit of 256 tables also holds for setType() and for a type that is not a
        // multiChannel name.
        big.setType(QStringLiteral("x").repeated(100000));
        EXPECT_EQ(big.channels(), 256);
    }
}

TEST(TrelmoColorCurve, ChannelsOfATypeAndEditing)
{
    EXPECT_EQ(tsk_ColorCurve::channels(QStringLiteral("cmyk")), 4);
    EXPECT_EQ(tsk_ColorCurve::channels(QStringLiteral("MULTICHANNEL12")), 12);
    // A multiChannel type without a number has no channels.
    EXPECT_EQ(tsk_ColorCurve::channels(QStringLiteral("multiChannel")), 0);
    EXPECT_EQ(tsk_ColorCurve::channels(QString()), 0);

    tsk_ColorCurve c;
    c.addPoint(0, 0, 0);
    // Setting the type the curve already has keeps its points; changing to another type discards
    // them and makes new empty tables.
    c.setType(QStringLiteral("rgb"));
    EXPECT_EQ(c.size(0), 1);
    c.setType(QStringLiteral("cmyk"));
    EXPECT_EQ(c.size(0), 0);
    EXPECT_EQ(c.channels(), 4);
    c.addPoint(1, 1, 7);   // invalid channel: ignored
    EXPECT_TRUE(c.isEmpty());
    // An invalid channel counts as empty, so callers need no range check before asking.
    EXPECT_TRUE(c.isEmpty(-1));
}

TEST(TrelmoColorCurve, TransposeMonotonyAndConversions)
{
    tsk_ColorCurve c;
    c.setRanges(0, 1, 0, 100, 0);
    c.addPoint(0, 0, 0);
    c.addPoint(1, 100, 0);
    // Transposing swaps x and y in the points and in the ranges: (1, 100) becomes (100, 1), and
    // xMax and yMax trade places.
    c.transpose(0);
    EXPECT_EQ(c.table(0)->xMax, 100.0);
    EXPECT_EQ(c.table(0)->yMax, 1.0);
    EXPECT_EQ(c.table(0)->points.value(100.0), 1.0);

    tsk_ColorCurve m;
    m.addPoint(0, 1, 0);
    m.addPoint(1, 0, 0);
    // The answer is true for y falling from 1 to 0 as x grows, and false for the rising channel 1.
    // Without an argument one failing channel is enough for false.
    EXPECT_TRUE(m.isMonotonicallyInc(0));
    m.addPoint(0, 0, 1);
    m.addPoint(1, 1, 1);
    EXPECT_FALSE(m.isMonotonicallyInc(1));
    EXPECT_FALSE(m.isMonotonicallyInc());

    tsk_ColorCurve b;
    b.addPoint(0.5, 0.25, 2);
    const tsk_BezierLut lut = b.toBezierLut(2);
    // toBezierLut() scales the points from 0 to 1 up to 0 to 100, whereas toSpline1() keeps them
    // as they are.
    EXPECT_EQ(lut.points().value(50.0), 25.0);
    EXPECT_EQ(b.toSpline1(2).points().value(0.5), 0.25);
    // An invalid channel gives an empty lut.
    EXPECT_TRUE(b.toBezierLut(9).isEmpty());
}

}  // namespace
