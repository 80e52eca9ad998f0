#include "okx/common/ws/public_message_builder.hpp"

#include <array>
#include <string_view>

#include "vx_core/log/log.hpp"

namespace vx_exchanges::okx::ws {

namespace {

constexpr std::string_view kLogTarget = "vx_exchanges::okx::ws::public_message_builder";
constexpr std::array<std::string_view, 4> kWireKeys{"instType", "instFamily", "instId", "ccy"};

} // namespace

boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> PublicMessageBuilder::build_endpoint() const {
    co_return url_;
}

Argument PublicMessageBuilder::argument_of(const SubscriptionMessage& s) const {
    Argument argument{{"channel", s.topic}};
    if (!s.currency_pair.base.empty() || !s.currency_pair.quote.empty())
        argument["instId"] = s.currency_pair.symbol_by_exchange(spelling_);
    for (const auto key : kWireKeys) {
        auto found = s.params.find(std::string(key));
        if (found != s.params.end())
            argument[found->first] = found->second;
    }
    return argument;
}

std::expected<Frame, vx_core::utils::Error> PublicMessageBuilder::build_subscription(const SubscriptionMessage& s) const {
    auto text = request_text(argument_of(s), true);
    VX_INFO(kLogTarget, "[build_subscription] Websocket subscription message {}", text);
    return Frame::text(std::move(text));
}

std::expected<Frame, vx_core::utils::Error> PublicMessageBuilder::build_unsubscription(
    const SubscriptionMessage& s) const {
    return Frame::text(request_text(argument_of(s), false));
}

} // namespace vx_exchanges::okx::ws
