#include "kucoin/common/ws/message_builder.hpp"

#include <random>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "kit/signed_send.hpp"
#include "kit/stream/frame_topic.hpp"
#include "vx_core/json/writer.hpp"
#include "vx_core/log/log.hpp"

namespace vx_exchanges::kucoin::ws {

namespace {

using vx_core::utils::Error;

// KuCoin's answer to a request: {"id": "...", "type": "ack"|"error", "code": .., "data": ".."}.
struct Answer {
    std::string type;
    std::optional<std::string> data;
};

constexpr auto json_record(vx_core::json::For<Answer>) {
    namespace json = vx_core::json;
    return json::record("Answer", json::field("type", &Answer::type), json::field("data", &Answer::data));
}

std::uint32_t random_id() {
    thread_local std::mt19937 generate{std::random_device{}()};
    return static_cast<std::uint32_t>(generate());
}

// 32 lower-case hexadecimal digits of a fresh version-4 UUID.
std::string connect_id() {
    thread_local boost::uuids::random_generator generate;
    const boost::uuids::uuid id = generate();
    std::string out;
    out.reserve(32);
    for (const auto byte : id)
        out += fmt::format("{:02x}", static_cast<unsigned>(byte));
    return out;
}

// The "id" member as its digits, whether KuCoin wrote it as a string or a number.
std::optional<std::string_view> answer_id(std::string_view text) {
    if (auto quoted = kit::stream::string_member(text, "id"))
        return quoted;
    const auto at = text.find("\"id\"");
    if (at == std::string_view::npos)
        return std::nullopt;
    auto pos = text.find(':', at + 4);
    if (pos == std::string_view::npos)
        return std::nullopt;
    ++pos;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    const auto start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    if (pos == start)
        return std::nullopt;
    return text.substr(start, pos - start);
}

} // namespace

std::expected<std::string, Error> connect_address(const KucoinBulletResponse& reply, std::string_view id) {
    if (reply.data.instance_servers.empty())
        return std::unexpected(Error("Unable to parse bullet response from Kucoin: no instance server offered"));
    return fmt::format("{}?token={}&connectId={}", reply.data.instance_servers.front().endpoint, reply.data.token, id);
}

std::string mask_token(std::string_view address) {
    std::string out(address);
    for (std::size_t at = out.find("token="); at != std::string::npos; at = out.find("token=", at)) {
        at += 6;
        auto end = out.find('&', at);
        if (end == std::string::npos)
            end = out.size();
        out.replace(at, end - at, kTokenMask);
        at += kTokenMask.size();
    }
    return out;
}

Frame ping_frame() { return Frame::text(fmt::format(R"({{"id":"{}","type":"ping"}})", random_id())); }

std::uint32_t request_id(std::string_view topic, bool subscribe) noexcept {
    return kit::stream::request_id(subscribe ? "subscribe" : "unsubscribe", topic);
}

Frame request_frame(const SubscriptionMessage& subscription, bool subscribe) {
    std::string text = fmt::format(R"({{"id":{},"privateChannel":{},"response":true,"topic":)",
                                   request_id(subscription.topic, subscribe),
                                   subscription.params.contains("privateChannel") ? "true" : "false");
    vx_core::json::Writer writer(text);
    writer.string(subscription.topic);
    text += subscribe ? R"(,"type":"subscribe"})" : R"(,"type":"unsubscribe"})";
    return Frame::text(text);
}

Acknowledgement match_answer(const Frame& frame, std::uint32_t id) {
    const auto text = frame.payload();
    const auto type = kit::stream::string_member(text, "type");
    if (!type || (*type != "ack" && *type != "error"))
        return Acknowledgement::not_mine();
    const auto seen = answer_id(text);
    if (!seen || *seen != std::to_string(id))
        return Acknowledgement::not_mine();
    if (*type == "ack")
        return Acknowledgement::confirms();
    auto answer = vx_core::json::from_str<Answer>(text);
    if (answer && answer->data && !answer->data->empty())
        return Acknowledgement::refuses(std::move(*answer->data));
    return Acknowledgement::refuses("refused without a reason");
}

MessageBuilderKucoin::MessageBuilderKucoin(std::string api_key, std::string api_secret, std::string api_passphrase,
                                           API api, Environment environment, Mode kind, std::string api_key_version)
    : api_(api), environment_(environment), kind_(kind) {
    rest::RestConfig config;
    config.api_key_version = std::move(api_key_version);
    config.client_name = get_api_name(API::Spot, kind);
    config.api_key = std::move(api_key);
    config.api_secret = std::move(api_secret);
    config.api_passphrase = std::move(api_passphrase);
    config.environment = environment;
    auto [name, client] = rest::signed_client(API::Spot, rest::ent::Exchange::KucoinSpot, config, {});
    rest_ = std::make_shared<const rest::RestClient>(std::move(client));
}

std::string MessageBuilderKucoin::token_address() const {
    return fmt::format("https://{}{}", base_url(api_, environment_, Mode::Rest),
                       kind_ == Mode::WebsocketPrivate ? kPrivateBulletPath : kPublicBulletPath);
}

boost::asio::awaitable<std::expected<std::string, Error>> MessageBuilderKucoin::build_endpoint() const {
    // Held for the request: the builder may go while it runs.
    const auto rest = rest_;
    auto uri = build_uri(base_url(api_, environment_, Mode::Rest),
                         kind_ == Mode::WebsocketPrivate ? kPrivateBulletPath : kPublicBulletPath);
    // Named locals: g++ 12 mishandles temporaries inside co_await expressions.
    kit::OperationLabels labels{"login", "Request a stream connection token", kLogTarget, {}};
    auto reply = co_await kit::send_query_raw(*rest, rest::HTTPMethod::Post, std::move(uri), std::move(labels));
    if (!reply)
        co_return std::unexpected(Error("Unable to fetch bullet from Kucoin: " + reply.error().message()));
    auto bullet = vx_core::json::from_str<KucoinBulletResponse>(reply->content);
    if (!bullet)
        co_return std::unexpected(Error("Unable to parse bullet response from Kucoin: " + bullet.error().to_string()));
    auto address = connect_address(*bullet, connect_id());
    if (address)
        ping_interval_ms_->store(ping_interval_of(*bullet));
    co_return address;
}

std::int64_t ping_interval_of(const KucoinBulletResponse& reply) noexcept {
    if (reply.data.instance_servers.empty())
        return 0;
    const std::int64_t millis = reply.data.instance_servers.front().ping_interval;
    return millis >= kMinPingIntervalMs && millis <= kMaxPingIntervalMs ? millis : 0;
}

std::optional<std::chrono::nanoseconds> MessageBuilderKucoin::heartbeat_interval() const {
    const std::int64_t millis = ping_interval_ms_->load();
    if (millis <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(millis);
}

Acknowledgement MessageBuilderKucoin::match_auth(const Frame& frame) const {
    const auto type = kit::stream::string_member(frame.payload(), "type");
    if (type && (*type == "welcome" || *type == "pong"))
        return Acknowledgement::confirms();
    return Acknowledgement::not_mine();
}

std::expected<Frame, Error> MessageBuilderKucoin::build_request(const SubscriptionMessage& s, bool subscribe) const {
    auto frame = request_frame(s, subscribe);
    VX_INFO(kLogTarget, "[build_request] Websocket subscription message {}", frame.payload());
    return frame;
}

} // namespace vx_exchanges::kucoin::ws
