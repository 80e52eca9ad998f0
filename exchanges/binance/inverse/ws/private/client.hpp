#pragma once

// Binance's COIN-M futures user-data stream: the account's order updates
// (conditional orders' too), and its positions after every account update.
// https://developers.binance.com/docs/derivatives/coin-margined-futures/user-data-streams

#include <string>
#include <string_view>

#include "binance/common/ws/user_data_client.hpp"
#include "binance/inverse/rest/client.hpp"

namespace vx_exchanges::binance::inverse::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    // An order's update, or a conditional order's in the Algo Order API.
    using OrderRecord = binance::ws::models::FuturesOrderEvent;
    // A triggered conditional order's own updates, told under its ids.
    using OrderRecords = binance::ws::models::TriggeredAlgoOrders;
    static constexpr API api = API::InverseContract;
    static constexpr binance::ws::ent::Exchange exchange = binance::ws::ent::Exchange::BinanceInverse;
    static constexpr std::string_view listen_key_path = "/dapi/v1/listenKey";
    static constexpr std::string_view order_event = "ORDER_TRADE_UPDATE";
    static constexpr std::string_view algo_event = "ALGO_UPDATE";
    static constexpr bool positions = true;
    static constexpr std::string_view target_root = "vx_exchanges::binance::inverse::ws::private::";
    static std::string describe(const OrderRecord& record) { return binance::ws::models::describe(record); }
    static std::expected<OrderRecord, std::string> read_order(std::string_view text) {
        return binance::ws::models::read_futures_order_event(text);
    }
    static auto unified_order(const OrderRecord& record, const binance::ws::SymbolInfoMap& symbols) {
        return binance::ws::models::into_unified(record, symbols, exchange);
    }
};

using Client = binance::ws::UserDataClient<Market>;
using Config = binance::ws::PrivateConfig;

} // namespace vx_exchanges::binance::inverse::ws::private_::client

extern template class vx_exchanges::binance::ws::UserDataClient<vx_exchanges::binance::inverse::ws::private_::client::Market>;
