/*
 * Parses JSON from a text buffer with a cursor, p_, that only moves forward; a method that returns
 * false has left its reason in error_. Typed readers look at the first character of a value and
 * parse it, or let unexpected() word the mismatch. Containers are walked with enter(), then
 * next_element() or next_key() and colon(), then leave_array() or leave_object(), which must also
 * run after a failure inside. skip() checks a value without recursion or decoding. Strings come
 * back as views into the input or into scratch_, which the next escaped string overwrites.
 */
#include "vx_core/json/reader.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "vx_core/json/detail/plain_run.hpp"
#include "vx_core/json/writer.hpp"
#include "vx_core/utils/fast_decimal.hpp"
#include "vx_core/utils/utf8.hpp"

namespace vx_core::json {

namespace {

using Code = Reader::Code;

const char* message_of(Code code) {
    switch (code) {
    case Code::EofWhileParsingList: return "EOF while parsing a list";
    case Code::EofWhileParsingObject: return "EOF while parsing an object";
    case Code::EofWhileParsingString: return "EOF while parsing a string";
    case Code::EofWhileParsingValue: return "EOF while parsing a value";
    case Code::ExpectedColon: return "expected `:`";
    case Code::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Code::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Code::ExpectedSomeIdent: return "expected ident";
    case Code::ExpectedSomeValue: return "expected value";
    case Code::InvalidEscape: return "invalid escape";
    case Code::InvalidNumber: return "invalid number";
    case Code::NumberOutOfRange: return "number out of range";
    case Code::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case Code::ControlCharacterWhileParsingString:
        return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::KeyMustBeAString: return "key must be a string";
    case Code::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case Code::TrailingComma: return "trailing comma";
    case Code::TrailingCharacters: return "trailing characters";
    case Code::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Code::RecursionLimitExceeded: return "recursion limit exceeded";
    }
    return "invalid JSON";
}

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

using detail::skip_plain;

// The size of the code point decides between one and four bytes: a lead byte, then six bits in
// each following byte. U+20AC takes the third branch and gives E2 82 AC. Surrogates have to be
// combined before the call.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lies outside 0 to 15, so callers detect a bad digit by its sign.
    return -1;
}

// Rust's Debug text of a str, as serde shows a string that was not expected.
// Non-ASCII characters are kept as they are except the C1 controls.
// The most of a string value an error text quotes.
constexpr std::size_t kQuotedStringBytes = 1500;

void append_debug_str(std::string& out, std::string_view s) {
    out.push_back('"');
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\0': out.append("\\0"); break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out.append(fmt::format("\\u{{{:x}}}", c));
            } else if (c == 0xC2 && i + 1 < s.size() &&
                       static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                       static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
                out.append(fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[i + 1])));
                ++i;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

// Whether the number text [p, end) that from_chars found out of range is
// too large (serde_json: "number out of range") rather than too small (0).
bool magnitude_is_large(const char* p, const char* end) noexcept {
    if (p != end && *p == '-')
        ++p;
    long long point = 0; // decimal exponent of the first significant digit, plus one
    bool seen_significant = false;
    bool in_fraction = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            in_fraction = true;
            continue;
        }
        // Leading zeros before the dot do not count, while each one after it lowers the exponent
        // by one. Later digits matter only before the dot.
        if (!seen_significant) {
            if (*p == '0') {
                if (in_fraction)
                    --point;
                continue;
            }
            seen_significant = true;
        }
        if (!in_fraction)
            ++point;
    }
    long long exponent = 0;
    if (p != end) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p != end; ++p) {
            // Growth stops after about ten digits, so an endless exponent cannot overflow the
            // integer yet still outweighs any realistic digit count.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    // 1e400 gives 1 + 400 = 401 and is too large. 0.001e-400 gives -2 - 400 = -402 and is too
    // small.
    return point + exponent > 0;
}


} // namespace

std::string describe(const Number& number) {
    switch (number.kind) {
    case Number::Kind::U64: return fmt::format("integer `{}`", number.u);
    case Number::Kind::I64: return fmt::format("integer `{}`", number.i);
    case Number::Kind::F64: break;
    }
    std::string text = "floating point `";
    append_f64(text, number.f);
    text.push_back('`');
    return text;
}

// The whole text has to be one number. fast_decimal() gets the first try, and from_chars() handles
// what it declines.
bool parse_f64(std::string_view text, double& out) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
    if (utils::fast_decimal(p, end, out))
        return true;
    // The general path accepts what from_chars accepts; keep to the JSON shape.
    const char* q = p;
    if (q != end && *q == '-')
        ++q;
    // from_chars() would also take "inf" and "nan", so a digit must follow the optional minus.
    // This also covers empty text and a lone "-".
    if (q == end || !is_digit(*q))
        return false;
    double value = 0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    // Characters left over behind the number make the whole text invalid.
    if (result.ptr != end)
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude_is_large(p, end))
            return false;
        // A number too small for a double is not an error but a zero that keeps its sign: -1e-400
        // gives -0.0.
        value = *p == '-' ? -0.0 : 0.0;
    } else if (result.ec != std::errc()) {
        return false;
    }
    out = value;
    return true;
}

// --- Errors ------------------------------------------------------------------

Reader::Position Reader::position_of(const char* at) const noexcept {
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q != at; ++q) {
        if (*q == '\n') {
            ++line;
            line_start = q + 1;
        }
    }
    return {line, static_cast<std::size_t>(at - line_start)};
}

// For errors noticed after the offending byte was consumed: the column is the cursor as it stands.
bool Reader::fail_at(Code code) {
    const Position pos = position_of(p_);
    error_ = Error(message_of(code), pos.line, pos.column);
    return false;
}

// For errors about a byte that was looked at but not consumed. It is counted in, so a stray x at
// the very start is column 1. At the end of the input there is no byte to add.
bool Reader::fail_peek(Code code) {
    const Position pos = position_of(p_ == end_ ? p_ : p_ + 1);
    error_ = Error(message_of(code), pos.line, pos.column);
    return false;
}

// Leaves the error without a position. The enclosing leave_array() or leave_object(), or a call to
// fix_position(), fills it in later.
bool Reader::fail(std::string message) {
    error_ = Error(std::move(message));
    return false;
}

bool Reader::fail_here(std::string message) {
    const Position pos = position_of(p_);
    error_ = Error(std::move(message), pos.line, pos.column);
    return false;
}

// The first position set is kept, so outer levels cannot move an error away from where it arose.
void Reader::fix_position() {
    if (error_.has_position())
        return;
    const Position pos = position_of(p_);
    error_ = Error(error_.message(), pos.line, pos.column);
}

// The inner reader counted lines and columns in its own text, which mean nothing here, so only the
// message is taken over.
bool Reader::adopt_error_unpositioned(const Reader& inner) {
    error_ = Error(inner.error().message());
    return false;
}

// Takes the result of the caller's peek, so that input which has ended is reported as such and not
// as a wrong type.
bool Reader::unexpected(int peeked, std::string_view expected) {
    if (peeked == kEnd)
        return fail_peek(Code::EofWhileParsingValue);
    return invalid_type(expected);
}

// Consumes a scalar to quote its value, so the error position lies behind it; arrays and objects
// are only named and left unread. A malformed scalar reports its own syntax error instead. Reading
// `true` as a number gives "invalid type: boolean `true`, expected f64". The result is false on
// every path.
bool Reader::invalid_type(std::string_view expected) {
    std::string what;
    switch (peek()) {
    case 'n':
        eat();
        if (!parse_ident("ull"))
            return false;
        what = "null";
        break;
    case 't':
        eat();
        if (!parse_ident("rue"))
            return false;
        what = "boolean `true`";
        break;
    case 'f':
        eat();
        if (!parse_ident("alse"))
            return false;
        what = "boolean `false`";
        break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
        Number n;
        if (!parse_number(n, false))
            return false;
        what = describe(n);
        break;
    }
    case '"': {
        eat();
        std::string_view s;
        if (!parse_str(s))
            return false;
        what = "string ";
        // A peer's string can be huge: the error quotes its start only.
        if (s.size() > kQuotedStringBytes) {
            // Bytes of the form 10xxxxxx continue a character. If one of three bytes starts at
            // 1499, s[1500] is such a byte and the cut moves back to 1499. The index is valid
            // because s is longer than the limit.
            std::size_t cut = kQuotedStringBytes;
            while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
                --cut; // not inside a character
            append_debug_str(what, s.substr(0, cut));
            fmt::format_to(std::back_inserter(what), " ... ({} bytes in all)", s.size());
        } else {
            append_debug_str(what, s);
        }
        break;
    }
    case '[': what = "sequence"; break;
    case '{': what = "map"; break;
    default: return fail_peek(Code::ExpectedSomeValue);
    }
    return fail_here(fmt::format("invalid type: {}, expected {}", what, expected));
}

bool Reader::number_mismatch(const Number& n, std::string_view expected) {
    // A float where an integer is wanted has the wrong type, while an integer that does not fit
    // has the right type but a wrong value.
    const char* kind = n.kind == Number::Kind::F64 ? "type" : "value";
    return fail_here(fmt::format("invalid {}: {}, expected {}", kind, describe(n), expected));
}

// --- Scalars -----------------------------------------------------------------

bool Reader::parse_ident(const char* rest) {
    // rest is the word without its first letter, which the caller has already eaten. Each byte is
    // consumed before it is compared, so the error column includes the wrong one.
    for (; *rest != '\0'; ++rest) {
        if (p_ == end_)
            return fail_at(Code::EofWhileParsingValue);
        if (*p_++ != *rest)
            return fail_at(Code::ExpectedSomeIdent);
    }
    return true;
}

bool Reader::read_bool(bool& out) {
    const int c = peek_ws();
    if (c == 't') {
        eat();
        // Set before the rest of the word is checked, so out counts only if the call returns true.
        out = true;
        return parse_ident("rue");
    }
    if (c == 'f') {
        eat();
        out = false;
        return parse_ident("alse");
    }
    return unexpected(c, "a boolean");
}

// Accepts null alone. The caller supplies the text that names what it wanted.
bool Reader::read_unit(std::string_view expected) {
    const int c = peek_ws();
    if (c == 'n') {
        eat();
        return parse_ident("ull");
    }
    return unexpected(c, expected);
}

bool Reader::read_number(Number& out, std::string_view expected) {
    const int c = peek_ws();
    if (c == '-' || (c >= '0' && c <= '9'))
        return parse_number(out, false);
    return unexpected(c, expected);
}

bool Reader::read_f64(double& out) {
    Number n;
    if (!read_number(n, "f64"))
        return false;
    out = n.as_f64();
    return true;
}

bool Reader::read_f32(float& out) {
    const int c = peek_ws();
    if (c != '-' && !(c >= '0' && c <= '9'))
        return unexpected(c, "f32");
    Number n;
    // Single precision is requested so that a decimal is rounded once, straight to float. Going
    // through double first could round twice and end on a neighbouring float.
    if (!parse_number(n, true))
        return false;
    switch (n.kind) {
    case Number::Kind::U64: out = static_cast<float>(n.u); break;
    case Number::Kind::I64: out = static_cast<float>(n.i); break;
    case Number::Kind::F64: out = static_cast<float>(n.f); break;
    }
    return true;
}

// serde_json's parse_integer and the decimal and exponent parts after it.
// The cursor is on '-' or a digit.
bool Reader::parse_number(Number& out, bool single_precision) {
    // Kept because a fraction, an exponent or an overflow sends the whole token, sign included,
    // through parse_float_text().
    const char* start = p_;
    bool positive = true;
    if (*p_ == '-') {
        ++p_;
        positive = false;
    }
    if (p_ == end_)
        return fail_at(Code::EofWhileParsingValue);
    const char first = *p_++;
    std::uint64_t significand = 0;
    bool is_float = false;
    if (first == '0') {
        // A leading zero must stand alone: 0 and 0.5 pass, 01 does not.
        if (p_ != end_ && is_digit(*p_))
            return fail_peek(Code::InvalidNumber);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (p_ != end_ && is_digit(*p_)) {
            const auto digit = static_cast<std::uint64_t>(*p_ - '0');
            // Tested before multiplying, so the sum cannot wrap. With 1844674407370955161 so far,
            // a 5 still fits and gives the largest u64; a 6 makes the limit 1844674407370955160
            // and turns the number into a float.
            if (significand > (UINT64_MAX - digit) / 10) {
                // Beyond u64: serde_json reads it as a float.
                is_float = true;
                // The remaining digits are only stepped over, since the text is parsed again as a
                // float.
                while (p_ != end_ && is_digit(*p_))
                    ++p_;
                break;
            }
            significand = significand * 10 + digit;
            ++p_;
        }
    } else {
        return fail_at(Code::InvalidNumber);
    }

    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_)
            return fail_peek(Code::EofWhileParsingValue);
        if (!is_digit(*p_))
            return fail_peek(Code::InvalidNumber);
        while (p_ != end_ && is_digit(*p_))
            ++p_;
        is_float = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        if (p_ == end_)
            return fail_at(Code::EofWhileParsingValue);
        // The byte is consumed before the test, so fail_at() counts it in the column.
        if (!is_digit(*p_++))
            return fail_at(Code::InvalidNumber);
        while (p_ != end_ && is_digit(*p_))
            ++p_;
        is_float = true;
    }

    if (is_float)
        return parse_float_text(start, single_precision, out);
    if (positive) {
        out.kind = Number::Kind::U64;
        out.u = significand;
    } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
        // -0 and integers below i64::MIN are floats.
        out.kind = Number::Kind::F64;
        // Negating as a double keeps the minus of -0, which an integer would lose.
        out.f = -static_cast<double>(significand);
    } else {
        out.kind = Number::Kind::I64;
        // Unsigned subtraction wraps into the two's complement pattern, so even a significand of
        // 2^63 becomes the smallest i64 without signed overflow.
        out.i = static_cast<std::int64_t>(0 - significand);
    }
    return true;
}

// parse_number() has already checked the shape of the text from start to the cursor, so range is
// the only failure handled here. The fast path yields a double and is therefore bypassed for
// single precision.
bool Reader::parse_float_text(const char* start, bool single_precision, Number& out) {
    out.kind = Number::Kind::F64;
    if (!single_precision) {
        if (utils::fast_decimal(start, p_, out.f))
            return true;
    }
    std::errc ec;
    if (single_precision) {
        float value = 0;
        ec = std::from_chars(start, p_, value).ec;
        out.f = value;
    } else {
        double value = 0;
        ec = std::from_chars(start, p_, value).ec;
        out.f = value;
    }
    if (ec == std::errc::result_out_of_range) {
        if (magnitude_is_large(start, p_))
            return fail_at(Code::NumberOutOfRange);
        // Too small for the type: the value becomes zero and keeps the sign of the text.
        out.f = *start == '-' ? -0.0 : 0.0;
    }
    return true;
}

bool Reader::decode_hex_escape(std::uint16_t& out) {
    if (end_ - p_ < 4) {
        // Moves to the end so that a cut-off escape is reported there and not at its first hex
        // digit.
        p_ = end_;
        return fail_at(Code::EofWhileParsingString);
    }
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(*p_++);
        if (digit < 0)
            return fail_at(Code::InvalidEscape);
        // Each digit shifts the earlier ones up by four bits, so 00e9 gives 0xE9.
        value = (value << 4) | static_cast<unsigned>(digit);
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

// After the backslash.
bool Reader::parse_escape(std::string& scratch) {
    if (p_ == end_)
        return fail_at(Code::EofWhileParsingString);
    switch (*p_++) {
    case '"': scratch.push_back('"'); return true;
    case '\\': scratch.push_back('\\'); return true;
    case '/': scratch.push_back('/'); return true;
    case 'b': scratch.push_back('\b'); return true;
    case 'f': scratch.push_back('\f'); return true;
    case 'n': scratch.push_back('\n'); return true;
    case 'r': scratch.push_back('\r'); return true;
    case 't': scratch.push_back('\t'); return true;
    case 'u': break;
    default: return fail_at(Code::InvalidEscape);
    }
    std::uint16_t unit = 0;
    if (!decode_hex_escape(unit))
        return false;
    // The second half of a surrogate pair cannot come first.
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return fail_at(Code::LoneLeadingSurrogateInHexEscape);
    std::uint32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        for (const char expected : {'\\', 'u'}) {
            if (p_ == end_)
                return fail_at(Code::EofWhileParsingString);
            if (*p_++ != expected)
                return fail_at(Code::UnexpectedEndOfHexEscape);
        }
        std::uint16_t low = 0;
        if (!decode_hex_escape(low))
            return false;
        if (low < 0xDC00 || low > 0xDFFF)
            return fail_at(Code::LoneLeadingSurrogateInHexEscape);
        cp = ((static_cast<std::uint32_t>(unit - 0xD800) << 10) | (low - 0xDC00u)) + 0x10000;
    }
    append_utf8(scratch, cp);
    return true;
}

// After the opening quote. Strings without escapes are returned in place.
bool Reader::parse_str(std::string_view& out) {
    // run marks the start of text not yet copied. For a\nb with an escaped newline, the first
    // escape copies "a" to scratch_, the newline is added, run moves to b, and the closing quote
    // adds the "b".
    const char* run = p_;
    bool copied = false;
    std::uint64_t high = 0;
    for (;;) {
        p_ = skip_plain(p_, end_, high);
        if (p_ == end_)
            return fail_at(Code::EofWhileParsingString);
        const char c = *p_;
        if (c == '"') {
            std::string_view s;
            if (copied) {
                scratch_.append(run, p_);
                s = scratch_;
            } else {
                s = std::string_view(run, static_cast<std::size_t>(p_ - run));
            }
            ++p_;
            // ASCII bytes never have their top bit set, so the UTF-8 check is made only if the
            // scan met a byte that does. It covers the finished string, decoded escapes included.
            if ((high & 0x8080808080808080ULL) != 0 && !vx_core::utils::is_valid_utf8(s))
                return fail_at(Code::InvalidUnicodeCodePoint);
            out = s;
            return true;
        }
        if (c == '\\') {
            if (!copied) {
                // Cleared at the first escape only, so a string without escapes leaves earlier
                // views into scratch_ intact.
                scratch_.clear();
                copied = true;
            }
            scratch_.append(run, p_);
            ++p_;
            if (!parse_escape(scratch_))
                return false;
            // The next run starts behind the escape, whose decoded form is already in scratch_.
            run = p_;
            continue;
        }
        ++p_;
        return fail_at(Code::ControlCharacterWhileParsingString);
    }
}

bool Reader::read_str(std::string_view& out, std::string_view expected) {
    const int c = peek_ws();
    if (c == '"') {
        eat();
        return parse_str(out);
    }
    return unexpected(c, expected);
}

bool Reader::read_string(std::string& out) {
    std::string_view s;
    if (!read_str(s))
        return false;
    // Copied at once, because the view may point into scratch_ and would not outlast the next
    // escaped string.
    out.assign(s);
    return true;
}

// --- Ignored values (serde_json's ignore_value and its helpers) -------------

bool Reader::ignore_str() {
    // Checks escapes and control characters but neither joins surrogates nor tests UTF-8, as
    // nothing is decoded. A string can therefore pass here that parse_str() refuses.
    std::uint64_t high = 0;
    for (;;) {
        p_ = skip_plain(p_, end_, high);
        if (p_ == end_)
            return fail_at(Code::EofWhileParsingString);
        const char c = *p_;
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c != '\\')
            return fail_at(Code::ControlCharacterWhileParsingString);
        ++p_;
        if (p_ == end_)
            return fail_at(Code::EofWhileParsingString);
        switch (*p_++) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u': {
            std::uint16_t unused = 0;
            if (!decode_hex_escape(unused))
                return false;
            break;
        }
        default: return fail_at(Code::InvalidEscape);
        }
    }
}

bool Reader::ignore_integer() {
    // The caller has already eaten a minus. Fraction and exponent are accepted too, and at the end
    // of the input '\0' counts as a non-digit, so a lone "-" is an invalid number.
    const char first = p_ != end_ ? *p_++ : '\0';
    if (first == '0') {
        if (p_ != end_ && is_digit(*p_))
            return fail_peek(Code::InvalidNumber);
    } else if (first >= '1' && first <= '9') {
        while (p_ != end_ && is_digit(*p_))
            ++p_;
    } else {
        return fail_at(Code::InvalidNumber);
    }
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_ || !is_digit(*p_))
            return fail_peek(Code::InvalidNumber);
        while (p_ != end_ && is_digit(*p_))
            ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
            ++p_;
        const char digit = p_ != end_ ? *p_++ : '\0';
        if (!is_digit(digit))
            return fail_at(Code::InvalidNumber);
        while (p_ != end_ && is_digit(*p_))
            ++p_;
    }
    return true;
}

// Iterative, with the open brackets on a stack, so deep input cannot
// exhaust the call stack.
bool Reader::skip() {
    // Each turn of the outer loop reads one value. enclosing is the bracket of the container it
    // sits in, 0 at the top level, and stack_ holds those further out. In [[1],2] the inner
    // bracket pushes the outer one, and closing it pops that again so that the comma and the 2 are
    // read in the outer array.
    stack_.clear();
    char enclosing = 0;
    for (;;) {
        const int c = peek_ws();
        char frame = 0;
        switch (c) {
        case kEnd: return fail_peek(Code::EofWhileParsingValue);
        case 'n':
            eat();
            if (!parse_ident("ull"))
                return false;
            break;
        case 't':
            eat();
            if (!parse_ident("rue"))
                return false;
            break;
        case 'f':
            eat();
            if (!parse_ident("alse"))
                return false;
            break;
        case '-':
            eat();
            if (!ignore_integer())
                return false;
            break;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            if (!ignore_integer())
                return false;
            break;
        case '"':
            eat();
            if (!ignore_str())
                return false;
            break;
        case '[':
        case '{':
            if (enclosing != 0)
                stack_.push_back(enclosing);
            enclosing = 0;
            eat();
            frame = static_cast<char>(c);
            break;
        default: return fail_peek(Code::ExpectedSomeValue);
        }

        bool accept_comma = true;
        if (frame != 0) {
            // Right after an opening bracket, a closing one or the first item may follow, but no
            // comma.
            accept_comma = false;
        } else if (enclosing != 0) {
            frame = enclosing;
            enclosing = 0;
        } else if (!stack_.empty()) {
            frame = stack_.back();
            stack_.pop_back();
        } else {
            return true;
        }

        for (;;) {
            const int d = peek_ws();
            if (d == ',' && accept_comma) {
                // A closing bracket after the comma is refused later, because neither a value nor
                // a key can start with it.
                eat();
                break;
            }
            if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
                eat();
                // The closed container was itself a value. With nothing further out the job is
                // done; otherwise its parent goes on as if an item had just ended.
                if (stack_.empty())
                    return true;
                frame = stack_.back();
                stack_.pop_back();
                accept_comma = true;
                continue;
            }
            if (d == kEnd) {
                return fail_peek(frame == '[' ? Code::EofWhileParsingList
                                              : Code::EofWhileParsingObject);
            }
            if (accept_comma) {
                return fail_peek(frame == '[' ? Code::ExpectedListCommaOrEnd
                                              : Code::ExpectedObjectCommaOrEnd);
            }
            break;
        }

        // Key and colon are taken here, so that the outer loop finds a value next for objects and
        // arrays alike.
        if (frame == '{') {
            int d = peek_ws();
            if (d == kEnd)
                return fail_peek(Code::EofWhileParsingObject);
            if (d != '"')
                return fail_peek(Code::KeyMustBeAString);
            eat();
            if (!ignore_str())
                return false;
            d = peek_ws();
            if (d == kEnd)
                return fail_peek(Code::EofWhileParsingObject);
            if (d != ':')
                return fail_peek(Code::ExpectedColon);
            eat();
        }
        enclosing = frame;
    }
}

// --- Any value (serde_json's deserialize_any) --------------------------------

bool Reader::any_value(AnyVisitor* visitor) {
    // With a null visitor the value is checked in full but reported to nobody. Containers recurse,
    // and enter() limits how deep. Pieces are reported as they are read, so a visitor may have
    // received part of a value that later fails.
    const int c = peek_ws();
    switch (c) {
    case kEnd: return fail_peek(Code::EofWhileParsingValue);
    case 'n':
        eat();
        if (!parse_ident("ull"))
            return false;
        if (visitor != nullptr)
            visitor->null();
        return true;
    case 't':
    case 'f':
        eat();
        if (!parse_ident(c == 't' ? "rue" : "alse"))
            return false;
        if (visitor != nullptr)
            visitor->boolean(c == 't');
        return true;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
        Number n;
        if (!parse_number(n, false))
            return false;
        if (visitor != nullptr)
            visitor->number(n);
        return true;
    }
    case '"': {
        eat();
        std::string_view s;
        if (!parse_str(s))
            return false;
        if (visitor != nullptr)
            visitor->string(s);
        return true;
    }
    case '[': {
        if (!enter())
            return false;
        if (visitor != nullptr)
            visitor->begin_array();
        bool first = true;
        bool ok = true;
        for (;;) {
            bool more = false;
            if (!next_element(first, more) || (more && !any_value(visitor))) {
                ok = false;
                break;
            }
            if (!more)
                break;
        }
        // Called after a failure as well, because it gives back the level that enter() took and
        // may complete the error's position.
        if (!leave_array(ok))
            return false;
        if (visitor != nullptr)
            visitor->end_array();
        return true;
    }
    case '{': {
        if (!enter())
            return false;
        if (visitor != nullptr)
            visitor->begin_object();
        bool first = true;
        bool ok = true;
        for (;;) {
            bool more = false;
            std::string_view key;
            if (!next_key(first, more, key)) {
                ok = false;
                break;
            }
            if (!more)
                break;
            // Must come before the value is read: the key may lie in scratch_, which an escaped
            // string in the value would overwrite.
            if (visitor != nullptr)
                visitor->key(key);
            if (!colon() || !any_value(visitor)) {
                ok = false;
                break;
            }
        }
        if (!leave_object(ok))
            return false;
        if (visitor != nullptr)
            visitor->end_object();
        return true;
    }
    default: return fail_peek(Code::ExpectedSomeValue);
    }
}

bool Reader::capture(std::string_view& raw) {
    // Whitespace is passed first so that raw starts at the value itself. The view points into the
    // input, and unlike skip() this path decodes strings and obeys the depth limit.
    peek_ws();
    const char* start = p_;
    if (!any_value(nullptr))
        return false;
    raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
}

bool Reader::read_any(AnyVisitor& visitor) {
    return any_value(&visitor);
}

bool Reader::finish() {
    // Only whitespace may remain behind the value.
    if (peek_ws() != kEnd)
        return fail_peek(Code::TrailingCharacters);
    return true;
}

// --- Containers ----------------------------------------------------------------

bool Reader::enter() {
    // depth_ counts down the levels left, and the matching leave call gives one back. Starting
    // from 3, two containers can be nested and the third is refused. The bracket is eaten only on
    // success, so the error column points at it.
    if (--depth_ == 0)
        return fail_peek(Code::RecursionLimitExceeded);
    eat();
    return true;
}

// Start with first set to true and call before each element. When more comes back true, the cursor
// is on the element; when false, the closing bracket is still unread and leave_array() consumes
// it.
bool Reader::next_element(bool& first, bool& more) {
    int c = peek_ws();
    if (c == ']') {
        more = false;
        return true;
    }
    if (c == ',' && !first) {
        eat();
        c = peek_ws();
    } else if (c == kEnd) {
        return fail_peek(Code::EofWhileParsingList);
    } else if (first) {
        // A comma straight after the opening bracket ends up here too and is left for the value's
        // reader to refuse.
        first = false;
    } else {
        return fail_peek(Code::ExpectedListCommaOrEnd);
    }
    // An empty array or a normal end has returned above, so this bracket can only follow a comma,
    // as in [1,].
    if (c == ']')
        return fail_peek(Code::TrailingComma);
    if (c == kEnd)
        return fail_peek(Code::EofWhileParsingValue);
    more = true;
    return true;
}

// Works like next_element() but also reads the key, leaving the colon to colon(). The key may be a
// view into scratch_, so compare or copy it before reading on.
bool Reader::next_key(bool& first, bool& more, std::string_view& key) {
    int c = peek_ws();
    if (c == '}') {
        more = false;
        return true;
    }
    if (c == ',' && !first) {
        eat();
        c = peek_ws();
    } else if (c == kEnd) {
        return fail_peek(Code::EofWhileParsingObject);
    } else if (first) {
        first = false;
    } else {
        return fail_peek(Code::ExpectedObjectCommaOrEnd);
    }
    if (c == '"') {
        eat();
        more = true;
        return parse_str(key);
    }
    if (c == '}')
        return fail_peek(Code::TrailingComma);
    if (c == kEnd)
        return fail_peek(Code::EofWhileParsingValue);
    // Reached for a first or later member that starts with something other than a quote, such as
    // {1:2}.
    return fail_peek(Code::KeyMustBeAString);
}

bool Reader::colon() {
    const int c = peek_ws();
    if (c == ':') {
        eat();
        return true;
    }
    return fail_peek(c == kEnd ? Code::EofWhileParsingObject : Code::ExpectedColon);
}

// ok tells whether the elements were read without error. The level is given back either way, so
// the reader's depth stays right.
bool Reader::leave_array(bool ok) {
    ++depth_;
    if (ok) {
        const int c = peek_ws();
        if (c == ']') {
            eat();
            return true;
        }
        // A caller that stops after a set number of elements can find more here. [1,] is then a
        // trailing comma and [1,2] trailing characters.
        if (c == ',') {
            eat();
            return fail_peek(peek_ws() == ']' ? Code::TrailingComma : Code::TrailingCharacters);
        }
        return fail_peek(c == kEnd ? Code::EofWhileParsingList : Code::TrailingCharacters);
    }
    // An error that already has a position keeps it. One made by fail() gets the position after
    // the closing bracket or comma, if that comes next.
    if (!error_.has_position()) {
        // serde_json closes the sequence before it fills in the position.
        const int c = peek_ws();
        if (c == ']') {
            eat();
        } else if (c == ',') {
            eat();
            peek_ws();
        }
        fix_position();
    }
    return false;
}

// The counterpart of leave_array() for objects, with the same duty to run after a failure. Here
// any comma still left is reported as a trailing one.
bool Reader::leave_object(bool ok) {
    ++depth_;
    if (ok) {
        const int c = peek_ws();
        if (c == '}') {
            eat();
            return true;
        }
        if (c == ',')
            return fail_peek(Code::TrailingComma);
        return fail_peek(c == kEnd ? Code::EofWhileParsingObject : Code::TrailingCharacters);
    }
    if (!error_.has_position()) {
        // The brace is eaten first, so an error found once all members were read, such as one from
        // fail(), is placed behind the object.
        if (peek_ws() == '}')
            eat();
        fix_position();
    }
    return false;
}

} // namespace vx_core::json
