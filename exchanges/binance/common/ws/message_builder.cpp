#include "binance/common/ws/message_builder.hpp"

#include <mutex>

#include <fmt/format.h>

#include "binance/common/ws/streams.hpp"
#include "kit/stream/frame_topic.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/writer.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::binance::ws {

namespace {

struct ErrorBody {
    std::optional<std::int64_t> code;
    std::optional<std::string> msg;
};

// An answer: {"result": .., "id": n}, or an error reply with "code" and
// "msg" at the top or under "error".
struct Answer {
    std::optional<std::uint64_t> id;
    std::optional<std::int64_t> code;
    std::optional<std::string> msg;
    std::optional<ErrorBody> error;
};

constexpr auto json_record(vx_core::json::For<ErrorBody>) {
    namespace json = vx_core::json;
    return json::record("ErrorBody", json::field("code", &ErrorBody::code), json::field("msg", &ErrorBody::msg));
}

constexpr auto json_record(vx_core::json::For<Answer>) {
    namespace json = vx_core::json;
    return json::record("Answer", json::field("id", &Answer::id), json::field("code", &Answer::code),
                        json::field("msg", &Answer::msg), json::field("error", &Answer::error));
}

constexpr std::uint32_t kPropertyId = 0x5e7c0b1d;

// The WebSocket API's answer: {"id", "status", "result" | "error": {"code", "msg"}}.
struct ApiAnswer {
    std::optional<std::uint64_t> id;
    std::optional<std::int64_t> status;
    std::optional<ErrorBody> error;
};

constexpr auto json_record(vx_core::json::For<ApiAnswer>) {
    namespace json = vx_core::json;
    return json::record("ApiAnswer", json::field("id", &ApiAnswer::id), json::field("status", &ApiAnswer::status),
                        json::field("error", &ApiAnswer::error));
}

} // namespace

std::uint32_t request_id(std::string_view method, std::string_view name) {
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash](std::string_view text) {
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
    };
    mix(method);
    mix(" ");
    mix(name);
    return hash;
}

Frame request_frame(std::string_view method, std::string_view name) {
    std::string text = fmt::format(R"({{"id":{},"method":")", request_id(method, name));
    text += method;
    text += R"(","params":[)";
    vx_core::json::Writer writer(text);
    writer.string(name);
    text += "]}";
    return Frame::text(text);
}

Frame combined_frame() {
    return Frame::text(fmt::format(R"({{"id":{},"method":"SET_PROPERTY","params":["combined",true]}})", kPropertyId));
}

Acknowledgement match_answer(const Frame& frame, std::uint32_t id) {
    const auto text = frame.payload();
    // Cheap first look: stream events carry a stream name or an event type,
    // and every answer carries its id.
    if (text.find("\"id\"") == std::string_view::npos || kit::stream::string_member(text, "stream") ||
        kit::stream::string_member(text, "e"))
        return Acknowledgement::not_mine();
    auto answer = vx_core::json::from_str<Answer>(text);
    if (!answer || !answer->id || *answer->id != id)
        return Acknowledgement::not_mine();
    std::optional<std::string> refusal;
    if (answer->code || answer->msg)
        refusal = answer->msg.value_or("");
    else if (answer->error)
        refusal = answer->error->msg.value_or("");
    if (!refusal)
        return Acknowledgement::confirms();
    if (refusal->empty())
        refusal = "refused without a reason";
    return Acknowledgement::refuses(std::move(*refusal));
}

std::string mask_listen_key(std::string_view address) {
    const auto slash = address.rfind('/');
    const auto scheme = address.find("://");
    if (slash == std::string_view::npos || (scheme != std::string_view::npos && slash < scheme + 3))
        return std::string(address);
    return std::string(address.substr(0, slash + 1)) + "<listen key>";
}

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> PublicMessageBuilder::build_endpoint() const {
    co_return url_;
}

Acknowledgement PublicMessageBuilder::match_auth(const Frame& frame) const { return match_answer(frame, kPropertyId); }

std::expected<Frame, vx_core::utils::Error> PublicMessageBuilder::build_subscription(const SubscriptionMessage& s) const {
    auto frame = request_frame("SUBSCRIBE", s.topic);
    VX_INFO(kBuilderTarget, "[build_subscription] Websocket subscription message {}", frame.payload());
    return frame;
}

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> UserDataMessageBuilder::build_endpoint()
    const {
    auto key = co_await (*request_)();
    if (!key) {
        VX_ERROR(kBuilderTarget, "Error while getting listen key: {}", key.error().message());
        co_return std::unexpected(vx_core::utils::Error("Error while getting listen key: " + key.error().message()));
    }
    std::string address = base_ + "/" + *key;
    VX_DEBUG(kBuilderTarget, "Listen key obtained; connecting to {}", mask_listen_key(address));
    co_return address;
}

std::expected<Frame, vx_core::utils::Error> UnaskedEvents::build_subscription(const SubscriptionMessage& s) const {
    return std::unexpected(
        vx_core::utils::Error(fmt::format("The user-data stream takes no subscriptions (asked for '{}')", s.topic)));
}

} // namespace vx_exchanges::binance::ws

namespace vx_exchanges::binance::ws {

struct WsApiUserDataBuilder::TokenSlot {
    mutable std::mutex mutex;
    std::string token;
};

Frame signature_subscribe_frame(std::string_view api_key, const kit::HmacSha256Key& key, std::uint64_t timestamp) {
    std::string payload = "apiKey=";
    payload += api_key;
    payload += "&timestamp=" + std::to_string(timestamp);
    std::string text = fmt::format(R"({{"id":{},"method":"userDataStream.subscribe.signature","params":{{"apiKey":)",
                                   kSubscribeId);
    vx_core::json::Writer writer(text);
    writer.string(api_key);
    text += fmt::format(R"(,"timestamp":{},"signature":"{}"}}}})", timestamp, key.sign_hex(payload));
    return Frame::text(text);
}

Frame token_subscribe_frame(std::string_view token) {
    std::string text = fmt::format(
        R"({{"id":{},"method":"userDataStream.subscribe.listenToken","params":{{"listenToken":)", kSubscribeId);
    vx_core::json::Writer writer(text);
    writer.string(token);
    text += "}}";
    return Frame::text(text);
}

Acknowledgement match_subscribe_answer(const Frame& frame) {
    const auto text = frame.payload();
    // Events carry "event"; answers carry their id.
    if (text.find("\"id\"") == std::string_view::npos || text.find("\"event\"") != std::string_view::npos)
        return Acknowledgement::not_mine();
    auto answer = vx_core::json::from_str<ApiAnswer>(text);
    if (!answer || answer->id != std::optional<std::uint64_t>(kSubscribeId))
        return Acknowledgement::not_mine();
    if (answer->status == std::optional<std::int64_t>(200))
        return Acknowledgement::confirms();
    std::string refusal = answer->error && answer->error->msg ? *answer->error->msg : std::string();
    if (refusal.empty())
        refusal = fmt::format("refused with status {}", answer->status.value_or(0));
    return Acknowledgement::refuses(std::move(refusal));
}

WsApiUserDataBuilder::WsApiUserDataBuilder(std::string url, std::shared_ptr<const Signer> signer)
    : url_(std::move(url)), signer_(std::move(signer)), token_(std::make_shared<TokenSlot>()) {}

WsApiUserDataBuilder::WsApiUserDataBuilder(std::string url, std::shared_ptr<const ListenKeyRequest> token_request)
    : url_(std::move(url)), token_request_(std::move(token_request)), token_(std::make_shared<TokenSlot>()) {}

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> WsApiUserDataBuilder::build_endpoint()
    const {
    if (token_request_) {
        auto token = co_await (*token_request_)();
        if (!token) {
            VX_ERROR(kBuilderTarget, "Error while getting listen token: {}", token.error().message());
            co_return std::unexpected(
                vx_core::utils::Error("Error while getting listen token: " + token.error().message()));
        }
        std::lock_guard lock(token_->mutex);
        token_->token = std::move(*token);
    }
    co_return url_;
}

std::expected<std::optional<Frame>, vx_core::utils::Error> WsApiUserDataBuilder::build_auth() const {
    if (signer_)
        return signature_subscribe_frame(signer_->api_key, signer_->key, vx_core::utils::time::get_current_milliseconds());
    std::lock_guard lock(token_->mutex);
    if (token_->token.empty())
        return std::unexpected(vx_core::utils::Error("No listen token to subscribe the user data stream with"));
    return token_subscribe_frame(token_->token);
}

bool UserDataMessageBuilder::ends_session(const Frame& frame) const {
    return kit::stream::string_member(user_event_text(frame.payload()), "e") ==
           std::optional<std::string_view>("listenKeyExpired");
}

bool WsApiUserDataBuilder::ends_session(const Frame& frame) const {
    const auto kind = kit::stream::string_member(frame.payload(), "e");
    return kind == std::optional<std::string_view>("eventStreamTerminated") ||
           kind == std::optional<std::string_view>("serverShutdown");
}


} // namespace vx_exchanges::binance::ws
