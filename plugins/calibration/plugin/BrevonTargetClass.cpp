// The registered class CBrevonTarget: target and curve files and the private block of
// a display profile, for the programs.

#include "plugins/calibration/plugin/Registration.h"

#include "plugins/calibration/profile/BrevonTarget.h"
#include "plugins/calibration/util/PluginUtils.h"

namespace curvant {

namespace {

#pragma GCC diagnostic ignored "-Wunused-parameter"

using qplugin::Instance;
using PV = qplugin::Value;

// Path styles other than POSIX (0) name volumes and separators this system does not
// have; such a text is taken as a POSIX path when it has no other reading.
void setPath(Instance* self, PV* a, int, PV&)
{
    BrevonTarget* t = TargetOf(self);
    // The type is tested before the text is read, so a value that is not a string leaves the
    // target's path alone.
    if (!t || a[0].type != qplugin::Type::String)
        return;
    const std::string text = a[0].asCString();
    // A path style other than 0 is ignored in the same way as an empty text: the path set before
    // stays in force and the program gets no answer about it.
    if (a[1].asInteger() != 0 || text.empty())
        return;
    t->SetCFURL(text);
}

// Wraps BODY in a lambda without captures, where t is the target object, a the arguments and r the
// result. Without an object BODY does not run and AnswerNoObject sets the answer. A comma in BODY
// must stand inside parentheses, or the preprocessor would take it for a second macro argument.
#define TARGET_MEMBER(BODY)                                                                                      \
    [](Instance* self, PV* a, int, PV& r) {                                                                \
        BrevonTarget* t = TargetOf(self);                                                                        \
        if (!t)                                                                                                  \
            return AnswerNoObject(r);                                                                            \
        BODY;                                                                                                    \
    }

} // namespace

int PluginEntryBrevonTarget()
{
    qplugin::ClassDecl decl;
    decl.name = "CBrevonTarget";
    // The instance data is a single pointer, the slot that InternalSlot finds by class name.
    decl.dataSize = sizeof(void*);
    decl.constructor = [](Instance* self) {
        // The slot owns the new object until the destructor below deletes it. The class name here
        // must equal decl.name, and if no slot is available nothing is created.
        if (void** slot = InternalSlot(self, "CBrevonTarget"))
            *slot = new BrevonTarget();
    };
    decl.destructor = [](Instance* self) {
        if (void** slot = InternalSlot(self, "CBrevonTarget")) {
            // The slot holds an untyped pointer, so the cast back to BrevonTarget is needed for
            // the right destructor to run.
            delete static_cast<BrevonTarget*>(*slot);
            *slot = nullptr;
        }
    };
    // The text of each entry fixes the order of its parameters, which the handler then reads by
    // index from a, so the two must be changed together. SetFSSpec and SetPath are two names for
    // the same handler.
    decl.methods = {
        {"SaveCurveFile( gamma As Curvant ) As Integer",
         TARGET_MEMBER(r.setInteger(t->SaveCurveFile(GammaOf(a[0].asObject()))))},
        {"SaveTargetFile( gamma As Curvant ) As Integer",
         TARGET_MEMBER(r.setInteger(t->SaveTargetFile(GammaOf(a[0].asObject()))))},
        {"SetFSSpec(       spec As String, pathStyle As Integer )", setPath},
        {"SetPath(       spec As String, pathStyle As Integer )", setPath},
        {"OpenTarget() As Integer", TARGET_MEMBER(r.setInteger(t->OpenTarget()))},
        {"ReadTarget() As Integer", TARGET_MEMBER(r.setInteger(t->ReadTarget()))},
        {"CloseTarget() As Integer", TARGET_MEMBER(r.setInteger(t->CloseTarget()))},
        {"PD_GetVersion() As Integer", TARGET_MEMBER(r.setInteger(t->PD_GetVersion()))},
        {"PD_GetTargetName( ByRef str As String )", TARGET_MEMBER(a[0].setString(t->PD_GetTargetName()))},
        {"PD_GetRGBW( byRef r as XYZColor, byRef g as XYZColor, byRef b as XYZColor, byRef w as XYZColor ) As "
         "Integer",
         TARGET_MEMBER(r.setInteger(t->PD_GetRGBW(XyzPtr(a[0]), XyzPtr(a[1]), XyzPtr(a[2]), XyzPtr(a[3]))))},
    };
    // A nonzero result goes back to PluginEntry, which then stops registering.
    return PluginServices()->registerClass(decl);
}

} // namespace curvant
