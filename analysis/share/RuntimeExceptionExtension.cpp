/*
 * Turns mangled frame symbols into readable declaration lines. A stack is walked innermost frame
 * first, each symbol is split at its percent signs, and the type codes in its second and third
 * part are read by a small state machine that yields type names. Markers in the name then decide
 * how the parameters are worded and which keyword opens the line. An unreadable symbol becomes an
 * empty string, which the stack functions drop, so one bad frame does not cost the rest of the
 * stack.
 */
#include "analysis/share/RuntimeExceptionExtension.h"

#include "shared/ui/RuntimeException.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace RuntimeExceptionExtension {

namespace {

// The runtime's own frames at the bottom of every stack.
const QStringList& StartupFrames()
{
    // Symbols are compared whole with these entries, so the spelling must match exactly, including
    // the percent signs. Several of them would otherwise be readable: the first would come out as
    // a Sub with an Application parameter.
    static const QStringList frames = {
        QStringLiteral("QuelloRuntime._RuntimeRegisterAppObject%%o<Application>"),
        QStringLiteral("_NewAppInstance"),
        QStringLiteral("_Main"),
        QStringLiteral("% main"),
        QStringLiteral("QuelloRuntime._RuntimeRun"),
    };
    return frames;
}

// What the next character of a type code means. Type is the resting state, to which every finished
// code returns.
enum class State { Type, SignedWidth, UnsignedWidth, FloatWidth, ClassName, ArrayDimensions };

// A character that is no digit counts as 0, so a malformed width or dimension does not stop the
// parsing.
int DigitValue(QChar c)
{
    return c.isDigit() ? c.digitValue() : 0;
}

} // namespace

QString Type(const qui::RuntimeException& error)
{
    return QString::fromLatin1(error.className());
}

// Array and byref markers stand before their type, so they are noted with the index the coming
// name will get and applied once all names are known. For "i8A1s&s" the names are int64, string,
// string; the array is noted for index 1 and the byref for index 2, giving "int64", "string()",
// "byref string".
QStringList ParseParams(const QString& codes)
{
    QStringList names;
    std::vector<std::pair<int, int>> arrays; // index into names, dimensions
    std::vector<int> byReference;            // index into names
    QString className;
    State state = State::Type;
    for (const QChar c : codes) {
        switch (state) {
        case State::Type:
            if (c == QLatin1Char('i'))
                state = State::SignedWidth;
            else if (c == QLatin1Char('u'))
                state = State::UnsignedWidth;
            else if (c == QLatin1Char('f'))
                state = State::FloatWidth;
            else if (c == QLatin1Char('o'))
                state = State::ClassName;
            else if (c == QLatin1Char('A'))
                state = State::ArrayDimensions;
            else if (c == QLatin1Char('b'))
                names << QStringLiteral("boolean");
            else if (c == QLatin1Char('s'))
                names << QStringLiteral("string");
            else if (c == QLatin1Char('c'))
                names << QStringLiteral("color");
            else if (c == QLatin1Char('&'))
                byReference.push_back(int(names.size()));
            break;
        // The opening bracket is skipped and the closing one stores the name. A class name that is
        // never closed adds nothing to the list.
        case State::ClassName:
            if (c == QLatin1Char('>')) {
                names << className;
                className.clear();
                state = State::Type;
            } else if (c != QLatin1Char('<')) {
                className += c;
            }
            break;
        case State::SignedWidth:
        case State::UnsignedWidth:
            // The digit is a width in bytes and the name wants bits: "i4" gives 8 * 4 = int32,
            // "u1" gives uint8.
            names << (state == State::SignedWidth ? QStringLiteral("int") : QStringLiteral("uint")) +
                         QString::number(8 * DigitValue(c));
            state = State::Type;
            break;
        case State::FloatWidth:
            if (c == QLatin1Char('4'))
                names << QStringLiteral("single");
            else if (c == QLatin1Char('8'))
                names << QStringLiteral("double");
            state = State::Type;
            break;
        case State::ArrayDimensions:
            arrays.emplace_back(int(names.size()), DigitValue(c));
            state = State::Type;
            break;
        }
    }
    // One dimension gives "()", two give "(,)". The lower bound of 0 keeps the comma count from
    // going negative when the dimension digit was missing or 0.
    for (const auto& [index, dimensions] : arrays) {
        // A marker at the very end was noted with an index equal to the number of names, so there
        // is nothing to attach it to.
        if (index >= names.size())
            throw std::invalid_argument("array marker without an element type");
        names[index] += QLatin1Char('(') + QString(std::max(dimensions - 1, 0), QLatin1Char(',')) + QLatin1Char(')');
    }
    for (const int index : byReference) {
        if (index >= names.size())
            throw std::invalid_argument("byref marker without a type");
        names[index] = QStringLiteral("byref ") + names[index];
    }
    return names;
}

// For "wndMain.Add%i4%o<wndMain>i4s" the return type is int32 and the parameters are wndMain,
// int32, string. The first equals the part of the name before the dot and is dropped, which leaves
// "Function wndMain.Add( int32, string ) as int32".
QString CleanMangledFunction(const QString& symbol)
{
    if (StartupFrames().contains(symbol))
        return QString();
    try {
        const QStringList parts = symbol.split(QLatin1Char('%'));
        if (parts.size() < 3)
            return QString();
        QString name = parts[0];
        QString returnType;
        if (!parts[1].isEmpty()) {
            const QStringList returned = ParseParams(parts[1]);
            // Return codes that are present but give no type make the whole symbol unreadable; the
            // line is not passed off as a Sub.
            if (returned.isEmpty())
                return QString();
            returnType = returned.last();
        }
        QStringList parameters = ParseParams(parts[2]);

        // For an extension method the first parameter is the extended object and stays visible, so
        // this test comes before the removal of the implicit instance. A marker without any
        // parameter to apply to makes the symbol unreadable.
        if (name.contains(QLatin1Char('$'))) {
            if (parameters.isEmpty())
                return QString();
            parameters[0] = QStringLiteral("extends ") + parameters[0];
            name.remove(QLatin1Char('$'));
        } else if (!parameters.isEmpty() && parameters[0] == name.section(QLatin1Char('.'), 0, 0)) {
            parameters.removeFirst(); // the implicit instance
        }
        if (name.contains(QLatin1Char('='))) {
            if (parameters.isEmpty())
                return QString();
            parameters.last() = QStringLiteral("assigns ") + parameters.last();
            name.remove(QLatin1Char('='));
        }
        // Both this marker and the assigns marker word the last parameter. If a name carries both,
        // the result reads "paramarray assigns ...".
        if (name.contains(QLatin1Char('*'))) {
            if (parameters.isEmpty())
                return QString();
            parameters.last() = QStringLiteral("paramarray ") + parameters.last();
            name.remove(QLatin1Char('*'));
        }
        QString keyword;
        // The event marker wins over the return type in choosing the keyword; a return type is
        // still appended at the end.
        if (name.contains(QLatin1Char('#'))) {
            keyword = QStringLiteral("Event");
            name.remove(QLatin1Char('#'));
        } else {
            keyword = returnType.isEmpty() ? QStringLiteral("Sub") : QStringLiteral("Function");
        }
        QString line = keyword + QLatin1Char(' ') + name;
        line += parameters.isEmpty() ? QStringLiteral("()")
                                     : QStringLiteral("( ") + parameters.join(QStringLiteral(", ")) + QStringLiteral(" )");
        if (!returnType.isEmpty())
            line += QStringLiteral(" as ") + returnType;
        return line;
    } catch (...) {
        // This also catches the std::invalid_argument that ParseParams throws for a dangling
        // marker, which keeps the promise that nothing leaves this function.
        return QString();
    }
}

QStringList CleanStack(const QStringList& symbols)
{
    QStringList lines;
    for (const QString& symbol : symbols) {
        const QString line = CleanMangledFunction(symbol);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QStringList CleanStack(const qui::RuntimeException& error)
{
    // The shadow stack lists frames outermost first; a stack reads innermost first.
    // A frame marked with its bare name is a method without parameters or result.
    QStringList symbols;
    for (auto frame = error.stack().rbegin(); frame != error.stack().rend(); ++frame) {
        QString symbol = QString::fromStdString(*frame);
        // Two percent signs give the symbol the three parts the reader demands, with empty return
        // and parameter codes: "wndMain.Open" becomes "Sub wndMain.Open()". Start-up frames stay
        // untouched, since with the suffix they would no longer match their list.
        if (!symbol.contains(QLatin1Char('%')) && !StartupFrames().contains(symbol))
            symbol += QStringLiteral("%%");
        symbols << symbol;
    }
    return CleanStack(symbols);
}

} // namespace RuntimeExceptionExtension
