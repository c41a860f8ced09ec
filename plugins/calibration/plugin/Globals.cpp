// The global method groups Utility and CMSSupport.

#include "plugins/calibration/plugin/Registration.h"

#include "plugins/calibration/display/DisplayDescriptor.h"
#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/Gamma.h"
#include "plugins/calibration/profile/CMSSupport.h"
#include "plugins/calibration/util/PluginUtils.h"
#include "plugins/calibration/util/SafeScan.h"
#include "plugins/calibration/util/StayAwake.h"

#include <ctime>

namespace curvant {

namespace {

#pragma GCC diagnostic ignored "-Wunused-parameter"

using qplugin::Instance;
using PV = qplugin::Value;

// Registers the methods in list order and stops at the first one the host refuses, returning that
// nonzero code. Methods registered before the refusal are not withdrawn here, and the ones after
// it are never offered to the host. An empty list counts as success.
int registerGroup(const char* group, const std::vector<std::pair<const char*, qplugin::MethodFn>>& methods)
{
    for (const auto& [declaration, fn] : methods)
        if (int rc = PluginServices()->registerGlobalMethod({group, declaration, fn}))
            return rc;
    return 0;
}

// The scanning globals: the caller's format is checked, never passed on.
void scan(PV* a, PV& r, std::vector<ScanKind> kinds)
{
    // Starts empty and is filled by SafeScan. The loop below reads one element per kind whatever
    // the return code, so it depends on SafeScan leaving at least kinds.size() elements, even when
    // the text matches only in part.
    std::vector<double> values;
    r.setInteger(SafeScan(a[0].asCString(), a[1].asCString(), kinds, values));
    // The outputs follow the text and the format, hence the offset of 2. For SScanfDouble2, kinds
    // holds two entries, so k = 0 writes a[2] (val1) and k = 1 writes a[3] (val2).
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // Integers also travel through the double vector, which holds whole numbers exactly up to
        // 2^53 in magnitude. The cast back drops any fraction, and the setter has to match the
        // ByRef type in the declaration.
        if (kinds[k] == ScanKind::Integer)
            a[2 + k].setInteger(int64_t(values[k]));
        else
            a[2 + k].setDouble(values[k]);
    }
}

// Expects a to point at the first of three consecutive ByRef Double arguments, not at the start of
// the argument list. Callers therefore add the number of inputs that come first: 1 for Kelvin2XYZ,
// 3 for RGB2XYZ.
void setXYZOut(PV* a, const xyzColor& c)
{
    a[0].setDouble(c.X);
    a[1].setDouble(c.Y);
    a[2].setDouble(c.Z);
}

} // namespace

// Each handler reads its arguments by position, with a[0] as the first parameter in the
// declaration string, and answers through r. Changing a declaration's parameter order or types
// means changing the indexes and accessors beside it, since the string hides any mismatch from the
// compiler.
int PluginEntryUtility()
{
    return registerGroup(
        "Utility",
        {
            {"SScanfDouble( str As String, format As String, ByRef val As Double ) As Integer",
             [](Instance*, PV* a, int, PV& r) { scan(a, r, {ScanKind::Double}); }},
            {"SScanfDouble2( str As String, format As String, ByRef val1 As Double, ByRef val2 As Double ) As "
             "Integer",
             [](Instance*, PV* a, int, PV& r) { scan(a, r, {ScanKind::Double, ScanKind::Double}); }},
            {"SScanfInteger( str As String, format As String, ByRef val As Integer ) As Integer",
             [](Instance*, PV* a, int, PV& r) { scan(a, r, {ScanKind::Integer}); }},
            {"Kelvin2XYZ( kelvin As Integer, ByRef X As Double, ByRef Y As Double, ByRef Z As Double )",
             [](Instance*, PV* a, int, PV& r) { setXYZOut(a + 1, Kelvin2XYZ(a[0].asInt16())); }},
            {"HqA_SetObject( obj As Object )",
             [](Instance*, PV* a, int, PV& r) { HqA_SetObject(a[0].asObject()); }},
            {"RGB2XYZ( R As Double, G As Double, B As Double, ByRef X As Double, ByRef Y As Double, ByRef Z As "
             "Double )",
             [](Instance*, PV* a, int, PV& r) {
                 setXYZOut(a + 3, RGB2XYZ(rgbColor{a[0].asDouble(), a[1].asDouble(), a[2].asDouble()}));
             }},
            {"XYZ2RGB( X As Double, Y As Double, Z As Double, ByRef R As Double, ByRef G As Double, ByRef B As "
             "Double )",
             [](Instance*, PV* a, int, PV& r) {
                 // All three inputs are read and converted into a local before an output is
                 // written, so writing the first result cannot disturb the inputs of the others.
                 const rgbColor c = XYZ2RGB(xyzColor{a[0].asDouble(), a[1].asDouble(), a[2].asDouble()});
                 a[3].setDouble(c.R);
                 a[4].setDouble(c.G);
                 a[5].setDouble(c.B);
             }},
            {"StayAwake() As UInteger", [](Instance*, PV*, int, PV& r) { r.setInteger(int64_t(StartStayAwake())); }},
            {"GoBackToSleep( timer As UInteger )",
             [](Instance*, PV* a, int, PV& r) { StopStayAwake(uint64_t(a[0].asInteger())); }},
            {"UnixTime() As Integer", [](Instance*, PV*, int, PV& r) { r.setInteger(int64_t(std::time(nullptr))); }},
            {"CalculateDeltaE2000( tX As Double, tY As Double, tYY As Double, cX As Double, cY As Double, cYY As "
             "Double ) As Double",
             [](Instance*, PV* a, int, PV& r) {
                 // The first three arguments form one colour and the last three the other, both as
                 // x, y and luminance Y. Lab values belong in the separate entry below.
                 r.setDouble(CalculateDeltaE2000(xyYColor{a[0].asDouble(), a[1].asDouble(), a[2].asDouble()},
                                                 xyYColor{a[3].asDouble(), a[4].asDouble(), a[5].asDouble()}));
             }},
            {"CalculateDeltaE2000Lab( tL As Double, ta As Double, tb As Double, cL As Double, ca As Double, cb As "
             "Double ) As Double",
             [](Instance*, PV* a, int, PV& r) {
                 r.setDouble(CalculateDeltaE2000_Lab(LabColor{a[0].asDouble(), a[1].asDouble(), a[2].asDouble()},
                                                     LabColor{a[3].asDouble(), a[4].asDouble(), a[5].asDouble()}));
             }},
            {"SetProfileForDisplay(path As String, displayID_CGDirectDisplayID As Uint32 ) As Boolean",
             [](Instance*, PV* a, int, PV& r) {
                 // The path arrives as a plain POSIX string and is turned into a URL first, the
                 // form SetProfileForDisplay takes. The display is read as unsigned 32-bit, the
                 // width of a CGDirectDisplayID.
                 r.setBoolean(SetProfileForDisplay(POSIXPathToCFURL(a[0].asCString()), a[1].asUInt32()));
             }},
        });
}

// Two entries share the name SaveProfileToDisk and differ only in their parameter lists, so the
// declaration string is what tells them apart.
int PluginEntryCMSSupport()
{
    return registerGroup(
        "CMSSupport",
        {
            {"LoadAllLUTs( tracker As CurvantTracker ) As Integer",
             [](Instance*, PV* a, int, PV& r) {
                 LoadAllLUTs(TrackedObjects(a[0].asObject()));
                 // The answer is a fixed 0 and carries nothing about how the loading went.
                 r.setInteger(0);
             }},
            {"GetMonitorProfileName( hMonitor As UInt32, ByRef path As String, ByRef name As String, ByRef ext As "
             "String ) As Integer",
             [](Instance*, PV* a, int, PV& r) {
                 std::string path, name, ext;
                 // The lookup is keyed by the display's UUID, so the numeric ID from the caller is
                 // converted first.
                 r.setInteger(GetMonitorProfileName(CGDisplayCreateUUIDFromDisplayID(a[0].asUInt32()), &path, &name,
                                                    &ext));
                 // The three strings are copied out whatever code was returned. Any that the
                 // lookup leaves untouched reaches the caller as an empty string, replacing the
                 // previous contents of that variable.
                 a[1].setString(path);
                 a[2].setString(name);
                 a[3].setString(ext);
             }},
            {"SetGammaFromProfile( hMonitor As UInt32, path As String, ByRef code As Integer ) As Integer",
             [](Instance*, PV* a, int, PV& r) {
                 r.setInteger(SetGammaFromProfile(a[0].asUInt32(), a[1].asCString(), nullptr));
             }},
            {"ClearLUT( hMonitor As UInt32 ) As Integer",
             [](Instance*, PV* a, int, PV& r) { r.setInteger(SetGammaLinear(a[0].asUInt32())); }},
            {"LoadLUTFromProfile( gammaObj As Curvant ) As Integer",
             [](Instance*, PV* a, int, PV& r) { r.setInteger(LoadLUTFromProfile(GammaOf(a[0].asObject()))); }},
            {"SaveProfileToDisk( gammaObj As Curvant, name As String, singlePointGamma As Integer, setSysProfile As "
             "Boolean ) As Integer",
             [](Instance*, PV* a, int, PV& r) {
                 Gamma* g = GammaOf(a[0].asObject());
                 // Without a Gamma behind the object, the call is answered here and nothing is
                 // saved.
                 if (!g)
                     return AnswerNoObject(r);
                 r.setInteger(SaveProfileToDisk(g, a[1].asCString(), a[2].asInt32(), a[3].asBoolean()));
             }},
            {"SaveProfileToDisk( gammaObj As Curvant, name As String, VT02String As String, singlePointGamma As "
             "Integer, setSysProfile As Boolean ) As Integer",
             [](Instance*, PV* a, int, PV& r) {
                 // VT02String sits at a[2] in this form, which moves singlePointGamma to a[3] and
                 // setSysProfile to a[4].
                 Gamma* g = GammaOf(a[0].asObject());
                 // Has to come before SetVT02, which is called through g.
                 if (!g)
                     return AnswerNoObject(r);
                 // Set before saving so that the Gamma handed to SaveProfileToDisk already carries
                 // the caller's string. It is not reset afterwards in this handler.
                 g->SetVT02(a[2].asCString().c_str());
                 r.setInteger(SaveProfileToDisk(g, a[1].asCString(), a[3].asInt32(), a[4].asBoolean()));
             }},
        });
}

} // namespace curvant
