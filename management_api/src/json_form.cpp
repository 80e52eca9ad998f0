#include "vxapi_management/json_form.hpp"

#include <cmath>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/struct.pb.h>

#include "vxapi_management/json_value.hpp"
#include "vxapi_management/strategy.hpp"

namespace vxapi_management {
namespace {

namespace pb = google::protobuf;
using Field = pb::FieldDescriptor;

bool is_value_type(const pb::Descriptor* type) { return type == pb::Value::descriptor(); }

std::unexpected<JsonError> fail(std::string message) { return std::unexpected(JsonError(std::move(message))); }

std::unexpected<JsonError> type_error(const JsonValue& found, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", found.kind_name(), expected));
}

std::string struct_text(const pb::Descriptor& type) { return fmt::format("struct {}", type.name()); }

std::string positional_text(const pb::Descriptor& type) {
    const int n = type.field_count();
    if (n == 0)
        return struct_text(type);
    return fmt::format("struct {} with {} element{}", type.name(), n, n == 1 ? "" : "s");
}

// Optional scalars and singular messages may be missing or null; everything
// else (plain scalars, lists, maps) must be given.
bool required(const Field& field) { return field.is_repeated() || !field.has_presence(); }

// ---- writing ----------------------------------------------------------------

std::expected<void, JsonError> write_message(const pb::Message& message, JsonWriter& writer);

std::expected<void, JsonError> write_singular(const pb::Message& message, const Field& field, JsonWriter& writer,
                                              bool in_map_entry) {
    const pb::Reflection& reflection = *message.GetReflection();
    const bool unset = !in_map_entry && field.has_presence() && !reflection.HasField(message, &field);
    switch (field.cpp_type()) {
    case Field::CPPTYPE_STRING:
        if (unset)
            writer.null();
        else
            writer.string(reflection.GetString(message, &field));
        return {};
    case Field::CPPTYPE_INT64:
        if (unset)
            writer.null();
        else
            writer.int64(reflection.GetInt64(message, &field));
        return {};
    case Field::CPPTYPE_BOOL:
        writer.boolean(reflection.GetBool(message, &field));
        return {};
    case Field::CPPTYPE_ENUM: {
        const int number = reflection.GetEnumValue(message, &field);
        const auto text = strategy_text(number);
        if (!text)
            return fail(fmt::format("Unknown variant {}", number));
        writer.string(*text);
        return {};
    }
    case Field::CPPTYPE_MESSAGE:
        if (is_value_type(field.message_type())) {
            if (unset)
                writer.null();
            else
                write_value_json(dynamic_cast<const pb::Value&>(reflection.GetMessage(message, &field)), writer);
            return {};
        }
        if (unset) {
            writer.null();
            return {};
        }
        return write_message(reflection.GetMessage(message, &field), writer);
    default:
        return fail(fmt::format("field `{}` has a type the JSON form does not cover", field.name()));
    }
}

std::expected<void, JsonError> write_field(const pb::Message& message, const Field& field, JsonWriter& writer) {
    const pb::Reflection& reflection = *message.GetReflection();
    if (field.is_map()) {
        const Field& key_field = *field.message_type()->map_key();
        const Field& value_field = *field.message_type()->map_value();
        writer.begin_object();
        const int size = reflection.FieldSize(message, &field);
        for (int i = 0; i < size; ++i) {
            const pb::Message& entry = reflection.GetRepeatedMessage(message, &field, i);
            writer.key(entry.GetReflection()->GetString(entry, &key_field));
            if (auto written = write_singular(entry, value_field, writer, true); !written)
                return written;
        }
        writer.end_object();
        return {};
    }
    if (field.is_repeated()) {
        writer.begin_array();
        const int size = reflection.FieldSize(message, &field);
        for (int i = 0; i < size; ++i) {
            if (field.cpp_type() == Field::CPPTYPE_STRING) {
                writer.string(reflection.GetRepeatedString(message, &field, i));
            } else if (field.cpp_type() == Field::CPPTYPE_MESSAGE) {
                if (auto written = write_message(reflection.GetRepeatedMessage(message, &field, i), writer); !written)
                    return written;
            } else {
                return fail(fmt::format("field `{}` has a type the JSON form does not cover", field.name()));
            }
        }
        writer.end_array();
        return {};
    }
    return write_singular(message, field, writer, false);
}

std::expected<void, JsonError> write_members(const pb::Message& message, JsonWriter& writer) {
    const pb::Descriptor& type = *message.GetDescriptor();
    for (int i = 0; i < type.field_count(); ++i) {
        const Field& field = *type.field(i);
        writer.key(field.name());
        if (auto written = write_field(message, field, writer); !written)
            return written;
    }
    return {};
}

std::expected<void, JsonError> write_message(const pb::Message& message, JsonWriter& writer) {
    writer.begin_object();
    if (auto written = write_members(message, writer); !written)
        return written;
    writer.end_object();
    return {};
}

// ---- reading ----------------------------------------------------------------

std::expected<void, JsonError> read_object(const JsonValue& json, pb::Message& message);
std::expected<void, JsonError> read_field(const JsonValue& json, pb::Message& message, const Field& field);

// A nested message: its object, or its member values by position.
std::expected<void, JsonError> read_nested(const JsonValue& json, pb::Message& message) {
    if (!json.is_array())
        return read_object(json, message);
    const pb::Descriptor& type = *message.GetDescriptor();
    if (json.size() != static_cast<std::size_t>(type.field_count()))
        return fail(fmt::format("invalid length {}, expected {}", json.size(), positional_text(type)));
    for (int i = 0; i < type.field_count(); ++i)
        if (auto read = read_field(json.items()[static_cast<std::size_t>(i)], message, *type.field(i)); !read)
            return read;
    return {};
}

std::expected<void, JsonError> read_object(const JsonValue& json, pb::Message& message) {
    const pb::Descriptor& type = *message.GetDescriptor();
    if (!json.is_object())
        return type_error(json, struct_text(type));
    std::vector<bool> taken(static_cast<std::size_t>(type.field_count()), false);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const std::string& key = json.keys()[i];
        const Field* field = type.FindFieldByName(key);
        if (field == nullptr)
            continue;
        const auto index = static_cast<std::size_t>(field->index());
        if (taken[index])
            return fail(fmt::format("duplicate field `{}`", key));
        taken[index] = true;
        if (auto read = read_field(json.items()[i], message, *field); !read)
            return read;
    }
    for (int i = 0; i < type.field_count(); ++i)
        if (!taken[static_cast<std::size_t>(i)] && required(*type.field(i)))
            return fail(fmt::format("missing field `{}`", type.field(i)->name()));
    return {};
}

std::expected<void, JsonError> read_map(const JsonValue& json, pb::Message& message, const Field& field) {
    if (!json.is_object())
        return type_error(json, "a map");
    // A key given twice keeps its last value.
    std::unordered_map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < json.size(); ++i)
        last[json.keys()[i]] = i;

    const pb::Reflection& reflection = *message.GetReflection();
    const Field& key_field = *field.message_type()->map_key();
    const Field& value_field = *field.message_type()->map_value();
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (last[json.keys()[i]] != i)
            continue;
        pb::Message& entry = *reflection.AddMessage(&message, &field);
        const pb::Reflection& entry_reflection = *entry.GetReflection();
        entry_reflection.SetString(&entry, &key_field, json.keys()[i]);
        pb::Message& value = *entry_reflection.MutableMessage(&entry, &value_field);
        if (is_value_type(value_field.message_type())) {
            value_from_json(json.items()[i], dynamic_cast<pb::Value&>(value));
        } else if (auto read = read_nested(json.items()[i], value); !read) {
            return read;
        }
    }
    return {};
}

std::expected<void, JsonError> read_list(const JsonValue& json, pb::Message& message, const Field& field) {
    if (!json.is_array())
        return type_error(json, "a sequence");
    const pb::Reflection& reflection = *message.GetReflection();
    for (const JsonValue& item : json.items()) {
        if (field.cpp_type() == Field::CPPTYPE_STRING) {
            if (!item.is_string())
                return type_error(item, "a string");
            reflection.AddString(&message, &field, item.as_string());
        } else if (field.cpp_type() == Field::CPPTYPE_MESSAGE) {
            if (auto read = read_nested(item, *reflection.AddMessage(&message, &field)); !read)
                return read;
        } else {
            return fail(fmt::format("field `{}` has a type the JSON form does not cover", field.name()));
        }
    }
    return {};
}

std::expected<void, JsonError> read_field(const JsonValue& json, pb::Message& message, const Field& field) {
    if (field.is_map())
        return read_map(json, message, field);
    if (field.is_repeated())
        return read_list(json, message, field);

    const pb::Reflection& reflection = *message.GetReflection();
    if (json.is_null() && field.has_presence()) {
        reflection.ClearField(&message, &field);
        return {};
    }
    switch (field.cpp_type()) {
    case Field::CPPTYPE_STRING:
        if (!json.is_string())
            return type_error(json, "a string");
        reflection.SetString(&message, &field, json.as_string());
        return {};
    case Field::CPPTYPE_INT64:
        if (json.kind() == JsonValue::Kind::Uint64)
            return fail("invalid value: integer out of range, expected i64");
        if (json.kind() != JsonValue::Kind::Int64)
            return type_error(json, "i64");
        reflection.SetInt64(&message, &field, json.as_int64());
        return {};
    case Field::CPPTYPE_BOOL:
        if (json.kind() != JsonValue::Kind::Bool)
            return type_error(json, "a boolean");
        reflection.SetBool(&message, &field, json.as_bool());
        return {};
    case Field::CPPTYPE_ENUM: {
        auto number = de_str(json);
        if (!number)
            return std::unexpected(std::move(number.error()));
        reflection.SetEnumValue(&message, &field, *number);
        return {};
    }
    case Field::CPPTYPE_MESSAGE: {
        pb::Message& nested = *reflection.MutableMessage(&message, &field);
        if (is_value_type(field.message_type())) {
            value_from_json(json, dynamic_cast<pb::Value&>(nested));
            return {};
        }
        return read_nested(json, nested);
    }
    default: return fail(fmt::format("field `{}` has a type the JSON form does not cover", field.name()));
    }
}

} // namespace

// ---- JsonWriter ---------------------------------------------------------------

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!open_.empty()) {
        if (open_.back() == '1')
            out_.push_back(',');
        else
            open_.back() = '1';
    }
}

void JsonWriter::begin_object() {
    before_value();
    out_.push_back('{');
    open_.push_back('0');
}

void JsonWriter::end_object() {
    out_.push_back('}');
    open_.pop_back();
}

void JsonWriter::begin_array() {
    before_value();
    out_.push_back('[');
    open_.push_back('0');
}

void JsonWriter::end_array() {
    out_.push_back(']');
    open_.pop_back();
}

void JsonWriter::key(std::string_view key) {
    before_value();
    append_json_string(out_, key);
    out_.push_back(':');
    after_key_ = true;
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::int64(long long value) {
    before_value();
    out_ += fmt::format_int(value).str();
}

void JsonWriter::uint64(unsigned long long value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
}

void JsonWriter::number(double value) {
    before_value();
    // JSON has no NaN or infinities; use the texts protobuf's mapping uses.
    if (std::isnan(value))
        out_ += "\"NaN\"";
    else if (std::isinf(value))
        out_ += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    else
        fmt::format_to(std::back_inserter(out_), "{}", value);
}

void JsonWriter::string(std::string_view value) {
    before_value();
    append_json_string(out_, value);
}

// ---- public operations ---------------------------------------------------------

std::expected<void, JsonError> write_json(const pb::Message& message, JsonWriter& writer) {
    return write_message(message, writer);
}

std::expected<void, JsonError> write_json_members(const pb::Message& message, JsonWriter& writer) {
    return write_members(message, writer);
}

std::expected<std::string, JsonError> to_json(const pb::Message& message) {
    JsonWriter writer;
    if (auto written = write_message(message, writer); !written)
        return std::unexpected(std::move(written.error()));
    return std::move(writer).take();
}

std::expected<void, JsonError> read_json(const JsonValue& object, pb::Message& message) {
    return read_object(object, message);
}

std::expected<void, JsonError> from_json(std::string_view text, pb::Message& message) {
    auto json = parse_json(text);
    if (!json)
        return std::unexpected(std::move(json.error()));
    return read_object(*json, message);
}

void write_value_json(const pb::Value& value, JsonWriter& writer) {
    switch (value.kind_case()) {
    case pb::Value::kNumberValue: writer.number(value.number_value()); return;
    case pb::Value::kStringValue: writer.string(value.string_value()); return;
    case pb::Value::kBoolValue: writer.boolean(value.bool_value()); return;
    case pb::Value::kStructValue:
        writer.begin_object();
        for (const auto& [key, member] : value.struct_value().fields()) {
            writer.key(key);
            write_value_json(member, writer);
        }
        writer.end_object();
        return;
    case pb::Value::kListValue:
        writer.begin_array();
        for (const auto& item : value.list_value().values())
            write_value_json(item, writer);
        writer.end_array();
        return;
    case pb::Value::kNullValue:
    case pb::Value::KIND_NOT_SET: writer.null(); return;
    }
    writer.null();
}

std::string value_to_json(const pb::Value& value) {
    JsonWriter writer;
    write_value_json(value, writer);
    return std::move(writer).take();
}

void value_from_json(const JsonValue& json, pb::Value& value) {
    value.Clear();
    switch (json.kind()) {
    case JsonValue::Kind::Null: value.set_null_value(pb::NULL_VALUE); return;
    case JsonValue::Kind::Bool: value.set_bool_value(json.as_bool()); return;
    case JsonValue::Kind::Int64:
    case JsonValue::Kind::Uint64:
    case JsonValue::Kind::Double: value.set_number_value(json.to_double()); return;
    case JsonValue::Kind::String: value.set_string_value(json.as_string()); return;
    case JsonValue::Kind::Array: {
        auto& list = *value.mutable_list_value();
        for (const JsonValue& item : json.items())
            value_from_json(item, *list.add_values());
        return;
    }
    case JsonValue::Kind::Object: {
        auto& fields = *value.mutable_struct_value()->mutable_fields();
        for (std::size_t i = 0; i < json.size(); ++i)
            value_from_json(json.items()[i], fields[json.keys()[i]]);
        return;
    }
    }
}

} // namespace vxapi_management
