#pragma once

// The client of the management service: one HTTP/2 channel, connected before
// with_interceptor completes, and the service client over it. Every request
// passes through the interceptor first. Operations take an Asio completion
// token (use_awaitable, use_future, a callback) and complete on the token's
// executor. No gRPC or generated header is included here.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vxapi_management/detail/async_bridge.hpp"
#include "vxapi_management/endpoint.hpp"
#include "vxapi_management/status.hpp"

namespace vx::management::services {
class GetSecretsByUserRequest;
class GetSecretsByUserResponse;
} // namespace vx::management::services

namespace vxapi_management {

namespace detail {
struct Connection;
} // namespace detail

template <typename T>
struct Response {
    T message;
    MetadataMap metadata; // the server's initial metadata
};

class SecretServiceClient {
public:
    using Request = ::vx::management::services::GetSecretsByUserRequest;
    using Reply = ::vx::management::services::GetSecretsByUserResponse;
    // Using the result needs protos.hpp (the reply's full type).
    using Result = std::expected<Response<Reply>, Status>;

    static constexpr std::string_view kService = "vx.management.services.SecretService";
    static constexpr std::string_view kGetSecretsByUser = "GetSecretsByUser";

    // The secrets of the user that the authorization names. Fails with the
    // interceptor's status (nothing sent), the server's status, a
    // DeadlineExceeded status after ConnectOptions::call_timeout, or Internal
    // for a reply that does not decode.
    template <typename Token>
    auto get_secrets_by_user(const Request& request, Token&& token) {
        return detail::async_bridge<Result>(
            std::forward<Token>(token),
            [connection = connection_, bytes = encode_request(request)](auto done) mutable {
                start_get_secrets_by_user(std::move(connection), std::move(bytes), std::move(done));
            });
    }

private:
    friend class Management;
    explicit SecretServiceClient(std::shared_ptr<detail::Connection> connection)
        : connection_(std::move(connection)) {}

    static std::vector<std::uint8_t> encode_request(const Request& request);
    static void start_get_secrets_by_user(std::shared_ptr<detail::Connection> connection,
                                          std::vector<std::uint8_t> request, detail::Callback<Result> done);

    std::shared_ptr<detail::Connection> connection_;
};

class Management {
public:
    using Result = std::expected<Management, TransportError>;

    // Builds the endpoint (construct_endpoint), connects and waits until the
    // connection is ready, within options.connect_timeout. Nothing is retried.
    template <typename Token>
    static auto with_interceptor(std::string url, std::optional<std::string> certificate, Interceptor interceptor,
                                 ConnectOptions options, Token&& token) {
        return detail::async_bridge<Result>(
            std::forward<Token>(token),
            [url = std::move(url), certificate = std::move(certificate), interceptor = std::move(interceptor),
             options](detail::Callback<Result> done) mutable {
                start_connect(std::move(url), std::move(certificate), std::move(interceptor), options,
                              std::move(done));
            });
    }

    SecretServiceClient& secret_service() noexcept { return secret_service_; }
    const Endpoint& endpoint() const noexcept;

    // Dropping the last Management of a connection closes it.
    Management(Management&&) noexcept = default;
    Management& operator=(Management&&) noexcept = default;
    ~Management();

private:
    explicit Management(std::shared_ptr<detail::Connection> connection);

    static void start_connect(std::string url, std::optional<std::string> certificate, Interceptor interceptor,
                              ConnectOptions options, detail::Callback<Result> done);

    std::shared_ptr<detail::Connection> connection_;
    SecretServiceClient secret_service_;
};

} // namespace vxapi_management
