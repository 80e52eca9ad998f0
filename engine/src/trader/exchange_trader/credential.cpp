#include "zorvane/trader/exchange_trader/credential.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/utf8.hpp"
#include "vxapi_management/management.hpp"
#include "vxapi_management/protos.hpp"
#include "vxapi_management_exchange/deserialize_stored_secret.hpp"
#include "vxapi_utils/auth_interceptor.hpp"
#include "zorvane/utils/log_err.hpp"

namespace zorvane::trader::exchange_trader {

namespace entities = vx_core::domain::exchanges::entities;
using vxapi_management::Management;
using vxapi_management::SecretServiceClient;

namespace {

constexpr std::string_view kTarget = "zorvane::trader::exchange_trader";

} // namespace

Task<Result<entities::ExchangeCredentials>> fetch_exchange_credential(std::string secret_id, std::string access_token,
                                                                      entities::Exchange exchange,
                                                                      entities::Environment environment,
                                                                      std::optional<std::string> api_url) {
    const char* variable = std::getenv(kManagementApiUrlVariable);
    if (variable == nullptr || !vx_core::utils::is_valid_utf8(variable))
        co_return fail("`MANAGEMENT_API_URL` must be defined in the environment for using Trader");
    std::string url = api_url ? std::move(*api_url) : std::string(variable);

    auto interceptor =
        vxapi_utils::as_interceptor(std::make_shared<vxapi_utils::TokenAuthInterceptor>(std::move(access_token)));
    // Deadlines on connecting and on the call come from the options: a
    // service that never answers cannot hold a run's start-up.
    auto management = co_await Management::with_interceptor(std::move(url), std::nullopt, std::move(interceptor),
                                                             vxapi_management::ConnectOptions::from_environment(),
                                                             boost::asio::use_awaitable);
    if (!management)
        co_return utils::log_err(Result<entities::ExchangeCredentials>(
            fail(fmt::format("Failed connecting to management api: {}", management.error()))));
    VX_INFO(kTarget, "Connected to management api");

    SecretServiceClient::Result reply = co_await management->secret_service().get_secrets_by_user(
        vxapi_management::protos::services::GetSecretsByUserRequest(), boost::asio::use_awaitable);
    if (!reply)
        co_return fail(fmt::format("Failed to fetch secrets from management api: {}", reply.error()));

    std::vector<vxapi_management::protos::models::SecretWithValue> chosen;
    for (const auto& entry : reply->message.secrets())
        if (entry.has_secret() && entry.secret().id() == secret_id)
            chosen.push_back(entry);
    // A stored secret that does not read as credentials fails the lookup with
    // a text naming its id only.
    auto credentials = vxapi_management_exchange::deserialize_stored_secret(chosen);
    if (!credentials)
        co_return utils::log_err(Result<entities::ExchangeCredentials>(std::unexpected(std::move(credentials.error()))));

    for (auto& credential : *credentials) {
        if (credential.exchange() != exchange || credential.environment() != environment)
            continue;
        VX_INFO(kTarget, "Found an exchange secret with id {} for {} ({})", secret_id, exchange, environment);
        co_return std::move(credential);
    }
    co_return utils::log_err(Result<entities::ExchangeCredentials>(fail(fmt::format(
        "Secret for {} ({}) was not registered", entities::debug_string(exchange), entities::debug_string(environment)))));
}

} // namespace zorvane::trader::exchange_trader
