#pragma once

// The type-state builder of both strategies: parameters, an optional
// notifier and the boxed trader are set in any order, each setter moving the
// builder to the state that carries the value, and `build` exists only once
// parameters and trader are set.
//
//   auto strategy = co_await BacktestStrategy::builder().params(p).trader(std::move(t)).build();

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "zorvane/error.hpp"
#include "zorvane/notification/notification.hpp"
#include "zorvane/trader/trader.hpp"

namespace zorvane::strategy::common {

struct NoParams {};
struct NoNotification {};
struct NoTrader {};

template <typename Params>
struct WithParams {
    Params value;
};
struct WithNotification {
    std::shared_ptr<notification::Notification> value;
};
struct WithTrader {
    std::unique_ptr<trader::StatefulTrader> value;
};

// S is the strategy built, constructible from (Params, optional notifier, boxed trader).
template <typename S, typename Params, typename P = NoParams, typename N = NoNotification, typename T = NoTrader>
class StrategyBuilder {
public:
    StrategyBuilder() = default;
    StrategyBuilder(P params, N notifier, T trader)
        : params_(std::move(params)), notification_(std::move(notifier)), trader_(std::move(trader)) {}

    StrategyBuilder<S, Params, WithParams<Params>, N, T> params(Params value) && {
        return {WithParams<Params>{std::move(value)}, std::move(notification_), std::move(trader_)};
    }
    StrategyBuilder<S, Params, P, WithNotification, T> notification(std::shared_ptr<notification::Notification> value) && {
        return {std::move(params_), WithNotification{std::move(value)}, std::move(trader_)};
    }
    StrategyBuilder<S, Params, P, N, WithTrader> trader(std::unique_ptr<trader::StatefulTrader> value) && {
        return {std::move(params_), std::move(notification_), WithTrader{std::move(value)}};
    }

    Task<Result<S>> build() &&
        requires(std::is_same_v<P, WithParams<Params>> && std::is_same_v<T, WithTrader>)
    {
        std::optional<std::shared_ptr<notification::Notification>> notifier;
        if constexpr (std::is_same_v<N, WithNotification>)
            notifier = std::move(notification_.value);
        co_return S(std::move(params_.value), std::move(notifier), std::move(trader_.value));
    }

private:
    P params_{};
    N notification_{};
    T trader_{};
};

} // namespace zorvane::strategy::common
