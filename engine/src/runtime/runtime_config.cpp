#include "zorvane/runtime/runtime_config.hpp"

namespace zorvane::runtime {

namespace {

template <typename F>
decltype(auto) with_params(const RuntimeConfig& config, F&& f) {
    return std::visit([&](const auto& v) -> decltype(auto) { return f(v.params); }, config.value);
}

} // namespace

std::string_view RuntimeConfig::mode() const noexcept {
    static constexpr std::string_view kModes[] = {"Backtest", "Paper", "Live", "LiveTestnet"};
    return kModes[value.index()];
}

vx_core::domain::exchanges::entities::Exchange RuntimeConfig::exchange() const noexcept {
    return with_params(*this, [](const auto& params) { return params.exchange; });
}

vx_core::domain::exchanges::entities::CurrencyPair RuntimeConfig::symbol() const {
    return with_params(*this, [](const auto& params) { return params.symbol; });
}

datahub::DatahubConfig RuntimeConfig::datahub_config() const {
    return std::visit([](const auto& v) { return v.datahub_config; }, value);
}

} // namespace zorvane::runtime
