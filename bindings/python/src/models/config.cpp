// Run configuration classes: ExchangeConfig, OrderSize, DatahubConfig and
// RuntimeConfig, and the checks a RuntimeConfig passes before a run is built.

#include <cmath>

#include <fmt/format.h>

#include "models/framework.hpp"
#include "models/models.hpp"
#include "vx_core/utils/float_text.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace zorvane::models {
namespace {
constexpr const char* kEngineTimeRange = "1677-09-21T00:12:43.145224192Z and 2262-04-11T23:47:16.854775807Z";
} // namespace

std::optional<std::string> runtime_config_error(const RuntimeConfig& config) {
    if (config.intervals.empty())
        return "`intervals` must not be empty";
    if (config.intervals.size() > 2)
        return "`intervals` must not have more than 2 interval";
    // Presence is all that counts: an empty text is present. The live texts
    // name RuntimeMode.Live for LiveTestnet too.
    switch (config.mode) {
    case RuntimeMode::Backtest:
        if (!config.start_time)
            return "`start_time` is required when `mode` is RuntimeMode.Backtest";
        if (!config.end_time)
            return "`end_time` is required when `mode` is RuntimeMode.Backtest";
        if (!config.slippage)
            return "`slippage` is required when `mode` is RuntimeMode.Backtest";
        if (!config.candle_length)
            return "`candle_length` is required when `mode` is RuntimeMode.Backtest";
        // Python holds years 1 to 9999; the engine's clock does not.
        if (!to_domain(*config.start_time))
            return std::string("`start_time` must lie within ") + kEngineTimeRange;
        if (!to_domain(*config.end_time))
            return std::string("`end_time` must lie within ") + kEngineTimeRange;
        break;
    case RuntimeMode::Paper:
        if (!config.candle_length)
            return "`candle_length` is required when `mode` is RuntimeMode.Paper";
        break;
    case RuntimeMode::Live:
    case RuntimeMode::LiveTestnet:
        if (!config.candle_length)
            return "`candle_length` is required when `mode` is RuntimeMode.Live";
        if (!config.secret_id)
            return "`secret_id` is required when `mode` is RuntimeMode.Live";
        if (!config.access_token)
            return "`access_token` is required when `mode` is RuntimeMode.Live";
        break;
    }
    return std::nullopt;
}

namespace {

std::string value_text(double value) { return vx_core::utils::display_float(value); }

std::optional<std::string> positive_finite(std::string_view field, double value) {
    if (std::isfinite(value) && value > 0.0)
        return std::nullopt;
    return fmt::format("`{}` must be a finite number greater than 0, got {}", field, value_text(value));
}

// A rate from 0 up to, not including, `bound`.
std::optional<std::string> rate_below(std::string_view field, double value, double bound, std::string_view unit) {
    if (std::isfinite(value) && value >= 0.0 && value < bound)
        return std::nullopt;
    return fmt::format("`{}` must be a finite {} from 0 up to (not including) {}, got {}", field, unit,
                       value_text(bound), value_text(value));
}

} // namespace

std::optional<std::string> runtime_value_error(const RuntimeConfig& config) {
    if (auto error = positive_finite("initial_capital", config.initial_capital))
        return error;
    if (auto error = positive_finite("leverage", config.leverage))
        return error;
    if (auto error = rate_below("comission", config.comission, 1.0, "fee rate"))
        return error;
    if (auto error = positive_finite("order_size.value", config.order_size.value))
        return error;
    if (config.candle_length && *config.candle_length == 0)
        return std::string("`candle_length` must be at least 1, got 0");
    if (config.mode != RuntimeMode::Backtest)
        return std::nullopt;
    if (auto error = rate_below("slippage", *config.slippage, 100.0, "percentage"))
        return error;
    const auto start = to_domain(*config.start_time);
    const auto end = to_domain(*config.end_time);
    if (*start > *end)
        return fmt::format("`start_time` {} is after `end_time` {}", vx_core::utils::time::to_rfc3339(*start),
                           vx_core::utils::time::to_rfc3339(*end));
    return std::nullopt;
}

namespace py {
namespace {

constexpr FieldSpec<ExchangeConfig> kExchangeConfigFields[] = {
    field<&ExchangeConfig::exchange, Enum<Exchange>>("exchange", "exchange"),
    field<&ExchangeConfig::environment, Enum<Environment>>("environment", "environment"),
};

PyObject* new_exchange_config(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"exchange", "environment"};
    PyObject* arguments[2];
    if (!parse_arguments("ExchangeConfig", args, kwargs, kNames, 2, arguments))
        return nullptr;
    ExchangeConfig config;
    if (!argument<Enum<Exchange>>(arguments[0], "exchange", config.exchange) ||
        !argument<Enum<Environment>>(arguments[1], "environment", config.environment))
        return nullptr;
    return wrap(config);
}

constexpr FieldSpec<OrderSize> kOrderSizeFields[] = {
    field<&OrderSize::unit, Enum<OrderSizeUnit>>("unit", "unit"),
    field<&OrderSize::value, F64>("value", "value"),
};

PyObject* new_order_size(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"unit", "value"};
    PyObject* arguments[2];
    if (!parse_arguments("OrderSize", args, kwargs, kNames, 2, arguments))
        return nullptr;
    OrderSize size;
    if (!argument<Enum<OrderSizeUnit>>(arguments[0], "unit", size.unit) ||
        !argument<StrictF64>(arguments[1], "value", size.value))
        return nullptr;
    return wrap(size);
}

constexpr FieldSpec<DatahubConfig> kDatahubConfigFields[] = {
    field<&DatahubConfig::url, Opt<Str>>("url", "url"),
    field<&DatahubConfig::kline_path, Opt<Path>>("kline_path", "klinePath"),
    field<&DatahubConfig::trade_path, Opt<Path>>("trade_path", "tradePath"),
};

PyObject* new_datahub_config(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"url", "kline_path", "trade_path"};
    PyObject* arguments[3];
    if (!parse_arguments("DatahubConfig", args, kwargs, kNames, 0, arguments))
        return nullptr;
    DatahubConfig config;
    if (!optional_argument<Str>(arguments[0], "url", config.url) ||
        !optional_argument<Path>(arguments[1], "kline_path", config.kline_path) ||
        !optional_argument<Path>(arguments[2], "trade_path", config.trade_path))
        return nullptr;
    return wrap(std::move(config));
}

constexpr FieldSpec<RuntimeConfig> kRuntimeConfigFields[] = {
    field<&RuntimeConfig::mode, Enum<RuntimeMode>>("mode", nullptr),
    field<&RuntimeConfig::datahub_config, Rec<DatahubConfig>>("datahub_config", "datahubConfig"),
    field<&RuntimeConfig::symbol, Rec<Symbol>>("symbol", "symbol"),
    field<&RuntimeConfig::exchange, Enum<Exchange>>("exchange", "exchange"),
    field<&RuntimeConfig::intervals, List<Enum<Interval>>>("intervals", "intervals"),
    field<&RuntimeConfig::comission, F64>("comission", "comission"),
    field<&RuntimeConfig::leverage, F64>("leverage", "leverage"),
    field<&RuntimeConfig::initial_capital, F64>("initial_capital", "initialCapital"),
    field<&RuntimeConfig::order_size, Rec<OrderSize>>("order_size", "orderSize"),
    field<&RuntimeConfig::start_time, Opt<Time>>("start_time", "startTime",
                                                 "start_time is required when `mode` is [`RuntimeMode.Backtest`]"),
    field<&RuntimeConfig::end_time, Opt<Time>>("end_time", "endTime",
                                               "end_time is required when `mode` is [`RuntimeMode.Backtest`]"),
    field<&RuntimeConfig::slippage, Opt<F64>>("slippage", "slippage",
                                              "slippage is required when `mode` is [`RuntimeMode.Backtest`]"),
    field<&RuntimeConfig::candle_length, Opt<U16>>("candle_length", "candleLength",
                                                   "candle_length is required when `mode` is [`RuntimeMode.Live`]"),
    field<&RuntimeConfig::secret_id, Opt<Str>>("secret_id", "secretId",
                                               "secret_id is required when `mode` is [`RuntimeMode.Live`]"),
    // Never written out: the token is a credential.
    field<&RuntimeConfig::access_token, Opt<Str>>("access_token", nullptr,
                                                  "access_token is required when `mode` is [`RuntimeMode.Live`]"),
};

// The two ids are kept as their str() text.
bool text_argument(PyObject* object, const char* name, std::optional<std::string>& out) {
    if (object == nullptr || object == Py_None)
        return true;
    if (!PyUnicode_Check(object)) {
        raise_cannot_convert(object, "PyString");
        wrap_argument_error(name);
        return false;
    }
    PyObject* text = PyObject_Str(object);
    if (text == nullptr)
        return false;
    std::string value;
    const bool ok = Str::set(text, value);
    Py_DECREF(text);
    if (ok)
        out = std::move(value);
    return ok;
}

// Only the type check names the argument; the zone and range checks raise
// their own errors.
bool time_argument(PyObject* object, std::optional<Timestamp>& out) {
    if (object == nullptr || object == Py_None)
        return true;
    Timestamp time;
    if (!timestamp_from_python(object, time))
        return false;
    out = time;
    return true;
}

bool check_time_type(PyObject* object, const char* name) {
    if (object == nullptr || object == Py_None || is_datetime(object))
        return !PyErr_Occurred();
    raise_cannot_convert(object, "PyDateTime");
    wrap_argument_error(name);
    return false;
}

PyObject* new_runtime_config(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {
        "mode",      "datahub_config", "symbol",   "exchange",      "intervals", "comission",
        "leverage",  "initial_capital", "order_size", "start_time", "end_time",  "slippage",
        "candle_length", "secret_id",  "access_token"};
    PyObject* a[15];
    if (!parse_arguments("RuntimeConfig", args, kwargs, kNames, 9, a))
        return nullptr;
    RuntimeConfig config;
    if (!argument<Enum<RuntimeMode>>(a[0], "mode", config.mode) ||
        !argument<Rec<DatahubConfig>>(a[1], "datahub_config", config.datahub_config) ||
        !argument<Rec<Symbol>>(a[2], "symbol", config.symbol) ||
        !argument<Enum<Exchange>>(a[3], "exchange", config.exchange) ||
        !argument<List<Enum<Interval>>>(a[4], "intervals", config.intervals) ||
        !argument<StrictF64>(a[5], "comission", config.comission) ||
        !argument<StrictF64>(a[6], "leverage", config.leverage) ||
        !argument<StrictF64>(a[7], "initial_capital", config.initial_capital) ||
        !argument<Rec<OrderSize>>(a[8], "order_size", config.order_size))
        return nullptr;
    // Types of the optional six first, then the conversions that can still fail.
    if (!check_time_type(a[9], "start_time") || !check_time_type(a[10], "end_time") ||
        !optional_argument<StrictF64>(a[11], "slippage", config.slippage))
        return nullptr;
    if (a[12] != nullptr && a[12] != Py_None && !PyLong_Check(a[12])) {
        raise_cannot_convert(a[12], "PyLong");
        wrap_argument_error("candle_length");
        return nullptr;
    }
    if (!text_argument(a[13], "secret_id", config.secret_id) ||
        !text_argument(a[14], "access_token", config.access_token))
        return nullptr;
    if (!time_argument(a[9], config.start_time) || !time_argument(a[10], config.end_time) ||
        !optional_argument<StrictU16>(a[12], "candle_length", config.candle_length))
        return nullptr;
    return wrap(std::move(config));
}

} // namespace

ZORVANE_MODELS_DEFINE_RECORD(ExchangeConfig, kExchangeConfigFields, (TypeOptions{true, &new_exchange_config}))
ZORVANE_MODELS_DEFINE_RECORD(OrderSize, kOrderSizeFields, (TypeOptions{true, &new_order_size}))
ZORVANE_MODELS_DEFINE_RECORD(DatahubConfig, kDatahubConfigFields, (TypeOptions{false, &new_datahub_config}))
ZORVANE_MODELS_DEFINE_RECORD(RuntimeConfig, kRuntimeConfigFields, (TypeOptions{true, &new_runtime_config}))

} // namespace py
} // namespace zorvane::models
