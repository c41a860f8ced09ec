// Loads arbitrary bytes as a colour-curve document, then writes and reloads it: a
// loaded curve must come back from its own document as the file format holds it
// (numbers to 15 significant digits). The documents stay in memory; the file
// functions read and write the same documents.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "engine/curves/tsk_ColorCurve.h"

namespace {

double AsWritten(double v)
{
    return QString::asprintf("%.15g", v).toDouble();
}

// The points a channel reads back as: every number as the document writes it,
// and no points at all when two x values fall together there, because the
// stored count then no longer matches.
QMap<double, double> AsReadBack(const QMap<double, double>& points)
{
    QMap<double, double> written;
    for (auto it = points.constBegin(); it != points.constEnd(); ++it)
        written.insert(AsWritten(it.key()), AsWritten(it.value()));
    return written.size() == points.size() ? written : QMap<double, double>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tsk_ColorCurve curve;
    curve.loadDocument(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    // Very many channels (a type of thousands of letters) make the conversions
    // and the round trip slow without reaching new code.
    if (curve.channels() > 64)
        return 0;
    for (int c = 0; c < curve.channels(); ++c) {
        curve.toBezierLut(c).table();
        curve.toSpline1(c).apply(0.5);
        curve.isMonotonicallyInc(c);
    }
    tsk_ColorCurve again;
    again.loadDocument(curve.document());
    if (again.type() != curve.type() || again.channels() != curve.channels())
        std::abort();
    for (int c = 0; c < curve.channels(); ++c)
        if (again.table(c)->points != AsReadBack(curve.table(c)->points))
            std::abort();
    return 0;
}
