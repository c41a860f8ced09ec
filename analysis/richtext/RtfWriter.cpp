/*
 * Serialises a Document to one RTF byte string. writeRtf writes the paragraphs into a separate
 * body first, because the fonts and colours used are only known once each run has been visited.
 * The two lookup lambdas fill the shared font and colour lists on the way and hand back the index
 * for the run. The header with both tables is then built from these lists and the body is appended
 * after it.
 */
#include "analysis/richtext/RtfWriter.h"

#include <QBuffer>
#include <QStringList>

#include <cmath>

namespace richtext {

namespace {

constexpr double kTwipsPerInch = 1440.0;

// RTF measures take whole numbers, so the product is rounded to the nearest twip: 8.27 inches is
// 11908.8 and gives 11909.
QByteArray twips(double inches)
{
    return QByteArray::number(static_cast<long long>(std::lround(inches * kTwipsPerInch)));
}

QByteArray pngHex(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray hex = png.toHex();
    // Lines of 128 hex digits keep the file readable by line-based tools.
    QByteArray wrapped;
    // One newline per started line: 300 digits make lines of 128, 128 and 44, and 300 + 2 + 1 =
    // 303 bytes are reserved.
    wrapped.reserve(hex.size() + hex.size() / 128 + 1);
    for (int i = 0; i < hex.size(); i += 128) {
        wrapped += hex.mid(i, 128);
        wrapped += '\n';
    }
    return wrapped;
}

} // namespace

QByteArray rtfEscape(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            // The blank ends the control word and is swallowed by the reader; without it, letters
            // that follow would join the keyword.
            out += "\\tab ";
        } else if (u == '\n' || u == 0x2028) {
            out += "\\line ";
        } else if (u < 0x20 || u == 0x7F) {
            // Other control characters have no place in the text.
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // In a group of its own, so that a reader skipping the fallback "?"
            // cannot skip further.
            out += "{\\u";
            out += QByteArray::number(static_cast<short>(u));
            out += "?}";
        }
    }
    return out;
}

QByteArray writeRtf(const Document& document)
{
    // The default font goes in first and so gets index 0, the one \deff0 names in the header.
    QStringList fonts{document.defaultFont};
    auto fontIndex = [&](const QString& name) {
        const QString font = name.isEmpty() ? document.defaultFont : name;
        int index = fonts.indexOf(font);
        if (index < 0) {
            fonts << font;
            index = fonts.size() - 1;
        }
        return index;
    };
    QStringList colours;
    // Colours are compared by their table entry, so two that differ in alpha alone share one
    // index.
    auto colourIndex = [&](const QColor& colour) {
        const QColor c = colour.isValid() ? colour : document.defaultTextColor;
        const QString entry = QStringLiteral("\\red%1\\green%2\\blue%3;").arg(c.red()).arg(c.green()).arg(c.blue());
        int index = colours.indexOf(entry);
        if (index < 0) {
            colours << entry;
            index = colours.size() - 1;
        }
        return index + 1; // entry 0 is the automatic colour
    };

    QByteArray body;
    for (const Paragraph& paragraph : document.paragraphs()) {
        if (paragraph.pageBreak)
            body += "\\page\n";
        // \pard and \plain reset paragraph and character formatting, so nothing carries over from
        // the paragraph before; left alignment is that default and needs no control word.
        body += "\\pard\\plain\\sb" + twips(paragraph.spaceBefore) + "\\li" + twips(paragraph.leftMargin);
        if (paragraph.alignment == Alignment::Center)
            body += "\\qc";
        else if (paragraph.alignment == Alignment::Right)
            body += "\\qr";
        body += ' ';
        for (const ParagraphItem& item : paragraph.items) {
            if (const auto* run = std::get_if<TextRun>(&item)) {
                // \fs counts half-points: a size of 10.5 is written as 21.
                const double size = run->fontSize > 0 ? run->fontSize : document.defaultFontSize;
                body += "{\\f" + QByteArray::number(fontIndex(run->fontName)) + "\\fs" +
                        QByteArray::number(static_cast<long long>(std::lround(size * 2))) + "\\cf" +
                        QByteArray::number(colourIndex(run->color));
                if (run->bold)
                    body += "\\b";
                if (run->italic)
                    body += "\\i";
                // The group's closing brace ends the run's font, colour, bold and italic.
                body += ' ' + rtfEscape(run->text) + '}';
            } else if (const auto* picture = std::get_if<PictureItem>(&item)) {
                if (picture->image.isNull())
                    continue;
                // \picw and \pich hold the pixel size, the two goals the size on the page in
                // twips. The newline before the data keeps the first hex digits from being read as
                // part of the last number.
                body += "{\\pict\\pngblip\\picw" + QByteArray::number(picture->image.width()) + "\\pich" +
                        QByteArray::number(picture->image.height()) + "\\picwgoal" +
                        twips(pictureWidthInches(*picture)) + "\\pichgoal" + twips(pictureHeightInches(*picture)) +
                        '\n' + pngHex(picture->image) + '}';
            }
        }
        body += "\\par\n";
    }

    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        QString name = fonts[i];
        // A semicolon ends an entry of the font table, so one inside a name would cut it short.
        name.remove(QLatin1Char(';'));
        rtf += "{\\f" + QByteArray::number(i) + "\\fnil " + rtfEscape(name) + ";}";
    }
    rtf += "}\n{\\colortbl;";
    for (const QString& colour : colours)
        rtf += colour.toLatin1();
    rtf += "}\n";
    const PageSetup& page = document.page;
    rtf += "\\paperw" + twips(page.width) + "\\paperh" + twips(page.height) + "\\margl" + twips(page.leftMargin) +
           "\\margr" + twips(page.rightMargin) + "\\margt" + twips(page.topMargin) + "\\margb" +
           twips(page.bottomMargin) + "\n";
    rtf += body;
    rtf += "}\n";
    return rtf;
}

} // namespace richtext
