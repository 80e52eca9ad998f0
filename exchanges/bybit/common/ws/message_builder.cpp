#include "bybit/common/ws/message_builder.hpp"

#include <fmt/format.h>

#include "kit/stream/frame_topic.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/writer.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::bybit::ws {

namespace {

// Bybit's answer to a request: {"success", "ret_msg", "op", "req_id", ...}.
struct Answer {
    std::optional<bool> success;
    std::string ret_msg;
    std::string op;
    std::string req_id;
};

constexpr auto json_record(vx_core::json::For<Answer>) {
    namespace json = vx_core::json;
    return json::record("Answer", json::field("success", &Answer::success),
                        json::field("ret_msg", &Answer::ret_msg).or_default(), json::field("op", &Answer::op),
                        json::field("req_id", &Answer::req_id).or_default());
}

void write_string(std::string& out, std::string_view text) {
    vx_core::json::Writer writer(out);
    writer.string(text);
}

bool is_account_topic(std::string_view topic) {
    return topic == "order" || topic == "wallet" || topic == "greeks" || topic == "position" || topic == "execution";
}

std::string param_or_one(const SubscriptionMessage& s, const std::string& key) {
    auto found = s.params.find(key);
    return found == s.params.end() ? std::string("1") : found->second;
}

} // namespace

Frame ping_frame() { return Frame::text(R"({"op":"ping"})"); }

Frame request_frame(std::string_view topic, bool subscribe) {
    std::string text = R"({"args":[)";
    write_string(text, topic);
    text += subscribe ? R"(],"op":"subscribe","req_id":)" : R"(],"op":"unsubscribe","req_id":)";
    write_string(text, topic);
    text += "}";
    return Frame::text(text);
}

Acknowledgement match_answer(const Frame& frame, std::string_view op, std::string_view request_id) {
    const auto text = frame.payload();
    // Cheap first look: data pushes carry no "op".
    const auto seen_op = kit::stream::string_member(text, "op");
    if (!seen_op || *seen_op != op)
        return Acknowledgement::not_mine();
    auto answer = vx_core::json::from_str<Answer>(text);
    if (!answer || !answer->success)
        return Acknowledgement::not_mine();
    if (!answer->req_id.empty() && answer->req_id != request_id)
        return Acknowledgement::not_mine();
    if (*answer->success)
        return Acknowledgement::confirms();
    return Acknowledgement::refuses(answer->ret_msg.empty() ? std::string("refused without a reason")
                                                            : std::move(answer->ret_msg));
}

std::string private_topic(const SubscriptionMessage& s) {
    std::string topic = s.topic;
    if (topic == "orderbook")
        topic += "." + param_or_one(s, "depth");
    else if (topic == "kline" || topic == "kline_lt")
        topic += "." + param_or_one(s, "interval");
    if (!is_account_topic(topic))
        topic += "." + s.currency_pair.symbol();
    return topic;
}

MessageBuilderBybitV5::MessageBuilderBybitV5(std::string api_key, std::string_view api_secret, std::string url)
    : api_key_(std::move(api_key)), signing_key_(api_secret), url_(std::move(url)) {}

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> MessageBuilderBybitV5::build_endpoint() const {
    co_return url_;
}

std::expected<std::optional<Frame>, vx_core::utils::Error> MessageBuilderBybitV5::build_auth() const {
    if (api_key_.empty())
        return ping_frame();
    return login_frame(vx_core::utils::time::get_current_milliseconds());
}

Frame MessageBuilderBybitV5::login_frame(std::uint64_t now_ms) const {
    const std::string expires = std::to_string(now_ms + kLoginValidityMs);
    const std::string signature = signing_key_.sign_hex("GET/realtime" + expires);
    std::string text = R"({"args":[)";
    write_string(text, api_key_);
    // Bybit documents the expiry as a number, not a string.
    text += "," + expires + ",\"" + signature + R"("],"op":"auth"})";
    return Frame::text(text);
}

std::expected<Frame, vx_core::utils::Error> MessageBuilderBybitV5::build_request(const SubscriptionMessage& s,
                                                                                 bool subscribe) const {
    auto frame = request_frame(private_topic(s), subscribe);
    VX_INFO(kLogTarget, "[build_request] Websocket subscription message {}", frame.payload());
    return frame;
}

Acknowledgement MessageBuilderBybitV5::match_auth(const Frame& frame) const {
    if (api_key_.empty()) {
        // The ping that stands in for the login: its answer lets the
        // subscriptions go.
        const auto op = kit::stream::string_member(frame.payload(), "op");
        return op && (*op == "pong" || *op == "ping") ? Acknowledgement::confirms() : Acknowledgement::not_mine();
    }
    return match_answer(frame, "auth", "");
}

Acknowledgement MessageBuilderBybitV5::match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
    return match_answer(frame, "subscribe", private_topic(s));
}

Acknowledgement MessageBuilderBybitV5::match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
    return match_answer(frame, "unsubscribe", private_topic(s));
}

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> PublicMessageBuilder::build_endpoint() const {
    co_return url_;
}

std::expected<Frame, vx_core::utils::Error> PublicMessageBuilder::build_subscription(const SubscriptionMessage& s) const {
    auto frame = request_frame(s.topic, true);
    VX_INFO(kLogTarget, "[build_subscription] Websocket subscription message {}", frame.payload());
    return frame;
}

} // namespace vx_exchanges::bybit::ws
