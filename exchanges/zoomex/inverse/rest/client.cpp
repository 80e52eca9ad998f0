#include "zoomex/inverse/rest/client.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include <boost/json/value.hpp>
#include <fmt/format.h>

#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::zoomex::inverse::rest::client {

namespace {

using vx_core::utils::Error;
using zoomex::rest::HTTPMethod;

std::string setting_or(std::string_view name, std::string_view fallback) {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::string(value) : std::string(fallback);
}

} // namespace

Result<std::unique_ptr<Client>> Client::make(Environment environment, std::optional<std::string> api_key,
                                             std::optional<std::string> api_secret,
                                             std::optional<std::uint64_t> recv_window,
                                             std::optional<std::string> client_id, RequestLimits limits) {
    zoomex::rest::Credentials credentials{
        environment, api_key ? std::move(*api_key) : setting_or(kApiKeySetting, kDefaultApiKey),
        api_secret ? std::move(*api_secret) : setting_or(kApiSecretSetting, kDefaultApiSecret), recv_window,
        std::move(client_id)};
    auto core = zoomex::rest::RestCore::make(API::InverseContract, ent::Exchange::ZoomexInverse, kLogTarget,
                                             std::move(credentials), limits);
    if (!core)
        return std::unexpected(std::move(core.error()));
    return std::make_unique<Client>(std::move(*core));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    co_return make(config.environment, std::move(config.api_key), std::move(config.api_secret), std::nullopt,
                   std::nullopt, limits);
}

namespace {

// Zoomex's words for the time in force (its enumeration lists no short forms).
std::string time_in_force_word(ent::order::TimeInForce time_in_force) {
    switch (time_in_force) {
    case ent::order::TimeInForce::GTC: return "GoodTillCancel";
    case ent::order::TimeInForce::IOC: return "ImmediateOrCancel";
    case ent::order::TimeInForce::FOK: return "FillOrKill";
    case ent::order::TimeInForce::PostOnly: return "PostOnly";
    default: return std::string(ent::order::to_string(time_in_force));
    }
}

} // namespace

Result<kit::Body> Client::order_body(const ent::order::OrderRequest& request) {
    // Zoomex counts inverse quantities in whole contracts (USD).
    if (!std::isfinite(request.quantity) || std::trunc(request.quantity) != request.quantity)
        return std::unexpected(Error(fmt::format("qty must be a whole number of contracts, got {}",
                                                 vx_core::utils::display_float(request.quantity))));
    kit::Body body{{"symbol", boost::json::string(request.currency_pair.symbol())},
                   {"qty", zoomex::rest::json_number(request.quantity)},
                   {"price", zoomex::rest::json_number(request.price)},
                   {"side", boost::json::string(ent::order::to_string(request.side))},
                   {"order_type", boost::json::string(ent::order::to_string(request.order_type))},
                   {"time_in_force", boost::json::string(time_in_force_word(request.time_in_force))}};
    if (request.extra_params) {
        const auto& extras = *request.extra_params;
        for (const char* key : {"take_profit", "stop_loss", "position_idx"}) {
            if (const auto it = extras.find(key); it != extras.end()) {
                auto number = zoomex::rest::json_number(key, it->second);
                if (!number)
                    return std::unexpected(std::move(number.error()));
                body.insert_or_assign(key, std::move(*number));
            }
        }
        if (const auto it = extras.find("reduce_only"); it != extras.end()) {
            auto flag = zoomex::rest::json_flag("reduce_only", it->second);
            if (!flag)
                return std::unexpected(std::move(flag.error()));
            body.insert_or_assign("reduce_only", std::move(*flag));
        }
        for (const char* key : {"tp_trigger_by", "sl_trigger_by"}) {
            if (const auto it = extras.find(key); it != extras.end())
                body.insert_or_assign(key, boost::json::string(it->second));
        }
    }
    body.insert_or_assign("close_on_trigger", false);
    return body;
}

// POST private/v1/order/create/inverse: everything in one signed JSON body.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    auto body = order_body(request);
    if (!body)
        co_return std::unexpected(std::move(body.error()));
    auto reply = co_await core_.post_signed<models::Response<models::CreateOrderResult>>(
        "/private/v1/order/create/inverse", std::move(*body),
        core_.labels("place_order", kit::place_order_description(request)));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    auto order = core_.unified_order(reply->result);
    order.orig = std::move(reply->result);
    co_return order;
}

// GET public/v1/symbols: read, then refused, since the inverse records have
// no conversion into unified symbol information yet.
boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> Client::get_symbol_info(
    std::optional<ent::CurrencyPair>, std::optional<ent::order::ExtraParams>) const {
    auto reply = co_await core_.fetch_symbols<std::vector<models::SymbolInfoResult>>();
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::unexpected(Error("not yet implemented"));
}

} // namespace vx_exchanges::zoomex::inverse::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::inverse::rest::client::Client>;
template class vx_exchanges::zoomex::rest::ClientBase<vx_exchanges::zoomex::inverse::rest::client::Client, vx_exchanges::zoomex::inverse::rest::models::GetOrderResultData>;
