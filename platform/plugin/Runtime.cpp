/*
 * Keeps the registry of structures, classes and global methods and carries out calls on them.
 * Registration parses and checks a declaration first, then takes the registry lock and stores a
 * heap record that stays at its address until the runtime is destroyed, so a handle is a plain
 * pointer to an entry and remains usable once the lock is dropped. A superclass must be registered
 * before its subclasses, because each class copies its ancestors' chain. Calls by handle,
 * declaration or name all end in Impl::invoke, which converts the arguments, runs the function and
 * converts back. Functions, constructors and property accessors run without the registry lock, so
 * they may call back into the runtime.
 */
#include "platform/plugin/PluginHost.h"

#include "platform/plugin/DeclarationParser.h"
#include "platform/plugin/ValueConversion.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <dlfcn.h>

namespace qplugin {

using detail::equalsIgnoreCase;
using detail::lower;
using detail::ResolvedType;

struct ClassRecord;

// One registered method, of a class or global. Its address is the MethodHandle given out, so
// entries are held by unique_ptr and do not move when the tables grow.
struct MethodEntry {
    std::string declaration;
    // Computed once at registration, so the lenient pass of matchDeclaration compares strings
    // without parsing the table again.
    std::string normalized;
    Signature signature;
    MethodFn fn = nullptr;
    // checkSelf reads this to decide whether a call needs an instance, and of which class.
    const ClassRecord* owner = nullptr; // null for globals
    std::string group;                  // globals only
};

struct PropertyEntry {
    std::string declaration;
    Parameter field;
    PropertyGetter getter = nullptr;
    // Null marks the property read-only; setProperty then throws.
    PropertySetter setter = nullptr;
    const ClassRecord* owner = nullptr;
};

struct ConstantEntry {
    std::string declaration;
    // Holds the value as text; Runtime::constant turns it into a Value at each lookup.
    detail::ConstantText parsed;
};

// Filled in by registerClass before it is published and not changed afterwards, which lets
// InstanceImpl and invoke read it without a lock.
struct ClassRecord {
    int interfaceVersion = 0;
    std::string name;
    std::string superName;
    std::size_t dataSize = 0;
    ConstructorFn constructor = nullptr;
    DestructorFn destructor = nullptr;
    // Own methods only, in registration order; a position in this vector is the index bindMethod
    // takes.
    std::vector<std::unique_ptr<MethodEntry>> methods;
    std::vector<std::unique_ptr<PropertyEntry>> properties;
    std::vector<ConstantEntry> constants;
    // Holds the whole ancestry, so construction walks it forwards, while destruction and member
    // lookup walk it backwards. For a class C derived from B derived from A it is A, B, C.
    std::vector<const ClassRecord*> chain; // base first, this class last
};

// The fields stay as written, because a second registration of the same name is compared with
// them.
struct StructRecord {
    std::string name;
    std::vector<std::string> fields;
    std::size_t size = 0;
};

struct GlobalGroup {
    std::string name;
    std::vector<std::unique_ptr<MethodEntry>> methods;
};

namespace {

// classOf answers by reference, so globals need a string that outlives the call.
const std::string kNoClass;

// Size in bytes of a plain field, which registerStructure also uses as its alignment. Zero means
// the type cannot be a structure field and makes the registration fail.
std::size_t fieldSize(Type t)
{
    switch (t) {
    case Type::Integer:
    case Type::Double:
    case Type::Ptr: return 8;
    case Type::Int32:
    case Type::UInt32:
    case Type::Single: return 4;
    case Type::Int16:
    case Type::UInt16: return 2;
    case Type::UInt8:
    case Type::Boolean: return 1;
    default: return 0; // strings and objects cannot live in plain memory
    }
}

// An instance: one zeroed, maximally aligned data block per class of its chain.
class InstanceImpl final : public Instance {
public:
    // Allocates the blocks but runs no class constructor; construct does that once the instance is
    // held by a reference.
    explicit InstanceImpl(const ClassRecord* cls) : cls_(cls)
    {
        for (const ClassRecord* c : cls->chain) {
            // Rounds the size up to whole max_align_t units. With a 32-byte unit, 40 bytes give
            // (40 + 31) / 32 = 2 units. A class that declares no data still gets one unit, so data
            // answers a non-null pointer for each class of the chain.
            const std::size_t units = (std::max<std::size_t>(c->dataSize, 1) + sizeof(std::max_align_t) - 1)
                / sizeof(std::max_align_t);
            // make_unique value-initializes the array, which is what zeroes the block.
            blocks_.push_back(std::make_unique<std::max_align_t[]>(units));
        }
    }

    // Base constructors run first, so a subclass constructor finds its ancestors' data already set
    // up.
    void construct()
    {
        for (const ClassRecord* c : cls_->chain)
            if (c->constructor)
                c->constructor(this);
    }

    // Relaxed order is enough, since whoever adds a reference already holds one and the instance
    // cannot go away meanwhile.
    void addRef() override { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() override
    {
        // fetch_sub answers the count before the subtraction, so 1 means this was the last
        // reference. The acquire-release order makes writes by threads that released earlier
        // visible to the destructors below.
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        // A destructor may take and drop references to its own instance (pass it
        // as an argument, say); the count parked far from zero keeps that from
        // starting a second destruction.
        refs_.store(1 << 30, std::memory_order_relaxed);
        // The reverse of construct: the most derived destructor runs first, while the data of its
        // ancestors is still intact.
        for (auto it = cls_->chain.rbegin(); it != cls_->chain.rend(); ++it)
            if ((*it)->destructor)
                (*it)->destructor(this);
        delete this;
    }
    const std::string& className() const override { return cls_->name; }
    bool isA(std::string_view className) const override
    {
        for (const ClassRecord* c : cls_->chain)
            if (equalsIgnoreCase(c->name, className))
                return true;
        return false;
    }
    // Blocks and chain share their index, so the position of the class in the chain picks its
    // block. A class outside the chain answers null.
    void* data(std::string_view className) override
    {
        for (std::size_t i = 0; i < cls_->chain.size(); ++i)
            if (equalsIgnoreCase(cls_->chain[i]->name, className))
                return blocks_[i].get();
        return nullptr;
    }
    const ClassRecord* record() const { return cls_; }

private:
    // Private, so an instance cannot live on the stack or be deleted from outside; it ends through
    // release.
    ~InstanceImpl() override = default;
    const ClassRecord* cls_;
    // Starts at one, the reference that newInstance hands to its ObjectRef.
    std::atomic<int> refs_{1};
    std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
};

// Null for a null instance and also for an Instance that is not an InstanceImpl, because the
// dynamic_cast fails for both; callers test only the result.
const ClassRecord* recordOf(Instance* instance)
{
    auto* impl = dynamic_cast<InstanceImpl*>(instance);
    return impl ? impl->record() : nullptr;
}

// Exact declaration first, then the lenient form, over candidates in order.
template <class Range>
const MethodEntry* matchDeclaration(const Range& candidates, std::string_view declaration)
{
    for (const MethodEntry* m : candidates)
        if (m->declaration == declaration)
            return m;
    const std::string key = normalizeDeclaration(declaration);
    for (const MethodEntry* m : candidates)
        if (m->normalized == key)
            return m;
    return nullptr;
}

// Lists the most derived class first, and each class's methods in registration order, so that a
// first match prefers the subclass. The pointers stay good after the vector is gone.
std::vector<const MethodEntry*> chainMethods(const ClassRecord* cls)
{
    std::vector<const MethodEntry*> out;
    for (auto it = cls->chain.rbegin(); it != cls->chain.rend(); ++it)
        for (const auto& m : (*it)->methods)
            out.push_back(m.get());
    return out;
}

// Message of the latest failure on this thread. load reads it after the plug-in's entry, which
// runs on the same thread, to explain a non-zero status.
thread_local std::string tLastError;

// Lets a status-returning function record its message and return in one statement.
int fail(int status, std::string message)
{
    tLastError = std::move(message);
    return status;
}

} // namespace

// Two locks with separate duties: mutex guards the registry tables and maps, loadMutex the list of
// libraries. They are separate so that a plug-in's entry can register members while load still
// holds loadMutex.
struct Runtime::Impl {
    mutable std::shared_mutex mutex;
    std::vector<std::unique_ptr<StructRecord>> structs;
    std::vector<std::unique_ptr<ClassRecord>> classes;
    std::vector<std::unique_ptr<GlobalGroup>> groups;
    // Points into the records owned by structs. Structures and classes share one name space: each
    // registration looks in both maps for its key.
    std::map<std::string, StructRecord*> structByName; // lower-case keys
    std::map<std::string, ClassRecord*> classByName;

    std::mutex loadMutex;
    std::vector<std::string> loaded;
    std::vector<void*> handles;

    // Takes no lock itself; the caller must hold mutex, shared or exclusive.
    const ClassRecord* findClass(std::string_view name) const
    {
        auto it = classByName.find(lower(name));
        return it == classByName.end() ? nullptr : it->second;
    }

    // Resolves a declared type name; the registry decides structures and classes,
    // which may be registered after the member that names them.
    std::optional<ResolvedType> resolve(std::string_view typeName) const
    {
        ResolvedType t;
        // A method without a result has an empty type name; it resolves to the default
        // ResolvedType instead of failing.
        if (typeName.empty())
            return t;
        // Built-in names are tried first and need no lock, so they win over a registered structure
        // or class of the same name.
        if (auto b = detail::builtinType(typeName)) {
            t.type = *b;
            return t;
        }
        std::shared_lock lock(mutex);
        const std::string key = lower(typeName);
        if (auto it = structByName.find(key); it != structByName.end()) {
            // Name and size are copied out, so the result can be used after the lock is released.
            t.type = Type::Struct;
            t.name = it->second->name;
            t.structSize = it->second->size;
            return t;
        }
        if (auto it = classByName.find(key); it != classByName.end()) {
            t.type = Type::Object;
            t.name = it->second->name;
            return t;
        }
        return std::nullopt;
    }

    // The same for a call under way, where an unknown type is an error; where names the member in
    // the message.
    ResolvedType resolveOrThrow(std::string_view typeName, const std::string& where) const
    {
        auto t = resolve(typeName);
        if (!t)
            throw CallError(kErrNotFound, where + ": unknown type " + std::string(typeName));
        return *t;
    }

    // Converts the arguments, calls, writes ByRef arguments back. Throws CallError.
    Value invoke(const MethodEntry& m, Instance* self, Value* args, int argCount)
    {
        const auto& params = m.signature.params;
        const int total = static_cast<int>(params.size());
        int required = 0;
        // Counts the leading parameters without a default. For "F(a As Integer, b As Integer = 2,
        // c As Integer = 3)" required is 1 and total 3, so one to three arguments pass.
        while (required < total && !params[required].hasDefault)
            ++required;
        if (argCount < required || argCount > total)
            throw CallError(kErrBadArguments, m.declaration + ": " + std::to_string(argCount)
                                + " arguments for " + std::to_string(required) + " to " + std::to_string(total));
        std::vector<ResolvedType> types;
        // Sized for all parameters, not just the given arguments, because the function receives
        // the full list with defaults filled in.
        std::vector<Value> passed(params.size());
        for (int i = 0; i < total; ++i) {
            types.push_back(resolveOrThrow(params[i].typeName, m.declaration));
            const Value given = i < argCount ? Value() : detail::constantValue(params[i].defaultText);
            const Value& source = i < argCount ? args[i] : given;
            // A default has no caller's variable behind it, so a ByRef parameter that was omitted
            // is converted as if passed by value. All arguments are converted before the function
            // runs, so a bad one throws before it has had any effect.
            const std::string why = detail::convert(source, types[i], params[i].byRef && i < argCount, passed[i]);
            if (!why.empty())
                throw CallError(kErrBadArguments, m.declaration + ": argument " + params[i].name + ": " + why);
        }
        const ResolvedType resultType = resolveOrThrow(m.signature.resultType, m.declaration);
        // Starts as the zero of the declared type, so a function that stores no result still
        // answers a value of that type.
        Value result = detail::zeroOf(resultType);
        m.fn(self, passed.data(), total, result);

        // Stops at argCount: parameters filled from defaults have no element in args to write to.
        for (int i = 0; i < argCount; ++i) {
            if (!params[i].byRef || types[i].type == Type::Struct)
                continue; // a ByRef structure was written in the caller's memory
            Value back;
            // A callee that stored a value of another kind leaves the caller's
            // variable as it was rather than handing back garbage.
            if (detail::convert(passed[i], types[i], false, back).empty())
                args[i] = std::move(back);
        }
        Value out;
        // A result of a kind that does not convert becomes zero of the declared type, so the
        // caller can rely on the type.
        if (!detail::convert(result, resultType, false, out).empty())
            out = detail::zeroOf(resultType);
        return out;
    }

    // Keeps a class method from running on an instance without that class's data block. isA
    // searches the whole chain, so an instance of a subclass passes.
    void checkSelf(const MethodEntry& m, Instance* self) const
    {
        if (!m.owner)
            return;
        if (!self)
            throw CallError(kErrNilObject, m.declaration + ": called without an instance");
        if (!self->isA(m.owner->name))
            throw CallError(kErrBadArguments,
                            m.declaration + ": a " + self->className() + " is not a " + m.owner->name);
    }

    // Does every given argument convert to its parameter? For overload resolution.
    bool accepts(const MethodEntry& m, const std::vector<Value>& args) const
    {
        const auto& params = m.signature.params;
        if (args.size() > params.size())
            return false;
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i >= args.size()) {
                if (!params[i].hasDefault)
                    return false;
                continue;
            }
            auto t = resolve(params[i].typeName);
            Value scratch;
            if (!t || !detail::convert(args[i], *t, true, scratch).empty())
                return false;
        }
        return true;
    }
};

Runtime::Runtime() : d(std::make_unique<Impl>()) {}
Runtime::~Runtime() = default;

Runtime& Runtime::instance()
{
    // Never destroyed: instances and loaded code may outlive static destruction.
    static Runtime* runtime = new Runtime;
    return *runtime;
}

// A negative descriptor tells the other overload to open by name.
LoadResult Runtime::load(const std::string& absolutePath)
{
    return load(absolutePath, -1);
}

LoadResult Runtime::load(const std::string& absolutePath, int openFile)
{
    if (absolutePath.empty() || absolutePath.front() != '/')
        return {false, "not an absolute path: " + absolutePath};
    // Held until the entry has returned, so two threads cannot load the same path at once. The
    // mutex is not recursive: code run by the entry must not call load or loadedLibraries on this
    // runtime from the same thread.
    std::lock_guard lock(d->loadMutex);
    if (std::find(d->loaded.begin(), d->loaded.end(), absolutePath) != d->loaded.end())
        return {true, {}};
    const std::string opened = openFile >= 0 ? "/proc/self/fd/" + std::to_string(openFile) : absolutePath;
    // RTLD_NOW resolves every symbol here, so a missing function fails the load and not some later
    // call. RTLD_LOCAL keeps one plug-in's symbols from being used to resolve those of libraries
    // loaded later.
    void* handle = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return {false, why ? why : "cannot open " + absolutePath};
    }
    if (std::find(d->handles.begin(), d->handles.end(), handle) != d->handles.end()) {
        // The same library under another name (a link): registered already.
        d->loaded.push_back(absolutePath);
        return {true, {}};
    }
    auto entry = reinterpret_cast<PluginEntryFn>(::dlsym(handle, kPluginEntryName));
    if (!entry) {
        ::dlclose(handle);
        return {false, absolutePath + " has no " + kPluginEntryName};
    }
    // Cleared so that the text added to the error below was set while this entry ran, not left
    // over from an earlier failure.
    tLastError.clear();
    // The library stays loaded whatever the entry answers: it may have
    // registered members whose code lives in it.
    d->handles.push_back(handle);
    d->loaded.push_back(absolutePath);
    const int status = entry(this);
    if (status != 0) {
        std::string why = absolutePath + ": " + kPluginEntryName + " answered " + std::to_string(status);
        if (!tLastError.empty())
            why += " (" + tLastError + ")";
        return {false, why};
    }
    return {true, {}};
}

std::vector<std::string> Runtime::loadedLibraries() const
{
    std::lock_guard lock(d->loadMutex);
    return d->loaded;
}

int Runtime::registerStructure(const StructDecl& decl)
{
    auto rec = std::make_unique<StructRecord>();
    rec->name = decl.name;
    rec->fields = decl.fields;
    // Lays the fields out as C does. UInt8, Int32, Int16 go to offsets 0, 4 and 8 and end at 10;
    // with the widest alignment 4 the size becomes 12.
    std::size_t offset = 0;
    std::size_t align = 1;
    for (const std::string& f : decl.fields) {
        auto p = detail::parseField(f);
        // Only built-in types are looked up, so a structure cannot contain another registered
        // structure.
        auto t = p ? detail::builtinType(p->typeName) : std::nullopt;
        const std::size_t size = t ? fieldSize(*t) : 0;
        if (size == 0)
            return fail(kErrBadDeclaration, decl.name + ": field \"" + f + "\" is not a plain value");
        // Moves up to the next multiple of the field's own size. After a UInt8 at 0, an Int32 gets
        // (1 + 3) / 4 * 4 = 4.
        offset = (offset + size - 1) / size * size;
        offset += size;
        align = std::max(align, size);
    }
    // Pads the end, so that each element of an array of these structures is aligned as well.
    rec->size = (offset + align - 1) / align * align;
    if (decl.name.empty() || decl.fields.empty() || !parseDeclaration(decl.name)
        || !parseDeclaration(decl.name)->params.empty())
        return fail(kErrBadDeclaration, "structure \"" + decl.name + "\"");

    std::unique_lock lock(d->mutex);
    // Lower-cased, so names that differ only in case collide. The fields of a repeated name, by
    // contrast, are compared as text, and a different spelling counts as different fields.
    const std::string key = lower(decl.name);
    if (auto it = d->structByName.find(key); it != d->structByName.end()) {
        // Two plug-ins may both declare a structure they share; the same layout is fine.
        if (it->second->fields == decl.fields)
            return kOk;
        return fail(kErrDuplicate, "structure " + decl.name + " registered with other fields");
    }
    if (d->classByName.count(key))
        return fail(kErrDuplicate, decl.name + " is a class");
    d->structByName[key] = rec.get();
    d->structs.push_back(std::move(rec));
    return kOk;
}

int Runtime::registerClass(const ClassDecl& decl)
{
    // Checked before anything else in the declaration is used.
    if (decl.interfaceVersion != kInterfaceVersion)
        return fail(kErrVersion, decl.name + ": interface version " + std::to_string(decl.interfaceVersion));
    auto nameSig = parseDeclaration(decl.name);
    // The parsed name must equal the whole text, so a name that carries parameters, a result type
    // or anything further is refused.
    if (!nameSig || !nameSig->params.empty() || !nameSig->resultType.empty() || nameSig->name != decl.name)
        return fail(kErrBadDeclaration, "class name \"" + decl.name + "\"");

    // Built completely before the lock is taken: a bad member returns early and leaves the
    // registry untouched. Member type names are not looked up here but when a call or property
    // access needs them.
    auto rec = std::make_unique<ClassRecord>();
    rec->interfaceVersion = decl.interfaceVersion;
    rec->name = decl.name;
    rec->superName = decl.superName;
    rec->dataSize = decl.dataSize;
    rec->constructor = decl.constructor;
    rec->destructor = decl.destructor;
    for (const MethodDecl& m : decl.methods) {
        auto sig = parseDeclaration(m.declaration);
        if (!sig || !m.fn)
            return fail(kErrBadDeclaration, decl.name + ": method \"" + m.declaration + "\"");
        auto e = std::make_unique<MethodEntry>();
        e->declaration = m.declaration;
        e->normalized = normalizeDeclaration(m.declaration);
        e->signature = std::move(*sig);
        e->fn = m.fn;
        // Remains right after rec is moved into the registry, since moving a unique_ptr does not
        // move the record.
        e->owner = rec.get();
        rec->methods.push_back(std::move(e));
    }
    for (const PropertyDecl& p : decl.properties) {
        auto field = detail::parseField(p.declaration);
        if (!field || !p.getter)
            return fail(kErrBadDeclaration, decl.name + ": property \"" + p.declaration + "\"");
        auto e = std::make_unique<PropertyEntry>();
        e->declaration = p.declaration;
        e->field = std::move(*field);
        e->getter = p.getter;
        e->setter = p.setter;
        e->owner = rec.get();
        rec->properties.push_back(std::move(e));
    }
    for (const std::string& c : decl.constants) {
        auto parsed = detail::parseConstant(c);
        if (!parsed)
            return fail(kErrBadDeclaration, decl.name + ": constant \"" + c + "\"");
        rec->constants.push_back({c, std::move(*parsed)});
    }

    // Held from the duplicate check to the insertion, so two threads cannot both register the same
    // name.
    std::unique_lock lock(d->mutex);
    const std::string key = lower(decl.name);
    if (d->classByName.count(key) || d->structByName.count(key))
        return fail(kErrDuplicate, "class " + decl.name + " registered twice");
    if (!decl.superName.empty()) {
        const ClassRecord* super = d->findClass(decl.superName);
        if (!super)
            return fail(kErrNotFound, decl.name + ": superclass " + decl.superName + " is not registered");
        // Copies the ancestors' chain and then adds this class. If B has the chain A, B, a class C
        // derived from it gets A, B, C.
        rec->chain = super->chain;
    }
    rec->chain.push_back(rec.get());
    d->classByName[key] = rec.get();
    d->classes.push_back(std::move(rec));
    return kOk;
}

int Runtime::registerGlobalMethod(const GlobalMethodDecl& decl)
{
    auto sig = parseDeclaration(decl.declaration);
    if (!sig || !decl.fn)
        return fail(kErrBadDeclaration, "global method \"" + decl.declaration + "\"");
    // The owner stays null, which makes checkSelf accept a call without an instance. A repeated
    // declaration is not refused; lookups take the earliest entry.
    auto e = std::make_unique<MethodEntry>();
    e->declaration = decl.declaration;
    e->normalized = normalizeDeclaration(decl.declaration);
    e->signature = std::move(*sig);
    e->fn = decl.fn;
    e->group = decl.group;
    std::unique_lock lock(d->mutex);
    // Group names are compared exactly, unlike class names, so "Color" and "color" are two groups.
    auto it = std::find_if(d->groups.begin(), d->groups.end(), [&](const auto& g) { return g->name == decl.group; });
    if (it == d->groups.end()) {
        d->groups.push_back(std::make_unique<GlobalGroup>());
        d->groups.back()->name = decl.group;
        it = d->groups.end() - 1;
    }
    (*it)->methods.push_back(std::move(e));
    return kOk;
}

void* Runtime::instanceData(Instance* instance, std::string_view className)
{
    return instance ? instance->data(className) : nullptr;
}

ObjectRef Runtime::newInstance(std::string_view className)
{
    // The lock covers only the lookup, since the constructors run below may themselves create
    // instances or register members.
    const ClassRecord* cls = nullptr;
    {
        std::shared_lock lock(d->mutex);
        cls = d->findClass(className);
    }
    if (!cls)
        return {};
    auto* impl = new InstanceImpl(cls);
    // The reference is in place before the constructors run, so they work on an instance that is
    // already counted.
    ObjectRef ref = ObjectRef::adopt(impl);
    impl->construct();
    return ref;
}

void Runtime::addRef(Instance* instance)
{
    if (instance)
        instance->addRef();
}

void Runtime::release(Instance* instance)
{
    if (instance)
        instance->release();
}

MethodHandle Runtime::findMethod(Instance* instance, std::string_view declaration)
{
    // The search starts from the instance's actual class, so a subclass's method is found before
    // an inherited one with the same declaration.
    const ClassRecord* cls = recordOf(instance);
    if (!cls)
        return nullptr;
    std::shared_lock lock(d->mutex);
    return matchDeclaration(chainMethods(cls), declaration);
}

int Runtime::callMethod(Instance* instance, MethodHandle method, Value* args, int argCount, Value& result)
{
    if (!method)
        return fail(kErrNotFound, "no method");
    // A null args is allowed only with a count of zero.
    if (argCount < 0 || (argCount > 0 && !args))
        return fail(kErrBadArguments, method->declaration + ": no arguments given");
    // Turns the CallError of the checks and of invoke into a status and a stored message; result
    // is assigned only when the call succeeds.
    try {
        d->checkSelf(*method, instance);
        result = d->invoke(*method, instance, args, argCount);
        return kOk;
    } catch (const CallError& e) {
        return fail(e.status(), e.what());
    }
}

int Runtime::callMethod(Instance* instance, std::string_view declaration, Value* args, int argCount,
                        Value& result)
{
    // Searches the tables on each call; callers that repeat a call can keep the handle from
    // findMethod instead.
    MethodHandle m = findMethod(instance, declaration);
    if (!m)
        return fail(kErrNotFound, "no method \"" + std::string(declaration) + "\"");
    return callMethod(instance, m, args, argCount, result);
}

MethodHandle Runtime::findGlobalMethod(std::string_view declaration)
{
    return bindGlobal(declaration);
}

std::vector<StructInfo> Runtime::structures() const
{
    std::shared_lock lock(d->mutex);
    std::vector<StructInfo> out;
    for (const auto& s : d->structs)
        out.push_back({s->name, s->fields, s->size});
    return out;
}

namespace {

// Call with the registry lock held. Lists the class's own members only; inherited ones appear
// under the ancestor.
ClassInfo infoOf(const ClassRecord& c)
{
    ClassInfo info;
    info.interfaceVersion = c.interfaceVersion;
    info.name = c.name;
    info.superName = c.superName;
    info.dataSize = c.dataSize;
    for (const auto& p : c.properties)
        info.properties.push_back(p->declaration);
    for (const auto& m : c.methods)
        info.methods.push_back(m->declaration);
    for (const auto& k : c.constants)
        info.constants.push_back(k.declaration);
    return info;
}

} // namespace

std::vector<ClassInfo> Runtime::classes() const
{
    std::shared_lock lock(d->mutex);
    std::vector<ClassInfo> out;
    for (const auto& c : d->classes)
        out.push_back(infoOf(*c));
    return out;
}

std::vector<GlobalGroupInfo> Runtime::globalGroups() const
{
    std::shared_lock lock(d->mutex);
    std::vector<GlobalGroupInfo> out;
    for (const auto& g : d->groups) {
        GlobalGroupInfo info{g->name, {}};
        for (const auto& m : g->methods)
            info.methods.push_back(m->declaration);
        out.push_back(std::move(info));
    }
    return out;
}

std::optional<ClassInfo> Runtime::classInfo(std::string_view className) const
{
    std::shared_lock lock(d->mutex);
    const ClassRecord* c = d->findClass(className);
    if (!c)
        return std::nullopt;
    return infoOf(*c);
}

std::optional<StructInfo> Runtime::structInfo(std::string_view name) const
{
    std::shared_lock lock(d->mutex);
    auto it = d->structByName.find(lower(name));
    if (it == d->structByName.end())
        return std::nullopt;
    return StructInfo{it->second->name, it->second->fields, it->second->size};
}

bool Runtime::hasClass(std::string_view className) const
{
    std::shared_lock lock(d->mutex);
    return d->findClass(className) != nullptr;
}

bool Runtime::isSubclass(std::string_view sub, std::string_view className) const
{
    std::shared_lock lock(d->mutex);
    const ClassRecord* c = d->findClass(sub);
    if (!c)
        return false;
    // The chain ends with the class itself, so a registered class counts as its own subclass.
    return std::any_of(c->chain.begin(), c->chain.end(),
                       [&](const ClassRecord* r) { return equalsIgnoreCase(r->name, className); });
}

MethodHandle Runtime::bindMethod(std::string_view className, std::string_view declaration) const
{
    std::shared_lock lock(d->mutex);
    const ClassRecord* c = d->findClass(className);
    return c ? matchDeclaration(chainMethods(c), declaration) : nullptr;
}

MethodHandle Runtime::bindMethod(std::string_view className, int index) const
{
    std::shared_lock lock(d->mutex);
    const ClassRecord* c = d->findClass(className);
    // The sign is tested first, so a negative index does not reach the table.
    if (!c || index < 0 || index >= static_cast<int>(c->methods.size()))
        return nullptr;
    return c->methods[index].get();
}

MethodHandle Runtime::bindGlobal(std::string_view declaration) const
{
    std::shared_lock lock(d->mutex);
    // Gathers all groups into one list, so an exact match in a later group still beats a lenient
    // match in an earlier one.
    std::vector<const MethodEntry*> all;
    for (const auto& g : d->groups)
        for (const auto& m : g->methods)
            all.push_back(m.get());
    return matchDeclaration(all, declaration);
}

MethodHandle Runtime::bindGlobal(std::string_view group, int index) const
{
    std::shared_lock lock(d->mutex);
    for (const auto& g : d->groups)
        if (g->name == group)
            return index >= 0 && index < static_cast<int>(g->methods.size()) ? g->methods[index].get() : nullptr;
    return nullptr;
}

PropertyHandle Runtime::bindProperty(std::string_view className, std::string_view nameOrDeclaration) const
{
    std::shared_lock lock(d->mutex);
    const ClassRecord* c = d->findClass(className);
    if (!c)
        return nullptr;
    const std::string key = normalizeDeclaration(nameOrDeclaration);
    // One pass from the most derived class up, where a property matches by exact text, by name
    // alone or by normalized form. The first that meets any of these wins, so a subclass's
    // property hides an ancestor's of the same name.
    for (auto it = c->chain.rbegin(); it != c->chain.rend(); ++it)
        for (const auto& p : (*it)->properties)
            if (p->declaration == nameOrDeclaration || equalsIgnoreCase(p->field.name, nameOrDeclaration)
                || normalizeDeclaration(p->declaration) == key)
                return p.get();
    return nullptr;
}

PropertyHandle Runtime::bindProperty(std::string_view className, int index) const
{
    std::shared_lock lock(d->mutex);
    const ClassRecord* c = d->findClass(className);
    if (!c || index < 0 || index >= static_cast<int>(c->properties.size()))
        return nullptr;
    return c->properties[index].get();
}

const std::string& Runtime::declarationOf(MethodHandle method) const
{
    return method->declaration;
}

const Signature& Runtime::signatureOf(MethodHandle method) const
{
    return method->signature;
}

// The method must not be null here, nor in declarationOf and signatureOf.
const std::string& Runtime::classOf(MethodHandle method) const
{
    return method->owner ? method->owner->name : kNoClass;
}

std::optional<Value> Runtime::constant(std::string_view className, std::string_view name) const
{
    std::shared_lock lock(d->mutex);
    const ClassRecord* c = d->findClass(className);
    if (!c)
        return std::nullopt;
    // A subclass's constant hides an ancestor's of the same name.
    for (auto it = c->chain.rbegin(); it != c->chain.rend(); ++it)
        for (const ConstantEntry& k : (*it)->constants)
            if (equalsIgnoreCase(k.parsed.name, name)) {
                Value v = detail::constantValue(k.parsed.valueText);
                if (k.parsed.typeName.empty())
                    return v;
                // A typed constant converts its text as an argument would.
                auto b = detail::builtinType(k.parsed.typeName);
                Value typed;
                if (b && detail::convert(v, ResolvedType{*b, {}, 0}, false, typed).empty())
                    return typed;
                return v;
            }
    return std::nullopt;
}

Value Runtime::call(Instance* instance, MethodHandle method, std::vector<Value>& args)
{
    if (!method)
        throw CallError(kErrNotFound, "call of an unbound method");
    d->checkSelf(*method, instance);
    return d->invoke(*method, instance, args.data(), static_cast<int>(args.size()));
}

Value Runtime::call(Instance* instance, MethodHandle method, std::vector<Value>&& args)
{
    // Inside this function args is an lvalue, so this picks the overload above and does not
    // recurse. Values written back to ByRef arguments go into the temporary and are lost with it.
    return call(instance, method, args);
}

Value Runtime::callByName(Instance* instance, std::string_view name, std::vector<Value>& args)
{
    const ClassRecord* cls = recordOf(instance);
    if (!cls)
        throw CallError(kErrNilObject, std::string(name) + ": called without an instance");
    // Copied under the lock and used without it, since accepts may lock again and the called
    // method may come back into the runtime.
    std::vector<const MethodEntry*> candidates;
    {
        std::shared_lock lock(d->mutex);
        candidates = chainMethods(cls);
    }
    // The first acceptable method wins, not the closest. If one overload takes a Double and a
    // later one an Integer, an Integer argument goes to the first as long as it converts.
    for (const MethodEntry* m : candidates)
        if (equalsIgnoreCase(m->signature.name, name) && d->accepts(*m, args))
            return call(instance, m, args);
    throw CallError(kErrNotFound, cls->name + " has no " + std::string(name) + " taking "
                                      + std::to_string(args.size()) + " such arguments");
}

Value Runtime::callGlobalByName(std::string_view name, std::vector<Value>& args)
{
    std::vector<const MethodEntry*> candidates;
    {
        std::shared_lock lock(d->mutex);
        for (const auto& g : d->groups)
            for (const auto& m : g->methods)
                candidates.push_back(m.get());
    }
    // Candidates stand in the order their groups were first registered, then in method order
    // within the group, and that order decides between overloads.
    for (const MethodEntry* m : candidates)
        if (equalsIgnoreCase(m->signature.name, name) && d->accepts(*m, args))
            return call(nullptr, m, args);
    throw CallError(kErrNotFound, "no global " + std::string(name) + " taking " + std::to_string(args.size())
                                      + " such arguments");
}

Value Runtime::getProperty(Instance* instance, PropertyHandle property)
{
    if (!property)
        throw CallError(kErrNotFound, "read of an unbound property");
    // Checked before the getter runs, since the handle may come from a class unrelated to this
    // instance.
    if (!instance || !instance->isA(property->owner->name))
        throw CallError(kErrNilObject, property->declaration + ": no " + property->owner->name + " instance");
    const ResolvedType t = d->resolveOrThrow(property->field.typeName, property->declaration);
    Value result = detail::zeroOf(t);
    property->getter(instance, result);
    Value out;
    // As in invoke, a getter that stores a value of another kind yields the zero of the declared
    // type.
    if (!detail::convert(result, t, false, out).empty())
        out = detail::zeroOf(t);
    return out;
}

void Runtime::setProperty(Instance* instance, PropertyHandle property, const Value& value)
{
    if (!property)
        throw CallError(kErrNotFound, "write of an unbound property");
    if (!instance || !instance->isA(property->owner->name))
        throw CallError(kErrNilObject, property->declaration + ": no " + property->owner->name + " instance");
    if (!property->setter)
        throw CallError(kErrBadArguments, property->declaration + " is read-only");
    const ResolvedType t = d->resolveOrThrow(property->field.typeName, property->declaration);
    // The setter gets this converted copy, so it sees the declared type and the caller's value
    // stays unchanged. A failed conversion throws before the setter runs.
    Value converted;
    const std::string why = detail::convert(value, t, false, converted);
    if (!why.empty())
        throw CallError(kErrBadArguments, property->declaration + ": " + why);
    property->setter(instance, converted);
}

ObjectRef Runtime::create(std::string_view className)
{
    ObjectRef r = newInstance(className);
    if (!r)
        throw CallError(kErrNotFound, "no class " + std::string(className));
    return r;
}

} // namespace qplugin
