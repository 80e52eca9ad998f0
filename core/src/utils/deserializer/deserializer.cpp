/*
 * Reads numbers, booleans and strings that JSON may carry quoted or bare, and writes optional and
 * non-finite floats. The readers peek at the next character past whitespace, choose a path by it
 * and return false once the json::Reader has failed. Quoted text ends in parse_integer or
 * parse_float_text, under rules for commas, INF and blanks that differ between the readers. Quoted
 * plain decimals also have a shortcut that parses them in the reader's own text and consumes them
 * only on full success, so the general path can still start at the same token.
 */
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/deserializer/plain_decimal.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "vx_core/json/detail/messages.hpp"
#include "vx_core/utils/fast_decimal.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_core::utils::deserializer {

namespace {

// __extension__ keeps pedantic builds from warning about the non-standard type.
__extension__ typedef unsigned __int128 u128;

constexpr const char* kFloatError = "error while parsing a float";

// Rust's integer parser: an optional sign (minus only for signed targets), then digits.
template <typename T>
const char* parse_integer(std::string_view text, T& out) {
    // Returns null on success and the error text otherwise; out is written only on success.
    if (text.empty())
        return "cannot parse integer from empty string";
    bool negative = false;
    // For an unsigned target a minus is not taken as a sign, so "-5" fails below as an invalid
    // digit.
    if (text[0] == '+' || (std::is_signed_v<T> && text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (text.empty())
            return "invalid digit found in string";
    }
    T value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return "invalid digit found in string";
        const T digit = static_cast<T>(c - '0');
        if (negative) {
            // Negative values are built downwards, because the minimum has no positive
            // counterpart. The test runs before the multiplication, so nothing overflows: for
            // std::int8_t and "-128", value is -12 and digit 8, the limit is (-128 + 8) / 10 =
            // -12, and it passes. With digit 9 the limit is -11, and -12 is refused.
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return "number too small to fit in target type";
            value = static_cast<T>(value * 10 - digit);
        } else {
            // The same test upwards: for std::uint8_t, 25 followed by 5 has the limit (255 - 5) /
            // 10 = 25 and passes, while 25 followed by 6 has the limit 24 and is refused.
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return "number too large to fit in target type";
            value = static_cast<T>(value * 10 + digit);
        }
    }
    out = value;
    return nullptr;
}

// Only a is folded to lower case, so b must already be lower case. Folding covers ASCII letters
// and ignores the locale.
bool equals_ignore_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// Drops commas wherever they stand, without checking the grouping: "1,234.5" and "12,34.5" both
// become "1234.5".
std::string without_commas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != ',')
            out += c;
    }
    return out;
}

// A value of a shape the untagged reader has no alternative for: consume it
// (so malformed JSON still fails as such), then report the mismatch.
bool no_match(json::Reader& r, std::string_view tag) {
    if (!r.skip())
        return false;
    return r.fail(json::detail::no_untagged_match(tag));
}

bool is_number_start(int c) noexcept { return c == '-' || (c >= '0' && c <= '9'); }

template <typename T>
bool read_integer_alternative(json::Reader& r, T& out, std::string_view tag) {
    json::Number n;
    if (!r.read_number(n, tag))
        return false;
    // The upper bound matters for std::int64_t: a U64 of 9223372036854775808 is one above its
    // maximum, and is reported as a mismatch instead of wrapping to a negative number.
    if (n.kind == json::Number::Kind::U64 && n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(n.u);
        return true;
    }
    if constexpr (std::is_signed_v<T>) {
        if (n.kind == json::Number::Kind::I64) {
            out = static_cast<T>(n.i);
            return true;
        }
    }
    // Reached by a U64 too large for T and by the remaining kinds, such as an I64 for an unsigned
    // T.
    return r.fail(json::detail::no_untagged_match(tag));
}

// Text of the optional readers that stands for "no value".
bool is_blank(std::string_view text) noexcept { return text.empty() || text == "UNKNOWN"; }

template <typename T>
bool parse_text_integer(json::Reader& r, std::string_view text, T& out) {
    // An integer has no infinity, so INF becomes the largest T, 9223372036854775807 for
    // std::int64_t. The match is exact: "inf" goes on to parse_integer and fails.
    if (text == "INF") {
        out = std::numeric_limits<T>::max();
        return true;
    }
    if (const char* error = parse_integer(text, out))
        return r.fail(error);
    return true;
}

bool parse_text_float(json::Reader& r, std::string_view text, double& out) {
    // Thousands separators are rare: copy only when there is one.
    std::string copy;
    // clean may come to view copy, so copy is declared outside the branch to live until the parse
    // is done.
    std::string_view clean = text;
    if (text.find(',') != std::string_view::npos) {
        copy = without_commas(text);
        clean = copy;
    }
    if (clean == "INF") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    const auto value = parse_float_text(clean);
    if (!value)
        return r.fail(kFloatError);
    out = *value;
    return true;
}

// Rust's f64 parser errors, for de_str.
bool parse_str_float(json::Reader& r, std::string_view text, double& out) {
    if (text.empty())
        return r.fail("cannot parse float from empty string");
    const auto value = parse_float_text(text);
    if (!value)
        return r.fail("invalid float literal");
    out = *value;
    return true;
}

// The target type picks the parser at compile time, with the last branch taking the integers.
// Unlike parse_text_integer and parse_text_float, nothing here strips commas or maps INF to the
// largest integer, so "1,000" is refused as a number.
template <typename T>
bool from_text(json::Reader& r, std::string_view text, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        out.assign(text);
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        return parse_str_float(r, text, out);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (text == "true" || text == "false") {
            out = text == "true";
            return true;
        }
        return r.fail("provided string was not `true` or `false`");
    } else {
        if (const char* error = parse_integer(text, out))
            return r.fail(error);
        return true;
    }
}

// Prices and sizes, [-]digits[.digits], in one pass; false for anything
// else, which the general path then reads.
bool plain_decimal(std::string_view text, double& out) noexcept {
    const char* const end = text.data() + text.size();
    double value = 0.0;
    // A valid prefix is not enough: unless the parse stops exactly at the end of the text, out
    // stays untouched.
    if (plain_decimal_prefix(text.data(), end, value) != end)
        return false;
    out = value;
    return true;
}

// A quoted plain decimal at `p`: past its closing quote, or null.
const char* quoted_plain_decimal_at(const char* p, const char* const end, double& out) noexcept {
    if (p == end || *p != '"')
        return nullptr;
    // out may already be written when this returns null, so the callers pass a local and copy it
    // on success.
    p = plain_decimal_prefix(p + 1, end, out);
    return p == nullptr || p == end || *p != '"' ? nullptr : p + 1;
}

// The reader moved on to `to`, in the text ahead of it.
void move_to(json::Reader& r, const char* to) noexcept {
    // The distance is worked out once, before eat() changes the offset it is based on.
    for (auto n = to - (r.text().data() + r.offset()); n > 0; --n)
        r.eat();
}

// A quoted plain decimal read where it stands, without reading it as a
// string first; anything else is left untouched for the general path, which
// reads it (or refuses it) as before.
bool quoted_plain_decimal(json::Reader& r, double& out) noexcept {
    // The peek comes before offset() is used, since the parse below must start on the quote
    // itself.
    if (r.peek_ws() != '"')
        return false;
    const auto text = r.text();
    double value = 0.0;
    const char* const after = quoted_plain_decimal_at(text.data() + r.offset(), text.data() + text.size(), value);
    if (after == nullptr)
        return false;
    move_to(r, after);
    out = value;
    return true;
}

} // namespace

// Takes only the compact form, such as ["1.5","2"]; a space after the comma makes it return false.
// False is not a failure here: no error is set on the reader, the bracket is still unread and both
// outputs are unchanged, so the caller can read the array another way.
bool read_plain_decimal_pair(json::Reader& r, double& first, double& second) noexcept {
    if (r.peek_ws() != '[')
        return false;
    const auto text = r.text();
    const char* const end = text.data() + text.size();
    double a = 0.0;
    double b = 0.0;
    const char* p = quoted_plain_decimal_at(text.data() + r.offset() + 1, end, a);
    if (p == nullptr || p == end || *p != ',')
        return false;
    p = quoted_plain_decimal_at(p + 1, end, b);
    if (p == nullptr || p == end || *p != ']')
        return false;
    // The reader moves only now, once the closing bracket has been seen.
    move_to(r, p + 1);
    first = a;
    second = b;
    return true;
}

// Tries the plain form first, then checks the whole grammar by hand before converting, so trailing
// characters, as in "1x", give nullopt.
std::optional<double> parse_float_text(std::string_view text) noexcept {
    if (double value = 0.0; plain_decimal(text, value))
        return value;
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        // from_chars accepts no leading plus, so the sign is taken off here and applied to the
        // result: "-1e999" ends as negative infinity.
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equals_ignore_case(body, "inf") || equals_ignore_case(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The sign is dropped for NaN.
    if (equals_ignore_case(body, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    // digits [. digits] with at least one digit, then an optional exponent.
    std::size_t i = 0;
    // Counts digits on both sides of the point, so ".5" and "5." pass this check while "." does
    // not.
    std::size_t digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        std::size_t exponent_digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            ++i;
            ++exponent_digits;
        }
        // An exponent mark needs digits after it: "1e" and "1e+" are refused.
        if (exponent_digits == 0)
            return std::nullopt;
    }
    if (i != body.size())
        return std::nullopt;
    double value = 0.0;
    // Exchange prices and sizes nearly always take the exact fast path.
    if (fast_decimal(body.data(), body.data() + body.size(), value))
        return negative ? -value : value;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    // Out of range is not an error for Rust's parser: it gives infinity or zero.
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value unchanged when out of range, so the sign of the exponent chooses
        // the result: "1e-999" gives zero, "1e999" infinity.
        const std::size_t e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

namespace string_or_float {
// Quoted text may hold commas or INF; null is not accepted here and ends as a mismatch.
bool deserialize(json::Reader& r, double& out) {
    const int c = r.peek_ws();
    if (c == '"') {
        std::string_view text;
        return r.read_str(text) && parse_text_float(r, text, out);
    }
    if (is_number_start(c)) {
        json::Number n;
        if (!r.read_number(n, "f64"))
            return false;
        out = n.as_f64();
        return true;
    }
    return no_match(r, "StringOrFloat");
}
} // namespace string_or_float

namespace string_or_float_opt {
bool deserialize(json::Reader& r, std::optional<double>& out) {
    const int c = r.peek_ws();
    if (c == '"') {
        std::string_view text;
        if (!r.read_str(text))
            return false;
        // Blank text is tested before parsing, which would refuse it: "" and "UNKNOWN" both clear
        // out.
        if (is_blank(text)) {
            out.reset();
            return true;
        }
        double value = 0.0;
        if (!parse_text_float(r, text, value))
            return false;
        out = value;
        return true;
    }
    if (is_number_start(c)) {
        json::Number n;
        if (!r.read_number(n, "f64"))
            return false;
        out = n.as_f64();
        return true;
    }
    if (c == 'n') {
        // An n only suggests null. read_unit() decides, and out is already cleared if it fails.
        out.reset();
        return r.read_unit();
    }
    return no_match(r, "StringOrFloatOpt");
}

void serialize(json::Writer& w, const std::optional<double>& value) {
    if (!value) {
        w.null();
        return;
    }
    // Written as a quoted string, not as a JSON number.
    w.string(display_float(*value));
}
} // namespace string_or_float_opt

namespace string_or_i64 {
// Quoted "INF" gives the largest value, while a bare number has to be an integer in range.
bool deserialize(json::Reader& r, std::int64_t& out) {
    const int c = r.peek_ws();
    if (c == '"') {
        std::string_view text;
        return r.read_str(text) && parse_text_integer(r, text, out);
    }
    if (is_number_start(c))
        return read_integer_alternative(r, out, "StringOrI64");
    return no_match(r, "StringOrI64");
}
} // namespace string_or_i64

namespace string_or_u64 {
// Both "-5" and -5 fail, with different messages: the quoted one as an invalid digit, the bare one
// as a mismatch.
bool deserialize(json::Reader& r, std::uint64_t& out) {
    const int c = r.peek_ws();
    if (c == '"') {
        std::string_view text;
        return r.read_str(text) && parse_text_integer(r, text, out);
    }
    if (is_number_start(c))
        return read_integer_alternative(r, out, "StringOrU64");
    return no_match(r, "StringOrU64");
}
} // namespace string_or_u64

namespace string_or_u64_opt {
bool deserialize(json::Reader& r, std::optional<std::uint64_t>& out) {
    const int c = r.peek_ws();
    if (c == '"') {
        std::string_view text;
        if (!r.read_str(text))
            return false;
        if (is_blank(text)) {
            out.reset();
            return true;
        }
        // Parsed into a local, so a failed parse leaves the caller's optional as it was.
        std::uint64_t value = 0;
        if (!parse_text_integer(r, text, value))
            return false;
        out = value;
        return true;
    }
    if (is_number_start(c)) {
        std::uint64_t value = 0;
        if (!read_integer_alternative(r, value, "StringOrU64Opt"))
            return false;
        out = value;
        return true;
    }
    if (c == 'n') {
        out.reset();
        return r.read_unit();
    }
    return no_match(r, "StringOrU64Opt");
}
} // namespace string_or_u64_opt

namespace string_or_bool {
// Quoted text must be exactly "true" or "false". Numbers such as 0 and 1 are a mismatch.
bool deserialize(json::Reader& r, bool& out) {
    const int c = r.peek_ws();
    if (c == '"') {
        std::string_view text;
        return r.read_str(text) && from_text(r, text, out);
    }
    if (c == 't' || c == 'f')
        return r.read_bool(out);
    return no_match(r, "StringOrBool");
}
} // namespace string_or_bool

// Reads quoted values only. For double, a false from the shortcut just means the text is not a
// plain decimal, such as "1e5", and read_str then starts at the same quote.
template <typename T>
bool de_str(json::Reader& r, T& out) {
    if constexpr (std::is_same_v<T, double>) {
        if (quoted_plain_decimal(r, out))
            return true;
    }
    std::string_view text;
    return r.read_str(text) && from_text(r, text, out);
}

// Only the empty string counts as blank here; "UNKNOWN" goes to the parser of T, which for
// std::string keeps it as a value.
template <typename T>
bool de_str_accept_blank(json::Reader& r, std::optional<T>& out) {
    std::string_view text;
    if (!r.read_str(text))
        return false;
    if (text.empty()) {
        out.reset();
        return true;
    }
    T value{};
    if (!from_text(r, text, value))
        return false;
    out = std::move(value);
    return true;
}

// The templates are defined in a source file, so other files can link only against the types
// instantiated here. A new target type needs its own line.
template bool de_str<std::uint8_t>(json::Reader&, std::uint8_t&);
template bool de_str<std::int8_t>(json::Reader&, std::int8_t&);
template bool de_str<std::int32_t>(json::Reader&, std::int32_t&);
template bool de_str<std::int64_t>(json::Reader&, std::int64_t&);
template bool de_str<std::uint64_t>(json::Reader&, std::uint64_t&);
template bool de_str<u128>(json::Reader&, u128&);
template bool de_str<double>(json::Reader&, double&);
template bool de_str<bool>(json::Reader&, bool&);
template bool de_str<std::string>(json::Reader&, std::string&);
template bool de_str_accept_blank<std::int8_t>(json::Reader&, std::optional<std::int8_t>&);
template bool de_str_accept_blank<std::uint64_t>(json::Reader&, std::optional<std::uint64_t>&);
template bool de_str_accept_blank<double>(json::Reader&, std::optional<double>&);
template bool de_str_accept_blank<std::string>(json::Reader&, std::optional<std::string>&);

// Accepts the strings that write() produces for non-finite values as well as ordinary numbers.
// Commas are not stripped, so "1,000" is an error.
bool LosslessFloat::read(json::Reader& r, double& out) {
    if (r.peek_ws() == '"') {
        std::string_view text;
        if (!r.read_str(text, "f64"))
            return false;
        const auto value = parse_float_text(text);
        if (!value)
            return r.fail_here(fmt::format("invalid value: string \"{}\", expected f64", text));
        out = *value;
        return true;
    }
    return r.read_f64(out);
}

// JSON numbers cannot express NaN or infinity, so these go out as strings that parse_float_text
// maps back.
void LosslessFloat::write(json::Writer& w, double value) {
    if (std::isfinite(value))
        w.number(value);
    else if (std::isnan(value))
        w.string("NaN");
    else
        w.string(value > 0 ? "inf" : "-inf");
}

bool LosslessFloatOpt::read(json::Reader& r, std::optional<double>& out) {
    // Only a bare null starts with n, as a NaN written by LosslessFloat starts with a quote.
    // Everything else follows the rules of LosslessFloat::read.
    if (r.peek_ws() == 'n') {
        out.reset();
        return r.read_unit();
    }
    double value = 0.0;
    if (!LosslessFloat::read(r, value))
        return false;
    out = value;
    return true;
}

// An empty optional becomes null, which keeps it distinct from a NaN value, written as a string.
void LosslessFloatOpt::write(json::Writer& w, const std::optional<double>& value) {
    if (value)
        LosslessFloat::write(w, *value);
    else
        w.null();
}

} // namespace vx_core::utils::deserializer
