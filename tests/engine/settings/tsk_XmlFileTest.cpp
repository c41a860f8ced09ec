/*
 * Checks how slash-separated settings keys map to nested XML elements and back, first through the
 * static read and write functions on in-memory buffers, then through the settings object with its
 * groups and arrays. A settings object bound to a path writes its file when it is destroyed, so
 * the tests scope the writer in a block before opening the result. The last test runs identical
 * steps on a file-backed and an in-memory document and requires equal bytes, values and status.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "engine/settings/tsk_XmlFile.h"

namespace {

using Map = QMap<QString, QVariant>;

QByteArray written(const Map& map)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(tsk_XmlFile::writeXmlFile(buffer, map));
    return buffer.data();
}

Map readBack(const QByteArray& bytes, bool* ok = nullptr)
{
    // The data must be set before opening, because QBuffer ignores setData while it is open. The
    // map is returned even when parsing fails, so callers can look at what was read up to the
    // error.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Map map;
    const bool result = tsk_XmlFile::readXmlFile(buffer, map);
    if (ok)
        *ok = result;
    return map;
}

TEST(TrelmoXmlFile, WritesTheDocumentedLayout)
{
    // A path part that is a number cannot be an XML element name, since names may not start with a
    // digit, so 1 is written as arrayElement_1 and turned back into 1 on reading. QMap keeps its
    // keys sorted, which fixes the order of the elements and lets the key lists be compared
    // directly.
    const Map map{{"Curve/points/1/x", 0}, {"Curve/points/1/y", 0}, {"Curve/points/2/x", 1},
                  {"Curve/points/2/y", 1}, {"Curve/points/size", 2}, {"Curve/type", "rgb"}};
    EXPECT_EQ(written(map), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<Curve>\n"
                                       "    <points>\n"
                                       "        <arrayElement_1>\n"
                                       "            <x>0</x>\n"
                                       "            <y>0</y>\n"
                                       "        </arrayElement_1>\n"
                                       "        <arrayElement_2>\n"
                                       "            <x>1</x>\n"
                                       "            <y>1</y>\n"
                                       "        </arrayElement_2>\n"
                                       "        <size>2</size>\n"
                                       "    </points>\n"
                                       "    <type>rgb</type>\n"
                                       "</Curve>\n"));
    const Map back = readBack(written(map));
    ASSERT_EQ(back.keys(), map.keys());
    EXPECT_EQ(back.value("Curve/points/2/y"), QVariant(QStringLiteral("1")));   // every value is text
}

TEST(TrelmoXmlFile, ValuesAndKeysThatNeedCare)
{
    // A/B is both a value and the parent of A/B/C, so its element holds text and a child element
    // together. Both must survive the round trip.
    Map map{{"A/empty", ""}, {"A/spaces", "   \n  "}, {"A/padded", "  x y  "}, {"A/B", "v"}, {"A/B/C", "w"},
            {"A/half", 0.5}, {"A/amp", "a & <b>"}};
    for (int i = 1; i <= 12; ++i)
        map.insert(QStringLiteral("A/list/%1/v").arg(i), i);
    const QByteArray bytes = written(map);
    // As strings, A/list/10/v sorts before A/list/2/v because '1' is less than '2'. Reading does
    // not depend on that order, since the index comes from the element name.
    EXPECT_LT(bytes.indexOf("arrayElement_10"), bytes.indexOf("arrayElement_2>"));   // key order, not numeric
    const Map back = readBack(bytes);
    // Text that is empty or only white space is not stored on reading, so such keys disappear,
    // while blanks around real text are kept.
    EXPECT_FALSE(back.contains("A/empty"));
    EXPECT_FALSE(back.contains("A/spaces"));
    EXPECT_EQ(back.value("A/padded").toString(), QStringLiteral("  x y  "));
    EXPECT_EQ(back.value("A/B").toString(), QStringLiteral("v"));
    EXPECT_EQ(back.value("A/B/C").toString(), QStringLiteral("w"));
    EXPECT_EQ(back.value("A/half").toString(), QStringLiteral("0.5"));
    EXPECT_EQ(back.value("A/amp").toString(), QStringLiteral("a & <b>"));
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(back.value(QStringLiteral("A/list/%1/v").arg(i)).toInt(), i);
}

TEST(TrelmoXmlFile, ReadingByHandAndMalformedDocuments)
{
    // The prefix is removed whatever follows it, not just before a number.
    const Map handWritten = readBack("<A><arrayElement_x>1</arrayElement_x></A>");
    EXPECT_EQ(handWritten.value("A/x").toString(), QStringLiteral("1"));
    bool ok = true;
    // The closing A does not match the open c, so parsing stops there, after b was already stored.
    const Map broken = readBack("<A><b>1</b><c>2</A>", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(broken.value("A/b").toString(), QStringLiteral("1"));   // read before the error
    readBack("<A>1</A><B>2</B>", &ok);   // a second top-level element
    EXPECT_FALSE(ok);
}

TEST(TrelmoXmlFile, SettingsThroughTheRegisteredFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.xml");
    {
        tsk_XmlFile file(path);
        file.beginGroup("Doc");
        EXPECT_EQ(file.group(), QStringLiteral("Doc"));
        file.beginWriteArray("points");
        for (int i = 0; i < 3; ++i) {
            file.setArrayIndex(i);
            file.setValue("x", i * 0.5);
        }
        file.endArray();
        file.setValue("name", "grey ramp");
        file.endGroup();
    }   // written when the object goes
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    {
        tsk_XmlFile file(path);
        file.beginGroup("Doc");
        // Indices 0 to 2 were written without a stated size, so the array reports 3, the highest
        // index plus one. Element 2 then holds 2 * 0.5 = 1.0.
        ASSERT_EQ(file.beginReadArray("points"), 3);
        file.setArrayIndex(2);
        EXPECT_EQ(file.value("x").toDouble(), 1.0);
        file.endArray();
        EXPECT_EQ(file.value("name").toString(), QStringLiteral("grey ramp"));
        EXPECT_EQ(file.value("missing", 7).toInt(), 7);
        file.endGroup();
        EXPECT_EQ(file.status(), QSettings::NoError);
    }
    // Opening the path again reads what is on disk now, even if the file had been replaced while
    // the first handle was open.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), first);   // reading alone does not rewrite the file
}

// A document in memory must read and write as its file does: the same steps on
// both give the same bytes, and reading them back answers the same values.
TEST(TrelmoXmlFile, DocumentInMemoryBehavesAsItsFile)
{
    const auto writeSteps = [](tsk_XmlFile& file) {
        // Surplus slashes are dropped from the group name, so the nested group below reads
        // Doc/inner.
        file.beginGroup("/Doc//");
        file.beginWriteArray("points");   // size from the highest index used
        // The last index used is 1 but the highest is 2, so a size taken from the last one would
        // lose an element on reading.
        for (int i : {0, 2, 1}) {
            file.setArrayIndex(i);
            file.setValue("x", i * 0.5);
        }
        file.endArray();
        // A size given up front is kept: reading reports 5 although one element was written.
        file.beginWriteArray("fixed", 5);
        file.setArrayIndex(0);
        file.setValue("y", "one");
        file.endArray();
        file.beginGroup("inner");
        EXPECT_EQ(file.group(), QStringLiteral("Doc/inner"));
        file.setValue("name", "grey ramp");
        // A value with an empty key is dropped, and reading the empty key later yields an empty
        // string.
        file.setValue("", "ignored");
        file.setValue("top", 3);
        file.endGroup();
        file.endGroup();
        file.endGroup();   // one too many: nothing happens
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.xml");
    {
        tsk_XmlFile file(path);
        writeSteps(file);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray fromFile = f.readAll();
    const std::unique_ptr<tsk_XmlFile> memory = tsk_XmlFile::inMemory();
    writeSteps(*memory);
    EXPECT_EQ(memory->bytes(), fromFile);
    // A document bound to a file offers no bytes here, even though its file has content; bytes()
    // serves the in-memory kind.
    EXPECT_TRUE(tsk_XmlFile(path).bytes().isEmpty());

    const auto readSteps = [](tsk_XmlFile& file) {
        QStringList seen;
        // Each group and array opened here is closed again, so the steps can run twice on one
        // object with the same result.
        file.beginGroup("Doc");
        const int points = file.beginReadArray("points");
        for (int i = 0; i < points; ++i) {
            file.setArrayIndex(i);
            seen << file.value("x").toString();
        }
        file.endArray();
        seen << QString::number(file.beginReadArray("fixed"));
        file.endArray();
        seen << file.value("inner/name").toString() << file.value("missing", "fallback").toString();
        file.endGroup();
        seen << file.value("Doc/inner/top").toString() << file.value("").toString();
        seen << QString::number(file.status());
        return seen.join(',');
    };
    const auto fromMemory = tsk_XmlFile::inMemory(fromFile);
    tsk_XmlFile reread(path);
    EXPECT_EQ(readSteps(*fromMemory).toStdString(), readSteps(reread).toStdString());
    // In order: x at indices 0, 1 and 2, the fixed array's size, the name, the fallback for a
    // missing key, top, the empty text for the empty key, and status 0, which is NoError.
    EXPECT_EQ(readSteps(*fromMemory).toStdString(), "0,0.5,1,5,grey ramp,fallback,3,,0");

    // A document that does not parse holds nothing, in memory as in its file.
    const QByteArray broken = "<Doc><top>3</top><name>x</Doc>";
    {
        // The block closes the stream, which flushes the bytes to disk before the settings object
        // below reads the path.
        QFile out(dir.filePath("broken.xml"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(broken);
    }
    tsk_XmlFile brokenFile(dir.filePath("broken.xml"));
    const auto brokenMemory = tsk_XmlFile::inMemory(broken);
    EXPECT_EQ(brokenMemory->value("Doc/top"), brokenFile.value("Doc/top"));
    EXPECT_FALSE(brokenMemory->value("Doc/top").isValid());
    EXPECT_EQ(brokenMemory->status(), brokenFile.status());
    EXPECT_EQ(brokenMemory->status(), QSettings::FormatError);
}

}  // namespace
