#include "json/detail/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillorn {
namespace {

struct NumberCase {
    double value;
    const char* plain;  // printf "%lf" without trailing zeros and "."
    const char* ecma;   // Number::toString
};

TEST(NumberTextTest, PlainAndEcmaScriptForms) {
    const NumberCase cases[] = {
        {3, "3", "3"},
        {2.5, "2.5", "2.5"},
        {1.0 / 3, "0.333333", "0.3333333333333333"},
        {0.0000001, "0", "1e-7"},
        {0.000001, "0.000001", "0.000001"},
        {0.1, "0.1", "0.1"},
        {100, "100", "100"},
        {-1.5, "-1.5", "-1.5"},
        {0, "0", "0"},
        {-0.0, "-0", "0"},
        {-0.0000001, "-0", "-1e-7"},
        {1e20, "100000000000000000000", "100000000000000000000"},
        {1e21, "1000000000000000000000", "1e+21"},
        {1.2345678901234568e20, "123456789012345683968", "123456789012345680000"},
        {1748374234870919937.0, "1748374234870919936", "1748374234870920000"},
        {123e-20, "0", "1.23e-18"},
        {5e-324, "0", "5e-324"},
        {1.7976931348623157e308, nullptr, "1.7976931348623157e+308"},
        {-2.5e-7, "-0", "-2.5e-7"},
        {123.456, "123.456", "123.456"},
    };
    for (const NumberCase& c : cases) {
        if (c.plain != nullptr) {
            EXPECT_EQ(NumberText(c.value), c.plain) << c.ecma;
        }
        EXPECT_EQ(EcmaNumberText(c.value), c.ecma) << c.ecma;
    }
}

TEST(NumberTextTest, LargestDoubleInFixedNotationIsComplete) {
    const std::string text = NumberText(1.7976931348623157e308);
    EXPECT_EQ(text.size(), 309u);
    EXPECT_EQ(text.substr(0, 6), "179769");
}

TEST(NumberTextTest, NonFiniteNumbers) {
    EXPECT_EQ(EcmaNumberText(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(EcmaNumberText(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(EcmaNumberText(std::nan("")), "NaN");
}

}  // namespace
}  // namespace quillorn
