#include "ocrclient/detail/query_value_encode.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quillorn {
namespace {

struct EncodeCase {
    const char* input;
    const char* expected;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class EncodeQueryValueTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeQueryValueTest, EncodesAllButUnreserved) {
    EXPECT_EQ(EncodeQueryValue(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeQueryValueTest,
    ::testing::Values(EncodeCase{"", ""},
                      // Real keys and tokens: letters, digits, "." "-" "_" pass unchanged.
                      EncodeCase{"24.6c5e1ff107f0e8bc.2592000.1485516651.282335-8574074",
                                 "24.6c5e1ff107f0e8bc.2592000.1485516651.282335-8574074"},
                      EncodeCase{"AZaz09-._~", "AZaz09-._~"}, EncodeCase{"a&b", "a%26b"},
                      EncodeCase{"a#b", "a%23b"}, EncodeCase{"a b", "a%20b"},
                      EncodeCase{"k=v", "k%3Dv"}, EncodeCase{"+/?%", "%2B%2F%3F%25"},
                      EncodeCase{"\xD6\xD0\x01\x7F", "%D6%D0%01%7F"},
                      EncodeCase{"http://h/a.png?x=1", "http%3A%2F%2Fh%2Fa.png%3Fx%3D1"}));

}  // namespace
}  // namespace quillorn
