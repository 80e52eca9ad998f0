#include "okx/common/message_builder.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::okx::message_builder {

namespace {

constexpr std::string_view kLogTarget = "vx_exchanges::okx::message_builder";

} // namespace

MessageBuilderOkx::MessageBuilderOkx(Environment environment, std::string api_key, std::string api_secret,
                                     std::string passphrase, API api, Mode mode, Clock clock)
    : environment_(environment),
      api_key_(std::move(api_key)),
      passphrase_(std::move(passphrase)),
      signing_key_(api_secret),
      api_(api),
      mode_(mode),
      clock_(clock) {
    // The secret is not kept past the key.
    std::fill(api_secret.begin(), api_secret.end(), '\0');
}

MessageBuilderOkx MessageBuilderOkx::on_business_stream() const {
    MessageBuilderOkx business = *this;
    business.business_ = true;
    return business;
}

std::expected<std::string, vx_core::utils::Error> MessageBuilderOkx::endpoint() const {
    auto host = business_ ? business_url(environment_) : base_url(api_, environment_, mode_);
    if (!host)
        return std::unexpected(std::move(host.error()));
    return "wss://" + std::string(*host);
}

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> MessageBuilderOkx::build_endpoint() const {
    co_return endpoint();
}

std::string MessageBuilderOkx::login_text(std::uint64_t epoch_seconds) const {
    const std::string stamp = std::to_string(epoch_seconds);
    const std::string sign = signing_key_.sign_base64(stamp + "GET/users/self/verify");
    return fmt::format(R"({{"args":[{{"apiKey":{},"passphrase":{},"sign":{},"timestamp":{}}}],"op":"login"}})",
                       ws::quoted(api_key_), ws::quoted(passphrase_), ws::quoted(sign), ws::quoted(stamp));
}

std::expected<std::optional<Frame>, vx_core::utils::Error> MessageBuilderOkx::build_auth() const {
    return std::optional<Frame>(Frame::text(login_text(clock_() / 1000)));
}

ws::Argument MessageBuilderOkx::argument_of(const SubscriptionMessage& subscription) {
    ws::Argument argument{{"channel", subscription.topic}};
    for (const auto& [key, value] : subscription.params)
        argument[key] = value;
    return argument;
}

std::string MessageBuilderOkx::message_text(const SubscriptionMessage& subscription, bool subscribe) const {
    std::string text = ws::request_text(argument_of(subscription), subscribe);
    VX_INFO(kLogTarget, "[build_message] Websocket subscription message {}", text);
    return text;
}

std::expected<Frame, vx_core::utils::Error> MessageBuilderOkx::build_subscription(
    const SubscriptionMessage& subscription) const {
    return Frame::text(message_text(subscription, true));
}

std::expected<Frame, vx_core::utils::Error> MessageBuilderOkx::build_unsubscription(
    const SubscriptionMessage& subscription) const {
    return Frame::text(message_text(subscription, false));
}

Acknowledgement MessageBuilderOkx::match_subscription(const SubscriptionMessage& subscription,
                                                      const Frame& frame) const {
    return ws::match_answer(frame, topic_text(subscription), true);
}

Acknowledgement MessageBuilderOkx::match_unsubscription(const SubscriptionMessage& subscription,
                                                        const Frame& frame) const {
    return ws::match_answer(frame, topic_text(subscription), false);
}

bool MessageBuilderOkx::verify_subscription(const SubscriptionMessage& subscription, const Frame& frame) const {
    return match_subscription(subscription, frame).kind == Acknowledgement::Kind::Confirms;
}

bool MessageBuilderOkx::verify_unsubscription(const SubscriptionMessage& subscription, const Frame& frame) const {
    return match_unsubscription(subscription, frame).kind == Acknowledgement::Kind::Confirms;
}

bool MessageBuilderOkx::verify_auth(const Frame& frame) const {
    return ws::match_login(frame).kind == Acknowledgement::Kind::Confirms;
}

std::string debug_string(const MessageBuilderOkx& builder) {
    return fmt::format("MessageBuilderOkx {{ passphrase: <hidden>, secret: <hidden>, api: {}, environment: {} }}",
                       debug_string(builder.api()),
                       vx_core::domain::exchanges::entities::debug_string(builder.environment()));
}

} // namespace vx_exchanges::okx::message_builder
