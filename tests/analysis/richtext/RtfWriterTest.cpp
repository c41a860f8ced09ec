/*
 * Checks the RTF written for a document, first as bytes and then through another reader. The early
 * tests compare escaped characters and converted units with exact strings. The last one writes a
 * file into a temporary folder, runs the unrtf tool there, and looks at the HTML and the picture
 * file it leaves, so that tool must be installed.
 */
#include "analysis/richtext/RtfWriter.h"

#include "RichTextSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace richtexttest;

namespace {

TEST(RtfWriter, EscapesTextAsRtfNeeds)
{
    struct Case {
        QString text;
        const char* rtf;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral("a\\b{c}d"), "a\\\\b\\{c\\}d"},
        {QString::fromUtf8("caf\xC3\xA9"), "caf{\\u233?}"},
        {QString::fromUtf8("\xE2\x80\x94"), "{\\u8212?}"},
        {QString::fromUtf8("\xEF\xBF\xBD"), "{\\u-3?}"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "{\\u-10179?}{\\u-8704?}"},
        {QStringLiteral("a\tb\nc"), "a\\tab b\\line c"},
        {QString::fromLatin1("x\0y\x07z", 5), "xyz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(richtext::rtfEscape(c.text), QByteArray(c.rtf)) << c.rtf;
}

TEST(RtfWriter, PageAndParagraphUnits)
{
    richtext::Document document;
    document.page.leftMargin = 0.8;
    addText(document, QStringLiteral("Big"), 14).spaceBefore = 0.2;
    addPageBreak(document);
    addText(document, QStringLiteral("Next")).leftMargin = 1;
    // Lengths are written in twips, 1440 to the inch, and font sizes in half points: 8.5 inches
    // give 12240, 0.8 give 1152, 0.2 give 288, and 14 points give 28.
    const QByteArray rtf = richtext::writeRtf(document);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("\\paperw12240\\paperh15840\\margl1152")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("\\sb288\\li0"));
    EXPECT_TRUE(rtf.contains("\\fs28"));
    EXPECT_TRUE(rtf.contains("\\page\n"));
    EXPECT_TRUE(rtf.contains("\\li1440"));
    EXPECT_EQ(rtf.count('{'), rtf.count('}'));
}

TEST(RtfWriter, UnrtfReadsTextPageBreaksAndPictures)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    richtext::Document document;
    addText(document, QStringLiteral("First {page} \\ here"));
    document.addNewParagraph().addObject(richtext::PictureItem{solidPicture(40, 30, Qt::red)});
    addPageBreak(document);
    addText(document, QString::fromUtf8("Second p\xC3\xA4ge"));
    addPageBreak(document);
    addText(document, QStringLiteral("Third"));
    QFile file(folder.filePath("report.rtf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(richtext::writeRtf(document));
    // Closing writes out what is still buffered, so that unrtf finds the whole file.
    file.close();

    const QString html = runTool("unrtf", {"--html", "report.rtf"}, folder.path());
    // One rule for each of the two page breaks.
    EXPECT_EQ(html.count("<hr>"), 2);
    QString text = html;
    // Only tags are removed, entities stay, which is why the umlaut is looked for as &auml; below.
    text.remove(QRegularExpression("<[^>]*>"));
    EXPECT_TRUE(text.contains("First {page} \\ here"));
    EXPECT_TRUE(text.contains("Second p&auml;ge")) << text.toStdString();
    EXPECT_LT(text.indexOf("First"), text.indexOf("Second"));
    EXPECT_LT(text.indexOf("Second"), text.indexOf("Third"));
    EXPECT_TRUE(html.contains("picture dimensions are 40 by 30"));

    // unrtf runs with this folder as its working directory and leaves the extracted picture there.
    const QStringList pictures = QDir(folder.path()).entryList({"pict*.png"});
    ASSERT_EQ(pictures.size(), 1);
    const QImage picture(folder.filePath(pictures.front()));
    EXPECT_EQ(picture.size(), QSize(40, 30));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::red));
}

} // namespace
