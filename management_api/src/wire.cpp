#include "vxapi_management/wire.hpp"

#include <limits>
#include <string_view>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>

#include "vx_core/utils/utf8.hpp"

namespace vxapi_management {
namespace {

namespace pb = google::protobuf;

enum WireType : std::uint32_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, StartGroup = 3, EndGroup = 4, Fixed32 = 5 };

std::string_view wire_type_name(std::uint32_t wire_type) {
    switch (wire_type) {
    case Varint: return "Varint";
    case Fixed64: return "SixtyFourBit";
    case LengthDelimited: return "LengthDelimited";
    case StartGroup: return "StartGroup";
    case EndGroup: return "EndGroup";
    case Fixed32: return "ThirtyTwoBit";
    default: return "Invalid";
    }
}

std::uint32_t wire_type_of(const pb::FieldDescriptor& field) {
    switch (field.type()) {
    case pb::FieldDescriptor::TYPE_DOUBLE:
    case pb::FieldDescriptor::TYPE_FIXED64:
    case pb::FieldDescriptor::TYPE_SFIXED64: return Fixed64;
    case pb::FieldDescriptor::TYPE_FLOAT:
    case pb::FieldDescriptor::TYPE_FIXED32:
    case pb::FieldDescriptor::TYPE_SFIXED32: return Fixed32;
    case pb::FieldDescriptor::TYPE_STRING:
    case pb::FieldDescriptor::TYPE_BYTES:
    case pb::FieldDescriptor::TYPE_MESSAGE: return LengthDelimited;
    case pb::FieldDescriptor::TYPE_GROUP: return StartGroup;
    default: return Varint;
    }
}

// Walks the encoding against the schema before protobuf parses it: protobuf
// would keep a field with the wrong wire type as an unknown field instead of
// failing, and its depth accounting differs from the budget we promise.
class Validator {
public:
    explicit Validator(const std::uint8_t* begin) : pos_(begin) {}

    std::expected<void, DecodeError> message(const pb::Descriptor& type, const std::uint8_t* end, int depth) {
        while (pos_ < end) {
            std::uint64_t key = 0;
            if (!varint(key, end))
                return fail(type, nullptr, "invalid varint");
            if (key > std::numeric_limits<std::uint32_t>::max())
                return fail(type, nullptr, fmt::format("invalid key value: {}", key));
            const auto wire_type = static_cast<std::uint32_t>(key & 7);
            const auto number = static_cast<int>(key >> 3);
            if (wire_type > Fixed32)
                return fail(type, nullptr, fmt::format("invalid wire type value: {}", wire_type));
            if (number == 0)
                return fail(type, nullptr, "invalid tag value: 0");

            const pb::FieldDescriptor* field = type.FindFieldByNumber(number);
            if (field == nullptr) {
                if (auto skipped = skip(type, wire_type, number, end, depth); !skipped)
                    return skipped;
                continue;
            }
            const std::uint32_t expected = wire_type_of(*field);
            const bool packed = field->is_repeated() && field->is_packable() && wire_type == LengthDelimited;
            if (wire_type != expected && !packed)
                return fail(type, field,
                            fmt::format("invalid wire type: {} (expected {})", wire_type_name(wire_type),
                                        wire_type_name(expected)));
            if (field->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
                const std::uint8_t* nested_end = nullptr;
                if (!length(nested_end, end))
                    return fail(type, field, "buffer underflow");
                if (depth + 1 > kNestingBudget)
                    return fail(type, field, "recursion limit reached");
                if (auto nested = message(*field->message_type(), nested_end, depth + 1); !nested)
                    return nested;
                continue;
            }
            if (field->type() == pb::FieldDescriptor::TYPE_STRING) {
                const std::uint8_t* text_end = nullptr;
                if (!length(text_end, end))
                    return fail(type, field, "buffer underflow");
                // Checked here rather than left to protobuf, which would also print a
                // line to stderr for every bad string.
                const std::string_view text(reinterpret_cast<const char*>(pos_),
                                            static_cast<std::size_t>(text_end - pos_));
                if (!vx_core::utils::is_valid_utf8(text))
                    return fail(type, field, "invalid string value: data is not UTF-8 encoded");
                pos_ = text_end;
                continue;
            }
            if (auto skipped = skip(type, wire_type, number, end, depth); !skipped)
                return skipped;
        }
        if (pos_ != end)
            return fail(type, nullptr, "buffer underflow");
        return {};
    }

private:
    bool varint(std::uint64_t& value, const std::uint8_t* end) {
        value = 0;
        for (int i = 0; i < 10; ++i) {
            if (pos_ >= end)
                return false;
            const std::uint8_t byte = *pos_++;
            if (i == 9 && byte > 1)
                return false; // more than 64 bits
            value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }

    bool length(const std::uint8_t*& nested_end, const std::uint8_t* end) {
        std::uint64_t len = 0;
        if (!varint(len, end) || len > static_cast<std::uint64_t>(end - pos_))
            return false;
        nested_end = pos_ + len;
        return true;
    }

    std::expected<void, DecodeError> skip(const pb::Descriptor& type, std::uint32_t wire_type, int number,
                                          const std::uint8_t* end, int depth) {
        std::uint64_t ignored = 0;
        switch (wire_type) {
        case Varint:
            if (!varint(ignored, end))
                return fail(type, nullptr, "invalid varint");
            return {};
        case Fixed64:
        case Fixed32: {
            const std::ptrdiff_t width = wire_type == Fixed64 ? 8 : 4;
            if (end - pos_ < width)
                return fail(type, nullptr, "buffer underflow");
            pos_ += width;
            return {};
        }
        case LengthDelimited: {
            const std::uint8_t* skipped_end = nullptr;
            if (!length(skipped_end, end))
                return fail(type, nullptr, "buffer underflow");
            pos_ = skipped_end;
            return {};
        }
        case StartGroup: {
            if (depth + 1 > kNestingBudget)
                return fail(type, nullptr, "recursion limit reached");
            while (true) {
                std::uint64_t key = 0;
                if (!varint(key, end))
                    return fail(type, nullptr, "unexpected end of group");
                const auto inner_type = static_cast<std::uint32_t>(key & 7);
                const auto inner_number = static_cast<int>(key >> 3);
                if (inner_type > Fixed32 || inner_number == 0)
                    return fail(type, nullptr, "invalid key in group");
                if (inner_type == EndGroup) {
                    if (inner_number != number)
                        return fail(type, nullptr, "unexpected end group tag");
                    return {};
                }
                if (auto inner = skip(type, inner_type, inner_number, end, depth + 1); !inner)
                    return inner;
            }
        }
        default: return fail(type, nullptr, "unexpected end group tag");
        }
    }

    static std::unexpected<DecodeError> fail(const pb::Descriptor& type, const pb::FieldDescriptor* field,
                                             std::string_view reason) {
        if (field != nullptr)
            return std::unexpected(DecodeError(fmt::format("failed to decode Protobuf message: {}.{}: {}",
                                                           type.name(), field->name(), reason)));
        return std::unexpected(
            DecodeError(fmt::format("failed to decode Protobuf message: {}: {}", type.name(), reason)));
    }

    const std::uint8_t* pos_;
};

} // namespace

std::string EncodeError::to_string() const {
    return fmt::format("failed to encode Protobuf message; insufficient buffer capacity (required: {}, remaining: {})",
                       required, remaining);
}

std::expected<void, DecodeError> merge_from_bytes(pb::Message& message, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return std::unexpected(DecodeError("failed to decode Protobuf message: input too large"));
    Validator validator(bytes.data());
    if (auto valid = validator.message(*message.GetDescriptor(), bytes.data() + bytes.size(), 0); !valid)
        return valid;

    pb::io::CodedInputStream input(bytes.data(), static_cast<int>(bytes.size()));
    // The validator enforced the budget; give protobuf's own counter headroom.
    input.SetRecursionLimit(kNestingBudget * 2 + 8);
    if (!message.MergeFromCodedStream(&input) || !input.ConsumedEntireMessage())
        return std::unexpected(DecodeError(fmt::format(
            "failed to decode Protobuf message: {}: invalid data (for instance a string that is not UTF-8)",
            message.GetDescriptor()->name())));
    message.DiscardUnknownFields();
    return {};
}

void encode(const pb::Message& message, std::vector<std::uint8_t>& out) {
    const std::size_t size = message.ByteSizeLong();
    if (size == 0)
        return;
    const std::size_t old = out.size();
    out.resize(old + size);
    message.SerializeWithCachedSizesToArray(out.data() + old);
}

std::vector<std::uint8_t> encode(const pb::Message& message) {
    std::vector<std::uint8_t> out;
    encode(message, out);
    return out;
}

std::size_t encoded_len(const pb::Message& message) { return message.ByteSizeLong(); }

} // namespace vxapi_management
