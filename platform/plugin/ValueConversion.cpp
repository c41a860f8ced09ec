/*
 * Fits values to declared types and reads type names and constants from text. convert is the
 * centre: it sends integers and Booleans through narrow, after truncateDouble where an integer is
 * made from a floating value, so a number out of range is cut down or clamped, not refused. Texts,
 * pointers, objects and structures have to match in kind instead. A refusal comes back as a
 * message built with typeName, and the only data kept between calls is a constant name table.
 */
#include "platform/plugin/ValueConversion.h"

#include "platform/plugin/DeclarationParser.h"
#include "platform/text/AsciiCase.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qplugin::detail {

namespace {

// Keeps the low bits the type holds, as a cast in the plug-in would.
std::int64_t narrow(std::int64_t v, Type t)
{
    // 300 becomes 44 as UInt8 and 40000 becomes -25536 as Int16. Boolean does not keep low bits:
    // 256 gives 1, where its low byte would give 0.
    switch (t) {
    case Type::Int32: return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    case Type::UInt32: return static_cast<std::uint32_t>(v);
    case Type::Int16: return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    case Type::UInt16: return static_cast<std::uint16_t>(v);
    case Type::UInt8: return static_cast<std::uint8_t>(v);
    case Type::Boolean: return v != 0 ? 1 : 0;
    default: return v;
    }
}

// Truncation toward zero that stays defined for every double (the cast alone
// is undefined for NaN and out-of-range values).
std::int64_t truncateDouble(double d)
{
    if (std::isnan(d))
        return 0;
    // The literal rounds to 2^63, one past the largest int64, so >= also stops the first double
    // the cast could not hold. Infinities end at the limits through these two tests.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

bool isNumber(Type t)
{
    return isIntegerType(t) || t == Type::Boolean || t == Type::Double || t == Type::Single;
}

} // namespace

// Several accepted spellings share one name here: a type declared as Byte is reported as UInt8.
const char* typeName(Type t)
{
    switch (t) {
    case Type::Void: return "nothing";
    case Type::Integer: return "Integer";
    case Type::Int32: return "Int32";
    case Type::UInt32: return "UInt32";
    case Type::Int16: return "Int16";
    case Type::UInt16: return "UInt16";
    case Type::UInt8: return "UInt8";
    case Type::Double: return "Double";
    case Type::Single: return "Single";
    case Type::Boolean: return "Boolean";
    case Type::String: return "String";
    case Type::Ptr: return "Ptr";
    case Type::Object: return "Object";
    case Type::Struct: return "structure";
    }
    return "?";
}

std::optional<Type> builtinType(std::string_view name)
{
    static const struct {
        const char* name;
        Type type;
    } table[] = {
        {"Integer", Type::Integer}, {"Int64", Type::Integer},
        // The host's unsigned integers travel in the same 64 bits.
        {"UInteger", Type::Integer}, {"UInt64", Type::Integer}, {"Int32", Type::Int32},
        {"UInt32", Type::UInt32},   {"Int16", Type::Int16},   {"UInt16", Type::UInt16},
        {"UInt8", Type::UInt8},     {"Byte", Type::UInt8},    {"Double", Type::Double},
        {"Single", Type::Single},   {"Boolean", Type::Boolean}, {"String", Type::String},
        {"CString", Type::String},  {"Ptr", Type::Ptr},       {"Object", Type::Object},
    };
    for (const auto& e : table)
        if (equalsIgnoreCase(name, e.name))
            return e.type;
    return std::nullopt;
}

Value zeroOf(const ResolvedType& t)
{
    Value v;
    v.type = t.type;
    if (t.type == Type::Struct) {
        // This buffer ends with the block, so the value has to copy it rather than refer to it.
        const std::vector<unsigned char> zeros(t.structSize, 0);
        v = Value::ofStructCopy(t.name, zeros.data(), zeros.size());
    }
    return v;
}

std::string convert(const Value& in, const ResolvedType& t, bool byRef, Value& out)
{
    const auto mismatch = [&] {
        std::string want = t.type == Type::Struct || (t.type == Type::Object && !t.name.empty())
            ? t.name
            : typeName(t.type);
        std::string have = in.type == Type::Struct ? in.structName : typeName(in.type);
        if (in.type == Type::Object && in.object)
            have = in.object->className();
        return "expected " + want + ", got " + have;
    };
    // out is reset before in is read, so the two must be different objects. After a refusal out
    // carries the declared type but no converted value.
    out = Value();
    out.type = t.type;
    switch (t.type) {
    case Type::Void:
        return {};
    case Type::Integer:
    case Type::Int32:
    case Type::UInt32:
    case Type::Int16:
    case Type::UInt16:
    case Type::UInt8:
    case Type::Boolean:
        if (!isNumber(in.type))
            return mismatch();
        // For Boolean the double is compared with zero before any truncation, so 0.5 is true. For
        // UInt8, 300.7 is truncated to 300 and then narrowed to 44.
        if (in.type == Type::Double || in.type == Type::Single)
            out.intValue = t.type == Type::Boolean ? (in.doubleValue != 0.0) : narrow(truncateDouble(in.doubleValue), t.type);
        else
            out.intValue = narrow(in.intValue, t.type);
        return {};
    case Type::Double:
    case Type::Single: {
        if (!isNumber(in.type))
            return mismatch();
        const double d = in.asDouble();
        // Going through float drops what a Single cannot hold: 0.1 comes out as about 0.100000001.
        out.doubleValue = t.type == Type::Single ? static_cast<double>(static_cast<float>(d)) : d;
        return {};
    }
    case Type::String:
        if (in.type != Type::String)
            return mismatch();
        out.text = in.text;
        return {};
    case Type::Ptr:
        if (in.type != Type::Ptr && in.type != Type::Void)
            return mismatch();
        out.ptr = in.ptr;
        return {};
    case Type::Object:
        if (in.type != Type::Object && in.type != Type::Void)
            return mismatch();
        // The class is checked only where there is both an object and a class name, so a plain
        // Object parameter takes an object of any class.
        if (in.object && !t.name.empty() && !in.object->isA(t.name))
            return mismatch();
        out.object = in.object;
        return {};
    case Type::Struct:
        if (in.type != Type::Struct || !equalsIgnoreCase(in.structName, t.name))
            return mismatch();
        if (!in.structData || in.structSize < t.structSize)
            return t.name + " memory missing or too small";
        // Only the declared size is passed on: with 16 bytes declared, a source of 24 is used for
        // its first 16 and one of 12 was refused above. With byRef the source memory must outlive
        // out.
        out = byRef ? Value::ofStructRef(t.name, in.structData, t.structSize)
                    : Value::ofStructCopy(t.name, in.structData, t.structSize);
        return {};
    }
    return mismatch();
}

Value constantValue(std::string_view text)
{
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        // The host language doubles a quote inside a string literal.
        std::string s;
        // The bounds leave out the outer quotes and keep text[i + 1] readable. "a""b" gives a"b,
        // the second inner quote being skipped.
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            s += text[i];
            if (text[i] == '"' && text[i + 1] == '"')
                ++i;
        }
        return Value::ofString(s);
    }
    if (equalsIgnoreCase(text, "True"))
        return Value::ofBoolean(true);
    if (equalsIgnoreCase(text, "False"))
        return Value::ofBoolean(false);
    int base = 10;
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.size() > 2 && digits[0] == '&') {
        const char k = qascii::toLower(digits[1]);
        // An unknown letter sets base 0, which skips the integer attempt below.
        base = k == 'h' ? 16 : k == 'o' ? 8 : k == 'b' ? 2 : 0;
        digits.remove_prefix(2);
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (base != 0 && !digits.empty()) {
        std::uint64_t u = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
        // The whole text must be used: 1.5 stops at the point and goes on to the double parse. So
        // does a decimal of 2^64 or more, which overflows here.
        if (ec == std::errc() && end == digits.data() + digits.size()) {
            // Negating while unsigned wraps without overflow, so -9223372036854775808 is reached
            // exactly. &hFFFFFFFFFFFFFFFF becomes -1, the same 64 bits.
            const auto v = static_cast<std::int64_t>(negative ? 0 - u : u);
            return Value::ofInteger(v);
        }
    }
    double d = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc() && end == text.data() + text.size())
        return Value::ofDouble(d);
    return Value::ofString(std::string(text));
}

} // namespace qplugin::detail
