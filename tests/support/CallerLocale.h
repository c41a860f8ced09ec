// The C library's locale as a program in a German or Turkish session has it: Qt's
// application object calls setlocale(LC_ALL, "") at start-up, so printf, strtod and
// tolower follow LANG from then on. Tests set it for the code they call in-process,
// or pass it to a program they start, and fail, saying why, when the machine lacks
// the locale (scripts/install-deps.sh generates them).
#pragma once

#include <clocale>
#include <locale.h>
#include <string>

namespace testsupport {

// Empty when the locale can be had; else the reason, for the test's failure.
inline std::string localeMissing(const std::string& name)
{
    locale_t probe = newlocale(LC_ALL_MASK, name.c_str(), locale_t(0));
    if (probe == locale_t(0))
        return "the locale " + name + " is not installed here; scripts/install-deps.sh generates it";
    freelocale(probe);
    return {};
}

// Sets the process's C locale for its lifetime and restores the one before.
class CallerLocale {
public:
    explicit CallerLocale(const std::string& name) : mPrevious(std::setlocale(LC_ALL, nullptr))
    {
        mWhy = localeMissing(name);
        if (mWhy.empty() && std::setlocale(LC_ALL, name.c_str()) == nullptr)
            mWhy = "setlocale(LC_ALL, \"" + name + "\") failed";
    }
    ~CallerLocale() { std::setlocale(LC_ALL, mPrevious.c_str()); }
    CallerLocale(const CallerLocale&) = delete;
    CallerLocale& operator=(const CallerLocale&) = delete;

    bool ok() const { return mWhy.empty(); }
    const std::string& why() const { return mWhy; }

private:
    std::string mPrevious;
    std::string mWhy;
};

} // namespace testsupport
