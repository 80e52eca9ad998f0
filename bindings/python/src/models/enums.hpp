#pragma once

// Names and texts of the twelve enum classes of `zorvane.models`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "models/types.hpp"

namespace zorvane::models {

struct EnumInfo {
    const char* name; // the Python class name
    std::span<const char* const> value_names; // class attributes, in integer order
    std::span<const char* const> texts;       // JSON texts, in integer order
    bool hashable;
};

// The class order of the module.
enum class EnumId : std::uint8_t {
    Exchange,
    Environment,
    OrderSide,
    OrderType,
    OrderStatus,
    TimeInForce,
    PositionSide,
    PositionMargin,
    Interval,
    Direction,
    RuntimeMode,
    OrderSizeUnit,
};
inline constexpr std::size_t kEnumCount = 12;

const EnumInfo& enum_info(EnumId id) noexcept;

template <typename E>
struct EnumTraits;

#define ZORVANE_MODELS_ENUM_TRAITS(E)                                  \
    template <>                                                         \
    struct EnumTraits<E> {                                              \
        static constexpr EnumId id = EnumId::E;                         \
    };
ZORVANE_MODELS_ENUM_TRAITS(Exchange)
ZORVANE_MODELS_ENUM_TRAITS(Environment)
ZORVANE_MODELS_ENUM_TRAITS(OrderSide)
ZORVANE_MODELS_ENUM_TRAITS(OrderType)
ZORVANE_MODELS_ENUM_TRAITS(OrderStatus)
ZORVANE_MODELS_ENUM_TRAITS(TimeInForce)
ZORVANE_MODELS_ENUM_TRAITS(PositionSide)
ZORVANE_MODELS_ENUM_TRAITS(PositionMargin)
ZORVANE_MODELS_ENUM_TRAITS(Interval)
ZORVANE_MODELS_ENUM_TRAITS(Direction)
ZORVANE_MODELS_ENUM_TRAITS(RuntimeMode)
ZORVANE_MODELS_ENUM_TRAITS(OrderSizeUnit)
#undef ZORVANE_MODELS_ENUM_TRAITS

template <typename E>
concept ModelEnum = requires { EnumTraits<E>::id; };

// The JSON text: "binance_spot", "g_t_c", "1W".
template <ModelEnum E>
std::string_view to_text(E value) noexcept {
    return enum_info(EnumTraits<E>::id).texts[static_cast<std::size_t>(value)];
}

// The value name: "BinanceSpot", "LiveTestnet" (the debug text).
template <ModelEnum E>
std::string_view debug_string(E value) noexcept {
    return enum_info(EnumTraits<E>::id).value_names[static_cast<std::size_t>(value)];
}

} // namespace zorvane::models
