#pragma once

// A validated run: its mode and what that mode needs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "zorvane/datahub/make_datahub.hpp"
#include "zorvane/notification/notification.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy_params.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"

namespace zorvane::runtime {

using SharedNotification = std::shared_ptr<notification::Notification>;

struct RuntimeConfig {
    struct Backtest {
        std::optional<SharedNotification> notification;
        strategy::backtest_strategy::BacktestStrategyParams params;
        datahub::DatahubConfig datahub_config;
    };
    struct Paper {
        std::optional<SharedNotification> notification;
        strategy::live_strategy::LiveStrategyParams params;
        datahub::DatahubConfig datahub_config;
    };
    struct Live {
        std::optional<SharedNotification> notification;
        std::string secret_id;
        std::string access_token; // never logged
        strategy::live_strategy::LiveStrategyParams params;
        datahub::DatahubConfig datahub_config;
    };
    struct LiveTestnet : Live {};

    std::variant<Backtest, Paper, Live, LiveTestnet> value;

    // "Backtest", "Paper", "Live" or "LiveTestnet".
    std::string_view mode() const noexcept;
    vx_core::domain::exchanges::entities::Exchange exchange() const noexcept;
    vx_core::domain::exchanges::entities::CurrencyPair symbol() const;
    datahub::DatahubConfig datahub_config() const;
    // The run's public data always comes from Mainnet.
    vx_core::domain::exchanges::entities::Environment environment() const noexcept {
        return vx_core::domain::exchanges::entities::Environment::Mainnet;
    }
};

} // namespace zorvane::runtime
