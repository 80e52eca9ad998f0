#pragma once

// The management-API client as the engine uses it: a Client wraps one
// Management connection, and lookup_exchange_credentials does a whole
// credential lookup (connect with the user's token, GetSecretsByUser, keep
// the secret with the requested id, turn it into ExchangeCredentials). Every
// lookup connects anew and closes the connection at its end.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/utils/error.hpp"
#include "vxapi_management/detail/async_bridge.hpp"
#include "vxapi_management/management.hpp"

namespace vxapi {

using vx_core::domain::exchanges::entities::ExchangeCredentials;

class Client {
public:
    using Result = std::expected<Client, vxapi_management::TransportError>;

    template <typename Token>
    static auto with_interceptor(std::string url, std::optional<std::string> certificate,
                                 vxapi_management::Interceptor interceptor, vxapi_management::ConnectOptions options,
                                 Token&& token) {
        return vxapi_management::detail::async_bridge<Result>(
            std::forward<Token>(token),
            [url = std::move(url), certificate = std::move(certificate), interceptor = std::move(interceptor),
             options](auto done) mutable {
                start_connect(std::move(url), std::move(certificate), std::move(interceptor), options,
                              std::move(done));
            });
    }

    vxapi_management::Management& management() noexcept { return management_; }

private:
    explicit Client(vxapi_management::Management management) : management_(std::move(management)) {}

    static void start_connect(std::string url, std::optional<std::string> certificate,
                              vxapi_management::Interceptor interceptor, vxapi_management::ConnectOptions options,
                              vxapi_management::detail::Callback<Result> done);

    vxapi_management::Management management_;
};

// What one lookup needs. It holds the access token: don't log it.
struct LookupRequest {
    std::string url; // the service URL, MANAGEMENT_API_URL for live runs
    std::string access_token;
    std::string secret_id;
    std::optional<std::string> certificate; // CA in PEM form; the system's roots when absent
    vxapi_management::ConnectOptions options = vxapi_management::ConnectOptions::from_environment();
};

// The credentials of the stored secret with the requested id; empty when the
// user has no exchange secret of that id (the caller reports that). The error
// carries the transport error or gRPC status as its typed root.
using LookupResult = std::expected<std::vector<ExchangeCredentials>, vx_core::utils::Error>;

void start_lookup(LookupRequest request, vxapi_management::detail::Callback<LookupResult> done);

template <typename Token>
auto lookup_exchange_credentials(LookupRequest request, Token&& token) {
    return vxapi_management::detail::async_bridge<LookupResult>(
        std::forward<Token>(token),
        [request = std::move(request)](auto done) mutable { start_lookup(std::move(request), std::move(done)); });
}

} // namespace vxapi
