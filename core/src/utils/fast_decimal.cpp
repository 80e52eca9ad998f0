#include "vx_core/utils/fast_decimal.hpp"

#include "powers_of_ten.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vx_core::utils {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// How many decimal digits lead the eight bytes at `p` (0 to 8), and the
// value of those digits, in a few word operations instead of a loop.
[[gnu::always_inline]] inline int leading_digits(const char* p, std::uint64_t& value) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    static_assert(std::endian::native == std::endian::little);
    // A digit becomes 0-9; any other byte 10 or more. Adding 0x76 sets the
    // top bit of every byte of 10 or more; a carry out of such a byte only
    // disturbs the bytes after it, and only the first one counts.
    const std::uint64_t digits = word ^ 0x3030303030303030ULL;
    const std::uint64_t others = ((digits + 0x7676767676767676ULL) | digits) & 0x8080808080808080ULL;
    const int count = others == 0 ? 8 : std::countr_zero(others) / 8;
    if (count == 0)
        return 0;
    // The digits to the top of the word, zeros before them, then pairs,
    // fours and eights combined.
    std::uint64_t v = digits << (8 * (8 - count));
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    value = v & 0xFFFFFFFFULL;
    return count;
}

// [-]digits[.digits] at `p`: where it ends (null when no digit leads, or a
// point has none after it), its significand (exact up to 19 digits), how
// many digits in all and how many after the point.
struct Digits {
    const char* end = nullptr;
    bool negative = false;
    std::uint64_t significand = 0;
    int count = 0;
    int fraction = 0;
};

Digits scan_digits(const char* p, const char* const end) noexcept {
    Digits d;
    d.negative = p != end && *p == '-';
    if (d.negative)
        ++p;
    // Up to seven digits on either side of the point, with eight bytes to
    // read at each: a word at a time. Anything else takes the loop below.
    if (end - p >= 8) {
        std::uint64_t integer = 0;
        const int integer_digits = leading_digits(p, integer);
        if (integer_digits > 0 && integer_digits < 8) {
            const char* q = p + integer_digits;
            if (*q != '.') {
                d.end = q;
                d.significand = integer;
                d.count = integer_digits;
                return d;
            }
            ++q;
            std::uint64_t fraction = 0;
            if (end - q >= 8) {
                const int fraction_digits = leading_digits(q, fraction);
                if (fraction_digits > 0 && fraction_digits < 8) {
                    static constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
                    d.end = q + fraction_digits;
                    d.significand = integer * kScale[fraction_digits] + fraction;
                    d.count = integer_digits + fraction_digits;
                    d.fraction = fraction_digits;
                    return d;
                }
            }
        }
    }
    // Appends a run of digits to the significand; false when there is none.
    const auto read_digits = [&] {
        const char* const run = p;
        for (; p != end && is_digit(*p); ++p) {
            d.significand = d.significand * 10 + static_cast<std::uint64_t>(*p - '0');
            ++d.count;
        }
        return p != run;
    };
    if (!read_digits())
        return d;
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction = p;
        if (!read_digits())
            return d;
        d.fraction = static_cast<int>(p - fraction);
    }
    d.end = p;
    return d;
}

// Clinger's conditions: past 19 digits the significand may have wrapped;
// past 2^53 or 10^22 the operands are not exact.
bool exact(const Digits& d, int exponent) noexcept {
    return d.count <= 19 && d.significand <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22;
}

double signed_value(const Digits& d, int exponent) noexcept {
    double value = static_cast<double>(d.significand);
    value = exponent < 0 ? value / detail::kExactPowersOfTen[-exponent] : value * detail::kExactPowersOfTen[exponent];
    return d.negative ? -value : value;
}

} // namespace

const char* plain_decimal_prefix(const char* p, const char* end, double& out) noexcept {
    const Digits d = scan_digits(p, end);
    if (d.end == nullptr || !exact(d, -d.fraction))
        return nullptr;
    out = signed_value(d, -d.fraction);
    return d.end;
}

bool fast_decimal(const char* p, const char* end, double& out) noexcept {
    const Digits d = scan_digits(p, end);
    if (d.end == nullptr)
        return false;
    p = d.end;
    int exponent = -d.fraction;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative_exponent = false;
        if (p != end && (*p == '+' || *p == '-'))
            negative_exponent = *p++ == '-';
        int value = 0;
        const char* const exponent_digits = p;
        for (; p != end && is_digit(*p) && value < 10000; ++p)
            value = value * 10 + (*p - '0');
        if (p == exponent_digits || p != end)
            return false;
        exponent += negative_exponent ? -value : value;
    }
    if (p != end || !exact(d, exponent))
        return false;
    out = signed_value(d, exponent);
    return true;
}

} // namespace vx_core::utils
