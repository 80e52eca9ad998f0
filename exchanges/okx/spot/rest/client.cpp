#include "okx/spot/rest/client.hpp"

#include <utility>

#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/order/spot_margin_type.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace vx_exchanges::okx::spot::rest::client {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;
namespace okx_rest = okx::rest;
namespace precision = vx_core::utils::precision;

constexpr okx_rest::Market kMarket{.api = API::Spot,
                                   .exchange = ent::Exchange::OkxSpot,
                                   .log_target = kLogTarget,
                                   .inst_type = "SPOT",
                                   .margin_inst_type = "MARGIN"};

// Extra parameters a spot order takes, with the body key each sets; its
// take profit and stop loss are attached as sent. A margin order always
// borrows automatically: "auto_repay" and "auto_borrow" do not change its
// "quickMgnType".
Result<void> apply_spot_extras(kit::Body& body, const ent::order::ExtraParams& params, bool margin) {
    for (const auto& [key, value] : params) {
        const boost::json::string text(value);
        if (key == "ccy" || key == "tgtCcy" || key == "banAmend") {
            body[key] = text;
        } else if (!margin && (key == "auto_repay" || key == "auto_borrow")) {
            body["quickMgnType"] = text;
        }
    }
    return okx_rest::attach_tp_sl(body, params, std::nullopt);
}

} // namespace

const okx_rest::Market& market() noexcept { return kMarket; }

// https://www.okx.com/docs-v5/en/#public-data-rest-api-get-instruments
boost::asio::awaitable<Result<models::Response<models::SymbolInfoResult>>> get_symbol_info(
    const okx_rest::Market& market, std::string_view base_url, const okx_rest::RestClient& rest,
    std::optional<ent::CurrencyPair> pair, Environment env) {
    kit::Query query{{"instType", "SPOT"}};
    if (pair)
        query["instId"] = okx_rest::pair_instrument_id(*pair, std::nullopt);
    return okx_rest::get_instruments<models::Response<models::SymbolInfoResult>>(market, base_url, rest, env,
                                                                                 std::move(query));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return create_spot_family<Client>(kMarket, std::move(config), limits);
}

boost::asio::awaitable<Result<std::string>> SpotFamilyClient::trade_mode() const {
    if (margin_)
        co_return std::string("cross");
    {
        const std::lock_guard lock(mode_mutex_);
        if (trade_mode_)
            co_return *trade_mode_;
    }
    // Two first orders at once may both ask; OKX tells both the same.
    auto asked = co_await okx_rest::spot_trade_mode(venue_market(), parts().base_url, parts().rest, parts().env);
    if (!asked)
        co_return std::unexpected(std::move(asked.error()));
    const std::lock_guard lock(mode_mutex_);
    trade_mode_ = *asked;
    co_return std::move(*asked);
}

// POST /api/v5/trade/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> SpotFamilyClient::place_order(
    ent::order::OrderRequest request) const {
    const std::string instrument_id = okx_rest::pair_instrument_id(request.currency_pair, std::nullopt);
    auto found = instrument(instrument_id, request.currency_pair);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    const models::SymbolInfoResult& info = **found;
    const double quantity = request.quantity;
    // Written so that a NaN quantity fails too.
    if (!(info.min_size <= quantity && quantity <= info.max_limit_size))
        co_return std::unexpected(kit::invalid_quantity(quantity, info.min_size, info.max_limit_size));
    // Cut down to whole lots: OKX's spot "lotSz" is in the base coin.
    const double cut = okx_rest::contract_size(info, okx_rest::SizeRule::Spot).contracts(quantity);
    const auto decimals = precision::get_decimal_place(info.min_size);
    const Kind kind = request.order_type.kind();
    const bool market_buy = kind == Kind::Market && request.side == ent::order::OrderSide::Buy;
    kit::Body body{{"instId", boost::json::string(instrument_id)}};
    if (market_buy) {
        const double value = cut * request.price;
        if (!(value >= 1.0))
            co_return std::unexpected(Error(fmt::format(
                "The quantity is invalid: {}, in market order the quantity multiply market price must be more than 1.0",
                okx_rest::debug_number(quantity))));
        if (margin_) {
            // A margin market buy is sized in the quote currency.
            body["sz"] = boost::json::string(okx_rest::number_text(precision::round_with_precision(decimals, value)));
        } else {
            body["sz"] = boost::json::string(okx_rest::number_text(cut));
            body["tgtCcy"] = "base_ccy";
        }
    } else {
        body["sz"] = boost::json::string(okx_rest::number_text(cut));
    }
    if (request.client_order_id) {
        if (auto valid = validate_client_order_id(request.client_order_id->value); !valid)
            co_return std::unexpected(std::move(valid.error()));
        body["clOrdId"] = boost::json::string(request.client_order_id->value);
    }
    const ent::Exchange exchange = venue_market().exchange;
    body["side"] = boost::json::string(ent::order::to_exchange_format(request.side, exchange));
    body["ordType"] = boost::json::string(okx_rest::order_type_text(request, exchange));
    if (okx_rest::sends_price(request))
        body["px"] = boost::json::string(okx_rest::number_text(request.price));
    if (margin_) {
        const std::string& margin_coin =
            request.side == ent::order::OrderSide::Buy ? request.currency_pair.quote : request.currency_pair.base;
        body["ccy"] = boost::json::string(margin_coin);
        body["quickMgnType"] = boost::json::string(
            ent::order::to_exchange_format(ent::order::SpotMarginType::AutoBorrow, exchange));
    }
    if (request.extra_params) {
        if (auto applied = apply_spot_extras(body, *request.extra_params, margin_); !applied)
            co_return std::unexpected(std::move(applied.error()));
    }
    // Asked last: an order refused by the checks above sends nothing at all.
    auto mode = co_await trade_mode();
    if (!mode)
        co_return std::unexpected(std::move(mode.error()));
    body["tdMode"] = boost::json::string(*mode);
    co_return co_await send(std::move(body), request, request.currency_pair.symbol(U'/'), std::nullopt);
}

} // namespace vx_exchanges::okx::spot::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::okx::spot::rest::client::SpotFamilyClient>;
template class vx_exchanges::okx::rest::MarketClient<vx_exchanges::okx::spot::rest::client::SpotFamilyClient, vx_exchanges::okx::models::SymbolInfoResult>;
