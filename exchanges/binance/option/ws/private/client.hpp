#pragma once

// Binance's options user-data stream ("fstream.binance.com/private/ws/<listen
// key>", the key from POST "/eapi/v1/listenKey"): the account's order updates, and its
// positions read over REST after every account event that lists positions
// (today BALANCE_POSITION_UPDATE; ACCOUNT_UPDATE tells the equity only).
// https://developers.binance.com/docs/derivatives/option/user-data-streams

#include <string>
#include <string_view>

#include "binance/common/ws/user_data_client.hpp"
#include "binance/option/rest/client.hpp"
#include "binance/option/ws/private/models.hpp"

namespace vx_exchanges::binance::option::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    using OrderRecord = models::OrderChangesResp;
    using OrderRecords = models::EachOrder;
    using AccountRecord = models::AccountEvent;
    static constexpr API api = API::Option;
    static constexpr binance::ws::ent::Exchange exchange = binance::ws::ent::Exchange::BinanceOption;
    static constexpr std::string_view listen_key_path = "/eapi/v1/listenKey";
    static constexpr std::string_view order_event = "ORDER_TRADE_UPDATE";
    // Binance's current options stream tells positions in an event of their own.
    static constexpr std::string_view balance_position_event = "BALANCE_POSITION_UPDATE";
    static constexpr bool positions = true;
    // The position list holds closed options too.
    static constexpr bool open_positions_only = true;
    static constexpr std::string_view target_root = "vx_exchanges::binance::option::ws::private::";
    static std::expected<AccountRecord, std::string> read_account(std::string_view text) {
        return models::read_account_event(text);
    }
    static std::string describe(const OrderRecord& record) { return models::describe(record); }
    static auto unified_order(const OrderRecord& record, const models::SymbolInfoMap& symbols) {
        return models::into_unified(record, symbols);
    }
};

using Client = binance::ws::UserDataClient<Market>;
using Config = binance::ws::PrivateConfig;

} // namespace vx_exchanges::binance::option::ws::private_::client

extern template class vx_exchanges::binance::ws::UserDataClient<vx_exchanges::binance::option::ws::private_::client::Market>;
