// Field readers venue records share: a value a venue may send blank.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/blank_or.hpp"
#include "vx_core/domain/exchanges/entities/order/trigger_by_type.hpp"
#include "vx_core/json/json.hpp"

namespace {

using vx_core::domain::exchanges::entities::order::TriggerByType;

struct Row {
    std::optional<TriggerByType> trigger;
};

constexpr auto json_record(vx_core::json::For<Row>) {
    return vx_core::json::record(
        "Row", vx_core::json::field("trigger", &Row::trigger)
                   .read_with<&vx_exchanges::kit::blank_or<TriggerByType>>()
                   .or_default());
}

TEST(BlankOrTest, BlankAndNullAreAbsentOtherValuesReadAsTheType) {
    struct Case {
        const char* name;
        std::string text;
        bool reads;
        std::optional<TriggerByType> expected;
    };
    const Case cases[] = {
        {"a value", R"({"trigger":"MarkPrice"})", true, TriggerByType::MarkPrice},
        {"blank", R"({"trigger":""})", true, std::nullopt},
        {"spaces", R"({"trigger":"  "})", true, std::nullopt},
        {"null", R"({"trigger":null})", true, std::nullopt},
        {"missing", R"({})", true, std::nullopt},
        {"an unknown name", R"({"trigger":"Mark"})", false, std::nullopt},
        {"a number", R"({"trigger":5})", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = vx_core::json::from_str<Row>(c.text);
        ASSERT_EQ(row.has_value(), c.reads);
        if (row) {
            EXPECT_EQ(row->trigger, c.expected);
        }
    }
    // The type's own error is kept.
    auto unknown = vx_core::json::from_str<Row>(R"({"trigger":"Mark"})");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_NE(unknown.error().to_string().find("Mark"), std::string::npos) << unknown.error().to_string();
}

} // namespace
