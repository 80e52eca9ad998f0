#include "kit/uint128.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vx_exchanges::kit {

std::string decimal_text(UInt128 value) {
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

bool U128Number::read(vx_core::json::Reader& r, UInt128& out) {
    constexpr std::string_view kExpected = "u128";
    const int first = r.peek_ws();
    if (first < '0' || first > '9')
        return r.unexpected(first, kExpected);
    const std::size_t start = r.offset();
    vx_core::json::Number number;
    if (!r.read_number(number, kExpected))
        return false;
    const std::string_view text = r.text().substr(start, r.offset() - start);
    constexpr UInt128 kMax = ~UInt128{0};
    UInt128 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return r.number_mismatch(number, kExpected);
        const auto digit = static_cast<unsigned>(c - '0');
        if (value > (kMax - digit) / 10)
            return r.fail_here(fmt::format("number out of range for u128: {}", text));
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

} // namespace vx_exchanges::kit
