// Registration of the structures RGBColor and XYZColor and of the class Curvant.

#include "plugins/calibration/plugin/Registration.h"

#include "plugins/calibration/model/Gamma.h"

namespace curvant {

// Defined in CurvantMethods.cpp and declared here by hand, so both signatures must be kept the
// same.
std::vector<qplugin::MethodDecl> CurvantMethodTable();

namespace {

// Borrowed from the host and not freed here. It is null until SetPluginServices runs, which
// PluginEntry does before any registration step.
qplugin::Services* gServices = nullptr;

// Makes the getter and setter for one 32-bit field. The field is a template argument and not a
// captured variable, so the lambdas stay free of captures, and every property gets its own pair of
// functions.
template <int32_t Gamma::*Field> qplugin::PropertyDecl property(const char* declaration)
{
    return {declaration,
            [](qplugin::Instance* self, qplugin::Value& result) {
                // Without a calibration object a property reads as 0, and writing to it has no
                // effect.
                Gamma* g = GammaOf(self);
                result.setInteger(g ? int64_t(g->*Field) : 0);
            },
            [](qplugin::Instance* self, const qplugin::Value& value) {
                if (Gamma* g = GammaOf(self))
                    g->*Field = value.asInt32(); // the low 32 bits
            }};
}

// A bare Curvant instance creates nothing; its destructor frees what a variant may
// have left (the variant's destructor normally clears the slot first).
void curvantDestructor(qplugin::Instance* self)
{
    if (void** slot = InternalSlot(self, "Curvant")) {
        // The type must be the one the variants put in the slot. If the slot was cleared before,
        // delete gets null and does nothing.
        delete static_cast<Gamma*>(*slot);
        *slot = nullptr;
    }
}

} // namespace

qplugin::Services* PluginServices() { return gServices; }
void SetPluginServices(qplugin::Services* services) { gServices = services; }

// Gives the address of the pointer kept in the instance data, so callers can both read and replace
// the object. The class name selects whose data is meant. Null comes back without an instance or
// before the services are set, so callers have to test it.
void** InternalSlot(qplugin::Instance* self, const char* className)
{
    if (!self || !gServices)
        return nullptr;
    return static_cast<void**>(gServices->instanceData(self, className));
}

int PluginEntryGamma()
{
    // The structures go first because the method declarations of the class use XYZColor as a
    // parameter type. A failed registration ends the step with its code.
    int rc = gServices->registerStructure({"RGBColor", {"R As Double", "G As Double", "B As Double"}});
    if (rc == 0)
        rc = gServices->registerStructure({"XYZColor", {"X As Double", "Y As Double", "Z As Double"}});
    if (rc != 0)
        return rc;

    qplugin::ClassDecl decl;
    decl.name = "Curvant";
    // Room for one pointer, matching the void** that InternalSlot returns.
    decl.dataSize = sizeof(void*);
    decl.constructor = [](qplugin::Instance*) {};
    decl.destructor = curvantDestructor;
    // Each entry ties a declaration text to a field, and nothing checks that the two names agree,
    // so a renamed or moved entry needs both sides changed.
    decl.properties = {
        property<&Gamma::mDI_Index>("mDI_Index As Integer"),
        property<&Gamma::mCalibrateThisDisplay>("mCalibrateThisDisplay As Integer"),
        property<&Gamma::mHasRGBSliders>("mHasRGBSliders As Integer"),
        property<&Gamma::mHasKelvinSlider>("mHasKelvinSlider As Integer"),
        property<&Gamma::mHasKelvinPresets>("mHasKelvinPresets As Integer"),
        property<&Gamma::mHasBacklight>("mHasBacklight As Integer"),
        property<&Gamma::mHasBrightness>("mHasBrightness As Integer"),
        property<&Gamma::mHasContrast>("mHasContrast As Integer"),
        property<&Gamma::mGrayBalanced>("mGrayBalanced As Integer"),
        property<&Gamma::mAmbientLight>("mAmbientLight As Integer"),
        property<&Gamma::mLuminanceMode>("mLuminanceMode As Integer"),
        property<&Gamma::mDisplayType>("mDisplayType As Integer"),
        property<&Gamma::mDisplayTechnology>("mDisplayTechnology As Integer"),
        property<&Gamma::mBacklightTechnology>("mBacklightTechnology As Integer"),
        property<&Gamma::mCertifyThisDisplay>("mCertifyThisDisplay As Integer"),
        property<&Gamma::mIterativeGrayBalance>("mIterativeGrayBalance As Integer"),
        property<&Gamma::mWhiteLuminanceThrottle>("mWhiteLuminanceThrottle As Integer"),
        property<&Gamma::mIsAppleDisplay>("mIsAppleDisplay As Integer"),
        property<&Gamma::mIsGBRGammaOrderDisplay>("mIsGBRGammaOrderDisplay As Integer"),
    };
    decl.methods = CurvantMethodTable();
    // These are texts, so the compiler does not compare them with the C++ constants of the same
    // names. A value changed in one place must be changed in the other: programs pass kGA_Red to
    // SetTarget and kTGT_WhitePointNative to SetTargetWhitePoint.
    decl.constants = {
        "kGA_MonitorUNK = -1",        "kGA_MonitorLCD = 0",     "kGA_MonitorCRT = 1",
        "kGA_MonitorProjector = 2",   "kGA_MonitorLaptop = 3",  "kGA_ColorTint = 4",
        "kGA_Red = 0",                "kGA_Grn = 1",            "kGA_Blu = 2",
        "kGA_Gra = 3",                "kGA_LumVisual = 0",      "kGA_LumMeasured = 1",
        "kTypeUnspecified = 0",       "kTypeDesktop = 1",       "kTypeLaptop = 2",
        "kTypeFrontProjector = 3",    "kTypeRearProjector = 4", "kTypeDigitalFrame = 5",
        "kTechnologyUnspecified = 0", "kTechnologyCRT = 1",     "kTechnologyLCD = 2",
        "kTechnologyDLP = 3",         "kTechnologyPlasma = 4",  "kBacklightUnspecified = 0",
        "kBacklightFlorescent = 1",   "kBacklightLED = 2",      "kTGT_WhitePointNative = -1",
        "kTGT_WhitePointXYZ = 0",
    };
    return gServices->registerClass(decl);
}

} // namespace curvant
