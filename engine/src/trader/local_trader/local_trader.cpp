/*
 * Plays the exchange in memory: it takes orders, fills them against the market data it is fed and
 * tells the results through channels. `place_order` registers an order and either parks it among
 * the stop orders or sends a Created update through `handle_order_update`. A market update
 * refreshes `state_` and then runs `execute`, which triggers stops, fills pending orders and
 * withdraws completed ones. All of this works on the one `state_`, so the order of steps matters:
 * the pool is changed before an update is sent. A market update must come before the first order,
 * because orders are refused without a last price.
 */
#include "zorvane/trader/local_trader/local_trader.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/precision/precision.hpp"
#include "zorvane/trader/common/clean_up.hpp"
#include "zorvane/trader/common/market_update.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/trader/common/placement.hpp"
#include "zorvane/trader/common/quantity.hpp"
#include "zorvane/trader/common/statistics.hpp"
#include "zorvane/trader/local_trader/simulation.hpp"
#include "zorvane/trader/relay.hpp"
#include "zorvane/trader/trade/condense.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::trader::local_trader {

namespace {

namespace entities = vx_core::domain::exchanges::entities;
using entities::market::UnifiedOrderUpdate;
using entities::market::UnifiedSymbolInfo;
using entities::order::CancelOrderRequest;
using entities::order::ClientOrderId;
using entities::order::ExchangeOrderId;
using entities::order::OrderId;
using entities::order::OrderRequest;
using entities::order::OrderSide;
using entities::order::OrderStatus;
using entities::order::OrderType;
using vx_core::domain::exchanges::rest_caller::OrderResponse;
using vx_core::utils::display_float;
using vx_core::utils::precision::round_with_precision;
using Kind = strategy::OrderState::Kind;

constexpr RelayTexts kOrderUpdateRelay{kLogTarget, "Failed to receive order update from LocalTrader: {}",
                                       "Failed to forward order update to client's order update channel: {}"};
constexpr RelayTexts kOpenedTradeRelay{kLogTarget, "Failed to receive opened trade from LocalTrader: {}",
                                       "Failed to forward opened trade to client's opened trade channel: {}"};
constexpr RelayTexts kClosedTradeRelay{kLogTarget, "Failed to receive closed trade from LocalTrader: {}",
                                       "Failed to forward closed trade to client's closed trade channel: {}"};
constexpr RelayTexts kMarketUpdateRelay{kLogTarget, "Failed to receive market updates from LocalTrader: {}",
                                        "Failed to forward market update to client's market update channel: {}"};

// Rust's texts for an unparsable float.
Result<double> parse_float(std::string_view text) {
    if (text.empty())
        return fail("cannot parse float from empty string");
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "1.5x" yields 1.5 with a tail left
    // over and is refused here. A leading space or plus sign fails outright.
    if (ec != std::errc() || end != text.data() + text.size())
        return fail("invalid float literal");
    return value;
}

// Gives null both when the request has no extra params and when the key is absent. The pointer
// leads into the request, so it must not be used once the request has been moved.
const std::string* extra_param(const OrderRequest& request, const std::string& key) {
    if (!request.extra_params)
        return nullptr;
    const auto it = request.extra_params->find(key);
    return it == request.extra_params->end() ? nullptr : &it->second;
}

// Turns a channel error into this trader's own error text, so callers can return it as it is.
Result<void> send_update(OrderUpdateSender& tx, UnifiedOrderUpdate update) {
    if (auto sent = tx.send(std::move(update)); !sent)
        return fail(to_string(sent.error()));
    return {};
}

std::string_view side_text(OrderSide side) { return entities::order::debug_string(side); }

// The pool's record of a pending order: the entry, or the exit of its client order id.
const strategy::Order* placed_order(const strategy::OrderState& order, const OrderRequest& request, bool is_exit) {
    if (!is_exit)
        return &order.entry_order;
    const auto exit = std::find_if(order.exit_orders.begin(), order.exit_orders.end(), [&](const strategy::Order& o) {
        return o.params.client_order_id == request.client_order_id;
    });
    return exit == order.exit_orders.end() ? nullptr : &*exit;
}

// A reduce-only order never opens or grows a position. As Bybit does, one
// with nothing to reduce (no filled entry under its id, or the entry's own
// side) is refused, and one larger than what is still open is cut to it.
// Hedge mode is no different: a hedge close is the opposite side too, and a
// reduce-only order on the entry's own side would close the other position.
Result<double> reduce_only_quantity(const TraderState& s, const std::string& id, const strategy::OrderState* order,
                                    const OrderRequest& request) {
    const auto refused = [&](std::string_view why) {
        return fail(fmt::format("Reduce-only {} order of {} for '{}' refused: {}", side_text(request.side),
                                display_float(request.quantity), id, why));
    };
    if (order == nullptr)
        return refused("there is no position under this id to reduce");
    // A partly filled entry does not count as a position here, so a plain reduce-only order has to
    // wait until the entry is filled whole.
    const bool holds_position =
        order->is(Kind::OpenFilled) || order->is(Kind::CloseCreated) || order->is(Kind::ClosePartiallyFilled);
    // A stop may wait for its entry to fill: it triggers only once there is a position.
    const bool waits = request.extra_params && request.extra_params->contains("stop_price") &&
                       (order->is(Kind::OpenCreated) || order->is(Kind::OpenPartiallyFilled));
    if (!holds_position && !waits)
        return refused("its entry has not been filled, there is no position to reduce");
    if (request.side == order->entry_order.params.side)
        return refused("it is on the side of the position and would increase it");
    // A stop that waits for its entry has no open quantity to be measured against yet, so its size
    // is left as asked.
    if (!holds_position)
        return request.quantity;
    const double open = open_quantity(*order);
    // With 0.6 open, a request for 1.0 is cut to 0.6 below. A request above the open quantity by
    // no more than the tolerance passes unchanged, so rounding alone causes no cut and no warning.
    if (request.quantity <= open + common::quantity_tolerance(s.symbol_info))
        return request.quantity;
    VX_WARN(kLogTarget, "[REDUCE_ONLY] Cut the reduce-only order for '{}' from {} to the open quantity {}", id,
            display_float(request.quantity), display_float(open));
    return open;
}

} // namespace

LocalTrader::LocalTrader(const LocalTraderParams& params, UnifiedSymbolInfo symbol_info)
    : LocalTrader(TraderChannels{}, params, std::move(symbol_info)) {}

LocalTrader::LocalTrader(TraderChannels channels, const LocalTraderParams& params, UnifiedSymbolInfo symbol_info)
    : order_update_tx_(std::move(channels.order_update.first)),
      opened_trade_tx_(std::move(channels.opened_trade.first)),
      closed_trade_tx_(std::move(channels.closed_trade.first)),
      market_update_tx_(std::move(channels.market_update.first)), own_(channels) {
    TraderState& s = state_;
    s.bot_id = utils::new_uuid_v4();
    // The params are a variant, and the lambda is compiled once for each alternative. One
    // commission serves as both the maker and the taker rate, so at the start limit and market
    // orders pay the same.
    std::visit(
        [&](const auto& p) {
            s.initial_capital = p.initial_capital;
            s.leverage = p.leverage;
            s.exchange = p.exchange;
            s.maker_fees = p.comission;
            s.taker_fees = p.comission;
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, strategy::backtest_strategy::BacktestStrategyParams>)
                s.slippage = p.slippage;
            else
                s.slippage = 0.0;
        },
        params);
    // Seeds stamped with the epoch; the statistics leave them out.
    const vx_core::utils::time::UtcDateTime epoch{};
    s.market.current_time = epoch;
    // The seeds also keep `execute` and `get_wallet_balance` from failing, since both refuse to
    // work with empty balance lists.
    s.wallet_balances = {{s.initial_capital, epoch}};
    s.available_balances = {{s.initial_capital, epoch}};
    s.equities = {{s.initial_capital, epoch}};
    s.drawdowns = {{0.0, epoch}};
    s.symbol_info = std::move(symbol_info);
}

// Fetches the symbol's trading rules once and builds the trader from them. The client serves only
// this lookup and is not handed to the trader, which afterwards needs no connection of its own. A
// failure to get the client, the symbols or this pair ends in an error and no trader.
Task<Result<LocalTrader>> LocalTrader::create(LocalTraderParams params, RestClientFactory rest_client_factory) {
    const auto [pair, exchange] = std::visit(
        [](const auto& p) { return std::pair<entities::CurrencyPair, entities::Exchange>(p.symbol, p.exchange); },
        params);
    auto credentials = entities::ExchangeCredentials::from_exchange_public(exchange, entities::Environment::Mainnet,
                                                                           std::nullopt, std::nullopt, std::nullopt);
    vx_core::cache::SharedCache cache = std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(100);
    auto client = co_await rest_client_factory(std::move(credentials), std::move(cache));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    auto symbols = co_await (*client)->unified_symbol_info(pair, std::nullopt);
    if (!symbols)
        co_return std::unexpected(Error::from(std::move(symbols.error())));
    // The result is keyed by the exchange's own spelling of the pair, so the pair has to be
    // translated before the lookup.
    const auto found = symbols->find(pair.symbol_by_exchange(exchange));
    if (found == symbols->end())
        co_return fail(fmt::format("Failed to find symbol info for '{}'", to_string(pair)));
    co_return LocalTrader(params, found->second);
}

std::string LocalTrader::debug_string() const {
    const auto channel = [](const auto& end) { return fmt::format("{{ receivers: {} }}", end.receiver_count()); };
    return fmt::format("LocalTrader {{ order_update_tx: Sender {}, order_update_rx: Receiver, opened_trade_tx: "
                       "Sender {}, opened_trade_rx: Receiver, closed_trade_tx: Sender {}, closed_trade_rx: Receiver, "
                       "market_update_tx: Sender {}, market_update_rx: Receiver, state: {} }}",
                       channel(order_update_tx_), channel(opened_trade_tx_), channel(closed_trade_tx_),
                       channel(market_update_tx_), trader::debug_string(state_));
}

// ---------------------------------------------------------------- market data

Task<Result<void>> LocalTrader::update(market::MarketDataUpdate update) { co_return update_now(update); }

// Does the work of `update` without a coroutine, for callers that do not await.
Result<void> LocalTrader::update_now(const market::MarketDataUpdate& update) {
    return apply_market_update(update);
}

// The state is brought up to date first, because `execute` matches orders against `state_.market`.
// If that fails, no order is tried against the half-known market.
Result<void> LocalTrader::apply_market_update(const market::MarketDataUpdate& update) {
    if (auto done = common::update(state_, market_update_tx_, update); !done)
        return done;
    return execute(order_update_tx_, opened_trade_tx_, closed_trade_tx_);
}

// ---------------------------------------------------------------- order updates

Task<Result<void>> LocalTrader::handle_order_update(std::optional<OrderUpdateSender> order_update_tx,
                                                    OpenedTradeSender opened_trade_tx,
                                                    ClosedTradeSender closed_trade_tx, UnifiedOrderUpdate update,
                                                    SharedRestClient rest) {
    // The parameter is optional in the signature but required here: without a sender the update is
    // refused before it touches the state.
    if (!order_update_tx)
        co_return fail("The order update sender must be given to LocalTrader::handle_order_update");
    if (auto done = apply_order_update(*order_update_tx, opened_trade_tx, closed_trade_tx, std::move(update)); !done)
        co_return done;
    // Without a rest client the pool is cleared by `withdraw_completed`, which needs no awaiting.
    // Both ways release the withdrawn exits before removing completed orders, and that order
    // should stay the same in both.
    if (rest) {
        release_withdrawn_exits(state_);
        auto done = co_await common::remove_completed_from_order_pool(state_, std::move(rest));
        if (!done)
            co_return done;
    } else if (auto done = withdraw_completed(); !done) {
        co_return done;
    }
    VX_DEBUG(kLogTarget, "[ORDER_POOL] {}", trader::debug_string(state_.order_pool));
    co_return Result<void>();
}

// Checks the update, books it in the pool, tells the client and then runs an execution pass. The
// pool comes before the send, so that a client reacting to the update meets a state that already
// contains it. A refused update changes nothing further and is not sent. The sending step moves
// `update` away, so whatever reads it must stand before that.
Result<void> LocalTrader::apply_order_update(OrderUpdateSender& order_update_tx, OpenedTradeSender& opened_trade_tx,
                                             ClosedTradeSender& closed_trade_tx, UnifiedOrderUpdate update) {
    if (auto verified = common::verify_order_update(state_, update); !verified)
        return verified;
    if (auto pooled = common::handle_order_pool_update(state_, update, opened_trade_tx, closed_trade_tx); !pooled)
        return pooled;
    // Cancelled after a partial fill: the fill is booked, the rest will not
    // trade and gives back what it reserved.
    if (update.status == OrderStatus::PartiallyFilledCancelled) {
        const ClientOrderId cid(update.client_order_id);
        if (const OrderMetadataEntry* registered = state_.order_metadata.find(cid)) {
            // The id is copied because the withdrawal works on the same state, and `registered`
            // points into its metadata.
            const std::string id = registered->first;
            // A failed withdrawal is only logged: the fill has been booked already, and the client
            // still has to hear of the cancel.
            if (auto withdrawn = withdraw_cancelled(state_, cid, id, OrderId(cid)); !withdrawn)
                VX_WARN(kLogTarget, "[CANCELLED_ORDER] {}", withdrawn.error());
        }
    }
    if (auto sent = send_update(order_update_tx, std::move(update)); !sent)
        return sent;
    // A newly placed order comes through here too, so a pass over the pending orders runs before
    // `place_order` returns.
    return execute(order_update_tx, opened_trade_tx, closed_trade_tx);
}

// Runs an execution pass on its own, without a new market or order update, against the market as
// last stored.
Task<Result<void>> LocalTrader::handle_order_execution(std::optional<OrderUpdateSender> order_update_tx,
                                                       OpenedTradeSender opened_trade_tx,
                                                       ClosedTradeSender closed_trade_tx) {
    if (!order_update_tx)
        co_return fail("The order update sender must be given to LocalTrader::handle_order_execution");
    co_return execute(*order_update_tx, opened_trade_tx, closed_trade_tx);
}

// Exits are released first and completed orders removed second, as in `handle_order_update`, but
// without a rest client. `execute` ends with this, so each full pass leaves the pool cleared.
Result<void> LocalTrader::withdraw_completed() {
    release_withdrawn_exits(state_);
    return common::remove_completed_from_order_pool_unsent(state_);
}

// ---------------------------------------------------------------- execution pass

Result<void> LocalTrader::execute(OrderUpdateSender& order_update_tx, OpenedTradeSender& opened_trade_tx,
                                  ClosedTradeSender& closed_trade_tx) {
    // A pass has a fixed order: collect the pending orders, trigger stops, fill what the market
    // allows, withdraw what is complete. An error returns at once and leaves the rest of the pass
    // undone, while fills made before it stay booked.
    TraderState& s = state_;
    // With debug logging on, the pending list is logged whole; otherwise only
    // the orders this market can fill are copied out of the pool.
    const bool logging = vx_core::log::enabled(vx_core::log::Level::Debug, kLogTarget);
    // The list holds copies taken at the start of the pass. Fills made during the pass change the
    // pool but not these copies, which is why the loop looks each order up again by its id.
    std::vector<PendingOrder> pending = collect_pending_orders(s, !logging);
    if (logging)
        VX_DEBUG(kLogTarget, "[STOP_ORDERS] {}", trader::debug_string(s.stop_orders));

    if (auto triggered = trigger_stop_orders(s, order_update_tx, opened_trade_tx, closed_trade_tx, pending);
        !triggered)
        return triggered;

    if (logging)
        VX_DEBUG(kLogTarget, "[PENDING_ORDERS] {}", local_trader::debug_string(pending));

    // Taken from the symbol's own precision info, so that what counts as a full fill fits the
    // instrument.
    const double tolerance = common::quantity_tolerance(s.symbol_info);
    for (const PendingOrder& order : pending) {
        // An empty result means the current market cannot fill this order, so it stays pending for
        // a later pass.
        const auto execution = executable(order.request, order.created_at, s.market);
        if (!execution)
            continue;
        if (s.wallet_balances.empty())
            return fail("Wallet balance should exist before executing limit orders");
        if (s.available_balances.empty())
            return fail("Available balance should exist before executing limit orders");

        // An order of 10 with 4 filled has 6 remaining. If the market offers a volume of 5, the
        // fill is 5, the update reports 9 filled and 1 remaining, and the status is
        // PartiallyFilled. With a volume of 8 the fill would be 6 and the order Filled.
        const double remaining = std::max(0.0, order.request.quantity - order.filled_quantity);
        double fill = std::max(0.0, std::min(execution->volume, remaining));
        // The pool is asked afresh for each order, because an earlier one in this pass may have
        // closed the same position. Filling from the copy alone could close it twice.
        const strategy::OrderState* pool_order = s.order_pool.find(order.id);
        if (pool_order == nullptr || pool_order->is(Kind::CloseFilled))
            continue; // closed by another exit earlier in this pass
        // The rate follows the order type: limit orders pay the maker rate and the others the
        // taker rate.
        const bool is_limit = order.request.order_type.kind() == OrderType::Kind::Limit;
        const double rate = is_limit ? s.maker_fees : s.taker_fees;
        const bool is_exit = pool_order->is(Kind::CloseCreated) || pool_order->is(Kind::ClosePartiallyFilled);
        // Whether this is an exit is read from the pool's state for the id, not from the request.
        // With 3 still open, an exit with 5 remaining is cut to 3. It is booked while `pool_order`
        // still shows the position as it was before this fill, so this must stay ahead of the pool
        // update below.
        if (is_exit) {
            // An exit never closes more than is still open.
            fill = std::min(fill, open_quantity(*pool_order));
            const double fees = s.valuation.notional(fill, execution->price) * rate;
            if (auto booked = book_exit_fill(s, *pool_order, fill, execution->price, fees); !booked)
                return booked;
        }
        // The fee is the fill's own: a limit filled at a better price, or a
        // market order moved by slippage, pays on what it traded at.
        if (const strategy::Order* placed = placed_order(*pool_order, order.request, is_exit))
            rebase_fill_fee(s, *placed, fill, execution->price, rate);

        UnifiedOrderUpdate update = update_from(order.request, s);
        // Compared with a tolerance, so that a remainder left by rounding does not keep an order
        // open. An exit cut to the open quantity has filled less than it asked for and is reported
        // as PartiallyFilled.
        update.status = common::same_quantity(fill, remaining, tolerance) ? OrderStatus::Filled
                                                                           : OrderStatus::PartiallyFilled;
        update.exchange_order_id = utils::uuid_text(utils::new_uuid_v4());
        // The order keeps the time it was created, while the update carries the market's time.
        // Simulated runs therefore stamp events with the data's clock and not the computer's.
        update.order_time = order.created_at;
        update.updated_time = s.market.current_time;
        update.size = order.request.quantity;
        // The filled size is the total over all fills so far, not this fill alone.
        update.filled_size = order.filled_quantity + fill;
        update.remain_size = update.size - update.filled_size;
        update.price = execution->price;
        // The pool gets the update first and the channel second; the send moves `update` away, so
        // the two cannot simply be swapped.
        if (auto pooled = common::handle_order_pool_update(s, update, opened_trade_tx, closed_trade_tx); !pooled)
            return pooled;
        if (auto sent = send_update(order_update_tx, std::move(update)); !sent)
            return sent;
        VX_INFO(kLogTarget, "[ORDER_EXECUTION] '{}' {}", order.id, entities::order::debug_string(order.request));
    }
    // Left to the end, so that completed orders are taken out after the loop and not while it
    // still looks orders up in the pool.
    return withdraw_completed();
}

// ---------------------------------------------------------------- placing

Task<Result<OrderResponse>> LocalTrader::place_order(OrderRequest request) {
    // Everything that can refuse the request up to the margin check comes before the order is
    // registered, so an order refused there leaves no trace in the state. After that a stop is
    // parked and answered at once, while other orders go into the pool through a Created update.
    TraderState& s = state_;
    // Zero stands for no market data yet. Without a price, neither the fill price nor the margin
    // of a market order could be worked out.
    if (s.market.last_price == 0.0)
        co_return fail("No last price available, maybe `place_order` was called before `update`?");

    const ExchangeOrderId exchange_order_id(utils::uuid_text(utils::new_uuid_v4()));
    // A caller's own client order id is kept. Otherwise one is made from the bot's id, and it is
    // written back into the request so that the later updates carry it.
    const ClientOrderId client_order_id =
        request.client_order_id ? *request.client_order_id : ClientOrderId::construct(s.bot_id, s.exchange);
    request.client_order_id = client_order_id;
    // Rounded before anything is derived from them, so that margin, fees and the stored order rest
    // on the same figures.
    request.quantity = round_with_precision(s.symbol_info.quantity_precision, request.quantity);
    request.price = round_with_precision(s.symbol_info.price_precision, request.price);

    if (!request.extra_params)
        co_return fail("`extra_params` must be provided to place_order call");
    const std::string* id_param = extra_param(request, "id");
    if (id_param == nullptr)
        co_return fail("`id` must be provided to place_order call");
    // A copy, because the request that `id_param` points into is moved away further down.
    const std::string id = *id_param;
    std::optional<double> market_price;
    // Prices in the extra params travel as text. One that does not parse refuses the whole order
    // instead of being ignored.
    if (const std::string* text = extra_param(request, "market_price")) {
        auto parsed = parse_float(*text);
        if (!parsed)
            co_return std::unexpected(std::move(parsed.error()));
        market_price = *parsed;
    }
    std::optional<double> stop_price;
    if (const std::string* text = extra_param(request, "stop_price")) {
        auto parsed = parse_float(*text);
        if (!parsed)
            co_return std::unexpected(std::move(parsed.error()));
        stop_price = *parsed;
    }

    const OrderResponse response{s.exchange, exchange_order_id, client_order_id, {}};

    double fill_price = 0.0;
    double fee_rate = 0.0;
    switch (request.order_type.kind()) {
    case OrderType::Kind::Market:
    case OrderType::Kind::StopMarket:
        // A given market price is taken as it is, without slippage. Otherwise slippage is a signed
        // percentage of the last price: at 200, a value of 0.5 gives 200 * 1.005 = 201, and -0.5
        // gives 199.
        fill_price = market_price ? *market_price : s.market.last_price * (1.0 + signed_slippage(s, request.side) / 100.0);
        fill_price = round_with_precision(s.symbol_info.price_precision, fill_price);
        fee_rate = s.taker_fees;
        break;
    case OrderType::Kind::Limit:
    case OrderType::Kind::StopLimit:
        // The limit price was rounded above, so it needs no second rounding here.
        fill_price = request.price;
        fee_rate = s.maker_fees;
        break;
    default:
        co_return fail(fmt::format("Order type {} is not supported by the local trader",
                                   entities::order::debug_string(request.order_type)));
    }
    // The margin is the order's value divided by the leverage: a notional of 1000 at leverage 10
    // ties up 100.
    const double margin = s.valuation.notional(request.quantity, fill_price) / s.leverage;
    const double fees = s.valuation.fee(fee_rate, request.quantity, fill_price);
    const auto placed_at = s.market.current_time;

    const auto balances = common::equity_and_available(s);
    if (!balances)
        co_return std::unexpected(balances.error());
    const auto [equity, available] = *balances;

    // This points into the pool and is only good until the pool changes. It is null if nothing is
    // held under the id, which makes the request a new entry.
    const strategy::OrderState* existing = s.order_pool.find(id);
    // The cut comes after the margin was worked out, but nothing has to be redone: a reduce-only
    // order needs an existing position or entry, and the margin is checked only when there is
    // none.
    if (request.reduce_only) {
        auto reduced = reduce_only_quantity(s, id, existing, request);
        if (!reduced)
            co_return std::unexpected(std::move(reduced.error()));
        request.quantity = *reduced;
    }
    // Only a new id has to be covered by the equity. Orders for an id already in the pool pass
    // without this check.
    if (existing == nullptr)
        if (auto covered = common::check_margin(kLogTarget, margin, fees, equity); !covered)
            co_return std::unexpected(std::move(covered.error()));

    // Registered before the order is handled, because `cancel_order` and the handling of partly
    // filled cancels find orders through this table. Stops are registered as well, so they can be
    // cancelled while they wait. A client order id used again replaces its earlier entry.
    s.order_metadata.insert_or_assign(client_order_id, OrderMetadataEntry{id, exchange_order_id});

    if (stop_price) {
        // Stops with the same fill price and stop price share one list, in the order they were
        // placed. The stop is not entered in the pool and no update is sent for it here; `execute`
        // looks after it through `trigger_stop_orders`.
        s.stop_orders[StopKey{fill_price, *stop_price}].emplace_back(client_order_id, std::move(request));
        co_return response;
    }

    VX_INFO(kLogTarget, "[PLACE_ORDER] equity: {}, available_balance: {}, {}", display_float(equity),
            display_float(available), entities::order::debug_string(request));

    // Kept as a flag because `existing` may no longer be valid after the update below has gone
    // through the pool.
    const bool adds_to_existing = existing != nullptr;
    if (adds_to_existing) {
        // A partly closed position takes further exits as well: closing its
        // rest is not pyramiding.
        if (!existing->is(Kind::OpenFilled) && !existing->is(Kind::CloseCreated) &&
            !existing->is(Kind::ClosePartiallyFilled))
            co_return common::pyramid_refusal(id, existing->entry_order.params.side);
        // Only whether the opened trades can be summed up matters here; the resulting position is
        // not used.
        if (auto position = trade::summarize_opened_trades(existing->opened_trades); !position)
            co_return std::unexpected(std::move(position.error()));
    }

    UnifiedOrderUpdate update = update_from(request, s);
    update.exchange_order_id = exchange_order_id.value;
    update.order_time = placed_at;
    update.updated_time = placed_at;
    update.size = request.quantity;
    update.filled_size = 0.0;
    update.remain_size = request.quantity;
    // Limit orders show the price asked for. Market orders have none of their own, so they show
    // the expected fill price worked out above.
    update.price = request.order_type.kind() == OrderType::Kind::Limit ||
                           request.order_type.kind() == OrderType::Kind::StopLimit
                       ? request.price
                       : fill_price;
    update.status = OrderStatus::Created;
    // Passing no rest client selects the local clean-up. The call also runs an execution pass, so
    // further updates for this or other orders may be sent before it returns.
    auto handled = co_await handle_order_update(order_update_tx_, opened_trade_tx_, closed_trade_tx_,
                                                std::move(update), nullptr);
    if (!handled)
        co_return std::unexpected(std::move(handled.error()));

    if (!adds_to_existing) {
        // Built for the log line only; it is neither stored nor sent from here.
        const trade::OpenedTrade opened{id, request.quantity, fill_price, placed_at, request.side};
        VX_INFO(kLogTarget, "[OPEN_TRADE] margin: {}, fees: {}, available_balance: {}, {}", display_float(margin),
                display_float(fees), display_float(available), trade::debug_string(opened));
    }
    co_return response;
}

// ---------------------------------------------------------------- cancelling

Task<Result<OrderResponse>> LocalTrader::cancel_order(CancelOrderRequest request) {
    // Withdraws the order from the state first and tells the client afterwards, so no cancel is
    // announced that did not take place. An unknown order, or one that cannot be withdrawn, gives
    // an error and no update.
    TraderState& s = state_;
    const OrderId& order_id = request.order_id;

    const auto registered = find_registered(s.order_metadata, order_id);
    if (!registered)
        co_return fail(fmt::format("Failed cancelling order: cannot find order with '{}'",
                                   entities::order::debug_string(order_id)));
    // These are copies, so the response and the update do not depend on what the withdrawal leaves
    // in the metadata.
    const std::string id = registered->second.first;
    const ExchangeOrderId exchange_order_id = registered->second.second;
    const ClientOrderId cid = registered->first;
    const OrderResponse response{s.exchange, exchange_order_id, cid, {}};

    // As a venue tells it: what filled before the cancel and what was left
    // of the order, at the order's price.
    const auto cancelled_update = [&](const Withdrawn& withdrawn) {
        const OrderRequest& order = withdrawn.request;
        UnifiedOrderUpdate u = update_from(order, s);
        u.client_order_id = cid.value;
        u.exchange_order_id = exchange_order_id.value;
        u.order_time = s.market.current_time;
        u.updated_time = s.market.current_time;
        // An order of 10 with 4 filled is reported as size 10, filled 4 and remaining 6.
        u.size = order.quantity;
        u.filled_size = withdrawn.filled;
        u.remain_size = std::max(0.0, order.quantity - withdrawn.filled);
        u.price = order.price;
        // A fill smaller than the quantity tolerance counts as none, and the order is then
        // reported as plainly Cancelled.
        u.status = withdrawn.filled >= common::quantity_tolerance(s.symbol_info) ? OrderStatus::PartiallyFilledCancelled
                                                                                 : OrderStatus::Cancelled;
        return u;
    };

    auto cancelled = withdraw_cancelled(s, cid, id, order_id);
    if (!cancelled)
        co_return std::unexpected(std::move(cancelled.error()));
    // The withdrawal stands even if this send fails; the caller then gets the error although the
    // order is gone.
    if (auto sent = send_update(order_update_tx_, cancelled_update(*cancelled)); !sent)
        co_return std::unexpected(std::move(sent.error()));
    co_return response;
}

// ---------------------------------------------------------------- the rest

Task<Result<std::vector<entities::balance::UnifiedBalance>>> LocalTrader::get_wallet_balance(
    std::optional<std::vector<std::string>>, std::optional<entities::order::ExtraParams>) const {
    // Both arguments are ignored: the answer is a single balance, labelled USDT whatever the
    // symbol. The check also guards the `back()` calls below, which must not be made on an empty
    // list.
    if (state_.wallet_balances.empty() || state_.available_balances.empty())
        co_return fail("`get_wallet_balance` was called before `init`");
    entities::balance::UnifiedBalance balance;
    balance.coin = "USDT";
    // The lists grow over time and their last entry is the current balance.
    balance.wallet_balance = state_.wallet_balances.back().value;
    balance.available_balance = state_.available_balances.back().value;
    balance.exchange = state_.exchange;
    co_return std::vector<entities::balance::UnifiedBalance>{std::move(balance)};
}

// The four subscriptions differ only in their channel and in the texts logged when relaying fails.
Task<Result<OrderUpdateReceiver>> LocalTrader::subscribe_order_update() const {
    co_return co_await subscribe_relayed(order_update_tx_, kOrderUpdateRelay);
}

Task<Result<OpenedTradeReceiver>> LocalTrader::subscribe_opened_trades() const {
    co_return co_await subscribe_relayed(opened_trade_tx_, kOpenedTradeRelay);
}

Task<Result<ClosedTradeReceiver>> LocalTrader::subscribe_closed_trades() const {
    co_return co_await subscribe_relayed(closed_trade_tx_, kClosedTradeRelay);
}

Task<Result<MarketUpdateReceiver>> LocalTrader::subscribe_market_update() const {
    co_return co_await subscribe_relayed(market_update_tx_, kMarketUpdateRelay);
}

trade::Position LocalTrader::position() const { return common::position(state_); }

Result<statistics::Performance> LocalTrader::performance() const { return common::performance(state_); }

} // namespace zorvane::trader::local_trader
