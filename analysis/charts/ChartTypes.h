#pragma once
// Values shared by the chart layer: the colour encoding, the alignment codes and
// the call log that every chart object writes to.
//
// Colours are &hAARRGGBB with alpha 00 opaque and FF transparent. A few values
// above &hFF000000 name the chart palette's colours, and -1 the default of
// whatever is being coloured.

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace charts {

using Color = std::int64_t;

inline constexpr Color Transparent = 0xFF000000;
inline constexpr Color BackgroundColor = 0xFFFF0000;
inline constexpr Color LineColor = 0xFFFF0001;
inline constexpr Color TextColor = 0xFFFF0002;
inline constexpr Color DefaultColor = -1;
// An offset or size that takes the value of its partner (the y offset of a shadow).
inline constexpr int SameAsPartner = 0x7FFFFFFF;

// Alignments follow the numeric keypad.
enum Alignment : int {
    BottomLeft = 1,
    Bottom = 2,
    BottomRight = 3,
    Left = 4,
    Center = 5,
    Right = 6,
    TopLeft = 7,
    Top = 8,
    TopRight = 9,
};

// Symbols of scatter layers.
enum Symbol : int {
    NoSymbol = 0,
    SquareSymbol = 1,
    CircleSymbol = 7,
};

// The palette: white background, black lines and text.
QColor ResolveColor(Color color, QColor fallback);

// Every call made on a chart or one of its objects, one line each, in call order:
// "object.method(arguments)". Texts are quoted, colours written as hex, arrays in
// brackets. Tests compare these lines; the renderer never reads them.
class CallLog {
public:
    void add(const QString& object, const QString& method, const QStringList& arguments = {});
    const QStringList& lines() const { return mLines; }

private:
    QStringList mLines;
};

// Argument formatters of the call log.
QString LogText(const QString& text);
QString LogColor(Color color);
QString LogNumber(double value);
QString LogNumbers(const std::vector<double>& values);
QString LogColors(const std::vector<Color>& values);
QString LogTexts(const QStringList& texts);
QString LogBool(bool value);

} // namespace charts
