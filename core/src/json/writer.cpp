#include "vx_core/json/writer.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "vx_core/json/detail/plain_run.hpp"
#include "vx_core/utils/ascii.hpp"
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

namespace {

// The text quoted, then `tail`: where nothing needs escaping (most keys and
// values) one write; otherwise the runs between escapes.
void append_quoted_then(std::string& out, std::string_view text, std::string_view tail) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t high = 0;
    const char* stop = detail::skip_plain(p, end, high);
    if (stop == end) {
        // The size is counted here: libstdc++ 12 hands the operation the new
        // capacity rather than the size asked for when the string grows.
        const std::size_t start = out.size();
        const std::size_t size = start + text.size() + 2 + tail.size();
        out.resize_and_overwrite(size, [&](char* buffer, std::size_t) {
            char* at = buffer + start;
            *at++ = '"';
            if (!text.empty())
                std::memcpy(at, text.data(), text.size());
            at += text.size();
            *at++ = '"';
            if (!tail.empty())
                std::memcpy(at, tail.data(), tail.size());
            return size;
        });
        return;
    }
    out.push_back('"');
    for (;;) {
        out.append(p, stop);
        if (stop == end)
            break;
        const auto byte = static_cast<unsigned char>(*stop);
        const char escape = kEscape[byte];
        out.push_back('\\');
        if (escape == 'u') {
            out.append("u00");
            out.push_back(utils::kHexDigits[byte >> 4]);
            out.push_back(utils::kHexDigits[byte & 0xF]);
        } else {
            out.push_back(escape);
        }
        p = stop + 1;
        stop = detail::skip_plain(p, end, high);
    }
    out.push_back('"');
    out.append(tail);
}

} // namespace

void append_quoted(std::string& out, std::string_view text) { append_quoted_then(out, text, {}); }

void append_key(std::string& out, std::string_view name) { append_quoted_then(out, name, ":"); }

} // namespace vx_core::json
