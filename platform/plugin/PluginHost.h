#pragma once
// The host side of the plug-in interface: loads plug-in libraries, keeps the
// registry of structures, classes and global methods (the plug-ins' and the
// host's own), binds members by declaration string or by position, creates
// instances by class name and calls members with the declared conversions.
//
// Calling convention (see also platform/README.md):
//  - the caller passes one Value per argument, of any type convertible to the
//    declared one; omitted trailing arguments take their declared defaults;
//  - each argument is converted to its declared type (integers narrowed, low
//    bits kept; structures by value copied, ByRef structures passed as the
//    caller's memory; objects checked against the declared class);
//  - after the call each ByRef argument is converted back and stored into the
//    caller's Value, and the result is converted to the declared result type.
//
// Host programs use the throwing calls below (CallError); plug-ins use the
// status-code Services interface.
//
// Lifetime: instances point into their runtime's registry, so a runtime must
// outlive its instances. Loaded libraries stay loaded for the life of the process.

#include "platform/plugin/PluginApi.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qplugin {

// A call or binding that cannot be made: unknown member, wrong argument count or
// type, a class method called without an instance.
class CallError : public std::runtime_error {
public:
    CallError(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A parsed parameter or member type.
struct Parameter {
    bool byRef = false;
    std::string name;
    std::string typeName; // as written ("Integer", "XYZColor", "Curvant")
    bool hasDefault = false;
    std::string defaultText; // as written after '='
};

struct Signature {
    std::string name;
    std::vector<Parameter> params;
    std::string resultType; // empty: no result
};

// Parses "Name ( [ByRef|ByVal] p As Type [= default], ... ) [As Type]".
// Answers nothing when the text is not a declaration.
std::optional<Signature> parseDeclaration(std::string_view declaration);

// The declaration with blanks folded and letters lower-cased, the key of the
// lenient lookup: "ReadXYZ\t( a As Integer )" and "readxyz(a as integer)" agree.
std::string normalizeDeclaration(std::string_view declaration);

// What listing answers; declarations byte-exact as registered.
struct StructInfo {
    std::string name;
    std::vector<std::string> fields;
    std::size_t size = 0;
};

struct ClassInfo {
    int interfaceVersion = 0;
    std::string name;
    std::string superName;
    std::size_t dataSize = 0;
    std::vector<std::string> properties;
    std::vector<std::string> methods;
    std::vector<std::string> constants;
};

struct GlobalGroupInfo {
    std::string group;
    std::vector<std::string> methods;
};

struct PropertyEntry;
using PropertyHandle = const PropertyEntry*;

struct LoadResult {
    bool ok = false;
    std::string error; // empty on success
};

class Runtime final : public Services {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The process-wide runtime the programs use.
    static Runtime& instance();

    // Opens the library at an absolute path (relative paths are refused, so no
    // search path decides which code runs) and calls its PluginEntry. Loading
    // the same path again does nothing and succeeds.
    LoadResult load(const std::string& absolutePath);
    // The same for a library already open (openCodeFile): the loader opens the
    // descriptor's file, not the name again; absolutePath is the name it is known by.
    // The descriptor must stay open while the process runs: the loader takes a later
    // open of "/proc/self/fd/N" for the library it loaded under that name.
    LoadResult load(const std::string& absolutePath, int openFile);
    // Paths loaded so far, in order.
    std::vector<std::string> loadedLibraries() const;

    // Services: also how the host registers its own classes and structures.
    int registerStructure(const StructDecl& decl) override;
    int registerClass(const ClassDecl& decl) override;
    int registerGlobalMethod(const GlobalMethodDecl& decl) override;
    void* instanceData(Instance* instance, std::string_view className) override;
    ObjectRef newInstance(std::string_view className) override;
    void addRef(Instance* instance) override;
    void release(Instance* instance) override;
    MethodHandle findMethod(Instance* instance, std::string_view declaration) override;
    int callMethod(Instance* instance, MethodHandle method, Value* args, int argCount,
                   Value& result) override;
    int callMethod(Instance* instance, std::string_view declaration, Value* args, int argCount,
                   Value& result) override;
    MethodHandle findGlobalMethod(std::string_view declaration) override;

    // Listing, in registration order.
    std::vector<StructInfo> structures() const;
    std::vector<ClassInfo> classes() const;
    std::vector<GlobalGroupInfo> globalGroups() const;
    std::optional<ClassInfo> classInfo(std::string_view className) const;
    std::optional<StructInfo> structInfo(std::string_view name) const;
    bool hasClass(std::string_view className) const;
    // True when className is sub or one of its ancestors.
    bool isSubclass(std::string_view sub, std::string_view className) const;

    // Binding. By declaration: the class's own table first, then its ancestors';
    // an exact match wins over a lenient one. By position: the index in the
    // class's own table, registration order. Null when there is no such member.
    MethodHandle bindMethod(std::string_view className, std::string_view declaration) const;
    MethodHandle bindMethod(std::string_view className, int index) const;
    MethodHandle bindGlobal(std::string_view declaration) const;
    MethodHandle bindGlobal(std::string_view group, int index) const;
    PropertyHandle bindProperty(std::string_view className, std::string_view nameOrDeclaration) const;
    PropertyHandle bindProperty(std::string_view className, int index) const;

    // The declaration, parsed signature and owning class ("" for globals) of a handle.
    const std::string& declarationOf(MethodHandle method) const;
    const Signature& signatureOf(MethodHandle method) const;
    const std::string& classOf(MethodHandle method) const;

    // A constant of the class chain by name, typed from its text (integer,
    // double, quoted string, True/False).
    std::optional<Value> constant(std::string_view className, std::string_view name) const;

    // Calls. instance must be of the method's class (or a subclass) for class
    // methods and is ignored for globals. args may be fewer than the parameters
    // when the rest have defaults. Throws CallError.
    Value call(Instance* instance, MethodHandle method, std::vector<Value>& args);
    Value call(Instance* instance, MethodHandle method, std::vector<Value>&& args);
    // Overload resolution by name: among the chain's methods of that name (the
    // instance's own class first) the first whose parameter count, allowing for
    // defaults, takes args.size() and whose parameter types accept the arguments.
    Value callByName(Instance* instance, std::string_view name, std::vector<Value>& args);
    Value callGlobalByName(std::string_view name, std::vector<Value>& args);

    Value getProperty(Instance* instance, PropertyHandle property);
    void setProperty(Instance* instance, PropertyHandle property, const Value& value);

    // newInstance that throws CallError for an unknown class.
    ObjectRef create(std::string_view className);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qplugin
