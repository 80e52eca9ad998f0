#pragma once

// The JSON object form of the management messages: keys are the schema's
// snake-case field names, every field is written (unset optionals as null),
// 64-bit integers are plain numbers, Bot.Strategy goes through its own text
// table. Reading refuses repeated members, wants every non-optional member,
// skips unknown keys and accepts a positional array for nested messages.
// This is not protobuf's JSON mapping; don't mix them.

#include <expected>
#include <string>
#include <string_view>

#include "vxapi_management/json_error.hpp"

namespace google::protobuf {
class Message;
class Value;
} // namespace google::protobuf

namespace vxapi_management {

class JsonValue;

// Appends JSON to a string; tracks where commas go.
class JsonWriter {
public:
    std::string& out() noexcept { return out_; }
    std::string take() && { return std::move(out_); }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view key);
    void null();
    void boolean(bool value);
    void int64(long long value);
    void uint64(unsigned long long value);
    void number(double value);
    void string(std::string_view value);

private:
    void before_value();

    std::string out_;
    // One entry per open container: whether it holds an element yet.
    std::string open_;
    bool after_key_ = false;
};

// Writes the message as one JSON object. Fails only for a Bot.Version whose
// strategy_type has no text ("Unknown variant {n}").
std::expected<void, JsonError> write_json(const google::protobuf::Message& message, JsonWriter& writer);
// The members alone, for a caller that opened the object itself (the Any form
// puts "@type" first).
std::expected<void, JsonError> write_json_members(const google::protobuf::Message& message, JsonWriter& writer);
std::expected<std::string, JsonError> to_json(const google::protobuf::Message& message);

// Reads a JSON object into message, which must be default-constructed. On error
// message holds an unspecified partial state; discard it.
std::expected<void, JsonError> read_json(const JsonValue& object, google::protobuf::Message& message);

template <typename T>
std::expected<T, JsonError> read_json(const JsonValue& object) {
    T message;
    if (auto read = read_json(object, message); !read)
        return std::unexpected(std::move(read.error()));
    return message;
}

std::expected<void, JsonError> from_json(std::string_view text, google::protobuf::Message& message);

template <typename T>
std::expected<T, JsonError> from_json(std::string_view text) {
    T message;
    if (auto read = from_json(text, message); !read)
        return std::unexpected(std::move(read.error()));
    return message;
}

// google.protobuf.Value in protobuf's JSON mapping (null, number, string,
// boolean, object, array). A Value without a kind is null.
void write_value_json(const google::protobuf::Value& value, JsonWriter& writer);
std::string value_to_json(const google::protobuf::Value& value);
// Any JSON value; numbers become doubles, a repeated object key keeps its last value.
void value_from_json(const JsonValue& json, google::protobuf::Value& value);

} // namespace vxapi_management
