#include "zorvane/strategy/strategy/strategy_request.hpp"

#include <fmt/format.h>

#include "vx_core/utils/debug_text.hpp"
#include "zorvane/strategy/strategy/strategy_state.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::strategy::strategy {

namespace {

using vx_core::utils::debug_text;
using R = StrategyRequest;
using S = StrategyResponse;

std::string id_text(const Uuid& id) { return utils::uuid_text(id); }

template <typename T>
std::string result_text(const std::expected<T, std::string>& result) {
    if (!result)
        return "Err(" + debug_text(result.error()) + ")";
    if constexpr (std::is_void_v<T>)
        return "Ok(())";
    else
        return "Ok(" + debug_text(*result) + ")";
}

std::string response_text(const trader::trade::Position& position) { return trader::trade::debug_string(position); }
std::string response_text(const TextResultOf<statistics::Performance>& result) {
    if (!result)
        return "Err(" + debug_text(result.error()) + ")";
    return "Ok(" + statistics::debug_string(*result) + ")";
}
template <typename T>
std::string response_text(const std::expected<T, std::string>& result) {
    return result_text(result);
}

template <typename V>
std::string response_fields(std::string_view name, const V& v) {
    return fmt::format("{} {{ id: {}, response: {} }}", name, id_text(v.id), response_text(v.response));
}

} // namespace

std::string debug_string(const StrategyState& state) {
    return fmt::format("StrategyState {{ order_size: {} }}", debug_text(state.order_size));
}

std::string debug_string(const StrategyRequest& request) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, R::Update>)
                return fmt::format("Update {{ id: {}, update: {} }}", id_text(v.id), debug_text(v.update));
            else if constexpr (std::is_same_v<T, R::HandleOrderUpdate>)
                return fmt::format("HandleOrderUpdate {{ id: {}, update: {} }}", id_text(v.id), debug_text(v.update));
            else if constexpr (std::is_same_v<T, R::Entry>)
                return fmt::format("Entry {{ id: {}, params: {} }}", id_text(v.id), debug_text(v.params));
            else if constexpr (std::is_same_v<T, R::Exit>)
                return fmt::format("Exit {{ id: {}, order_id: {}, size: {}, tp: {}, sl: {} }}", id_text(v.id),
                                   debug_text(v.order_id), debug_text(v.size), debug_text(v.tp), debug_text(v.sl));
            else if constexpr (std::is_same_v<T, R::Order>)
                return fmt::format("Order {{ id: {}, params: {} }}", id_text(v.id), debug_text(v.params));
            else if constexpr (std::is_same_v<T, R::Cancel>)
                return fmt::format("Cancel {{ id: {}, order_id: {} }}", id_text(v.id), debug_text(v.order_id));
            else if constexpr (std::is_same_v<T, R::Close>)
                return fmt::format("Close {{ id: {}, order_id: {}, order_size: {} }}", id_text(v.id),
                                   debug_text(v.order_id), debug_text(v.order_size));
            else if constexpr (std::is_same_v<T, R::CloseAll>)
                return fmt::format("CloseAll {{ id: {} }}", id_text(v.id));
            else if constexpr (std::is_same_v<T, R::GetOrderSize>)
                return fmt::format("GetOrderSize {{ id: {} }}", id_text(v.id));
            else if constexpr (std::is_same_v<T, R::GetCurrentEquity>)
                return fmt::format("GetCurrentEquity {{ id: {} }}", id_text(v.id));
            else if constexpr (std::is_same_v<T, R::GetCurrentAvailableBalance>)
                return fmt::format("GetCurrentAvailableBalance {{ id: {} }}", id_text(v.id));
            else if constexpr (std::is_same_v<T, R::GetCurrentWalletBalance>)
                return fmt::format("GetCurrentWalletBalance {{ id: {} }}", id_text(v.id));
            else if constexpr (std::is_same_v<T, R::Position>)
                return fmt::format("Position {{ id: {} }}", id_text(v.id));
            else
                return fmt::format("Performance {{ id: {} }}", id_text(v.id));
        },
        request.value);
}

std::string debug_string(const StrategyResponse& response) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, S::Update>)
                return response_fields("Update", v);
            else if constexpr (std::is_same_v<T, S::HandleOrderUpdate>)
                return response_fields("HandleOrderUpdate", v);
            else if constexpr (std::is_same_v<T, S::Entry>)
                return response_fields("Entry", v);
            else if constexpr (std::is_same_v<T, S::Exit>)
                return response_fields("Exit", v);
            else if constexpr (std::is_same_v<T, S::Order>)
                return response_fields("Order", v);
            else if constexpr (std::is_same_v<T, S::Cancel>)
                return response_fields("Cancel", v);
            else if constexpr (std::is_same_v<T, S::Close>)
                return response_fields("Close", v);
            else if constexpr (std::is_same_v<T, S::CloseAll>)
                return response_fields("CloseAll", v);
            else if constexpr (std::is_same_v<T, S::GetOrderSize>)
                return response_fields("GetOrderSize", v);
            else if constexpr (std::is_same_v<T, S::GetCurrentEquity>)
                return response_fields("GetCurrentEquity", v);
            else if constexpr (std::is_same_v<T, S::GetCurrentAvailableBalance>)
                return response_fields("GetCurrentAvailableBalance", v);
            else if constexpr (std::is_same_v<T, S::GetCurrentWalletBalance>)
                return response_fields("GetCurrentWalletBalance", v);
            else if constexpr (std::is_same_v<T, S::Position>)
                return response_fields("Position", v);
            else
                return response_fields("Performance", v);
        },
        response.value);
}

} // namespace zorvane::strategy::strategy
