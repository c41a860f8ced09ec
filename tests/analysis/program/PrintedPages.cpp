/*
 * Turns a PDF into page sizes, ink boxes and words by running two command-line tools and parsing
 * their output. The words and paper sizes come first, from XML; each page is then rendered to a
 * grey picture in a temporary folder, and its dark pixels are scaled back to points. Pages are
 * matched to pictures by position, so their counts must agree. A failed step gives no document,
 * only a reason.
 */
#include "tests/analysis/program/PrintedPages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace programtest {

namespace {

// Gives the tool's standard output only after a normal exit with code 0; a tool that cannot start,
// crashes or runs past five minutes gives nothing.
std::optional<QByteArray> Run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// The box of the pixels darker than near-white in a binary PGM (P5, 8 bit).
std::optional<QRect> InkedPixels(const QByteArray& pgm, QSize* size)
{
    // Header: "P5", width, height, maximum, each after white space; one byte of
    // white space before the pixels.
    int pos = 0;
    // Skips white space and # comments, then reads one number and leaves pos on the byte after it.
    // At the end of the data the token is empty, so the conversion fails.
    auto field = [&]() -> std::optional<int> {
        while (pos < pgm.size()) {
            if (pgm[pos] == '#') {
                while (pos < pgm.size() && pgm[pos] != '\n')
                    ++pos;
            } else if (QChar(pgm[pos]).isSpace()) {
                ++pos;
            } else {
                break;
            }
        }
        const int start = pos;
        while (pos < pgm.size() && !QChar(pgm[pos]).isSpace())
            ++pos;
        bool ok = false;
        const int value = pgm.mid(start, pos - start).toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    };
    if (!pgm.startsWith("P5"))
        return std::nullopt;
    pos = 2;
    // The three calls run left to right, which the header's order of fields relies on.
    const auto w = field(), h = field(), maximum = field();
    if (!w || !h || !maximum || *maximum != 255)
        return std::nullopt;
    // Just one byte is skipped: a pixel of value 10 or 32 would itself pass for white space.
    ++pos;
    // The product is taken in 64 bits so that large header values do not overflow int.
    if (pgm.size() - pos < qint64(*w) * *h)
        return std::nullopt;
    *size = QSize(*w, *h);
    // The box starts inside out, so the first dark pixel sets all four edges, and right stays -1
    // when there is none.
    int left = *w, top = *h, right = -1, bottom = -1;
    const auto* pixels = reinterpret_cast<const unsigned char*>(pgm.constData() + pos);
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x)
            if (pixels[qint64(y) * *w + x] < 240) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return QRect();
    // Both corners belong to the box: left 3 and right 5 give a width of 3.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QString PrintedDocument::text() const
{
    QStringList all;
    for (const PrintedWord& w : words)
        all << w.text;
    return all.join(QLatin1Char(' '));
}

int PrintedDocument::count(const QString& phrase) const
{
    // The phrase may run across words, even across a page break, but needs single blanks between
    // its words.
    return text().count(phrase);
}

std::optional<PrintedDocument> ReadPrintedDocument(const QString& pdf, QString* why)
{
    PrintedDocument document;
    const auto bbox = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!bbox) {
        *why = QStringLiteral("pdftotext could not read ") + pdf;
        return std::nullopt;
    }
    QXmlStreamReader xml(*bbox);
    int page = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            ++page;
            document.pages.push_back({QSizeF(a.value("width").toDouble(), a.value("height").toDouble()), QRectF()});
        } else if (xml.name() == QLatin1String("word") && page >= 0) {
            const double x0 = a.value("xMin").toDouble(), y0 = a.value("yMin").toDouble();
            const double x1 = a.value("xMax").toDouble(), y1 = a.value("yMax").toDouble();
            document.words.push_back({page, xml.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
        }
    }
    if (document.pages.empty()) {
        *why = QStringLiteral("no pages in ") + pdf;
        return std::nullopt;
    }
    // 36 pixels per inch: half a point per pixel.
    QTemporaryDir dir;
    if (!Run(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("36"), pdf,
                                          dir.filePath(QStringLiteral("page"))})) {
        *why = QStringLiteral("pdftoppm could not render ") + pdf;
        return std::nullopt;
    }
    const QStringList rendered = QDir(dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
    // Equal counts also keep the page index below in range.
    if (rendered.size() != int(document.pages.size())) {
        *why = QStringLiteral("pdftoppm rendered %1 pages of %2").arg(rendered.size()).arg(document.pages.size());
        return std::nullopt;
    }
    for (int i = 0; i < rendered.size(); ++i) {
        QFile file(dir.filePath(rendered[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read ") + file.fileName();
            return std::nullopt;
        }
        QSize size;
        const std::optional<QRect> inked = InkedPixels(file.readAll(), &size);
        if (!inked || size.isEmpty()) {
            *why = QStringLiteral("not a grey picture: ") + file.fileName();
            return std::nullopt;
        }
        PrintedPage& p = document.pages[std::size_t(i)];
        // The scale comes from the picture's real size: paper 612 points wide on 306 pixels gives
        // 2, so pixels 10 to 19 become x 20, width 20.
        const double sx = p.paper.width() / size.width(), sy = p.paper.height() / size.height();
        if (!inked->isNull())
            p.inked = QRectF(inked->x() * sx, inked->y() * sy, (inked->width()) * sx, (inked->height()) * sy);
    }
    return document;
}

} // namespace programtest
