#include "paradigm/future_spread_dashboard/ws/message_builder.hpp"

#include <fmt/format.h>

#include "kit/stream/frame_topic.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"
#include "vx_core/json/writer.hpp"
#include "vx_core/log/log.hpp"

namespace vx_exchanges::paradigm::future_spread_dashboard::ws {

namespace {

struct ReplyError {
    std::string message;
};

constexpr auto json_record(vx_core::json::For<ReplyError>) {
    namespace json = vx_core::json;
    return json::record("ReplyError", json::field("message", &ReplyError::message).or_default());
}

// {"id": n, "jsonrpc": "2.0", "result": {...}} or {"id": n, "error": {"code", "message"}}.
struct Reply {
    std::optional<std::uint64_t> id;
    std::optional<vx_core::json::RawJson> result;
    std::optional<ReplyError> error;
};

constexpr auto json_record(vx_core::json::For<Reply>) {
    namespace json = vx_core::json;
    return json::record("Reply", json::field("id", &Reply::id), json::field("result", &Reply::result),
                        json::field("error", &Reply::error));
}

} // namespace

Frame heartbeat_frame() { return Frame::text(R"({"id":1,"jsonrpc":"2.0","method":"heartbeat"})"); }

std::uint32_t request_id(std::string_view channel, bool subscribe) noexcept {
    // Below 2^31 and never 1, the heartbeat's id.
    const std::uint32_t hash = kit::stream::request_id(subscribe ? "subscribe" : "unsubscribe", channel) & 0x7fffffffu;
    return hash <= 1 ? hash + 2 : hash;
}

Frame request_frame(std::string_view channel, bool subscribe) {
    std::string text = fmt::format(R"({{"id":{},"jsonrpc":"2.0","method":"{}","params":{{"channel":)",
                                   request_id(channel, subscribe), subscribe ? "subscribe" : "unsubscribe");
    vx_core::json::Writer writer(text);
    writer.string(channel);
    text += "}}";
    return Frame::text(text);
}

Acknowledgement match_reply(const Frame& frame, std::uint32_t id) {
    const auto text = frame.payload();
    if (text.find("\"method\"") != std::string_view::npos) // a notification, not a reply
        return Acknowledgement::not_mine();
    auto reply = vx_core::json::from_str<Reply>(text);
    if (!reply || !reply->id || *reply->id != id)
        return Acknowledgement::not_mine();
    if (reply->error)
        return Acknowledgement::refuses(reply->error->message.empty() ? std::string("refused without a reason")
                                                                      : reply->error->message);
    if (reply->result)
        return Acknowledgement::confirms();
    return Acknowledgement::not_mine();
}

std::string stream_address(std::string_view host, std::string_view api_key) {
    return fmt::format("wss://{}/v1/fs?api-key={}&cancel_on_disconnect=false", host, api_key);
}

std::string shown_address(std::string_view address) { return std::string(address.substr(0, address.find('?'))); }

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>>
MessageBuilderFutureSpreadDashboard::build_endpoint() const {
    co_return address_;
}

std::expected<Frame, vx_core::utils::Error> MessageBuilderFutureSpreadDashboard::build_subscription(
    const SubscriptionMessage& s) const {
    auto frame = request_frame(s.topic, true);
    VX_INFO(kLogTarget, "[build_subscription] Websocket subscription message {}", frame.payload());
    return frame;
}

} // namespace vx_exchanges::paradigm::future_spread_dashboard::ws
