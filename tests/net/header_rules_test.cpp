#include "net/detail/header_rules.h"

#include <gtest/gtest.h>

namespace quillorn {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    std::string headerName;
    std::string headerValue;
};

class HeaderLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(HeaderLineTest, SplitsAtFirstColonAndTrims) {
    EXPECT_EQ(HeaderName(GetParam().line), GetParam().headerName);
    EXPECT_EQ(HeaderValue(GetParam().line), GetParam().headerValue);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLineTest,
    ::testing::Values(LineCase{"Plain", "Accept: */*", "Accept", "*/*"},
                      LineCase{"ValueWithColon", "X-Test: a:b", "X-Test", "a:b"},
                      LineCase{"NoColon", "just text", "", ""},
                      LineCase{"Spaces", " \xA1\xA1Name \xA1\xA1:\xA1\xA1 v \xA1\xA1", "Name", "v"},
                      LineCase{"EmptyValue", "X-Empty:", "X-Empty", ""},
                      LineCase{"TabsKept", "\tX:\tv\t", "\tX", "\tv\t"}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr const char* kDefaultsAfterAccept =
    "\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (Windows NT "
    "6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/55.0.2883.87 "
    "Safari/537.36\r\nContent-Type: application/x-www-form-urlencoded";

struct DefaultsCase {
    const char* name;
    std::string headers;
    std::string expected;
};

class DefaultHeadersTest : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(DefaultHeadersTest, AppendsTheDefaultsNotNamed) {
    EXPECT_EQ(CompleteDefaultHeaders(GetParam().headers, "http://h/p"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultHeadersTest,
    ::testing::Values(
        DefaultsCase{"Empty", "", std::string("Accept: */*") + kDefaultsAfterAccept},
        DefaultsCase{"LowerCaseDoesNotCount", "content-type: text/plain",
                     std::string("content-type: text/plain\r\nAccept: */*") + kDefaultsAfterAccept},
        DefaultsCase{"CallerContentType", "Content-Type: application/json;charset=UTF-8",
                     "Content-Type: application/json;charset=UTF-8\r\nAccept: */*\r\nReferer: "
                     "http://h/p\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (Windows NT "
                     "6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/55.0.2883.87 "
                     "Safari/537.36"},
        // The test is a plain search: "Referer:" inside a value suppresses the default Referer.
        DefaultsCase{"NameInsideAValue",
                     "Accept: a\r\nX-Note: Referer: Accept-Language: User-Agent: Content-Type:",
                     "Accept: a\r\nX-Note: Referer: Accept-Language: User-Agent: Content-Type:"},
        // "Accept:" whose "A" is the second byte of a two-byte character is not found.
        DefaultsCase{"NotFoundInsideCharacter",
                     "X: \xB0"
                     "Accept: Referer: Accept-Language: User-Agent: Content-Type:",
                     "X: \xB0"
                     "Accept: Referer: Accept-Language: User-Agent: Content-Type:"
                     "\r\nAccept: */*"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn
