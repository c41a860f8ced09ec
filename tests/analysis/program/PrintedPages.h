#pragma once
// What a printed PDF holds, read with poppler's command-line tools: the paper of
// each page, where ink lies on each page (pdftoppm), and the words with their
// boxes (pdftotext -bbox). Poppler drops text that lies outside the page, so a
// word found is a word on the paper.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace programtest {

struct PrintedWord {
    int page = 0;
    QString text;
    QRectF box; // points, from the top-left corner of the page
};

struct PrintedPage {
    QSizeF paper;    // points
    QRectF inked;    // points: the box around every pixel that is not white; empty for a blank page
};

struct PrintedDocument {
    std::vector<PrintedPage> pages;
    std::vector<PrintedWord> words;
    // The words of the document joined by blanks, page by page.
    QString text() const;
    int count(const QString& phrase) const;
};

// Reads the PDF; nothing (with the reason) when a tool fails.
std::optional<PrintedDocument> ReadPrintedDocument(const QString& pdf, QString* why);

} // namespace programtest
