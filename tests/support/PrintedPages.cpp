/*
 * Turns a PDF into data a test can check: page sizes and words from pdftotext, picture boxes from
 * pdftohtml and grey pixels from pdftoppm. ReadPrintedDocument runs the tools in that order and
 * ties their results together by a page index counted from 0. The PrintedPage methods search the
 * stored pixels for ink and rules, and PrintedDocument combines these with words and pictures to
 * judge the layout. Positions are in points from the top left corner. The checks that return a
 * QString give an empty one when they find nothing to report.
 */
#include "tests/support/PrintedPages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace programtest {

namespace {

// No value when the tool does not start, runs longer than five minutes, crashes or ends with a
// code other than 0; callers treat all of these alike.
std::optional<QByteArray> Run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

constexpr unsigned char kInk = 240; // darker than this is ink

// The box of the pixels darker than near-white in a binary PGM (P5, 8 bit); the
// pixels themselves into `grey`.
std::optional<QRect> InkedPixels(const QByteArray& pgm, QSize* size, QByteArray* grey)
{
    // Header: "P5", width, height, maximum, each after white space; one byte of
    // white space before the pixels.
    int pos = 0;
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
    // The fields are read from left to right, as the header has them. A maximum other than 255 is
    // refused, since kInk is a level on the scale of 0 to 255.
    const auto w = field(), h = field(), maximum = field();
    if (!w || !h || !maximum || *maximum != 255)
        return std::nullopt;
    ++pos;
    if (pgm.size() - pos < qint64(*w) * *h)
        return std::nullopt;
    *size = QSize(*w, *h);
    *grey = pgm.mid(pos, qint64(*w) * *h);
    int left = *w, top = *h, right = -1, bottom = -1;
    const auto* pixels = reinterpret_cast<const unsigned char*>(pgm.constData() + pos);
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x)
            if (pixels[qint64(y) * *w + x] < kInk) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // right is still -1 when no pixel was dark: a blank page gives a null QRect, which is a valid
    // result, while no value means the data was not a usable PGM.
    if (right < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

QRectF PrintedPage::inkIn(const QRectF& points) const
{
    if (pixels.isEmpty())
        return {};
    const double sx = pixels.width() / paper.width(), sy = pixels.height() / paper.height();
    // Pixels that the area only touches count too: at one pixel per point, x from 10.2 to 12.5
    // becomes columns 10 to 12 (floor 10; ceil 13, less 1 because QRect includes its right
    // column). Cutting to the page keeps the loops inside grey.
    const QRect area = QRect(QPoint(int(std::floor(points.left() * sx)), int(std::floor(points.top() * sy))),
                             QPoint(int(std::ceil(points.right() * sx)) - 1, int(std::ceil(points.bottom() * sy)) - 1))
                           .intersected(QRect(QPoint(0, 0), pixels));
    // The start values are crossed over, so right < left stays true when no ink is found, also for
    // an empty area.
    int left = area.right() + 1, top = area.bottom() + 1, right = area.left() - 1, bottom = area.top() - 1;
    const auto* data = reinterpret_cast<const unsigned char*>(grey.constData());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (data[qint64(y) * pixels.width() + x] < kInk) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left)
        return {};
    return QRectF(left / sx, top / sy, (right - left + 1) / sx, (bottom - top + 1) / sy);
}

std::vector<std::pair<int, int>> PrintedPage::rules(double share) const
{
    std::vector<std::pair<int, int>> runs;
    const int w = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        int inked = 0;
        for (int x = 0; x < w; ++x)
            inked += static_cast<unsigned char>(grey.at(int(qint64(y) * w + x))) < kInk ? 1 : 0;
        // A row counts when at least this share of its pixels is ink, wherever they lie in it;
        // adjoining rows join into one run, so a rule three rows thick is one entry.
        if (inked < share * w)
            continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    // Pixel rows to points.
    const double sy = pixels.height() / paper.height();
    // Both ends stay inclusive: at two pixels per point, rows 80 to 83 become points 40 (80 / 2)
    // to 41 (84 / 2, less 1).
    for (auto& [first, last] : runs) {
        first = int(std::floor(first / sy));
        last = int(std::ceil((last + 1) / sy)) - 1;
    }
    return runs;
}

std::optional<std::pair<int, int>> PrintedPage::headerAndFooterRules(double edge) const
{
    // A rule must ink nine tenths of the width between the edges: for a 600 pt page and an edge of
    // 30 that is 0.9 * 540 / 600 = 0.81 of the row. Of the runs found, only the first and the last
    // are used, and their inner sides bound the body.
    const auto found = rules(0.9 * (paper.width() - 2 * edge) / paper.width());
    if (found.size() < 2)
        return std::nullopt;
    return std::make_pair(found.front().second, found.back().first);
}

QString PrintedDocument::headerMeetsBody(int page, double edge, const QStringList& headerWords) const
{
    if (page < 0 || std::size_t(page) >= pages.size())
        return QStringLiteral("no page %1").arg(page + 1);
    const PrintedPage& paper = pages[std::size_t(page)];
    const auto rules = paper.headerAndFooterRules(edge);
    if (!rules)
        return QStringLiteral("no header rule and footer rule drawn across the page");
    const auto [headerEnd, footerTop] = *rules;
    // headerEnd is the rule's last point row, so the band starts just past it: for 50 it spans
    // 51.5 to 53.5, which inkIn widens to pixel rows 51 to 53 at one pixel per point.
    const QRectF under = paper.inkIn(QRectF(0, headerEnd + 1.5, paper.paper.width(), 2));
    if (!under.isEmpty())
        return QStringLiteral("ink right under the header's rule (at %1 pt), from x %2 to %3")
            .arg(headerEnd)
            .arg(under.left())
            .arg(under.right());
    // Words that start below the top of the footer rule are left out, and so are listed header
    // words that end above the header rule. Another word that starts at or above headerEnd + 1 is
    // reported, even an unlisted one inside the header. The comparison is word by word, so
    // headerWords has to hold single words.
    for (const PrintedWord& word : words) {
        if (word.page != page || word.box.top() > footerTop)
            continue;
        if (headerWords.contains(word.text) && word.box.bottom() < headerEnd)
            continue;
        if (word.box.top() <= headerEnd + 1)
            return QStringLiteral("\"%1\" from %2 to %3 pt meets the header, whose rule is at %4 pt")
                .arg(word.text)
                .arg(word.box.top())
                .arg(word.box.bottom())
                .arg(headerEnd);
    }
    int logos = 0;
    for (const PrintedPicture& picture : pictures) {
        if (picture.page != page)
            continue;
        // Only a picture above the rule raises logos. The first is taken as the logo; a second
        // falls through to the next test and is reported there, so after the loop logos is 0 or 1.
        if (picture.box.bottom() <= headerEnd + 1 && logos++ == 0)
            continue;
        if (picture.box.top() <= headerEnd + 1)
            return QStringLiteral("a picture from %1 to %2 pt meets the header, whose rule is at %3 pt")
                .arg(picture.box.top())
                .arg(picture.box.bottom())
                .arg(headerEnd);
    }
    if (logos != 1)
        return QStringLiteral("%1 pictures above the header's rule, not the one logo").arg(logos);
    return QString();
}

QString PrintedPage::inkNearEdges(double margin) const
{
    const QRectF all(QPointF(0, 0), paper);
    const struct {
        const char* edge;
        QRectF band;
    } bands[] = {
        {"top", QRectF(0, 0, paper.width(), margin)},
        {"bottom", QRectF(0, paper.height() - margin, paper.width(), margin)},
        {"left", QRectF(0, 0, margin, paper.height())},
        {"right", QRectF(paper.width() - margin, 0, margin, paper.height())},
    };
    // The bands overlap in the corners, and ink there is reported for the top or bottom edge,
    // which come first.
    for (const auto& b : bands) {
        const QRectF ink = inkIn(b.band.intersected(all));
        if (!ink.isEmpty())
            return QStringLiteral("ink within %1 pt of the %2 edge, from (%3, %4) to (%5, %6)")
                .arg(margin)
                .arg(QLatin1String(b.edge))
                .arg(ink.left())
                .arg(ink.top())
                .arg(ink.right())
                .arg(ink.bottom());
    }
    return {};
}

QString PrintedDocument::text() const
{
    QStringList all;
    for (const PrintedWord& w : words)
        all << w.text;
    return all.join(QLatin1Char(' '));
}

// The text has one space between words and no mark at a line or page end, so a phrase is also
// found across them. QString::count includes overlapping hits: "a a" occurs twice in "a a a".
int PrintedDocument::count(const QString& phrase) const
{
    return text().count(phrase);
}

// why is written on failure without a test for null, so it must point to a string. The pages are
// made from pdftotext's output first, because the rendered pixels are later stored into them by
// index.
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
            PrintedPage added;
            added.paper = QSizeF(a.value("width").toDouble(), a.value("height").toDouble());
            document.pages.push_back(added);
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
    // The pictures and the boxes they are drawn into, in points (zoom 1).
    QTemporaryDir dir;
    QFile html(dir.filePath(QStringLiteral("pictures.xml")));
    if (!Run(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-zoom"), QStringLiteral("1"),
                                           QStringLiteral("-q"), pdf, dir.filePath(QStringLiteral("pictures"))}) ||
        !html.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("pdftohtml could not read ") + pdf;
        return std::nullopt;
    }
    {
        QXmlStreamReader pictures(&html);
        int onPage = -1;
        while (!pictures.atEnd()) {
            if (pictures.readNext() != QXmlStreamReader::StartElement)
                continue;
            // pdftohtml numbers pages from 1, while onPage counts from 0 like the index into
            // pages.
            const QXmlStreamAttributes a = pictures.attributes();
            if (pictures.name() == QLatin1String("page"))
                onPage = a.value("number").toInt() - 1;
            else if (pictures.name() == QLatin1String("image") && onPage >= 0)
                document.pictures.push_back({onPage, QRectF(a.value("left").toDouble(), a.value("top").toDouble(),
                                                            a.value("width").toDouble(), a.value("height").toDouble())});
        }
    }
    // 72 pixels per inch: a point per pixel.
    if (!Run(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("72"), pdf,
                                          dir.filePath(QStringLiteral("page"))})) {
        *why = QStringLiteral("pdftoppm could not render ") + pdf;
        return std::nullopt;
    }
    // pdftoppm pads page numbers to equal width (page-01.pgm to page-12.pgm for 12 pages), so
    // order by name is page order, which the index i below depends on.
    const QStringList rendered = QDir(dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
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
        QByteArray grey;
        const std::optional<QRect> inked = InkedPixels(file.readAll(), &size, &grey);
        if (!inked || size.isEmpty()) {
            *why = QStringLiteral("not a grey picture: ") + file.fileName();
            return std::nullopt;
        }
        PrintedPage& p = document.pages[std::size_t(i)];
        p.pixels = size;
        p.grey = grey;
        // Points per pixel here, the inverse of the scale in inkIn; the empty size refused above
        // would make this a division by zero. A blank page keeps its default inked box.
        const double sx = p.paper.width() / size.width(), sy = p.paper.height() / size.height();
        if (!inked->isNull())
            p.inked = QRectF(inked->x() * sx, inked->y() * sy, (inked->width()) * sx, (inked->height()) * sy);
    }
    return document;
}

} // namespace programtest
