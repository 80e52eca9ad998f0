#pragma once

// The strategy of Paper, Live and LiveTestnet runs and of each copy-trade
// follower. It holds the simulated or the exchange trader and runs the shared
// commands on itself under the live rules; order updates go to whichever
// trader it holds.

#include <memory>
#include <optional>
#include <string>

#include "zorvane/notification/notification.hpp"
#include "zorvane/strategy/common/builder.hpp"
#include "zorvane/strategy/common/command_strategy.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"
#include "zorvane/strategy/strategy/strategy.hpp"

namespace zorvane::strategy::live_strategy {

class LiveStrategy;

using LiveStrategyBuilder = common::StrategyBuilder<LiveStrategy, LiveStrategyParams>;

class LiveStrategy final : public common::CommandStrategy {
public:
    static LiveStrategyBuilder builder() { return {}; }

    LiveStrategy(LiveStrategyParams params, std::optional<std::shared_ptr<notification::Notification>> notification,
                 std::unique_ptr<trader::StatefulTrader> trader);

    // Fails with "Failed to handle order update: ..." for a trader that is
    // neither the simulated nor the exchange trader.
    Task<Result<void>> handle_order_update(
        vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate update) override;

    // "LiveStrategy { state: .., params: .., trader: .., notification: .. }"
    std::string debug_string() const override;
    const vx_core::domain::exchanges::entities::CurrencyPair& symbol() const override { return params_.symbol; }

    const LiveStrategyParams& params() const noexcept { return params_; }

private:
    LiveStrategyParams params_;
};

} // namespace zorvane::strategy::live_strategy
