#include "zorvane/strategy/strategy/answer.hpp"

#include <utility>

namespace zorvane::strategy::strategy {

namespace {

using R = StrategyRequest;
using S = StrategyResponse;

template <typename T>
std::expected<T, std::string> as_text(Result<T> result) {
    if (!result)
        return std::unexpected(result.error().message());
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

} // namespace

// Every awaited result is bound to a local before it goes into a response:
// g++ 12 mishandles co_await inside braced initialisers (temporaries are
// destroyed twice).
Task<StrategyResponse> answer(StatefulStrategy& strategy, StrategyRequest request) {
    const Uuid id = request.id();
    if (auto* r = std::get_if<R::Update>(&request.value)) {
        auto result = co_await strategy.update(std::move(r->update));
        co_return S{S::Update{{id, as_text(std::move(result))}}};
    }
    if (auto* r = std::get_if<R::HandleOrderUpdate>(&request.value)) {
        auto result = co_await strategy.handle_order_update(std::move(r->update));
        co_return S{S::HandleOrderUpdate{{id, as_text(std::move(result))}}};
    }
    if (auto* r = std::get_if<R::Entry>(&request.value)) {
        auto result = co_await strategy.entry(std::move(r->params));
        co_return S{S::Entry{{id, as_text(std::move(result))}}};
    }
    if (auto* r = std::get_if<R::Exit>(&request.value)) {
        auto result = co_await strategy.exit(std::move(r->order_id), r->size, r->tp, r->sl);
        co_return S{S::Exit{{id, as_text(std::move(result))}}};
    }
    if (auto* r = std::get_if<R::Order>(&request.value)) {
        auto result = co_await strategy.order(std::move(r->params));
        co_return S{S::Order{{id, as_text(std::move(result))}}};
    }
    if (auto* r = std::get_if<R::Cancel>(&request.value)) {
        auto result = co_await strategy.cancel(std::move(r->order_id));
        co_return S{S::Cancel{{id, as_text(std::move(result))}}};
    }
    if (auto* r = std::get_if<R::Close>(&request.value)) {
        auto result = co_await strategy.close(std::move(r->order_id), r->order_size);
        co_return S{S::Close{{id, as_text(std::move(result))}}};
    }
    if (std::holds_alternative<R::CloseAll>(request.value)) {
        auto result = co_await strategy.close_all();
        co_return S{S::CloseAll{{id, as_text(std::move(result))}}};
    }
    if (std::holds_alternative<R::GetOrderSize>(request.value))
        co_return S{S::GetOrderSize{{id, as_text(strategy.get_order_size())}}};
    if (std::holds_alternative<R::GetCurrentEquity>(request.value))
        co_return S{S::GetCurrentEquity{{id, as_text(strategy.get_current_equity())}}};
    if (std::holds_alternative<R::GetCurrentAvailableBalance>(request.value))
        co_return S{S::GetCurrentAvailableBalance{{id, as_text(strategy.get_current_available_balance())}}};
    if (std::holds_alternative<R::GetCurrentWalletBalance>(request.value))
        co_return S{S::GetCurrentWalletBalance{{id, as_text(strategy.get_current_wallet_balance())}}};
    if (std::holds_alternative<R::Position>(request.value))
        co_return S{S::Position{{id, strategy.position()}}};
    co_return S{S::Performance{{id, as_text(strategy.performance())}}};
}

} // namespace zorvane::strategy::strategy
