/*
 * Converts between a date and a day number in integer arithmetic alone, so both directions can run
 * at compile time. Both work in years that begin on 1 March, which puts the leap day last, and in
 * 400-year eras of 146097 days. Neither checks its input.
 */
#pragma once

// Days of the proleptic Gregorian calendar counted from 1970-01-01, both ways (H. Hinnant's
// algorithms). Plain C++.

#include <cstdint>

namespace platform {

struct CivilDate {
    std::int64_t year;
    unsigned month; // 1 to 12
    unsigned day;   // 1 to 31
};

[[nodiscard]] constexpr bool LeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

[[nodiscard]] constexpr unsigned DaysInMonth(std::int64_t year, unsigned month) {
    constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 would index past the table.
    return Days[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
}

[[nodiscard]] constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month,
                                                   unsigned day) {
    // January and February count with the year before: 2000-02-29 becomes day 365 of the year
    // begun in March 1999.
    year -= month <= 2 ? 1 : 0;
    // The shift by 399 rounds down for negative years: year -1 gives era -1 and year 399 of it.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

[[nodiscard]] constexpr CivilDate CivilFromDays(std::int64_t days) {
    // Moves the origin from 1970-01-01 to 0000-03-01, where era 0 starts.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0 && DaysFromCivil(2000, 3, 1) == 11017);
static_assert(CivilFromDays(11017).year == 2000 && CivilFromDays(11017).month == 3);

} // namespace platform
