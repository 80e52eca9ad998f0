#pragma once

// Compact JSON output as serde_json writes it, and the float texts the
// system's records use.

#include <charconv>
#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace vx_core::json {

// serde_json's float text (ryu): the shortest digits that read back to the
// same value, positional with ".0" for whole values up to 16 digits ("1.0",
// "0.1", "100.0"), exponent form outside that range ("1e16", "1e-7",
// "1.7976931348623157e308"). Finite values only.
void append_f64(std::string& out, double value);
// The same for f32 (ryu's f32 limits: positional up to 13 integer digits and
// down to 0.00000d).
void append_f32(std::string& out, float value);

// Rust's Display text of a float: the shortest round-trip digits, always
// positional, no ".0" ("0.5", "100", "0.0000001", "-0"); "NaN", "inf", "-inf".
void append_plain(std::string& out, double value);
std::string plain_text(double value);

// Appends `text` as a JSON string: quotes, backslash and control characters
// escaped (\b \f \n \r \t, else \u00XX), everything else as it is.
void append_quoted(std::string& out, std::string_view text);
// The same, then the colon that follows an object key.
void append_key(std::string& out, std::string_view name);

class Writer {
public:
    explicit Writer(std::string& out) noexcept : out_(&out) {}

    std::string& out() noexcept { return *out_; }

    void put(char c) { out_->push_back(c); }
    // Trusted JSON text, appended unchanged.
    void raw(std::string_view text) { out_->append(text); }
    void null() { raw("null"); }
    void boolean(bool value) { raw(value ? "true" : "false"); }
    template <std::integral I>
    void integer(I value) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_->append(buffer, result.ptr);
    }
    // serde_json writes non-finite floats as null.
    void number(double value) {
        if (std::isfinite(value))
            append_f64(*out_, value);
        else
            null();
    }
    void number(float value) {
        if (std::isfinite(value))
            append_f32(*out_, value);
        else
            null();
    }
    void string(std::string_view text) { append_quoted(*out_, text); }
    // An object key and its colon.
    void key(std::string_view name) { append_key(*out_, name); }

private:
    std::string* out_;
};

// Field writer for floats sent as text in the plain decimal form, as in
// .write_with<json::PlainFloatText>(): "0.5", "100", "0.0000001", "NaN",
// "inf"; an empty optional is null.
struct PlainFloatText {
    static void write(Writer& w, double value) {
        w.put('"');
        append_plain(w.out(), value);
        w.put('"');
    }
    static void write(Writer& w, const std::optional<double>& value) {
        if (value)
            write(w, *value);
        else
            w.null();
    }
};

} // namespace vx_core::json
