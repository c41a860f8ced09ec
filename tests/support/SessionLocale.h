#pragma once
// A test process put into a user's language session, as the toolkit puts a
// program into it at start-up: the C library's locale (what printf, strtod and
// tolower follow) and the toolkit's default locale (what the program's own number
// texts follow). Both come back as they were at the end of the scope.
//
// A session that cannot be had is a failure, not a reason to pass: where the C
// library has no such locale, or has one that does not write decimals as the
// language does, failure() says so.

#include <QLocale>
#include <QString>

#include <clocale>
#include <cstdio>
#include <string>

namespace testsupport {

class SessionLocale {
public:
    // name: "C" or a locale name as LANG holds it ("de_DE.UTF-8").
    explicit SessionLocale(const std::string& name) : mPrevious(std::setlocale(LC_ALL, nullptr))
    {
        if (name == "C") {
            std::setlocale(LC_ALL, "C");
            QLocale::setDefault(QLocale::c());
            return;
        }
        if (std::setlocale(LC_ALL, name.c_str()) == nullptr) {
            mFailure = name + " is not installed on this machine (scripts/install-deps.sh generates it)";
            return;
        }
        const QLocale language(QString::fromStdString(name.substr(0, name.find('.'))));
        QLocale::setDefault(language);
        // The C library must write as the language does, or the session tests
        // nothing. Its Arabic and Persian locales write "." where the language
        // writes its own mark (U+066B), which no byte of printf's can be: there the
        // toolkit's mark alone is the language's.
        const char mark = language.decimalPoint().toLatin1();
        char written[16];
        std::snprintf(written, sizeof written, "%.1f", 2.5);
        if (mark != 0 && written[1] != mark)
            mFailure = name + ": the C library writes 2.5 as \"" + written + "\", not with the language's decimal mark";
    }
    ~SessionLocale()
    {
        std::setlocale(LC_ALL, mPrevious.c_str());
        QLocale::setDefault(QLocale::c());
    }
    SessionLocale(const SessionLocale&) = delete;
    SessionLocale& operator=(const SessionLocale&) = delete;

    // Empty when the session stands.
    const std::string& failure() const { return mFailure; }

private:
    std::string mPrevious;
    std::string mFailure;
};

} // namespace testsupport
