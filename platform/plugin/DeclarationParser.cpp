/*
 * Turns declaration strings of the host language into names, types and default texts, and reduces
 * them to a form that ignores blanks and letter case outside quotes. The helpers cut words off the
 * front of a view on the caller's string, and only what is kept is copied. parseDeclaration splits
 * a method at its brackets and commas and hands each piece to parseParameter, which parseField
 * uses too. Malformed text gives nullopt, with no word on where it failed. Type names are checked
 * by their characters only, not for whether such a type exists.
 */
#include "platform/plugin/DeclarationParser.h"

#include "platform/text/AsciiCase.h"

#include <vector>

namespace qplugin {

namespace detail {

// Declaration names, types and keywords are ASCII: they compare alike in every locale.
std::string lower(std::string_view s) { return qascii::lowered(s); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return qascii::equalsIgnoringCase(a, b); }

std::string_view trim(std::string_view s)
{
    const auto blank = [](char c) { return qascii::isSpace(c); };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace detail

namespace {

using detail::equalsIgnoreCase;
using detail::trim;

bool isIdentChar(char c)
{
    return qascii::isAlnum(c) || c == '_' || c == '.';
}

// Digits may follow but not lead: "a1" passes, "1a" and an empty name do not.
bool isIdentifier(std::string_view s)
{
    if (s.empty() || qascii::isDigit(s.front()))
        return false;
    for (char c : s)
        if (!isIdentChar(c))
            return false;
    return true;
}

// Splits off the next blank-separated word.
std::string_view nextWord(std::string_view& s)
{
    // Trimming on both sides leaves s empty exactly when no word remains, which callers test to
    // refuse trailing text. With nothing left the word itself is empty.
    s = trim(s);
    std::size_t n = 0;
    while (n < s.size() && !qascii::isSpace(s[n]))
        ++n;
    std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    s = trim(s);
    return w;
}

// Finds ch outside double-quoted text; npos when absent.
std::size_t findUnquoted(std::string_view s, char ch, std::size_t from = 0)
{
    // Each double quote flips the state, so a doubled quote inside a text flips twice and changes
    // nothing. from must lie outside quotes.
    bool quoted = false;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (!quoted && s[i] == ch)
            return i;
    }
    return std::string_view::npos;
}

// The rest of a declaration must be exactly "As Type"; answers the type.
std::optional<std::string> asTypeClause(std::string_view s)
{
    if (!equalsIgnoreCase(nextWord(s), "As"))
        return std::nullopt;
    std::string_view type = nextWord(s);
    if (!isIdentifier(type) || !s.empty())
        return std::nullopt;
    return std::string(type);
}

// "[ByRef|ByVal] [Optional] name[()] As Type [= default]"
std::optional<Parameter> parseParameter(std::string_view text)
{
    Parameter p;
    std::string_view s = trim(text);
    // The default goes first, since its text may hold blanks that the word splitting below would
    // trip over. Quotes stay in defaultText.
    if (const std::size_t eq = findUnquoted(s, '='); eq != std::string_view::npos) {
        p.hasDefault = true;
        p.defaultText = std::string(trim(s.substr(eq + 1)));
        if (p.defaultText.empty())
            return std::nullopt;
        s = trim(s.substr(0, eq));
    }
    std::string_view w = nextWord(s);
    // The modifiers may come in any order. The loop also ends on the empty word at the end of the
    // text, which isIdentifier then refuses.
    for (;;) {
        if (equalsIgnoreCase(w, "ByRef"))
            p.byRef = true;
        else if (!equalsIgnoreCase(w, "ByVal") && !equalsIgnoreCase(w, "Optional"))
            break;
        w = nextWord(s);
    }
    // "name()" declares an array; the runtime passes arrays as Ptr, so the
    // brackets add nothing here.
    if (w.size() > 2 && w.substr(w.size() - 2) == "()")
        w.remove_suffix(2);
    if (!isIdentifier(w))
        return std::nullopt;
    p.name = std::string(w);
    auto type = asTypeClause(s);
    if (!type)
        return std::nullopt;
    p.typeName = std::move(*type);
    return p;
}

} // namespace

namespace detail {

std::optional<Parameter> parseField(std::string_view declaration)
{
    auto p = parseParameter(declaration);
    // A field or property has no caller to write back to or to leave it out, so ByRef and a
    // default are refused.
    if (!p || p->byRef || p->hasDefault)
        return std::nullopt;
    return p;
}

std::optional<ConstantText> parseConstant(std::string_view declaration)
{
    std::string_view s = trim(declaration);
    // Only the first unquoted equals sign splits; a later one stays in the value.
    const std::size_t eq = findUnquoted(s, '=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    ConstantText c;
    c.valueText = std::string(trim(s.substr(eq + 1)));
    std::string_view head = trim(s.substr(0, eq));
    std::string_view name = nextWord(head);
    if (!isIdentifier(name) || c.valueText.empty())
        return std::nullopt;
    c.name = std::string(name);
    // nextWord took the name off head, so whatever is left must be the type clause.
    if (!head.empty()) {
        auto type = asTypeClause(head);
        if (!type)
            return std::nullopt;
        c.typeName = std::move(*type);
    }
    return c;
}

} // namespace detail

std::optional<Signature> parseDeclaration(std::string_view declaration)
{
    std::string_view s = trim(declaration);
    Signature sig;
    std::size_t n = 0;
    // The name is scanned by character, not by word, because the bracket may follow it without a
    // blank, as in "ReadXYZ(".
    while (n < s.size() && isIdentChar(s[n]))
        ++n;
    if (!isIdentifier(s.substr(0, n)))
        return std::nullopt;
    sig.name = std::string(s.substr(0, n));
    s = trim(s.substr(n));
    if (!s.empty() && s.front() == '(') {
        const std::size_t close = findUnquoted(s, ')');
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view params = trim(s.substr(1, close - 1));
        s = trim(s.substr(close + 1));
        // Empty brackets skip the loop. A comma inside a quoted default does not split, and an
        // empty piece between two commas fails in parseParameter.
        while (!params.empty()) {
            const std::size_t comma = findUnquoted(params, ',');
            auto p = parseParameter(params.substr(0, comma));
            if (!p)
                return std::nullopt;
            sig.params.push_back(std::move(*p));
            if (comma == std::string_view::npos)
                break;
            params = params.substr(comma + 1);
            if (trim(params).empty())
                return std::nullopt; // a trailing comma
        }
        // Once a parameter has a default, every later one needs one too, or a
        // short call could not say which were left out.
        bool defaulted = false;
        for (const Parameter& p : sig.params) {
            if (defaulted && !p.hasDefault)
                return std::nullopt;
            defaulted = defaulted || p.hasDefault;
        }
    }
    // Only "As Type" may follow the name or the brackets; without it resultType keeps its initial
    // value.
    if (!s.empty()) {
        auto type = asTypeClause(s);
        if (!type)
            return std::nullopt;
        sig.resultType = std::move(*type);
    }
    return sig;
}

// Two declarations that differ only in blanks and letter case give the same text: "Read ( ByRef c
// as XYZ )" and "read(byref C As XYZ)" both become "read(byref c as xyz)".
std::string normalizeDeclaration(std::string_view declaration)
{
    const auto punct = [](char c) { return c == '(' || c == ')' || c == ',' || c == '='; };
    std::string out;
    bool quoted = false;
    bool pendingBlank = false;
    for (char c : detail::trim(declaration)) {
        // Quoted text is copied as it stands, since blanks and case count inside a default.
        if (quoted) {
            out += c;
            quoted = c != '"';
            continue;
        }
        if (qascii::isSpace(c)) {
            pendingBlank = true;
            continue;
        }
        // A run of blanks becomes one, and only between two words; next to punctuation it
        // vanishes.
        if (pendingBlank && !out.empty() && !punct(c) && !punct(out.back()))
            out += ' ';
        pendingBlank = false;
        if (c == '"')
            quoted = true;
        out += qascii::toLower(c);
    }
    return out;
}

} // namespace qplugin
