#include "vx_core/json/writer.hpp"

#include <charconv>

#include "vx_core/utils/float_text.hpp"

namespace vx_core::json {

namespace {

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
    // Ryu's digits, as serde_json's ryu crate finds them: 0.d1d2...dn x 10^kk.
    const utils::ShortestDecimal d = utils::shortest_decimal(std::fabs(value));
    const int length = d.count;
    const int kk = d.point;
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
    utils::append_positional(out, utils::shortest_decimal(std::fabs(value)));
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
