#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/contracts.hpp"

namespace {

using vx_exchanges::kit::ContractSize;

struct ContractRow {
    std::string name;
    ContractSize size;
    double contracts;
    double quantity;
};

// A count of contracts and the quantity it stands for, both ways: the
// product is the decimal one, whatever the contract holds.
TEST(ContractSize, CountsAndQuantitiesMeetBothWays) {
    const std::vector<ContractRow> rows{
        {"a thousand coins a contract", {1000, 1}, 5, 5000},
        {"a hundred coins a contract, lots of 0.01", {100, 0.01}, 2.37, 237},
        {"a thousandth of a coin", {0.001, 1}, 15, 0.015},
        {"a tenth, three of them", {0.1, 1}, 3, 0.3},
        {"a hundredth in lots of a hundredth", {0.01, 0.01}, 1.5, 0.015},
    };
    for (const ContractRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.size.quantity(row.contracts), row.quantity);
        EXPECT_EQ(row.size.contracts(row.quantity), row.contracts);
        EXPECT_EQ(row.size.quantity(-row.contracts), -row.quantity);
    }
}

TEST(ContractSize, QuantitiesAreCutDownToWholeLots) {
    // 0.015 BTC of 0.01-BTC contracts in lots of 0.01: 1.5 contracts, not 1.
    EXPECT_EQ((ContractSize{0.01, 0.01}.contracts(0.015)), 1.5);
    EXPECT_EQ((ContractSize{0.01, 0.01}.contracts(0.01599)), 1.59);
    EXPECT_EQ((ContractSize{0.01, 0.01}.step()), 0.0001);
    EXPECT_EQ((ContractSize{1000, 1}.contracts(5999)), 5);
    EXPECT_EQ((ContractSize{1000, 1}.contracts(999)), 0);
    // A market in the base asset: the lot size is the step.
    EXPECT_EQ((ContractSize{1, 0.00000001}.contracts(0.0012345678)), 0.00123456);
    EXPECT_EQ((ContractSize{1, 0.001}.contracts(0.0129)), 0.012);
}

TEST(ContractSize, SenselessNumbersGiveNoCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan((ContractSize{0.01, 1}.contracts(nan))));
    EXPECT_TRUE(std::isnan((ContractSize{0.01, 1}.contracts(inf))));
    EXPECT_TRUE(std::isnan((ContractSize{0.01, 1}.contracts(-1))));
    EXPECT_TRUE(std::isnan((ContractSize{0, 1}.contracts(1))));
    EXPECT_TRUE(std::isnan((ContractSize{0.01, 0}.contracts(1))));
    EXPECT_TRUE(std::isnan((ContractSize{nan, 1}.contracts(1))));
    EXPECT_TRUE(std::isnan((ContractSize{1000, 1}.quantity(nan))));
}

TEST(ContractSize, ReadersTakeTheValueTheSymbolInformationKeeps) {
    vx_core::domain::exchanges::entities::market::UnifiedSymbolInfo info;
    EXPECT_EQ(vx_exchanges::kit::contract_size_of(info).quantity(3), 3);
    info.quanto_multiplier = 1000;
    EXPECT_EQ(vx_exchanges::kit::contract_size_of(info).quantity(5), 5000);
}

} // namespace

namespace {

TEST(DecimalArithmetic, DifferencesAndProductsAreTheDecimalOnes) {
    using vx_exchanges::kit::decimal_difference;
    using vx_exchanges::kit::decimal_product;
    EXPECT_EQ(decimal_difference(7, 2.1), 4.9);
    EXPECT_EQ(decimal_difference(0.3, 0.1), 0.2);
    EXPECT_EQ(decimal_difference(0.1, 0.3), -0.2);
    EXPECT_EQ(decimal_difference(-0.1, 0.2), -0.3);
    EXPECT_EQ(decimal_difference(5, 0), 5);
    EXPECT_EQ(decimal_product(3, 0.1), 0.3);
    EXPECT_EQ(decimal_product(-3, 0.1), -0.3);
    EXPECT_EQ(decimal_product(1.5, 0.01), 0.015);
    EXPECT_TRUE(std::isnan(decimal_difference(std::numeric_limits<double>::infinity(), 1)));
    EXPECT_TRUE(std::isnan(decimal_product(std::numeric_limits<double>::quiet_NaN(), 1)));
}

} // namespace
