#pragma once

// Gate.io's options private stream ("/v4/ws"): the account's orders and
// positions of option contracts, every subscription signed on its own. An
// order listener follows every contract ("!all") or, for an entry naming
// an option (BTC / USDT-20300628-60000-C), that contract alone; a frame
// carrying several contracts gives each stream its own contracts' records.
// Positions are sized by the contract's multiplier as the REST contract
// list gives it (loaded once at construction). There is no wallet stream.
// https://www.gate.io/docs/developers/options/ws/en/#orders-channel
// https://www.gate.io/docs/developers/options/ws/en/#positions-channel

#include <string_view>

#include "gateio/common/ws/private_client.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/option/ws/private/models.hpp"

namespace vx_exchanges::gateio::option::ws::private_::client {

namespace ent = vx_core::domain::exchanges::entities;

struct Market {
    using RestClient = gateio::option::rest::client::Client;
    using OrderMessage = models::OrderMessage;
    using PositionMessage = models::PositionMessage;
    using PositionSymbols = models::ContractMap;
    static constexpr API api = API::Option;
    static constexpr gateio::ws::Family family = gateio::ws::Family::Options;
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoOption;
    static constexpr std::string_view target_root = "vx_exchanges::gateio::option::ws::private::";
    static constexpr bool positions = true;
    static constexpr bool wallet = false;
    static constexpr bool orders_by_contract = true;
    static std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> convert_order(
        const models::ExecutionReport& report, const gateio::ws::SymbolInfoMap& symbols) {
        return models::into_unified(report, exchange, symbols);
    }
    static std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> convert_position(
        const models::Position& position, const models::ContractMap& contracts) {
        return models::into_unified(position, exchange, contracts);
    }
    // The contracts Gate.io lists for the underlyings the REST client follows.
    static boost::asio::awaitable<std::expected<models::ContractMap, vx_core::utils::Error>> load_position_symbols(
        const RestClient& rest);
};

using Client = gateio::ws::PrivateClient<Market>;
using Config = gateio::ws::PrivateConfig;

} // namespace vx_exchanges::gateio::option::ws::private_::client

extern template class vx_exchanges::gateio::ws::PrivateClient<vx_exchanges::gateio::option::ws::private_::client::Market>;
