#include "gateio/common/ws/message_builder.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <fmt/format.h>

#include "kit/stream/frame_topic.hpp"
#include "vx_core/json/writer.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::gateio::ws {

namespace {

std::string param(const SubscriptionMessage& s, const std::string& key, std::string_view fallback) {
    auto found = s.params.find(key);
    return found == s.params.end() ? std::string(fallback) : found->second;
}

void write_string(std::string& out, std::string_view text) {
    vx_core::json::Writer writer(out);
    writer.string(text);
}

bool per_pair(std::string_view topic) noexcept {
    return topic == "trades" || topic == "order_book_update" || topic == "tickers" || topic == "contract_tickers" ||
           topic == "order_book" || topic == "book_ticker";
}

// The account channels whose payload names what to follow ("!all": everything).
bool account_scoped(std::string_view topic) noexcept {
    return topic == "orders" || topic == "positions" || topic == "usertrades" || topic == "autoorders";
}

} // namespace

std::string_view prefix(Family family) noexcept {
    switch (family) {
    case Family::Spot: return "spot";
    case Family::Futures: return "futures";
    case Family::Options: return "options";
    }
    return "spot";
}

std::string pair_text(const SubscriptionMessage& s) { return s.currency_pair.base + "_" + s.currency_pair.quote; }

MessageBuilderGateIo::MessageBuilderGateIo(Family family, std::string url) : family_(family), url_(std::move(url)) {}

MessageBuilderGateIo::MessageBuilderGateIo(Family family, std::string url, std::string api_key,
                                           std::string_view api_secret)
    : family_(family), url_(std::move(url)), api_key_(std::move(api_key)), signing_key_(std::in_place, api_secret) {}

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> MessageBuilderGateIo::build_endpoint() const {
    co_return url_;
}

// Gate.io documents the request time of every channel in seconds.
Frame MessageBuilderGateIo::ping_frame() const {
    return Frame::text(fmt::format(R"({{"channel":"{}.ping","time":{}}})", prefix(family_),
                                   vx_core::utils::time::get_current_milliseconds() / 1000));
}

std::string MessageBuilderGateIo::channel(const SubscriptionMessage& s) const {
    if (spot_cross_balances_ && s.topic == "cross_balances")
        return "spot.cross_balances";
    return fmt::format("{}.{}", prefix(family_), s.topic);
}

std::vector<std::string> MessageBuilderGateIo::payload(const SubscriptionMessage& s) const {
    const std::string& topic = s.topic;
    if (is_private()) {
        if (!account_scoped(topic))
            return {};
        if (family_ == Family::Spot)
            return {param(s, "symbol", "!all")};
        // Futures and options name the account's user id first when it is known.
        std::vector<std::string> out;
        if (auto user = s.params.find("user_id"); user != s.params.end())
            out.push_back(user->second);
        out.push_back(param(s, "contract", "!all"));
        return out;
    }
    if (topic == "candlesticks")
        return {param(s, "interval", "1m"), pair_text(s)};
    if (topic == "order_book_update")
        return {pair_text(s), param(s, family_ == Family::Spot ? "interval" : "frequency", "100ms")};
    if (topic == "contract_tickers" && family_ != Family::Options)
        return {};
    if (topic == "tickers" && family_ == Family::Options)
        return {};
    if (per_pair(topic))
        return {pair_text(s)};
    return {};
}

std::string MessageBuilderGateIo::topic_text(const SubscriptionMessage& s) const {
    std::string out = channel(s);
    if (is_private()) {
        // A named contract is a topic of its own, so that unsubscribing it
        // leaves "!all" and the other contracts subscribed.
        if (account_scoped(s.topic)) {
            const auto named = param(s, family_ == Family::Spot ? "symbol" : "contract", "!all");
            if (named != "!all")
                return out + "." + named;
        }
        return out;
    }
    if (s.topic == "candlesticks")
        return out + "." + param(s, "interval", "1m") + "_" + pair_text(s);
    if (per_pair(s.topic))
        return out + "." + pair_text(s);
    return out;
}

std::uint64_t MessageBuilderGateIo::request_id(std::string_view topic, std::string_view event) noexcept {
    // FNV-1a, kept to 31 bits: Gate.io takes the id as an integer.
    std::uint32_t hash = 2166136261u;
    const auto mix = [&](std::string_view text) {
        for (unsigned char c : text) {
            hash ^= c;
            hash *= 16777619u;
        }
    };
    mix(topic);
    mix("|");
    mix(event);
    return hash & 0x7fffffffu;
}

std::string MessageBuilderGateIo::write(const SubscriptionMessage& s, std::string_view event, std::uint64_t now_s,
                                        bool with_auth) const {
    const std::string ch = channel(s);
    std::string text = "{";
    if (with_auth && signing_key_) {
        const std::string signature = signing_key_->sign_hex(fmt::format("channel={}&event={}&time={}", ch, event, now_s));
        text += R"("auth":{"KEY":)";
        write_string(text, api_key_);
        text += R"(,"SIGN":")" + signature + R"(","method":"api_key"},)";
    }
    text += R"("channel":)";
    write_string(text, ch);
    text += R"(,"event":)";
    write_string(text, event);
    text += fmt::format(R"(,"id":{},"payload":[)", request_id(topic_text(s), event));
    const auto items = payload(s);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ",";
        write_string(text, items[i]);
    }
    text += fmt::format(R"(],"time":{}}})", now_s);
    return text;
}

Frame MessageBuilderGateIo::request_frame(const SubscriptionMessage& s, std::string_view event,
                                          std::uint64_t now_s) const {
    return Frame::text(write(s, event, now_s, true));
}

std::string MessageBuilderGateIo::loggable(const SubscriptionMessage& s, std::string_view event,
                                           std::uint64_t now_s) const {
    return write(s, event, now_s, false);
}

std::expected<Frame, vx_core::utils::Error> MessageBuilderGateIo::build_subscription(const SubscriptionMessage& s) const {
    const auto now_s = vx_core::utils::time::get_current_timestamp_in_seconds();
    if (vx_core::log::enabled(vx_core::log::Level::Info, kBuilderTarget))
        VX_INFO(kBuilderTarget, "[build_subscription] Websocket subscription message {}", loggable(s, "subscribe", now_s));
    return request_frame(s, "subscribe", now_s);
}

std::expected<Frame, vx_core::utils::Error> MessageBuilderGateIo::build_unsubscription(
    const SubscriptionMessage& s) const {
    return request_frame(s, "unsubscribe", vx_core::utils::time::get_current_timestamp_in_seconds());
}

Acknowledgement MessageBuilderGateIo::match(const SubscriptionMessage& s, std::string_view event,
                                            const Frame& frame) const {
    const auto text = frame.payload();
    // Cheap first look: pushes carry "update" or "all" as their event.
    const auto seen = kit::stream::string_member(text, "event");
    if (!seen || *seen != event)
        return Acknowledgement::not_mine();
    boost::system::error_code failure;
    const auto value = boost::json::parse(text, failure);
    if (failure || !value.is_object())
        return Acknowledgement::not_mine();
    const auto& answer = value.get_object();
    const auto* ch = answer.if_contains("channel");
    if (ch == nullptr || !ch->is_string() || ch->get_string() != channel(s))
        return Acknowledgement::not_mine();
    if (const auto* id = answer.if_contains("id"); id != nullptr && !id->is_null()) {
        const auto wanted = request_id(topic_text(s), event);
        const bool same = (id->is_int64() && id->get_int64() >= 0 && static_cast<std::uint64_t>(id->get_int64()) == wanted) ||
                          (id->is_uint64() && id->get_uint64() == wanted);
        if (!same)
            return Acknowledgement::not_mine();
    }
    if (const auto* error = answer.if_contains("error"); error != nullptr && error->is_object()) {
        const auto* message = error->get_object().if_contains("message");
        if (message != nullptr && message->is_string() && !message->get_string().empty())
            return Acknowledgement::refuses(std::string(message->get_string()));
        return Acknowledgement::refuses("refused without a reason");
    }
    const auto* result = answer.if_contains("result");
    if (result != nullptr && result->is_object()) {
        const auto* status = result->get_object().if_contains("status");
        if (status != nullptr && status->is_string() && status->get_string() == "success")
            return Acknowledgement::confirms();
    }
    return Acknowledgement::not_mine();
}

} // namespace vx_exchanges::gateio::ws
