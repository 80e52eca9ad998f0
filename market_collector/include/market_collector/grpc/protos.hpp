#pragma once

// The collector's protobuf message set (vx.market_collector.services, from
// proto/vx/market_collector/services.proto): candles, trades, order books,
// aggregated order books, levels and one subscription request per stream
// kind. Nothing in the engine sends or receives them; they carry their
// protobuf encoding, a JSON form, a text form, and an entry in the protobuf
// Any registries (vxapi_management/registry.hpp) for each top-level message.
//
// The JSON form is not protobuf's JSON mapping: snake-case keys in field
// order, every field written, integers and enum numbers as JSON integers,
// Timestamps as RFC 3339 text (null when absent). Reading wants every field
// but the Timestamps, refuses a key given twice and skips unknown keys.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vx/market_collector/services.pb.h"
#include "vxapi_management/json_error.hpp"
#include "vxapi_management/json_form.hpp"
#include "vxapi_management/json_value.hpp"
#include "vxapi_management/registry.hpp"
#include "vxapi_management/wire.hpp"

namespace market_collector::grpc::protos {

namespace services = ::vx::market_collector::services;
using vxapi_management::DecodeError;
using vxapi_management::JsonError;
using vxapi_management::JsonValue;
using vxapi_management::JsonWriter;

inline constexpr std::string_view kPackage = "vx.market_collector.services";

// "Candle { start_time: None, open: 1.5, ..., exchange: BybitLinear }": the
// message name, then each field in number order; an enum value by its name
// ("BybitLinear", "Add"), or its number when it has none.
std::string debug_string(const google::protobuf::Message& message);

std::expected<void, JsonError> write_json_members(const google::protobuf::Message& message, JsonWriter& writer);
std::expected<std::string, JsonError> to_json(const google::protobuf::Message& message);
// Reads an object into a default-constructed message; on error the message
// holds a partial state to discard.
std::expected<void, JsonError> read_json(const JsonValue& object, google::protobuf::Message& message);

template <typename T>
std::expected<T, JsonError> from_json(std::string_view text) {
    auto value = vxapi_management::parse_json(text);
    if (!value)
        return std::unexpected(std::move(value.error()));
    T message;
    if (auto read = protos::read_json(*value, message); !read)
        return std::unexpected(std::move(read.error()));
    return message;
}

// The encoding, allocated once at its exact length.
std::vector<std::uint8_t> encode(const google::protobuf::Message& message);
template <typename T>
std::expected<T, DecodeError> decode(std::span<const std::uint8_t> bytes) {
    return vxapi_management::decode<T>(bytes);
}

// The type URLs of the nine registered messages, in registration order.
std::span<const std::string_view> registered_type_urls() noexcept;
// A registered message holding `message`; null for a type that is not one
// of the nine (nested messages are not registered).
std::unique_ptr<vxapi_management::registry::RegisteredMessage> make_registered(const google::protobuf::Message& message);

// Makes sure the registrations of this package ran (they run when the
// library is loaded; calling this keeps the unit linked in).
bool ensure_registered() noexcept;

} // namespace market_collector::grpc::protos
