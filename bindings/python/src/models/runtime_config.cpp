#include "models/runtime_config.hpp"

#include "models/engine.hpp"
#include "models/models.hpp"

namespace zorvane::models {

zorvane::datahub::DatahubConfig to_engine(const DatahubConfig& config) {
    return zorvane::datahub::DatahubConfig::from_paths(config.kline_path, config.trade_path);
}

std::expected<zorvane::runtime::RuntimeConfig, std::string> try_from(const RuntimeConfig& config) {
    if (auto error = runtime_config_error(config))
        return std::unexpected(std::move(*error));

    using Engine = zorvane::runtime::RuntimeConfig;
    std::vector<domain::entities::market::Interval> intervals;
    intervals.reserve(config.intervals.size());
    for (const Interval interval : config.intervals)
        intervals.push_back(to_domain(interval));
    const auto symbol = to_domain(config.symbol);
    const auto exchange = to_domain(config.exchange);
    const auto order_size = to_engine(config.order_size);
    // runtime_config_error has checked that the mode's fields are present.
    const std::uint16_t candle_length = *config.candle_length;

    if (config.mode == RuntimeMode::Backtest) {
        return Engine{Engine::Backtest{
            .notification = std::nullopt,
            .params =
                {
                    .symbol = symbol,
                    .exchange = exchange,
                    .intervals = std::move(intervals),
                    .start_date = *to_domain(*config.start_time),
                    .end_date = *to_domain(*config.end_time),
                    .slippage = *config.slippage,
                    .comission = config.comission,
                    .leverage = config.leverage,
                    .initial_capital = config.initial_capital,
                    .candle_length = candle_length,
                    .order_size = order_size,
                },
            .datahub_config = to_engine(config.datahub_config),
        }};
    }

    zorvane::strategy::live_strategy::LiveStrategyParams params{
        .exchange = exchange,
        .symbol = symbol,
        .intervals = std::move(intervals),
        .comission = config.comission,
        .leverage = config.leverage,
        .order_size = order_size,
        .candle_length = candle_length,
        .initial_capital = config.initial_capital,
    };
    if (config.mode == RuntimeMode::Paper)
        return Engine{Engine::Paper{std::nullopt, std::move(params), to_engine(config.datahub_config)}};

    Engine::Live live{std::nullopt, *config.secret_id, *config.access_token, std::move(params),
                      to_engine(config.datahub_config)};
    if (config.mode == RuntimeMode::Live)
        return Engine{std::move(live)};
    return Engine{Engine::LiveTestnet{std::move(live)}};
}

} // namespace zorvane::models
