#pragma once

// Process-wide registries of message types, for protobuf Any values: the
// decoder registry (type URL -> protobuf decoder) and the JSON-reader registry
// (type tag -> reader of the message's JSON object form). Records are static,
// linked in once at load with a compare-and-swap and never removed, so lookups
// take no lock. The management types register themselves (registered.hpp);
// other packages may link their own static records in the same way.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/any.pb.h>

#include "vxapi_management/json_error.hpp"
#include "vxapi_management/wire.hpp"

namespace google::protobuf {
class Message;
} // namespace google::protobuf

namespace vxapi_management {
class JsonValue;
class JsonWriter;
} // namespace vxapi_management

namespace vxapi_management::registry {

inline constexpr std::string_view kTypeUrlPrefix = "type.googleapis.com/";

// A message of a registered type, used by pointer; objects made by a decoder
// or reader are owned by the caller.
class RegisteredMessage {
public:
    virtual ~RegisteredMessage() = default;

    // The protobuf message itself, and the usual operations on it.
    virtual const google::protobuf::Message& message() const noexcept = 0;
    virtual google::protobuf::Message& message() noexcept = 0;
    // The package's text form (the management one unless a package has its own).
    virtual std::string debug_string() const;
    std::size_t encoded_len() const;
    void clear();

    // Recovers the concrete message type.
    template <typename T>
    T* downcast() noexcept {
        return dynamic_cast<T*>(&message());
    }
    template <typename T>
    const T* downcast() const noexcept {
        return dynamic_cast<const T*>(&message());
    }

    // The JSON object form (json_form.hpp for the management types; another
    // package's types write their own members).
    std::expected<void, JsonError> write_json(JsonWriter& writer) const;
    virtual std::expected<void, JsonError> write_json_members(JsonWriter& writer) const;

    // Static texts: "GetSecretsByUserResponse", "vx.management.services", the
    // type URL; the type tag is the very same text as the type URL.
    virtual std::string_view proto_name() const noexcept = 0;
    virtual std::string_view proto_package() const noexcept = 0;
    virtual std::string_view any_type_url() const noexcept = 0;
    virtual std::string_view json_type_tag() const noexcept = 0;

    // A new message of this type decoded from bytes; the receiver is not read.
    virtual std::expected<std::unique_ptr<RegisteredMessage>, DecodeError>
    decode_new(std::vector<std::uint8_t> bytes) const = 0;
    virtual std::expected<std::vector<std::uint8_t>, EncodeError> encode_to_bytes() const = 0;
};

using DecodeFn = std::expected<std::unique_ptr<RegisteredMessage>, DecodeError> (*)(std::span<const std::uint8_t>);
// Reads the members of one JSON object (a "@type" member among them is ignored).
using ReadFn = std::expected<std::unique_ptr<RegisteredMessage>, JsonError> (*)(const JsonValue& object);

struct UrlDecoderRecord {
    std::string_view type_url;
    DecodeFn decode;
    const UrlDecoderRecord* next = nullptr; // the record registered before this one
};

struct TagReaderRecord {
    std::string_view tag;
    ReadFn read;
    const TagReaderRecord* next = nullptr;
};

// Links a record of static storage duration in; safe from any thread.
void register_decoder(UrlDecoderRecord& record) noexcept;
void register_reader(TagReaderRecord& record) noexcept;

// Newest first.
const UrlDecoderRecord* decoder_registry_head() noexcept;
const TagReaderRecord* reader_registry_head() noexcept;

// Exact match on the whole type URL; none when no record carries it.
DecodeFn find_decoder(std::string_view type_url) noexcept;

struct ReaderLookup {
    enum class Result { Found, Ambiguous, Unknown };
    Result result;
    ReadFn read;                         // set when Found
    std::span<const std::string_view> tags; // every registered tag, sorted, for error reports
};
ReaderLookup find_reader(std::string_view tag);

class AnyError {
public:
    explicit AnyError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const std::string& to_string() const noexcept { return message_; }

private:
    std::string message_;
};

// The message an Any carries, decoded by its type URL.
std::expected<std::unique_ptr<RegisteredMessage>, AnyError> unpack_any(const google::protobuf::Any& any);
// protobuf's JSON mapping of Any: {"@type": tag, ...members}. An Any that no
// registered decoder takes is written as {"@type": url, "value": base64}.
std::expected<void, AnyError> write_any_json(const google::protobuf::Any& any, JsonWriter& writer);
std::expected<google::protobuf::Any, AnyError> read_any_json(const JsonValue& object);

} // namespace vxapi_management::registry
