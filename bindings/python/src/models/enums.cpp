// The twelve enum classes: one class attribute per value, __int__, __repr__,
// == and != against ints and values of the same class, and a hash only for
// Interval (dict keys of the candle history).

#include <array>
#include <cstring>
#include <string>

#include "models/enums.hpp"
#include "models/framework.hpp"

namespace zorvane::models {
namespace {

constexpr const char* kExchangeNames[] = {
    "BinanceSpot", "BinanceLinear", "BinanceInverse", "BybitSpot",    "BybitLinear",  "BybitInverse",
    "OkxSpot",     "OkxLinear",     "OkxInverse",     "KucoinSpot",   "KucoinLinear", "KucoinInverse",
    "GateIoSpot",  "GateIoLinear",  "GateIoInverse",  "ZoomexLinear", "ZoomexInverse"};
constexpr const char* kExchangeTexts[] = {
    "binance_spot", "binance_linear", "binance_inverse", "bybit_spot",    "bybit_linear",  "bybit_inverse",
    "okx_spot",     "okx_linear",     "okx_inverse",     "kucoin_spot",   "kucoin_linear", "kucoin_inverse",
    "gate_io_spot", "gate_io_linear", "gate_io_inverse", "zoomex_linear", "zoomex_inverse"};

constexpr const char* kEnvironmentNames[] = {"Testnet", "Demo", "Mainnet"};
constexpr const char* kEnvironmentTexts[] = {"testnet", "demo", "mainnet"};

constexpr const char* kOrderSideNames[] = {"Buy", "Sell"};
constexpr const char* kOrderSideTexts[] = {"buy", "sell"};

constexpr const char* kOrderTypeNames[] = {"Market", "Limit"};
constexpr const char* kOrderTypeTexts[] = {"market", "limit"};

constexpr const char* kOrderStatusNames[] = {
    "Created",   "PartiallyFilled", "PartiallyFilledCancelled", "Filled", "Cancelled", "Rejected", "CancelRejected",
    "Untriggered", "Triggered",     "Deactivated",              "Active", "Updated",   "ReplaceRejected"};
constexpr const char* kOrderStatusTexts[] = {
    "created",     "partially_filled", "partially_filled_cancelled", "filled", "cancelled", "rejected",
    "cancel_rejected", "untriggered",  "triggered", "deactivated",   "active", "updated",   "replace_rejected"};

// The snake case of the three capitals is g_t_c, not gtc.
constexpr const char* kTimeInForceNames[] = {"GTC", "IOC", "FOK", "PostOnly"};
constexpr const char* kTimeInForceTexts[] = {"g_t_c", "i_o_c", "f_o_k", "post_only"};

constexpr const char* kPositionSideNames[] = {"Closed", "OneWayLong", "OneWayShort", "HedgeLong", "HedgeShort"};
constexpr const char* kPositionSideTexts[] = {"closed", "one_way_long", "one_way_short", "hedge_long", "hedge_short"};

constexpr const char* kPositionMarginNames[] = {"Cross", "Isolated"};
constexpr const char* kPositionMarginTexts[] = {"cross", "isolated"};

// "1W" with a capital W, unlike the engine's own interval text.
constexpr const char* kIntervalNames[] = {"OneMinute", "ThreeMinute", "FiveMinute", "FifteenMinute", "ThirtyMinute",
                                          "OneHour",   "TwoHour",     "FourHour",   "SixHour",       "TwelveHour",
                                          "OneDay",    "ThreeDay",    "OneWeek",    "OneMonth"};
constexpr const char* kIntervalTexts[] = {"1m", "3m",  "5m", "15m", "30m", "1h", "2h",
                                          "4h", "6h", "12h", "1d",  "3d",  "1W", "1M"};

constexpr const char* kDirectionNames[] = {"Up", "Down"};
constexpr const char* kDirectionTexts[] = {"up", "down"};

constexpr const char* kRuntimeModeNames[] = {"Backtest", "Paper", "Live", "LiveTestnet"};
constexpr const char* kRuntimeModeTexts[] = {"backtest", "paper", "live", "live_testnet"};

constexpr const char* kOrderSizeUnitNames[] = {"Base", "Quote", "Percentage"};
constexpr const char* kOrderSizeUnitTexts[] = {"base", "quote", "percentage"};

constexpr std::array<EnumInfo, kEnumCount> kEnums = {{
    {"Exchange", kExchangeNames, kExchangeTexts, false},
    {"Environment", kEnvironmentNames, kEnvironmentTexts, false},
    {"OrderSide", kOrderSideNames, kOrderSideTexts, false},
    {"OrderType", kOrderTypeNames, kOrderTypeTexts, false},
    {"OrderStatus", kOrderStatusNames, kOrderStatusTexts, false},
    {"TimeInForce", kTimeInForceNames, kTimeInForceTexts, false},
    {"PositionSide", kPositionSideNames, kPositionSideTexts, false},
    {"PositionMargin", kPositionMarginNames, kPositionMarginTexts, false},
    {"Interval", kIntervalNames, kIntervalTexts, true},
    {"Direction", kDirectionNames, kDirectionTexts, false},
    {"RuntimeMode", kRuntimeModeNames, kRuntimeModeTexts, false},
    {"OrderSizeUnit", kOrderSizeUnitNames, kOrderSizeUnitTexts, false},
}};

static_assert(std::size(kExchangeNames) == 17 && std::size(kExchangeTexts) == 17);
static_assert(std::size(kOrderStatusNames) == 13 && std::size(kOrderStatusTexts) == 13);
static_assert(std::size(kIntervalNames) == 14 && std::size(kIntervalTexts) == 14);

} // namespace

const EnumInfo& enum_info(EnumId id) noexcept { return kEnums[static_cast<std::size_t>(id)]; }

namespace py {
namespace {

std::array<PyTypeObject*, kEnumCount> g_types{};

const EnumInfo& info_of(PyObject* self) {
    for (std::size_t i = 0; i < kEnumCount; ++i) {
        if (g_types[i] == Py_TYPE(self))
            return kEnums[i];
    }
    return kEnums[0]; // unreachable: only our classes carry these slots
}

std::uint8_t value_of_enum(PyObject* self) { return reinterpret_cast<EnumObject*>(self)->value; }

void enum_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* enum_repr(PyObject* self) {
    return PyUnicode_FromFormat("\"%s\"", info_of(self).texts[value_of_enum(self)]);
}

PyObject* enum_int(PyObject* self) { return PyLong_FromLong(value_of_enum(self)); }

PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
    if (op != Py_EQ && op != Py_NE)
        Py_RETURN_NOTIMPLEMENTED;
    bool equal = false;
    bool decided = false;
    // An int, a bool or anything with __index__ that fits 64 bits.
    if (PyIndex_Check(other)) {
        PyObject* index = PyNumber_Index(other);
        if (index != nullptr) {
            int overflow = 0;
            const long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
            Py_DECREF(index);
            if (overflow == 0 && !(value == -1 && PyErr_Occurred())) {
                equal = value == value_of_enum(self);
                decided = true;
            }
        }
        PyErr_Clear();
    }
    if (!decided && Py_TYPE(other) == Py_TYPE(self)) {
        equal = value_of_enum(other) == value_of_enum(self);
        decided = true;
    }
    if (!decided)
        Py_RETURN_NOTIMPLEMENTED;
    return Py_NewRef((equal == (op == Py_EQ)) ? Py_True : Py_False);
}

std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

// SipHash-1-3 with an all-zero key over one 8-byte little-endian word, so an
// Interval hashes the same in every process.
std::uint64_t siphash13_word(std::uint64_t word) noexcept {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;
    v3 ^= word;
    sip_round(v0, v1, v2, v3);
    v0 ^= word;
    const std::uint64_t tail = 8ULL << 56; // the length, no bytes left over
    v3 ^= tail;
    sip_round(v0, v1, v2, v3);
    v0 ^= tail;
    v2 ^= 0xff;
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

Py_hash_t interval_hash(PyObject* self) {
    const auto hash = static_cast<Py_hash_t>(siphash13_word(value_of_enum(self)));
    return hash == -1 ? -2 : hash;
}

PyTypeObject* create_enum_type(EnumId id) {
    const EnumInfo& info = enum_info(id);
    auto* name = new std::string(std::string("zorvane.models.") + info.name);
    auto* slots = new PyType_Slot[]{
        {Py_tp_dealloc, reinterpret_cast<void*>(&enum_dealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(&enum_repr)},
        {Py_tp_richcompare, reinterpret_cast<void*>(&enum_richcompare)},
        {Py_nb_int, reinterpret_cast<void*>(&enum_int)},
        {Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
        {Py_tp_hash, info.hashable ? reinterpret_cast<void*>(&interval_hash)
                                   : reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
        {0, nullptr},
    };
    auto* spec = new PyType_Spec{name->c_str(), static_cast<int>(sizeof(EnumObject)), 0,
                                 Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
    auto* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(spec));
    if (type == nullptr)
        return nullptr;
    g_types[static_cast<std::size_t>(id)] = type;
    for (std::size_t i = 0; i < info.value_names.size(); ++i) {
        PyObject* value = enum_new(id, static_cast<std::uint8_t>(i));
        const int stored = value ? PyDict_SetItemString(type->tp_dict, info.value_names[i], value) : -1;
        Py_XDECREF(value);
        if (stored < 0) {
            g_types[static_cast<std::size_t>(id)] = nullptr;
            Py_DECREF(type);
            return nullptr;
        }
    }
    PyType_Modified(type);
    return type;
}

} // namespace

PyTypeObject* enum_type(EnumId id) {
    PyTypeObject* type = g_types[static_cast<std::size_t>(id)];
    return type ? type : create_enum_type(id);
}

PyObject* enum_new(EnumId id, std::uint8_t value) {
    PyTypeObject* type = enum_type(id);
    if (type == nullptr)
        return nullptr;
    auto* object = PyObject_New(EnumObject, type);
    if (object == nullptr)
        return nullptr;
    object->value = value;
    return reinterpret_cast<PyObject*>(object);
}

} // namespace py
} // namespace zorvane::models
