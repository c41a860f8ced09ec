#pragma once
// What a printed PDF holds, read with poppler's command-line tools: the paper of
// each page, its pixels and where ink lies on it (pdftoppm), the words with their
// boxes (pdftotext -bbox) and the pictures with the boxes they are drawn into
// (pdftohtml -xml). Poppler drops text that lies outside the page, so a word found
// is a word on the paper. Nothing here knows how the program lays its pages out.

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace programtest {

struct PrintedWord {
    int page = 0;
    QString text;
    QRectF box; // points, from the top-left corner of the page
};

// A sixth of an inch (12 points, about 4.2 mm): what a common office printer
// cannot print at each edge of the paper. A PDF has no such margin of its own, but
// is printed on such a printer.
inline constexpr double kUnprintablePoints = 12.0;

struct PrintedPicture {
    int page = 0;
    QRectF box; // points, from the top-left corner of the page
};

struct PrintedPage {
    QSizeF paper;    // points
    QRectF inked;    // points: the box around every pixel that is not white; empty for a blank page
    // The page rendered at one pixel per point, grey levels row by row.
    QSize pixels;
    QByteArray grey;
    // Ink (a pixel darker than near-white) in the rectangle of the page (points):
    // the box around it, empty when there is none.
    QRectF inkIn(const QRectF& points) const;
    // A description of the first ink that lies within `margin` points of one of
    // the paper's four edges; empty when there is none.
    QString inkNearEdges(double margin) const;
    // The rules drawn across the page: runs of adjacent rows (points from the top,
    // first and last row) in which ink covers at least `share` of the paper's width.
    std::vector<std::pair<int, int>> rules(double share = 0.9) const;
    // The last row of the header's rule and the first row of the footer's: the
    // first and the last line drawn across the printed area (the paper less `edge`
    // on each side; a table's lines may be as wide, but stand between them).
    // Nothing when the page has fewer than two such lines.
    std::optional<std::pair<int, int>> headerAndFooterRules(double edge) const;
};

struct PrintedDocument {
    std::vector<PrintedPage> pages;
    std::vector<PrintedWord> words;
    std::vector<PrintedPicture> pictures;
    // The words of the document joined by blanks, page by page.
    QString text() const;
    int count(const QString& phrase) const;
    // Whether the header of a page, everything down to its rule, and the body
    // below it meet: a description of ink right under the rule, of a word other
    // than the header's own (headerWords) or of a picture other than one logo that
    // reaches the rule; empty when the header stands in a band of its own.
    QString headerMeetsBody(int page, double edge, const QStringList& headerWords) const;
};

// Reads the PDF; nothing (with the reason) when a tool fails.
std::optional<PrintedDocument> ReadPrintedDocument(const QString& pdf, QString* why);

} // namespace programtest
