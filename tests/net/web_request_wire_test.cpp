// What WebRequest puts on the wire and how it reads replies, against a raw loopback server that
// records the request bytes exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/web_request.h"
#include "net/web_request_handle.h"
#include "net_test_environment.h"
#include "raw_http_server.h"

namespace quillorn {
namespace {

using test::HeaderLines;
using test::HttpReply;
using test::RawHttpServer;
using test::RawReply;
using test::RawRequest;
using test::RequestLine;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/55.0.2883.87 Safari/537.36";

RawReply Answer(const std::string& body) {
    return {HttpReply("200 OK", "", body)};
}

class WebRequestWireTest : public ::testing::Test {
protected:
    void SetUp() override { test::ClearProxyEnvironment(); }
};

std::string HostLine(const RawHttpServer& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.Port());
}

struct HeaderCase {
    const char* name;
    std::string cookies;
    std::string headers;
    std::vector<std::string> callerLines;   // expected after Host and before the defaults
    std::vector<std::string> defaultLines;  // "Referer" stands for the request URL's line
};

class HeaderOrderTest : public WebRequestWireTest,
                        public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderOrderTest, CookieThenCallerLinesThenDefaults) {
    const HeaderCase& c = GetParam();
    RawHttpServer server([](const RawRequest&) { return Answer("ok"); });
    WebRequestOptions options;
    options.url = server.Url("/page?q=1");
    options.cookies = c.cookies;
    options.headers = c.headers;

    const WebReply reply = WebRequest(options);
    ASSERT_EQ(reply.status, 200);
    ASSERT_EQ(server.Requests().size(), 1u);

    std::vector<std::string> expected{HostLine(server)};
    expected.insert(expected.end(), c.callerLines.begin(), c.callerLines.end());
    std::string sentText = c.headers;
    for (const std::string& line : c.defaultLines) {
        const std::string real = line == "Referer" ? "Referer: " + options.url : line;
        expected.push_back(real);
        sentText += (sentText.empty() ? "" : "\r\n") + real;
    }
    EXPECT_THAT(HeaderLines(server.Requests()[0]), ElementsAreArray(expected));
    EXPECT_EQ(options.headers, sentText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderOrderTest,
    ::testing::Values(
        HeaderCase{"Empty",
                   "",
                   "",
                   {},
                   {"Accept: */*", "Referer", "Accept-Language: zh-cn", kUserAgentLine,
                    "Content-Type: application/x-www-form-urlencoded"}},
        HeaderCase{"CallerContentType",
                   "",
                   "Content-Type: application/json;charset=UTF-8",
                   {"Content-Type: application/json;charset=UTF-8"},
                   {"Accept: */*", "Referer", "Accept-Language: zh-cn", kUserAgentLine}},
        HeaderCase{"LowerCaseContentTypeGetsDefaultToo",
                   "",
                   "content-type: text/plain",
                   {"content-type: text/plain"},
                   {"Accept: */*", "Referer", "Accept-Language: zh-cn", kUserAgentLine,
                    "Content-Type: application/x-www-form-urlencoded"}},
        HeaderCase{"ValueWithColon",
                   "",
                   "X-Test: a:b",
                   {"X-Test: a:b"},
                   {"Accept: */*", "Referer", "Accept-Language: zh-cn", kUserAgentLine,
                    "Content-Type: application/x-www-form-urlencoded"}},
        HeaderCase{"CookieFirstUnchanged",
                   "A=1; C=3",
                   "X-One:  1 \r\nUser-Agent: mine",
                   {"Cookie: A=1; C=3", "X-One: 1", "User-Agent: mine"},
                   {"Accept: */*", "Referer", "Accept-Language: zh-cn",
                    "Content-Type: application/x-www-form-urlencoded"}},
        HeaderCase{"AllDefaultsGivenByCaller",
                   "",
                   "Accept: text/html\r\nReferer: r\r\nAccept-Language: en\r\nUser-Agent: "
                   "u\r\nContent-Type: c",
                   {"Accept: text/html", "Referer: r", "Accept-Language: en", "User-Agent: u",
                    "Content-Type: c"},
                   {}},
        HeaderCase{"EmptyLinesAndLineWithoutColonSkipped",
                   "",
                   "X-A: 1\r\n\r\nnot a header\r\nX-Empty:",
                   {"X-A: 1", "X-Empty:"},
                   {"Accept: */*", "Referer", "Accept-Language: zh-cn", kUserAgentLine,
                    "Content-Type: application/x-www-form-urlencoded"}},
        HeaderCase{"BareLineFeedCannotInjectAHeader",
                   "",
                   "X-A: 1\nInjected: yes\r\nX-B: 2",
                   {"X-B: 2"},
                   {"Accept: */*", "Referer", "Accept-Language: zh-cn", kUserAgentLine,
                    "Content-Type: application/x-www-form-urlencoded"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MethodCase {
    const char* name;
    std::int32_t method;
    const char* requestLine;
};

class MethodTest : public WebRequestWireTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTest, MapsToMethodText) {
    RawHttpServer server([](const RawRequest&) { return Answer("body"); });
    WebRequestOptions options;
    options.url = server.Url("/m");
    options.method = GetParam().method;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(server.Requests()[0]), GetParam().requestLine);
}

INSTANTIATE_TEST_SUITE_P(Cases, MethodTest,
                         ::testing::Values(MethodCase{"Get", 0, "GET /m HTTP/1.1"},
                                           MethodCase{"Post", 1, "POST /m HTTP/1.1"},
                                           MethodCase{"FiveIsGet", 5, "GET /m HTTP/1.1"},
                                           MethodCase{"MinusOneIsGet", -1, "GET /m HTTP/1.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebRequestWireTest, HeadReturnsNoBody) {
    RawHttpServer server([](const RawRequest&) {
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Head: yes\r\n\r\n"};
    });
    WebRequestOptions options;
    options.url = server.Url("/h");
    options.method = kHttpHead;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    EXPECT_THAT(reply.body, IsEmpty());
    EXPECT_EQ(reply.responseHeaders, "Content-Length: 5\r\nX-Head: yes");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(server.Requests()[0]), "HEAD /h HTTP/1.1");
}

TEST_F(WebRequestWireTest, HeadWithBodySendsIt) {
    RawHttpServer server(
        [](const RawRequest&) { return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}; });
    WebRequestOptions options;
    options.url = server.Url("/h");
    options.method = kHttpHead;
    options.body = "abc";
    options.timeoutSeconds = 2;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    EXPECT_THAT(reply.body, IsEmpty());
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(server.Requests()[0]), "HEAD /h HTTP/1.1");
    EXPECT_EQ(server.Requests()[0].body, "abc");
}

}  // namespace
}  // namespace quillorn
