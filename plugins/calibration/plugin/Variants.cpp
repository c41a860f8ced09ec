// Registration of the four calibration variants. Each variant instance owns one
// calibration object of its class; the same pointer sits in the variant's data and
// in Curvant's, so Curvant members reach the variant's overrides. It is destroyed once.

#include "plugins/calibration/plugin/Registration.h"

#include "plugins/calibration/model/Gamma.h"
#include "plugins/calibration/variants/CCalG.h"
#include "plugins/calibration/variants/CCalRGB.h"
#if __has_include("plugins/calibration/variants/CCalGB.h")
#include "plugins/calibration/variants/CCalGB.h"
// Defined only when the variant's header is found. It selects the real PluginEntryCalGB further
// down; otherwise a version that registers nothing and returns 0 takes its place, so the
// registration steps can be called either way.
#define CURVANT_HAS_CCALGB 1
#endif
#if __has_include("plugins/calibration/variants/CCalJUC.h")
#include "plugins/calibration/variants/CCalJUC.h"
// Works like the CCalGB switch above, for PluginEntryCalJUC.
#define CURVANT_HAS_CCALJUC 1
#endif

namespace curvant {

namespace {

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Puts one new V into two slots, the variant's own and Curvant's, so that GammaOf and variantOf
// lead to the same object. Name is a template argument so that each variant gets its own plain
// function, with no state to carry.
template <class V, const char* Name> void construct(qplugin::Instance* self)
{
    void** base = InternalSlot(self, "Curvant");
    void** own = InternalSlot(self, Name);
    // Both slots are needed before anything is created; with only one of them the object could not
    // be reached from both classes.
    if (!base || !own)
        return;
    // Curvant's slot may already hold an object, which would leak if it were overwritten. The slot
    // is cleared before V is created, so it does not keep a freed address if that construction
    // throws.
    delete static_cast<Gamma*>(*base);
    *base = nullptr;
    // Converted to Gamma* before it is stored as void*, because GammaOf and destruct cast the
    // slots back to Gamma*. A void* must be cast back to the type it was made from.
    Gamma* object = new V();
    *base = object;
    *own = object;
}

// Deletes through the variant's own slot only and then clears both. Deleting through a Gamma*
// relies on Gamma having a virtual destructor, so that V's part is destroyed too.
template <const char* Name> void destruct(qplugin::Instance* self)
{
    void** own = InternalSlot(self, Name);
    void** base = InternalSlot(self, "Curvant");
    if (own) {
        delete static_cast<Gamma*>(*own);
        *own = nullptr;
    }
    // Cleared without a delete, since this slot holds the address just freed above. Left as it
    // was, Curvant members and any later clean-up of that slot would work on a destroyed object.
    if (base)
        *base = nullptr;
}

// Reads the variant's own slot, not Curvant's. The slot was filled from a Gamma*, so reading it as
// V* depends on Gamma being at the start of V; keep Gamma as the first base of a variant.
template <class V, const char* Name> V* variantOf(qplugin::Instance* self) { return InternalObject<V>(self, Name); }

// Builds the declaration shared by the variants. Naming Curvant as the superclass is what gives an
// instance the second slot that construct and destruct look up, and dataSize reserves the
// variant's own single pointer.
template <class V, const char* Name>
int registerVariant(std::vector<qplugin::MethodDecl> methods)
{
    qplugin::ClassDecl decl;
    decl.name = Name;
    decl.superName = "Curvant";
    decl.dataSize = sizeof(void*);
    decl.constructor = construct<V, Name>;
    decl.destructor = destruct<Name>;
    decl.methods = std::move(methods);
    return PluginServices()->registerClass(decl);
}

// Scripts pass arrays as bare pointers with no length. The cast cannot check the element type or
// the size, so the caller has to supply xyzColor records for at least the count it passes beside
// them.
xyzColor* P(qplugin::Value& v) { return static_cast<xyzColor*>(v.asPtr()); }
// The same for arrays of doubles, as the CCalJUC members take them.
double* D(qplugin::Value& v) { return static_cast<double*>(v.asPtr()); }

// Named arrays rather than literals, because a string literal cannot be a template argument. The
// text is both the registered class name and the key for InternalSlot, so one constant serves
// both.
constexpr char kCCalG[] = "CCalG";
constexpr char kCCalGB[] = "CCalGB";
constexpr char kCCalRGB[] = "CCalRGB";
constexpr char kCCalJUC[] = "CCalJUC";

// Like TRACKER_MEMBER, but finds the object through variantOf and makes it available to BODY as v.
// BODY stores its own result in r; one that returns nothing leaves r alone. The argument count is
// not looked at, so the indices in BODY must stay within the declared parameters.
#define VARIANT_MEMBER(V, NAME, BODY)                                                                            \
    [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {                                    \
        V* v = variantOf<V, NAME>(self);                                                                         \
        if (!v)                                                                                                  \
            return AnswerNoObject(r);                                                                            \
        BODY;                                                                                                    \
    }

} // namespace

int PluginEntryCalG()
{
    // In the sample setters a[0] is the count and the arrays follow in declaration order, so red,
    // green and blue are a[1], a[2] and a[3]. The number each call returns is passed on unchanged
    // as the script's result.
    return registerVariant<CCalG, kCCalG>({
        {"CalcSamples() As Integer", VARIANT_MEMBER(CCalG, kCCalG, r.setInteger(v->CalcSamples(nullptr)))},
        {"CalcSamplesRGB() As Integer", VARIANT_MEMBER(CCalG, kCCalG, r.setInteger(v->CalcSamplesRGB(nullptr)))},
        {"CanCreateCalibration() As Boolean",
         VARIANT_MEMBER(CCalG, kCCalG, r.setBoolean(v->CanCreateCalibration()))},
        {"SetSamples\t\t( num as Int32, gra as Ptr ) As Integer",
         VARIANT_MEMBER(CCalG, kCCalG, r.setInteger(v->SetSamples(a[0].asInt32(), P(a[1]))))},
        {"SetSamplesRGB\t\t( num as Int32, red as Ptr, grn as Ptr, blu as Ptr ) As Integer",
         VARIANT_MEMBER(CCalG, kCCalG, r.setInteger(v->SetSamplesRGB(a[0].asInt32(), P(a[1]), P(a[2]), P(a[3]))))},
    });
}

int PluginEntryCalRGB()
{
    // SetSamplesRGB and SetCorrectedRGB take the same four arguments and differ only in the member
    // they reach, so a swapped name would compile without complaint.
    return registerVariant<CCalRGB, kCCalRGB>({
        {"CalcSamples() As Integer", VARIANT_MEMBER(CCalRGB, kCCalRGB, r.setInteger(v->CalcSamples(nullptr)))},
        {"CanCreateCalibration() As Boolean",
         VARIANT_MEMBER(CCalRGB, kCCalRGB, r.setBoolean(v->CanCreateCalibration()))},
        {"SetSamplesRGB\t( num as Int32, red as Ptr, grn as Ptr, blu as Ptr ) As Integer",
         VARIANT_MEMBER(CCalRGB, kCCalRGB,
                        r.setInteger(v->SetSamplesRGB(a[0].asInt32(), P(a[1]), P(a[2]), P(a[3]))))},
        {"SetCorrectedRGB\t( num as Int32, red as Ptr, grn as Ptr, blu as Ptr ) As Integer",
         VARIANT_MEMBER(CCalRGB, kCCalRGB,
                        r.setInteger(v->SetCorrectedRGB(a[0].asInt32(), P(a[1]), P(a[2]), P(a[3]))))},
    });
}

#ifdef CURVANT_HAS_CCALGB
int PluginEntryCalGB()
{
    // SetSamplesRGBG takes the grey array last, as a[4] after the three colour arrays, while
    // SetSamplesG has it directly after the count, as a[1].
    return registerVariant<CCalGB, kCCalGB>({
        {"CanCreateCalibration() As Boolean", VARIANT_MEMBER(CCalGB, kCCalGB, r.setBoolean(v->CanCreateCalibration()))},
        {"SetCorrectedRGB\t( num as Int32, red as Ptr, grn as Ptr, blu as Ptr ) As Integer",
         VARIANT_MEMBER(CCalGB, kCCalGB,
                        r.setInteger(v->SetCorrectedRGB(a[0].asInt32(), P(a[1]), P(a[2]), P(a[3]))))},
        {"SetSamplesRGBG\t( num as Int32, red as Ptr, grn as Ptr, blu as Ptr, gra as Ptr ) As Integer",
         VARIANT_MEMBER(CCalGB, kCCalGB,
                        r.setInteger(v->SetSamplesRGBG(a[0].asInt32(), P(a[1]), P(a[2]), P(a[3]), P(a[4]))))},
        {"SetSamplesG\t\t( num as Int32, gra as Ptr ) As Integer",
         VARIANT_MEMBER(CCalGB, kCCalGB, r.setInteger(v->SetSamplesG(a[0].asInt32(), P(a[1]))))},
    });
}
#else
// Registered once the grey-balance variant is part of the build.
int PluginEntryCalGB() { return 0; }
#endif

#ifdef CURVANT_HAS_CCALJUC
int PluginEntryCalJUC()
{
    using V = CCalJUC;
    // The parameter lists are long and matched by position only, so a change to a declaration
    // means renumbering its indices. In BuildForwardModel a[0] to a[3] are the arrays, a[4] is N,
    // and a[5] to a[19] are five triples: r at 5, grn at 8, b at 11, w at 14 and k at 17. In
    // ComputeTargetXYZ the output arrays come last, at a[9] to a[11].
    return registerVariant<CCalJUC, kCCalJUC>({
        {"BuildForwardModel(gX As Ptr, gY As Ptr, gZ As Ptr, gV As Ptr, N As Integer, rX As Double, rY As Double, "
         "rZ As Double, grnX As Double, grnY As Double, grnZ As Double, bX As Double, bY As Double, bZ As Double, "
         "wX As Double, wY As Double, wZ As Double, kX As Double, kY As Double, kZ As Double)",
         VARIANT_MEMBER(V, kCCalJUC,
                        v->BuildForwardModel(D(a[0]), D(a[1]), D(a[2]), D(a[3]), a[4].asInt32(), a[5].asDouble(),
                                             a[6].asDouble(), a[7].asDouble(), a[8].asDouble(), a[9].asDouble(),
                                             a[10].asDouble(), a[11].asDouble(), a[12].asDouble(),
                                             a[13].asDouble(), a[14].asDouble(), a[15].asDouble(),
                                             a[16].asDouble(), a[17].asDouble(), a[18].asDouble(),
                                             a[19].asDouble()))},
        {"ComputeTargetXYZ(inputV As Ptr, N As Integer, gamma As Double, wX As Double, wY As Double, wZ As Double, "
         "kX As Double, kY As Double, kZ As Double, outX As Ptr, outY As Ptr, outZ As Ptr)",
         VARIANT_MEMBER(V, kCCalJUC,
                        v->ComputeTargetXYZ(D(a[0]), a[1].asInt32(), a[2].asDouble(), a[3].asDouble(),
                                            a[4].asDouble(), a[5].asDouble(), a[6].asDouble(), a[7].asDouble(),
                                            a[8].asDouble(), D(a[9]), D(a[10]), D(a[11])))},
        {"ComputeWPCorrection(mX As Double, mY As Double, mZ As Double, tX As Double, tY As Double, tZ As Double) "
         "As Double",
         VARIANT_MEMBER(V, kCCalJUC,
                        r.setDouble(v->ComputeWPCorrection(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(),
                                                           a[3].asDouble(), a[4].asDouble(), a[5].asDouble())))},
        {"CorrectWPInLoop(measX As Double, measY As Double, measZ As Double, tgtX As Double, tgtY As Double, tgtZ "
         "As Double, threshold As Double) As Double",
         VARIANT_MEMBER(V, kCCalJUC,
                        r.setDouble(v->CorrectWPInLoop(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(),
                                                       a[3].asDouble(), a[4].asDouble(), a[5].asDouble(),
                                                       a[6].asDouble())))},
        {"RecomputeTargetsForWP(wX As Double, wY As Double, wZ As Double, outX As Ptr, outY As Ptr, outZ As Ptr)",
         VARIANT_MEMBER(V, kCCalJUC,
                        v->RecomputeTargetsForWP(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(), D(a[3]),
                                                 D(a[4]), D(a[5])))},
        {"ComputeCorrectionStep(measX As Ptr, measY As Ptr, measZ As Ptr, targetX As Ptr, targetY As Ptr, targetZ "
         "As Ptr, inputV As Ptr, N As Integer, smoothness As Double, gain As Double) As Double",
         VARIANT_MEMBER(V, kCCalJUC,
                        r.setDouble(v->ComputeCorrectionStep(D(a[0]), D(a[1]), D(a[2]), D(a[3]), D(a[4]), D(a[5]),
                                                             D(a[6]), a[7].asInt32(), a[8].asDouble(),
                                                             a[9].asDouble())))},
        {"GetResiduals(outDE As Ptr, N As Integer)", VARIANT_MEMBER(V, kCCalJUC, v->GetResiduals(D(a[0]), a[1].asInt32()))},
        {"GetLabResiduals(outDA As Ptr, outDB As Ptr, outDL As Ptr, N As Integer)",
         VARIANT_MEMBER(V, kCCalJUC, v->GetLabResiduals(D(a[0]), D(a[1]), D(a[2]), a[3].asInt32()))},
        {"ApplyNeutralGainAtV(inputV As Double, gain As Double)",
         VARIANT_MEMBER(V, kCCalJUC, v->ApplyNeutralGainAtV(a[0].asDouble(), a[1].asDouble()))},
        {"SetBiasTargets(targetGamma As Double, wpTargetX As Double, wpTargetY As Double, wpTargetZ As Double)",
         VARIANT_MEMBER(V, kCCalJUC,
                        v->SetBiasTargets(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(), a[3].asDouble()))},
        {"SaveBestState()", VARIANT_MEMBER(V, kCCalJUC, v->SaveBestState())},
        {"RestoreBestState()", VARIANT_MEMBER(V, kCCalJUC, v->RestoreBestState())},
        {"GetBestAvgDE() As Double", VARIANT_MEMBER(V, kCCalJUC, r.setDouble(v->GetBestAvgDE()))},
        {"GetRAMDAC(channel As Integer, outV As Ptr, outOut As Ptr, N As Integer)",
         VARIANT_MEMBER(V, kCCalJUC, v->GetRAMDAC(a[0].asInt32(), D(a[1]), D(a[2]), a[3].asInt32()))},
        {"SetRAMDAC(channel As Integer, values As Ptr, N As Integer)",
         VARIANT_MEMBER(V, kCCalJUC, v->SetRAMDAC(a[0].asInt32(), D(a[1]), a[2].asInt32()))},
    });
}
#else
// Registered once the closed-loop variant is part of the build.
int PluginEntryCalJUC() { return 0; }
#endif

} // namespace curvant
