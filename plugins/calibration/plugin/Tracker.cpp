// The registered class CurvantTracker: one calibration instance per active display,
// each created by class name through the runtime so that it carries its own object.

#include "plugins/calibration/plugin/Registration.h"

#include "plugins/calibration/tracker/GammaTracker.h"

namespace curvant {

namespace {

#pragma GCC diagnostic ignored "-Wunused-parameter"

using PV = qplugin::Value;
using qplugin::Instance;

GammaTracker* trackerOf(Instance* self) { return InternalObject<GammaTracker>(self, "CurvantTracker"); }

// A registered calibration instance with one reference held by the tracker.
Gamma* newGammaObj(int type, void** instance)
{
    // Indexed by the kGTCal constants registered at the end of this file, so the two must keep the
    // same order: 2 is kGTCalGB and creates a CCalGB. Entry 0 stands for kGTCalNone and has no
    // class.
    static const char* const kClasses[] = {nullptr, "CCalG", "CCalGB", "CCalRGB"};
    *instance = nullptr;
    // Checked before the table is indexed. *instance is already null here, so a refused type hands
    // back neither an instance nor an object.
    if (type < 1 || type > 3)
        return nullptr;
    qplugin::ObjectRef made = PluginServices()->newInstance(kClasses[type]);
    // An instance whose Curvant slot holds no object is given up: the reference is still owned by
    // made and is dropped on return. On success detach() passes that reference to the tracker,
    // which gives it back through the release callback set in the constructor.
    Gamma* object = GammaOf(made.get());
    if (!object)
        return nullptr;
    *instance = made.detach();
    return object;
}

void answerInstance(PV& r, void* instance)
{
    // One reference for the caller; the empty object when there is none.
    r.setObject(qplugin::ObjectRef(static_cast<Instance*>(instance)));
}

// Expands to a lambda without captures in which BODY can use t, a and r. Without a tracker in the
// slot BODY is not run. Arguments are read by position, so each BODY has to agree with the
// declaration string beside it.
#define TRACKER_MEMBER(BODY)                                                                                     \
    [](Instance* self, PV* a, int, PV& r) {                                                                      \
        GammaTracker* t = trackerOf(self);                                                                       \
        if (!t)                                                                                                  \
            return AnswerNoObject(r);                                                                            \
        BODY;                                                                                                    \
    }

} // namespace

// Empty when the instance is null or carries no tracker. The pointers are borrowed from the
// tracker's instances, so the vector must not be kept beyond them.
std::vector<Gamma*> TrackedObjects(Instance* trackerInstance)
{
    std::vector<Gamma*> objects;
    if (GammaTracker* t = trackerOf(trackerInstance))
        for (int i = 0; i < t->GetCount(); ++i)
            objects.push_back(t->GetGammaObject(i));
    return objects;
}

int PluginEntryGammaTracker()
{
    qplugin::ClassDecl decl;
    decl.name = "CurvantTracker";
    decl.dataSize = sizeof(void*);
    // The tracker reaches the runtime through two functions given here: newGammaObj creates an
    // instance with one reference, and the lambda releases one and ignores null.
    decl.constructor = [](Instance* self) {
        if (void** slot = InternalSlot(self, "CurvantTracker"))
            *slot = new GammaTracker(newGammaObj, [](void* instance) {
                if (instance)
                    PluginServices()->release(static_cast<Instance*>(instance));
            });
    };
    // Clearing the slot after the delete makes a later member call take the no-object path instead
    // of using a freed tracker.
    decl.destructor = [](Instance* self) {
        if (void** slot = InternalSlot(self, "CurvantTracker")) {
            delete static_cast<GammaTracker*>(*slot);
            *slot = nullptr;
        }
    };
    // SetCurrentGammaObject is registered twice and told apart by its parameter: an Integer
    // selects by index, a Curvant by instance.
    decl.methods = {
        {"GetFirstGammaObject() As Curvant", TRACKER_MEMBER(answerInstance(r, t->GetFirstGammaObjectInstance()))},
        {"GetCurrentGammaIndex() As Integer", TRACKER_MEMBER(r.setInteger(t->GetCurrentGammaIndex()))},
        {"GetCurrentGammaObject() As Curvant", TRACKER_MEMBER(answerInstance(r, t->GetCurrentGammaObjectInstance()))},
        {"GetNextGammaObject( object As Curvant ) As Curvant",
         TRACKER_MEMBER(answerInstance(r, t->GetNextGammaObjectInstance(a[0].asObject())))},
        {"Initialize( unused As Integer )", TRACKER_MEMBER(t->Initialize(a[0].asInt32()))},
        {"ReplaceCurrent( type As Integer )", TRACKER_MEMBER(t->ReplaceCurrent(int(a[0].asUInt32())))},
        {"GetGammaObject( index As Integer ) As Curvant",
         TRACKER_MEMBER(answerInstance(r, t->GetGammaObjectInstance(a[0].asInt32())))},
        {"SetCurrentGammaObject( index As Integer )", TRACKER_MEMBER(t->SetCurrentGammaObject(a[0].asInt32()))},
        {"SetCurrentGammaObject( object As Curvant )",
         TRACKER_MEMBER(t->SetCurrentGammaObjectInstance(a[0].asObject()))},
        {"GetCount() As Integer", TRACKER_MEMBER(r.setInteger(t->GetCount()))},
    };
    decl.constants = {"kGTCalNone = 0", "kGTCalG = 1", "kGTCalGB = 2", "kGTCalRGB = 3"};
    return PluginServices()->registerClass(decl);
}

} // namespace curvant
