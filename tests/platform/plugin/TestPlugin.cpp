// A small plug-in that exercises every way a member crosses the boundary.
// It follows the same pattern as the suite's plug-ins: each instance keeps a
// pointer to an internal object in its instance data, and a subclass replaces
// the base's object with its own and shares it with the base.

#include "platform/plugin/PluginApi.h"

#include <cmath>
#include <mutex>
#include <string>

using namespace qplugin;

namespace {

// Set by PluginEntry before it registers anything. The callbacks below use it without a null
// check, so none of them may run earlier.
Services* gServices = nullptr;
Instance* gHost = nullptr; // the host object for callbacks; not referenced, the host keeps it alive

std::mutex gLogMutex;
std::string gLog;
int gLive = 0;

// Events are joined with commas in call order, so a TestDerived whose base constructor runs first
// leaves "TestBase.ctor,TestDerived.ctor".
void note(const std::string& event)
{
    std::lock_guard lock(gLogMutex);
    if (!gLog.empty())
        gLog += ',';
    gLog += event;
}

// Argument and result storage is viewed as this type through structAs, so the fields must keep the
// order and types of the "TestColor" structure that PluginEntry registers.
struct Color {
    double X, Y, Z;
};

// Constructor and destructor keep gLive equal to the number of Things in existence. The virtual
// destructor matters because a DerivedThing is deleted through a Thing pointer.
struct Thing {
    Thing() { ++gLive; }
    virtual ~Thing() { --gLive; }
    virtual int kind() const { return 1; }
    std::int32_t count = 0;
};

struct DerivedThing : Thing {
    int kind() const override { return 2; }
};

// The instance data of either class. In a TestDerived the "TestBase" and "TestDerived" blocks hold
// the same pointer, so just one of the two destructors may free it.
struct Block {
    Thing* thing;
};

// cls selects which class's block is read, whatever the object's own class is. Null comes back
// when there is no block, and also when the block's pointer has been cleared.
Thing* thingOf(Instance* self, const char* cls)
{
    auto* b = static_cast<Block*>(gServices->instanceData(self, cls));
    return b ? b->thing : nullptr;
}

// --- TestBase -------------------------------------------------------------

void baseConstruct(Instance* self)
{
    note("TestBase.ctor");
    static_cast<Block*>(gServices->instanceData(self, "TestBase"))->thing = new Thing;
}

// For a TestDerived, derivedDestruct must have run first and cleared this pointer; the delete then
// does nothing.
void baseDestruct(Instance* self)
{
    note("TestBase.dtor");
    auto* b = static_cast<Block*>(gServices->instanceData(self, "TestBase"));
    delete b->thing;
    b->thing = nullptr;
}

void kind(Instance* self, Value*, int, Value& result)
{
    // The virtual call gives 1 for a plain Thing and 2 once derivedConstruct has put a
    // DerivedThing in the base block.
    result.setInteger(thingOf(self, "TestBase")->kind());
}

void scale(Instance*, Value* args, int, Value& result)
{
    Color* c = args[0].structAs<Color>();
    const double f = args[1].asDouble();
    c->X *= f;
    c->Y *= f;
    c->Z *= f;
    result.setInteger(-5); // a negative status must arrive negative
}

// Changes its own copy only: a by-value structure must not reach the caller.
void luminance(Instance*, Value* args, int, Value& result)
{
    Color* c = args[0].structAs<Color>();
    const double y = c->Y;
    c->Y = -1.0;
    result.setDouble(y);
}

void origin(Instance*, Value*, int, Value& result)
{
    *result.structAs<Color>() = {0.9642, 1.0, 0.8249};
}

void sum1(Instance*, Value* args, int, Value& result) { result.setInteger(args[0].asInteger()); }
void sum2(Instance*, Value* args, int, Value& result) { result.setInteger(args[0].asInteger() + args[1].asInteger()); }
// Reads args[1] unconditionally, so it counts on the host to supply the declared default of 10
// when delta is omitted: Offset(5) has to arrive as 5 and 10 to give 15.
void offset(Instance*, Value* args, int, Value& result) { result.setInteger(args[0].asInteger() + args[1].asInteger()); }

void describe(Instance*, Value* args, int, Value& result)
{
    // The text must be built before args[1] is overwritten. Given "a", 3 and 2.0, the arguments
    // end up as "a|3", -7 and 0.5.
    args[0].setString(args[0].asString() + "|" + std::to_string(args[1].asInteger()));
    args[1].setInteger(static_cast<std::int32_t>(-7)); // widened with its sign
    args[2].setDouble(args[2].asDouble() / 4.0);
    result.setBoolean(true);
}

void narrow(Instance*, Value* args, int, Value& result)
{
    // The cast to 64 bits comes before the multiplication, so a large Int32 does not overflow:
    // 2147483647 and 255 give 2147483647255.
    result.setInteger(static_cast<std::int64_t>(args[0].asInt32()) * 1000 + args[1].asUInt8());
}

void fillByte(Instance*, Value* args, int, Value& result)
{
    args[0].setInteger(0x1FF); // the caller's UInt8 keeps the low byte
    result.setInteger(0);
}

// Gives -1 both for a null object and for one with no Thing in a TestBase block, which keeps these
// apart from a real count of 0.
void peerCount(Instance*, Value* args, int, Value& result)
{
    Thing* other = args[0].asObject() ? thingOf(args[0].asObject(), "TestBase") : nullptr;
    result.setInteger(other ? other->count : -1);
}

void makeDerived(Instance*, Value*, int, Value& result)
{
    result.setObject(gServices->newInstance("TestDerived"));
}

// Asks the host object the way the suite's plug-ins do: preset a default, look
// the method up by its declaration, call it when found.
void askHost(Instance*, Value* args, int, Value& result)
{
    // The status of the call is not looked at: -999 is what comes back when the method is not
    // found or leaves val alone.
    Value call[2] = {Value::ofInteger(args[0].asInteger()), Value::ofInteger(-999)};
    Value ignored;
    if (MethodHandle m = gServices->findMethod(gHost, "GetPrefsVal_( ID As Integer, ByRef val As Integer )"))
        gServices->callMethod(gHost, m, call, 2, ignored);
    result.setInteger(call[1].asInt32());
}

void askHostText(Instance*, Value* args, int, Value& result)
{
    // Unlike in askHost, the status decides here: anything but kOk yields an empty string, and the
    // preset argument is not read back.
    Value call[2] = {Value::ofInteger(args[0].asInteger()), Value::ofString(std::string(1, '\0'))};
    Value ignored;
    std::string out;
    if (gServices->callMethod(gHost, "GetStringVal_( ID As Integer, ByRef val As String )", call, 2, ignored) == kOk)
        out = call[1].asCString();
    result.setString(out);
}

void getCount(Instance* self, Value& result) { result.setInteger(thingOf(self, "TestBase")->count); }
void setCount(Instance* self, const Value& v) { thingOf(self, "TestBase")->count = v.asInt32(); }

// --- TestDerived ----------------------------------------------------------

void derivedConstruct(Instance* self)
{
    note("TestDerived.ctor");
    auto* base = static_cast<Block*>(gServices->instanceData(self, "TestBase"));
    // The base constructor must have run before this, since the Thing it made is freed here. For a
    // single new instance gLive goes from 1 to 0 and back to 1.
    delete base->thing;
    auto* t = new DerivedThing;
    base->thing = t;
    static_cast<Block*>(gServices->instanceData(self, "TestDerived"))->thing = t;
}

void derivedDestruct(Instance* self)
{
    note("TestDerived.dtor");
    auto* own = static_cast<Block*>(gServices->instanceData(self, "TestDerived"));
    delete own->thing;
    own->thing = nullptr;
    // Without this line baseDestruct would delete the same object a second time.
    static_cast<Block*>(gServices->instanceData(self, "TestBase"))->thing = nullptr;
}

void derivedKind(Instance* self, Value*, int, Value& result)
{
    // The added 100 shows which function answered: 102 from here, but 2 from kind on the same
    // instance.
    result.setInteger(100 + thingOf(self, "TestDerived")->kind());
}

// --- globals --------------------------------------------------------------

void setHost(Instance*, Value* args, int, Value&) { gHost = args[0].asObject(); }
// Counts Things, not instance blocks: a finished TestDerived has two blocks but adds one.
void liveObjects(Instance*, Value*, int, Value& result) { result.setInteger(gLive); }
void eventLog(Instance*, Value*, int, Value& result)
{
    // Reading and clearing under one lock means that no event noted in between is lost. The next
    // call returns just what came after this one.
    std::lock_guard lock(gLogMutex);
    result.setString(gLog);
    gLog.clear();
}

} // namespace

extern "C" QPLUGIN_EXPORT int PluginEntry(Services* services)
{
    gServices = services;
    // From here on the first nonzero status sticks: later registrations are skipped and that
    // status is returned. The structure goes ahead of the class whose declarations name it, and
    // the base ahead of its subclass.
    int rc = services->registerStructure({"TestColor", {"X As Double", "Y As Double", "Z As Double"}});

    ClassDecl base;
    base.name = "TestBase";
    base.dataSize = sizeof(Block);
    base.constructor = baseConstruct;
    base.destructor = baseDestruct;
    base.properties = {{"mCount As Integer", getCount, setCount}};
    // The two Sum entries differ in their parameter count and lead to separate functions. Tabs,
    // runs of spaces and both "As" and "as" occur, so whoever reads these declarations has to
    // tolerate all of them.
    base.methods = {
        {"Kind\t\t\t() As Integer", kind},
        {"Scale( ByRef c as TestColor, factor As Double ) As Integer", scale},
        {"Luminance( c As TestColor ) As Double", luminance},
        {"Origin() As TestColor", origin},
        {"Sum     ( a As Integer ) As Integer", sum1},
        {"Sum     ( a As Integer, b As Integer ) As Integer", sum2},
        {"Offset( value As Integer, delta As Integer = 10 ) As Integer", offset},
        {"Describe( ByRef text As String, ByRef count As Integer, ByRef ratio As Double ) As Boolean", describe},
        {"Narrow\t( v As Int32, b As UInt8 ) As Integer", narrow},
        {"FillByte( ByRef b as UInt8 ) As Integer", fillByte},
        {"PeerCount( other As TestBase ) As Integer", peerCount},
        {"MakeDerived() As TestBase", makeDerived},
        {"AskHost( id As Integer ) As Integer", askHost},
        {"AskHostText( id As Integer ) As String", askHostText},
    };
    base.constants = {"kAnswer = 42", "kRatio = 0.5", "kName = \"probe\"", "kMask = &hFF", "kLow = -1"};
    rc = rc ? rc : services->registerClass(base);

    ClassDecl derived;
    derived.name = "TestDerived";
    derived.superName = "TestBase";
    derived.dataSize = sizeof(Block);
    derived.constructor = derivedConstruct;
    derived.destructor = derivedDestruct;
    derived.methods = {{"Kind    () As Integer", derivedKind}};
    rc = rc ? rc : services->registerClass(derived);

    for (const GlobalMethodDecl& g : {
             GlobalMethodDecl{"Utility", "HqA_SetObject( obj As Object )", setHost},
             GlobalMethodDecl{"Utility", "LiveObjects() As Integer", liveObjects},
             GlobalMethodDecl{"Diagnostics", "EventLog() As String", eventLog},
         })
        rc = rc ? rc : services->registerGlobalMethod(g);
    return rc;
}
