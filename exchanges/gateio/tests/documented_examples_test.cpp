// Gate.io's own example replies and pushes, as its API documentation shows
// them, read through the connector's readers and conversions: a fake
// written by the same hands as the client would share its mistakes, the
// documentation does not. Each row names the page it is copied from.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gateio/common/contract.hpp"
#include "gateio/common/error.hpp"
#include "gateio/common/futures_models.hpp"
#include "gateio/common/ws/models.hpp"
#include "gateio/common/ws/public_client_impl.hpp"
#include "gateio/option/rest/models.hpp"
#include "gateio/option/ws/private/models.hpp"
#include "gateio/option/ws/public/models.hpp"
#include "gateio/spot/rest/models.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace gm = vx_exchanges::gateio::models;
namespace spot = vx_exchanges::gateio::spot::rest::models;
namespace wsm = vx_exchanges::gateio::ws::models;
namespace orest = vx_exchanges::gateio::option::rest::models;
namespace opub = vx_exchanges::gateio::option::ws::public_::models;
namespace opriv = vx_exchanges::gateio::option::ws::private_::models;
using vx_core::domain::exchanges::SymbolInfoMap;

struct Example {
    std::string_view record;
    std::string_view json;
};

constexpr Example kExamples[] = {
    // https://www.gate.io/docs/developers/apiv4/en/#list-all-currency-pairs-supported
    {"spot pair", R"({"id": "ETH_USDT", "base": "ETH", "base_name": "Ethereum", "quote": "USDT", "quote_name": "Tether",
        "fee": "0.2", "min_base_amount": "0.001", "min_quote_amount": "1.0", "max_base_amount": "10000",
        "max_quote_amount": "10000000", "amount_precision": 3, "precision": 6, "trade_status": "tradable",
        "sell_start": 1516378650, "buy_start": 1516378650, "delisting_time": 0,
        "trade_url": "https://www.gate.io/trade/ETH_USDT", "st_tag": false})"},
    // https://www.gate.io/docs/developers/apiv4/en/#get-a-single-order
    {"spot order", R"({"id": "1852454420", "text": "t-abc123", "amend_text": "-", "create_time": "1710488334",
        "update_time": "1710488334", "create_time_ms": 1710488334073, "update_time_ms": 1710488334074,
        "status": "closed", "currency_pair": "BTC_USDT", "type": "limit", "account": "unified", "side": "buy",
        "amount": "0.001", "price": "65000", "time_in_force": "gtc", "iceberg": "0", "left": "0",
        "filled_amount": "0.001", "fill_price": "63.4693", "filled_total": "63.4693", "avg_deal_price": "63469.3",
        "fee": "0.00000022", "fee_currency": "BTC", "point_fee": "0", "gt_fee": "0", "gt_maker_fee": "0",
        "gt_taker_fee": "0", "gt_discount": false, "rebated_fee": "0", "rebated_fee_currency": "USDT",
        "finish_as": "filled"})"},
    // https://www.gate.io/docs/developers/apiv4/en/#retrieve-order-book
    {"spot book", R"({"id": 123456, "current": 1623898993123, "update": 1623898993121,
        "asks": [["1.52", "1.151"], ["1.53", "1.218"]], "bids": [["1.17", "201.863"], ["1.16", "725.464"]]})"},
    // https://www.gate.io/docs/developers/apiv4/en/#get-unified-account-information
    {"unified account", R"({"user_id": 10001, "locked": false, "balances": {
        "ETH": {"available": "0", "freeze": "0", "borrowed": "0.075393666654", "negative_liab": "0",
            "futures_pos_liab": "0", "equity": "1016.1", "total_freeze": "0", "total_liab": "0", "spot_in_use": "1.111"},
        "POINT": {"available": "9999999999.017023138734", "freeze": "0", "borrowed": "0", "negative_liab": "0",
            "futures_pos_liab": "0", "equity": "12016.1", "total_freeze": "0", "total_liab": "0", "spot_in_use": "12"},
        "USDT": {"available": "0.00000062023", "freeze": "0", "borrowed": "0", "negative_liab": "0",
            "futures_pos_liab": "0", "equity": "16.1", "total_freeze": "0", "total_liab": "0", "spot_in_use": "12"}},
        "total": "230.94621713", "borrowed": "161.66395521", "total_initial_margin": "1025.0524665088",
        "total_margin_balance": "3382495.944473949183", "total_maintenance_margin": "205.01049330176",
        "total_initial_margin_rate": "3299.827135672679", "total_maintenance_margin_rate": "16499.135678363399",
        "total_available_margin": "3381470.892007440383", "unified_account_total": "3381470.892007440383",
        "unified_account_total_liab": "0", "unified_account_total_equity": "100016.1", "leverage": "2",
        "spot_order_loss": "12", "spot_hedge": false})"},
    // https://www.gate.io/docs/developers/apiv4/en/#error-handling
    {"error", R"({"label": "INVALID_PARAM_VALUE", "message": "Invalid parameter `text` with value: abc"})"},
    // https://www.gate.io/docs/developers/apiv4/en/#query-mode-of-the-unified-account
    {"unified mode", R"({"mode": "portfolio", "settings": {"spot_hedge": true, "usdt_futures": true, "options": true}})"},
    // https://www.gate.io/docs/developers/apiv4/en/#list-all-futures-contracts
    {"futures contract", R"({"name": "BTC_USDT", "type": "direct", "quanto_multiplier": "0.0001",
        "ref_discount_rate": "0", "order_price_deviate": "0.5", "maintenance_rate": "0.005", "mark_type": "index",
        "last_price": "38026", "mark_price": "37985.6", "index_price": "37954.92", "funding_rate_indicative": "0.000219",
        "mark_price_round": "0.01", "funding_offset": 0, "in_delisting": false, "risk_limit_base": "1000000",
        "interest_rate": "0.0003", "order_price_round": "0.1", "order_size_min": "1", "enable_decimal": false,
        "ref_rebate_rate": "0.2", "funding_interval": 28800, "risk_limit_step": "1000000", "leverage_min": "1",
        "leverage_max": "100", "risk_limit_max": "8000000", "maker_fee_rate": "-0.00025", "taker_fee_rate": "0.00075",
        "funding_rate": "0.002053", "order_size_max": "1000000", "funding_next_apply": 1610035200, "short_users": 977,
        "config_change_time": 1609899548, "trade_size": "28530850594", "position_size": "5223816", "long_users": 455,
        "funding_impact_value": "60000", "orders_limit": 50, "trade_id": 10851092, "orderbook_id": 2129638396,
        "enable_bonus": true, "enable_credit": true, "create_time": 1669688556, "funding_cap_ratio": "0.75",
        "status": "trading", "launch_time": 1609899548, "delisting_time": 1609899548, "delisted_time": 1609899548,
        "market_order_slip_ratio": "0.05", "market_order_size_max": "0", "funding_rate_limit": "0.003",
        "contract_type": "indices", "enable_circuit_breaker": false})"},
    // https://www.gate.io/docs/developers/apiv4/en/#create-a-futures-order
    {"futures order", R"({"id": 15675394, "user": 100000, "contract": "BTC_USDT", "create_time": 1546569968,
        "size": 6024, "iceberg": 0, "left": 6024, "price": "3765", "fill_price": "0", "mkfr": "-0.00025",
        "tkfr": "0.00075", "tif": "gtc", "refu": 0, "is_reduce_only": false, "is_close": false, "is_liq": false,
        "text": "t-my-custom-id", "status": "finished", "finish_time": 1514764900, "finish_as": "cancelled",
        "stp_id": 0, "stp_act": "-", "amend_text": "-"})"},
    // https://www.gate.io/docs/developers/apiv4/en/#get-a-price-triggered-order-2 (FuturesPriceTriggeredOrder)
    {"price-triggered order", R"({"initial": {"contract": "BTC_USDT", "size": 100, "price": "5.03"},
        "trigger": {"strategy_type": 0, "price_type": 0, "price": "3000", "rule": 1, "expiration": 86400},
        "id": 1283293, "id_string": "1283293", "user": 1234, "create_time": 1514764800, "finish_time": 1514764900,
        "trade_id": 13566, "status": "finished", "finish_as": "cancelled", "reason": "",
        "order_type": "close-long-order", "pos_margin_mode": "isolated"})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#auto-orders-notification
    {"futures.autoorders", R"({"time": 1596798126, "time_ms": 1596798126123, "channel": "futures.autoorders",
        "event": "update", "result": [{"user": 123456, "trigger": {"strategy_type": 0, "price_type": 0,
        "price": "10000", "rule": 2, "expiration": 86400}, "initial": {"contract": "BTC_USDT", "size": 10,
        "price": "10000", "tif": "gtc", "text": "web", "iceberg": 0, "is_close": false, "is_reduce_only": false,
        "auto_size": ""}, "id": 9256, "trade_id": 0, "status": "open", "reason": "", "create_time": 1596798126,
        "name": "price_autoorders", "is_stop_order": false, "stop_trigger": {"rule": 0, "trigger_price": "",
        "order_price": ""}, "order_type": "close-long-order", "me_order_id": "213867453823"}]})"},
    // https://www.gate.io/docs/developers/apiv4/en/#list-all-positions-of-a-user
    {"futures position", R"({"user": 10000, "contract": "BTC_USDT", "size": "-9440", "leverage": "0",
        "risk_limit": "100", "leverage_max": "100", "maintenance_rate": "0.005", "value": "3568.62",
        "margin": "4.431548146258", "entry_price": "3779.55", "liq_price": "99999999", "mark_price": "3780.32",
        "unrealised_pnl": "-0.000507486844", "realised_pnl": "0.045543982432", "pnl_pnl": "0.045543982432",
        "pnl_fund": "0", "pnl_fee": "0", "history_pnl": "0", "last_close_pnl": "0", "realised_point": "0",
        "history_point": "0", "adl_ranking": 5, "pending_orders": 16,
        "close_order": {"id": 232323, "price": "3779", "is_liq": false}, "mode": "single",
        "update_time": 1684994406, "update_id": 1, "cross_leverage_limit": "0",
        "risk_limit_table": "BIG_HOT_COIN_50X_V2", "average_maintenance_rate": "0.005", "pos_margin_mode": "isolated",
        "lever": "30"})"},
    // The same page's shape on a BTC-settled contract: 300 contracts of one
    // USD at 30000, whose value in the settlement currency is 0.01 BTC.
    {"futures position (BTC-settled)", R"({"user": 10000, "contract": "BTC_USD", "size": 300, "leverage": "0",
        "risk_limit": "100", "leverage_max": "100", "maintenance_rate": "0.005", "value": "0.01",
        "margin": "0.0001", "entry_price": "30000", "liq_price": "15000", "mark_price": "30000",
        "unrealised_pnl": "0", "realised_pnl": "0", "pnl_pnl": "0", "pnl_fund": "0", "pnl_fee": "0",
        "history_pnl": "0", "last_close_pnl": "0", "realised_point": "0", "history_point": "0", "adl_ranking": 5,
        "pending_orders": 0, "close_order": null, "mode": "single", "update_time": 1684994406, "update_id": 1,
        "cross_leverage_limit": "0"})"},
    // https://www.gate.io/docs/developers/apiv4/en/#query-futures-account
    {"futures account", R"({"user": 1666, "currency": "USDT", "total": "9707.803567115145",
        "unrealised_pnl": "3371.248828", "position_margin": "38.712189181", "order_margin": "0",
        "available": "9669.091377934145", "point": "0", "bonus": "0", "in_dual_mode": false,
        "enable_evolved_classic": false, "cross_initial_margin": "61855.56788525",
        "cross_maintenance_margin": "682.04678105", "cross_order_margin": "0",
        "cross_unrealised_pnl": "1501.178222634128", "cross_available": "27549.406108813951",
        "cross_margin_balance": "10371.77306201952", "cross_mmr": "797.2134", "cross_imr": "116.6097",
        "isolated_position_margin": "0", "history": {"dnw": "10000", "pnl": "68.3685", "fee": "-1.645812875",
        "refr": "0", "fund": "-358.919120009855", "point_dnw": "0", "point_fee": "0", "point_refr": "0",
        "bonus_dnw": "0", "bonus_offset": "0"}, "enable_tiered_mm": true})"},
    // https://www.gate.io/docs/developers/apiv4/en/#create-a-price-triggered-order
    {"futures trigger order", R"({"id": 1432329})"},
    // https://www.gate.io/docs/developers/apiv4/ws/en/#changed-order-book-levels
    {"spot.order_book_update", R"({"time": 1606294781, "time_ms": 1606294781236, "channel": "spot.order_book_update",
        "event": "update", "result": {"t": 1606294781123, "full": true, "l": "100", "e": "depthUpdate",
        "E": 1606294781, "s": "BTC_USDT", "U": 48776301, "u": 48776306,
        "b": [["19137.74", "0.0001"], ["19088.37", "0"]], "a": [["19137.75", "0.6135"]]}})"},
    // https://www.gate.io/docs/developers/apiv4/ws/en/#public-trades-channel (the page lists
    // "id_market" twice)
    {"spot.trades", R"({"time": 1606292218, "time_ms": 1606292218231, "channel": "spot.trades", "event": "update",
        "result": {"id": 309143071, "id_market": 2390902, "create_time": 1606292218,
        "create_time_ms": "1606292218213.4578", "side": "sell", "currency_pair": "GT_USDT",
        "amount": "16.4700000000", "price": "0.4705000000", "range": "2390902-2390902", "id_market": 5736713}})"},
    // https://www.gate.io/docs/developers/apiv4/ws/en/#candlesticks-channel
    {"spot.candlesticks", R"({"time": 1606292600, "time_ms": 1606292600376, "channel": "spot.candlesticks",
        "event": "update", "result": {"t": "1606292580", "v": "2362.32035", "c": "19128.1", "h": "19128.1",
        "l": "19128.1", "o": "19128.1", "n": "1m_BTC_USDT", "a": "3.8283", "w": true}})"},
    // https://www.gate.io/docs/developers/apiv4/ws/en/#orders-channel
    {"spot.orders", R"({"time": 1694655225, "time_ms": 1694655225315, "channel": "spot.orders", "event": "update",
        "result": [{"id": "399123456", "text": "t-testtext", "create_time": "1694655225",
        "update_time": "1694655225", "currency_pair": "BTC_USDT", "type": "limit", "account": "spot",
        "side": "sell", "amount": "0.0001", "price": "26253.3", "time_in_force": "gtc", "left": "0.0001",
        "filled_total": "0", "filled_amount": "812.8", "avg_deal_price": "0", "fee": "0", "fee_currency": "USDT",
        "point_fee": "0", "gt_fee": "0", "rebated_fee": "0", "rebated_fee_currency": "USDT",
        "create_time_ms": "1694655225315", "update_time_ms": "1694655225315", "user": 3497082, "event": "put",
        "stp_id": 0, "stp_act": "-", "finish_as": "open", "biz_info": "-", "amend_text": "-"}]})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#order-book-update-notification
    {"futures.order_book_update", R"({"time": 1615366381, "time_ms": 1615366381123,
        "channel": "futures.order_book_update", "event": "update", "result": {"t": 1615366381417, "s": "BTC_USD",
        "U": 2517661101, "u": 2517661113, "b": [{"p": "54672.1", "s": 0}, {"p": "54664.5", "s": 58794}],
        "a": [{"p": "54743.6", "s": 0}, {"p": "54742", "s": 95}], "l": "100"}})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#trades-notification
    {"futures.trades", R"({"channel": "futures.trades", "event": "update", "time": 1541503698,
        "time_ms": 1541503698123, "result": [{"size": -108, "id": 27753479, "create_time": 1545136464,
        "create_time_ms": 1545136464123, "price": "96.4", "contract": "BTC_USD", "is_internal": true}]})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#candlesticks-notification
    {"futures.candlesticks", R"({"time": 1542162490, "time_ms": 1542162490123, "channel": "futures.candlesticks",
        "event": "update", "result": [{"t": 1545129300, "v": 27525555, "c": "95.4", "h": "96.9", "l": "89.5",
        "o": "94.3", "n": "1m_BTC_USD", "a": "314732.87412"}]})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#tickers-notification
    {"futures.tickers", R"({"time": 1541659086, "time_ms": 1541659086123, "channel": "futures.tickers",
        "event": "update", "result": [{"contract": "BTC_USD", "last": "118.4", "change_percentage": "0.77",
        "funding_rate": "-0.000114", "funding_rate_indicative": "0.01875", "mark_price": "118.35",
        "index_price": "118.36", "total_size": "73648", "volume_24h": "745487577", "volume_24h_btc": "117",
        "volume_24h_usd": "419950", "quanto_base_rate": "", "volume_24h_quote": "1665006",
        "volume_24h_settle": "178", "volume_24h_base": "5526", "low_24h": "99.2", "high_24h": "132.5"}]})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#orders-notification (sizes as text, on a
    // connection that asks for decimal sizes)
    {"futures.orders", R"({"channel": "futures.orders", "event": "update", "time": 1541505434,
        "time_ms": 1541505434123, "result": [{"contract": "BTC_USD", "create_time": 1628736847,
        "create_time_ms": 1628736847325, "fill_price": 40000.4, "finish_as": "filled", "finish_time": 1628736848,
        "finish_time_ms": 1628736848321, "iceberg": "0", "id": 4872460, "is_close": false, "is_liq": false,
        "is_reduce_only": false, "left": "0", "mkfr": -0.00025, "price": 40000.4, "refr": 0, "refu": 0,
        "size": "1", "status": "finished", "text": "-", "tif": "gtc", "tkfr": 0.0005, "user": "110xxxxx",
        "update_id": 1, "update_time": 1541505434123, "stop_loss_price": "", "stop_profit_price": "",
        "market_order_slip_ratio": "0.03"}]})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#orders-notification (as the page shows it)
    {"futures.orders (numbers)", R"({"channel": "futures.orders", "event": "update", "time": 1541505434,
        "time_ms": 1541505434123, "result": [{"contract": "BTC_USD", "create_time": 1628736847,
        "create_time_ms": 1628736847325, "fill_price": 40000.4, "finish_as": "filled", "finish_time": 1628736848,
        "finish_time_ms": 1628736848321, "iceberg": 0, "id": 4872460, "is_close": false, "is_liq": false,
        "is_reduce_only": false, "left": 0, "mkfr": -0.00025, "price": 40000.4, "refr": 0, "refu": 0, "size": 1,
        "status": "finished", "text": "-", "tif": "gtc", "tkfr": 0.0005, "user": "110xxxxx", "update_id": 1,
        "update_time": 1541505434123, "stop_loss_price": "", "stop_profit_price": ""}]})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#positions-notification (as the page shows it)
    {"futures.positions (numbers)", R"({"time": 1588212926, "time_ms": 1588212926123,
        "channel": "futures.positions", "event": "update", "result": [{"contract": "BTC_USD",
        "cross_leverage_limit": 0, "entry_price": 40000.36666661111, "history_pnl": -0.000108569505,
        "history_point": 0, "last_close_pnl": -0.000050123368, "leverage": 0, "leverage_max": 100, "liq_price": 0.1,
        "maintenance_rate": 0.005, "margin": 49.999890611186, "mode": "single", "realised_pnl": -1.25e-8,
        "realised_point": 0, "risk_limit": 100, "size": 3, "time": 1628736848, "time_ms": 1628736848321,
        "user": "110xxxxx", "update_id": 170919}]})"},
    // https://www.gate.io/docs/developers/futures/ws/en/#positions-notification (sizes as text)
    {"futures.positions", R"({"time": 1588212926, "time_ms": 1588212926123, "channel": "futures.positions",
        "event": "update", "result": [{"contract": "BTC_USD", "cross_leverage_limit": 0,
        "entry_price": 40000.36666661111, "history_pnl": -0.000108569505, "history_point": 0,
        "last_close_pnl": -0.000050123368, "leverage": 0, "leverage_max": 100, "liq_price": 0.1,
        "maintenance_rate": 0.005, "margin": 49.999890611186, "mode": "single", "realised_pnl": -1.25e-8,
        "realised_point": 0, "risk_limit": 100, "size": "3", "time": 1628736848, "time_ms": 1628736848321,
        "user": "110xxxxx", "update_id": 170919}]})"},
    // https://www.gate.io/docs/developers/apiv4/en/#list-all-the-contracts-with-specified-underlying-and-expiration-time
    {"options contract", R"({"name": "BTC_USDT-20211130-65000-C", "tag": "WEEK", "create_time": 1636702700,
        "expiration_time": 1637913600, "is_call": true, "strike_price": "65000", "last_price": "13000",
        "mark_price": "14010", "orderbook_id": 9, "trade_id": 1, "trade_size": 10, "position_size": 10,
        "underlying": "BTC_USDT", "underlying_price": "70000", "multiplier": "0.0001", "order_price_round": "0.1",
        "mark_price_round": "0.1", "maker_fee_rate": "0.0004", "taker_fee_rate": "0.0004",
        "price_limit_fee_rate": "0.1", "ref_discount_rate": "0", "ref_rebate_rate": "0",
        "order_price_deviate": "0.5", "order_size_min": 1, "order_size_max": 100000, "orders_limit": 50})"},
    // https://www.gate.io/docs/developers/apiv4/en/#create-an-options-order
    {"options order", R"({"status": "finished", "size": -1, "id": 2, "iceberg": 0, "is_liq": false,
        "is_close": false, "is_mmp": false, "contract": "BTC_USDT-20211130-65000-C", "text": "-",
        "fill_price": "100", "finish_as": "filled", "left": 0, "tif": "gtc", "is_reduce_only": false,
        "create_time": 1631763361, "finish_time": 1631763397, "price": "100"})"},
    // https://www.gate.io/docs/developers/apiv4/en/#list-user-s-positions-of-specified-underlying
    {"options position", R"({"user": 11027586, "underlying": "BTC_USDT", "underlying_price": "70000",
        "contract": "BTC_USDT-20211130-65000-C", "size": 10, "entry_price": "1234", "realised_pnl": "120",
        "mark_price": "6000", "mark_iv": "0.9638", "unrealised_pnl": "-320", "pending_orders": 1,
        "close_order": {"id": 232323, "price": "5779", "is_liq": false}, "delta": "-0.0046", "gamma": "0",
        "vega": "2.87656", "theta": "-1.00247"})"},
    // https://www.gate.io/docs/developers/apiv4/en/#list-options-account
    {"options account", R"({"user": 666, "currency": "USDT", "short_enabled": true, "mmp_enabled": false,
        "liq_triggered": false, "margin_mode": 0, "total": "1650.443022", "position_value": "-40.1136",
        "equity": "1610.329422", "unrealised_pnl": "-0.7811", "init_margin": "0", "maint_margin": "135.541485",
        "order_margin": "139.74496", "ask_order_margin": "139.74496", "bid_order_margin": "0",
        "available": "1514.901537", "point": "0", "orders_limit": 10, "position_notional_limit": 1000000})"},
    // https://www.gate.io/docs/developers/apiv4/en/#options-order-book
    {"options book", R"({"id": 123456, "current": 1623898993.123, "update": 1623898993.121,
        "asks": [{"p": "1.52", "s": 100}, {"p": "1.53", "s": 40}], "bids": [{"p": "1.17", "s": 150},
        {"p": "1.16", "s": 203}]})"},
    // https://www.gate.io/docs/developers/options/ws/en/#order-book-update-notification
    {"options.order_book_update", R"({"time": 1630650445, "channel": "options.order_book_update", "event": "update", "result": {"t": 1615366381417,
        "s": "BTC_USDT-20211130-65000-C", "U": 2517661101, "u": 2517661113,
        "b": [{"p": "54672.1", "s": 0}, {"p": "54664.5", "s": 58794}], "a": [{"p": "54743.6", "s": 0},
        {"p": "54742", "s": 95}]}})"},
    // https://www.gate.io/docs/developers/options/ws/en/#contract-tickers-channel
    {"options.contract_tickers", R"({"time": 1630576352, "channel": "options.contract_tickers", "event": "update",
        "result": {"name": "BTC_USDT-20211231-59800-P", "last_price": "11349.5", "mark_price": "11170.19",
        "index_price": "", "position_size": 993, "bid1_price": "10611.7", "bid1_size": 100,
        "ask1_price": "11728.7", "ask1_size": 100, "vega": "34.8731", "theta": "-72.80588", "rho": "-28.53331",
        "gamma": "0.00003", "delta": "-0.78311", "mark_iv": "0.86695", "bid_iv": "0.65481", "ask_iv": "0.88145",
        "leverage": "3.5541112718136"}})"},
    // https://www.gate.io/docs/developers/options/ws/en/#public-contract-trades-notification
    {"options.trades", R"({"time": 1630576356, "channel": "options.trades", "event": "update",
        "result": [{"contract": "BTC_USDT-20211130-65000-C", "create_time": 1639144526, "id": 12279,
        "price": 997.8, "size": -100, "create_time_ms": 1639144526597, "underlying": "BTC_USDT"}]})"},
    // https://www.gate.io/docs/developers/options/ws/en/#user-orders-notification
    {"options.orders", R"({"time": 1630654851, "channel": "options.orders", "event": "update",
        "result": [{"contract": "BTC_USDT-20211130-65000-C", "create_time": 1637897000, "fill_price": 0,
        "finish_as": "cancelled", "iceberg": 0, "id": 106, "is_close": false, "is_liq": false,
        "is_reduce_only": false, "left": -10, "mkfr": 0.0004, "price": 15000, "refr": 0, "refu": 0,
        "size": -10, "status": "finished", "text": "web", "tif": "gtc", "tkfr": 0.0004, "underlying": "BTC_USDT",
        "user": "9xxx", "time": 1639051907, "time_ms": 1639051907000}]})"},
    // https://www.gate.io/docs/developers/options/ws/en/#user-positions-notification
    {"options.positions", R"({"time": 1630654851, "channel": "options.positions", "event": "update",
        "error": null, "result": [{"entry_price": 0, "realised_pnl": -13.028, "size": 0,
        "contract": "BTC_USDT-20211130-65000-C", "user": "9010", "time": 1639051907,
        "time_ms": 1639051907000}]})"},
};

std::string_view example(std::string_view record) {
    for (const auto& e : kExamples)
        if (e.record == record)
            return e.json;
    ADD_FAILURE() << "no example " << record;
    return "{}";
}

template <typename T>
T read(std::string_view record) {
    auto value = vx_core::json::from_str<T>(example(record));
    EXPECT_TRUE(value) << record << ": " << (value ? "" : value.error().to_string());
    return value ? std::move(*value) : T{};
}

// The example without one of its keys (given as `"key": value, ` exactly as
// the row writes it), for keys Gate.io documents as deprecated.
template <typename T>
T read_without(std::string_view record, std::string_view member) {
    std::string text(example(record));
    const auto at = text.find(member);
    EXPECT_NE(at, std::string::npos) << record << " has no " << member;
    if (at != std::string::npos)
        text.erase(at, member.size());
    auto value = vx_core::json::from_str<T>(text);
    EXPECT_TRUE(value) << record << " without " << member << ": " << (value ? "" : value.error().to_string());
    return value ? std::move(*value) : T{};
}

vx_core::utils::time::UtcDateTime at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

ent::market::UnifiedSymbolInfo info(ent::CurrencyPair pair, std::optional<double> multiplier = std::nullopt) {
    ent::market::UnifiedSymbolInfo out;
    out.symbol = std::move(pair);
    out.quanto_multiplier = multiplier;
    return out;
}

// Book pushes are routed by the channel and pair read off their text before
// they are read, so that one of a held topic that cannot be read is a
// warning; the pair is the record's "s", never a futures level's size.
TEST(GateIoDocumentedExamples, BookPushesAreRoutedByTheirChannelAndPair) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"spot.order_book_update", "spot.order_book_update.BTC_USDT"},
        {"futures.order_book_update", "futures.order_book_update.BTC_USD"},
        {"options.order_book_update", "options.order_book_update.BTC_USDT-20211130-65000-C"},
    };
    for (const auto& [record, topic] : rows) {
        SCOPED_TRACE(record);
        EXPECT_EQ(vx_exchanges::gateio::ws::public_detail::book_topic(example(record)), std::string(topic));
    }
}

TEST(GateIoDocumentedExamples, SpotRecordsReadAndConvert) {
    const auto pair = spot::into_unified(read<spot::SymbolInfoResult>("spot pair"), ent::Exchange::GateIoSpot);
    EXPECT_EQ(pair.symbol, ent::CurrencyPair("ETH", "USDT"));
    EXPECT_EQ(pair.quantity_precision, 3);
    EXPECT_EQ(pair.price_precision, 6);
    EXPECT_DOUBLE_EQ(pair.min_qty, 0.001);
    EXPECT_DOUBLE_EQ(pair.min_amount, 1.0);

    const SymbolInfoMap symbols{{"BTC_USDT", info({"BTC", "USDT"})}, {"GT_USDT", info({"GT", "USDT"})}};
    auto order = spot::into_unified(read<spot::OrderRecord>("spot order"), ent::Exchange::GateIoSpot, symbols);
    ASSERT_TRUE(order) << order.error();
    EXPECT_EQ(order->exchange_order_id.value, "1852454420");
    EXPECT_EQ(order->client_order_id.value, "t-abc123");
    EXPECT_EQ(order->side, ent::order::OrderSide::Buy);
    EXPECT_EQ(order->order_type, ent::order::OrderType::limit());
    EXPECT_EQ(order->price, 65000.0);
    EXPECT_EQ(order->quantity, 0.001);
    EXPECT_EQ(order->symbol, "BTC_USDT");
    // What traded: 0.001 BTC ("filled_amount") for 63.4693 USDT ("filled_total").
    EXPECT_EQ(order->orig.filled_amount, "0.001");
    EXPECT_EQ(order->orig.filled_total, "63.4693");

    const auto book = spot::into_unified(read<spot::OrderBookSnapshot>("spot book"), ent::Exchange::GateIoSpot,
                                         ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(book.last_update_id, 123456u);
    ASSERT_EQ(book.asks.size(), 2u);
    ASSERT_EQ(book.bids.size(), 2u);
    EXPECT_EQ(book.asks[0].price, 1.52);
    EXPECT_EQ(book.asks[0].quantity, 1.151);
    EXPECT_EQ(book.bids[1].price, 1.16);
    EXPECT_EQ(book.bids[1].quantity, 725.464);

    const auto update = read<wsm::SpotBookMessage>("spot.order_book_update");
    auto levels = wsm::into_unified(update, ent::Exchange::GateIoSpot, symbols);
    ASSERT_TRUE(levels) << levels.error();
    EXPECT_EQ(levels->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(levels->last_update_id, 48776306u);
    EXPECT_EQ(levels->last_update_time, at(1606294781123));
    ASSERT_EQ(levels->bids.size(), 2u);
    EXPECT_EQ(levels->bids[1].price, 19088.37);
    EXPECT_EQ(levels->bids[1].quantity, 0.0); // removes the level
    EXPECT_EQ(levels->asks.at(0).quantity, 0.6135);

    const auto trades = read<wsm::SpotTradeMessage>("spot.trades");
    auto trade = wsm::into_unified(trades.data, ent::Exchange::GateIoSpot, symbols);
    ASSERT_TRUE(trade) << trade.error();
    EXPECT_EQ(trade->symbol, ent::CurrencyPair("GT", "USDT"));
    EXPECT_EQ(trade->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(trade->price, 0.4705);
    EXPECT_EQ(trade->quantity, 16.47);

    const auto candles = read<wsm::SpotCandleMessage>("spot.candlesticks");
    auto candle = wsm::into_unified(candles.data, ent::Exchange::GateIoSpot, symbols);
    ASSERT_TRUE(candle) << candle.error();
    EXPECT_EQ(candle->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(candle->start_time, at(1606292580000));
    EXPECT_EQ(candle->close, 19128.1);
    EXPECT_EQ(candle->volume, 2362.32035); // "v", the total volume

    const auto orders = read<wsm::SpotOrderMessage>("spot.orders");
    ASSERT_TRUE(orders.data && orders.data->size() == 1);
    auto pushed = wsm::into_unified(orders.data->front(), ent::Exchange::GateIoSpot, symbols);
    ASSERT_TRUE(pushed) << pushed.error();
    EXPECT_EQ(pushed->exchange_order_id, "399123456");
    EXPECT_EQ(pushed->client_order_id, "t-testtext");
    EXPECT_EQ(pushed->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(pushed->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(pushed->size, 0.0001);
    EXPECT_EQ(pushed->price, 26253.3);
    // The example's "filled_amount" (812.8) cannot be of an order of 0.0001
    // with all of it left: a sell's filled quantity is its amount less what is left.
    EXPECT_EQ(orders.data->front().filled_amount, 812.8);
    EXPECT_EQ(pushed->filled_size, 0.0);
    EXPECT_EQ(pushed->remain_size, 0.0001);
    EXPECT_EQ(pushed->order_time, at(1694655225315));
    // A sell pays its fee in the quote coin: nothing is taken from the base.
    EXPECT_EQ(orders.data->front().fee_currency, "USDT");
    EXPECT_EQ(pushed->base_fee, std::nullopt);

    // The wallet of spot, spot margin and the USDT-settled futures.
    const auto wallet = spot::into_unified(read<spot::BalanceResultResponse>("unified account"),
                                           ent::Exchange::GateIoSpotMargin);
    ASSERT_EQ(wallet.size(), 3u);
    EXPECT_EQ(wallet[0].coin, "ETH");
    EXPECT_EQ(wallet[0].wallet_balance, 0.0);
    EXPECT_EQ(wallet[2].coin, "USDT");
    EXPECT_EQ(wallet[2].wallet_balance, 0.00000062023);
    EXPECT_EQ(wallet[2].available_balance, 0.00000062023);
    EXPECT_EQ(wallet[2].initial_margin, 1025.0524665088);
    EXPECT_EQ(wallet[2].maintenance_margin, 205.01049330176);
    EXPECT_EQ(wallet[2].margin_balance, 3381470.892007440383);
    EXPECT_EQ(wallet[2].exchange, ent::Exchange::GateIoSpotMargin);
    // "total" is documented as deprecated, to be removed.
    EXPECT_EQ(read_without<spot::BalanceResultResponse>("unified account", R"("total": "230.94621713", )")
                  .balances.size(),
              3u);
}

TEST(GateIoDocumentedExamples, UnifiedModeIsRead) {
    EXPECT_EQ(read<spot::UnifiedModeSet>("unified mode").mode, "portfolio");
}

TEST(GateIoDocumentedExamples, ErrorReplyGivesItsLabelAndItsWords) {
    vx_core::client::rest::common::RestResponse response;
    response.content = std::string(example("error"));
    const auto refusal = vx_exchanges::gateio::error::ErrorHandlerGateIo{}.check_error(response);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->kind(), vx_core::domain::exchanges::common::ExchangeErrorKind::UnviableParameter);
    EXPECT_EQ(refusal->message(), "INVALID_PARAM_VALUE: Invalid parameter `text` with value: abc");
    EXPECT_EQ(vx_exchanges::gateio::error::label_of(*refusal), "INVALID_PARAM_VALUE");
}

TEST(GateIoDocumentedExamples, FuturesRecordsReadAndConvert) {
    const auto contract = read<gm::ContractRecord>("futures contract");
    EXPECT_EQ(contract.contract_type, "direct");
    EXPECT_EQ(contract.order_size_min, 1u);
    EXPECT_EQ(contract.order_size_max, 1000000u);
    auto usdt = gm::into_unified(contract, ent::Exchange::GateIoLinear, gm::Settlement::Quanto);
    ASSERT_TRUE(usdt) << usdt.error();
    EXPECT_EQ(usdt->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(usdt->quanto_multiplier, 0.0001);
    EXPECT_DOUBLE_EQ(usdt->min_qty, 0.0001);
    EXPECT_DOUBLE_EQ(usdt->max_qty, 100.0);
    const SymbolInfoMap symbols{{"BTC_USDT", *usdt}, {"BTC_USD", info({"BTC", "USD"}, 1.0)}};

    auto order = gm::into_unified(read<gm::FuturesOrder>("futures order"), ent::Exchange::GateIoLinear, symbols);
    ASSERT_TRUE(order) << order.error();
    EXPECT_EQ(order->exchange_order_id.value, "15675394");
    EXPECT_EQ(order->client_order_id.value, "t-my-custom-id");
    EXPECT_EQ(order->side, ent::order::OrderSide::Buy);
    EXPECT_DOUBLE_EQ(*order->quantity, 0.6024);
    EXPECT_EQ(order->price, 3765.0);
    EXPECT_EQ(order->order_type, ent::order::OrderType::limit());

    const std::unordered_map<std::string, gm::ContractRecord> contracts{{"BTC_USDT", contract}};
    auto position = gm::into_unified(read<gm::FuturesPosition>("futures position"), ent::Exchange::GateIoLinear,
                                     contracts, gm::Settlement::Quanto);
    ASSERT_TRUE(position) << position.error();
    EXPECT_EQ(position->position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_DOUBLE_EQ(position->quantity, 0.944);
    EXPECT_EQ(position->value, 3568.62); // Gate.io's value, in USDT at the mark price
    EXPECT_EQ(position->liquidation_price, 99999999.0);
    EXPECT_EQ(position->initial_margin, 4.431548146258);
    EXPECT_EQ(position->cumulative_realized_pnl, 0.045543982432);
    EXPECT_EQ(position->updated_time, at(1684994406000)); // "update_time" is in seconds

    // The funding-rate streams read the contract's rate and next funding time.
    EXPECT_EQ(contract.funding_rate, 0.002053);
    EXPECT_EQ(contract.funding_next_apply, 1610035200u);
    EXPECT_EQ(contract.funding_interval, 28800u);

    const auto account = read<gm::FuturesAccount>("futures account");
    EXPECT_EQ(account.user, 1666u);
    EXPECT_EQ(account.history.dnw, 10000.0);
    EXPECT_EQ(account.history.fund, -358.919120009855);
    EXPECT_EQ(account.history.fee, -1.645812875);
    // "in_dual_mode" is documented as superseded by "position_mode".
    EXPECT_EQ(read_without<gm::FuturesAccount>("futures account", R"("in_dual_mode": false,)").user, 1666u);
    const auto balance = gm::into_unified(account, ent::Exchange::GateIoInverse);
    EXPECT_EQ(balance.coin, "USDT");
    EXPECT_EQ(balance.wallet_balance, 9707.803567115145);
    EXPECT_EQ(balance.available_balance, 9669.091377934145);
    EXPECT_DOUBLE_EQ(*balance.initial_margin, 38.712189181);
    EXPECT_DOUBLE_EQ(*balance.margin_balance, 9707.803567115145 + 3371.248828);

    EXPECT_EQ(read<gm::TriggerOrderResponse>("futures trigger order").id, 1432329u);

    const auto book = read<wsm::FuturesBookMessage>("futures.order_book_update");
    auto levels = wsm::into_unified(book, ent::Exchange::GateIoInverse, wsm::Settlement::Btc, symbols);
    ASSERT_TRUE(levels) << levels.error();
    EXPECT_EQ(levels->last_update_id, 2517661113u);
    ASSERT_EQ(levels->bids.size(), 2u);
    EXPECT_EQ(levels->bids[1].price, 54664.5);
    EXPECT_DOUBLE_EQ(levels->bids[1].quantity, 58794 / 54664.5); // one-dollar contracts
    EXPECT_EQ(levels->asks[0].quantity, 0.0);

    const auto trades = read<wsm::FuturesTradeMessage>("futures.trades");
    ASSERT_EQ(trades.data.size(), 1u);
    auto trade = wsm::into_unified(trades.data[0], ent::Exchange::GateIoInverse, symbols);
    ASSERT_TRUE(trade) << trade.error();
    EXPECT_EQ(trade->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(trade->quantity, 108.0);
    EXPECT_EQ(trade->price, 96.4);

    const auto candles = read<wsm::FuturesCandleMessage>("futures.candlesticks");
    ASSERT_EQ(candles.data.size(), 1u);
    auto candle = wsm::into_unified(candles.data[0], ent::Exchange::GateIoInverse, symbols);
    ASSERT_TRUE(candle) << candle.error();
    EXPECT_EQ(candle->symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ(candle->open, 94.3);
    EXPECT_EQ(candle->high, 96.9);
    EXPECT_EQ(candle->start_time, at(1545129300000));

    // The funding-rate stream reads the contract of each tickers push.
    const auto tickers = read<wsm::FuturesTickerMessage>("futures.tickers");
    ASSERT_EQ(tickers.data.size(), 1u);
    EXPECT_EQ(tickers.data[0].contract, "BTC_USD");

    // Sizes as the pages show them (numbers) and as text, as Gate.io sends
    // them to a connection that asks for decimal sizes.
    for (const std::string_view form : {"", " (numbers)"}) {
        SCOPED_TRACE(form);
        const auto orders = read<wsm::FuturesOrderMessage>(std::string("futures.orders") + std::string(form));
        ASSERT_TRUE(orders.data && orders.data->size() == 1);
        auto pushed =
            wsm::into_unified(orders.data->front(), ent::Exchange::GateIoInverse, wsm::Settlement::Btc, symbols);
        ASSERT_TRUE(pushed) << pushed.error();
        EXPECT_EQ(pushed->exchange_order_id, "4872460");
        EXPECT_EQ(pushed->client_order_id, ""); // Gate.io's "-": no id of the client's
        EXPECT_EQ(pushed->status, ent::order::OrderStatus::Filled);
        EXPECT_EQ(pushed->side, ent::order::OrderSide::Buy);
        EXPECT_EQ(pushed->size, 1.0);
        EXPECT_EQ(pushed->filled_size, 1.0);
        EXPECT_EQ(pushed->price, 40000.4);
        EXPECT_EQ(pushed->updated_time, at(1628736848321));

        const auto positions =
            read<wsm::FuturesPositionMessage>(std::string("futures.positions") + std::string(form));
        ASSERT_TRUE(positions.data && positions.data->size() == 1);
        auto held =
            wsm::into_unified(positions.data->front(), ent::Exchange::GateIoInverse, wsm::Settlement::Btc, {});
        ASSERT_TRUE(held) << held.error();
        EXPECT_EQ(held->symbol, ent::CurrencyPair("BTC", "USD"));
        EXPECT_EQ(held->position_side, ent::position::PositionSide::OneWayLong);
        EXPECT_EQ(held->quantity, 3.0);
        EXPECT_DOUBLE_EQ(held->value, 3 / 40000.36666661111); // three one-USD contracts, in BTC
        EXPECT_EQ(held->initial_margin, 49.999890611186);
        EXPECT_EQ(held->liquidation_price, 0.1);
        EXPECT_EQ(held->updated_time, at(1628736848321));
    }
}

// An order's "text" is the client's id only where it follows Gate.io's rule
// ("prefixed with `t-`"); otherwise Gate.io wrote the order's source there
// ("web", "api", "app", "apiv4", "101" for Android, "-"), shared by every
// such order: no client id then, the order known by Gate.io's id alone.
// A price-triggered order, as the REST record and the stream's push give
// it: the stop of the client order id it was placed under, in contracts of
// the multiplier; its end as Gate.io names it.
TEST(GateIoDocumentedExamples, PriceTriggeredOrdersReadAsStops) {
    const SymbolInfoMap symbols{{"BTC_USDT", info({"BTC", "USDT"}, 0.0001)}};
    const auto rest = read<gm::PriceTriggeredOrder>("price-triggered order");
    EXPECT_EQ(rest.trade_id, 13566u);
    auto cancelled = wsm::trigger_update(rest, "t-stop", ent::Exchange::GateIoLinear, symbols);
    ASSERT_TRUE(cancelled) << cancelled.error();
    EXPECT_EQ(cancelled->status, ent::order::OrderStatus::Cancelled);
    EXPECT_EQ(cancelled->exchange_order_id, "1283293");
    EXPECT_EQ(cancelled->client_order_id, "t-stop");
    EXPECT_EQ(cancelled->side, ent::order::OrderSide::Buy);
    EXPECT_DOUBLE_EQ(cancelled->size, 0.01);
    EXPECT_DOUBLE_EQ(cancelled->filled_size, 0.0);
    EXPECT_EQ(cancelled->order_type, ent::order::OrderType::stop_limit(ent::order::Direction::Up, 3000.0));
    EXPECT_EQ(cancelled->price, 5.03);
    EXPECT_EQ(cancelled->order_time, at(1514764800000));
    EXPECT_EQ(cancelled->updated_time, at(1514764900000));

    const auto pushed = read<wsm::FuturesAutoOrderMessage>("futures.autoorders");
    ASSERT_TRUE(pushed.data && pushed.data->size() == 1);
    const gm::PriceTriggeredOrder& open = pushed.data->front();
    auto waiting = wsm::trigger_update(open, "", ent::Exchange::GateIoLinear, symbols);
    ASSERT_TRUE(waiting) << waiting.error();
    EXPECT_EQ(waiting->status, ent::order::OrderStatus::Untriggered);
    EXPECT_EQ(waiting->exchange_order_id, "9256");
    EXPECT_EQ(waiting->client_order_id, ""); // placed in the app: "web", no client's
    EXPECT_DOUBLE_EQ(waiting->size, 0.001);
    EXPECT_EQ(waiting->order_type, ent::order::OrderType::stop_limit(ent::order::Direction::Down, 10000.0));

    // Its ends, the push's "finish_as" left out where the notification leaves it out.
    struct End {
        std::string_view status, finish_as;
        std::uint64_t trade_id;
        ent::order::OrderStatus told;
        bool plain; // told as the order that trades
    };
    for (const End& end : {End{"finished", "succeeded", 42, ent::order::OrderStatus::Triggered, true},
                           End{"finished", "", 42, ent::order::OrderStatus::Triggered, true},
                           End{"finished", "", 0, ent::order::OrderStatus::Cancelled, false},
                           End{"finished", "cancelled", 0, ent::order::OrderStatus::Cancelled, false},
                           End{"finished", "expired", 0, ent::order::OrderStatus::Cancelled, false},
                           End{"finished", "failed", 0, ent::order::OrderStatus::Rejected, false},
                           End{"finished", "a word added later", 0, ent::order::OrderStatus::Cancelled, false},
                           End{"invalid", "", 0, ent::order::OrderStatus::Cancelled, false},
                           End{"inactive", "", 0, ent::order::OrderStatus::Untriggered, false}}) {
        SCOPED_TRACE(std::string(end.status) + " " + std::string(end.finish_as));
        gm::PriceTriggeredOrder order = open;
        order.status = end.status;
        order.finish_as = end.finish_as;
        order.trade_id = end.trade_id;
        auto told = wsm::trigger_update(order, "t-stop", ent::Exchange::GateIoLinear, symbols);
        ASSERT_TRUE(told) << told.error();
        EXPECT_EQ(told->status, end.told);
        EXPECT_EQ(told->order_type, end.plain ? ent::order::OrderType::limit()
                                              : ent::order::OrderType::stop_limit(ent::order::Direction::Down, 10000.0));
    }
    // A record that makes no sense is refused: no side, no trigger, an unknown contract.
    for (const auto& change : std::vector<std::function<void(gm::PriceTriggeredOrder&)>>{
             [](gm::PriceTriggeredOrder& o) { o.initial.size = 0; },
             [](gm::PriceTriggeredOrder& o) { o.trigger.price = 0; },
             [](gm::PriceTriggeredOrder& o) { o.trigger.price = std::nan(""); },
             [](gm::PriceTriggeredOrder& o) { o.initial.contract = "ETH_USDT"; }}) {
        gm::PriceTriggeredOrder order = open;
        change(order);
        EXPECT_FALSE(wsm::trigger_update(order, "t-stop", ent::Exchange::GateIoLinear, symbols));
    }
}

TEST(GateIoDocumentedExamples, OnlyAClientsTextIsAClientOrderId) {
    const SymbolInfoMap symbols{{"BTC_USDT", info({"BTC", "USDT"})}};
    const struct {
        const char* text;
        const char* client_order_id;
    } cases[] = {{"t-abc123", "t-abc123"}, {"web", ""}, {"api", ""}, {"app", ""},
                 {"apiv4", ""},          {"101", ""}, {"-", ""},   {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string rest(example("spot order"));
        rest.replace(rest.find(R"("t-abc123")"), 10, std::string("\"") + c.text + "\"");
        auto record = vx_core::json::from_str<spot::OrderRecord>(rest);
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->text, c.text);
        auto order = spot::into_unified(*record, ent::Exchange::GateIoSpot, symbols);
        ASSERT_TRUE(order) << order.error();
        EXPECT_EQ(order->client_order_id.value, c.client_order_id);
        EXPECT_EQ(order->exchange_order_id.value, "1852454420");

        std::string push(example("spot.orders"));
        push.replace(push.find(R"("t-testtext")"), 12, std::string("\"") + c.text + "\"");
        auto pushed = vx_core::json::from_str<wsm::SpotOrderMessage>(push);
        ASSERT_TRUE(pushed && pushed->data && pushed->data->size() == 1);
        auto update = wsm::into_unified(pushed->data->front(), ent::Exchange::GateIoSpot, symbols);
        ASSERT_TRUE(update) << update.error();
        EXPECT_EQ(update->client_order_id, c.client_order_id);
        EXPECT_EQ(update->exchange_order_id, "399123456");
    }
}

// Keys Gate.io marks deprecated in its spot and futures records may go:
// a record without one still reads, and what the connector takes of it
// stays as it was.
TEST(GateIoDocumentedExamples, DeprecatedKeysMayBeAbsent) {
    // The spot pair's "fee" ("Trading fee rate(deprecated)").
    const auto pair = spot::into_unified(read_without<spot::SymbolInfoResult>("spot pair", R"("fee": "0.2", )"),
                                         ent::Exchange::GateIoSpot);
    EXPECT_EQ(pair.symbol, ent::CurrencyPair("ETH", "USDT"));
    EXPECT_DOUBLE_EQ(pair.min_qty, 0.001);

    // The contract's "mark_type" and risk-limit keys ("deprecated. It is
    // recommended to use /futures/{settle}/risk_limit_tiers").
    for (const std::string_view member : {R"("mark_type": "index",)", R"("risk_limit_base": "1000000",)",
                                          R"("risk_limit_step": "1000000",)", R"("risk_limit_max": "8000000",)"}) {
        SCOPED_TRACE(member);
        const auto contract = read_without<gm::ContractRecord>("futures contract", member);
        auto unified = gm::into_unified(contract, ent::Exchange::GateIoLinear, gm::Settlement::Quanto);
        ASSERT_TRUE(unified) << unified.error();
        EXPECT_DOUBLE_EQ(unified->min_qty, 0.0001);
        EXPECT_EQ(contract.funding_rate, 0.002053);
    }

    // The futures account's "position_margin" ("Deprecated"): the positions'
    // margin is then "position_initial_margin", or none.
    const auto without = gm::into_unified(
        read_without<gm::FuturesAccount>("futures account", R"("position_margin": "38.712189181", )"),
        ent::Exchange::GateIoInverse);
    EXPECT_EQ(without.wallet_balance, 9707.803567115145);
    EXPECT_EQ(without.initial_margin, 0.0);
    std::string renamed(example("futures account"));
    renamed.replace(renamed.find(R"("position_margin")"), 17, R"("position_initial_margin")");
    const auto initial = vx_core::json::from_str<gm::FuturesAccount>(renamed);
    ASSERT_TRUE(initial) << initial.error();
    EXPECT_DOUBLE_EQ(*gm::into_unified(*initial, ent::Exchange::GateIoInverse).initial_margin, 38.712189181);
}

// A position's value is in the settlement currency: Gate.io's own where it
// states one, else the quantity at the entry price, in USDT on USDT-settled
// contracts and in BTC (the USD over the price) on BTC-settled ones.
TEST(GateIoDocumentedExamples, PositionValuesAreInTheSettlementCurrency) {
    auto usdt = read<gm::ContractRecord>("futures contract");
    auto btc = usdt;
    btc.name = "BTC_USD";
    btc.contract_type = "inverse";
    btc.quanto_multiplier = 0; // Gate.io's multiplier of an inverse contract
    const std::unordered_map<std::string, gm::ContractRecord> contracts{{"BTC_USDT", usdt}, {"BTC_USD", btc}};
    const struct {
        const char* record;
        gm::Settlement settlement;
        bool stated; // with Gate.io's "value"
        double quantity;
        double value;
    } cases[] = {
        {"futures position (BTC-settled)", gm::Settlement::Contracts, true, 300.0, 0.01},
        {"futures position (BTC-settled)", gm::Settlement::Contracts, false, 300.0, 0.01},
        {"futures position", gm::Settlement::Quanto, true, 0.944, 3568.62},
        {"futures position", gm::Settlement::Quanto, false, 0.944, 0.944 * 3779.55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.record) + (c.stated ? " with value" : " without value"));
        const char* value = c.settlement == gm::Settlement::Contracts ? R"("value": "0.01",)" : R"("value": "3568.62",)";
        const auto record =
            c.stated ? read<gm::FuturesPosition>(c.record) : read_without<gm::FuturesPosition>(c.record, value);
        EXPECT_EQ(record.value.has_value(), c.stated);
        auto position = gm::into_unified(record, ent::Exchange::GateIoInverse, contracts, c.settlement);
        ASSERT_TRUE(position) << position.error();
        EXPECT_DOUBLE_EQ(position->quantity, c.quantity);
        EXPECT_DOUBLE_EQ(position->value, c.value);
    }
}

// The futures account's "user" is a bare number of up to 128 bits; a quoted
// or signed one, a fraction, null, or one past 128 bits leaves the account
// unread.
TEST(GateIoDocumentedExamples, FuturesAccountUserIsA128BitNumber) {
    const std::string documented(example("futures account"));
    const std::string key = R"("user": 1666)";
    ASSERT_NE(documented.find(key), std::string::npos);
    const auto with_user = [&](std::string_view user) {
        std::string text = documented;
        text.replace(text.find(key), key.size(), std::string(R"("user": )") + std::string(user));
        return vx_core::json::from_str<gm::FuturesAccount>(text);
    };
    const struct {
        const char* user;
        std::optional<std::string> digits; // absent: unread
    } cases[] = {
        {"1666", "1666"},
        {"18446744073709551615", "18446744073709551615"},
        {"100000000000000000000", "100000000000000000000"},
        {"340282366920938463463374607431768211455", "340282366920938463463374607431768211455"},
        {"340282366920938463463374607431768211456", std::nullopt},
        {R"("1666")", std::nullopt},
        {"-1", std::nullopt},
        {"0.5", std::nullopt},
        {"1e3", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const auto account = with_user(c.user);
        EXPECT_EQ(account ? std::optional(vx_exchanges::kit::decimal_text(account->user)) : std::nullopt, c.digits)
            << (account ? "" : account.error().to_string());
        if (!account) {
            EXPECT_NE(account.error().to_string().find("u128"), std::string::npos) << account.error().to_string();
        }
    }
}

TEST(GateIoDocumentedExamples, OptionRecordsReadAndConvert) {
    const auto contract = read<orest::SymbolInfoResult>("options contract");
    auto unified = orest::into_unified(contract);
    ASSERT_TRUE(unified) << unified.error();
    EXPECT_EQ(unified->symbol, ent::CurrencyPair("BTC", "USDT"));
    ASSERT_TRUE(unified->option_info);
    const SymbolInfoMap symbols{{contract.name, *unified}};
    const std::unordered_map<std::string, orest::SymbolInfoResult> contracts{{contract.name, contract}};

    auto order = orest::into_unified(read<orest::OptionOrder>("options order"), ent::Exchange::GateIoOption, symbols);
    ASSERT_TRUE(order) << order.error();
    EXPECT_EQ(order->exchange_order_id.value, "2");
    EXPECT_EQ(order->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(order->price, 100.0);

    auto position = orest::into_unified(read<orest::Position>("options position"), ent::Exchange::GateIoOption,
                                        contracts);
    ASSERT_TRUE(position) << position.error();
    EXPECT_DOUBLE_EQ(position->quantity, 10 * 0.0001);
    EXPECT_EQ(position->entry_price, 1234.0);
    EXPECT_EQ(position->liquidation_price, 5779.0);
    EXPECT_EQ(position->updated_time, std::nullopt); // Gate.io's options positions carry no time

    // The options account names the options account channels by its user.
    // It is also the wallet of an account in classic mode.
    const auto options_account = read<orest::OptionsAccount>("options account");
    EXPECT_EQ(options_account.user, 666u);
    const auto options_wallet = orest::into_unified(options_account);
    EXPECT_EQ(options_wallet.coin, "USDT");
    EXPECT_EQ(options_wallet.wallet_balance, 1650.443022);
    EXPECT_EQ(options_wallet.available_balance, 1514.901537);
    EXPECT_DOUBLE_EQ(options_wallet.initial_margin.value_or(0), 139.74496);
    EXPECT_EQ(options_wallet.maintenance_margin, 135.541485);
    EXPECT_EQ(options_wallet.margin_balance, 1610.329422);
    EXPECT_EQ(options_wallet.exchange, ent::Exchange::GateIoOption);

    const auto book = read<orest::OrderBookSnapshot>("options book");
    EXPECT_EQ(book.id, 123456u);
    ASSERT_EQ(book.asks.size(), 2u);

    auto levels = opub::into_unified(read<opub::BookMessage>("options.order_book_update"), symbols);
    ASSERT_TRUE(levels) << levels.error();
    EXPECT_EQ(levels->last_update_id, 2517661113u);
    // The expiry comes from the contract's expiration time (the example's
    // 1637913600 is 2021-11-26).
    EXPECT_EQ(levels->symbol, ent::CurrencyPair("BTC", "USDT-20211126-65000-C"));
    ASSERT_EQ(levels->bids.size(), 2u);
    EXPECT_EQ(levels->bids[1].price, 54664.5);

    const auto trades = read<opub::TradeMessage>("options.trades");
    ASSERT_EQ(trades.data.size(), 1u);
    auto trade = opub::into_unified(trades.data[0], symbols);
    ASSERT_TRUE(trade) << trade.error();
    EXPECT_EQ(trade->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(trade->price, 997.8);

    // The ticker's contract: a put expiring 2021-12-31 (1640908800) at 59800.
    auto put = contract;
    put.name = "BTC_USDT-20211231-59800-P";
    put.is_call = false;
    put.strike_price = 59800;
    put.expiration_time = 1640908800;
    auto put_info = orest::into_unified(put);
    ASSERT_TRUE(put_info) << put_info.error();
    const SymbolInfoMap with_put{{put.name, *put_info}};
    const auto tickers = read<opub::TickerMessage>("options.contract_tickers");
    EXPECT_FALSE(tickers.data.index_price.has_value()); // sent blank
    EXPECT_EQ(tickers.data.rho, -28.53331);
    auto ticker = opub::into_unified(tickers, with_put);
    ASSERT_TRUE(ticker) << ticker.error();
    EXPECT_EQ(ticker->symbol, ent::CurrencyPair("BTC", "USDT-20211231-59800-P"));
    EXPECT_EQ(ticker->timestamp, at(1630576352000));
    EXPECT_EQ(ticker->delta, -0.78311);
    EXPECT_EQ(ticker->gamma, 0.00003);
    EXPECT_EQ(ticker->vega, 34.8731);
    EXPECT_EQ(ticker->theta, -72.80588);
    EXPECT_EQ(ticker->mark_iv, 0.86695);
    EXPECT_EQ(ticker->bid_iv, 0.65481);
    EXPECT_EQ(ticker->ask_iv, 0.88145);

    const auto orders = read<opriv::OrderMessage>("options.orders");
    ASSERT_TRUE(orders.data && orders.data->size() == 1);
    auto pushed = opriv::into_unified(orders.data->front(), ent::Exchange::GateIoOption, symbols);
    ASSERT_TRUE(pushed) << pushed.error();
    EXPECT_EQ(pushed->status, ent::order::OrderStatus::Cancelled);
    EXPECT_EQ(pushed->price, 15000.0);

    const auto positions = read<opriv::PositionMessage>("options.positions");
    ASSERT_TRUE(positions.data && positions.data->size() == 1);
    auto held = opriv::into_unified(positions.data->front(), ent::Exchange::GateIoOption, contracts);
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(held->cumulative_realized_pnl, -13.028);
    EXPECT_EQ(held->quantity, 0.0);
    EXPECT_EQ(held->updated_time, at(1639051907000));
}

} // namespace
