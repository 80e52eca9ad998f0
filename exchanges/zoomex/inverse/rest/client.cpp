#include "zoomex/inverse/rest/client.hpp"

#include <cstdlib>
#include <utility>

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

kit::Query Client::order_query(const ent::order::OrderRequest& request) {
    kit::Query query{{"symbol", request.currency_pair.symbol()},
                     {"qty", vx_core::utils::display_float(request.quantity)},
                     {"price", vx_core::utils::display_float(request.price)},
                     {"side", std::string(ent::order::to_string(request.side))},
                     {"order_type", std::string(ent::order::to_string(request.order_type))},
                     {"time_in_force", time_in_force_word(request.time_in_force)}};
    if (request.extra_params) {
        for (const char* key : {"reduce_only", "take_profit", "stop_loss", "tp_trigger_by", "sl_trigger_by",
                                "position_idx"}) {
            if (const auto it = request.extra_params->find(key); it != request.extra_params->end())
                query.insert_or_assign(key, it->second);
        }
    }
    query.insert_or_assign("close_on_trigger", "false");
    return query;
}

// POST private/v1/order/create/inverse: everything in the signed query.
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    kit::Query query = order_query(request);
    auto labels = core_.labels("place_order", "Place order for " + ent::order::debug_string(request));
    auto reply = co_await kit::send_query_reply<models::Response<models::CreateOrderResult>>(
        core_.rest_client(), HTTPMethod::Post, core_.signed_uri("/private/v1/order/create/inverse", query), labels);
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
