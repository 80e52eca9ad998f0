#include "gateio/common/futures_rest.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kit/symbol_cache.hpp"
#include "kit/symbol_lookup.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::gateio::rest {

namespace {

using vx_core::utils::Error;

// GET /futures/{settle}/contracts, public.
boost::asio::awaitable<Result<std::vector<gateio::models::ContractRecord>>> fetch_contracts(const FuturesMarket& market,
                                                                                   const std::string& host,
                                                                                   const RestClient& rest) {
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Exchange Info", market.log_target,
                                "Unable to parse symbol_info: "};
    const std::string path = fmt::format("/api/v4/futures/{}/contracts", market.settle);
    auto reply = co_await kit::get_reply<std::vector<gateio::models::ContractRecord>>(rest, build_uri(host, path), labels);
    co_return reply;
}

} // namespace

FuturesState::FuturesState(const FuturesMarket& market, Parts parts)
    : market_(&market),
      rest_client_(std::move(parts.rest_client)),
      base_url_(std::move(parts.base_url)),
      cross_margin_base_url_(std::move(parts.cross_margin_base_url)),
      client_id_(std::move(parts.client_id)),
      symbol_info_(std::move(parts.symbol_info)),
      unified_symbol_info_(std::move(parts.unified_symbol_info)) {}

boost::asio::awaitable<Result<FuturesState::Parts>> FuturesState::build_parts(const FuturesMarket& market,
                                                                              RestConfig config,
                                                                              RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(market.api);
    headers_builder::HeadersBuilderGateIo signer(market.api, std::move(config.api_key), std::move(config.api_secret),
                                                 config.recv_window.value_or(kDefaultRecvWindow));
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerGateIo>(
                        client_id, market.exchange, false),
                    std::move(signer), limits);
    const auto host = base_url(market.api, config.environment, Mode::Rest);
    if (!host)
        co_return std::unexpected(host.error());
    const auto cross_margin_host = base_url(API::Spot, config.environment, Mode::Rest);
    if (!cross_margin_host)
        co_return std::unexpected(cross_margin_host.error());
    std::string base(*host);
    auto key = get_cache_key(market.api, config.environment, Mode::Rest, market.exchange, "symbol_info");
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    auto list = co_await kit::cached_symbol_list<std::vector<gateio::models::ContractRecord>>(
        std::move(config.cache), std::move(*key), [&] { return fetch_contracts(market, base, rest); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    SymbolInfoMap unified;
    unified.reserve(list->size());
    for (const gateio::models::ContractRecord& contract : *list) {
        auto info = gateio::models::into_unified(contract, market.exchange, market.settlement);
        if (!info)
            co_return std::unexpected(Error("Failed to convert into UnifiedSymbolInfo"));
        std::string symbol = info->symbol.symbol('_');
        unified.insert_or_assign(std::move(symbol), std::move(*info));
    }
    auto symbol_info =
        kit::index_records(std::move(*list), [](const gateio::models::ContractRecord& contract) { return contract.name; });
    co_return Parts{std::move(rest), std::move(base), std::string(*cross_margin_host), std::move(client_id),
                    std::move(symbol_info), std::move(unified)};
}

std::string FuturesState::state_debug_string() const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, get_cross_margin_base_url: {}, client_id: {}, "
                       "symbol_info: {{..{} symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(cross_margin_base_url_),
                       vx_core::utils::debug_text(client_id_), symbol_info_.size(), unified_symbol_info_.size());
}

boost::asio::awaitable<Result<SymbolInfoMap>> FuturesState::get_symbol_info(
    std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams>) const {
    co_return kit::symbol_info_from(unified_symbol_info_, symbol, U'_');
}

} // namespace vx_exchanges::gateio::rest
