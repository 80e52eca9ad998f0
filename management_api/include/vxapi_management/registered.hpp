#pragma once

// The 40 top-level management messages as registered types. Each is entered
// into both registries (registry.hpp) when the library loads; the nested
// Bot.Parameters, Bot.Version and CreateSecretRequest.StoredSecret are not.

#include <memory>
#include <string_view>
#include <utility>

#include "vxapi_management/debug_text.hpp"
#include "vxapi_management/json_form.hpp"
#include "vxapi_management/json_value.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_management/registry.hpp"
#include "vxapi_management/wire.hpp"

// X(C++ namespace, package text, message name), in registration order.
#define VXAPI_MANAGEMENT_REGISTERED_TYPES(X)                                   \
    X(::vx::management::models, "vx.management.models", UserCredentials)     \
    X(::vx::management::models, "vx.management.models", User)                \
    X(::vx::management::models, "vx.management.models", Bot)                 \
    X(::vx::management::models, "vx.management.models", Secret)              \
    X(::vx::management::models, "vx.management.models", SecretWithValue)     \
    X(::vx::management::models, "vx.management.models", SecretNameWithUserCredentials) \
    X(::vx::management::services, "vx.management.services", CreateUserRequest)         \
    X(::vx::management::services, "vx.management.services", CreateUserResponse)        \
    X(::vx::management::services, "vx.management.services", GetUserRequest)           \
    X(::vx::management::services, "vx.management.services", GetUserResponse)          \
    X(::vx::management::services, "vx.management.services", GetUsersByBotRequest)     \
    X(::vx::management::services, "vx.management.services", GetUsersByBotResponse)    \
    X(::vx::management::services, "vx.management.services", DeleteUserRequest)        \
    X(::vx::management::services, "vx.management.services", DeleteUserResponse)       \
    X(::vx::management::services, "vx.management.services", CreateBotRequest)         \
    X(::vx::management::services, "vx.management.services", CreateBotResponse)        \
    X(::vx::management::services, "vx.management.services", AddParameterRequest)      \
    X(::vx::management::services, "vx.management.services", AddParameterResponse)     \
    X(::vx::management::services, "vx.management.services", RemoveParameterRequest)   \
    X(::vx::management::services, "vx.management.services", RemoveParameterResponse)  \
    X(::vx::management::services, "vx.management.services", SetActiveParameterRequest) \
    X(::vx::management::services, "vx.management.services", SetActiveParameterResponse) \
    X(::vx::management::services, "vx.management.services", GetBotRequest)            \
    X(::vx::management::services, "vx.management.services", GetBotResponse)           \
    X(::vx::management::services, "vx.management.services", GetBotsByUserRequest)     \
    X(::vx::management::services, "vx.management.services", GetBotsByUserResponse)    \
    X(::vx::management::services, "vx.management.services", AssociateUsersRequest)    \
    X(::vx::management::services, "vx.management.services", AssociateUsersResponse)   \
    X(::vx::management::services, "vx.management.services", DeleteBotRequest)         \
    X(::vx::management::services, "vx.management.services", DeleteBotResponse)        \
    X(::vx::management::services, "vx.management.services", CreateSecretRequest)      \
    X(::vx::management::services, "vx.management.services", CreateSecretResponse)     \
    X(::vx::management::services, "vx.management.services", DeleteSecretRequest)      \
    X(::vx::management::services, "vx.management.services", DeleteSecretResponse)     \
    X(::vx::management::services, "vx.management.services", AssociateSecretsByBotRequest) \
    X(::vx::management::services, "vx.management.services", AssociateSecretsByBotResponse) \
    X(::vx::management::services, "vx.management.services", GetSecretsByUserRequest)  \
    X(::vx::management::services, "vx.management.services", GetSecretsByUserResponse) \
    X(::vx::management::services, "vx.management.services", GetSecretsByBotRequest)   \
    X(::vx::management::services, "vx.management.services", GetSecretsByBotResponse)

namespace vxapi_management::registry {

template <typename T>
struct TypeTexts; // defined for registered types only

#define VXAPI_MANAGEMENT_TYPE_TEXTS(ns, package_text, Name)                                  \
    template <>                                                                              \
    struct TypeTexts<ns::Name> {                                                             \
        static constexpr std::string_view name = #Name;                                      \
        static constexpr std::string_view package = package_text;                            \
        static constexpr std::string_view type_url = "type.googleapis.com/" package_text "." #Name; \
    };
VXAPI_MANAGEMENT_REGISTERED_TYPES(VXAPI_MANAGEMENT_TYPE_TEXTS)
#undef VXAPI_MANAGEMENT_TYPE_TEXTS

inline constexpr std::size_t kManagementTypeCount = 40;

template <typename T>
class Registered final : public RegisteredMessage {
public:
    Registered() = default;
    explicit Registered(T value) : value_(std::move(value)) {}

    T& value() noexcept { return value_; }
    const T& value() const noexcept { return value_; }

    const google::protobuf::Message& message() const noexcept override { return value_; }
    google::protobuf::Message& message() noexcept override { return value_; }

    std::string_view proto_name() const noexcept override { return TypeTexts<T>::name; }
    std::string_view proto_package() const noexcept override { return TypeTexts<T>::package; }
    std::string_view any_type_url() const noexcept override { return TypeTexts<T>::type_url; }
    std::string_view json_type_tag() const noexcept override { return TypeTexts<T>::type_url; }

    static std::expected<std::unique_ptr<RegisteredMessage>, DecodeError>
    decode(std::span<const std::uint8_t> bytes) {
        auto message = vxapi_management::decode<T>(bytes);
        if (!message)
            return std::unexpected(std::move(message.error()));
        return std::make_unique<Registered<T>>(std::move(*message));
    }

    static std::expected<std::unique_ptr<RegisteredMessage>, JsonError> read(const JsonValue& object) {
        auto message = read_json<T>(object);
        if (!message)
            return std::unexpected(std::move(message.error()));
        return std::make_unique<Registered<T>>(std::move(*message));
    }

    std::expected<std::unique_ptr<RegisteredMessage>, DecodeError>
    decode_new(std::vector<std::uint8_t> bytes) const override {
        auto owned = std::move(bytes); // released on return, whatever the outcome
        return decode(owned);
    }

    std::expected<std::vector<std::uint8_t>, EncodeError> encode_to_bytes() const override {
        const std::size_t length = value_.ByteSizeLong();
        std::vector<std::uint8_t> bytes;
        const std::size_t remaining = bytes.max_size() - bytes.size();
        if (remaining < length)
            return std::unexpected(EncodeError{length, remaining});
        if (length == 0)
            return bytes;
        bytes.reserve(length);
        encode(value_, bytes);
        return bytes;
    }

private:
    T value_;
};

template <typename T>
std::unique_ptr<RegisteredMessage> make_registered(T message) {
    return std::make_unique<Registered<T>>(std::move(message));
}

} // namespace vxapi_management::registry
