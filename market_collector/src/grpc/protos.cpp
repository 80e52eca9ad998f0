#include "market_collector/grpc/protos.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/timestamp.pb.h>

#include "vx_core/utils/time/date_time.hpp"

namespace market_collector::grpc::protos {
namespace {

namespace pb = google::protobuf;
using Field = pb::FieldDescriptor;
using vxapi_management::registry::RegisteredMessage;

std::unexpected<JsonError> fail(std::string message) { return std::unexpected(JsonError(std::move(message))); }

std::unexpected<JsonError> type_error(const JsonValue& found, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", found.kind_name(), expected));
}

bool is_timestamp(const Field& field) {
    return field.cpp_type() == Field::CPPTYPE_MESSAGE && field.message_type() == pb::Timestamp::descriptor();
}

// ---- enum names -----------------------------------------------------------------

// "LEVEL_ACTION_ADD" of enum LevelAction is "Add": the identifier without the
// enum's own name in upper snake case, in Pascal case.
std::string value_name(const pb::EnumValueDescriptor& value) {
    std::string prefix;
    for (const char c : value.type()->name()) {
        if (std::isupper(static_cast<unsigned char>(c)) && !prefix.empty())
            prefix.push_back('_');
        prefix.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    prefix.push_back('_');
    std::string_view rest = value.name();
    if (rest.starts_with(prefix))
        rest.remove_prefix(prefix.size());
    std::string out;
    bool upper = true;
    for (const char c : rest) {
        if (c == '_') {
            upper = true;
            continue;
        }
        out.push_back(upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        upper = false;
    }
    return out;
}

// ---- Timestamps as text ---------------------------------------------------------

std::expected<std::string, JsonError> timestamp_text(const pb::Timestamp& timestamp) {
    std::int64_t seconds = timestamp.seconds();
    std::int64_t nanos = timestamp.nanos();
    // Nanoseconds into [0, 1e9), carrying whole seconds.
    seconds += nanos / 1'000'000'000;
    nanos %= 1'000'000'000;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        seconds -= 1;
    }
    // Years 1 to 9999, as RFC 3339 can write them.
    constexpr std::int64_t kMin = -62'135'596'800;
    constexpr std::int64_t kMax = 253'402'300'799;
    if (seconds < kMin || seconds > kMax)
        return fail(fmt::format("Timestamp of {} seconds lies outside the years 1 to 9999", timestamp.seconds()));
    using namespace std::chrono;
    const auto day = floor<days>(sys_seconds{std::chrono::seconds{seconds}});
    const year_month_day date{day};
    const hh_mm_ss time{sys_seconds{std::chrono::seconds{seconds}} - day};
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                  time.hours().count(), time.minutes().count(), time.seconds().count());
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0)
            out += fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            out += fmt::format(".{:06}", nanos / 1'000);
        else
            out += fmt::format(".{:09}", nanos);
    }
    out += 'Z';
    return out;
}

std::expected<void, JsonError> read_timestamp(const JsonValue& json, pb::Timestamp& out) {
    if (!json.is_string())
        return type_error(json, "an RFC 3339 date and time");
    const auto parsed = vx_core::utils::time::parse_rfc3339(json.as_string());
    if (!parsed)
        return fail(fmt::format("Failed to parse {} as datetime: {}", json.as_string(),
                                "not an RFC 3339 date and time within the years 1678 to 2261"));
    const auto since = parsed->time_since_epoch().count();
    std::int64_t seconds = since / 1'000'000'000;
    std::int64_t nanos = since % 1'000'000'000;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        seconds -= 1;
    }
    out.set_seconds(seconds);
    out.set_nanos(static_cast<std::int32_t>(nanos));
    return {};
}

// ---- writing --------------------------------------------------------------------

std::expected<void, JsonError> write_object(const pb::Message& message, JsonWriter& writer);

std::expected<void, JsonError> write_value(const pb::Message& message, const Field& field, JsonWriter& writer, int index) {
    const pb::Reflection& r = *message.GetReflection();
    const bool repeated = index >= 0;
    switch (field.cpp_type()) {
    case Field::CPPTYPE_DOUBLE:
        writer.number(repeated ? r.GetRepeatedDouble(message, &field, index) : r.GetDouble(message, &field));
        return {};
    case Field::CPPTYPE_UINT32:
        writer.uint64(repeated ? r.GetRepeatedUInt32(message, &field, index) : r.GetUInt32(message, &field));
        return {};
    case Field::CPPTYPE_UINT64:
        writer.uint64(repeated ? r.GetRepeatedUInt64(message, &field, index) : r.GetUInt64(message, &field));
        return {};
    case Field::CPPTYPE_BOOL:
        writer.boolean(repeated ? r.GetRepeatedBool(message, &field, index) : r.GetBool(message, &field));
        return {};
    case Field::CPPTYPE_STRING:
        writer.string(repeated ? r.GetRepeatedString(message, &field, index) : r.GetString(message, &field));
        return {};
    case Field::CPPTYPE_ENUM:
        writer.int64(repeated ? r.GetRepeatedEnumValue(message, &field, index) : r.GetEnumValue(message, &field));
        return {};
    case Field::CPPTYPE_MESSAGE: {
        if (is_timestamp(field)) {
            if (!repeated && !r.HasField(message, &field)) {
                writer.null();
                return {};
            }
            const auto& timestamp = dynamic_cast<const pb::Timestamp&>(
                repeated ? r.GetRepeatedMessage(message, &field, index) : r.GetMessage(message, &field));
            auto text = timestamp_text(timestamp);
            if (!text)
                return std::unexpected(std::move(text.error()));
            writer.string(*text);
            return {};
        }
        return write_object(repeated ? r.GetRepeatedMessage(message, &field, index) : r.GetMessage(message, &field),
                            writer);
    }
    default: return fail(fmt::format("field `{}` has a type the JSON form does not cover", field.name()));
    }
}

std::expected<void, JsonError> write_field(const pb::Message& message, const Field& field, JsonWriter& writer) {
    const pb::Reflection& r = *message.GetReflection();
    if (field.is_map()) {
        const Field& key = *field.message_type()->map_key();
        const Field& value = *field.message_type()->map_value();
        writer.begin_object();
        for (int i = 0; i < r.FieldSize(message, &field); ++i) {
            const pb::Message& entry = r.GetRepeatedMessage(message, &field, i);
            writer.key(entry.GetReflection()->GetString(entry, &key));
            writer.string(entry.GetReflection()->GetString(entry, &value));
        }
        writer.end_object();
        return {};
    }
    if (field.is_repeated()) {
        writer.begin_array();
        for (int i = 0; i < r.FieldSize(message, &field); ++i)
            if (auto written = write_value(message, field, writer, i); !written)
                return written;
        writer.end_array();
        return {};
    }
    return write_value(message, field, writer, -1);
}

std::expected<void, JsonError> write_object(const pb::Message& message, JsonWriter& writer) {
    writer.begin_object();
    if (auto written = protos::write_json_members(message, writer); !written)
        return written;
    writer.end_object();
    return {};
}

// ---- reading --------------------------------------------------------------------

std::expected<void, JsonError> read_object(const JsonValue& json, pb::Message& message);

template <typename T>
std::expected<T, JsonError> read_unsigned(const JsonValue& json, std::string_view expected) {
    std::uint64_t value = 0;
    if (json.kind() == JsonValue::Kind::Uint64)
        value = json.as_uint64();
    else if (json.kind() == JsonValue::Kind::Int64 && json.as_int64() >= 0)
        value = static_cast<std::uint64_t>(json.as_int64());
    else if (json.kind() == JsonValue::Kind::Int64)
        return fail(fmt::format("invalid value: integer `{}`, expected {}", json.as_int64(), expected));
    else
        return type_error(json, expected);
    if (value > std::numeric_limits<T>::max())
        return fail(fmt::format("invalid value: integer `{}`, expected {}", value, expected));
    return static_cast<T>(value);
}

std::expected<double, JsonError> read_double(const JsonValue& json) {
    switch (json.kind()) {
    case JsonValue::Kind::Double: return json.as_double();
    case JsonValue::Kind::Int64: return static_cast<double>(json.as_int64());
    case JsonValue::Kind::Uint64: return static_cast<double>(json.as_uint64());
    case JsonValue::Kind::String:
        // What the writer puts for the values JSON numbers cannot hold.
        if (json.as_string() == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (json.as_string() == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (json.as_string() == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        return type_error(json, "f64");
    default: return type_error(json, "f64");
    }
}

std::expected<void, JsonError> read_value(const JsonValue& json, pb::Message& message, const Field& field) {
    const pb::Reflection& r = *message.GetReflection();
    const bool repeated = field.is_repeated();
    switch (field.cpp_type()) {
    case Field::CPPTYPE_DOUBLE: {
        auto value = read_double(json);
        if (!value)
            return std::unexpected(std::move(value.error()));
        repeated ? r.AddDouble(&message, &field, *value) : r.SetDouble(&message, &field, *value);
        return {};
    }
    case Field::CPPTYPE_UINT32: {
        auto value = read_unsigned<std::uint32_t>(json, "u32");
        if (!value)
            return std::unexpected(std::move(value.error()));
        repeated ? r.AddUInt32(&message, &field, *value) : r.SetUInt32(&message, &field, *value);
        return {};
    }
    case Field::CPPTYPE_UINT64: {
        auto value = read_unsigned<std::uint64_t>(json, "u64");
        if (!value)
            return std::unexpected(std::move(value.error()));
        repeated ? r.AddUInt64(&message, &field, *value) : r.SetUInt64(&message, &field, *value);
        return {};
    }
    case Field::CPPTYPE_BOOL:
        if (json.kind() != JsonValue::Kind::Bool)
            return type_error(json, "a boolean");
        repeated ? r.AddBool(&message, &field, json.as_bool()) : r.SetBool(&message, &field, json.as_bool());
        return {};
    case Field::CPPTYPE_STRING:
        if (!json.is_string())
            return type_error(json, "a string");
        repeated ? r.AddString(&message, &field, json.as_string()) : r.SetString(&message, &field, json.as_string());
        return {};
    case Field::CPPTYPE_ENUM: {
        // The number itself, any that fits 32 bits; a name is refused.
        std::int64_t number = 0;
        if (json.kind() == JsonValue::Kind::Int64)
            number = json.as_int64();
        else if (json.kind() == JsonValue::Kind::Uint64)
            return fail(fmt::format("invalid value: integer `{}`, expected i32", json.as_uint64()));
        else
            return type_error(json, "i32");
        if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
            return fail(fmt::format("invalid value: integer `{}`, expected i32", number));
        const auto value = static_cast<int>(number);
        repeated ? r.AddEnumValue(&message, &field, value) : r.SetEnumValue(&message, &field, value);
        return {};
    }
    case Field::CPPTYPE_MESSAGE: {
        pb::Message& nested = repeated ? *r.AddMessage(&message, &field) : *r.MutableMessage(&message, &field);
        if (is_timestamp(field))
            return read_timestamp(json, dynamic_cast<pb::Timestamp&>(nested));
        return read_object(json, nested);
    }
    default: return fail(fmt::format("field `{}` has a type the JSON form does not cover", field.name()));
    }
}

std::expected<void, JsonError> read_field(const JsonValue& json, pb::Message& message, const Field& field) {
    const pb::Reflection& r = *message.GetReflection();
    if (field.is_map()) {
        if (!json.is_object())
            return type_error(json, "a map");
        const Field& key = *field.message_type()->map_key();
        const Field& value = *field.message_type()->map_value();
        for (std::size_t i = 0; i < json.size(); ++i) {
            if (!json.items()[i].is_string())
                return type_error(json.items()[i], "a string");
            pb::Message& entry = *r.AddMessage(&message, &field);
            entry.GetReflection()->SetString(&entry, &key, json.keys()[i]);
            entry.GetReflection()->SetString(&entry, &value, json.items()[i].as_string());
        }
        return {};
    }
    if (field.is_repeated()) {
        if (!json.is_array())
            return type_error(json, "a sequence");
        for (const JsonValue& item : json.items())
            if (auto read = read_value(item, message, field); !read)
                return read;
        return {};
    }
    if (is_timestamp(field) && json.is_null()) {
        r.ClearField(&message, &field);
        return {};
    }
    return read_value(json, message, field);
}

std::expected<void, JsonError> read_object(const JsonValue& json, pb::Message& message) {
    const pb::Descriptor& type = *message.GetDescriptor();
    if (!json.is_object())
        return type_error(json, fmt::format("struct {}", type.name()));
    std::vector<bool> taken(static_cast<std::size_t>(type.field_count()), false);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const Field* field = type.FindFieldByName(json.keys()[i]);
        if (field == nullptr)
            continue;
        const auto index = static_cast<std::size_t>(field->index());
        if (taken[index])
            return fail(fmt::format("duplicate field `{}`", field->name()));
        taken[index] = true;
        if (auto read = read_field(json.items()[i], message, *field); !read)
            return read;
    }
    for (int i = 0; i < type.field_count(); ++i)
        if (!taken[static_cast<std::size_t>(i)] && !is_timestamp(*type.field(i)))
            return fail(fmt::format("missing field `{}`", type.field(i)->name()));
    return {};
}

// ---- text form ------------------------------------------------------------------

void append_message(std::string& out, const pb::Message& message);

void append_value(std::string& out, const pb::Message& message, const Field& field, int index) {
    const pb::Reflection& r = *message.GetReflection();
    const bool repeated = index >= 0;
    switch (field.cpp_type()) {
    case Field::CPPTYPE_DOUBLE:
        out += fmt::format("{}", repeated ? r.GetRepeatedDouble(message, &field, index) : r.GetDouble(message, &field));
        return;
    case Field::CPPTYPE_UINT32:
        out += fmt::format("{}", repeated ? r.GetRepeatedUInt32(message, &field, index) : r.GetUInt32(message, &field));
        return;
    case Field::CPPTYPE_UINT64:
        out += fmt::format("{}", repeated ? r.GetRepeatedUInt64(message, &field, index) : r.GetUInt64(message, &field));
        return;
    case Field::CPPTYPE_BOOL:
        out += (repeated ? r.GetRepeatedBool(message, &field, index) : r.GetBool(message, &field)) ? "true" : "false";
        return;
    case Field::CPPTYPE_STRING:
        out += fmt::format("{:?}", repeated ? r.GetRepeatedString(message, &field, index) : r.GetString(message, &field));
        return;
    case Field::CPPTYPE_ENUM: {
        const int number = repeated ? r.GetRepeatedEnumValue(message, &field, index) : r.GetEnumValue(message, &field);
        const pb::EnumValueDescriptor* value = field.enum_type()->FindValueByNumber(number);
        out += value != nullptr ? value_name(*value) : std::to_string(number);
        return;
    }
    case Field::CPPTYPE_MESSAGE:
        if (!repeated && field.has_presence() && !r.HasField(message, &field)) {
            out += "None";
            return;
        }
        if (!repeated && field.has_presence()) {
            out += "Some(";
            append_message(out, r.GetMessage(message, &field));
            out += ")";
            return;
        }
        append_message(out, repeated ? r.GetRepeatedMessage(message, &field, index) : r.GetMessage(message, &field));
        return;
    default: out += "?"; return;
    }
}

void append_message(std::string& out, const pb::Message& message) {
    const pb::Descriptor& type = *message.GetDescriptor();
    const pb::Reflection& r = *message.GetReflection();
    out += type.name();
    out += " { ";
    for (int i = 0; i < type.field_count(); ++i) {
        const Field& field = *type.field(i);
        if (i > 0)
            out += ", ";
        out += field.name();
        out += ": ";
        if (field.is_map()) {
            out += "{";
            for (int j = 0; j < r.FieldSize(message, &field); ++j) {
                const pb::Message& entry = r.GetRepeatedMessage(message, &field, j);
                const pb::Reflection& er = *entry.GetReflection();
                out += fmt::format("{}{:?}: {:?}", j > 0 ? ", " : "", er.GetString(entry, field.message_type()->map_key()),
                                   er.GetString(entry, field.message_type()->map_value()));
            }
            out += "}";
        } else if (field.is_repeated()) {
            out += "[";
            for (int j = 0; j < r.FieldSize(message, &field); ++j) {
                if (j > 0)
                    out += ", ";
                append_value(out, message, field, j);
            }
            out += "]";
        } else {
            append_value(out, message, field, -1);
        }
    }
    out += " }";
}

// ---- negative zero ----------------------------------------------------------------
// A double is compared with its default as a number: -0.0 is the default and
// is not written (protobuf's own encoder compares the bits).

bool has_negative_zero(const pb::Message& message) {
    const pb::Descriptor& type = *message.GetDescriptor();
    const pb::Reflection& r = *message.GetReflection();
    for (int i = 0; i < type.field_count(); ++i) {
        const Field& field = *type.field(i);
        if (field.cpp_type() == Field::CPPTYPE_DOUBLE && !field.is_repeated()) {
            const double value = r.GetDouble(message, &field);
            if (value == 0.0 && std::signbit(value))
                return true;
        } else if (field.cpp_type() == Field::CPPTYPE_MESSAGE && !field.is_map()) {
            if (field.is_repeated()) {
                for (int j = 0; j < r.FieldSize(message, &field); ++j)
                    if (has_negative_zero(r.GetRepeatedMessage(message, &field, j)))
                        return true;
            } else if (r.HasField(message, &field) && has_negative_zero(r.GetMessage(message, &field))) {
                return true;
            }
        }
    }
    return false;
}

void clear_negative_zeros(pb::Message& message) {
    const pb::Descriptor& type = *message.GetDescriptor();
    const pb::Reflection& r = *message.GetReflection();
    for (int i = 0; i < type.field_count(); ++i) {
        const Field& field = *type.field(i);
        if (field.cpp_type() == Field::CPPTYPE_DOUBLE && !field.is_repeated()) {
            if (r.GetDouble(message, &field) == 0.0)
                r.SetDouble(&message, &field, 0.0);
        } else if (field.cpp_type() == Field::CPPTYPE_MESSAGE && !field.is_map()) {
            if (field.is_repeated()) {
                for (int j = 0; j < r.FieldSize(message, &field); ++j)
                    clear_negative_zeros(*r.MutableRepeatedMessage(&message, &field, j));
            } else if (r.HasField(message, &field)) {
                clear_negative_zeros(*r.MutableMessage(&message, &field));
            }
        }
    }
}

// ---- registration -----------------------------------------------------------------

// X(message name), in registration order.
#define VX_MARKET_COLLECTOR_REGISTERED_TYPES(X)                                                                      \
    X(Candle) X(Trade) X(OrderBook) X(AggregatedOrderBook) X(Level) X(CandleSubscription) X(OrderBookSubscription) \
        X(TradeSubscription) X(AggregatedOrderBookSubscription)

template <typename T>
struct TypeTexts;
#define VX_MARKET_COLLECTOR_TYPE_TEXTS(Name)                                                             \
    template <>                                                                                          \
    struct TypeTexts<services::Name> {                                                                   \
        static constexpr std::string_view name = #Name;                                                  \
        static constexpr std::string_view type_url = "type.googleapis.com/vx.market_collector.services." #Name; \
    };
VX_MARKET_COLLECTOR_REGISTERED_TYPES(VX_MARKET_COLLECTOR_TYPE_TEXTS)
#undef VX_MARKET_COLLECTOR_TYPE_TEXTS

template <typename T>
class Registered final : public RegisteredMessage {
public:
    explicit Registered(T value) : value_(std::move(value)) {}

    const pb::Message& message() const noexcept override { return value_; }
    pb::Message& message() noexcept override { return value_; }
    std::string debug_string() const override { return protos::debug_string(value_); }
    std::expected<void, JsonError> write_json_members(JsonWriter& writer) const override {
        return protos::write_json_members(value_, writer);
    }

    std::string_view proto_name() const noexcept override { return TypeTexts<T>::name; }
    std::string_view proto_package() const noexcept override { return kPackage; }
    std::string_view any_type_url() const noexcept override { return TypeTexts<T>::type_url; }
    std::string_view json_type_tag() const noexcept override { return TypeTexts<T>::type_url; }

    static std::expected<std::unique_ptr<RegisteredMessage>, DecodeError> decode(std::span<const std::uint8_t> bytes) {
        auto message = vxapi_management::decode<T>(bytes);
        if (!message)
            return std::unexpected(std::move(message.error()));
        return std::make_unique<Registered<T>>(std::move(*message));
    }
    static std::expected<std::unique_ptr<RegisteredMessage>, JsonError> read(const JsonValue& object) {
        T message;
        if (auto read = protos::read_json(object, message); !read)
            return std::unexpected(std::move(read.error()));
        return std::make_unique<Registered<T>>(std::move(message));
    }

    std::expected<std::unique_ptr<RegisteredMessage>, DecodeError> decode_new(std::vector<std::uint8_t> bytes) const override {
        return decode(bytes);
    }
    std::expected<std::vector<std::uint8_t>, vxapi_management::EncodeError> encode_to_bytes() const override {
        return protos::encode(value_);
    }

private:
    T value_;
};

template <typename T>
struct Records {
    static inline vxapi_management::registry::UrlDecoderRecord decoder{TypeTexts<T>::type_url, &Registered<T>::decode};
    static inline vxapi_management::registry::TagReaderRecord reader{TypeTexts<T>::type_url, &Registered<T>::read};
};

bool register_types() noexcept {
#define VX_MARKET_COLLECTOR_REGISTER(Name)                                          \
    vxapi_management::registry::register_decoder(Records<services::Name>::decoder); \
    vxapi_management::registry::register_reader(Records<services::Name>::reader);
    VX_MARKET_COLLECTOR_REGISTERED_TYPES(VX_MARKET_COLLECTOR_REGISTER)
#undef VX_MARKET_COLLECTOR_REGISTER
    return true;
}

[[maybe_unused]] const bool g_registered_at_load = ensure_registered();

} // namespace

std::string debug_string(const pb::Message& message) {
    std::string out;
    append_message(out, message);
    return out;
}

std::expected<void, JsonError> write_json_members(const pb::Message& message, JsonWriter& writer) {
    const pb::Descriptor& type = *message.GetDescriptor();
    for (int i = 0; i < type.field_count(); ++i) {
        writer.key(type.field(i)->name());
        if (auto written = write_field(message, *type.field(i), writer); !written)
            return written;
    }
    return {};
}

std::expected<std::string, JsonError> to_json(const pb::Message& message) {
    JsonWriter writer;
    if (auto written = write_object(message, writer); !written)
        return std::unexpected(std::move(written.error()));
    return std::move(writer).take();
}

std::expected<void, JsonError> read_json(const JsonValue& object, pb::Message& message) {
    return read_object(object, message);
}

std::vector<std::uint8_t> encode(const pb::Message& message) {
    std::vector<std::uint8_t> bytes;
    if (has_negative_zero(message)) {
        std::unique_ptr<pb::Message> copy(message.New());
        copy->CopyFrom(message);
        clear_negative_zeros(*copy);
        bytes.reserve(copy->ByteSizeLong());
        vxapi_management::encode(*copy, bytes);
        return bytes;
    }
    bytes.reserve(message.ByteSizeLong());
    vxapi_management::encode(message, bytes);
    return bytes;
}

std::span<const std::string_view> registered_type_urls() noexcept {
#define VX_MARKET_COLLECTOR_URL(Name) TypeTexts<services::Name>::type_url,
    static constexpr std::string_view kUrls[] = {VX_MARKET_COLLECTOR_REGISTERED_TYPES(VX_MARKET_COLLECTOR_URL)};
#undef VX_MARKET_COLLECTOR_URL
    return kUrls;
}

std::unique_ptr<RegisteredMessage> make_registered(const pb::Message& message) {
#define VX_MARKET_COLLECTOR_MAKE(Name)                                         \
    if (const auto* typed = dynamic_cast<const services::Name*>(&message))     \
        return std::make_unique<Registered<services::Name>>(*typed);
    VX_MARKET_COLLECTOR_REGISTERED_TYPES(VX_MARKET_COLLECTOR_MAKE)
#undef VX_MARKET_COLLECTOR_MAKE
    return nullptr;
}

bool ensure_registered() noexcept {
    static const bool done = register_types();
    return done;
}

} // namespace market_collector::grpc::protos
