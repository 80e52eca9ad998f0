#pragma once

// The battery of a placement whose answer leaves its outcome open, and of
// the order-state query that settles it, for every live-tested (exchange,
// market), against its fake exchange. The traits are those of the REST
// battery (rest_conformance.hpp: fake, route, build, pair, resting_order,
// order_create_path) and these:
//
//   // The venue's own answers to a placement: the codes it documents as of
//   // unknown outcome, carried out first, and plain refusals.
//   static std::vector<OutcomeCase> outcome_cases();
//   // The client order ids the fake holds now (open orders and waiting stops).
//   static std::set<std::string> held_ids();
//
// and, where the venue wants client order ids of a form of its own:
//
//   static std::string client_id(std::string id);   // Gate.io: "t-" + id
//
// and, where the market places stops (a market that refuses them before
// sending anything has none):
//
//   static ent::order::OrderRequest stop_order();   // a stop the fake keeps waiting
//   static std::string stop_create_path();          // where the stop is placed
//   static ent::order::OrderStatus stop_status();   // how the query tells it waiting
//
// To these rows of the venue every market adds two: the answer the venue
// sends lost after carrying the order out (a 503, a reset connection).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

#include "kit/testing/battery_fixture.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/entities/order/order_id.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"

namespace vx_exchanges::kit::testing {

// One answer to a placement: the fake's script entry on the create path,
// and whether the caller must learn that the order may stand at the venue.
// An entry with "executed" carries the order out before it answers, so the
// venue then holds the order; any other places nothing.
struct OutcomeCase {
    std::string name;
    boost::json::object fault;
    bool unknown;
};

namespace detail {
inline void collect_ids(const boost::json::value& value, std::string_view key, std::set<std::string>& ids) {
    if (const auto* list = value.if_array()) {
        for (const auto& item : *list)
            collect_ids(item, key, ids);
        return;
    }
    const auto* object = value.if_object();
    if (object == nullptr)
        return;
    if (const auto* id = object->if_contains(key)) {
        if (id->is_string() && !id->as_string().empty())
            ids.emplace(id->as_string());
        return;
    }
    for (const auto& [name, item] : *object)
        collect_ids(item, key, ids);
}
} // namespace detail

// The client order ids under `key` of the records a fake lists, however it
// groups them (a list, lists by market, records by id); blank ones left out.
inline std::set<std::string> ids_of(const boost::json::value& records, std::string_view key) {
    std::set<std::string> ids;
    detail::collect_ids(records, key, ids);
    return ids;
}

template <typename Traits>
class OutcomeConformance : public BatteryFixture<Traits> {
protected:
    static constexpr bool places_stops = requires { Traits::stop_order(); };

    // The plain order, then the stop where the market places stops.
    static std::vector<bool> kinds() {
        if constexpr (places_stops)
            return {false, true};
        else
            return {false};
    }

    // Client order ids are letters and digits only, what every venue takes,
    // in the venue's own form.
    static std::string client_id(std::string id) {
        if constexpr (requires { Traits::client_id(id); })
            return Traits::client_id(std::move(id));
        else
            return id;
    }

    // The plain order or the stop, under the client order id.
    static vx_core::domain::exchanges::entities::order::OrderRequest order(bool stop, const std::string& id) {
        auto request = [stop] {
            if constexpr (places_stops)
                return stop ? Traits::stop_order() : Traits::resting_order();
            else
                return Traits::resting_order();
        }();
        request.client_order_id = vx_core::domain::exchanges::entities::order::ClientOrderId(id);
        return request;
    }

    static std::string create_path(bool stop) {
        if constexpr (places_stops)
            return stop ? Traits::stop_create_path() : Traits::order_create_path();
        else
            return Traits::order_create_path();
    }

    static std::vector<OutcomeCase> cases() {
        std::vector<OutcomeCase> rows{
            {"503 after execution",
             {{"executed", true},
              {"status", 503},
              {"raw", "Unknown error, please check your request or try again later."}},
             true},
            {"reset after execution", {{"executed", true}, {"reset", true}}, true}};
        for (auto& row : Traits::outcome_cases())
            rows.push_back(std::move(row));
        return rows;
    }

    // The order as the trader asks for it after an unclear answer.
    static std::optional<std::optional<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>> state(
        const vx_core::domain::exchanges::rest_caller::UnifiedRestClient& client, const std::string& id) {
        const auto* query = dynamic_cast<const vx_core::domain::exchanges::rest_caller::OrderStateQuery*>(&client);
        EXPECT_NE(query, nullptr) << "the client cannot tell an order's state";
        if (query == nullptr)
            return std::nullopt;
        auto answer = run(query->unified_order_state(
            Traits::pair(), vx_core::domain::exchanges::entities::order::ClientOrderId(id)));
        EXPECT_TRUE(answer.has_value()) << (answer ? "" : to_string(answer.error()));
        if (!answer)
            return std::nullopt;
        return *answer;
    }
};

TYPED_TEST_SUITE_P(OutcomeConformance);

// Each answer reaches the caller as the venue's typed error, marked when
// the order may stand at the venue; the state query then finds the order
// exactly when the venue carried it out, and the venue holds just those.
TYPED_TEST_P(OutcomeConformance, UnclearAnswersAreMarkedAndTheOrderIsFound) {
    auto client = this->build();
    ASSERT_TRUE(client);
    std::set<std::string> placed;
    for (const bool stop : TestFixture::kinds()) {
        const auto rows = TestFixture::cases();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const OutcomeCase& row = rows[i];
            SCOPED_TRACE(std::string(stop ? "stop: " : "plain: ") + row.name);
            const std::string id = TestFixture::client_id(std::string(stop ? "ocstop" : "ocplain") + std::to_string(i));
            TypeParam::fake().command(
                {{"cmd", "script"}, {"path", TestFixture::create_path(stop)}, {"fault", row.fault}, {"times", 1}});
            auto answer = run(client->unified_create_order(TestFixture::order(stop, id)));
            ASSERT_FALSE(answer.has_value()) << "the scripted answer was not taken";
            const auto* error = answer.error().exchange_error();
            ASSERT_NE(error, nullptr) << "the venue's error lost its type: " << answer.error();
            EXPECT_EQ(error->outcome_unknown(), row.unknown) << *error;

            const bool executed = row.fault.contains("executed");
            if (executed)
                placed.insert(id);
            const auto found = TestFixture::state(*client, id);
            ASSERT_TRUE(found.has_value());
            ASSERT_EQ(found->has_value(), executed) << "the state query answers the wrong order or none";
            if (executed) {
                EXPECT_EQ((*found)->client_order_id, id);
            }
        }
    }
    EXPECT_EQ(TypeParam::held_ids(), placed);
}

// The state query finds an order placed under its client order id, a plain
// order and a stop alike, and answers "none" for an id the venue never saw.
TYPED_TEST_P(OutcomeConformance, StateByClientOrderId) {
    namespace order = vx_core::domain::exchanges::entities::order;
    auto client = this->build();
    ASSERT_TRUE(client);
    std::set<std::string> placed;
    for (const bool stop : TestFixture::kinds()) {
        SCOPED_TRACE(stop ? "stop" : "plain");
        const std::string id = TestFixture::client_id(stop ? "sqstop" : "sqplain");
        const auto request = TestFixture::order(stop, id);
        auto created = run(client->unified_create_order(request));
        ASSERT_TRUE(created.has_value()) << created.error();
        placed.insert(id);
        const auto found = TestFixture::state(*client, id);
        ASSERT_TRUE(found.has_value());
        ASSERT_TRUE(found->has_value()) << "an order placed under " << id << " is not found";
        const auto& update = **found;
        EXPECT_EQ(update.client_order_id, id);
        EXPECT_EQ(update.exchange_order_id, created->exchange_order_id.value);
        EXPECT_EQ(update.exchange, TypeParam::exchange);
        EXPECT_EQ(update.side, request.side);
        if constexpr (TestFixture::places_stops) {
            EXPECT_EQ(update.status, stop ? TypeParam::stop_status() : order::OrderStatus::Created);
        } else {
            EXPECT_EQ(update.status, order::OrderStatus::Created);
        }
    }
    const auto never = TestFixture::state(*client, TestFixture::client_id("sqneverplaced"));
    ASSERT_TRUE(never.has_value());
    EXPECT_FALSE(never->has_value()) << "an id the venue never saw is found";
    EXPECT_EQ(TypeParam::held_ids(), placed);
}

REGISTER_TYPED_TEST_SUITE_P(OutcomeConformance, UnclearAnswersAreMarkedAndTheOrderIsFound, StateByClientOrderId);

} // namespace vx_exchanges::kit::testing
