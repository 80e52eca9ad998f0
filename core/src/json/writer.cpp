#include "vx_core/json/writer.hpp"

#include <charconv>
#include <cstring>

namespace vx_core::json {

namespace {

// Shortest round-trip digits d1 d2 ... dn and the decimal exponent kk with
// value = 0.d1d2...dn * 10^kk (so 10^(kk-1) <= |value| < 10^kk).
struct Decimal {
    char digits[24];
    int length = 0;
    int kk = 0;
};

template <typename F>
Decimal shortest(F magnitude) {
    // std::to_chars without a precision gives the shortest round-trip digits
    // (libstdc++ runs Ryu, the algorithm serde_json's ryu crate implements).
    char text[48];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    Decimal d;
    const char* p = text;
    for (; p != result.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            d.digits[d.length++] = *p;
    }
    // to_chars writes "e+21" or "e-07" and no terminator.
    const char* digits = p + 1;
    if (digits != result.ptr && *digits == '+')
        ++digits;
    int exponent = 0;
    std::from_chars(digits, result.ptr, exponent);
    d.kk = exponent + 1;
    return d;
}

void append_exponent(std::string& out, int exponent) {
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, exponent);
    out.push_back('e');
    out.append(buffer, result.ptr);
}

// ryu's pretty layout; `max_positional` is 16 for f64, 13 for f32 and
// `min_kk` the smallest kk written as 0.000ddd (-4 for f64, -5 for f32).
template <typename F>
void append_ryu(std::string& out, F value, int max_positional, int min_kk) {
    if (std::signbit(value))
        out.push_back('-');
    if (value == 0) {
        out.append("0.0");
        return;
    }
    const Decimal d = shortest(std::fabs(value));
    const int length = d.length;
    const int kk = d.kk;
    const int k = kk - length;
    if (0 <= k && kk <= max_positional) {
        out.append(d.digits, length);
        out.append(static_cast<std::size_t>(k), '0');
        out.append(".0");
    } else if (0 < kk && kk <= max_positional) {
        out.append(d.digits, kk);
        out.push_back('.');
        out.append(d.digits + kk, length - kk);
    } else if (min_kk <= kk && kk <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(d.digits, length);
    } else if (length == 1) {
        out.push_back(d.digits[0]);
        append_exponent(out, kk - 1);
    } else {
        out.push_back(d.digits[0]);
        out.push_back('.');
        out.append(d.digits + 1, length - 1);
        append_exponent(out, kk - 1);
    }
}

// serde_json's escape table: 0 = as is, 'u' = \u00XX, else the short escape.
constexpr char kEscape[256] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u',
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',
    0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\',
};

} // namespace

void append_f64(std::string& out, double value) {
    append_ryu(out, value, 16, -4);
}

void append_f32(std::string& out, float value) {
    append_ryu(out, value, 13, -5);
}

void append_plain(std::string& out, double value) {
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::signbit(value))
        out.push_back('-');
    if (std::isinf(value)) {
        out.append("inf");
        return;
    }
    if (value == 0) {
        out.push_back('0');
        return;
    }
    // Rust pads the shortest digits with zeros rather than printing the
    // exact binary value, so 1.2345678901234568e20 is 123456789012345680000.
    const Decimal d = shortest(std::fabs(value));
    if (d.kk <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-d.kk), '0');
        out.append(d.digits, d.length);
    } else if (d.kk >= d.length) {
        out.append(d.digits, d.length);
        out.append(static_cast<std::size_t>(d.kk - d.length), '0');
    } else {
        out.append(d.digits, d.kk);
        out.push_back('.');
        out.append(d.digits + d.kk, d.length - d.kk);
    }
}

std::string plain_text(double value) {
    std::string out;
    append_plain(out, value);
    return out;
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0; // start of the pending unescaped run
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const char escape = kEscape[byte];
        if (escape == 0)
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        if (escape == 'u') {
            out.append("u00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(escape);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

} // namespace vx_core::json
