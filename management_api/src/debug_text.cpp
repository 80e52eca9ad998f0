#include "vxapi_management/debug_text.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/struct.pb.h>

#include "vx/management/options.pb.h"
#include "vx_core/log/log.hpp"
#include "vxapi_management/json_form.hpp"

namespace vxapi_management {
namespace {

namespace pb = google::protobuf;
using Field = pb::FieldDescriptor;

constexpr std::string_view kRedacted = "<redacted>";

bool is_secret(const Field& field) { return field.options().GetExtension(vx::management::options::secret); }

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    out += vx_core::log::escape_debug(text);
    out.push_back('"');
}

void append_message(std::string& out, const pb::Message& message);

void append_value(std::string& out, const pb::Message& message, const Field& field, int index) {
    const pb::Reflection& r = *message.GetReflection();
    switch (field.cpp_type()) {
    case Field::CPPTYPE_STRING:
        append_quoted(out, index < 0 ? r.GetString(message, &field) : r.GetRepeatedString(message, &field, index));
        return;
    case Field::CPPTYPE_INT64:
        out += fmt::format_int(index < 0 ? r.GetInt64(message, &field) : r.GetRepeatedInt64(message, &field, index))
                   .str();
        return;
    case Field::CPPTYPE_BOOL:
        out += (index < 0 ? r.GetBool(message, &field) : r.GetRepeatedBool(message, &field, index)) ? "true" : "false";
        return;
    case Field::CPPTYPE_ENUM: {
        const int number = index < 0 ? r.GetEnumValue(message, &field) : r.GetRepeatedEnumValue(message, &field, index);
        if (const pb::EnumValueDescriptor* value = field.enum_type()->FindValueByNumber(number))
            out += value->name();
        else
            out += fmt::format_int(number).str();
        return;
    }
    case Field::CPPTYPE_MESSAGE: {
        const pb::Message& nested =
            index < 0 ? r.GetMessage(message, &field) : r.GetRepeatedMessage(message, &field, index);
        if (field.message_type() == pb::Value::descriptor())
            out += value_to_json(dynamic_cast<const pb::Value&>(nested));
        else
            append_message(out, nested);
        return;
    }
    default: out += "?"; return;
    }
}

void append_map(std::string& out, const pb::Message& message, const Field& field) {
    const pb::Reflection& r = *message.GetReflection();
    const Field& key_field = *field.message_type()->map_key();
    const Field& value_field = *field.message_type()->map_value();
    // Sorted by key so that equal maps print alike.
    std::vector<std::pair<std::string, const pb::Message*>> entries;
    for (int i = 0; i < r.FieldSize(message, &field); ++i) {
        const pb::Message& entry = r.GetRepeatedMessage(message, &field, i);
        entries.emplace_back(entry.GetReflection()->GetString(entry, &key_field), &entry);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.push_back('{');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += ", ";
        append_quoted(out, entries[i].first);
        out += ": ";
        append_value(out, *entries[i].second, value_field, -1);
    }
    out.push_back('}');
}

void append_field(std::string& out, const pb::Message& message, const Field& field) {
    const pb::Reflection& r = *message.GetReflection();
    if (is_secret(field)) {
        out += kRedacted;
    } else if (field.is_map()) {
        append_map(out, message, field);
    } else if (field.is_repeated()) {
        out.push_back('[');
        for (int i = 0; i < r.FieldSize(message, &field); ++i) {
            if (i > 0)
                out += ", ";
            append_value(out, message, field, i);
        }
        out.push_back(']');
    } else if (field.has_presence() && !r.HasField(message, &field)) {
        out += "None";
    } else {
        append_value(out, message, field, -1);
    }
}

void append_message(std::string& out, const pb::Message& message) {
    const pb::Descriptor& type = *message.GetDescriptor();
    out += type.name();
    if (type.field_count() == 0)
        return;
    out += " { ";
    for (int i = 0; i < type.field_count(); ++i) {
        if (i > 0)
            out += ", ";
        out += type.field(i)->name();
        out += ": ";
        append_field(out, message, *type.field(i));
    }
    out += " }";
}

} // namespace

std::string debug_string(const pb::Message& message) {
    std::string out;
    append_message(out, message);
    return out;
}

} // namespace vxapi_management
