// Loads arbitrary bytes as a colour-curve document, then writes and reloads it: a
// loaded curve must survive its own document unchanged. The documents stay in
// memory; the file functions read and write the same documents.

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "engine/curves/tsk_ColorCurve.h"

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
        if (again.table(c)->points != curve.table(c)->points)
            std::abort();
    return 0;
}
