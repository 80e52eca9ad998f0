#pragma once

// The conformance battery of a REST connector: what every (exchange,
// market) must do through the unified interface, against its fake exchange.
// A connector's tests instantiate it once per market with a traits struct:
//
//   struct LinearTraits {
//       static constexpr ent::Exchange exchange = ent::Exchange::BybitLinear;
//       static FakeExchange& fake();                 // started once per binary
//       static void route();                         // host overrides and trust, before building
//       static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(SharedCache cache);
//       static std::string symbol_list_path();       // the request that fills the cache
//       static ent::CurrencyPair pair();             // a pair the fake lists
//       static std::string venue_symbol();           // that pair as the venue spells it
//       static ent::order::OrderRequest resting_order(); // a limit order the fake keeps open
//       // The fake's script entry for a refusal of this kind on order creation.
//       static boost::json::object fault(ExchangeErrorKind kind);
//       static std::string order_create_path();
//       static std::string_view secret();            // the API secret build() uses
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, RestConformance, LinearTraits);
//
// Optional members, where a market has them:
//   static std::optional<ExtraParams> params();   // what names pair() further (an option's expiry, strike, type)
//   static constexpr bool amends = true;           // the round trip amends the order before cancelling it
//   static ExchangeErrorKind expected_kind(ExchangeErrorKind); // the kind fault(kind) comes back as
//   static awaitable<expected<Boxed, Error>> build_in(SharedCache, Environment); // for the refusal of Demo
//   static std::vector<QuantityCase> quantity_cases(); static std::string qty_field(); // in the body or the query
//   static std::string_view signature_header();   // whose recorded values must not show either
//   static std::string_view signature_param();    // the same for a venue that signs its query or body members
//   static std::string order_book_path();         // the depth request of a market that serves snapshots
//   static std::size_t symbol_list_requests();    // requests one symbol list takes (OKX options: 2)
//   static std::string symbol_info_key();         // the key of a one-pair symbol answer, where it is not venue_symbol()
//   static constexpr bool narrows_symbol_info = false; // symbol information answers every symbol whatever is asked
//   static std::vector<Refusal> refusals();       // the venue's refusals and the words they must keep
//
// The venue's own request bodies and replies belong to its request and reply
// tables; the battery checks only what is common to every connector.

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include "kit/testing/battery_fixture.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/rehearse.hpp"

namespace vx_exchanges::kit::testing {

// A refusal of order creation as the venue sends it, and what the caller
// must learn from it: the kind, the venue's own words (its message, which
// says what was wrong), and the wait the venue announced, if any.
struct Refusal {
    std::string name;
    boost::json::object fault; // the fake's script entry
    vx_core::domain::exchanges::common::ExchangeErrorKind kind;
    std::string words;
    std::optional<std::chrono::seconds> wait = std::nullopt; // within two seconds below, none above
};

// An order and the quantity its create request must carry (as text, or as
// the number this text reads as), or none
// when the connector must refuse it without sending anything.
struct QuantityCase {
    std::string name;
    vx_core::domain::exchanges::entities::order::OrderRequest order;
    std::optional<std::string> sent;
};

// A connector C built from its configuration and boxed as the unified
// interface, for a traits struct's build().
template <typename C, typename Config>
boost::asio::awaitable<
    std::expected<std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>, vx_core::utils::Error>>
build_boxed(Config config) {
    auto client = co_await C::create(std::move(config));
    if (!client)
        co_return std::unexpected(std::move(client.error()));
    co_return std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>(std::move(*client));
}

template <typename Traits>
std::optional<vx_core::domain::exchanges::entities::order::ExtraParams> pair_params() {
    if constexpr (requires { Traits::params(); })
        return Traits::params();
    else
        return std::nullopt;
}

template <typename Traits>
std::string symbol_info_key() {
    if constexpr (requires { Traits::symbol_info_key(); })
        return Traits::symbol_info_key();
    else
        return Traits::venue_symbol();
}

template <typename Traits>
class RestConformance : public BatteryFixture<Traits> {
protected:
    std::size_t requests_to(std::string_view path) {
        std::size_t count = 0;
        for (const auto& request : Traits::fake().requests())
            count += request.as_object().at("path").as_string() == path ? 1 : 0;
        return count;
    }
};

TYPED_TEST_SUITE_P(RestConformance);

// One symbol-list request per cache and environment, whoever builds first.
TYPED_TEST_P(RestConformance, BuildsFromOneSymbolListRequest) {
    auto first = this->build();
    auto second = this->build();
    ASSERT_TRUE(first && second);
    std::size_t list_requests = 1;
    if constexpr (requires { TypeParam::symbol_list_requests(); })
        list_requests = TypeParam::symbol_list_requests();
    EXPECT_EQ(this->requests_to(TypeParam::symbol_list_path()), list_requests);
    EXPECT_EQ(first->exchange(), TypeParam::exchange);
    EXPECT_FALSE(first->client_id().empty());
    auto all = run(second->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value()) << all.error();
    EXPECT_TRUE(all->contains(TypeParam::venue_symbol()));
    for (const auto& request : TypeParam::fake().requests())
        EXPECT_NE(request.as_object().at("signature_ok"), false) << "a request the fake could not verify";
}

TYPED_TEST_P(RestConformance, SymbolInfoComesFromMemory) {
    auto client = this->build();
    ASSERT_TRUE(client);
    TypeParam::fake().command({{"cmd", "clear_requests"}});
    auto one = run(client->unified_symbol_info(TypeParam::pair(), pair_params<TypeParam>()));
    ASSERT_TRUE(one.has_value()) << one.error();
    if constexpr (requires { requires !TypeParam::narrows_symbol_info; }) {
        // A venue that trades instruments other than pairs answers them all.
        ASSERT_TRUE(one->contains(symbol_info_key<TypeParam>()));
        EXPECT_EQ(one->at(symbol_info_key<TypeParam>()).symbol, TypeParam::pair());
        EXPECT_TRUE(TypeParam::fake().requests().empty());
        return;
    }
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->begin()->first, symbol_info_key<TypeParam>());
    EXPECT_EQ(one->begin()->second.symbol, TypeParam::pair());
    auto unknown = run(client->unified_symbol_info(
        vx_core::domain::exchanges::entities::CurrencyPair("NOPE", "NOPE"), std::nullopt));
    EXPECT_FALSE(unknown.has_value());
    EXPECT_TRUE(TypeParam::fake().requests().empty());
}

// Create, find among the open orders, cancel, and find no more.
TYPED_TEST_P(RestConformance, OrderRoundTrip) {
    namespace order = vx_core::domain::exchanges::entities::order;
    auto client = this->build();
    ASSERT_TRUE(client);
    auto created = run(client->unified_create_order(TypeParam::resting_order()));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->exchange, TypeParam::exchange);
    EXPECT_FALSE(created->exchange_order_id.value.empty());
    EXPECT_TRUE(created->orig.is_object());

    const auto params = pair_params<TypeParam>();
    const auto open_order = [&]() -> std::optional<vx_core::domain::exchanges::rest_caller::UnifiedGetOrder> {
        auto open = run(client->unified_get_open_orders(TypeParam::pair(), params));
        EXPECT_TRUE(open.has_value()) << open.error();
        for (const auto& o : open ? *open : std::vector<vx_core::domain::exchanges::rest_caller::UnifiedGetOrder>{})
            if (o.exchange_order_id == created->exchange_order_id)
                return o;
        return std::nullopt;
    };
    const auto listed = open_order();
    ASSERT_TRUE(listed.has_value()) << "the new order is not among the open orders";

    if constexpr (requires { requires TypeParam::amends; }) {
        const auto resting = TypeParam::resting_order();
        order::ReplaceOrderRequest amend;
        amend.order_id = created->exchange_order_id;
        amend.currency_pair = TypeParam::pair();
        amend.side = resting.side;
        amend.quantity = resting.quantity * 2;
        amend.price = resting.price;
        amend.extra_params = params;
        auto amended = run(client->unified_replace_order(amend));
        ASSERT_TRUE(amended.has_value()) << amended.error();
        EXPECT_EQ(amended->exchange_order_id, created->exchange_order_id);
        const auto after_amend = open_order();
        ASSERT_TRUE(after_amend.has_value());
        EXPECT_DOUBLE_EQ(after_amend->quantity.value_or(0.0), resting.quantity * 2);
    }

    order::CancelOrderRequest cancel;
    cancel.order_id = created->exchange_order_id;
    cancel.currency_pair = TypeParam::pair();
    cancel.extra_params = params;
    auto cancelled = run(client->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->exchange_order_id, created->exchange_order_id);

    auto after = run(client->unified_get_open_orders(TypeParam::pair(), params));
    ASSERT_TRUE(after.has_value()) << after.error();
    for (const auto& o : *after)
        EXPECT_NE(o.exchange_order_id, created->exchange_order_id);
}

// The venue's refusals reach the caller as the kind its error table gives.
TYPED_TEST_P(RestConformance, VenueErrorsKeepTheirKind) {
    using vx_core::domain::exchanges::common::ExchangeErrorKind;
    auto client = this->build();
    ASSERT_TRUE(client);
    for (const ExchangeErrorKind kind : {ExchangeErrorKind::InsufficientFunds, ExchangeErrorKind::InvalidOrder,
                                         ExchangeErrorKind::Authentication}) {
        SCOPED_TRACE(std::string(vx_core::domain::exchanges::common::to_string(kind)));
        TypeParam::fake().command({{"cmd", "script"},
                                   {"path", TypeParam::order_create_path()},
                                   {"fault", TypeParam::fault(kind)},
                                   {"times", 1}});
        auto refused = run(client->unified_create_order(TypeParam::resting_order()));
        ASSERT_FALSE(refused.has_value());
        ASSERT_NE(refused.error().exchange_error(), nullptr) << refused.error();
        if constexpr (requires { TypeParam::expected_kind(kind); })
            EXPECT_EQ(refused.error().exchange_error()->kind(), TypeParam::expected_kind(kind));
        else
            EXPECT_EQ(refused.error().exchange_error()->kind(), kind);
    }
}

// The venue's refusals reach the caller in the venue's words, with the wait
// the venue announced.
TYPED_TEST_P(RestConformance, VenueErrorsKeepTheirWords) {
    if constexpr (!requires { TypeParam::refusals(); }) {
        GTEST_SKIP() << "no refusal table";
    } else {
        auto client = this->build();
        ASSERT_TRUE(client);
        for (const Refusal& refusal : TypeParam::refusals()) {
            SCOPED_TRACE(refusal.name);
            TypeParam::fake().command({{"cmd", "script"},
                                       {"path", TypeParam::order_create_path()},
                                       {"fault", refusal.fault},
                                       {"times", 1}});
            auto refused = run(client->unified_create_order(TypeParam::resting_order()));
            ASSERT_FALSE(refused.has_value());
            const auto* error = refused.error().exchange_error();
            ASSERT_NE(error, nullptr) << refused.error();
            EXPECT_EQ(error->kind(), refusal.kind) << *error;
            EXPECT_NE(error->message().find(refusal.words), std::string::npos) << *error;
            const auto wait = error->error_type().retry_after;
            ASSERT_EQ(wait.has_value(), refusal.wait.has_value()) << *error;
            if (wait) {
                EXPECT_LE(*wait, *refusal.wait) << *error;
                EXPECT_GE(*wait, *refusal.wait - std::chrono::seconds(2)) << *error;
            }
        }
    }
}

// An environment the venue has no host for fails the construction before
// anything is sent or stored.
TYPED_TEST_P(RestConformance, RefusesAnEnvironmentWithoutAHost) {
    using vx_core::domain::exchanges::entities::Environment;
    // Demo unless the venue names the environment it lacks.
    constexpr Environment unserved = [] {
        if constexpr (requires { TypeParam::unserved_environment; })
            return TypeParam::unserved_environment;
        else
            return Environment::Demo;
    }();
    if constexpr (requires { TypeParam::build_in(this->cache, unserved); }) {
        auto refused = run(TypeParam::build_in(this->cache, unserved));
        ASSERT_FALSE(refused.has_value());
        EXPECT_FALSE(refused.error().message().empty());
        EXPECT_TRUE(TypeParam::fake().requests().empty());
        EXPECT_EQ(this->cache->entry_count(), 0u);
    } else {
        GTEST_SKIP() << "the market serves every environment";
    }
}

// Quantities are cut to the instrument's step and held to its bounds before
// anything is sent.
TYPED_TEST_P(RestConformance, QuantityIsCutAndBounded) {
    if constexpr (requires { TypeParam::quantity_cases(); }) {
        auto client = this->build();
        ASSERT_TRUE(client);
        for (const QuantityCase& c : TypeParam::quantity_cases()) {
            SCOPED_TRACE(c.name);
            TypeParam::fake().command({{"cmd", "clear_requests"}});
            auto created = run(client->unified_create_order(c.order));
            const auto sent = this->requests_to(TypeParam::order_create_path());
            if (!c.sent) {
                EXPECT_FALSE(created.has_value());
                EXPECT_EQ(sent, 0u);
                continue;
            }
            ASSERT_EQ(sent, 1u);
            for (const auto& request : TypeParam::fake().requests()) {
                if (request.as_object().at("path").as_string() != TypeParam::order_create_path())
                    continue;
                // Venues that sign the query carry every parameter there.
                const auto body = body_of(request);
                const auto& carrier = body.is_object() ? body.as_object() : request.as_object().at("params").as_object();
                ASSERT_TRUE(carrier.contains(TypeParam::qty_field())) << request;
                // A venue that takes the size as a JSON number is compared by value.
                const auto& size = carrier.at(TypeParam::qty_field());
                if (size.is_number())
                    EXPECT_DOUBLE_EQ(size.template to_number<double>(), std::stod(*c.sent)) << request;
                else
                    EXPECT_EQ(size, boost::json::value(*c.sent)) << request;
            }
        }
    } else {
        GTEST_SKIP() << "no quantity cases";
    }
}

// Nothing of a session, failures included, shows the secret.
TYPED_TEST_P(RestConformance, NoSecretInLogsOrErrors) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    std::vector<std::string> texts;
    auto client = this->build();
    ASSERT_TRUE(client);
    texts.push_back(client->debug_string());
    auto created = run(client->unified_create_order(TypeParam::resting_order()));
    if (!created)
        texts.push_back(vx_core::domain::exchanges::rest_caller::debug_string(created.error()));
    TypeParam::fake().command({{"cmd", "script"},
                               {"path", TypeParam::order_create_path()},
                               {"fault", TypeParam::fault(vx_core::domain::exchanges::common::ExchangeErrorKind::Authentication)},
                               {"times", 1}});
    auto refused = run(client->unified_create_order(TypeParam::resting_order()));
    ASSERT_FALSE(refused.has_value());
    texts.push_back(vx_core::domain::exchanges::rest_caller::debug_string(refused.error()));
    for (const auto& record : capture.sink().records())
        texts.push_back(record.text);
    ASSERT_FALSE(capture.sink().records().empty());
    std::vector<std::string> secrets{std::string(TypeParam::secret())};
    // The signatures the venue saw are secrets too.
    if constexpr (requires { TypeParam::signature_header(); }) {
        for (const auto& request : TypeParam::fake().requests()) {
            for (const auto& [name, value] : request.as_object().at("headers").as_object()) {
                if (boost::algorithm::iequals(std::string_view(name), TypeParam::signature_header()))
                    secrets.emplace_back(value.as_string());
            }
        }
        EXPECT_GT(secrets.size(), 1u) << "no signed request was recorded";
    }
    if constexpr (requires { TypeParam::signature_param(); }) {
        for (const auto& request : TypeParam::fake().requests()) {
            const auto& params = request.as_object().at("params").as_object();
            if (const auto* signature = params.if_contains(TypeParam::signature_param()))
                secrets.emplace_back(signature->as_string());
            const auto body = body_of(request);
            if (const auto* signature = body.is_object() ? body.as_object().if_contains(TypeParam::signature_param())
                                                         : nullptr;
                signature != nullptr && signature->is_string())
                secrets.emplace_back(signature->as_string());
        }
        EXPECT_GT(secrets.size(), 1u) << "no signed request was recorded";
    }
    for (const std::string& secret : secrets)
        for (const std::string& text : texts)
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

// A rehearsed order (what a busy-polling lane runs between orders to keep
// their path warm) goes through the connector up to the transport, which
// refuses it: the venue sees nothing and the log takes nothing. The next real
// order goes out as ever.
TYPED_TEST_P(RestConformance, RehearsedOrderReachesNoVenue) {
    auto client = this->build();
    ASSERT_TRUE(client);
    TypeParam::fake().command({{"cmd", "clear_requests"}});
    namespace rc = vx_core::domain::exchanges::rest_caller;
    {
        vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
        const auto rehearsed =
            vx_core::testing::rehearse(client->unified_create_order(TypeParam::resting_order()), std::chrono::seconds(5));
        ASSERT_TRUE(rehearsed.has_value()) << "the rehearsal did not end";
        ASSERT_FALSE(rehearsed->has_value());
        const std::string text = rc::debug_string(rehearsed->error());
        EXPECT_NE(text.find("a rehearsal is not sent"), std::string::npos) << text;
        EXPECT_TRUE(capture.sink().records().empty()) << capture.sink().records().front().text;
    }
    EXPECT_TRUE(TypeParam::fake().requests().empty()) << "the rehearsal reached the venue";

    auto created = run(client->unified_create_order(TypeParam::resting_order()));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(this->requests_to(TypeParam::order_create_path()), 1u);
}

// One depth request gives a snapshot of the pair, best levels first; a
// market without snapshots refuses at once and sends nothing.
TYPED_TEST_P(RestConformance, OrderBookSnapshot) {
    auto client = this->build();
    ASSERT_TRUE(client);
    TypeParam::fake().command({{"cmd", "clear_requests"}});
    if constexpr (!requires { TypeParam::order_book_path(); }) {
        auto refused = run(client->unified_order_book_snapshot(TypeParam::pair(), pair_params<TypeParam>()));
        EXPECT_FALSE(refused.has_value());
        EXPECT_TRUE(TypeParam::fake().requests().empty());
    } else {
        auto book = run(client->unified_order_book_snapshot(TypeParam::pair(), std::nullopt));
        ASSERT_TRUE(book.has_value()) << book.error();
        EXPECT_EQ(book->symbol, TypeParam::pair());
        EXPECT_EQ(book->exchange, TypeParam::exchange);
        EXPECT_EQ(book->data_type, vx_core::domain::exchanges::entities::market::OrderBookDataType::Snapshot);
        ASSERT_FALSE(book->bids.empty());
        ASSERT_FALSE(book->asks.empty());
        EXPECT_LT(book->bids.front().price, book->asks.front().price);
        EXPECT_EQ(this->requests_to(TypeParam::order_book_path()), 1u);
    }
}

REGISTER_TYPED_TEST_SUITE_P(RestConformance, BuildsFromOneSymbolListRequest, SymbolInfoComesFromMemory, OrderRoundTrip,
                            VenueErrorsKeepTheirKind, VenueErrorsKeepTheirWords, NoSecretInLogsOrErrors, RefusesAnEnvironmentWithoutAHost,
                            QuantityIsCutAndBounded, OrderBookSnapshot, RehearsedOrderReachesNoVenue);

} // namespace vx_exchanges::kit::testing
