#include "okx/option/rest/client.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "kit/option_symbol.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_exchanges::okx::option::rest::client {

namespace {

using vx_core::utils::Error;
using Kind = ent::order::OrderType::Kind;
namespace okx_rest = okx::rest;
namespace precision = vx_core::utils::precision;

constexpr okx_rest::Market kMarket{.api = API::Option,
                                   .exchange = ent::Exchange::OkxOption,
                                   .log_target = kLogTarget,
                                   .inst_type = "OPTION",
                                   .instrument_id = &option_instrument_id,
                                   .open_orders_report_reduce_only = true,
                                   .positions_refused_by_market_name = true,
                                   .algo_orders = false};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool positive(double value) { return std::isfinite(value) && value > 0; }

// Whether an option carries every number its conversion and orders need:
// OKX lists a new one with them blank until shortly before it trades.
bool listed_in_full(const Instrument& record) {
    return positive(record.contract_value) && positive(record.contract_multiplier) && positive(record.tick_size) &&
           positive(record.lot_size) && std::isfinite(record.min_size) && std::isfinite(record.max_limit_size) &&
           std::isfinite(record.max_market_size);
}

} // namespace

const okx_rest::Market& market() noexcept { return kMarket; }

std::string option_instrument_id(const ent::CurrencyPair& pair, const okx_rest::Params& params) {
    const kit::OptionParts parts = kit::option_parts(params, ent::Exchange::OkxOption);
    return fmt::format("{}-{}-{}-{}-{}", pair.base, pair.quote, parts.date, parts.strike, parts.letter);
}

Result<okx_rest::SymbolInfoMap> into_unified(const Instruments& list, ent::Exchange exchange) {
    okx_rest::SymbolInfoMap out;
    for (const Instrument& record : list.result) {
        if (!listed_in_full(record)) {
            VX_WARN(kLogTarget,
                    "OKX lists option {} (state {}) without its tick, lot, sizes or contract value yet; it is left out "
                    "until it has them",
                    vx_core::utils::debug_text(record.instrument_id), vx_core::utils::debug_text(record.state));
            continue;
        }
        // OKX names the family in "instFamily" as well as the older "uly".
        auto pair = ent::CurrencyPair::construct(
            record.underlying.empty() ? record.instrument_family : record.underlying, {U'-'});
        if (!pair)
            return std::unexpected(std::move(pair.error()));
        const auto delivery = vx_core::utils::time::get_datetime_from_millis(
            static_cast<std::int64_t>(std::min<std::uint64_t>(record.expiry_time, INT64_MAX)));
        if (!delivery)
            return std::unexpected(Error(fmt::format("Instrument {} has an expiry time out of range: {}",
                                                     record.instrument_id, record.expiry_time)));
        ent::market::UnifiedSymbolInfo info;
        info.symbol = std::move(*pair);
        const kit::ContractSize size = contract_size(record);
        info.quantity_precision = static_cast<std::uint8_t>(precision::get_decimal_place(size.step()));
        info.price_precision = static_cast<std::uint8_t>(precision::get_decimal_place(record.tick_size));
        ent::market::UnifiedOptionInfo option;
        option.price = record.strike_price;
        option.settle_coin = record.settle_currency;
        option.option_type = lower(record.option_type) == "c" ? ent::market::OptionType::Call
                                                              : ent::market::OptionType::Put;
        option.delivery_time = *delivery;
        info.option_info = std::move(option);
        info.exchange = exchange;
        info.tick_size = record.tick_size;
        info.max_qty = size.quantity(record.max_market_size);
        info.min_qty = size.quantity(record.min_size);
        info.max_amount = record.max_market_size;
        info.min_amount = 1.0;
        info.quanto_multiplier = size.value;
        out.insert_or_assign(record.instrument_id, std::move(info));
    }
    return out;
}

kit::ContractSize contract_size(const Instrument& record) {
    return kit::ContractSize{kit::decimal_product(record.contract_value, record.contract_multiplier), record.lot_size};
}

Result<double> contracts(const Instrument& info, double quantity) {
    const double count = contract_size(info).contracts(quantity);
    // Written so that a NaN count fails too.
    if (!(info.min_size <= count && count <= info.max_limit_size && count <= info.max_market_size))
        return std::unexpected(
            Error(fmt::format("The quantity is invalid: {}, one contract value is: {}, so quantity must be greater "
                              "than: {}",
                              okx_rest::debug_number(quantity), okx_rest::debug_number(info.contract_value),
                              okx_rest::debug_number(info.contract_value))));
    return count;
}

// https://www.okx.com/docs-v5/en/#public-data-rest-api-get-instruments
boost::asio::awaitable<Result<Instruments>> get_symbol_info(std::string_view base_url,
                                                           const okx_rest::RestClient& rest,
                                                           std::optional<ent::CurrencyPair> pair, Environment env) {
    if (!pair)
        co_return std::unexpected(Error("Currency pair is required"));
    kit::Query query{{"instType", "OPTION"}, {"instFamily", pair->base + "-" + pair->quote}};
    if (auto uri = kit::request_uri(base_url, okx_rest::kInstrumentsPath, query))
        VX_INFO(kLogTarget, "Base url: {}", vx_core::utils::debug_text(uri->as_string()));
    co_return co_await okx_rest::get_instruments<Instruments>(kMarket, base_url, rest, env, std::move(query));
}

boost::asio::awaitable<Result<std::unique_ptr<Client>>> Client::create(RestConfig config, RequestLimits limits) {
    return okx_rest::create_client<Client, Instruments>(
        kMarket, std::move(config), limits,
        [](std::string_view base, const okx_rest::RestClient& rest,
           Environment env) -> boost::asio::awaitable<Result<Instruments>> {
            auto btc = co_await client::get_symbol_info(base, rest, ent::CurrencyPair("BTC", "USD"), env);
            if (!btc)
                co_return std::unexpected(std::move(btc.error()));
            auto eth = co_await client::get_symbol_info(base, rest, ent::CurrencyPair("ETH", "USD"), env);
            if (!eth)
                co_return std::unexpected(std::move(eth.error()));
            btc->result.insert(btc->result.end(), std::make_move_iterator(eth->result.begin()),
                               std::make_move_iterator(eth->result.end()));
            co_return std::move(*btc);
        },
        [](const Instruments& list) { return into_unified(list, ent::Exchange::OkxOption); });
}

// POST /api/v5/trade/order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<okx::models::CreateOrderResult>>> Client::place_order(
    ent::order::OrderRequest request) const {
    std::string instrument_id = option_instrument_id(request.currency_pair, request.extra_params);
    auto found = instrument(instrument_id, request.currency_pair);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    auto count = contracts(**found, request.quantity);
    if (!count)
        co_return std::unexpected(std::move(count.error()));
    const ent::Exchange exchange = ent::Exchange::OkxOption;
    // OKX: "For OPTION, market order is not supported yet."
    if (request.order_type.kind() == Kind::Market)
        co_return std::unexpected(Error("OKX takes no market orders on options: place a limit order (with time in "
                                        "force IOC or FOK to fill at once)"));
    // Sizes are contracts; OKX requires a trade mode, cross unless the
    // caller's "tradeMode" names another.
    kit::Body body{{"instId", boost::json::string(instrument_id)},
                   {"sz", boost::json::string(okx_rest::number_text(*count))},
                   {"tdMode", "cross"}};
    if (request.client_order_id)
        body["clOrdId"] = boost::json::string(request.client_order_id->value);
    if (okx_rest::sends_price(request))
        body["px"] = boost::json::string(okx_rest::number_text(request.price));
    body["side"] = boost::json::string(ent::order::to_exchange_format(request.side, exchange));
    body["ordType"] = boost::json::string(okx_rest::order_type_text(request, exchange));
    if (request.reduce_only && !request.hedge_mode)
        body["reduceOnly"] = true;
    auto applied = okx_rest::apply_derivative_extras(body, request,
                                                     {{"tgtCcy", "tgtCcy"},
                                                      {"banAmend", "banAmend"},
                                                      {"tradeMode", "tdMode"},
                                                      {"quickMgnType", "quickMgnType"}});
    if (!applied)
        co_return std::unexpected(std::move(applied.error()));
    co_return co_await send(std::move(body), request, std::move(instrument_id), request.reduce_only);
}

// POST /api/v5/trade/amend-order
boost::asio::awaitable<Result<ent::order::UnifiedOrder<okx::models::ReplaceOrderResult>>> Client::replace_order(
    ent::order::ReplaceOrderRequest request) const {
    std::string instrument_id = option_instrument_id(request.currency_pair, request.extra_params);
    auto found = instrument(instrument_id, request.currency_pair);
    if (!found)
        co_return std::unexpected(std::move(found.error()));
    auto count = contracts(**found, request.quantity);
    if (!count)
        co_return std::unexpected(std::move(count.error()));
    co_return co_await okx_rest::amend_order(kMarket, parts().base_url, parts().rest, parts().env, request,
                                             std::move(instrument_id), *count);
}

} // namespace vx_exchanges::okx::option::rest::client

template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::okx::option::rest::client::Client>;
template class vx_exchanges::okx::rest::MarketClient<vx_exchanges::okx::option::rest::client::Client, vx_exchanges::okx::models::SymbolInfoResult>;
