#include "vxapi_management/registry.hpp"

#include <algorithm>
#include <atomic>
#include <map>

#include <fmt/format.h>

#include "vxapi_management/registered.hpp"

namespace vxapi_management::registry {
namespace {

std::atomic<const UrlDecoderRecord*> g_decoders{nullptr};
std::atomic<const TagReaderRecord*> g_readers{nullptr};

template <typename T>
struct Records {
    static inline UrlDecoderRecord decoder{TypeTexts<T>::type_url, &Registered<T>::decode};
    static inline TagReaderRecord reader{TypeTexts<T>::type_url, &Registered<T>::read};
};

bool register_management_types() noexcept {
#define VXAPI_MANAGEMENT_REGISTER(ns, package_text, Name)   \
    register_decoder(Records<ns::Name>::decoder);           \
    register_reader(Records<ns::Name>::reader);
    VXAPI_MANAGEMENT_REGISTERED_TYPES(VXAPI_MANAGEMENT_REGISTER)
#undef VXAPI_MANAGEMENT_REGISTER
    return true;
}

// Runs once, at load through the initializer below, or at the first lookup if
// another unit's static initializer gets there first.
bool ensure_registered() noexcept {
    static const bool done = register_management_types();
    return done;
}

[[maybe_unused]] const bool g_registered_at_load = ensure_registered();

template <typename Record>
void link(std::atomic<const Record*>& head, Record& record) noexcept {
    const Record* expected = head.load(std::memory_order_relaxed);
    do {
        record.next = expected;
    } while (!head.compare_exchange_weak(expected, &record, std::memory_order_release, std::memory_order_relaxed));
}

struct TagReaderIndex {
    // nullptr marks a tag registered more than once.
    std::map<std::string_view, ReadFn, std::less<>> readers;
    std::vector<std::string_view> tags;
};

std::atomic<const TagReaderIndex*> g_index{nullptr};

const TagReaderIndex& index() {
    if (const TagReaderIndex* built = g_index.load(std::memory_order_acquire))
        return *built;
    auto fresh = std::make_unique<TagReaderIndex>();
    for (const TagReaderRecord* r = reader_registry_head(); r != nullptr; r = r->next) {
        auto [it, inserted] = fresh->readers.emplace(r->tag, r->read);
        if (!inserted)
            it->second = nullptr;
        fresh->tags.push_back(r->tag);
    }
    std::sort(fresh->tags.begin(), fresh->tags.end());
    const TagReaderIndex* expected = nullptr;
    if (g_index.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *fresh.release(); // lives for the rest of the process
    return *expected;
}

std::string base64(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                       std::uint8_t(bytes[i + 2]);
        out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], kAlphabet[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
    }
    return out;
}

std::span<const std::uint8_t> bytes_of(const std::string& value) {
    return {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()};
}

} // namespace

std::string RegisteredMessage::debug_string() const { return vxapi_management::debug_string(message()); }
std::size_t RegisteredMessage::encoded_len() const { return vxapi_management::encoded_len(message()); }
void RegisteredMessage::clear() { message().Clear(); }

std::expected<void, JsonError> RegisteredMessage::write_json(JsonWriter& writer) const {
    writer.begin_object();
    if (auto written = write_json_members(writer); !written)
        return written;
    writer.end_object();
    return {};
}

std::expected<void, JsonError> RegisteredMessage::write_json_members(JsonWriter& writer) const {
    return vxapi_management::write_json_members(message(), writer);
}

void register_decoder(UrlDecoderRecord& record) noexcept { link(g_decoders, record); }
void register_reader(TagReaderRecord& record) noexcept { link(g_readers, record); }

const UrlDecoderRecord* decoder_registry_head() noexcept {
    ensure_registered();
    return g_decoders.load(std::memory_order_acquire);
}

const TagReaderRecord* reader_registry_head() noexcept {
    ensure_registered();
    return g_readers.load(std::memory_order_acquire);
}

DecodeFn find_decoder(std::string_view type_url) noexcept {
    for (const UrlDecoderRecord* r = decoder_registry_head(); r != nullptr; r = r->next)
        if (r->type_url.size() == type_url.size() && r->type_url == type_url)
            return r->decode;
    return nullptr;
}

ReaderLookup find_reader(std::string_view tag) {
    const TagReaderIndex& idx = index();
    const auto it = idx.readers.find(tag);
    if (it == idx.readers.end())
        return {ReaderLookup::Result::Unknown, nullptr, idx.tags};
    if (it->second == nullptr)
        return {ReaderLookup::Result::Ambiguous, nullptr, idx.tags};
    return {ReaderLookup::Result::Found, it->second, idx.tags};
}

std::expected<std::unique_ptr<RegisteredMessage>, AnyError> unpack_any(const google::protobuf::Any& any) {
    const DecodeFn decode = find_decoder(any.type_url());
    if (decode == nullptr)
        return std::unexpected(AnyError(fmt::format("no decoder registered for type URL `{}`", any.type_url())));
    auto message = decode(bytes_of(any.value()));
    if (!message)
        return std::unexpected(
            AnyError(fmt::format("failed to decode Any of type `{}`: {}", any.type_url(), message.error().message())));
    return std::move(*message);
}

std::expected<void, AnyError> write_any_json(const google::protobuf::Any& any, JsonWriter& writer) {
    std::unique_ptr<RegisteredMessage> message;
    if (const DecodeFn decode = find_decoder(any.type_url()))
        if (auto decoded = decode(bytes_of(any.value())))
            message = std::move(*decoded);
    writer.begin_object();
    if (!message) {
        writer.key("@type");
        writer.string(any.type_url());
        writer.key("value");
        writer.string(base64(any.value()));
        writer.end_object();
        return {};
    }
    writer.key("@type");
    writer.string(message->json_type_tag());
    if (auto written = message->write_json_members(writer); !written)
        return std::unexpected(AnyError(written.error().message()));
    writer.end_object();
    return {};
}

std::expected<google::protobuf::Any, AnyError> read_any_json(const JsonValue& object) {
    if (!object.is_object())
        return std::unexpected(AnyError(fmt::format("invalid type: {}, expected an Any object", object.kind_name())));
    const JsonValue* type = nullptr;
    for (std::size_t i = 0; i < object.size(); ++i) {
        if (object.keys()[i] != "@type")
            continue;
        if (type != nullptr)
            return std::unexpected(AnyError("duplicate field `@type`"));
        type = &object.items()[i];
    }
    if (type == nullptr)
        return std::unexpected(AnyError("missing field `@type`"));
    if (!type->is_string())
        return std::unexpected(AnyError(fmt::format("invalid type: {}, expected a type tag", type->kind_name())));

    const ReaderLookup lookup = find_reader(type->as_string());
    if (lookup.result == ReaderLookup::Result::Ambiguous)
        return std::unexpected(AnyError(fmt::format("ambiguous type tag `{}`: registered more than once", type->as_string())));
    if (lookup.result == ReaderLookup::Result::Unknown)
        return std::unexpected(AnyError(fmt::format("unknown type tag `{}`, expected one of `{}`", type->as_string(),
                                                    fmt::join(lookup.tags, "`, `"))));
    auto message = lookup.read(object);
    if (!message)
        return std::unexpected(AnyError(message.error().message()));
    auto bytes = (*message)->encode_to_bytes();
    if (!bytes)
        return std::unexpected(AnyError(bytes.error().to_string()));
    google::protobuf::Any any;
    any.set_type_url(std::string((*message)->any_type_url()));
    any.set_value(std::string(bytes->begin(), bytes->end()));
    return any;
}

} // namespace vxapi_management::registry
