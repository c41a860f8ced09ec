// The small header, comment, channel, dimension and LINEARIZATION readers over any text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "engine/curves/Curves.h"
#include "engine/data/CgatsHeaderReaders.h"

namespace {

Curves* NewCurve()
{
    short status = 0;
    return new Curves(256, &status); // kept for the whole run
}

// Every field a new curve of the same length has, all control points included
// (the reader leaves those past a short line as they were).
void SetBackToNew(const Curves& fresh, Curves& curve)
{
    fresh.mCopy(&curve);
    std::copy(std::begin(fresh.mPointX), std::end(fresh.mPointX), curve.mPointX);
    std::copy(std::begin(fresh.mPointY), std::end(fresh.mPointY), curve.mPointY);
    curve.mTableMax = fresh.mTableMax;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CD_refHdr header;
    HeaderFromText(text.c_str(), &header);
    SpectrumFromText(text.c_str());
    char small[8];
    CommentFromText(text.c_str(), small, sizeof small);
    ChannelFromText(text.c_str(), short(size % 9), small, sizeof small);
    int rows = 0, columns = 0;
    TargetDimsFromText(text.c_str(), &rows, &columns);
    // Setting up a curve computes its table, which costs more than reading the
    // whole text: four curves are made once and set back to the state of new
    // ones before each input (the reader writes points and recomputes).
    static Curves* curves[4] = {NewCurve(), NewCurve(), NewCurve(), NewCurve()};
    static const Curves* const fresh = NewCurve();
    for (Curves* curve : curves)
        SetBackToNew(*fresh, *curve);
    LinearisationFromText(text.c_str(), curves, size % 2 == 0);
    return 0;
}
