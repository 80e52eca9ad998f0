/*
 * Builds one trading run from its configuration and drives it to its end. Runtime::create
 * assembles trader, strategy, request function, candle source and symbol info on one serial
 * executor; start then runs the handler's loop there beside a supervisor and a heartbeat. A
 * backtest keeps the strategy and calls it directly, while the other modes move it into a strategy
 * task and reach it through channels. Stopping travels over one-shot channels: the loop tells the
 * supervisor that it ended, and the supervisor tells the loop and the heartbeat to stop. The
 * loop's result is returned once all three are done.
 */
#include "zorvane/runtime/runtime.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/chrono.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/await_on.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/utils/duration_text.hpp"
#include "client/client.hpp"
#include "run_loops.hpp"
#include "zorvane/runtime/replay_order.hpp"
#include "zorvane/runtime/sigint.hpp"
#include "zorvane/server/server.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"
#include "zorvane/strategy/live_strategy/live_strategy.hpp"
#include "zorvane/trader/exchange_trader/credential.hpp"
#include "zorvane/trader/exchange_trader/exchange_trader.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::runtime {

namespace entities = vx_core::domain::exchanges::entities;
namespace sync = vx_core::sync;
namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using vx_core::utils::time::UtcDateTime;

// Carries what create_on_strand gathered into the constructor as one argument. It is filled there
// by position, so a member added or moved here must be added or moved in that list too.
struct Runtime::Parts {
    RuntimeConfig config;
    RuntimeHandler handler;
    RuntimeServices services;
    datahub::SharedDatahub datahub;
    // Shared because supervise takes its own owner of the receiver for as long as it waits.
    std::shared_ptr<sync::mpsc::Receiver<std::monostate>> shutdown_rx;
    trader::OrderUpdateReceiver order_update_rx;
    trader::OpenedTradeReceiver opened_trade_rx;
    trader::ClosedTradeReceiver closed_trade_rx;
    trader::MarketUpdateReceiver market_update_rx;
    // Read by nobody directly: a Live run resubscribes from it to give its server a receiver of
    // its own.
    sync::broadcast::Receiver<StrategyRequest> strategy_req_rx;
    vx_core::domain::exchanges::SymbolInfoMap symbol_info;
    RequestFn request_fn;
    Strand strand;
    // Set for a backtest only. In the other modes it is null, as the strategy task owns the
    // strategy.
    std::shared_ptr<strategy::strategy::StatefulStrategy> strategy;
    // A backtest has no strategy task to own the sending end of the shutdown channel, so the run
    // holds it: the channel keeps a sender while supervise waits on it.
    std::optional<sync::mpsc::Sender<std::monostate>> unused_shutdown_tx;
};

// Fills in the two factories that create_on_strand calls; the other settings keep the values they
// are declared with. A caller can replace either factory before passing the services on.
RuntimeServices RuntimeServices::defaults() {
    RuntimeServices services;
    services.rest_client_factory = [](entities::ExchangeCredentials credentials,
                                      vx_core::cache::SharedCache cache) -> Task<Result<trader::SharedRestClient>> {
        auto client = co_await vx_exchanges::client::Client::unified_rest_client(std::move(credentials), std::move(cache));
        if (!client)
            co_return std::unexpected(std::move(client.error()));
        co_return trader::SharedRestClient(std::move(*client));
    };
    services.datahub_factory = datahub::make_datahub;
    return services;
}

Runtime::Runtime(Parts parts)
    : config_(std::move(parts.config)), handler_(std::move(parts.handler)), services_(std::move(parts.services)),
      datahub_(std::move(parts.datahub)), shutdown_rx_(std::move(parts.shutdown_rx)),
      order_update_rx_(std::move(parts.order_update_rx)), opened_trade_rx_(std::move(parts.opened_trade_rx)),
      closed_trade_rx_(std::move(parts.closed_trade_rx)), market_update_rx_(std::move(parts.market_update_rx)),
      strategy_req_rx_(std::move(parts.strategy_req_rx)), symbol_info_(std::move(parts.symbol_info)),
      request_fn_(std::move(parts.request_fn)), strand_(std::move(parts.strand)), strategy_(std::move(parts.strategy)),
      unused_shutdown_tx_(std::move(parts.unused_shutdown_tx)) {}

Runtime::~Runtime() = default;

namespace detail {

std::string display_utc(UtcDateTime time) {
    // Floor rounds towards the past, so the remainder below is never negative, not even for a time
    // before 1970.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto nanos = (time - seconds).count();
    std::string fraction;
    if (nanos != 0) {
        // The shortest form that loses nothing: 500,000,000 ns gives .500, 250,000 ns gives
        // .000250, and 1,500 ns, not a whole number of microseconds, gives .000001500.
        if (nanos % 1'000'000 == 0)
            fraction = fmt::format(".{:03}", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            fraction = fmt::format(".{:06}", nanos / 1'000);
        else
            fraction = fmt::format(".{:09}", nanos);
    }
    return fmt::format("{:%Y-%m-%d %H:%M:%S}{} UTC", seconds, fraction);
}

// Whatever is not a lag reads as a closed channel.
std::string recv_error_text(const sync::RecvError& error) {
    if (error.is_lagged())
        return fmt::format("channel lagged by {}", error.missed);
    return "channel closed";
}

// The first occurrence keeps its place: 5m, 1h, 5m becomes 5m, 1h. The search is linear per item,
// and the input is left as it was.
std::vector<Interval> distinct_intervals(const std::vector<Interval>& intervals) {
    std::vector<Interval> distinct;
    for (const auto interval : intervals)
        if (std::find(distinct.begin(), distinct.end(), interval) == distinct.end())
            distinct.push_back(interval);
    return distinct;
}

} // namespace detail

namespace {

using detail::display_utc;
using detail::recv_error_text;

// The run's four receivers, taken before the trader disappears into its strategy, so that what is
// published while the strategy is built and initialised waits in them.
struct Subscriptions {
    trader::OrderUpdateReceiver order_update;
    trader::OpenedTradeReceiver opened_trade;
    trader::ClosedTradeReceiver closed_trade;
    trader::MarketUpdateReceiver market_update;
};

// Subscribes one channel after the other. The first failure ends it, and the receivers made so far
// are dropped with the frame.
Task<Result<Subscriptions>> subscribe(const trader::StatefulTrader& trader) {
    auto order_update = co_await trader.subscribe_order_update();
    if (!order_update)
        co_return std::unexpected(std::move(order_update.error()));
    auto opened = co_await trader.subscribe_opened_trades();
    if (!opened)
        co_return std::unexpected(std::move(opened.error()));
    auto closed = co_await trader.subscribe_closed_trades();
    if (!closed)
        co_return std::unexpected(std::move(closed.error()));
    auto market = co_await trader.subscribe_market_update();
    if (!market)
        co_return std::unexpected(std::move(market.error()));
    co_return Subscriptions{std::move(*order_update), std::move(*opened), std::move(*closed), std::move(*market)};
}

// A backtest reads the trader's channels itself, in its own loop: no relays.
Subscriptions subscribe_directly(const trader::local_trader::LocalTrader& trader) {
    return Subscriptions{trader.order_update_tx().subscribe(), trader.opened_trade_tx().subscribe(),
                         trader.closed_trade_tx().subscribe(), trader.market_update_tx().subscribe()};
}

// What the mode-specific builders hand back. The strategy is uniquely owned here, so the caller
// can still choose between sharing it with a replay and giving it to the strategy task.
struct Built {
    std::unique_ptr<strategy::strategy::StatefulStrategy> strategy;
    Subscriptions subscriptions;
};

// The mode's strategy around its trader.
template <typename Strategy, typename Params, typename TraderT>
Task<Result<Built>> build_strategy(const Params& params, const std::optional<SharedNotification>& notification,
                                   std::unique_ptr<TraderT> trader, Result<Subscriptions> subscriptions) {
    // The caller subscribes before it gives the trader away and passes the outcome on unchecked; a
    // failed subscription is reported here, before the builder gets the trader.
    if (!subscriptions)
        co_return std::unexpected(std::move(subscriptions.error()));
    auto builder = Strategy::builder().params(params).trader(std::move(trader));
    // The optional lets either branch below assign the result without Strategy needing a default
    // constructor.
    std::optional<Result<Strategy>> built;
    if (notification)
        built = co_await std::move(builder).notification(*notification).build();
    else
        built = co_await std::move(builder).build();
    // The optional is filled by now; the inner result tells whether the build succeeded. Hence the
    // double dereference below.
    if (!*built)
        co_return std::unexpected(std::move(built->error()));
    co_return Built{std::make_unique<Strategy>(std::move(**built)), std::move(*subscriptions)};
}

// The simulated trader under the mode's strategy.
template <typename Strategy, typename Params>
Task<Result<Built>> build_local(const Params& params, const std::optional<SharedNotification>& notification,
                                const RuntimeServices& services, bool relayed) {
    auto trader = co_await trader::local_trader::LocalTrader::create(params, services.rest_client_factory);
    if (!trader)
        co_return std::unexpected(std::move(trader.error()));
    // On the heap before anyone subscribes: only the pointer moves into the strategy, and the
    // trader keeps its address.
    auto boxed = std::make_unique<trader::local_trader::LocalTrader>(std::move(*trader));
    // A starting value only, since a Result must hold something; one of the two branches replaces
    // it.
    Result<Subscriptions> subscriptions = fail("");
    if (relayed)
        subscriptions = co_await subscribe(*boxed);
    else
        subscriptions = subscribe_directly(*boxed);
    // The trader leaves this function here, so the subscriptions have to be complete before this
    // call.
    co_return co_await build_strategy<Strategy>(params, notification, std::move(boxed), std::move(subscriptions));
}

// A live run trades with the user's stored credentials for its exchange:
// mainnet for Live, testnet for LiveTestnet. The order stream opens with the
// run's subscription, before the first order can be placed.
Task<Result<Built>> build_exchange(const RuntimeConfig& config, vx_core::cache::SharedCache cache) {
    const auto* live = std::get_if<RuntimeConfig::Live>(&config.value);
    // Called only when the configuration is neither Backtest nor Paper, so what is not Live must
    // be LiveTestnet. With another kind the std::get below would throw.
    const bool testnet = live == nullptr;
    if (testnet)
        live = &std::get<RuntimeConfig::LiveTestnet>(config.value);
    auto credentials = co_await trader::exchange_trader::fetch_exchange_credential(
        live->secret_id, live->access_token, config.exchange(),
        testnet ? entities::Environment::Testnet : entities::Environment::Mainnet, std::nullopt);
    if (!credentials)
        co_return std::unexpected(std::move(credentials.error()));
    // The account must hold the run's capital before anything else is built.
    auto exchange_trader = co_await trader::exchange_trader::ExchangeTrader::create(std::move(*credentials),
                                                                                   std::move(cache), live->params);
    if (!exchange_trader)
        co_return std::unexpected(std::move(exchange_trader.error()));
    // Not checked here: build_strategy looks at the outcome before it uses the trader.
    auto subscriptions = co_await subscribe(**exchange_trader);
    co_return co_await build_strategy<strategy::live_strategy::LiveStrategy>(
        live->params, live->notification, std::move(*exchange_trader), std::move(subscriptions));
}

Task<Result<std::shared_ptr<Runtime>>> create_on_strand(RuntimeConfig config, RuntimeHandler handler,
                                                        RuntimeServices services, Runtime::Strand strand) {
    auto channels = RuntimeChannels::create();
    // One cache for the exchange trader and for the client that looks up the symbol below. The
    // simulated modes do not pass it to their trader.
    vx_core::cache::SharedCache cache = std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(1000);

    Result<Built> built = fail("");
    // Points into config, so it may be used only until config is moved into the parts below. It
    // also decides later between direct calls and a strategy task.
    const auto* backtest = std::get_if<RuntimeConfig::Backtest>(&config.value);
    if (backtest != nullptr)
        built = co_await build_local<strategy::backtest_strategy::BacktestStrategy>(
            backtest->params, backtest->notification, services, false);
    else if (const auto* paper = std::get_if<RuntimeConfig::Paper>(&config.value))
        built = co_await build_local<strategy::live_strategy::LiveStrategy>(paper->params, paper->notification,
                                                                           services, true);
    else
        built = co_await build_exchange(config, cache);
    if (!built)
        co_return std::unexpected(std::move(built.error()));

    // Initialised while still uniquely owned, before any request function exists: no request can
    // reach a strategy that is half set up.
    if (auto init = co_await built->strategy->init(); !init)
        co_return std::unexpected(std::move(init.error()));

    // One slot is enough, as the strategy task sends a single message, with try_send, when it
    // ends.
    auto [shutdown_tx, shutdown_rx] = sync::mpsc::channel<std::monostate>(1);
    std::shared_ptr<strategy::strategy::StatefulStrategy> replayed;
    std::optional<sync::mpsc::Sender<std::monostate>> unused_shutdown_tx;
    RequestFn request_fn;
    if (backtest != nullptr) {
        // A backtest is serial: its replay and its handlers call the strategy
        // directly, one at a time.
        replayed = std::move(built->strategy);
        // The function shares ownership with the run. Its calls go straight to the strategy, with
        // no channel and no time limit in between.
        request_fn = make_direct_request_fn(replayed);
        unused_shutdown_tx.emplace(std::move(shutdown_tx));
    } else {
        // The task and the request function share these three: the ids whose callers gave up, the
        // gate for reads answered at once, and the turns that let a request be applied in place
        // while the task is idle.
        auto abandoned = make_abandoned_requests();
        auto reads = std::make_shared<StrategyReads>();
        auto turns = make_strategy_turns();
        // The task gets its own receiver now, before the request function exists, so no request is
        // sent ahead of the subscription. Nobody awaits the task: it ends when the request channel
        // closes and reports that through shutdown_tx.
        asio::co_spawn(strand,
                       strategy_task(std::move(built->strategy), channels.strategy_req_rx.resubscribe(),
                                     channels.strategy_resp_tx, std::move(shutdown_tx), abandoned, reads, turns),
                       asio::detached);
        VX_INFO(kLogTarget, "Spawned an async task for handling strategy requests");
        // The strand is passed as home: a handler already running on it can have its request
        // applied at once when the task is idle, instead of going through the channel and back.
        request_fn = make_request_fn(channels.strategy_req_tx, channels.strategy_resp_rx.resubscribe(), abandoned,
                                     kStrategyResponseTimeout, std::move(reads), strand, std::move(turns));
    }

    auto source = co_await services.datahub_factory(config.datahub_config());
    if (!source)
        co_return std::unexpected(std::move(source.error()));

    // The symbol lookup uses a client of its own with the exchange's public credentials, in every
    // mode, also where the trader holds the user's.
    auto credentials = entities::ExchangeCredentials::from_exchange_public(config.exchange(), config.environment(),
                                                                           std::nullopt, std::nullopt, std::nullopt);
    auto client = co_await services.rest_client_factory(std::move(credentials), cache);
    if (!client)
        co_return fail(fmt::format("Failed creating an exchange rest client: {}", client.error()));
    auto symbol_info = co_await (*client)->unified_symbol_info(config.symbol(), std::nullopt);
    if (!symbol_info)
        co_return fail(fmt::format("{}", symbol_info.error()));

    // In the order of the members of Parts. Config and services are moved from here on, so
    // everything that reads them has to come before.
    Runtime::Parts parts{
        std::move(config),
        std::move(handler),
        std::move(services),
        std::move(*source),
        std::make_shared<sync::mpsc::Receiver<std::monostate>>(std::move(shutdown_rx)),
        std::move(built->subscriptions.order_update),
        std::move(built->subscriptions.opened_trade),
        std::move(built->subscriptions.closed_trade),
        std::move(built->subscriptions.market_update),
        std::move(channels.strategy_req_rx),
        std::move(*symbol_info),
        std::move(request_fn),
        strand,
        std::move(replayed),
        std::move(unused_shutdown_tx),
    };
    co_return std::make_shared<Runtime>(std::move(parts));
}

// Stops the run on SIGINT or the strategy task's shutdown; ends quietly when
// `start` ends first, so nothing of a run outlives its `start`.
Task<void> supervise(std::shared_ptr<sync::mpsc::Receiver<std::monostate>> shutdown_rx,
                     std::optional<SigintWatch> watch, bool sigint_unwatchable,
                     sync::OneshotReceiver<std::monostate> ended,
                     sync::OneshotSender<std::monostate> stop_main,
                     sync::OneshotSender<std::monostate> stop_heartbeat) {
    // These waits capture by reference, which holds because supervise awaits them to their end in
    // its own frame. A message and a closed channel count alike: either ends the run.
    auto shutdown = [&]() -> Task<void> { (void)co_await shutdown_rx->recv(); };
    auto sigint = [&]() -> Task<void> {
        // Three cases: with a watch, wait for the signal; when watching was wanted but failed,
        // fall through and end at once, which stops the run; when it was not wanted, wait on a
        // timer that never expires until another branch wins and cancels it.
        if (watch) {
            co_await watch->wait();
        } else if (!sigint_unwatchable) {
            asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
            (void)co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
        }
    };
    auto start_ended = [&]() -> Task<void> { (void)co_await ended.recv(); };
    // The first wait to finish cancels the other two. The index follows the order of the operands:
    // 0 shutdown, 1 SIGINT, 2 start ended. Both stop messages go out in each case; when the run
    // has already ended, the one to the main loop simply finds no reader.
    const auto why = co_await (shutdown() || sigint() || start_ended());
    if (why.index() == 1)
        VX_WARN(kLogTarget, "Received SIGINT, shutting down...");
    (void)stop_main.send(std::monostate{});
    (void)stop_heartbeat.send(std::monostate{});
}

Task<void> heartbeat(sync::OneshotReceiver<std::monostate> stop) {
    // Logs once at the start and then every 3600 seconds, an hour apart.
    auto beat = []() -> Task<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        for (;;) {
            VX_INFO(kLogTarget, "[HEARTBEAT] Runtime is alive");
            timer.expires_after(std::chrono::seconds(3600));
            // Without as_tuple a cancelled wait throws, and that is what leaves this endless loop
            // once the stop arrives.
            co_await timer.async_wait(asio::use_awaitable);
        }
    };
    auto stopped = [&]() -> Task<void> { (void)co_await stop.recv(); };
    const auto why = co_await (stopped() || beat());
    if (why.index() == 0)
        VX_INFO(kLogTarget, "Shutting down heartbeat task...");
    else
        VX_INFO(kLogTarget, "Heartbeat had been stopped unexpectedly");
}

} // namespace

Task<Result<std::shared_ptr<Runtime>>> Runtime::create(RuntimeConfig config, RuntimeHandler handler,
                                                      RuntimeServices services) {
    // A run is one serial chain of tasks: on a lane they hand over without
    // waking other threads.
    auto strand = vx_core::runtime::serial_executor(vx_core::runtime::lane_executor());
    // The strand goes in twice: as the executor to build on and as the value the run keeps, so
    // that start later continues on the same one.
    co_return co_await vx_core::runtime::await_on(
        strand, create_on_strand(std::move(config), std::move(handler), std::move(services), strand));
}

Task<Result<void>> Runtime::start() {
    // Keeps the run alive until start returns, even if the caller drops its pointer. The body
    // begins only when the task is awaited, so the caller must hold the object until then; one not
    // owned by a shared_ptr throws here.
    auto self = shared_from_this();
    co_return co_await vx_core::runtime::await_on(strand_, self->start_on_strand());
}

Task<Result<void>> Runtime::start_on_strand() {
    if (starting_)
        co_return fail("Runtime::start is already running");
    // A second run would replay on top of the first one's books.
    if (ran_)
        co_return fail("Runtime::start was called again after its run ended: a run is started once");
    // No wait lies between the checks and these two lines, and all of it runs on the strand, so
    // two calls of start cannot both get through.
    starting_ = true;
    ran_ = true;
    // Clears only starting_, on every way out. ran_ stays set, so a start that failed early, on a
    // taken port for example, also used up the run.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{starting_};

    VX_INFO(kLogTarget, "Starting {} Runtime on {}...", config_.mode(), config_.exchange());
    auto [stop_main_tx, stop_main_rx] = sync::oneshot<std::monostate>();
    auto [stop_heartbeat_tx, stop_heartbeat_rx] = sync::oneshot<std::monostate>();
    auto [ended_tx, ended_rx] = sync::oneshot<std::monostate>();

    std::optional<SigintWatch> watch;
    bool sigint_unwatchable = false;
    // When the services do not ask for it, both watch and sigint_unwatchable stay unset, and
    // supervise leaves SIGINT out.
    if (services_.watch_sigint) {
        auto made = SigintWatch::create();
        if (made) {
            watch.emplace(std::move(*made));
        } else {
            // Treated as SIGINT: the run stops rather than run unstoppable.
            VX_ERROR(kLogTarget, "{}", made.error());
            sigint_unwatchable = true;
        }
    }

    // A Live run also serves the copy-trade followers of its strategy. The
    // listener is bound here: a taken port fails the run at once.
    std::optional<sync::OneshotSender<std::monostate>> stop_server_tx;
    if (const auto* live = std::get_if<RuntimeConfig::Live>(&config_.value)) {
        auto settings = server::ServerSettings::from_environment();
        if (!settings)
            co_return std::unexpected(std::move(settings.error()));
        // The server gets its own receiver of the strategy's requests, so reading there takes
        // nothing from the strategy task.
        auto bound = server::Server::bind(std::move(*settings), strategy_req_rx_.resubscribe(), live->params);
        if (!bound)
            co_return std::unexpected(std::move(bound.error()));
        // Subscribed before the server task is spawned, because the server is moved into it and
        // could publish from then on.
        copy_trade_rx_.emplace((*bound)->subscribe_copy_trade_update());
        auto [tx, rx] = sync::oneshot<std::monostate>();
        stop_server_tx.emplace(std::move(tx));
        // On a strand of the general executor, not the run's: serving followers does not take
        // turns with the trading loop. It is detached, and the one-shot channel is how this
        // function tells it to stop.
        asio::co_spawn(asio::make_strand(vx_core::runtime::executor()),
                       server::server_task(std::move(*bound), std::move(rx)), asio::detached);
    }
    // Only for runs without a server, which leaves Paper and LiveTestnet. In a Live run the
    // server's own updates win and this source is not called.
    if (!copy_trade_rx_ && services_.copy_trade_updates && !std::holds_alternative<RuntimeConfig::Backtest>(config_.value))
        copy_trade_rx_.emplace(services_.copy_trade_updates());
    // Tells the server to stop on every exit from here on, exceptions included. It refers to
    // stop_server_tx and is declared after it, so it is destroyed first.
    struct StopServer {
        std::optional<sync::OneshotSender<std::monostate>>& tx;
        ~StopServer() {
            if (tx)
                (void)tx->send(std::monostate{});
        }
    } stop_server{stop_server_tx};

    // A failed Result is an ordinary value to the && below and cancels nothing. Without the
    // message on ended_tx, supervisor and heartbeat would go on waiting after the loop had
    // finished, and start would not return.
    auto main = [&]() -> Task<Result<void>> {
        auto result = co_await run(stop_main_rx);
        (void)ended_tx.send(std::monostate{});
        co_return result;
    };
    // Waits for all three. The two void branches add nothing, so the value is the main loop's
    // result; an exception in one of them cancels the others.
    co_return co_await (main() && supervise(shutdown_rx_, std::move(watch), sigint_unwatchable, std::move(ended_rx),
                                            std::move(stop_main_tx), std::move(stop_heartbeat_tx)) &&
                        heartbeat(std::move(stop_heartbeat_rx)));
}

Task<Result<void>> Runtime::run(sync::OneshotReceiver<std::monostate>& stop) {
    // Runs before either loop, with the request function already usable. Its failure ends the run.
    // A stop sent meanwhile is noticed only when the loop after it waits on the channel.
    if (auto init = co_await handler_.on_init(request_fn_); !init)
        co_return init;
    if (std::holds_alternative<RuntimeConfig::Backtest>(config_.value))
        co_return co_await backtest(stop);
    co_return co_await live(stop);
}

Task<Result<BacktestReplay>> Runtime::load_backtest() {
    const auto& params = std::get<RuntimeConfig::Backtest>(config_.value).params;
    // Valid only in a backtest, where strategy_ is set. The strategy gives out its trader through
    // the general interface, but the replay needs the simulated one and its state.
    auto* trader = dynamic_cast<trader::local_trader::LocalTrader*>(&strategy_->trader_mut());
    if (trader == nullptr)
        co_return fail("A backtest's strategy must hold a LocalTrader");
    // The run's own subscriptions, made when it was built: a run is started
    // once, and what on_init's requests published comes first. No receiver is
    // left behind holding on to everything the trader publishes.
    BacktestReplay::Receivers receivers{std::move(order_update_rx_), std::move(opened_trade_rx_),
                                        std::move(closed_trade_rx_), std::move(market_update_rx_)};

    // All intervals go into this one list, one after the other; the sort further down merges them.
    std::vector<ReplayCandle> sequence;
    for (const auto interval : detail::distinct_intervals(params.intervals)) {
        VX_INFO(kLogTarget, "Fetching {} historical candles for {}({}) from {} to {}",
                vx_core::domain::exchanges::entities::market::debug_string(interval), to_string(params.symbol),
                params.exchange, display_utc(params.start_date), display_utc(params.end_date));
        // Kept compact as they come: the run's pair and exchange are not kept
        // once per candle.
        const std::size_t before = sequence.size();
        // The count only reserves room on top of what earlier intervals left, so a wrong one costs
        // an allocation and no candle. Both callbacks refer to sequence, which outlives the fetch
        // awaited below.
        datahub::CandleSink sink{[&sequence](std::size_t count) { sequence.reserve(sequence.size() + count); },
                                 [&sequence](UnifiedCandle&& candle) { sequence.push_back(ReplayCandle::from(candle)); }};
        auto fetched = co_await datahub_->each_candle(params.symbol, interval, params.exchange, params.start_date,
                                                      params.end_date, std::move(sink));
        // One interval that cannot be fetched ends the load: there is no replay over part of the
        // history.
        if (!fetched)
            co_return fail(fmt::format("Failed to fetch historical candles: {}", fetched.error()));
        VX_INFO(kLogTarget, "Fetched {} {} historical candles successfully", sequence.size() - before, interval);
    }
    // A candle is played when it has closed: a longer candle after the
    // shorter ones inside it, so nothing a handler sees lies in its future.
    order_by_closing_time(sequence);
    // The trader adds one point per candle to each of its series: sized once,
    // they do not leave copies behind as they grow.
    auto& state = trader->state_mut();
    for (auto* series : {&state.wallet_balances, &state.available_balances, &state.equities, &state.drawdowns})
        series->reserve(series->size() + sequence.size());
    // The trader is passed by reference and lives inside strategy_, which the run holds on to for
    // its whole life.
    co_return BacktestReplay(params, std::move(sequence), strategy_, *trader, std::move(receivers));
}

Task<Result<void>> Runtime::backtest(sync::OneshotReceiver<std::monostate>& stop) {
    // Started before the load, so the duration logged at the end includes fetching the candles.
    const auto clock = std::chrono::steady_clock::now();
    auto replay = co_await load_backtest();
    if (!replay)
        co_return std::unexpected(std::move(replay.error()));
    const auto executor = co_await asio::this_coro::executor;

    // When the running on_candle_closed began; the watchdog below ends the
    // replay when one takes too long. One periodic timer for the whole replay
    // instead of one per candle.
    const auto timeout = services_.candle_handler_timeout;
    // Empty while no on_candle_closed runs. Handler and watchdog share it without a lock because
    // both run on this executor; for the same reason the watchdog gets its turn only while the
    // handler is waiting on something.
    std::optional<std::chrono::steady_clock::time_point> handler_since;
    auto watchdog = [&]() -> Task<Result<void>> {
        // A tenth of the limit, kept between 1 ms and 1 s: 60 s would give 6 s and becomes 1 s, 5
        // ms would give 0 and becomes 1 ms. A handler is thus caught up to about one period late,
        // with 60 s at roughly 61 s.
        const auto period = std::clamp<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(timeout / 10), std::chrono::milliseconds(1),
            std::chrono::milliseconds(1000));
        asio::steady_timer timer(executor);
        for (;;) {
            timer.expires_after(period);
            auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            // The wait was cancelled because another branch ended first; this result is then not
            // used.
            if (error)
                co_return Result<void>{};
            if (handler_since && std::chrono::steady_clock::now() - *handler_since >= timeout)
                co_return fail(fmt::format("`on_candle_closed` timed out: {}", vx_core::utils::debug_duration(timeout)));
        }
    };

    // Awaited for one delivery at a time, so handlers never overlap in a backtest. Only
    // on_candle_closed is timed.
    auto deliver = [&](ReplayDelivery delivery) -> Task<Result<void>> {
        if (auto* closed = std::get_if<ReplayDelivery::CandleClosed>(&delivery.value)) {
            handler_since = std::chrono::steady_clock::now();
            // Its failure is not the replay's: the next candle comes all the
            // same. A handler that could not be called at all ends it.
            auto called = co_await handler_.on_candle_closed(request_fn_, std::move(closed->candle), replay->history());
            // Reset before the result is examined, so the time until the next candle does not
            // count against the handler.
            handler_since.reset();
            if (!called && is_handler_call_failure(called.error()))
                co_return called;
            co_return Result<void>{};
        }
        // Unlike a candle, this delivery and those below end the replay on any failure of their
        // handler.
        if (auto* update = std::get_if<entities::market::UnifiedOrderUpdate>(&delivery.value))
            co_return co_await handler_.on_order_update(request_fn_, std::move(*update));
        if (auto* trade = std::get_if<trader::trade::OpenedTrade>(&delivery.value))
            co_return co_await handler_.on_opened_trade(request_fn_, std::move(*trade));
        if (auto* trade = std::get_if<trader::trade::ClosedTrade>(&delivery.value))
            co_return co_await handler_.on_closed_trade(request_fn_, std::move(*trade));
        // The kind that is left. A new kind of delivery needs a branch above, or this std::get
        // throws.
        auto& market = std::get<trader::market::MarketUpdate>(delivery.value);
        co_return co_await handler_.on_market_update(request_fn_, market.first, market.second);
    };

    auto candle_loop = [&]() -> Task<Result<void>> {
        for (;;) {
            // Three outcomes: an error ends the run, an empty value means the history is played
            // out, and anything else is the next delivery.
            auto next = replay->next();
            if (!next)
                co_return std::unexpected(std::move(next.error()));
            if (!*next)
                break;
            if (auto delivered = co_await deliver(std::move(**next)); !delivered)
                co_return delivered;
        }
        // Read straight from the replay. The last delivery has been awaited by now, so no handler
        // is still changing the books.
        auto performance = replay->performance();
        if (!performance)
            co_return std::unexpected(std::move(performance.error()));
        VX_INFO(kLogTarget, "Backtesting done in {}",
                vx_core::utils::debug_duration(std::chrono::steady_clock::now() - clock));
        // Its result becomes the result of the run. The watchdog is still running but has nothing
        // to time here.
        co_return co_await handler_.on_backtest_complete(request_fn_, std::move(*performance));
    };

    auto stopped = [&]() -> Task<void> { (void)co_await stop.recv(); };
    // The first branch to finish cancels the others, and a failed Result counts as finished: that
    // is how a timeout from the watchdog ends the replay. Index 0 is a stop, 1 the candles, 2 the
    // watchdog.
    auto outcome = co_await (stopped() || candle_loop() || watchdog());
    if (outcome.index() == 0) {
        VX_INFO(kLogTarget, "Shutting down runtime...");
        // A run that was stopped counts as a success, though on_backtest_complete is not called
        // for candles left unplayed.
        co_return Result<void>{};
    }
    co_return detail::branch_result(outcome);
}

// Goes through the same request function as the handlers, so it takes its turn with their
// requests. Success means that the request was answered; a timeout or a closed channel comes back
// as the error.
Task<Result<void>> Runtime::strategy_update(UnifiedCandle candle) const {
    StrategyRequest request{StrategyRequest::Update{utils::new_uuid_v4(), trader::market::MarketDataUpdate{
                                                                              trader::market::MarketDataUpdate::Candle{
                                                                                  std::move(candle)}}}};
    auto response = co_await (*request_fn_)(std::move(request));
    if (!response)
        co_return std::unexpected(std::move(response.error()));
    co_return Result<void>{};
}

// Can fail at three levels, each with its own text: the request got no answer, the answer is of
// another kind, or the strategy could not work out its performance.
Task<Result<statistics::Performance>> Runtime::strategy_performance() const {
    StrategyRequest request{StrategyRequest::Performance{utils::new_uuid_v4()}};
    auto response = co_await (*request_fn_)(std::move(request));
    if (!response)
        co_return std::unexpected(std::move(response.error()));
    auto* answer = std::get_if<StrategyResponse::Performance>(&response->value);
    // Answers are matched to requests by id alone, so the kind is checked here before the pointer
    // is used.
    if (answer == nullptr)
        co_return fail("The strategy task answered a performance request with another kind of response");
    if (!answer->response)
        co_return fail(fmt::format("Failed getting strategy performance: {}", answer->response.error()));
    co_return std::move(*answer->response);
}

} // namespace zorvane::runtime
