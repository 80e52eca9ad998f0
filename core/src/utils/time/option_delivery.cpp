#include "vx_core/utils/time/option_delivery.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::utils::time {

namespace {

constexpr std::string_view kTarget = "vx_core::utils::time";
constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

} // namespace

std::string get_option_delivery_date(std::string_view expiry_millis, domain::exchanges::entities::Exchange exchange) {
    using domain::exchanges::entities::Exchange;
    if (exchange != Exchange::BinanceOption && exchange != Exchange::OkxOption && exchange != Exchange::BybitOption &&
        exchange != Exchange::GateIoOption) {
        VX_WARN(kTarget, "Only option need delivery date");
        return "NOTIMPLEMENTED";
    }
    std::int64_t millis = 0;
    const char* end = expiry_millis.data() + expiry_millis.size();
    const auto [ptr, ec] = std::from_chars(expiry_millis.data(), end, millis);
    std::optional<UtcDateTime> time;
    if (ec == std::errc() && ptr == end && !expiry_millis.empty())
        time = get_datetime_from_millis(millis);
    if (!time) {
        VX_WARN(kTarget, "Invalid option expiry: {}", expiry_millis);
        return {};
    }
    const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(*time));
    const int year = static_cast<int>(date.year());
    const unsigned month = static_cast<unsigned>(date.month());
    const unsigned day = static_cast<unsigned>(date.day());
    const int yy = ((year % 100) + 100) % 100;
    switch (exchange) {
    case Exchange::BinanceOption:
    case Exchange::OkxOption: return fmt::format("{:02}{:02}{:02}", yy, month, day);
    case Exchange::BybitOption: return fmt::format("{}{}{:02}", day, kMonths[month - 1], yy); // 5JAN24
    default: return fmt::format("{:04}{:02}{:02}", year, month, day);
    }
}

} // namespace vx_core::utils::time
