// The registered class Curvant: the calibration object's 19 properties, 28 constants
// and 104 methods, in the order the programs bind them by position. Each member
// forwards to one operation of the instance's calibration object.

#include "plugins/calibration/plugin/Registration.h"

#include "plugins/calibration/display/DisplayDescriptor.h"
#include "plugins/calibration/model/Gamma.h"
#include "plugins/calibration/profile/CMSSupport.h"
#include "plugins/calibration/profile/GammaTargetFiles.h"

namespace curvant {

namespace {

// Unused arguments are named a and r throughout, so that every member reads alike.
#pragma GCC diagnostic ignored "-Wunused-parameter"

std::vector<qplugin::MethodDecl> curvantMethods()
{
    // Each entry pairs a declaration text with a function: a[0] is the first declared parameter
    // and r the return value. Since programs bind by position, inserting or moving an entry would
    // shift every later one, so additions belong at the end. The text and the indices used in the
    // body have to agree, as the compiler cannot compare them.
    return {
    {"GetMonitorName( ByRef name As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         // An instance may have no calibration object, for example a bare Curvant. Each member
         // tests for that first and leaves through AnswerNoObject, which gets r but not the
         // arguments, so ByRef arguments then keep what the program passed.
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The name is looked up by the display's UUID at each call and is not stored in the
         // calibration object.
         a[0].setString(KnownDisplayForUUID(g->GetDisplayDescriptor().GetDeviceUUIDString()));
     }},
    {"GetMonitorBounds( ByRef top As Integer, ByRef left As Integer, ByRef width As Integer, ByRef height As Integer, ByRef depth As Integer )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         const Rect b = g->GetDisplayDescriptor().GetDeviceBounds();
        a[0].setInteger(b.top);
        a[1].setInteger(b.left);
        // The rectangle holds edges, while the program expects sizes: left 1920 and right 3840
        // give a width of 1920.
        a[2].setInteger(b.right - b.left);
        a[3].setInteger(b.bottom - b.top);
        // The depth is not part of the rectangle and is asked from the display descriptor
        // separately.
        a[4].setInteger(g->GetDisplayDescriptor().GetDisplayDepth());
     }},
    {"GetDeviceUUIDString( ByRef uuid As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The same text serves as the key with which GetMonitorName, GetProfileName and
         // GetProfilePath look up their answers.
         a[0].setString(g->GetDisplayDescriptor().GetDeviceUUIDString());
     }},
    {"SetLinear() as Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setInteger(g->SetLinear());
     }},
    {"TargetHasChanged()",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // SetTargetGammaExt already calls this as part of its change, so a program need not call
         // it again after that method.
         g->TargetHasChanged();
     }},
    {"HasBeenValidated() as Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The method is declared As Integer, so the bool is turned into 1 or 0. It becomes 1 once
         // the red corrected curve has at least one point.
         r.setInteger(g->HasBeenValidated() ? 1 : 0);
     }},
    {"HasBeenCalibrated() as Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Answers 1 once the inverse of the red uncorrected curve has a point; the other channels
         // are not looked at.
         r.setInteger(g->HasBeenCalibrated() ? 1 : 0);
     }},
    {"HasBeenCalibratedToTargetTemp() as Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setInteger(g->HasBeenCalibratedToTargetTemp() ? 1 : 0);
     }},
    {"GammaOn()",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->GammaOn();
     }},
    {"GammaOff()",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->GammaOff();
     }},
    {"GetMonitorType() as Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setInteger(g->GetMonitorType());
     }},
    {"SetMonitorType( a as Integer )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Read as 16 bits although declared As Integer, so values from -32768 to 32767 arrive
         // whole. The kGA_Monitor constants, -1 to 3, lie well inside that.
         g->SetMonitorType(a[0].asInt16());
     }},
    {"GetRecalibrationPeriod() As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setInteger(g->GetRecalibrationPeriod());
     }},
    {"SetRecalibrationPeriod( days as Integer )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Read as unsigned, so a negative number of days does not reach the object as negative.
         g->SetRecalibrationPeriod(a[0].asUInt32());
     }},
    {"GetCalibrationDateTime() As UInt32",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The type is unsigned because times leave the plug-in as seconds since 1904. That count
         // passes 2147483647 early in 1972, so a signed 32-bit variable in a program would show
         // later dates as negative.
         r.setInteger(g->GetCalibrationDateTime());
     }},
    {"SetCalibrationDateTime()",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetCalibrationDateTime();
     }},
    {"GetCorrectedBlack( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The colour goes back through the program's own structure in a[0], not through r, as in
         // the other members that take a ByRef XYZColor.
         SetXyz(a[0], g->GetCorrectedBlack());
     }},
    {"GetCorrectedWhite( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetCorrectedWhite());
     }},
    {"GetCorrectedGray ( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetCorrectedGray());
     }},
    {"SetCorrectedBlack( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetCorrectedBlack(XyzArg(a[0]));
     }},
    {"SetCorrectedWhite( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Once the display has been validated, GetTargetGray converts with the corrected white
         // and the corrected primaries, so these should come from the same set of measurements.
         g->SetCorrectedWhite(XyzArg(a[0]));
     }},
    {"SetCorrectedGray ( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetCorrectedGray(XyzArg(a[0]));
     }},
    {"GetUncorrectedBlack( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetUncorrectedBlack());
     }},
    {"GetUncorrectedWhite( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetUncorrectedWhite());
     }},
    {"GetUncWhiteTrue( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetUncWhiteTrue());
     }},
    {"GetUncorrectedGray ( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetUncorrectedGray());
     }},
    {"SetUncorrectedBlack( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetUncorrectedBlack(XyzArg(a[0]));
     }},
    {"SetUncorrectedWhite( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // This white is the reference for luminance: CalcWhitepointScaleWPWL divides the target
         // luminance by its Y. It is also the white that SetupGamma hands to the RGB and XYZ
         // transforms.
         g->SetUncorrectedWhite(XyzArg(a[0]));
     }},
    {"SetUncWhiteTrue( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetUncWhiteTrue(XyzArg(a[0]));
     }},
    {"SetUncorrectedGray ( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // CalcWhitepointScaleWP derives the display's gamma from this gray divided by the
         // uncorrected white, taking the gray as measured at input 128/255. A reading at another
         // level would give a wrong exponent.
         g->SetUncorrectedGray(XyzArg(a[0]));
     }},
    {"GetUncWhiLum( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Despite the ending of its name this gives a whole XYZ colour and not a single number;
         // the members whose names end in Luminance return a Double.
         SetXyz(a[0], g->GetUncWhiLum());
     }},
    {"SetUncWhiLum( color as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetUncWhiLum(XyzArg(a[0]));
     }},
    {"GetCorrectedRed  ( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetCorrectedRed());
     }},
    {"GetCorrectedGreen( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetCorrectedGreen());
     }},
    {"GetCorrectedBlue ( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetCorrectedBlue());
     }},
    {"GetUncorrectedRed  ( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetUncorrectedRed());
     }},
    {"GetUncorrectedGreen( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetUncorrectedGreen());
     }},
    {"GetUncorrectedBlue ( byRef a as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         SetXyz(a[0], g->GetUncorrectedBlue());
     }},
    {"SetPhosphors         ( red as XYZColor, grn as XYZColor, blu as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The three primaries are handed over in one call in the order red, green, blue.
         // SetupGamma uses the uncorrected primaries together with the uncorrected white, so a new
         // set should go with a white from the same display state.
         g->SetPhosphors(XyzArg(a[0]), XyzArg(a[1]), XyzArg(a[2]));
     }},
    {"SetCorrectedPhosphors( red as XYZColor, grn as XYZColor, blu as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetCorrectedPhosphors(XyzArg(a[0]), XyzArg(a[1]), XyzArg(a[2]));
     }},
    {"SetCorrected\t\t\t( num as Int32, gra As Ptr ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The pointer is plain memory that is read as an array of xyzColor, each three doubles in
         // the order X, Y, Z. The table cannot check its size, so the program must supply at least
         // num entries.
         r.setInteger(g->SetCorrected(a[0].asInt32(), static_cast<xyzColor*>(a[1].asPtr())));
     }},
    {"GetCorrectedRampWhi( ByRef count as Int32, ByRef time As Int32, ramp As Ptr )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The getter writes through int pointers, which the argument values cannot offer, so the
         // numbers pass through locals. They start at 0, so a getter that sets nothing reports an
         // empty ramp.
         int count = 0, time = 0;
        // The program learns the count after the call, so its memory must have room for a full
        // ramp beforehand. No size is passed along that could limit the copy.
        g->GetCorrectedRampWhi(&count, &time, static_cast<xyzColor*>(a[2].asPtr()));
        a[0].setInteger(count);
        a[1].setInteger(time);
     }},
    {"GetUncorrectedRampWhi( ByRef count as Int32, ByRef time As Int32, ramp As Ptr )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Same exchange as for the corrected ramp: the readings go straight into the program's
         // memory, and the count and time follow through the locals.
         int count = 0, time = 0;
        g->GetUncorrectedRampWhi(&count, &time, static_cast<xyzColor*>(a[2].asPtr()));
        a[0].setInteger(count);
        a[1].setInteger(time);
     }},
    {"GetUncorrectedRampRed( ByRef count as Int32, ByRef time As Int32, ramp As Ptr )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The count belongs to this channel and may differ from that of the white ramp, so a
         // program should not reuse one count for another ramp.
         int count = 0, time = 0;
        g->GetUncorrectedRampRed(&count, &time, static_cast<xyzColor*>(a[2].asPtr()));
        a[0].setInteger(count);
        a[1].setInteger(time);
     }},
    {"GetUncorrectedRampGrn( ByRef count as Int32, ByRef time As Int32, ramp As Ptr )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         int count = 0, time = 0;
        g->GetUncorrectedRampGrn(&count, &time, static_cast<xyzColor*>(a[2].asPtr()));
        a[0].setInteger(count);
        a[1].setInteger(time);
     }},
    {"GetUncorrectedRampBlu( ByRef count as Int32, ByRef time As Int32, ramp As Ptr )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         int count = 0, time = 0;
        g->GetUncorrectedRampBlu(&count, &time, static_cast<xyzColor*>(a[2].asPtr()));
        a[0].setInteger(count);
        a[1].setInteger(time);
     }},
    {"GetTargetGamma() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetTargetGamma());
     }},
    {"SetTargetGamma( gamma As Double )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetTargetGamma(a[0].asDouble());
     }},
    {"SetTargetGammaExt( gamma As Double )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Saves an undo snapshot first. A value of 0 deletes the target curves; any other value
         // fills the curves with 64 points each and makes them the new state for Reset.
         g->SetTargetGammaExt(a[0].asDouble());
     }},
    {"EvaluateTargetCurve( input As Double ) As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Reads the red curve for whatever channel the program has in mind. With a curve the
         // answer is held between 0 and 1; without one the input comes back unchanged, so 1.2
         // stays 1.2.
         r.setDouble(g->EvaluateTargetCurve(a[0].asDouble()));
     }},
    {"GetTargetKelvin() As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The number is not necessarily a temperature: -1 is the native white, 0 a white given as
         // XYZ, and other negative numbers are D values.
         r.setInteger(g->GetTargetKelvin());
     }},
    {"GetTargetGray( ByRef color As XYZColor ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // A local copy is needed because GetTargetGray wants the address of an xyzColor. It is
         // filled in on each of its paths, so the value loaded from the program's structure is
         // replaced.
         xyzColor c = XyzArg(a[0]);
        // 1 means that the three target curves agree at input 0.5. 0 means a gray that may be
        // tinted, or missing curves, and is no sign of failure.
        r.setInteger(g->GetTargetGray(&c));
        SetXyz(a[0], c);
     }},
    {"GetTargetWhitePoint( ByRef color As XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // A native target is answered with the white of 6500 K and not with the display's
         // measured white, so a program that has to tell the two cases apart should ask
         // GetTargetKelvin.
         SetXyz(a[0], g->GetTargetWhitePoint());
     }},
    {"SetTargetWhitePoint( color As Integer )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The 16-bit type selects the overload for temperatures. Values from 3000 to 13000 also
         // set the stored colour; others, such as -1 for native, are just recorded.
         g->SetTargetWhitePoint(a[0].asInt16());
     }},
    {"SetTargetWhitePoint( color As XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The host tells the two entries of this name apart by their parameter type. The colour
         // is scaled to a Y of 1, so (95, 100, 108) is kept as (0.95, 1, 1.08), and a colour whose
         // Y is 0 is ignored without an answer.
         g->SetTargetWhitePoint(XyzArg(a[0]));
     }},
    {"GetTargetBlackLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // -1.0 means that neither the target file nor the user has set a black luminance, so a
         // program must test for it before calculating with the result.
         r.setDouble(g->GetTargetBlackLuminance());
     }},
    {"GetTargetWhiteLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Follows the same order as the black: file first, then user, then -1.0. With -1.0 the
         // luminance calculation CalcWhitepointScaleWPWL ends with -111 and a neutral scale.
         r.setDouble(g->GetTargetWhiteLuminance());
     }},
    {"GetCorrectedBlackLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetCorrectedBlackLuminance());
     }},
    {"GetCorrectedWhiteLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetCorrectedWhiteLuminance());
     }},
    {"GetUncorrectedBlackLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetUncorrectedBlackLuminance());
     }},
    {"GetUncorrectedWhiteLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetUncorrectedWhiteLuminance());
     }},
    {"GetUncWhiteLumTrue() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetUncWhiteLumTrue());
     }},
    {"GetTargetFileBlackLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetTargetFileBlackLuminance());
     }},
    {"GetTargetFileWhiteLuminance() As Double",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setDouble(g->GetTargetFileWhiteLuminance());
     }},
    {"SetTargetFileBlackLuminance( val As Double )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // A value other than -1.0 hides the user's black luminance in GetTargetBlackLuminance;
         // -1.0 lets the user's value count again.
         g->SetTargetFileBlackLuminance(a[0].asDouble());
     }},
    {"SetTargetFileWhiteLuminance( val As Double )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Works like the black value: -1.0 is the way to give precedence back to the white
         // luminance set by the user.
         g->SetTargetFileWhiteLuminance(a[0].asDouble());
     }},
    {"SetUserBlackLuminance( val As Double )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Takes effect in GetTargetBlackLuminance while the target file's value is -1.0;
         // otherwise it is kept but has no influence there.
         g->SetUserBlackLuminance(a[0].asDouble());
     }},
    {"SetUserWhiteLuminance( val As Double )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Is overruled by a white luminance from the target file. A value above the display's own
         // uncorrected white makes CalcWhitepointScaleWPWL answer -444.
         g->SetUserWhiteLuminance(a[0].asDouble());
     }},
    {"GetCurveName( ByRef name As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The name is cut out of the stored path: "/a/b/Office.crv" gives "Office". The overload
         // that returns a string is used, so no buffer size has to be agreed on.
         a[0].setString(g->GetCurveName());
     }},
    {"SetCurveName( name As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Replaces the whole stored path and not just its last part, so after setting "Office"
         // the folder and extension are gone from GetCurvePath too. The text is a temporary that
         // lives until the end of this statement, which is enough because the object keeps its own
         // copy.
         g->SetCurveName(a[0].asCString().c_str());
     }},
    {"GetTargetName( ByRef name As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Works like GetCurveName but takes off ".tgt", in upper or lower case; a name with
         // another extension keeps it.
         a[0].setString(g->GetTargetName());
     }},
    {"SetTargetName( name As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Writes to the same field as the target path, so the order of calls matters: a name set
         // after a file was opened replaces that file's path.
         g->SetTargetName(a[0].asCString().c_str());
     }},
    {"GetProfileName( ByRef name As String, ByRef extension As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         std::string name, ext;
        // One helper serves this member and GetProfilePath; null tells it which part is not
        // wanted, here the path.
        GetMonitorProfileName(g->GetDisplayDescriptor().GetDeviceUUIDString(), nullptr, &name, &ext);
        a[0].setString(name);
        a[1].setString(ext);
     }},
    {"GetCurvePath( ByRef path As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Gives the stored text with folder and extension, which GetCurveName would take off.
         a[0].setString(g->GetCurvePath());
     }},
    {"GetTargetPath( ByRef path As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         a[0].setString(g->GetTargetPath());
     }},
    {"GetProfilePath( ByRef path As String ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         std::string path;
        GetMonitorProfileName(g->GetDisplayDescriptor().GetDeviceUUIDString(), &path, nullptr, nullptr);
        a[0].setString(path);
        // The result is 0 whether or not a profile was found, so a program has to look at the path
        // itself.
        r.setInteger(0);
     }},
    {"OpenCurveFile( target As CBrevonTarget ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The argument is a CBrevonTarget instance, from which TargetOf takes the C++ object.
         // That can be null, and it is handed on as it is together with this calibration object.
         r.setInteger(OpenCurveFile(g, TargetOf(a[0].asObject())));
     }},
    {"OpenTargetFile( target As CBrevonTarget ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setInteger(OpenTargetFile(g, TargetOf(a[0].asObject())));
     }},
    {"SaveCurveFile( target As CBrevonTarget ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // CBrevonTarget has a method of the same name that takes the calibration object as its
         // argument; here the roles are exchanged.
         r.setInteger(SaveCurveFile(g, TargetOf(a[0].asObject())));
     }},
    {"SaveTargetFile( target As CBrevonTarget ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // As with the curve file, CBrevonTarget offers the counterpart, so a change to this
         // operation has to suit both ways of calling it.
         r.setInteger(SaveTargetFile(g, TargetOf(a[0].asObject())));
     }},
    {"GetAmbientLight( ByRef val As XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // This is a measured colour and separate from the property mAmbientLight, which is an
         // Integer.
         SetXyz(a[0], g->GetAmbientLight());
     }},
    {"SetAmbientLight( val As XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         g->SetAmbientLight(XyzArg(a[0]));
     }},
    {"ApplyCorrection( reportErrors As Integer, includeLuminance As Integer = 0 ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The default of 0 for includeLuminance stands in the declaration text alone. The body
         // reads a[1] in any case and relies on the host to supply the default.
         r.setInteger(g->ApplyCorrection(a[0].asInt32(), a[1].asInt32()));
     }},
    {"ApplyCorrectionWP( reportErrors As Integer, includeLuminance As Integer ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Here includeLuminance has no default, so programs must pass both arguments, unlike with
         // ApplyCorrection.
         r.setInteger(g->ApplyCorrectionWP(a[0].asInt32(), a[1].asInt32()));
     }},
    {"SetSamples( num As Integer, samples As Ptr ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // As with SetCorrected, the memory must hold num entries of three doubles each; for 18
         // samples that is 432 bytes.
         r.setInteger(g->SetSamples(a[0].asInt32(), static_cast<xyzColor*>(a[1].asPtr())));
     }},
    {"GetTarget( chan As Integer, numPoints As Integer, points As Ptr ) As Boolean",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The memory must hold numPoints doubles, 2048 bytes for 256 points. False means fewer
         // than two points asked for or no usable red curve, and nothing is written. A channel
         // outside 0 to 2 answers True with zeros, so True does not prove that the channel exists.
         r.setBoolean(g->GetTarget(a[0].asInt32(), a[1].asInt32(), static_cast<double*>(a[2].asPtr())));
     }},
    {"SetTarget( chan As Integer, numPoints As Integer, points As Ptr )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The points are copied into a spline, so the program may free its memory afterwards.
         // Counts outside 2 to 65536 and channels other than red, green and blue are ignored
         // without an answer; GetTarget can show whether the change arrived.
         g->SetTarget(a[0].asInt32(), a[1].asInt32(), static_cast<const double*>(a[2].asPtr()));
     }},
    {"GetUncalibrated( chan As Integer, numPoints As Integer, points As Ptr ) As Boolean",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The arguments are arranged as in GetTarget: the channel, the number of doubles the
         // memory can take, then the memory. A program should test the result before it reads the
         // points.
         r.setBoolean(g->GetUncalibrated(a[0].asInt32(), a[1].asInt32(), static_cast<double*>(a[2].asPtr())));
     }},
    {"GetCalibrated( chan As Integer, numPoints As Integer, points As Ptr ) As Boolean",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setBoolean(g->GetCalibrated(a[0].asInt32(), a[1].asInt32(), static_cast<double*>(a[2].asPtr())));
     }},
    {"GetCorrection( chan As Integer, numPoints As Integer, points As Ptr ) As Boolean",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The explicit casts make the call match a signature with 64-bit arguments exactly, so
         // they should stay even though the values come from 32 bits.
         r.setBoolean(g->GetCorrection(int64_t(a[0].asInt32()), int64_t(a[1].asInt32()), static_cast<double*>(a[2].asPtr())));
     }},
    {"GammaCalibrated( ByRef gamma As Double, ByRef fit As Double ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Both start at 0 and are written back whatever the result code is, so a program has to
         // check the code before it trusts the numbers.
         double gamma = 0.0, fit = 0.0;
        r.setInteger(g->GammaCalibrated(&gamma, &fit));
        a[0].setDouble(gamma);
        a[1].setDouble(fit);
     }},
    {"GammaUncalibrated( ByRef gamma As Double, ByRef fit As Double ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The same exchange as in GammaCalibrated; the locals are needed because the method
         // writes through double pointers.
         double gamma = 0.0, fit = 0.0;
        r.setInteger(g->GammaUncalibrated(&gamma, &fit));
        a[0].setDouble(gamma);
        a[1].setDouble(fit);
     }},
    {"GetRawTimeStamp( i As Integer ) As UInt32",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setInteger(g->GetRawTimeStamp(a[0].asInt32()));
     }},
    {"GetRawValCounts( ByRef red As Integer, ByRef grn As Integer, ByRef blu As Integer, ByRef gra As Integer )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         int counts[4] = {};
        // The order red, green, blue, gray equals the channel numbers kGA_Red to kGA_Gra, 0 to 3,
        // so counts[k] belongs to channel k and to argument k.
        g->GetRawValCounts(&counts[0], &counts[1], &counts[2], &counts[3]);
        for (int k = 0; k < 4; ++k)
            a[k].setInteger(counts[k]);
     }},
    {"CalcUncalibratedFromGray() As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         r.setInteger(g->CalcUncalibratedFromGray());
     }},
    {"InitRGBXYZ( ByRef red As XYZColor, ByRef grn As XYZColor, ByRef blu As XYZColor, ByRef whi As XYZColor ) As Integer",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The transforms set up here are not kept per calibration object. The next calculation
         // that prepares its own, such as CalcWhitepointScale or GetTargetGray, replaces them, so
         // a program must not count on them afterwards.
         r.setInteger(g->InitRGB2XYZ(XyzPtr(a[0]), XyzPtr(a[1]), XyzPtr(a[2]), XyzPtr(a[3])));
     }},
    {"GetProfileSensorSN( ByRef sn As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         a[0].setString(g->GetProfileSensorSN());
     }},
    {"GetProfileMonitorName( ByRef name As String )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         a[0].setString(g->GetProfileMonitorName());
     }},
    {"GetMonitorHandle() As UInt32",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The declared type is UInt32 because CGDirectDisplayID is an unsigned 32-bit number.
         r.setInteger(g->GetDisplayDescriptor().GetCGDirectDisplayID());
     }},
    {"GetMonitorDisplayIndex() As UInt32",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // The cast keeps the answer within the declared unsigned type: an index of -1 would reach
         // the program as 4294967295.
         r.setInteger(uint32_t(g->GetDisplayDescriptor().GetDisplayIndex()));
     }},
    {"GetUnc180( ByRef whi as XYZColor,  ByRef red as XYZColor,  ByRef grn as XYZColor,  ByRef blu as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         xyzColor c[4];
        // White comes first here, followed by red, green and blue, whereas InitRGBXYZ takes the
        // white last. The loop below relies on c having the order of the declared arguments.
        g->GetUnc180(&c[0], &c[1], &c[2], &c[3]);
        for (int k = 0; k < 4; ++k)
            SetXyz(a[k], c[k]);
     }},
    {"SetUnc180(       whi as XYZColor,        red as XYZColor,        grn as XYZColor,        blu as XYZColor )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // Takes the colours in the order of GetUnc180, white first, so that values read there can
         // be passed back unchanged.
         g->SetUnc180(XyzArg(a[0]), XyzArg(a[1]), XyzArg(a[2]), XyzArg(a[3]));
     }},
    {"GetWhitePointScale( ByRef red as Integer,  ByRef grn as Integer,  ByRef blu as Integer )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         int32_t s[3] = {};
        // The numbers count in 255ths, so 255 means full drive. A red of -1 means that no fixed
        // scale is set and the scale is calculated.
        g->GetWhitePointScale(&s[0], &s[1], &s[2]);
        for (int k = 0; k < 3; ++k)
            a[k].setInteger(s[k]);
     }},
    {"SetWhitePointScale(       red as Integer,        grn as Integer,        blu as Integer )",
     [](qplugin::Instance* self, qplugin::Value* a, int, qplugin::Value& r) {
         Gamma* g = GammaOf(self);
         if (!g)
             return AnswerNoObject(r);
         // A stored scale replaces the calculation wherever the luminance is included. Passing -1
         // for red lifts it again; the other two values are then not looked at.
         g->SetWhitePointScale(a[0].asInt32(), a[1].asInt32(), a[2].asInt32());
     }},
    };
}

} // namespace

// The table function has internal linkage, so this wrapper is what CurvantClass.cpp can link to.
// Each call builds a new vector.
std::vector<qplugin::MethodDecl> CurvantMethodTable() { return curvantMethods(); }

} // namespace curvant
