#pragma once

// The trader of live runs: orders go to the exchange account of the
// credentials, and what happens to them comes back through the account's
// private order stream into the same books the simulated trader keeps. One
// private connection serves the orders, positions and wallet of the trader
// and all its subscribers; it is opened by the first subscription (or the
// first market order) and ends with the trader. An order the exchange
// accepted is in the books at once; an update that would move an order back
// is dropped; after every reconnection the trader asks the venue what the
// stream missed and applies it once.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "vx_core/cache/cache.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "zorvane/error.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"
#include "zorvane/trader/trader.hpp"
#include "zorvane/trader/trader_state.hpp"

namespace zorvane::trader::exchange_trader {

inline constexpr std::string_view kLogTarget = "zorvane::trader::exchange_trader";

// How long a market order's placement waits for its fill to come back on the
// order stream: below the strategy's 10 s request limit, so that the caller
// always hears that the order was placed.
inline constexpr std::chrono::milliseconds kFillWait{8'000};

// A placement whose answer is lost or says nothing of the order (a server
// failure, a time-out, a connection cut after the request left) may stand
// at the venue: it is never sent again, the venue is asked for it instead.
// The answer is waited for this long, and the venue asked until this long
// after the placement began, both below the strategy's 10 s request limit.
inline constexpr std::chrono::milliseconds kAnswerWait{5'000};
inline constexpr std::chrono::milliseconds kPlacementLimit{9'000};
// Between two questions about such an order; the venue must not know it
// twice, this far apart, to be taken as not holding it (an order still on
// its way in is not known yet).
inline constexpr std::chrono::milliseconds kAskPause{1'000};
// When the venue could not be asked within the placement, it is asked
// again this often, for this long, in the background.
inline constexpr std::chrono::milliseconds kSettlePause{2'000};
inline constexpr std::chrono::minutes kSettleFor{10};
// A placement given up as not placed is remembered this long (and at most
// this many), so that the venue's later word of it is booked.
inline constexpr std::size_t kKeepGivenUp = 1'000;

// How the private streams of every exchange trader reconnect from now on
// (the engine's defaults until set); tests shorten the waits.
vx_core::client::ws::models::ReconnectOptions stream_reconnect_options();
void set_stream_reconnect_options(vx_core::client::ws::models::ReconnectOptions options);

using PositionReceiver =
    vx_core::sync::mpsc::Receiver<std::vector<vx_core::domain::exchanges::entities::position::UnifiedPosition>>;
using WalletReceiver =
    vx_core::sync::mpsc::Receiver<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>>;

// The settlement coin's balance of the account for `symbol` on `exchange`.
Task<Result<vx_core::domain::exchanges::entities::balance::UnifiedBalance>> get_wallet_balance(
    const SharedRestClient& rest, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::entities::CurrencyPair& symbol);

class ExchangeTrader final : public StatefulTrader {
public:
    // Checks that the account holds at least the initial capital in the
    // settlement coin and fetches the symbol's rules.
    static Task<Result<std::unique_ptr<ExchangeTrader>>> create(
        vx_core::domain::exchanges::entities::ExchangeCredentials credential,
        std::optional<vx_core::cache::SharedCache> cache, const strategy::live_strategy::LiveStrategyParams& params);

    ~ExchangeTrader() override;
    ExchangeTrader(const ExchangeTrader&) = delete;
    ExchangeTrader& operator=(const ExchangeTrader&) = delete;

    // Trader
    Task<Result<void>> update(market::MarketDataUpdate update) override;
    Task<Result<vx_core::domain::exchanges::rest_caller::OrderResponse>> place_order(
        vx_core::domain::exchanges::entities::order::OrderRequest request) override;
    Task<Result<vx_core::domain::exchanges::rest_caller::OrderResponse>> cancel_order(
        vx_core::domain::exchanges::entities::order::CancelOrderRequest request) override;
    Task<Result<std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>>> get_wallet_balance(
        std::optional<std::vector<std::string>> coins,
        std::optional<vx_core::domain::exchanges::entities::order::ExtraParams> extra_params) const override;
    Task<Result<OrderUpdateReceiver>> subscribe_order_update() const override;
    Task<Result<OpenedTradeReceiver>> subscribe_opened_trades() const override;
    Task<Result<ClosedTradeReceiver>> subscribe_closed_trades() const override;
    Task<Result<MarketUpdateReceiver>> subscribe_market_update() const override;
    trade::Position position() const override;
    Result<statistics::Performance> performance() const override;

    // StatefulTrader
    std::string debug_string() const override;
    const TraderState& state() const override { return state_; }
    TraderState& state_mut() override { return state_; }
    Task<void> withdraw_stop_orders(
        std::vector<vx_core::domain::exchanges::entities::order::CancelOrderRequest> requests) override;

    // TraderPrimitive. No order-update sender is needed; the REST client must
    // be given (it cancels what a finished order leaves on the exchange).
    Task<Result<void>> handle_order_update(std::optional<OrderUpdateSender> order_update_tx,
                                           OpenedTradeSender opened_trade_tx, ClosedTradeSender closed_trade_tx,
                                           vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update,
                                           SharedRestClient rest);
    Task<Result<void>> handle_order_execution(std::optional<OrderUpdateSender> order_update_tx,
                                              OpenedTradeSender opened_trade_tx, ClosedTradeSender closed_trade_tx);

    // The account's other operations, for the Python Trader. An order it
    // places (sent as given) or lists is followed like the run's own: after
    // a reconnection of the order stream, what the stream missed of it is
    // asked of the venue.
    Task<std::expected<vx_core::domain::exchanges::rest_caller::OrderResponse,
                       vx_core::domain::exchanges::rest_caller::UnifiedRestClientError>>
    create_order(vx_core::domain::exchanges::entities::order::OrderRequest request);
    Task<Result<void>> cancel_all_orders(vx_core::domain::exchanges::entities::order::CancelAllOrdersRequest request);
    Task<Result<std::vector<vx_core::domain::exchanges::rest_caller::UnifiedGetOrder>>> get_open_orders(
        std::optional<vx_core::domain::exchanges::entities::CurrencyPair> symbol,
        std::optional<vx_core::domain::exchanges::entities::order::ExtraParams> extra_params) const;
    Task<Result<std::vector<vx_core::domain::exchanges::entities::position::UnifiedPosition>>> get_open_positions(
        std::optional<vx_core::domain::exchanges::entities::CurrencyPair> symbol,
        std::optional<vx_core::domain::exchanges::entities::order::ExtraParams> extra_params) const;

    // Each call gives its caller a receiver of its own, fed over the trader's
    // one private connection (the order stream's).
    Task<Result<PositionReceiver>> subscribe_position_update() const;
    Task<Result<WalletReceiver>> subscribe_wallet_update() const;

    const SharedRestClient& rest() const noexcept { return rest_; }
    const OrderUpdateSender& order_update_tx() const noexcept { return order_update_tx_; }
    const OpenedTradeSender& opened_trade_tx() const noexcept { return opened_trade_tx_; }
    const ClosedTradeSender& closed_trade_tx() const noexcept { return closed_trade_tx_; }
    const MarketUpdateSender& market_update_tx() const noexcept { return market_update_tx_; }

    // Tests shorten the fill wait, and the waits of a placement whose answer is lost.
    void set_fill_wait(std::chrono::milliseconds wait) noexcept { fill_wait_ = wait; }
    void set_lost_answer_waits(std::chrono::milliseconds answer, std::chrono::milliseconds limit,
                               std::chrono::milliseconds ask_pause, std::chrono::milliseconds settle_pause) noexcept {
        answer_wait_ = answer;
        placement_limit_ = limit;
        ask_pause_ = ask_pause;
        settle_pause_ = settle_pause;
    }

    // How far every order of the account has come (see order_progress.hpp).
    struct Progress;
    // A placement given up as not placed, as the books would have taken it.
    struct GivenUp;

private:
    struct OrderStream;
    // The order a lane rehearses while it waits for the next one: the last
    // limit or market order placed (see vx_core/runtime/rehearsal.hpp).
    struct Rehearsed {
        SharedRestClient rest;
        vx_core::domain::exchanges::entities::order::OrderRequest request;
        std::thread::id lane; // the one thread that reads and writes `request`
    };
    // After an order went out: its request becomes the one rehearsed.
    void rehearse_like(const vx_core::domain::exchanges::entities::order::OrderRequest& request);
    ExchangeTrader(vx_core::domain::exchanges::entities::ExchangeCredentials credential,
                   vx_core::cache::SharedCache cache, SharedRestClient rest, TraderState state,
                   TraderChannels channels);

    // Connects the account's private stream once; later calls find it
    // connected. Its failure is the connector's text, not logged.
    Task<Result<void>> open_private_stream() const;
    // Opens the account's order stream once; later calls find it open.
    Task<Result<void>> open_order_stream() const;
    Result<void> withdraw_cancelled_update(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update);
    // Puts one new order or fill of this trader through the order pool and
    // settles the balances of the fill.
    Result<void> book_update(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update,
                             OpenedTradeSender& opened_trade_tx, ClosedTradeSender& closed_trade_tx);
    // An order of this trader that ended short of a whole fill: what it
    // filled beyond what the books hold is booked, then what the rest
    // reserved goes back, once, however often or late the end is told.
    Result<void> end_order(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update,
                           OpenedTradeSender& opened_trade_tx, ClosedTradeSender& closed_trade_tx);
    // One update of a market order its placement waits for, booked there.
    Task<Result<void>> book_in_place(vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update);
    // The last update that a market order's placement booked, by client order
    // id: the run's own copies of what was booked, which come after, are
    // told to the strategy's handlers but change nothing.
    struct BookedInPlace {
        std::unordered_map<std::string, vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate> last;

        // Whether `update` is a copy of one booked (no further in status or
        // fill than the last booked); the watch ends with the last copy.
        bool is_copy(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update, double tolerance);
        void booked(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update);
    };
    // What became of an order sent to the venue: its answer; where that was
    // lost (`questioned`), the venue's state of the order when asked (the
    // answer made from it) or the word its stream gave meanwhile, the failure
    // when the venue does not hold it, or, when it could not be asked
    // either, the failure with `in_doubt`.
    struct Sent {
        Result<vx_core::domain::exchanges::rest_caller::OrderResponse> response;
        std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate> asked;
        bool in_doubt = false;
        bool questioned = false;

        // The venue, asked, did not hold it.
        bool not_placed() const noexcept { return questioned && !in_doubt && !response; }
    };
    Task<Sent> send_order(const vx_core::domain::exchanges::entities::order::OrderRequest& request,
                          std::chrono::steady_clock::time_point started);
    // The venue's state of an order, told as its stream would tell it (once).
    void tell_asked(vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate state);
    // Asks the venue in the background for an order kept in the books as
    // `waiting` though its outcome is unknown, until it says what became of it.
    void settle_in_doubt(vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate waiting, GivenUp given,
                         boost::asio::any_io_executor executor);
    // The venue's word of an order given up as not placed: the order enters
    // the books as the placement would have put it there, once, before
    // `update` is booked. Nothing is sent for it.
    Result<void> book_given_up(const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update);
    // Books the fill `update` made of the strategy order that was `before`.
    Result<void> settle_fill(const strategy::OrderState& before,
                             const vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate& update);

    vx_core::domain::exchanges::entities::ExchangeCredentials credential_;
    vx_core::cache::SharedCache cache_;
    SharedRestClient rest_;
    OrderUpdateSender order_update_tx_;
    OpenedTradeSender opened_trade_tx_;
    ClosedTradeSender closed_trade_tx_;
    MarketUpdateSender market_update_tx_;
    OwnKeepers own_; // keeps the channels open, holds nothing
    std::unique_ptr<OrderStream> order_stream_;
    std::shared_ptr<Progress> progress_;
    std::shared_ptr<Rehearsed> rehearsed_; // made with the first order rehearsed
    TraderState state_;
    std::chrono::milliseconds fill_wait_ = kFillWait;
    std::chrono::milliseconds answer_wait_ = kAnswerWait;
    std::chrono::milliseconds placement_limit_ = kPlacementLimit;
    std::chrono::milliseconds ask_pause_ = kAskPause;
    std::chrono::milliseconds settle_pause_ = kSettlePause;
    BookedInPlace booked_in_place_;
};

static_assert(TraderPrimitive<ExchangeTrader>);

} // namespace zorvane::trader::exchange_trader
