// Per-call cost of the lenient number readers and of precision rounding: both
// run on every venue message or every order.

#include <benchmark/benchmark.h>

#include <string>

#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/precision/precision.hpp"

namespace {

namespace json = vx_core::json;
namespace de = vx_core::utils::deserializer;

template <typename T, auto Reader>
bool read_one(std::string_view text, T& out) {
    json::Reader reader(text);
    return Reader(reader, out);
}

void BM_StringOrFloat_String(benchmark::State& state) {
    double out = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_one<double, &de::string_or_float::deserialize>("\"27123.45\"", out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StringOrFloat_String);

void BM_StringOrFloat_Commas(benchmark::State& state) {
    double out = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_one<double, &de::string_or_float::deserialize>("\"1,027,123.45\"", out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StringOrFloat_Commas);

void BM_StringOrFloat_Number(benchmark::State& state) {
    double out = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_one<double, &de::string_or_float::deserialize>("27123.45", out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StringOrFloat_Number);

void BM_StringOrFloatOpt_Blank(benchmark::State& state) {
    std::optional<double> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_one<std::optional<double>, &de::string_or_float_opt::deserialize>("\"\"", out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StringOrFloatOpt_Blank);

void BM_StringOrU64_String(benchmark::State& state) {
    std::uint64_t out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_one<std::uint64_t, &de::string_or_u64::deserialize>("\"1711699200000\"", out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StringOrU64_String);

void BM_RoundWithPrecision(benchmark::State& state) {
    double value = 27123.456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(vx_core::utils::precision::round_with_precision(2, value));
    }
}
BENCHMARK(BM_RoundWithPrecision);

void BM_RoundWithPrecision_NothingToCut(benchmark::State& state) {
    double value = 0.29;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(vx_core::utils::precision::round_with_precision(8, value));
    }
}
BENCHMARK(BM_RoundWithPrecision_NothingToCut);

void BM_GetDecimalPlace(benchmark::State& state) {
    double step = 0.00025;
    for (auto _ : state) {
        benchmark::DoNotOptimize(step);
        benchmark::DoNotOptimize(vx_core::utils::precision::get_decimal_place(step));
    }
}
BENCHMARK(BM_GetDecimalPlace);

} // namespace
