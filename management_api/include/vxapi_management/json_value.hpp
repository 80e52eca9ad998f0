#pragma once

// A parsed JSON text that keeps what a map would lose: object members in their
// order, repeated keys included, and whether a number was written as an
// integer (signed, unsigned beyond the signed range) or with a fraction or
// exponent. The JSON form needs both to refuse repeated members and to read
// 64-bit integers exactly.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vxapi_management/json_error.hpp"

namespace vxapi_management {

class JsonValue {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int64, Uint64, Double, String, Array, Object };

    JsonValue() = default;
    static JsonValue null() { return {}; }
    static JsonValue boolean(bool value);
    static JsonValue int64(std::int64_t value);
    static JsonValue uint64(std::uint64_t value);
    static JsonValue number(double value);
    static JsonValue string(std::string value);
    static JsonValue array(std::vector<JsonValue> items = {});
    static JsonValue object();

    Kind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == Kind::Null; }
    bool is_object() const noexcept { return kind_ == Kind::Object; }
    bool is_array() const noexcept { return kind_ == Kind::Array; }
    bool is_string() const noexcept { return kind_ == Kind::String; }

    bool as_bool() const noexcept { return bool_; }
    std::int64_t as_int64() const noexcept { return int_; }
    std::uint64_t as_uint64() const noexcept { return uint_; }
    double as_double() const noexcept { return double_; }
    // Any number as a double.
    double to_double() const noexcept;
    const std::string& as_string() const noexcept { return string_; }

    // Array elements, or object member values (parallel to keys()).
    const std::vector<JsonValue>& items() const noexcept { return items_; }
    // Object member keys, in text order, repeats kept.
    const std::vector<std::string>& keys() const noexcept { return keys_; }
    std::size_t size() const noexcept { return items_.size(); }

    void push_back(JsonValue value);
    void add_member(std::string key, JsonValue value);

    // The serde-style name of the kind for error texts: "null", "boolean",
    // "integer", "floating point", "string", "sequence", "map".
    std::string_view kind_name() const noexcept;

private:
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::int64_t int_ = 0;
    std::uint64_t uint_ = 0;
    double double_ = 0;
    std::string string_;
    std::vector<JsonValue> items_;
    std::vector<std::string> keys_;
};

// Parses one JSON text (RFC 8259, UTF-8; nothing but whitespace around it).
std::expected<JsonValue, JsonError> parse_json(std::string_view text);

// Appends text as a JSON string literal (quotes and escapes included).
void append_json_string(std::string& out, std::string_view text);

} // namespace vxapi_management
