#include "vx_core/utils/time/date_time.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

namespace vx_core::utils::time {

namespace {

using std::chrono::nanoseconds;

struct Parts {
    std::chrono::year_month_day date;
    std::chrono::hh_mm_ss<nanoseconds> clock;
};

Parts split(UtcDateTime time) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    return {std::chrono::year_month_day(day), std::chrono::hh_mm_ss<nanoseconds>(time - day)};
}

std::string date_and_clock(const Parts& p) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(p.date.year()),
                       static_cast<unsigned>(p.date.month()), static_cast<unsigned>(p.date.day()),
                       p.clock.hours().count(), p.clock.minutes().count(), p.clock.seconds().count());
}

// Reads exactly n digits at text[pos].
bool digits(std::string_view text, std::size_t pos, std::size_t n, int& out) noexcept {
    if (pos + n > text.size())
        return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

} // namespace

std::optional<UtcDateTime> get_datetime_from_millis(std::int64_t millis) noexcept {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1'000'000;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min() / 1'000'000;
    if (millis > kMax || millis < kMin)
        return std::nullopt;
    return UtcDateTime(nanoseconds(millis * 1'000'000));
}

std::string to_rfc3339(UtcDateTime time) {
    const Parts p = split(time);
    std::string out = date_and_clock(p);
    const auto nanos = p.clock.subseconds().count();
    if (nanos == 0)
        out += 'Z';
    else if (nanos % 1'000'000 == 0)
        out += fmt::format(".{:03}Z", nanos / 1'000'000);
    else if (nanos % 1'000 == 0)
        out += fmt::format(".{:06}Z", nanos / 1'000);
    else
        out += fmt::format(".{:09}Z", nanos);
    return out;
}

std::string to_rfc3339_millis(UtcDateTime time) {
    const Parts p = split(time);
    return date_and_clock(p) + fmt::format(".{:03}Z", p.clock.subseconds().count() / 1'000'000);
}

std::optional<UtcDateTime> parse_rfc3339(std::string_view text) noexcept {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || !(text[10] == 'T' || text[10] == 't' || text[10] == ' ') ||
        !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second))
        return std::nullopt;
    std::size_t pos = 19;
    std::int64_t fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (count < 9) {
                fraction = fraction * 10 + (text[pos] - '0');
                ++count;
            }
            ++pos;
        }
        if (count == 0)
            return std::nullopt;
        for (; count < 9; ++count)
            fraction *= 10;
    }
    if (pos >= text.size())
        return std::nullopt;
    std::int64_t offset_seconds = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !digits(text, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset_seconds = sign * (oh * 3600 + om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // A leap second (:60) is folded into the next second.
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    const std::int64_t seconds = days * 86'400 + hour * 3600 + minute * 60 + second - offset_seconds;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (seconds > kLimit || seconds < -kLimit)
        return std::nullopt;
    return UtcDateTime(nanoseconds(seconds * 1'000'000'000 + fraction));
}

} // namespace vx_core::utils::time
