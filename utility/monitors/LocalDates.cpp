/*
 * Turns instants and SQL date texts into one scale of local wall-clock seconds since 1904. Each
 * way in ends in WallSeconds, which multiplies the day count from DaysSince1904 by 86,400 and adds
 * the time of day. No time zone enters that sum: localtime_r has applied it before for an instant,
 * and a date text is taken as already local.
 */
#include "utility/monitors/LocalDates.h"

#include "platform/clock/Clock.h"

#include <QRegularExpression>

#include <ctime>

namespace UtilityMonitors {

namespace {

// Days from 1904-01-01 to the date, on the proleptic Gregorian calendar.
std::int64_t DaysSince1904(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Days from civil (H. Hinnant's algorithm), shifted from 1970 to 1904.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    // The year is counted from 1 March, so a leap day falls at its end. 1 January 1904 becomes
    // year 1903 with doy 306 and doe 110,973, and the return line then gives 0.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr std::int64_t kDays1904To1970 = 24107;
    return era * 146097 + doe - 719468 + kDays1904To1970;
}

std::int64_t WallSeconds(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                         std::int64_t minute, std::int64_t second)
{
    return DaysSince1904(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

} // namespace

std::int64_t LocalSeconds(std::chrono::system_clock::time_point instant)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(instant);
    std::tm local{};
    localtime_r(&t, &local);
    return WallSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec);
}

double LocalSecondsExact(std::chrono::system_clock::time_point instant)
{
    // Floor rounds down before 1970 too, so the fraction added below is never negative.
    const auto whole = std::chrono::floor<std::chrono::seconds>(instant);
    return double(LocalSeconds(whole)) + std::chrono::duration<double>(instant - whole).count();
}

std::int64_t NowLocalSeconds()
{
    return LocalSeconds(qclock::Clock::instance().now());
}

std::optional<std::int64_t> SqlDateTimeSeconds(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    // A group left out of the text converts to 0, so a date alone means midnight.
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    return WallSeconds(year, month, day, hour, minute, second);
}

} // namespace UtilityMonitors
