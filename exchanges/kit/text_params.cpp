#include "kit/text_params.hpp"

#include <limits>

#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::kit {

namespace {

constexpr std::string_view kEmpty = "cannot parse integer from empty string";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";
constexpr std::string_view kTooSmall = "number too small to fit in target type";

// Digits after the sign, accumulated toward the sign's direction.
template <typename T>
std::expected<T, std::string> parse_integer(std::string_view text) {
    if (text.empty())
        return std::unexpected(std::string(kEmpty));
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty())
            return std::unexpected(std::string(kInvalidDigit));
        if (negative && !std::numeric_limits<T>::is_signed)
            return std::unexpected(std::string(kInvalidDigit));
    }
    T value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::unexpected(std::string(kInvalidDigit));
        const T digit = static_cast<T>(c - '0');
        if (negative) {
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return std::unexpected(std::string(kTooSmall));
            value = static_cast<T>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return std::unexpected(std::string(kTooLarge));
            value = static_cast<T>(value * 10 + digit);
        }
    }
    return value;
}

} // namespace

std::expected<std::uint8_t, std::string> parse_u8(std::string_view text) { return parse_integer<std::uint8_t>(text); }
std::expected<std::uint64_t, std::string> parse_u64(std::string_view text) {
    return parse_integer<std::uint64_t>(text);
}
std::expected<std::int64_t, std::string> parse_i64(std::string_view text) { return parse_integer<std::int64_t>(text); }

std::expected<bool, std::string> parse_bool(std::string_view text) {
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::unexpected(std::string("provided string was not `true` or `false`"));
}

std::expected<double, std::string> parse_f64(std::string_view text) {
    if (text.empty())
        return std::unexpected(std::string("cannot parse float from empty string"));
    if (auto value = vx_core::utils::deserializer::parse_float_text(text))
        return *value;
    return std::unexpected(std::string("invalid float literal"));
}

std::string quoted(std::string_view text) { return vx_core::utils::debug_text(text); }

} // namespace vx_exchanges::kit
