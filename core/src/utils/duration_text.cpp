#include "vx_core/utils/duration_text.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace vx_core::utils {

namespace {

std::string with_fraction(std::uint64_t whole, std::uint64_t fraction, int digits, const char* unit) {
    std::string text = fmt::format("{}", whole);
    if (fraction != 0) {
        std::string frac = fmt::format("{:0{}}", fraction, digits);
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
        text += '.';
        text += frac;
    }
    return text + unit;
}

} // namespace

std::string debug_duration(std::chrono::nanoseconds duration) {
    const bool negative = duration.count() < 0;
    const std::uint64_t ns = negative ? 0 - static_cast<std::uint64_t>(duration.count())
                                      : static_cast<std::uint64_t>(duration.count());
    std::string text;
    if (ns >= 1'000'000'000)
        text = with_fraction(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    else if (ns >= 1'000'000)
        text = with_fraction(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    else if (ns >= 1'000)
        text = with_fraction(ns / 1'000, ns % 1'000, 3, "\u00b5s");
    else
        text = fmt::format("{}ns", ns);
    return negative ? "-" + text : text;
}

} // namespace vx_core::utils
