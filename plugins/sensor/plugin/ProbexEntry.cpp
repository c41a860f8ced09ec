// Registration of the sensor plug-in with the host: the class Probex, its three
// model subclasses, the constants and the global that hands over the host object.
// Every member is a thin wrapper that takes the instance's sensor object from the
// instance data and calls one operation; a model instance keeps the same object in
// its own and in the Probex instance data.

#include "plugins/sensor/base/HostCallbacks.h"
#include "plugins/sensor/base/Sensor.h"
#include "plugins/sensor/quelloe/CQuelloE.h"
#include "plugins/sensor/quellom/CQuelloM.h"
#include "plugins/sensor/quellor/CQuelloR.h"

#include "platform/plugin/PluginApi.h"

#include <cstring>
#include <string>

using qplugin::Instance;
using qplugin::Value;

namespace {

// Set by PluginEntry before anything is registered; until then slot answers null and the wrappers
// do nothing.
qplugin::Services* gServices = nullptr;

// Named arrays rather than literals, because their addresses serve as template arguments and a
// string literal cannot. Each name selects the instance data that a wrapper reads.
constexpr char kProbex[] = "Probex";
constexpr char kQuelloE[] = "CQuelloE";
constexpr char kQuelloR[] = "CQuelloR";
constexpr char kQuelloM[] = "CQuelloM";

// Gives the address of the sensor pointer inside the instance data, so constructors and
// destructors can replace it as well as read it. A model instance has two such slots, one under
// kProbex and one under its own class name.
probex::Probex** slot(Instance* self, const char* className)
{
    if (!self || !gServices)
        return nullptr;
    return static_cast<probex::Probex**>(gServices->instanceData(self, className));
}

// Null covers both a missing slot and an empty one. The wrappers below then return without
// touching the result or the arguments.
template <const char* ClassName>
probex::Probex* sensor(Instance* self)
{
    probex::Probex** p = slot(self, ClassName);
    return p ? *p : nullptr;
}

// ---- Life of the sensor object ---------------------------------------------

void probexConstructor(Instance* self)
{
    // The slot is looked up before allocating, so no object is created that nothing would own.
    if (probex::Probex** p = slot(self, kProbex))
        *p = new probex::Probex();
}

void probexDestructor(Instance* self)
{
    // The slot is empty when modelDestructor has already run for this instance, and deleting null
    // does nothing.
    if (probex::Probex** p = slot(self, kProbex)) {
        delete *p;
        *p = nullptr;
    }
}

// Replaces the plain Probex that probexConstructor may have put in the base slot by a model, and
// stores that one object in both slots. Wrappers registered for Probex and those registered for
// the model therefore act on the same sensor and see the same flags.
template <const char* ClassName, typename Model>
void modelConstructor(Instance* self)
{
    probex::Probex** base = slot(self, kProbex);
    probex::Probex** own = slot(self, ClassName);
    // Both slots are checked before anything is deleted, so on failure the instance keeps what it
    // had.
    if (!base || !own)
        return;
    // The base slot is emptied before the model is built, so an exception from its constructor
    // leaves no pointer to a deleted object.
    delete *base;
    *base = nullptr;
    probex::Probex* model = new Model();
    *own = model;
    *base = model;
}

// The two slots share one object, so it is deleted once, through the model's own slot. Emptying
// the base slot keeps probexDestructor from deleting it again afterwards. Probex's virtual
// destructor makes the delete run the model's destructor too.
template <const char* ClassName>
void modelDestructor(Instance* self)
{
    probex::Probex** base = slot(self, kProbex);
    probex::Probex** own = slot(self, ClassName);
    if (own) {
        delete *own;
        *own = nullptr;
    }
    if (base)
        *base = nullptr;
}

// ---- Member wrappers --------------------------------------------------------

probex::xyzColor* colorArg(Value& v) { return v.structAs<probex::xyzColor>(); }

// The template argument picks the slot, not the behaviour: the call is virtual, so the Probex
// version of a wrapper still reaches the model's override.
template <const char* C>
void DeviceIsPresent(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setBoolean(s->DeviceIsPresent() != 0);
}

template <const char* C>
void NeedsDetectFrequency(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setBoolean(s->NeedsDetectFrequency());
}

// Reads a flag of the base object without a virtual call. The flag is cleared by construction and
// by the base ResetCalibration.
template <const char* C>
void NeedsBlackCalibration(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setBoolean(s->NeedsBlackCalibration());
}

template <const char* C>
void Attached(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setBoolean(s->Attached());
}

// The argument count is ignored here and in the other wrappers. Each index relies on the parameter
// list in the member's declaration string, so the two must be changed together.
template <const char* C>
void SetAttached(Instance* self, Value* args, int, Value&)
{
    if (auto* s = sensor<C>(self))
        s->SetAttached(args[0].asInt32());
}

template <const char* C>
void Release(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->Release());
}

// The first argument means different things to the models: a version for CQuelloE, a trim flag for
// CQuelloR and CQuelloM, as their declarations show.
template <const char* C>
void Initialize(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->Initialize(args[0].asInt32(), args[1].asInt32()));
}

template <const char* C>
void ResetCalibration(Instance* self, Value* args, int, Value&)
{
    if (auto* s = sensor<C>(self))
        s->ResetCalibration(args[0].asInt32());
}

template <const char* C>
void DoDetectFrequency(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->DoDetectFrequency());
}

template <const char* C>
void DoBlackCalibration(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->DoBlackCalibration());
}

template <const char* C>
void SetSampleTime(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->SetSampleTime(args[0].asInt16()));
}

template <const char* C>
void SetLED(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->SetLED(args[0].asUInt8(), args[1].asUInt16()));
}

// The colour pointer leads to the host's own structure, so the model writes the reading straight
// into the caller's variable and nothing has to be copied back. The parameter declared as
// darkCounts arrives as the operation's mode.
template <const char* C>
void ReadXYZ3(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->ReadXYZ(colorArg(args[0]), args[1].asInt32(), args[2].asInt32()));
}

// Registered under the same host name as ReadXYZ3; the leading duration sets the two declarations
// apart.
template <const char* C>
void ReadXYZ4(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->ReadXYZ(args[0].asInt32(), colorArg(args[1]), args[2].asInt32(), args[3].asInt32()));
}

// The value goes through a local because the operation wants a double to write to. It is copied
// back whatever the status: a bare Probex leaves 123.0 in the caller's variable and answers -9898.
template <const char* C>
void ReadLuminance(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self)) {
        double luminance = args[0].asDouble();
        result.setInteger(s->ReadLuminance(&luminance));
        args[0].setDouble(luminance);
    }
}

template <const char* C>
void GetSensorType(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->GetSensorType());
}

template <const char* C>
void GetSensorPort(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->GetSensorPort());
}

template <const char* C>
void GetVersion(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->GetVersion_());
}

// The local starts with the caller's value, so an operation that does not write it, such as the
// base GetFlags, hands the same value back.
template <const char* C>
void GetFlags(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self)) {
        uint8_t value = args[1].asUInt8();
        result.setInteger(s->GetFlags(args[0].asInt32(), &value));
        args[1].setInteger(value);
    }
}

// All 64 bits travel through the host's signed Integer in both directions, so a set top bit shows
// up there as a negative number.
template <const char* C>
void GetDeviceFlags(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self)) {
        uint64_t flags = static_cast<uint64_t>(args[0].asInteger());
        result.setInteger(s->GetDeviceFlags(&flags));
        args[0].setInteger(static_cast<int64_t>(flags));
    }
}

template <const char* C>
void GetDeviceInformation(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self)) {
        // Texts of an operation that fails before writing them come back empty.
        char version[probex::kSensorTextSize] = {};
        char serial[probex::kSensorTextSize] = {};
        result.setInteger(s->GetDeviceInformation(version, serial));
        // The last byte is forced to zero, so a model that fills all 256 bytes still yields a
        // terminated text for setString.
        version[sizeof version - 1] = '\0';
        serial[sizeof serial - 1] = '\0';
        args[0].setString(version);
        args[1].setString(serial);
    }
}

template <const char* C>
void GetPortType(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self)) {
        const uint32_t code = s->GetPortType();
        // Undoes the packing of fourCharCode, lowest byte first: 0x44434241 becomes "ABCD". The
        // string is eight bytes long, and the last four stay zero.
        std::string text(8, '\0');
        for (int i = 0; i < 4; ++i)
            text[i] = static_cast<char>(code >> (8 * i));
        result.setString(std::move(text));
    }
}

// The operation has no status, so a model that writes no name can only be recognised by the empty
// text.
template <const char* C>
void GetPortName(Instance* self, Value* args, int, Value&)
{
    if (auto* s = sensor<C>(self)) {
        char name[probex::kSensorTextSize] = {};
        s->GetPortName(name);
        name[sizeof name - 1] = '\0';
        args[0].setString(name);
    }
}

template <const char* C>
void SetColor(Instance* self, Value* args, int, Value&)
{
    if (auto* s = sensor<C>(self))
        s->SetColor({args[0].asUInt16(), args[1].asUInt16(), args[2].asUInt16()});
}

template <const char* C>
void ReadAmbientLight(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setInteger(s->ReadAmbientLight(colorArg(args[0])));
}

template <const char* C>
void IsDisplayTypeSupported(Instance* self, Value* args, int, Value& result)
{
    if (auto* s = sensor<C>(self))
        result.setBoolean(s->IsDisplayTypeSupported(args[0].asInt32()));
}

// Fetches the ambient value through the general parameter call with selector 5. The record's value
// starts at 0 and the base GetParam leaves it alone, so a model without this parameter answers 0,
// the same as a true reading of 0.
template <const char* C>
void ReadAmbient(Instance* self, Value*, int, Value& result)
{
    if (auto* s = sensor<C>(self)) {
        probex::CS_Param param;
        param.selector = 5;
        s->GetParam(&param);
        result.setInteger(param.value);
    }
}

// A global method, so there is no instance to take a sensor from; the object is kept once for the
// whole plug-in.
void HqA_SetObject_Probex(Instance*, Value* args, int, Value&)
{
    probex::setHostObject(args[0].asObject());
}

// ---- Registration -------------------------------------------------------------

int PluginEntrySensor(qplugin::Services* services)
{
    qplugin::ClassDecl decl;
    decl.name = kProbex;
    // Room for the one pointer that slot casts to; the sensor itself lives on the heap.
    decl.dataSize = sizeof(probex::Probex*);
    decl.constructor = probexConstructor;
    decl.destructor = probexDestructor;
    constexpr const char* P = kProbex;
    // Each declaration is paired with a wrapper that reads its arguments by position, so
    // reordering parameters in the text means changing the wrapper as well. ReadXYZ appears twice
    // with different parameter lists.
    decl.methods = {
        {"DeviceIsPresent\t\t\t() As Boolean", DeviceIsPresent<P>},
        {"NeedsDetectFrequency\t\t() As Boolean", NeedsDetectFrequency<P>},
        {"NeedsBlackCalibration\t() As Boolean", NeedsBlackCalibration<P>},
        {"Attached\t\t\t\t\t() As Boolean", Attached<P>},
        {"SetAttached\t\t\t\t( a As Integer)", SetAttached<P>},
        {"Release\t    \t() As Integer", Release<P>},
        {"Initialize\t\t( a As Integer, b As Integer ) As Integer", Initialize<P>},
        {"ResetCalibration\t( a As Integer )", ResetCalibration<P>},
        {"DoDetectFrequency\t() As Integer", DoDetectFrequency<P>},
        {"DoBlackCalibration\t() As Integer", DoBlackCalibration<P>},
        {"SetSampleTime\t\t( a As Integer ) As Integer", SetSampleTime<P>},
        {"SetLED\t\t( mode As Integer, rate As Integer ) As Integer", SetLED<P>},
        {"ReadXYZ             ( ByRef color as XYZColor, display As Integer, darkCounts As Integer ) As Integer",
         ReadXYZ3<P>},
        {"ReadXYZ             ( duration As Integer, ByRef color as XYZColor, display As Integer, darkCounts As "
         "Integer ) As Integer",
         ReadXYZ4<P>},
        {"ReadLuminance( ByRef a as Double ) As Integer", ReadLuminance<P>},
        {"GetSensorType\t() As Integer", GetSensorType<P>},
        {"GetSensorPort\t() As Integer", GetSensorPort<P>},
        {"GetVersion\t\t\t() As Integer", GetVersion<P>},
        {"GetFlags_UINT8\t\t( selector as Integer, ByRef val as UInt8 ) As Integer", GetFlags<P>},
        {"GetDeviceFlags\t\t( ByRef a as Integer ) As Integer", GetDeviceFlags<P>},
        {"GetDeviceInformation\t( ByRef a As String, ByRef b As String ) As Integer", GetDeviceInformation<P>},
        {"GetPortType\t() As String", GetPortType<P>},
        {"GetPortName\t( ByRef a As String )", GetPortName<P>},
        {"SetColor( red As Integer, blu As Integer, grn As Integer )", SetColor<P>},
        {"ReadAmbientLight( ByRef a as XYZColor ) As Integer", ReadAmbientLight<P>},
        {"IsDisplayTypeSupported   ( display As Integer ) As Boolean", IsDisplayTypeSupported<P>},
    };
    // The first four have the same values as the SensorType codes that GetSensorType answers. A
    // change on one side has to be made on the other, or host code comparing the two would
    // misjudge the sensor.
    decl.constants = {
        "kNoSensor = 0",         "kQuelloEUSB = 1",       "kQuelloRUSB = 2",     "kQuelloMUSB = 3",
        "kGrayLine = 5",         "kXRiteDTP92USB = 6",    "kXRiteDTP92SER = 7",  "kCA100 = 8",
        "kGretag = 9",           "CS_CRTCapable = 1",     "CS_LCDCapable = 2",   "VT_LED_OFF = 0",
        "VT_LED_BREATHE = 1",    "VT_LED_ON = 2",         "kQJ_PERLMOORBLUE = 1", "kQJ_STANDARD = 2",
        "kQJ_NG_CCFL = 3",       "kQJ_WG_CCFL = 4",       "kQJ_NG_WLED = 5",     "kQJ_WG_RGBLED = 6",
        "kQJ_NG_CCFL2 = 7",
    };
    return services->registerClass(decl);
}

// The model classes share one member table; only the Initialize parameter name and
// CQuelloM's extra member differ.
template <const char* C, typename Model>
int registerModel(qplugin::Services* services, const char* initializeDeclaration, bool withDisplayTypeQuery)
{
    // One instantiation for each model: C names the class and its slot, and Model is the type that
    // modelConstructor creates.
    qplugin::ClassDecl decl;
    decl.name = C;
    // Refers to Probex by name. The constructor and destructor above depend on this, since they
    // also look up the instance data under kProbex.
    decl.superName = kProbex;
    decl.dataSize = sizeof(probex::Probex*);
    decl.constructor = modelConstructor<C, Model>;
    decl.destructor = modelDestructor<C>;
    // These wrappers use the model's own slot. Members not repeated here, such as SetSampleTime
    // and GetSensorPort, are declared by Probex alone and reach the same object through the base
    // slot. ReadAmbient is the reverse case, declared only for models.
    decl.methods = {
        {"Release             () As Integer", Release<C>},
        {initializeDeclaration, Initialize<C>},
        {"ResetCalibration    ( calType As Integer )", ResetCalibration<C>},
        {"GetSensorType       () As Integer", GetSensorType<C>},
        {"DoDetectFrequency   () As Integer", DoDetectFrequency<C>},
        {"SetLED\t\t\t\t ( mode As Integer, rate As Integer ) As Integer", SetLED<C>},
        {"ReadXYZ             ( ByRef color as XYZColor, display As Integer, darkCounts As Integer ) As Integer",
         ReadXYZ3<C>},
        {"ReadXYZ             ( duration As Integer, ByRef color as XYZColor, display As Integer, darkCounts As "
         "Integer ) As Integer",
         ReadXYZ4<C>},
        {"ReadLuminance       ( ByRef luminance as Double ) As Integer", ReadLuminance<C>},
        {"GetFlags_UINT8\t\t ( selector as Integer, ByRef val as UInt8 ) As Integer", GetFlags<C>},
        {"GetDeviceFlags      ( ByRef flags as Integer ) As Integer", GetDeviceFlags<C>},
        {"GetDeviceInformation( ByRef version As String, ByRef serial As String ) As Integer",
         GetDeviceInformation<C>},
        {"GetPortType         () As String", GetPortType<C>},
        {"GetPortName         ( ByRef name As String )", GetPortName<C>},
        {"GetVersion          () As Integer", GetVersion<C>},
        {"ReadAmbient         () As Integer", ReadAmbient<C>},
    };
    // Added before registerClass gets the declaration. For the other two models the query is
    // declared only by Probex, where the virtual call still finds an override if the model has
    // one.
    if (withDisplayTypeQuery)
        decl.methods.push_back({"IsDisplayTypeSupported   ( display As Integer ) As Boolean", IsDisplayTypeSupported<C>});
    return services->registerClass(decl);
}

constexpr const char* kInitializeTrim = "Initialize          ( trimFlag As Integer, reportErrors As Integer ) As Integer";
constexpr const char* kInitializeVersion =
    "Initialize          ( quelloVersion As Integer, reportErrors As Integer ) As Integer";

// These three give registerModel the plain signature that the step list in PluginEntry needs,
// fixing the class, the Initialize text and the extra member for each model.
int PluginEntryQuelloE(qplugin::Services* s) { return registerModel<kQuelloE, probex::CQuelloE>(s, kInitializeVersion, false); }
int PluginEntryQuelloR(qplugin::Services* s) { return registerModel<kQuelloR, probex::CQuelloR>(s, kInitializeTrim, false); }
int PluginEntryQuelloM(qplugin::Services* s) { return registerModel<kQuelloM, probex::CQuelloM>(s, kInitializeTrim, true); }

int PluginEntryUtility(qplugin::Services* services)
{
    return services->registerGlobalMethod({"Utility", "HqA_SetObject_Probex( obj As Object )", HqA_SetObject_Probex});
}

} // namespace

// Exported with C linkage so that its name is not mangled. Answers the first status other than kOk
// and skips the steps after it.
extern "C" QPLUGIN_EXPORT int PluginEntry(qplugin::Services* services)
{
    if (!services)
        return qplugin::kErrBadArguments;
    // The services are kept in two places: here for the instance data lookups of the wrappers, and
    // in the callbacks object for queries and error reports.
    gServices = services;
    probex::setHostServices(services);
    // The order matters: Probex comes first because the three model classes name it as their
    // superclass.
    for (int (*step)(qplugin::Services*) :
         {PluginEntrySensor, PluginEntryQuelloE, PluginEntryQuelloR, PluginEntryQuelloM, PluginEntryUtility}) {
        if (int status = step(services); status != qplugin::kOk)
            return status;
    }
    return qplugin::kOk;
}
