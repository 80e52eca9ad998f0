#pragma once

// A one-pass pull reader over JSON text, with no document tree. Its entry
// points are serde_json's typed reads (bool, number, string, unit, sequence,
// map, struct, any value, ignored value) and they fail the way serde_json
// does: same messages, and the same position (the line and column after the
// last byte consumed, or of the byte looked at for syntax faults).
//
// Reads return true on success. On failure the reader keeps the error and
// every caller returns false up to the entry point, which hands the error
// out as a value. A reader is single-use: after a failure it is not resumed.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "vx_core/json/error.hpp"

namespace vx_core::json {

// A JSON number as serde_json classifies it: a non-negative integer that fits
// u64, a negative one that fits i64, anything else (fraction, exponent,
// larger magnitude, -0) a float.
struct Number {
    enum class Kind : std::uint8_t { U64, I64, F64 };
    Kind kind = Kind::U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;

    double as_f64() const noexcept {
        switch (kind) {
        case Kind::U64: return static_cast<double>(u);
        case Kind::I64: return static_cast<double>(i);
        case Kind::F64: break;
        }
        return f;
    }
};

// serde's "unexpected" texts: integer `5`, floating point `1.5`.
std::string describe(const Number& number);

// Decimal text in the JSON number shape ([-]digits[.digits][(e|E)[+-]digits],
// leading zeros allowed) to the nearest double; false for any other text and
// for magnitudes beyond the double range (tiny ones give 0). Short texts such
// as prices take an exact fast path, the rest std::from_chars. For the
// lenient readers that parse numbers sent as text.
bool parse_f64(std::string_view text, double& out) noexcept;

// Rust's name of an integer type ("u64", "i32", ...), serde's expectation text.
template <std::integral I>
constexpr std::string_view integer_name() noexcept {
    if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 1) return "i8";
        else if constexpr (sizeof(I) == 2) return "i16";
        else if constexpr (sizeof(I) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(I) == 1) return "u8";
        else if constexpr (sizeof(I) == 2) return "u16";
        else if constexpr (sizeof(I) == 4) return "u32";
        else return "u64";
    }
}

// Receives the parts of a value read by Reader::read_any.
class AnyVisitor {
public:
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void number(const Number& value) = 0;
    virtual void string(std::string_view value) = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;
    virtual void begin_object() = 0;
    virtual void key(std::string_view key) = 0;
    virtual void end_object() = 0;

protected:
    ~AnyVisitor() = default;
};

class Reader {
public:
    static constexpr int kEnd = -1;

    explicit Reader(std::string_view text) noexcept
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // --- Cursor -----------------------------------------------------------

    // Skips JSON whitespace; the next byte, or kEnd.
    int peek_ws() noexcept {
        while (p_ != end_) {
            const char c = *p_;
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
                return static_cast<unsigned char>(c);
            ++p_;
        }
        return kEnd;
    }
    int peek() const noexcept { return p_ != end_ ? static_cast<unsigned char>(*p_) : kEnd; }
    void eat() noexcept { ++p_; }
    std::size_t offset() const noexcept { return static_cast<std::size_t>(p_ - begin_); }
    std::string_view text() const noexcept {
        return {begin_, static_cast<std::size_t>(end_ - begin_)};
    }

    // --- Values -----------------------------------------------------------

    bool read_bool(bool& out);
    // Any JSON number; another value fails with "invalid type: ..., expected {expected}".
    bool read_number(Number& out, std::string_view expected);
    bool read_f64(double& out);
    bool read_f32(float& out);
    template <std::integral I>
    bool read_integer(I& out) {
        Number n;
        if (!read_number(n, integer_name<I>()))
            return false;
        return to_integer(n, out);
    }
    // A string with escapes decoded. The view points into the text or into a
    // buffer of the reader, valid until the next read.
    bool read_str(std::string_view& out, std::string_view expected = "a string");
    bool read_string(std::string& out);
    // null, for unit values ("unit" is serde's expectation for ()).
    bool read_unit(std::string_view expected = "unit");
    // Reads and drops one value (serde's IgnoredAny).
    bool skip();
    // One value, checked as serde's any-value read checks it; `raw` is its text.
    bool capture(std::string_view& raw);
    // One value, checked as by capture, handed piece by piece to a visitor.
    bool read_any(AnyVisitor& visitor);
    // After the top value: only whitespace may follow.
    bool finish();

    // Converts a number read for an integer type, failing as serde's visitors do.
    template <std::integral I>
    bool to_integer(const Number& n, I& out) {
        using L = std::numeric_limits<I>;
        switch (n.kind) {
        case Number::Kind::U64:
            if (n.u <= static_cast<std::uint64_t>(L::max())) {
                out = static_cast<I>(n.u);
                return true;
            }
            break;
        case Number::Kind::I64:
            if constexpr (std::is_signed_v<I>) {
                if (n.i >= static_cast<std::int64_t>(L::min()) &&
                    n.i <= static_cast<std::int64_t>(L::max())) {
                    out = static_cast<I>(n.i);
                    return true;
                }
            }
            break;
        case Number::Kind::F64: break;
        }
        return number_mismatch(n, integer_name<I>());
    }

    // --- Containers (building blocks of the codecs) ------------------------

    // Enters the '[' or '{' under the cursor (after peek_ws), counting depth.
    bool enter();
    // SeqAccess: `more` is false at the closing bracket (not consumed).
    bool next_element(bool& first, bool& more);
    // MapAccess: reads the next key; `more` is false at the closing brace.
    bool next_key(bool& first, bool& more, std::string_view& key);
    bool colon();
    // Closes a sequence or map entered with enter(). When the body failed
    // (ok == false) this positions an error that has no position yet the way
    // serde_json does: after the whitespace and the closing byte that follow.
    bool leave_array(bool ok);
    bool leave_object(bool ok);

    // The next object read by a record skips this key (the tag of an
    // internally tagged value, already consumed by the variant).
    void ignore_key_once(std::string_view key) noexcept { ignored_key_ = key; }
    std::string_view take_ignored_key() noexcept { return std::exchange(ignored_key_, {}); }
    // How often a record passed over that key (the variant tells a tag given
    // twice from one given once).
    void passed_ignored_key() noexcept { ++ignored_passes_; }
    std::size_t ignored_key_passes() const noexcept { return ignored_passes_; }

    // Moves past `bytes` that another reader over this reader's remaining
    // text has read.
    void advance(std::size_t bytes) noexcept { p_ += bytes; }
    // A reader over part of `outer`'s text nests no deeper than `outer` may
    // from where it stands.
    void nest_within(const Reader& outer) noexcept { depth_ = outer.depth_; }

    // --- Errors -----------------------------------------------------------

    // A data error with no position yet (serde's de::Error::custom); the
    // enclosing container gives it one when it closes.
    bool fail(std::string message);
    // A data error at the last byte consumed.
    bool fail_here(std::string message);
    // serde_json's invalid-type error for the value under the cursor: scalars
    // are consumed first (the position is after them), '[' and '{' are not.
    bool invalid_type(std::string_view expected);
    // The value under the cursor (after peek_ws) is not what `expected`
    // names: at the end of input "EOF while parsing a value", else invalid_type.
    bool unexpected(int peeked, std::string_view expected);
    // invalid value (integers) or invalid type (floats) for an integer target.
    bool number_mismatch(const Number& n, std::string_view expected);

    const Error& error() const noexcept { return error_; }
    Error take_error() noexcept { return std::move(error_); }
    // Gives an error raised in a sub-reader (a re-read span) to this reader,
    // without its position, as serde's buffered reads report them.
    bool adopt_error_unpositioned(const Reader& inner);

    enum class Code : std::uint8_t {
        EofWhileParsingList,
        EofWhileParsingObject,
        EofWhileParsingString,
        EofWhileParsingValue,
        ExpectedColon,
        ExpectedListCommaOrEnd,
        ExpectedObjectCommaOrEnd,
        ExpectedSomeIdent,
        ExpectedSomeValue,
        InvalidEscape,
        InvalidNumber,
        NumberOutOfRange,
        InvalidUnicodeCodePoint,
        ControlCharacterWhileParsingString,
        KeyMustBeAString,
        LoneLeadingSurrogateInHexEscape,
        TrailingComma,
        TrailingCharacters,
        UnexpectedEndOfHexEscape,
        RecursionLimitExceeded,
    };
    // Syntax errors: at the last byte consumed, or at the byte peeked.
    bool fail_at(Code code);
    bool fail_peek(Code code);

private:
    bool parse_number(Number& out, bool single_precision);
    bool parse_float_text(const char* start, bool single_precision, Number& out);
    bool parse_str(std::string_view& out);
    bool parse_escape(std::string& scratch);
    bool decode_hex_escape(std::uint16_t& out);
    bool parse_ident(const char* rest);
    bool ignore_str();
    bool ignore_integer();
    bool any_value(AnyVisitor* visitor);
    void fix_position();
    struct Position {
        std::size_t line;
        std::size_t column;
    };
    Position position_of(const char* at) const noexcept;

    const char* begin_;
    const char* p_;
    const char* end_;
    int depth_ = 128;
    std::string_view ignored_key_;
    std::size_t ignored_passes_ = 0;
    std::string scratch_;
    std::string stack_;
    Error error_;
};

} // namespace vx_core::json
