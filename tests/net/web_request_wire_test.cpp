// What WebRequest puts on the wire and how it reads replies, against a raw loopback server that
// records the request bytes exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "net/detail/web_request_handle.h"
#include "net/web_request.h"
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
using ::testing::Contains;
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

// The header lines the request set, in order, without the framing lines that the HTTP client adds
// where it likes (libcurl puts Host first, WinHTTP last, next to its Connection line), and without
// the blank that WinHTTP writes after the colon of an empty value.
std::vector<std::string> RequestSetLines(const RawRequest& request) {
    std::vector<std::string> lines;
    for (std::string line : HeaderLines(request)) {
        while (line.ends_with(' ')) {
            line.pop_back();
        }
        if (!line.starts_with("Host:") && !line.starts_with("Content-Length:") &&
            !line.starts_with("Connection:") && !line.starts_with("Proxy-Authorization:")) {
            lines.push_back(line);
        }
    }
    return lines;
}

struct HeaderCase {
    const char* name;
    std::string cookies;
    std::string headers;
    std::vector<std::string> callerLines;   // expected before the defaults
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

    std::vector<std::string> expected;
    expected.insert(expected.end(), c.callerLines.begin(), c.callerLines.end());
    std::string sentText = c.headers;
    for (const std::string& line : c.defaultLines) {
        const std::string real = line == "Referer" ? "Referer: " + options.url : line;
        expected.push_back(real);
        sentText += (sentText.empty() ? "" : "\r\n") + real;
    }
    EXPECT_THAT(HeaderLines(server.Requests()[0]), Contains(HostLine(server)));
    EXPECT_THAT(RequestSetLines(server.Requests()[0]), ElementsAreArray(expected));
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

TEST_F(WebRequestWireTest, TextBodyIsSentWithItsLengthAndNoExpect) {
    RawHttpServer server([](const RawRequest&) { return Answer("done"); });
    WebRequestOptions options;
    options.url = server.Url("/post");
    options.method = kHttpPost;
    // Large enough that libcurl would otherwise ask "Expect: 100-continue" first.
    options.body = std::string(2 * 1024 * 1024, 'x') + "\xB0\xA1";
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), "done");
    ASSERT_EQ(server.Requests().size(), 1u);
    const RawRequest request = server.Requests()[0];
    EXPECT_EQ(request.body, options.body);
    const std::vector<std::string> lines = HeaderLines(request);
    EXPECT_THAT(lines, Contains("Content-Length: " + std::to_string(options.body.size())));
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("Expect")) << line;
    }
    EXPECT_EQ(RequestSetLines(request).size(), 5u);  // the five defaults
}

TEST_F(WebRequestWireTest, BodyBytesWinOverTextAndGoOutUnchanged) {
    RawHttpServer server([](const RawRequest&) { return Answer(""); });
    WebRequestOptions options;
    options.url = server.Url("/bytes");
    options.method = kHttpPost;
    options.body = "ignored";
    options.bodyBytes = {0x00, 0xFF, 0x0D, 0x0A, 0x80};
    WebRequest(options);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, std::string("\x00\xFF\r\n\x80", 5));
}

TEST_F(WebRequestWireTest, GetCarriesABodyWhenGiven) {
    RawHttpServer server([](const RawRequest&) { return Answer(""); });
    WebRequestOptions options;
    options.url = server.Url("/g");
    options.body = "a=1";
    WebRequest(options);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(server.Requests()[0]), "GET /g HTTP/1.1");
    EXPECT_EQ(server.Requests()[0].body, "a=1");
    EXPECT_THAT(HeaderLines(server.Requests()[0]), Contains("Content-Length: 3"));
}

TEST_F(WebRequestWireTest, PostWithoutBodySendsZeroLength) {
    RawHttpServer server([](const RawRequest&) { return Answer(""); });
    WebRequestOptions options;
    options.url = server.Url("/p");
    options.method = kHttpPost;
    WebRequest(options);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_THAT(HeaderLines(server.Requests()[0]), Contains("Content-Length: 0"));
}

TEST_F(WebRequestWireTest, ReplyBodyBytesComeBackUnchanged) {
    const std::string bytes("\x00\x01\xFF\xFE\r\n\x00", 7);
    RawHttpServer server([&](const RawRequest&) { return Answer(bytes); });
    WebRequestOptions options;
    options.url = server.Url("/bin");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), bytes);
}

TEST_F(WebRequestWireTest, ResponseHeadersAreTheFinalReplysLinesWithSetCookieNormalised) {
    RawHttpServer server([](const RawRequest&) {
        return RawReply{HttpReply("200 OK",
                                  "set-cookie: A=1; path=/\r\nSet-Cookie: B=2\r\n"
                                  "X-Note: sEt-CoOkIe is a word here\r\n",
                                  "hi")};
    });
    WebRequestOptions options;
    options.url = server.Url("/c");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.responseHeaders,
              "Set-Cookie: A=1; path=/\r\nSet-Cookie: B=2\r\nX-Note: Set-Cookie is a word "
              "here\r\nContent-Length: 2\r\nConnection: close");
    // Every line that names Set-Cookie counts; one without "Set-Cookie:" gives an item without
    // a value, which the jar leaves out.
    EXPECT_EQ(reply.newCookies, "A=1;B=2;X-Note:Set-Cookieisawordhere");
    EXPECT_EQ(options.cookies, "A=1;B=2;");
}

struct CookieCase {
    const char* name;
    std::string jar;
    std::string setCookieLines;
    std::string newCookies;
    std::string jarAfter;
};

class ReplyCookieTest : public WebRequestWireTest,
                        public ::testing::WithParamInterface<CookieCase> {};

TEST_P(ReplyCookieTest, MergesIntoTheJar) {
    const CookieCase& c = GetParam();
    RawHttpServer server(
        [&](const RawRequest&) { return RawReply{HttpReply("200 OK", c.setCookieLines, "")}; });
    WebRequestOptions options;
    options.url = server.Url("/");
    options.cookies = c.jar;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.newCookies, c.newCookies);
    EXPECT_EQ(options.cookies, c.jarAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyCookieTest,
    ::testing::Values(CookieCase{"TwoCookiesIntoEmptyJar", "",
                                 "set-cookie: A=1; path=/\r\nSet-Cookie: B=2\r\n", "A=1;B=2",
                                 "A=1;B=2;"},
                      CookieCase{"DeletedRemovesEntry", "A=1; C=3",
                                 "Set-Cookie: A=deleted; path=/\r\n", "A=deleted", "C=3;"},
                      CookieCase{"NoCookieOnlyLosesSpaces", "A=1; C=3", "", "", "A=1;C=3"},
                      CookieCase{"NewValueReplacesInPlace", "A=1;B=2;", "Set-Cookie: A=9\r\n",
                                 "A=9", "A=9;B=2;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebRequestWireTest, ProxyGetsAbsoluteUrlAndCredentialsAfterChallenge) {
    RawHttpServer proxy([](const RawRequest& request) {
        if (request.head.find("Proxy-Authorization:") == std::string::npos) {
            return RawReply{HttpReply("407 Proxy Authentication Required",
                                      "Proxy-Authenticate: Basic realm=\"test\"\r\n", "")};
        }
        return Answer("via proxy");
    });
    WebRequestOptions options;
    options.url = "http://origin.test/path?x=1";
    options.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    options.proxyUser = "user";
    options.proxyPassword = "p@ss";
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), "via proxy");
    const std::vector<RawRequest> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // WinHTTP under Wine names the default port in the absolute form; both mean the same.
    EXPECT_THAT(RequestLine(requests[1]),
                ::testing::AnyOf("GET http://origin.test/path?x=1 HTTP/1.1",
                                 "GET http://origin.test:80/path?x=1 HTTP/1.1"));
    const std::vector<std::string> lines = HeaderLines(requests[1]);
    EXPECT_THAT(lines, Contains("Host: origin.test"));
    // base64 of "user:p@ss"
    EXPECT_THAT(lines, Contains("Proxy-Authorization: Basic dXNlcjpwQHNz"));
    ASSERT_FALSE(RequestSetLines(requests[1]).empty());
    EXPECT_EQ(RequestSetLines(requests[1])[0], "Accept: */*");
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("Proxy-Connection")) << line;
    }
}

TEST_F(WebRequestWireTest, ProxyCredentialsNeedAProxy) {
    RawHttpServer server([](const RawRequest&) { return Answer("direct"); });
    WebRequestOptions options;
    options.url = server.Url("/d");
    options.proxyUser = "user";
    options.proxyPassword = "secret";
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(RequestLine(server.Requests()[0]), "GET /d HTTP/1.1");
    EXPECT_EQ(server.Requests()[0].head.find("Proxy-Authorization"), std::string::npos);
}

TEST_F(WebRequestWireTest, ReusedHandleStartsFromFreshOptions) {
    RawHttpServer server([](const RawRequest&) { return Answer("again"); });
    WebRequestHandle handle;
    ASSERT_TRUE(handle.IsValid());
    WebRequestOptions first;
    first.url = server.Url("/one");
    first.method = kHttpPost;
    first.body = "payload";
    first.requestObject = &handle;
    EXPECT_EQ(WebRequest(first).status, 200);
    WebRequestOptions second;
    second.url = server.Url("/two");
    second.requestObject = &handle;
    const WebReply reply = WebRequest(second);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), "again");
    const std::vector<RawRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(RequestLine(requests[1]), "GET /two HTTP/1.1");
    EXPECT_THAT(requests[1].body, IsEmpty());
    EXPECT_EQ(requests[1].head.find("Content-Length"), std::string::npos);
}

// A request that failed in the exchange: nothing of a reply, and the jar only loses its spaces.
void ExpectFailedExchange(const WebReply& reply, const WebRequestOptions& options) {
    EXPECT_THAT(reply.body, IsEmpty());
    EXPECT_EQ(reply.status, 0);
    EXPECT_THAT(reply.responseHeaders, IsEmpty());
    EXPECT_THAT(reply.newCookies, IsEmpty());
    EXPECT_EQ(options.cookies, "A=1;C=3");
}

struct BadPeerCase {
    const char* name;
    RawReply reply;
};

class BadPeerTest : public WebRequestWireTest, public ::testing::WithParamInterface<BadPeerCase> {};

TEST_P(BadPeerTest, GivesTheEmptyResultWithinTheTimeOut) {
    if (std::string_view(GetParam().name) == "CutMidHeaders" &&
        !test::ClientSeesCutHeaderBlocks()) {
        GTEST_SKIP()
            << "WinHTTP under Wine takes a header block cut short by the peer's close for a "
               "whole one, and its interface leaves no way to tell";
    }
    RawHttpServer server([](const RawRequest&) { return GetParam().reply; });
    WebRequestOptions options;
    options.url = server.Url("/bad");
    options.cookies = "A=1; C=3";
    options.timeoutSeconds = 1;
    const auto started = std::chrono::steady_clock::now();
    const WebReply reply = WebRequest(options);
    const auto took = std::chrono::steady_clock::now() - started;
    ExpectFailedExchange(reply, options);
    // One second of stall allowed, with room for a loaded machine; the point is that the call
    // does not hang.
    EXPECT_LT(took, std::chrono::seconds(6));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPeerTest,
    ::testing::Values(
        BadPeerCase{"NeverAnswers", RawReply{"", true}},
        BadPeerCase{
            "StallsAfterHeaders",
            RawReply{"HTTP/1.1 200 OK\r\nSet-Cookie: X=1\r\nContent-Length: 100\r\n\r\nab", true}},
        BadPeerCase{
            "CutMidBody",
            RawReply{"HTTP/1.1 200 OK\r\nSet-Cookie: X=1\r\nContent-Length: 100\r\n\r\nab", false}},
        BadPeerCase{"CutMidHeaders", RawReply{"HTTP/1.1 200 OK\r\nSet-Cook", false}},
        BadPeerCase{"NotHttp", RawReply{"SSH-2.0-OpenSSH\r\n", false}}),
    [](const auto& info) { return std::string(info.param.name); });

// A silent peer within its phase time-outs: the overall deadline, or the caller's stop request,
// ends the wait on every platform client (the WinHTTP one has no overall limit of its own).
TEST_F(WebRequestWireTest, DeadlineAndStopEndASilentPeer) {
    RawHttpServer server([](const RawRequest&) {
        return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab", true};
    });
    struct Case {
        const char* name;
        bool stop;
        WebErrorKind kind;
    };
    for (const Case& c : {Case{"deadline", false, WebErrorKind::kDeadline},
                          Case{"stop", true, WebErrorKind::kCancelled}}) {
        SCOPED_TRACE(c.name);
        if (c.stop && !test::ClientEndsAWaitingCallOnStop()) {
            continue;
        }
        std::stop_source stop;
        WebRequestOptions options;
        options.url = server.Url("/silent");
        options.timeoutSeconds = 60;
        options.deadlineSeconds = c.stop ? 60 : 1;
        options.stopToken = stop.get_token();
        std::thread stopper;
        if (c.stop) {
            stopper = std::thread([&stop] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                stop.request_stop();
            });
        }
        const auto started = std::chrono::steady_clock::now();
        const WebReply reply = WebRequest(options);
        const auto took = std::chrono::steady_clock::now() - started;
        if (stopper.joinable()) {
            stopper.join();
        }
        EXPECT_EQ(reply.error.kind, c.kind) << DescribeWebError(reply.error);
        EXPECT_THAT(reply.body, IsEmpty());
        // Far below the 60 s the phases would allow, with room for a loaded machine.
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}

// The client never follows a redirect itself: one to another port is refused above it, and the
// other server never sees the request.
TEST_F(WebRequestWireTest, RedirectToAnotherPortIsNeverFollowed) {
    RawHttpServer stranger([](const RawRequest&) { return Answer("taken"); });
    RawHttpServer server([&stranger](const RawRequest&) {
        return RawReply{HttpReply("302 Found", "Location: " + stranger.Url("/take") + "\r\n", "")};
    });
    WebRequestOptions options;
    options.url = server.Url("/start");
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.error.kind, WebErrorKind::kRedirectRefused) << DescribeWebError(reply.error);
    EXPECT_THAT(stranger.Requests(), IsEmpty());
}

TEST_F(WebRequestWireTest, ClosedPortGivesTheEmptyResult) {
    int port = 0;
    {
        RawHttpServer server([](const RawRequest&) { return Answer(""); });
        port = server.Port();
    }
    WebRequestOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    options.cookies = "A=1; C=3";
    options.timeoutSeconds = 2;
    ExpectFailedExchange(WebRequest(options), options);
}

TEST_F(WebRequestWireTest, MalformedUrlGivesTheEmptyResult) {
    WebRequestOptions options;
    options.url = "file:///etc/passwd";
    options.cookies = "A=1; C=3";
    ExpectFailedExchange(WebRequest(options), options);
    options.url = "not a url";
    ExpectFailedExchange(WebRequest(options), options);
}

constexpr std::size_t kCap = std::size_t{64} * 1024 * 1024;

struct SizeCase {
    const char* name;
    std::size_t bodySize;
    bool announceLength;
    bool accepted;
};

class ReplySizeTest : public WebRequestWireTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ReplySizeTest, BodiesAbove64MiBAreRefusedWithTheStatusKept) {
    const SizeCase& c = GetParam();
    RawHttpServer server([&](const RawRequest&) {
        std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (c.announceLength) {
            head += "Content-Length: " + std::to_string(c.bodySize) + "\r\n";
        }
        return RawReply{head + "\r\n" + std::string(c.bodySize, 'z')};
    });
    WebRequestOptions options;
    options.url = server.Url("/big");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body.size(), c.accepted ? c.bodySize : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplySizeTest,
                         ::testing::Values(SizeCase{"ExactlyTheCap", kCap, true, true},
                                           SizeCase{"AnnouncedAboveCap", kCap + 1, true, false},
                                           SizeCase{"StreamedAboveCap", kCap + 1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillorn
