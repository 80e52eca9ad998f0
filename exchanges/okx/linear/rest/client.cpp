#include "okx/linear/rest/client.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace vx_exchanges::okx::linear::rest::client {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;
namespace okx_rest = okx::rest;

constexpr okx_rest::Market kMarket{.api = API::LinearContract,
                                   .exchange = ent::Exchange::OkxLinear,
                                   .log_target = kLogTarget,
                                   .inst_type = "SWAP",
                                   .instrument_id = &swap_instrument_id,
                                   .open_orders_report_reduce_only = true,
                                   .positions_refused_by_market_name = true,
                                   .contract_type = okx::ContractType::Linear};

constexpr SwapRules kRules{.sizes = okx_rest::SizeRule::Linear,
                           .linear_limits = true,
                           .validates_client_order_id = false,
                           .reduce_only_as_text = false,
                           .passes_margin_coin = false,
                           .reports_reduce_only = true,
                           .amends = true};

} // namespace

const okx_rest::Market& market() noexcept { return kMarket; }
const SwapRules& rules() noexcept { return kRules; }

std::string swap_instrument_id(const ent::CurrencyPair& pair, const okx_rest::Params& /*params*/) {
    return pair.base + "-" + pair.quote + "-SWAP";
}

// https://www.okx.com/docs-v5/en/#public-data-rest-api-get-instruments
boost::asio::awaitable<Result<models::Response<models::SymbolInfoResult>>> get_symbol_info(
    const okx_rest::Market& market, std::string_view base_url, const okx_rest::RestClient& rest,
    std::optional<ent::CurrencyPair> pair, Environment env) {
    kit::Query query{{"instType", "SWAP"}};
    if (pair)
        query["instId"] = swap_instrument_id(*pair, std::nullopt);
    return okx_rest::get_instruments<models::Response<models::SymbolInfoResult>>(market, base_url, rest, env,
                                                                                 std::move(query));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return create_swap_family<Client>(kMarket, kRules.sizes, std::move(config), limits);
}

Result<double> SwapFamilyClient::contracts(const models::SymbolInfoResult& info, double quantity, Kind kind) const {
    const kit::ContractSize size = okx_rest::contract_size(info, rules_->sizes);
    const double value = size.value;
    const double max_market = info.max_market_size.value_or(info.max_limit_size);
    const double count = size.contracts(quantity);
    using okx_rest::debug_number;
    if (rules_->linear_limits) {
        // Written so that a NaN count fails too.
        if (!(info.min_size <= count && count <= info.max_limit_size && count <= max_market))
            return std::unexpected(Error(
                fmt::format("The quantity is invalid: {}, one contract value is: {}, so quantity must be greater "
                            "than: {}",
                            debug_number(quantity), debug_number(value), debug_number(value))));
        return count;
    }
    if (!(info.min_size <= count && count <= info.max_limit_size))
        return std::unexpected(Error(fmt::format("The quantity is invalid: {}, so quantity must be greater than: {}",
                                                 debug_number(count), debug_number(info.min_size))));
    // A stop is an algo order (OKX takes them on every swap), held to the
    // limit of the order it places: a stop-market to the market orders'.
    const bool at_market = kind == Kind::Market || kind == Kind::StopMarket;
    const bool priced = kind == Kind::Limit || kind == Kind::StopLimit;
    if (!priced && !(at_market && count <= max_market))
        return std::unexpected(Error(fmt::format(
            "The market order quantity(Cont) is invalid: {}, market order quantity must smaller than {}",
            debug_number(count), debug_number(max_market))));
    return count;
}

// POST /api/v5/trade/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> SwapFamilyClient::place_order(
    ent::order::OrderRequest request) const {
    const std::string instrument_id = swap_instrument_id(request.currency_pair, std::nullopt);
    auto found = instrument(instrument_id, request.currency_pair);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    const Kind kind = request.order_type.kind();
    auto count = contracts(**found, request.quantity, kind);
    if (!count)
        co_return std::unexpected(std::move(count.error()));
    kit::Body body{{"instId", boost::json::string(instrument_id)},
                   {"sz", boost::json::string(okx_rest::number_text(*count))},
                   {"tdMode", "cross"}};
    if (request.client_order_id) {
        if (rules_->validates_client_order_id) {
            if (auto valid = validate_client_order_id(request.client_order_id->value); !valid)
                co_return std::unexpected(std::move(valid.error()));
        }
        body["clOrdId"] = boost::json::string(request.client_order_id->value);
    }
    const ent::Exchange exchange = venue_market().exchange;
    if (okx_rest::sends_price(request))
        body["px"] = boost::json::string(okx_rest::number_text(request.price));
    body["side"] = boost::json::string(ent::order::to_exchange_format(request.side, exchange));
    if (request.hedge_mode) {
        // A reduce-only order closes the opposite side.
        const bool buy = request.side == ent::order::OrderSide::Buy;
        body["posSide"] = buy != request.reduce_only ? "long" : "short";
    }
    body["ordType"] = boost::json::string(okx_rest::order_type_text(request, exchange));
    if (rules_->reduce_only_as_text) {
        if (request.reduce_only)
            body["reduceOnly"] = "true";
    } else if (request.reduce_only && !request.hedge_mode) {
        body["reduceOnly"] = true;
    }
    auto applied = rules_->passes_margin_coin
                       ? okx_rest::apply_derivative_extras(body, request, {{"tgtCcy", "tgtCcy"},
                                                                           {"banAmend", "banAmend"},
                                                                           {"quickMgnType", "quickMgnType"},
                                                                           {"ccy", "ccy"}})
                       : okx_rest::apply_derivative_extras(
                             body, request,
                             {{"tgtCcy", "tgtCcy"}, {"banAmend", "banAmend"}, {"quickMgnType", "quickMgnType"}});
    if (!applied)
        co_return std::unexpected(std::move(applied.error()));
    std::optional<bool> reduce_only;
    if (rules_->reports_reduce_only)
        reduce_only = request.reduce_only;
    co_return co_await send(std::move(body), request, request.currency_pair.symbol(U'/'), reduce_only);
}

// POST /api/v5/trade/amend-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::ReplaceOrderResult>>> SwapFamilyClient::replace_order(
    ent::order::ReplaceOrderRequest request) const {
    if (!rules_->amends)
        co_return std::unexpected(kit::unsupported(venue_market().exchange, "replace_order"));
    std::string instrument_id = swap_instrument_id(request.currency_pair, std::nullopt);
    auto found = instrument(instrument_id, request.currency_pair);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    auto count = contracts(**found, request.quantity, Kind::Limit);
    if (!count)
        co_return std::unexpected(std::move(count.error()));
    co_return co_await okx_rest::amend_order(venue_market(), parts().base_url, parts().rest, parts().env, request,
                                             std::move(instrument_id), *count);
}

} // namespace vx_exchanges::okx::linear::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::okx::linear::rest::client::SwapFamilyClient>;
template class vx_exchanges::okx::rest::MarketClient<vx_exchanges::okx::linear::rest::client::SwapFamilyClient, vx_exchanges::okx::models::SymbolInfoResult>;
