/*
 * Runs the plug-in host against a real test plug-in: one Runtime loads the library, takes two host
 * classes beside the plug-in's own, and is then used by the tests that follow. Tests bind a member
 * by its declaration or position to get a handle, then call through that handle with a list of
 * Values. Because the Runtime, its registrations, the plug-in's event log and its host object
 * outlive a single test, a test that changes them must put them back or leave them as later tests
 * expect.
 */
#include "platform/plugin/PluginHost.h"
#include "tests/platform/plugin/TestPluginPaths.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qplugin;

namespace {

// Handed to the plug-in as raw memory for its TestColor, so the fields must stay three doubles in
// the order X, Y, Z. The listing test compares the registered size with sizeof(Color).
struct Color {
    double X, Y, Z;
};

// A host class with the callback the test plug-in asks for, like the
// utility's host-callback object.
void hostPrefs(Instance*, Value* args, int, Value&)
{
    // The answer goes back through the ByRef second argument, not through the result: ID 7 gives
    // 70.
    args[1].setInteger(args[0].asInteger() * 10);
}

void hostText(Instance*, Value* args, int, Value&)
{
    // The same way back for a string: ID 3 gives "text 3".
    args[1].setString("text " + std::to_string(args[0].asInteger()));
}

class PluginRuntime : public ::testing::Test {
protected:
    // The plug-in is loaded before the host classes are registered. The listing test relies on
    // that order: the plug-in's two classes come first, then TestHost at index 2.
    static void SetUpTestSuite()
    {
        rt = new Runtime;
        const LoadResult r = rt->load(testplugin::kPluginPath);
        ASSERT_TRUE(r.ok) << r.error;

        ClassDecl host;
        host.name = "TestHost";
        // The text of each declaration is what the plug-in finds the callback by.
        // PluginCallsHostObjectMethodsByDeclaration depends on both entries.
        host.methods = {{"GetPrefsVal_( ID As Integer, ByRef val As Integer )", hostPrefs},
                        {"GetStringVal_( ID As Integer, ByRef val As String )", hostText}};
        ASSERT_EQ(rt->registerClass(host), kOk);
        ClassDecl mute;
        mute.name = "MuteHost"; // a host object without the callbacks
        ASSERT_EQ(rt->registerClass(mute), kOk);
    }
    static void TearDownTestSuite()
    {
        delete rt;
        rt = nullptr;
    }

    // Takes its arguments by value, so scalars the callee writes back ByRef are lost with the
    // local copy. A test that wants them calls rt->call with a vector of its own. A structure
    // passed by ofStructRef is still changed in the caller's memory.
    static Value call(Instance* self, const char* cls, const char* declaration, std::vector<Value> args = {})
    {
        MethodHandle m = rt->bindMethod(cls, declaration);
        EXPECT_NE(m, nullptr) << declaration;
        return rt->call(self, m, args);
    }
    // A global method has no instance, hence the null self.
    static Value global(const char* declaration, std::vector<Value> args = {})
    {
        MethodHandle m = rt->bindGlobal(declaration);
        EXPECT_NE(m, nullptr) << declaration;
        return rt->call(nullptr, m, args);
    }
    // Reading the log also empties it: a second read with nothing in between gives "". Tests call
    // it for that effect too, ignoring the text.
    static std::string eventLog() { return global("EventLog() As String").asString(); }

    static Runtime* rt;
};

Runtime* PluginRuntime::rt = nullptr;

TEST_F(PluginRuntime, ListsRegistrationsInOrderWithExactDeclarations)
{
    auto structs = rt->structures();
    ASSERT_EQ(structs.size(), 1u);
    EXPECT_EQ(structs[0].name, "TestColor");
    EXPECT_EQ(structs[0].fields, (std::vector<std::string>{"X As Double", "Y As Double", "Z As Double"}));
    EXPECT_EQ(structs[0].size, sizeof(Color));

    auto classes = rt->classes();
    // Two classes come from the plug-in and two from SetUpTestSuite. A test that registered
    // another class for good would break this count whenever it ran earlier.
    ASSERT_EQ(classes.size(), 4u);
    EXPECT_EQ(classes[0].name, "TestBase");
    EXPECT_EQ(classes[0].interfaceVersion, 13);
    EXPECT_EQ(classes[0].methods.size(), 14u);
    // The listing gives back the text as it was registered, tabs included, though binding ignores
    // such blanks.
    EXPECT_EQ(classes[0].methods[0], "Kind\t\t\t() As Integer");
    // Position 8 is used again by the binding test, which expects the same handle from the number
    // as from the text.
    EXPECT_EQ(classes[0].methods[8], "Narrow\t( v As Int32, b As UInt8 ) As Integer");
    EXPECT_EQ(classes[0].properties, std::vector<std::string>{"mCount As Integer"});
    EXPECT_EQ(classes[0].constants.size(), 5u);
    EXPECT_EQ(classes[0].constants[2], "kName = \"probe\"");
    EXPECT_EQ(classes[1].name, "TestDerived");
    EXPECT_EQ(classes[1].superName, "TestBase");
    // Only the class's own methods are listed, not those it inherits from TestBase.
    EXPECT_EQ(classes[1].methods, std::vector<std::string>{"Kind    () As Integer"});
    EXPECT_EQ(classes[2].name, "TestHost");

    auto groups = rt->globalGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].group, "Utility");
    EXPECT_EQ(groups[0].methods,
              (std::vector<std::string>{"HqA_SetObject( obj As Object )", "LiveObjects() As Integer"}));
    EXPECT_EQ(groups[1].group, "Diagnostics");
}

TEST_F(PluginRuntime, BindsByDeclarationLenientlyAndByPosition)
{
    const MethodHandle exact = rt->bindMethod("TestBase", "Narrow\t( v As Int32, b As UInt8 ) As Integer");
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(rt->bindMethod("TestBase", "narrow(v as int32, b as uint8) as integer"), exact);
    EXPECT_EQ(rt->bindMethod("TestBase", 8), exact);
    // Lenient matching covers blanks and case only: UInt16 in place of UInt8 finds nothing.
    EXPECT_EQ(rt->bindMethod("TestBase", "Narrow( v As Int32, b As UInt16 ) As Integer"), nullptr);
    // TestBase has 14 methods, at positions 0 to 13, so 14 is the first one past the end.
    EXPECT_EQ(rt->bindMethod("TestBase", 14), nullptr);
    EXPECT_EQ(rt->bindMethod("NoSuchClass", 0), nullptr);

    // A subclass reaches its own members first, then its base's.
    const MethodHandle own = rt->bindMethod("TestDerived", "Kind() As Integer");
    // Both classes declare Kind, so classOf is what shows that the subclass's own one was bound
    // and not the inherited one.
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(rt->classOf(own), "TestDerived");
    EXPECT_EQ(rt->bindMethod("TestDerived", "Sum     ( a As Integer ) As Integer"),
              rt->bindMethod("TestBase", 4));
    // Base members are not in the subclass's own positions.
    EXPECT_EQ(rt->bindMethod("TestDerived", 1), nullptr);
}

TEST_F(PluginRuntime, ResolvesOverloadsAndDefaultArguments)
{
    ObjectRef obj = rt->create("TestBase");
    // By name alone, the number of arguments picks the overload: one argument gives 5, two give 5
    // + 3 = 8. A full declaration, as in the call below, names one overload outright.
    std::vector<Value> one{Value::ofInteger(5)};
    std::vector<Value> two{Value::ofInteger(5), Value::ofInteger(3)};
    EXPECT_EQ(rt->callByName(obj.get(), "Sum", one).asInteger(), 5);
    EXPECT_EQ(rt->callByName(obj.get(), "sum", two).asInteger(), 8);
    EXPECT_EQ(call(obj.get(), "TestBase", "Sum     ( a As Integer, b As Integer ) As Integer",
                   {Value::ofInteger(2), Value::ofInteger(2)}).asInteger(), 4);

    // With delta left out the default is used, 5 + 10 = 15; given as 1 it makes 6. No argument at
    // all leaves the required value missing, and three are more than the method declares, so both
    // throw.
    const char* offset = "Offset( value As Integer, delta As Integer = 10 ) As Integer";
    EXPECT_EQ(call(obj.get(), "TestBase", offset, {Value::ofInteger(5)}).asInteger(), 15);
    EXPECT_EQ(call(obj.get(), "TestBase", offset, {Value::ofInteger(5), Value::ofInteger(1)}).asInteger(), 6);
    EXPECT_THROW(call(obj.get(), "TestBase", offset, {}), CallError);
    EXPECT_THROW(call(obj.get(), "TestBase", offset, {Value::ofInteger(1), Value::ofInteger(2), Value::ofInteger(3)}),
                 CallError);
    // Sum has overloads for one and two arguments, and none that takes three.
    std::vector<Value> three{Value::ofInteger(1), Value::ofInteger(2), Value::ofInteger(3)};
    EXPECT_THROW(rt->callByName(obj.get(), "Sum", three), CallError);
}

TEST_F(PluginRuntime, PassesStructuresByReferenceAndByValue)
{
    ObjectRef obj = rt->create("TestBase");
    Color c{1.0, 2.0, 3.0};
    // Scaling by 0.5 must reach the caller's own c, turning 1, 2, 3 into 0.5, 1.0, 1.5. The status
    // travels separately as the result.
    const Value status = call(obj.get(), "TestBase", "Scale( ByRef c as TestColor, factor As Double ) As Integer",
                              {Value::ofStructRef("TestColor", &c), Value::ofDouble(0.5)});
    EXPECT_EQ(status.asInteger(), -5);
    EXPECT_EQ(c.X, 0.5);
    EXPECT_EQ(c.Y, 1.0);
    EXPECT_EQ(c.Z, 1.5);

    // By value the callee works on a copy.
    const Value y = call(obj.get(), "TestBase", "Luminance( c As TestColor ) As Double", {Value::ofStructRef("TestColor", &c)});
    EXPECT_EQ(y.asDouble(), 1.0);
    EXPECT_EQ(c.Y, 1.0);

    // A structure result is owned by the value, and a copy owns its own bytes.
    Value o = call(obj.get(), "TestBase", "Origin() As TestColor");
    // Copied before o is changed: if the two shared their bytes, the 0.0 written through o would
    // show in the copy as well.
    Value copy = o;
    o.structAs<Color>()->X = 0.0;
    ASSERT_NE(copy.structAs<Color>(), nullptr);
    EXPECT_EQ(copy.structAs<Color>()->X, 0.9642);
    EXPECT_EQ(copy.structAs<Color>()->Z, 0.8249);

    // Another structure, or too little memory, is refused before the callee runs.
    double tooSmall[2] = {1, 1};
    // The memory is large enough here; the structure's name alone is enough for the refusal.
    EXPECT_THROW(call(obj.get(), "TestBase", "Scale( ByRef c as TestColor, factor As Double ) As Integer",
                      {Value::ofStructRef("OtherColor", &c), Value::ofDouble(2)}),
                 CallError);
    // Two doubles are 16 bytes where TestColor needs 24. The size is passed along so that the
    // callee never gets to write past the array.
    EXPECT_THROW(call(obj.get(), "TestBase", "Scale( ByRef c as TestColor, factor As Double ) As Integer",
                      {Value::ofStructRef("TestColor", tooSmall, sizeof tooSmall), Value::ofDouble(2)}),
                 CallError);
    // Had the callee run with factor 2, this would read 2.0.
    EXPECT_EQ(tooSmall[0], 1.0);
}

TEST_F(PluginRuntime, WritesByRefScalarsBackAndNarrowsAsDeclared)
{
    ObjectRef obj = rt->create("TestBase");
    // Kept in a named vector because the call writes the new values into these same elements.
    std::vector<Value> args{Value::ofString("old"), Value::ofInteger(3), Value::ofDouble(1.0)};
    const Value ok = rt->call(obj.get(),
                              rt->bindMethod("TestBase", "Describe( ByRef text As String, ByRef count As Integer, ByRef ratio As Double ) As Boolean"),
                              args);
    EXPECT_EQ(ok.type, Type::Boolean);
    EXPECT_TRUE(ok.asBoolean());
    EXPECT_EQ(args[0].asString(), "old|3");
    EXPECT_EQ(args[1].asInteger(), -7);
    EXPECT_EQ(args[2].asDouble(), 0.25);

    // Int32 keeps the low 32 bits, UInt8 the low byte.
    const char* narrow = "Narrow\t( v As Int32, b As UInt8 ) As Integer";
    // 0x100000002 keeps its low 32 bits, 2, and 258 keeps its low byte, 2. The method answers v *
    // 1000 + b, which makes 2002.
    EXPECT_EQ(call(obj.get(), "TestBase", narrow, {Value::ofInteger(0x100000002LL), Value::ofInteger(258)}).asInteger(), 2002);
    // The Int32 keeps its sign while the UInt8 has none, so -1 arrives as 255.
    EXPECT_EQ(call(obj.get(), "TestBase", narrow, {Value::ofInteger(-3), Value::ofInteger(-1)}).asInteger(), -3000 + 255);
    // A double given for an integer truncates toward zero; a string is refused.
    EXPECT_EQ(call(obj.get(), "TestBase", narrow, {Value::ofDouble(-2.9), Value::ofInteger(0)}).asInteger(), -2000);
    EXPECT_THROW(call(obj.get(), "TestBase", narrow, {Value::ofString("2"), Value::ofInteger(0)}), CallError);

    // The value written back keeps the declared type, so a full byte reads as 255 and not as -1.
    std::vector<Value> byte{Value::ofUInt8(0)};
    rt->call(obj.get(), rt->bindMethod("TestBase", "FillByte( ByRef b as UInt8 ) As Integer"), byte);
    EXPECT_EQ(byte[0].type, Type::UInt8);
    EXPECT_EQ(byte[0].asInteger(), 0xFF);
}

TEST_F(PluginRuntime, ChecksObjectArgumentsAgainstTheDeclaredClass)
{
    ObjectRef a = rt->create("TestBase");
    ObjectRef b = rt->create("TestDerived");
    ObjectRef host = rt->create("TestHost");
    // The property is bound on TestBase but set on a TestDerived, so that the 9 below can only
    // have come from the object passed as the argument.
    rt->setProperty(b.get(), rt->bindProperty("TestBase", "mCount"), Value::ofInteger(9));
    const char* peer = "PeerCount( other As TestBase ) As Integer";
    EXPECT_EQ(call(a.get(), "TestBase", peer, {Value::ofObject(b)}).asInteger(), 9); // a subclass is a TestBase
    // A null object is a valid argument for any declared class. It reaches the method, which
    // answers -1 for it, whereas an object of an unrelated class is stopped with CallError.
    EXPECT_EQ(call(a.get(), "TestBase", peer, {Value::ofObject(nullptr)}).asInteger(), -1);
    EXPECT_THROW(call(a.get(), "TestBase", peer, {Value::ofObject(host)}), CallError);
    // A class method needs an instance of its class.
    EXPECT_THROW(call(nullptr, "TestBase", peer, {Value::ofObject(b)}), CallError);
    // An instance is given this time, but TestHost does not descend from TestBase.
    EXPECT_THROW(call(host.get(), "TestBase", peer, {Value::ofObject(b)}), CallError);
    // An object result carries its own reference.
    Value made = call(a.get(), "TestBase", "MakeDerived() As TestBase");
    ASSERT_TRUE(made.asObject());
    // The method declares TestBase as its result, yet the object still reports the class it was
    // made as.
    EXPECT_EQ(made.asObject()->className(), "TestDerived");
    eventLog();
}

TEST_F(PluginRuntime, ReadsConstantsAndProperties)
{
    // Every field is compared for every constant, so the fields that do not fit the type must be
    // zero or empty in the value too.
    struct Case {
        const char* name;
        Type type;
        std::int64_t integer;
        double real;
        const char* text;
    };
    for (const Case& c : {Case{"kAnswer", Type::Integer, 42, 0, ""}, Case{"kRatio", Type::Double, 0, 0.5, ""},
                          Case{"kName", Type::String, 0, 0, "probe"}, Case{"KMASK", Type::Integer, 255, 0, ""},
                          Case{"kLow", Type::Integer, -1, 0, ""}}) {
        auto v = rt->constant("TestDerived", c.name); // inherited
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->type, c.type) << c.name;
        EXPECT_EQ(v->intValue, c.integer) << c.name;
        EXPECT_EQ(v->doubleValue, c.real) << c.name;
        EXPECT_EQ(v->text, c.text) << c.name;
    }
    EXPECT_FALSE(rt->constant("TestBase", "kMissing"));

    ObjectRef obj = rt->create("TestBase");
    PropertyHandle count = rt->bindProperty("TestBase", 0);
    // Position and declaration lead to the same handle, as they do for methods.
    ASSERT_EQ(count, rt->bindProperty("TestBase", "mCount As Integer"));
    // The setter keeps the low 32 bits; the getter widens with the sign.
    rt->setProperty(obj.get(), count, Value::ofInteger(0x100000005LL));
    EXPECT_EQ(rt->getProperty(obj.get(), count).asInteger(), 5);
    rt->setProperty(obj.get(), count, Value::ofInteger(-5));
    EXPECT_EQ(rt->getProperty(obj.get(), count).asInteger(), -5);
    EXPECT_THROW(rt->setProperty(obj.get(), count, Value::ofString("5")), CallError);
}

TEST_F(PluginRuntime, SubclassConstructsBaseFirstAndDestroysItsObjectOnce)
{
    // Drops what earlier tests logged, including destructors that ran after their last read.
    // Without this the exact comparison below would fail.
    eventLog();
    const auto live = [] { return global("LiveObjects() As Integer").asInteger(); };
    // Live objects are compared with this starting count, not with zero, so the test does not
    // depend on what else is alive.
    const std::int64_t before = live();
    {
        ObjectRef d = rt->create("TestDerived");
        EXPECT_EQ(eventLog(), "TestBase.ctor,TestDerived.ctor");
        EXPECT_EQ(live(), before + 1); // the base's own object was replaced, not leaked

        // Both class blocks lead to one object; a base member dispatches to it.
        EXPECT_EQ(*static_cast<void**>(rt->instanceData(d.get(), "TestBase")),
                  *static_cast<void**>(rt->instanceData(d.get(), "TestDerived")));
        // The same object answers 2 through the base's method and 102 through the subclass's own:
        // the handle decides which method runs, even on one instance.
        EXPECT_EQ(call(d.get(), "TestBase", "Kind\t\t\t() As Integer").asInteger(), 2);
        EXPECT_EQ(call(d.get(), "TestDerived", "Kind    () As Integer").asInteger(), 102);
        // A class that is not among the object's own has no block in it.
        EXPECT_EQ(rt->instanceData(d.get(), "TestHost"), nullptr);

        ObjectRef second = d; // a second reference does not destroy anything when it goes
        second.reset();
        EXPECT_EQ(eventLog(), "");
    }
    // The inner scope has ended and the last reference with it. Destructors run in the reverse
    // order of the constructors, each once.
    EXPECT_EQ(eventLog(), "TestDerived.dtor,TestBase.dtor");
    EXPECT_EQ(live(), before);
    EXPECT_FALSE(rt->newInstance("NoSuchClass"));
}

TEST_F(PluginRuntime, PluginCallsHostObjectMethodsByDeclaration)
{
    ObjectRef obj = rt->create("TestBase");
    const char* ask = "AskHost( id As Integer ) As Integer";
    const char* askText = "AskHostText( id As Integer ) As String";
    // The plug-in keeps the object set here between calls. It is cleared first, so that -999 and
    // "" are the answers without a host whatever ran before.
    global("HqA_SetObject( obj As Object )", {Value::ofObject(nullptr)});
    EXPECT_EQ(call(obj.get(), "TestBase", ask, {Value::ofInteger(7)}).asInteger(), -999);
    EXPECT_EQ(call(obj.get(), "TestBase", askText, {Value::ofInteger(7)}).asString(), "");

    ObjectRef host = rt->create("TestHost");
    global("HqA_SetObject( obj As Object )", {Value::ofObject(host)});
    EXPECT_EQ(call(obj.get(), "TestBase", ask, {Value::ofInteger(7)}).asInteger(), 70);
    EXPECT_EQ(call(obj.get(), "TestBase", askText, {Value::ofInteger(3)}).asString(), "text 3");

    // An object is set this time, but its class lacks the callback. The plug-in must get the same
    // -999 as with no object, not a failed call.
    ObjectRef mute = rt->create("MuteHost");
    global("HqA_SetObject( obj As Object )", {Value::ofObject(mute)});
    EXPECT_EQ(call(obj.get(), "TestBase", ask, {Value::ofInteger(7)}).asInteger(), -999);
    // Takes the object away again, so that later tests do not start with this one still set in the
    // plug-in.
    global("HqA_SetObject( obj As Object )", {Value::ofObject(nullptr)});
}

TEST_F(PluginRuntime, RefusesBadLibrariesAndRegistrations)
{
    // Failure comes back in the LoadResult, not as an exception. A relative path is refused as
    // well as a missing file.
    EXPECT_FALSE(rt->load("relative/plugin.so").ok);
    EXPECT_FALSE(rt->load("/nonexistent/plugin.so").ok);
    const LoadResult noEntry = rt->load(testplugin::kNotAPluginPath);
    EXPECT_FALSE(noEntry.ok);
    // The error has to name the missing entry point, so that a library that is no plug-in can be
    // told from one that was not found.
    EXPECT_NE(noEntry.error.find("PluginEntry"), std::string::npos);
    // Loading again registers nothing twice.
    EXPECT_TRUE(rt->load(testplugin::kPluginPath).ok);
    EXPECT_EQ(rt->classes().size(), 4u);

    ClassDecl old;
    old.name = "OldClass";
    // One below the 13 that TestBase reports.
    old.interfaceVersion = 12;
    EXPECT_EQ(rt->registerClass(old), kErrVersion);
    ClassDecl orphan;
    orphan.name = "Orphan";
    // A superclass must be registered before its subclass.
    orphan.superName = "Missing";
    EXPECT_EQ(rt->registerClass(orphan), kErrNotFound);
    ClassDecl twice;
    // Differs from TestBase in case only: class names are compared without regard to case.
    twice.name = "testbase";
    EXPECT_EQ(rt->registerClass(twice), kErrDuplicate);
    ClassDecl garbled;
    garbled.name = "Garbled";
    // The parameter lacks its "As", so the declaration does not parse, and that one method refuses
    // the whole class.
    garbled.methods = {{"Foo( a Integer )", hostPrefs}};
    EXPECT_EQ(rt->registerClass(garbled), kErrBadDeclaration);
    EXPECT_FALSE(rt->hasClass("Garbled")); // nothing half-registered
    // A String field is not accepted in a structure.
    EXPECT_EQ(rt->registerStructure({"Named", {"S As String"}}), kErrBadDeclaration);
    // Registering a structure again with the same fields is accepted and changes nothing; the same
    // name with other fields, as on the next line, is a duplicate.
    EXPECT_EQ(rt->registerStructure({"TestColor", {"X As Double", "Y As Double", "Z As Double"}}), kOk);
    EXPECT_EQ(rt->registerStructure({"TestColor", {"X As Single"}}), kErrDuplicate);
    // Still the four from the start: none of the refusals above left a class behind.
    EXPECT_EQ(rt->classes().size(), 4u);
}

TEST_F(PluginRuntime, ServesCallsFromSeveralThreads)
{
    // One handle is shared by all the threads, while each round makes an object and arguments of
    // its own.
    const MethodHandle sum = rt->bindMethod("TestBase", "Sum     ( a As Integer, b As Integer ) As Integer");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Odd rounds use the subclass, so construction through the base and calls to an
                // inherited method also run side by side.
                ObjectRef obj = rt->create(i % 2 ? "TestDerived" : "TestBase");
                std::vector<Value> args{Value::ofInteger(t), Value::ofInteger(i)};
                // Thread 3 in round 10 must get 13. Arguments or results mixed up between threads
                // would give another sum.
                if (rt->call(obj.get(), sum, args).asInteger() != t + i
                    || rt->bindMethod("TestDerived", "kind() as integer") == nullptr)
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    // Read only after every thread has been joined, so the count is final.
    EXPECT_EQ(wrong, 0);
    // The 800 objects made above are gone by now, so this empties the log of all their entries.
    eventLog();
}

} // namespace
