/*
 * Keeps one table of points per channel and moves the set between memory and an XML settings
 * document. The type string fixes the number of channels, and with it the size of the table
 * vector; methods that take a channel number test it first, so a bad one is ignored or gets a
 * neutral answer. Saving and loading mirror each other: the type, then a group per channel with
 * ranges, a point count and the points as text. Loading starts from a cleared curve.
 */
#include "engine/curves/tsk_ColorCurve.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

#include "engine/settings/tsk_XmlFile.h"

const QString tsk_ColorCurve::cMultiChannelToken = QStringLiteral("multiChannel");

namespace {

const QString kGroup = QStringLiteral("tsk_ColorCurve");

// No device has anywhere near this many channels. A type that names more (a
// file saying "multiChannel2000000000", or a type of thousands of letters) gets
// tables for the first ones only, instead of an allocation that cannot succeed
// or minutes of reading groups that are not there.
constexpr int kMaxTables = 256;

QVector<tsk_ColorCurve::tableT> TablesFor(const QString& type)
{
    return QVector<tsk_ColorCurve::tableT>(qMin(tsk_ColorCurve::channels(type), kMaxTables));
}

QString formatNumber(double v)
{
    return QString::asprintf("%.15g", v);
}

}  // namespace

tsk_ColorCurve::tsk_ColorCurve() : mType(QStringLiteral("rgb")), mTables(3) {}

tsk_ColorCurve::tsk_ColorCurve(const QString& path)
{
    load(path);
}

bool tsk_ColorCurve::isMultiChannel(const QString& type)
{
    return type.startsWith(cMultiChannelToken, Qt::CaseInsensitive);
}

// A plain type has one channel per letter, so "cmyk" gives 4. After the multi-channel token the
// rest must be a positive decimal number: "multiChannel6" gives 6, while "multiChannel",
// "multiChannel0" and "multiChannel6b" give 0.
int tsk_ColorCurve::channels(const QString& type)
{
    if (!isMultiChannel(type))
        return type.size();
    const QString rest = type.mid(cMultiChannelToken.size());
    bool ok = false;
    const int n = rest.toInt(&ok, 10);
    return ok && n > 0 ? n : 0;
}

// The smaller of the two counts bounds the indexes into mTables. "multiChannel300" names 300
// channels but gets 256 tables, so the answer is 256.
int tsk_ColorCurve::channels() const
{
    return qMin(channels(mType), mTables.size());
}

QString tsk_ColorCurve::channelGroup(int channel) const
{
    // Multi-channel groups would start with a digit, which is not an XML element name;
    // they are stored as "channel<n>Curve" so that the file reads back.
    if (isMultiChannel(mType))
        return QStringLiteral("channel%1Curve").arg(channel);
    return QString(mType.at(channel)) + QStringLiteral("Curve");
}

void tsk_ColorCurve::setType(const QString& type)
{
    // Setting the same type again keeps the points; another type discards them all, even for
    // letters both types share.
    if (type == mType)
        return;
    clear();
    mType = type;
    mTables = TablesFor(type);
}

// Leaves the curve without a type and therefore without channels: addPoint and setRanges do
// nothing until setType or a load names one again. clear(channel) keeps the type and resets one
// table, ranges included.
void tsk_ColorCurve::clear()
{
    for (int c = 0; c < channels(); ++c)
        clear(c);
    mType.clear();
    mTables.clear();
}

void tsk_ColorCurve::clear(int channel)
{
    if (!valid(channel))
        return;
    mTables[channel] = tableT();
}

bool tsk_ColorCurve::isEmpty() const
{
    for (int c = 0; c < channels(); ++c)
        if (!mTables[c].points.isEmpty())
            return false;
    return true;
}

bool tsk_ColorCurve::isEmpty(int channel) const
{
    return !valid(channel) || mTables[channel].points.isEmpty();
}

bool tsk_ColorCurve::isMonotonicallyInc(int channel) const
{
    if (!valid(channel))
        return true;
    const auto& points = mTables[channel].points;
    bool first = true;
    double previous = 0.0;
    for (auto it = points.constBegin(); it != points.constEnd(); ++it) {
        if (!first && it.value() > previous)
            return false;
        previous = it.value();
        first = false;
    }
    return true;
}

bool tsk_ColorCurve::isMonotonicallyInc() const
{
    for (int c = 0; c < channels(); ++c)
        if (!isMonotonicallyInc(c))
            return false;
    return true;
}

int tsk_ColorCurve::size(int channel) const
{
    return valid(channel) ? mTables[channel].points.size() : 0;
}

void tsk_ColorCurve::setRanges(double xMin, double xMax, double yMin, double yMax, int channel)
{
    if (!valid(channel))
        return;
    tableT& t = mTables[channel];
    t.xMin = xMin;
    t.xMax = xMax;
    t.yMin = yMin;
    t.yMax = yMax;
}

void tsk_ColorCurve::addPoint(double x, double y, int channel)
{
    if (valid(channel))
        mTables[channel].points.insert(x, y);
}

void tsk_ColorCurve::removePoint(double x, int channel)
{
    if (valid(channel))
        mTables[channel].points.remove(x);
}

void tsk_ColorCurve::transpose(int channel)
{
    if (!valid(channel))
        return;
    tableT& t = mTables[channel];
    std::swap(t.xMin, t.yMin);
    std::swap(t.xMax, t.yMax);
    QMap<double, double> swapped;
    // Points with the same y become one, because y is now the key. The walk goes by rising x and
    // insert replaces, so the largest x stays: (0.2, 0.5) and (0.4, 0.5) turn into the single
    // point (0.5, 0.4).
    for (auto it = t.points.constBegin(); it != t.points.constEnd(); ++it)
        swapped.insert(it.value(), it.key());
    t.points = swapped;
}

void tsk_ColorCurve::transpose()
{
    for (int c = 0; c < channels(); ++c)
        transpose(c);
}

tsk_BezierLut tsk_ColorCurve::toBezierLut(int channel) const
{
    tsk_BezierLut lut;
    if (!valid(channel))
        return lut;
    const auto& points = mTables[channel].points;
    // The Bezier table works in percent, so the point (0.25, 0.5) goes over as (25, 50). toSpline1
    // passes the points unscaled.
    for (auto it = points.constBegin(); it != points.constEnd(); ++it)
        lut.addPoint(100.0 * it.key(), 100.0 * it.value());
    return lut;
}

tsk_Spline1 tsk_ColorCurve::toSpline1(int channel) const
{
    return valid(channel) ? tsk_Spline1(mTables[channel].points) : tsk_Spline1();
}

// The pointer leads into mTables, so a caller must not keep it across setType, clear() or a load,
// which replace the tables.
const tsk_ColorCurve::tableT* tsk_ColorCurve::table(int channel) const
{
    return valid(channel) ? &mTables[channel] : nullptr;
}

// ---------------------------------------------------------------- files

void tsk_ColorCurve::save(const QString& path) const
{
    // With the old file gone the document starts empty, so groups of a former type cannot stay
    // behind.
    QFile::remove(path);
    tsk_XmlFile file(path);
    saveTo(file);
}

QByteArray tsk_ColorCurve::document() const
{
    const std::unique_ptr<tsk_XmlFile> file = tsk_XmlFile::inMemory();
    saveTo(*file);
    return file->bytes();
}

void tsk_ColorCurve::saveTo(tsk_XmlFile& file) const
{
    file.beginGroup(kGroup);
    file.setValue(QStringLiteral("curveType"), mType);
    for (int c = 0; c < channels(); ++c)
        saveChannel(file, c);
    file.endGroup();
}

void tsk_ColorCurve::saveChannel(tsk_XmlFile& file, int channel) const
{
    if (!valid(channel))
        return;
    file.beginGroup(channelGroup(channel));
    // An empty channel gets a group without curveMode, and its ranges are not written. loadChannel
    // finds no "table" mode there and leaves the fresh table as it is.
    if (!mTables[channel].points.isEmpty()) {
        file.setValue(QStringLiteral("curveMode"), QStringLiteral("table"));
        saveTable(file, mTables[channel]);
    }
    file.endGroup();
}

void tsk_ColorCurve::saveTable(tsk_XmlFile& file, const tableT& table) const
{
    file.beginGroup(QStringLiteral("tableParameters"));
    file.setValue(QStringLiteral("xMin"), table.xMin);
    file.setValue(QStringLiteral("xMax"), table.xMax);
    file.setValue(QStringLiteral("yMin"), table.yMin);
    file.setValue(QStringLiteral("yMax"), table.yMax);
    file.setValue(QStringLiteral("numTablePoints"), table.points.size());
    file.endGroup();
    QString text = QStringLiteral("\n");
    // x is padded to 25 characters and followed by a blank, so even a long number stays apart from
    // y. The newline in front and the indent at the end hold no pair and are passed over by
    // loadTable.
    for (auto it = table.points.constBegin(); it != table.points.constEnd(); ++it) {
        text += QString(12, QLatin1Char(' ')) + formatNumber(it.key()).leftJustified(25, QLatin1Char(' ')) +
                QLatin1Char(' ') + formatNumber(it.value()) + QLatin1Char('\n');
    }
    text += QString(8, QLatin1Char(' '));
    file.setValue(QStringLiteral("table"), text);
}

void tsk_ColorCurve::load(const QString& path)
{
    tsk_XmlFile file(path);
    loadFrom(file);
}

void tsk_ColorCurve::loadDocument(const QByteArray& document)
{
    loadFrom(*tsk_XmlFile::inMemory(document));
}

void tsk_ColorCurve::loadFrom(tsk_XmlFile& file)
{
    // This empties the type as well, so the comparison below sees a difference for any nonempty
    // type and makes new tables. A document without curveType leaves the curve with no channels.
    clear();
    file.beginGroup(kGroup);
    const QString type = file.value(QStringLiteral("curveType")).toString();
    if (type != mType) {
        mType = type;
        mTables = TablesFor(type);
    }
    for (int c = 0; c < channels(); ++c)
        loadChannel(file, c);
    file.endGroup();
}

void tsk_ColorCurve::loadChannel(tsk_XmlFile& file, int channel)
{
    if (!valid(channel))
        return;
    file.beginGroup(channelGroup(channel));
    if (file.value(QStringLiteral("curveMode")).toString() == QLatin1String("table"))
        loadTable(file, mTables[channel]);
    file.endGroup();
}

void tsk_ColorCurve::loadTable(tsk_XmlFile& file, tableT& table)
{
    table = tableT();
    file.beginGroup(QStringLiteral("tableParameters"));
    bool ok = false;
    double* ranges[4] = {&table.xMin, &table.xMax, &table.yMin, &table.yMax};
    const char* names[4] = {"xMin", "xMax", "yMin", "yMax"};
    for (int k = 0; k < 4; ++k) {
        const double v = file.value(QLatin1String(names[k])).toString().toDouble(&ok);
        if (ok)
            *ranges[k] = v;
    }
    const int expected = file.value(QStringLiteral("numTablePoints")).toString().toInt(&ok);
    const int count = ok ? expected : 0;
    file.endGroup();

    const QString text = file.value(QStringLiteral("table")).toString();
    static const QRegularExpression whitespace(QStringLiteral("\\s"));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(whitespace, Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        bool okX = false, okY = false;
        const double x = parts[0].toDouble(&okX);
        const double y = parts[1].toDouble(&okY);
        // "nan" and "inf" read as numbers but are no point of a curve: a NaN
        // key breaks the map's order, and neither survives the table's maths.
        if (okX && okY && std::isfinite(x) && std::isfinite(y))
            table.points.insert(x, y);
    }
    // The declared count exposes a cut or damaged table. With 3 declared and one line unreadable,
    // 2 points are left and the whole table goes, ranges included. Two lines with the same x count
    // as one point, and a missing count stands for 0, so points without a count are dropped.
    if (count != table.points.size())
        table = tableT();
}
