#pragma once

// The message builder of OKX's public streams ("/ws/v5/public" and, for
// candles, "/ws/v5/business"): no login (a "ping" stands in for it), the
// text heartbeat "ping", and one channel argument per request: the topic as
// the channel and the pair as the market spells its instrument (BTC-USDT,
// BTC-USDT-SWAP). Of a subscription's parameters only OKX's own argument
// keys travel ("instType", "instFamily", "instId", "ccy"); the rest (a
// book's depth) stay with the request.
// https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-order-book-channel

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "okx/common/ws/frames.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::okx::ws {

class PublicMessageBuilder {
public:
    // `spelling`: the market whose instrument ids the pairs become.
    PublicMessageBuilder(std::string url, vx_core::domain::exchanges::entities::Exchange spelling)
        : url_(std::move(url)), spelling_(spelling) {}

    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const {
        return std::optional<Frame>(Frame::text("ping"));
    }
    std::optional<Frame> build_heartbeat() const { return Frame::text("ping"); }
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const;
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const;

    Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, topic_text(s), true);
    }
    Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, topic_text(s), false);
    }
    bool verify_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_subscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }
    bool verify_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_unsubscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }

    Argument argument_of(const SubscriptionMessage& s) const;
    std::string topic_text(const SubscriptionMessage& s) const { return topic_of(argument_of(s)); }
    const std::string& url() const noexcept { return url_; }

private:
    std::string url_;
    vx_core::domain::exchanges::entities::Exchange spelling_;
};

} // namespace vx_exchanges::okx::ws
