#include "zorvane/runtime/feed/candle_feed.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/utf8.hpp"
#include "zorvane/utils/tardis.hpp"

namespace zorvane::runtime::feed {

namespace asio = boost::asio;
namespace entities = vx_core::domain::exchanges::entities;
using entities::market::UnifiedCandle;

namespace {

constexpr std::string_view kUrlVariable = "TARDIS_MACHINE_WS_URL";

} // namespace

Result<std::string> tardis_machine_ws_url() {
    const char* value = std::getenv(kUrlVariable.data());
    if (value == nullptr || !vx_core::utils::is_valid_utf8(value))
        return fail("`TARDIS_MACHINE_WS_URL` must be defined in the environment for using Runtime");
    return std::string(value);
}

Result<std::vector<StreamOptions>> subscription_options(const entities::Exchange exchange,
                                                        const entities::CurrencyPair& pair,
                                                        std::span<const entities::market::Interval> intervals) {
    auto tardis_exchange = utils::tardis::convert_core_exchange_to_tardis_exchange(exchange);
    if (!tardis_exchange)
        return std::unexpected(std::move(tardis_exchange.error()));
    const std::string symbol = pair.symbol_by_exchange(exchange);
    std::vector<StreamOptions> options;
    options.reserve(intervals.size());
    for (const auto interval : intervals) {
        StreamOptions entry;
        entry.exchange = std::string(*tardis_exchange);
        entry.symbols = {symbol};
        entry.data_types = {utils::tardis::trade_bar_data_type(interval)};
        options.push_back(std::move(entry));
    }
    return options;
}

std::string subscription_text(const std::vector<StreamOptions>& options) {
    std::string out = "[";
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i != 0)
            out += ", ";
        out += fmt::format("{} [{}] [{}]", options[i].exchange, fmt::join(options[i].symbols, ", "),
                           fmt::join(options[i].data_types, ", "));
    }
    return out + "]";
}

std::chrono::milliseconds reconnect_backoff(std::uint32_t idle_closes, const FeedSettings& settings) noexcept {
    if (idle_closes == 0)
        return std::chrono::milliseconds::zero();
    auto wait = std::max(settings.first_backoff, std::chrono::milliseconds(1));
    for (std::uint32_t i = 1; i < idle_closes && wait < settings.max_backoff; ++i)
        wait *= 2;
    return std::min(wait, settings.max_backoff);
}

CandleFeed::CandleFeed(TardisClient client, std::vector<StreamOptions> options,
                       vx_core::domain::exchanges::SymbolInfoMap symbol_info, FeedSettings settings,
                       std::unique_ptr<TardisStream> stream)
    : client_(std::move(client)),
      options_(std::move(options)),
      symbol_info_(std::move(symbol_info)),
      settings_(settings),
      stream_(std::move(stream)),
      unrecognized_(vx_core::log::Level::Warn, kFeedLogTarget, settings.warning_every),
      unconvertible_(vx_core::log::Level::Error, kFeedLogTarget, settings.warning_every) {}

CandleFeed::~CandleFeed() = default;

Task<Result<std::unique_ptr<CandleFeed>>> CandleFeed::subscribe(TardisClient client, std::vector<StreamOptions> options,
                                                                 vx_core::domain::exchanges::SymbolInfoMap symbol_info,
                                                                 FeedSettings settings) {
    auto stream = co_await client.stream_normalized(options);
    if (!stream)
        co_return std::unexpected(Error::from(std::move(stream.error())));
    VX_INFO(kFeedLogTarget, "Subscribed to live candle updates successfully");
    co_return std::make_unique<CandleFeed>(std::move(client), std::move(options), std::move(symbol_info), settings,
                                           std::move(*stream));
}

Task<Result<void>> CandleFeed::reconnect(const std::string& reason) {
    VX_WARN(kFeedLogTarget, "WS Connection to Tardis Machine Server was closed: {}", reason);
    VX_WARN(kFeedLogTarget, "Reconnecting to Tardis Machine Server...");

    const bool healthy =
        link_delivered_ || std::chrono::steady_clock::now() - link_opened_ >= settings_.healthy_after;
    idle_closes_ = healthy ? 0 : idle_closes_ + 1;
    const auto wait = reconnect_backoff(idle_closes_, settings_);
    const auto executor = co_await asio::this_coro::executor;
    // stop() cuts the wait and the connection attempt short.
    const auto stoppable = [this] {
        return asio::bind_cancellation_slot(stop_signal_.slot(), asio::as_tuple(asio::use_awaitable));
    };
    if (wait > std::chrono::milliseconds::zero()) {
        VX_DEBUG(kFeedLogTarget, "Waiting {} ms before reconnecting to Tardis Machine Server", wait.count());
        asio::steady_timer timer(executor, wait);
        (void)co_await timer.async_wait(stoppable());
    }
    if (stopped_)
        co_return fail("The candle feed was stopped");

    auto [thrown, stream] = co_await asio::co_spawn(executor, client_.stream_normalized(options_), stoppable());
    if (stopped_)
        co_return fail("The candle feed was stopped");
    if (thrown)
        std::rethrow_exception(thrown);
    if (!stream)
        co_return std::unexpected(Error::from(std::move(stream.error())));
    stream_ = std::move(*stream);
    ++connections_;
    link_delivered_ = false;
    link_opened_ = std::chrono::steady_clock::now();
    VX_INFO(kFeedLogTarget, "Reconnected to Tardis Machine Server");
    co_return Result<void>();
}

void CandleFeed::stop() noexcept {
    stopped_ = true;
    stream_->abort();
    stop_signal_.emit(asio::cancellation_type::terminal);
}

Task<Result<UnifiedCandle>> CandleFeed::next() {
    while (!failure_) {
        auto item = co_await stream_->next();
        // A run that stops drops its feed mid-read: that is no failure.
        if (!item || !item->has_value()) {
            const auto state = co_await boost::asio::this_coro::cancellation_state;
            if (stopped_ || state.cancelled() != boost::asio::cancellation_type::none) {
                failure_ = Error("The candle feed was stopped");
                break;
            }
        }
        if (!item) {
            VX_ERROR(kFeedLogTarget, "Failed to receive candles from exchange");
            failure_ = Error("Failed to receive candles from exchange");
            break;
        }
        if (!item->has_value()) {
            const TardisClientError& error = item->error();
            if (error.kind() == TardisClientError::Kind::ConnectionClosed) {
                unrecognized_.flush("Unrecognized messages from Tardis");
                unconvertible_.flush("Trade bars that did not convert");
                auto reconnected = co_await reconnect(error.detail());
                if (!reconnected)
                    failure_ = std::move(reconnected.error());
                continue;
            }
            const std::string text = fmt::format("Failed to receive candles from exchange: {}", error);
            VX_ERROR(kFeedLogTarget, "{}", text);
            failure_ = Error(text);
            break;
        }
        const Message& message = **item;
        const auto* bar = std::get_if<TradeBar>(&message);
        if (bar == nullptr) {
            unrecognized_.log(
                [&] { return fmt::format("Received unrecognized message from Tardis: {}", debug_string(message)); });
            continue;
        }
        auto candle = utils::tardis::convert_trade_bar_to_unified_candle(*bar, symbol_info_);
        if (!candle) {
            unconvertible_.log(
                [&] { return fmt::format("Failed to convert Tardis TradeBar to UnifiedCandle: {}", candle.error()); });
            continue;
        }
        // Only a candle makes a link healthy: a server that sends anything
        // else and then drops the link is not reconnected to at once.
        link_delivered_ = true;
        co_return std::move(*candle);
    }
    co_return std::unexpected(*failure_);
}

} // namespace zorvane::runtime::feed
