// Cost of a log statement whose level is off for its target, and of one that
// is written to a sink that drops it after formatting.

#include <benchmark/benchmark.h>

#include "vx_core/log/capture.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/log/target_filter.hpp"

namespace {

class FilteringSink final : public vx_core::log::Sink {
public:
    FilteringSink() {
        filter_.add("zorvane", vx_core::log::LevelFilter::Debug);
        filter_.add("vx_core", vx_core::log::LevelFilter::Info);
    }
    bool enabled(vx_core::log::Level level, std::string_view target) const noexcept override {
        return filter_.enabled(level, target);
    }
    void write(const vx_core::log::Record& record) noexcept override { benchmark::DoNotOptimize(record.message.data()); }

private:
    vx_core::log::TargetFilter filter_;
};

void install() {
    static const bool installed = [] {
        vx_core::log::install_sink(std::make_shared<FilteringSink>());
        vx_core::log::set_max_level(vx_core::log::LevelFilter::Debug);
        return true;
    }();
    benchmark::DoNotOptimize(installed);
}

void BM_LogLevelOffForTarget(benchmark::State& state) {
    install();
    double price = 27123.5;
    for (auto _ : state)
        VX_DEBUG("vx_core::client::rest::exchange_client", "price {} qty {}", price, 3);
}
BENCHMARK(BM_LogLevelOffForTarget);

void BM_LogAboveMaxLevel(benchmark::State& state) {
    install();
    double price = 27123.5;
    for (auto _ : state)
        VX_TRACE("zorvane::runtime", "price {} qty {}", price, 3);
}
BENCHMARK(BM_LogAboveMaxLevel);

void BM_LogWritten(benchmark::State& state) {
    install();
    double price = 27123.5;
    for (auto _ : state)
        VX_INFO("zorvane::runtime", "price {} qty {}", price, 3);
}
BENCHMARK(BM_LogWritten);

} // namespace
