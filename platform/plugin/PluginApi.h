#pragma once
// What a plug-in sees of the host: the value that crosses the boundary, the
// registration records and the abstract host services. A plug-in includes only
// this header; the host side lives in PluginHost.h.
//
// A plug-in is a shared library exporting
//     extern "C" QPLUGIN_EXPORT int PluginEntry(qplugin::Services* services);
// It keeps the Services pointer and registers its structures, classes and global
// methods, in its own order, answering 0 when everything was accepted.
//
// Members are bound by their declaration strings, written in the host language:
//     "ReadXYZ ( ByRef color as XYZColor, display As Integer ) As Integer"
//     "ApplyCorrection( reportErrors As Integer, includeLuminance As Integer = 0 ) As Integer"
//     "mDI_Index As Integer"            (property)
//     "kGA_Red = 0"                     (constant)
//     "X As Double"                     (structure field)
// Keywords and type names are case-insensitive; blanks and tabs are free.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define QPLUGIN_EXPORT __attribute__((visibility("default")))

namespace qplugin {

// The record layout a plug-in was built against; the host refuses other versions.
inline constexpr int kInterfaceVersion = 13;

// Status codes of the Services calls (0 = success).
enum Status : int {
    kOk = 0,
    kErrNotFound = -1,       // no such class, structure, member or instance
    kErrBadArguments = -2,   // wrong argument count, or an argument the declaration cannot take
    kErrBadDeclaration = -3, // a declaration string that does not parse
    kErrDuplicate = -4,      // a name registered twice
    kErrVersion = -5,        // a class record of another interface version
    kErrNilObject = -6,      // a method of a class called without an instance
    kErrLoad = -7,           // a library that cannot be opened or has no entry
};

// The declared types. Integer is the host's 64-bit signed integer; the narrower
// integer types are narrowed (two's complement, low bits kept) when a value is
// passed as them. Object covers "As Object" and every registered class name;
// Struct every registered structure name.
enum class Type : std::uint8_t {
    Void,
    Integer,
    Int32,
    UInt32,
    Int16,
    UInt16,
    UInt8,
    Double,
    Single,
    Boolean,
    String,
    Ptr,
    Object,
    Struct,
};

constexpr bool isIntegerType(Type t)
{
    return t == Type::Integer || t == Type::Int32 || t == Type::UInt32 || t == Type::Int16
        || t == Type::UInt16 || t == Type::UInt8;
}

// An instance of a registered class, the host's or a plug-in's. It is
// reference-counted and carries one zero-initialised data block per class of its
// chain (each sized by that class's record). Constructors run base first when it
// is made; destructors run derived first when the last reference goes.
class Instance {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    // The class the instance was created as.
    virtual const std::string& className() const = 0;
    // True when className names the instance's class or one of its ancestors.
    virtual bool isA(std::string_view className) const = 0;
    // The data block of the named class of the chain; null when the instance has
    // no such class.
    virtual void* data(std::string_view className) = 0;

protected:
    virtual ~Instance() = default;
};

// Owning reference to an Instance.
class ObjectRef {
public:
    ObjectRef() = default;
    // Takes a new reference.
    explicit ObjectRef(Instance* p) : p_(p)
    {
        if (p_)
            p_->addRef();
    }
    // Takes over a reference that the caller already owns.
    static ObjectRef adopt(Instance* p)
    {
        ObjectRef r;
        r.p_ = p;
        return r;
    }
    ObjectRef(const ObjectRef& o) : ObjectRef(o.p_) {}
    ObjectRef(ObjectRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ObjectRef& operator=(ObjectRef o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ObjectRef()
    {
        if (p_)
            p_->release();
    }
    Instance* get() const { return p_; }
    Instance* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { ObjectRef().swapWith(*this); }
    // Gives up the reference without releasing it.
    Instance* detach() { return std::exchange(p_, nullptr); }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.p_ == b.p_; }

private:
    void swapWith(ObjectRef& o) noexcept { std::swap(p_, o.p_); }
    Instance* p_ = nullptr;
};

// A tagged value crossing the boundary. Integer-family values live in intValue
// (Boolean as 0 or 1), Double and Single in doubleValue. A Struct value names
// its structure and points at its memory: the caller's own memory when passed
// ByRef, or a copy owned by the value (a by-value argument or a result).
class Value {
public:
    Type type = Type::Void;
    std::int64_t intValue = 0;
    double doubleValue = 0.0;
    std::string text; // UTF-8; may hold zero bytes
    void* ptr = nullptr;
    ObjectRef object;
    std::string structName;
    void* structData = nullptr;
    std::size_t structSize = 0;

    Value() = default;
    Value(const Value& o) { *this = o; }
    Value(Value&& o) noexcept { *this = std::move(o); }
    Value& operator=(const Value& o)
    {
        if (this == &o)
            return *this;
        copyScalars(o);
        owned_ = o.owned_;
        structData = o.ownsStruct() ? static_cast<void*>(owned_.data()) : o.structData;
        return *this;
    }
    Value& operator=(Value&& o) noexcept
    {
        if (this == &o)
            return *this;
        const bool owning = o.ownsStruct();
        copyScalars(o);
        text = std::move(o.text);
        object = std::move(o.object);
        owned_ = std::move(o.owned_);
        structData = owning ? static_cast<void*>(owned_.data()) : o.structData;
        return *this;
    }

    // Factories.
    static Value ofInteger(std::int64_t v) { return integerOf(Type::Integer, v); }
    static Value ofInt32(std::int32_t v) { return integerOf(Type::Int32, v); }
    static Value ofUInt32(std::uint32_t v) { return integerOf(Type::UInt32, v); }
    static Value ofInt16(std::int16_t v) { return integerOf(Type::Int16, v); }
    static Value ofUInt16(std::uint16_t v) { return integerOf(Type::UInt16, v); }
    static Value ofUInt8(std::uint8_t v) { return integerOf(Type::UInt8, v); }
    static Value ofBoolean(bool v) { return integerOf(Type::Boolean, v ? 1 : 0); }
    static Value ofDouble(double v)
    {
        Value r;
        r.type = Type::Double;
        r.doubleValue = v;
        return r;
    }
    static Value ofSingle(float v)
    {
        Value r = ofDouble(v);
        r.type = Type::Single;
        return r;
    }
    static Value ofString(std::string v)
    {
        Value r;
        r.type = Type::String;
        r.text = std::move(v);
        return r;
    }
    static Value ofPtr(void* p)
    {
        Value r;
        r.type = Type::Ptr;
        r.ptr = p;
        return r;
    }
    // An object value; a null instance is the empty object.
    static Value ofObject(Instance* p)
    {
        Value r;
        r.type = Type::Object;
        r.object = ObjectRef(p);
        return r;
    }
    static Value ofObject(ObjectRef p)
    {
        Value r;
        r.type = Type::Object;
        r.object = std::move(p);
        return r;
    }
    // A structure passed by reference: the callee reads and writes memory.
    static Value ofStructRef(std::string name, void* memory, std::size_t size)
    {
        Value r;
        r.type = Type::Struct;
        r.structName = std::move(name);
        r.structData = memory;
        r.structSize = size;
        return r;
    }
    template <class T>
    static Value ofStructRef(std::string name, T* memory)
    {
        return ofStructRef(std::move(name), memory, sizeof(T));
    }
    // A structure held by value: the bytes are copied into the value.
    static Value ofStructCopy(std::string name, const void* memory, std::size_t size)
    {
        Value r;
        r.type = Type::Struct;
        r.structName = std::move(name);
        r.owned_.assign(static_cast<const unsigned char*>(memory),
                        static_cast<const unsigned char*>(memory) + size);
        r.structData = r.owned_.data();
        r.structSize = size;
        return r;
    }

    // Readers, narrowed as the name says (low bits kept). Reading a Double as an
    // integer truncates toward zero; reading an integer as a Double widens it.
    std::int64_t asInteger() const
    {
        if (type == Type::Double || type == Type::Single)
            return static_cast<std::int64_t>(doubleValue);
        return intValue;
    }
    std::int32_t asInt32() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(asInteger())); }
    std::uint32_t asUInt32() const { return static_cast<std::uint32_t>(asInteger()); }
    std::int16_t asInt16() const { return static_cast<std::int16_t>(static_cast<std::uint16_t>(asInteger())); }
    std::uint16_t asUInt16() const { return static_cast<std::uint16_t>(asInteger()); }
    std::uint8_t asUInt8() const { return static_cast<std::uint8_t>(asInteger()); }
    bool asBoolean() const
    {
        if (type == Type::Double || type == Type::Single)
            return doubleValue != 0.0;
        return intValue != 0;
    }
    double asDouble() const
    {
        if (type == Type::Double || type == Type::Single)
            return doubleValue;
        return static_cast<double>(intValue);
    }
    const std::string& asString() const { return text; }
    // The text up to its first zero byte, as a C string would read it.
    std::string asCString() const { return std::string(text.c_str()); }
    void* asPtr() const { return ptr; }
    Instance* asObject() const { return object.get(); }
    // The structure's memory as T, or null when the value holds no structure or
    // fewer bytes than a T.
    template <class T>
    T* structAs() const
    {
        if (type != Type::Struct || !structData || structSize < sizeof(T))
            return nullptr;
        return static_cast<T*>(structData);
    }

    // Writers for results and ByRef arguments. The host converts what the callee
    // wrote to the declared type afterwards (narrowing integers, 0/1 for Boolean).
    void setInteger(std::int64_t v)
    {
        if (!isIntegerType(type) && type != Type::Boolean)
            type = Type::Integer;
        intValue = v;
    }
    void setBoolean(bool v)
    {
        if (!isIntegerType(type) && type != Type::Boolean)
            type = Type::Boolean;
        intValue = v ? 1 : 0;
    }
    void setDouble(double v)
    {
        if (type != Type::Double && type != Type::Single)
            type = Type::Double;
        doubleValue = v;
    }
    void setString(std::string v)
    {
        type = Type::String;
        text = std::move(v);
    }
    void setPtr(void* p)
    {
        type = Type::Ptr;
        ptr = p;
    }
    void setObject(ObjectRef p)
    {
        type = Type::Object;
        object = std::move(p);
    }

    bool ownsStruct() const { return !owned_.empty() && structData == owned_.data(); }

private:
    static Value integerOf(Type t, std::int64_t v)
    {
        Value r;
        r.type = t;
        r.intValue = v;
        return r;
    }
    void copyScalars(const Value& o)
    {
        type = o.type;
        intValue = o.intValue;
        doubleValue = o.doubleValue;
        text = o.text;
        ptr = o.ptr;
        object = o.object;
        structName = o.structName;
        structSize = o.structSize;
    }
    std::vector<unsigned char> owned_;
};

// The uniform entry point of every method. self is null for global methods.
// args hold the arguments converted to the declared types; a ByRef argument is
// written in place and the host copies it back to the caller. result arrives
// typed as the declared result (Void when there is none) and zero.
using MethodFn = void (*)(Instance* self, Value* args, int argCount, Value& result);
using PropertyGetter = void (*)(Instance* self, Value& result);
// value arrives converted to the property's declared type.
using PropertySetter = void (*)(Instance* self, const Value& value);
using ConstructorFn = void (*)(Instance* self);
using DestructorFn = void (*)(Instance* self);

struct StructDecl {
    std::string name;
    std::vector<std::string> fields; // "X As Double", in memory order
};

struct MethodDecl {
    std::string declaration; // kept byte for byte
    MethodFn fn = nullptr;
};

struct PropertyDecl {
    std::string declaration; // "mName As Integer"
    PropertyGetter getter = nullptr;
    PropertySetter setter = nullptr; // null: read-only
};

struct ClassDecl {
    int interfaceVersion = kInterfaceVersion;
    std::string name;
    std::string superName; // empty: no superclass
    std::size_t dataSize = 0;
    ConstructorFn constructor = nullptr;
    DestructorFn destructor = nullptr;
    std::vector<PropertyDecl> properties;
    std::vector<MethodDecl> methods;
    std::vector<std::string> constants; // "kName = value"
};

struct GlobalMethodDecl {
    std::string group;
    std::string declaration;
    MethodFn fn = nullptr;
};

// Opaque handle of a bound method; stays valid as long as the host runtime.
struct MethodEntry;
using MethodHandle = const MethodEntry*;

// The host's services, handed to PluginEntry. Every call is thread-safe; no
// call throws.
class Services {
public:
    virtual int registerStructure(const StructDecl& decl) = 0;
    virtual int registerClass(const ClassDecl& decl) = 0;
    virtual int registerGlobalMethod(const GlobalMethodDecl& decl) = 0;

    // The instance's data block for className (a class of its chain), or null.
    virtual void* instanceData(Instance* instance, std::string_view className) = 0;
    // A new instance of a registered class, constructors run; empty when the
    // class is unknown.
    virtual ObjectRef newInstance(std::string_view className) = 0;
    virtual void addRef(Instance* instance) = 0;
    virtual void release(Instance* instance) = 0;

    // Finds a method of the instance's class chain by its declaration string
    // (exact first, then ignoring blank and letter-case differences); null when
    // there is no instance or no such method. This is how a plug-in reaches the
    // methods of an object the host handed it.
    virtual MethodHandle findMethod(Instance* instance, std::string_view declaration) = 0;
    // Calls a found method on the instance; ByRef arguments are written back into
    // args. Answers kOk or a Status.
    virtual int callMethod(Instance* instance, MethodHandle method, Value* args, int argCount,
                           Value& result) = 0;
    // findMethod and callMethod in one; kErrNotFound when the method is missing.
    virtual int callMethod(Instance* instance, std::string_view declaration, Value* args,
                           int argCount, Value& result) = 0;
    // Finds a global method that the host or a plug-in registered, by its
    // declaration string (exact first, then ignoring blank and letter-case
    // differences); null when there is none. Call it with callMethod and a null
    // instance. This is how a plug-in reaches the host's own global methods.
    virtual MethodHandle findGlobalMethod(std::string_view declaration) = 0;

protected:
    ~Services() = default;
};

// Signature of the exported entry.
using PluginEntryFn = int (*)(Services* services);
inline constexpr const char* kPluginEntryName = "PluginEntry";

} // namespace qplugin
