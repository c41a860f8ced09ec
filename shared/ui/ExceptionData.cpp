/*
 * Turns an exception into a number, a name and a yes/no answer by walking a constant table from
 * the top. Each row carries its own type test, so a new kind needs only a new row, placed before
 * any row whose class it derives from.
 */
#include "shared/ui/ExceptionData.h"

#include "shared/ui/RuntimeException.h"

namespace qui {

namespace {

struct KindRow {
    std::int64_t number;
    // Filled with an instance of isKind, so that a plain function pointer can stand for a type in
    // the constexpr table.
    bool (*matches)(const std::exception&);
    // The reported text, kept apart from the class name: KeychainException is reported as
    // "KeyChainException".
    const char* name;
    bool answer;
};

template <class Kind>
bool isKind(const std::exception& e)
{
    // The pointer form of dynamic_cast gives null on a mismatch, where the reference form would
    // throw std::bad_cast.
    return dynamic_cast<const Kind*>(&e) != nullptr;
}

// clang-format off
constexpr KindRow kKinds[] = {
    { 1, isKind<IllegalCastException>,          "IllegalCastException",          false},
    { 2, isKind<InvalidParentException>,        "InvalidParentException",        false},
    { 3, isKind<KeyNotFoundException>,          "KeyNotFoundException",          false},
    { 4, isKind<KeychainException>,             "KeyChainException",             false},
    { 5, isKind<NilObjectException>,            "NilObjectException",            false},
    { 6, isKind<OLEException>,                  "OLEException",                  false},
    { 7, isKind<OutOfBoundsException>,          "OutOfBoundsException",          false},
    { 8, isKind<OutOfMemoryException>,          "OutOfMemoryException",          false},
    {10, isKind<RegExException>,                "RegExException",                false},
    {11, isKind<RegistryAccessErrorException>,  "RegistryAccessErrorException",  false},
    {12, isKind<ShellNotRunningException>,      "ShellNotRunningException",      false},
    {13, isKind<StackOverflowException>,        "StackOverflowException",        false},
    {14, isKind<ThreadAlreadyRunningException>, "ThreadAlreadyRunningException", false},
    {15, isKind<TypeMismatchException>,         "TypeMismatchException",         false},
    {16, isKind<UnsupportedFormatException>,    "UnsupportedFormatException",    false},
    {17, isKind<XMLDomException>,               "XMLDOMException",               false},
    {18, isKind<XMLException>,                  "XMLException",                  false},
    {19, isKind<XMLReaderException>,            "XMLReaderException",            false},
    {20, isKind<EndException>,                  "EndException",                  true },
};
// clang-format on

} // namespace

bool GetExceptionData(const std::exception& error, std::int64_t& number, QString& name)
{
    for (const KindRow& row : kKinds) {
        if (row.matches(error)) {
            number = row.number;
            name = QString::fromLatin1(row.name);
            return row.answer;
        }
    }
    // Reached when no row matched. 21 follows the last row's 20, so a row added to the table must
    // not take it.
    number = 21;
    name = QStringLiteral("UnknownException");
    return false;
}

} // namespace qui
