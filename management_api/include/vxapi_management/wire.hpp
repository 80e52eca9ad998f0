#pragma once

// Protobuf encoding and the strict decoding the management API expects:
// malformed keys and varints, a wire type that does not match the declared
// field, lengths past the end and nesting deeper than 100 messages are errors;
// unknown fields are skipped and dropped (not kept for re-encoding).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace google::protobuf {
class Message;
} // namespace google::protobuf

namespace vxapi_management {

// Levels of nested messages allowed below the top-level one.
inline constexpr int kNestingBudget = 100;

class DecodeError {
public:
    explicit DecodeError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const std::string& to_string() const noexcept { return message_; }

private:
    std::string message_;
};

// Only raised when the encoding cannot fit what a byte vector may hold.
struct EncodeError {
    std::size_t required;
    std::size_t remaining;
    std::string to_string() const;
};

// Merges bytes into message, which should be default-constructed for a plain
// decode. On error message holds an unspecified partial state; discard it.
std::expected<void, DecodeError> merge_from_bytes(google::protobuf::Message& message,
                                                  std::span<const std::uint8_t> bytes);

template <typename T>
std::expected<T, DecodeError> decode(std::span<const std::uint8_t> bytes) {
    T message;
    if (auto merged = merge_from_bytes(message, bytes); !merged)
        return std::unexpected(std::move(merged.error()));
    return message;
}

// Appends the encoding (fields in number order, defaults omitted).
void encode(const google::protobuf::Message& message, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> encode(const google::protobuf::Message& message);
std::size_t encoded_len(const google::protobuf::Message& message);

} // namespace vxapi_management

template <>
struct fmt::formatter<vxapi_management::DecodeError> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const vxapi_management::DecodeError& error, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
