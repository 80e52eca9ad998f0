#pragma once

// The units battery of a market that counts in contracts or lots: the fake
// lists instruments whose contract holds 1000, 100 or 0.001 of the base
// asset and speaks only in the venue's own units; an order of q through the
// unified REST interface, its updates on the order stream, the position
// the stream pushes and the position the REST interface reports all read q.
// A market instantiates it with a traits struct:
//
//   struct LinearUnits : vx_exchanges::client::testing::StreamFactories {
//       static FakeExchange& fake();
//       static void route();                          // host overrides and trust, REST and streams
//       static ent::ExchangeCredentials credentials(); // the account the fake knows, where the streams run
//       static awaitable<expected<Boxed, Error>> build(SharedCache cache); // the REST client of that account
//                                                     // (build_boxed<Client>(config) of rest_conformance.hpp)
//       static std::vector<UnitRow> rows();           // one per contract size
//       static void fill(const std::string& client_order_id, const UnitRow& row); // the fake fills the order
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(OkxLinear, UnitConformance, LinearUnits);
//
// Optional: static constexpr bool rest_positions = false; where the REST
// interface serves no positions, and static std::string client_order_id(std::size_t row)
// where the venue spells its client ids its own way.

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/next.hpp"
#include "kit/testing/rest_conformance.hpp"
#include "kit/testing/run.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"

namespace vx_exchanges::kit::testing {

// One instrument of the fake and an order on it: `quantity` of the base
// asset at `price`, which must be a whole number of the venue's lots;
// `pushed` is the pair the unified records carry.
struct UnitRow {
    std::string name;
    vx_core::domain::exchanges::entities::CurrencyPair pair;
    std::optional<vx_core::domain::exchanges::entities::order::ExtraParams> params;
    vx_core::domain::exchanges::entities::CurrencyPair pushed;
    double quantity = 0.0;
    double price = 0.0;
};

template <typename Traits>
class UnitConformance : public BatteryFixture<Traits> {
protected:
    StreamOptions options() const { return quick_stream_options(this->cache); }

    static std::string client_order_id(std::size_t row) {
        if constexpr (requires { Traits::client_order_id(row); })
            return Traits::client_order_id(row);
        else
            return "units" + std::to_string(row);
    }

    static constexpr bool rest_positions() {
        if constexpr (requires { Traits::rest_positions; })
            return Traits::rest_positions;
        return true;
    }

    // The next update of the order with this client id; other orders'
    // updates, and those that tell nothing of the order (a venue's match
    // that its "filled" push follows), are passed over.
    static std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate> update_of(
        vx_core::sync::mpsc::Receiver<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>& updates,
        const std::string& client_id) {
        for (;;) {
            auto update = next(updates);
            if (!update || (update->client_order_id == client_id &&
                            update->status != vx_core::domain::exchanges::entities::order::OrderStatus::UselessStatus))
                return update;
        }
    }

    // The position of the pair in the next push that carries it.
    static std::optional<vx_core::domain::exchanges::entities::position::UnifiedPosition> position_of(
        vx_core::sync::mpsc::Receiver<std::vector<vx_core::domain::exchanges::entities::position::UnifiedPosition>>&
            positions,
        const vx_core::domain::exchanges::entities::CurrencyPair& pair) {
        for (;;) {
            auto push = next(positions);
            if (!push)
                return std::nullopt;
            for (const auto& position : *push)
                if (position.symbol == pair && position.quantity != 0)
                    return position;
        }
    }

};

TYPED_TEST_SUITE_P(UnitConformance);

TYPED_TEST_P(UnitConformance, AQuantityReadsTheSameInOrdersFillsAndPositions) {
    namespace ent = vx_core::domain::exchanges::entities;
    auto rest = run(TypeParam::build(this->cache));
    ASSERT_TRUE(rest.has_value()) << rest.error();
    auto orders_client = run(TypeParam::order_listener(TypeParam::credentials(), this->options()));
    ASSERT_TRUE(orders_client.has_value()) << to_string(orders_client.error());
    auto orders = run((*orders_client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value()) << to_string(orders.error());
    auto positions_client = run(TypeParam::position_listener(TypeParam::credentials(), this->options()));
    ASSERT_TRUE(positions_client.has_value()) << to_string(positions_client.error());
    auto positions = run((*positions_client)->listen_unified_positions());
    ASSERT_TRUE(positions.has_value()) << positions.error().message();

    const std::vector<UnitRow> rows = TypeParam::rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const UnitRow& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string client_id = TestFixture::client_order_id(i);
        ent::order::OrderRequest request;
        request.currency_pair = row.pair;
        request.order_type = ent::order::OrderType::limit();
        request.side = ent::order::OrderSide::Buy;
        request.quantity = row.quantity;
        request.price = row.price;
        request.client_order_id = ent::order::ClientOrderId(client_id);
        request.extra_params = row.params;
        auto placed = run((*rest)->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << placed.error();

        auto created = TestFixture::update_of(*orders, client_id);
        ASSERT_TRUE(created) << "no update of the new order";
        EXPECT_EQ(created->symbol, row.pushed);
        EXPECT_EQ(created->size, row.quantity);
        EXPECT_EQ(created->filled_size, 0.0);

        auto open = run((*rest)->unified_get_open_orders(row.pair, row.params));
        ASSERT_TRUE(open.has_value()) << open.error();
        bool listed = false;
        for (const auto& order : *open) {
            if (order.exchange_order_id != placed->exchange_order_id)
                continue;
            listed = true;
            EXPECT_EQ(order.quantity.value_or(std::nan("")), row.quantity) << "the open order's quantity";
        }
        EXPECT_TRUE(listed) << "the new order is not among the open orders";

        TypeParam::fill(client_id, row);
        auto filled = TestFixture::update_of(*orders, client_id);
        ASSERT_TRUE(filled) << "no fill of the order";
        EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
        EXPECT_EQ(filled->size, row.quantity);
        EXPECT_EQ(filled->filled_size, row.quantity);
        EXPECT_EQ(filled->remain_size, 0.0);

        auto pushed = TestFixture::position_of(*positions, row.pushed);
        ASSERT_TRUE(pushed) << "no position pushed";
        EXPECT_EQ(std::abs(pushed->quantity), row.quantity) << "the pushed position";

        if constexpr (TestFixture::rest_positions()) {
            auto held = run((*rest)->unified_get_open_positions(row.pair, row.params));
            ASSERT_TRUE(held.has_value()) << held.error();
            // Venues list flat positions too (another contract of the pair, the other side).
            std::size_t found = 0;
            for (const auto& position : *held) {
                if (position.symbol != row.pushed || position.quantity == 0)
                    continue;
                ++found;
                EXPECT_EQ(std::abs(position.quantity), row.quantity) << "the REST position";
            }
            EXPECT_EQ(found, 1u) << "REST positions of the pair";
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(UnitConformance, AQuantityReadsTheSameInOrdersFillsAndPositions);

} // namespace vx_exchanges::kit::testing
