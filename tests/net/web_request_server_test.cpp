// WebRequest against a real HTTP and HTTPS server (cpp-httplib) on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "net/web_request.h"
#include "net_test_environment.h"
#include "test_certificate.h"

namespace quillorn {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string Text(const ByteBuffer& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs a configured server on a free loopback port for the lifetime of the object.
class RunningServer {
public:
    RunningServer(std::unique_ptr<httplib::Server> server, std::string scheme)
        : m_server(std::move(server)), m_scheme(std::move(scheme)) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) {
            std::this_thread::yield();
        }
    }
    ~RunningServer() {
        m_server->stop();
        m_thread.join();
    }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return m_scheme + "://" + host + ":" + std::to_string(m_port) + path;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    int m_port = 0;
    std::thread m_thread;
};

void AddRoutes(httplib::Server& server) {
    server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.body, "application/octet-stream");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("{\"error\":\"not here\"}", "application/json");
    });
    server.Get("/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new", 302);
        response.set_content("moved", "text/plain");
    });
    server.Get("/new", [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Final", "yes");
        response.set_content("arrived " + request.get_header_value("Referer"), "text/plain");
    });
}

class WebRequestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        auto server = std::make_unique<httplib::Server>();
        AddRoutes(*server);
        m_server = std::make_unique<RunningServer>(std::move(server), "http");
    }
    std::unique_ptr<RunningServer> m_server;
};

TEST_F(WebRequestServerTest, EchoesTextAndBinaryBodies) {
    WebRequestOptions text;
    text.url = m_server->Url("/echo");
    text.method = kHttpPost;
    text.body = "image=abc%2B%2F&x=\xB0\xA1";
    EXPECT_EQ(Text(WebRequest(text).body), text.body);

    WebRequestOptions bytes;
    bytes.url = m_server->Url("/echo");
    bytes.method = kHttpPost;
    for (int i = 0; i < 256; ++i) {
        bytes.bodyBytes.push_back(static_cast<std::uint8_t>(i));
    }
    const WebReply reply = WebRequest(bytes);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, bytes.bodyBytes);
}

TEST_F(WebRequestServerTest, ErrorStatusKeepsItsBody) {
    WebRequestOptions options;
    options.url = m_server->Url("/missing");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(Text(reply.body), "{\"error\":\"not here\"}");
    EXPECT_THAT(reply.responseHeaders, HasSubstr("Content-Type: application/json"));
}

TEST_F(WebRequestServerTest, FollowsRedirectsAndReportsTheFinalReply) {
    WebRequestOptions options;
    options.url = m_server->Url("/old");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    // The Referer default stays the URL first asked for.
    EXPECT_EQ(Text(reply.body), "arrived " + options.url);
    EXPECT_THAT(reply.responseHeaders, HasSubstr("X-Final: yes"));
    EXPECT_THAT(reply.responseHeaders, ::testing::Not(HasSubstr("Location")));
}

TEST_F(WebRequestServerTest, NoRedirectReturnsTheRedirectItself) {
    WebRequestOptions options;
    options.url = m_server->Url("/old");
    options.noRedirect = true;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(Text(reply.body), "moved");
    EXPECT_THAT(reply.responseHeaders, HasSubstr("Location: /new"));
}

// Two servers on two ports; the first redirects as each case says, the second counts whatever
// reaches it. The second one stands for a stranger: nothing may ever arrive there.
class RedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        auto stranger = std::make_unique<httplib::Server>();
        stranger->set_pre_routing_handler([this](const httplib::Request&, httplib::Response& r) {
            ++m_strangerHits;
            r.set_content("stranger", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        m_stranger = std::make_unique<RunningServer>(std::move(stranger), "http");

        auto origin = std::make_unique<httplib::Server>();
        // A route handler, not a pre-routing one: only route handlers see the request body.
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            m_lastBody = request.body;
            if (request.path == "/final") {
                response.set_content("arrived " + request.method, "text/plain");
            } else if (request.path == "/loop") {
                response.set_redirect("/loop", 302);
            } else {
                response.status = std::stoi(request.get_param_value("status"));
                response.set_header("Location", request.get_param_value("to"));
                response.set_content("redirect body", "text/plain");
            }
        };
        origin->Get("/.*", answer);
        origin->Post("/.*", answer);
        m_origin = std::make_unique<RunningServer>(std::move(origin), "http");
    }

    // The origin's address that answers with `status` and Location `to`.
    std::string RedirectUrl(int status, const std::string& to) const {
        return m_origin->Url("/go?client_secret=S3CR3T&status=" + std::to_string(status) +
                             "&to=" + httplib::detail::encode_query_param(to));
    }

    std::unique_ptr<RunningServer> m_origin;
    std::unique_ptr<RunningServer> m_stranger;
    std::atomic<int> m_strangerHits{0};
    std::string m_lastBody;
};

TEST_F(RedirectTest, SameOriginIsFollowed) {
    const std::string cases[] = {"/final", "final", m_origin->Url("/final"),
                                 "//" + m_origin->Url("/final").substr(7)};
    for (const std::string& to : cases) {
        WebRequestOptions options;
        options.url = RedirectUrl(302, to);
        const WebReply reply = WebRequest(options);
        EXPECT_EQ(reply.status, 200) << to;
        EXPECT_EQ(Text(reply.body), "arrived GET") << to;
        EXPECT_FALSE(reply.error.failed()) << to;
    }
}

TEST_F(RedirectTest, AnotherHostPortOrSchemeIsRefusedAndNamed) {
    struct Case {
        std::string to;
        std::string named;
    };
    const Case cases[] = {
        {m_stranger->Url("/take"), "redirect to " + m_stranger->Url("") + " refused"},
        {m_origin->Url("/final", "localhost"), "http://localhost:"},
        {"https://" + m_origin->Url("/final").substr(7), "https://127.0.0.1:"},
        {"ftp://127.0.0.1/file", "an unusable address"},
    };
    for (const Case& c : cases) {
        for (const int status : {301, 302, 303, 307, 308}) {
            WebRequestOptions options;
            options.url = RedirectUrl(status, c.to);
            options.method = kHttpPost;
            options.body = "image=abc";
            const WebReply reply = WebRequest(options);
            EXPECT_EQ(reply.error.kind, WebErrorKind::kRedirectRefused) << c.to << " " << status;
            EXPECT_THAT(reply.error.message, HasSubstr(c.named)) << c.to;
            EXPECT_THAT(reply.error.message, ::testing::Not(HasSubstr("S3CR3T")));
            EXPECT_EQ(reply.status, status);
            EXPECT_THAT(reply.body, IsEmpty()) << "the redirect's body is no reply";
        }
    }
    EXPECT_EQ(m_strangerHits.load(), 0);
}

TEST_F(RedirectTest, MethodAndBodyFollowTheStatus) {
    struct Case {
        int status;
        std::string method;
        std::string body;
    };
    const Case cases[] = {{301, "GET", ""},
                          {302, "GET", ""},
                          {303, "GET", ""},
                          {307, "POST", "image=abc"},
                          {308, "POST", "image=abc"}};
    for (const Case& c : cases) {
        WebRequestOptions options;
        options.url = RedirectUrl(c.status, "/final");
        options.method = kHttpPost;
        options.body = "image=abc";
        const WebReply reply = WebRequest(options);
        EXPECT_EQ(Text(reply.body), "arrived " + c.method) << c.status;
        EXPECT_EQ(m_lastBody, c.body) << c.status;
    }
}

TEST_F(RedirectTest, EndlessRedirectsEnd) {
    WebRequestOptions options;
    options.url = m_origin->Url("/loop");
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.error.kind, WebErrorKind::kRedirectRefused);
    EXPECT_THAT(reply.error.message, HasSubstr("redirects"));
}

TEST_F(RedirectTest, NoRedirectStillReturnsAForeignRedirectAsItIs) {
    WebRequestOptions options;
    options.url = RedirectUrl(302, m_stranger->Url("/take"));
    options.noRedirect = true;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(Text(reply.body), "redirect body");
    EXPECT_EQ(m_strangerHits.load(), 0);
}

// A server that sends a few bytes every 100 ms for as long as the client listens: no stall
// limit ever trips.
class TrickleTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        auto server = std::make_unique<httplib::Server>();
        server->Post("/slow", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/json", [this](std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return !m_stopping.load() && sink.write("    ", 4);
                });
        });
        m_server = std::make_unique<RunningServer>(std::move(server), "http");
    }
    void TearDown() override {
        m_stopping = true;
        m_server.reset();
    }

    std::atomic<bool> m_stopping{false};
    std::unique_ptr<RunningServer> m_server;
};

TEST_F(TrickleTest, OverallDeadlineEndsATricklingReply) {
    WebRequestOptions options;
    options.url = m_server->Url("/slow");
    options.method = kHttpPost;
    options.timeoutSeconds = 1;
    options.deadlineSeconds = 2;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.error.kind, WebErrorKind::kDeadline) << DescribeWebError(reply.error);
    EXPECT_THAT(reply.body, IsEmpty());
}

TEST_F(TrickleTest, StopRequestEndsTheWait) {
    std::stop_source stop;
    WebRequestOptions options;
    options.url = m_server->Url("/slow");
    options.method = kHttpPost;
    options.stopToken = stop.get_token();
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.error.kind, WebErrorKind::kCancelled) << DescribeWebError(reply.error);
    EXPECT_THAT(reply.body, IsEmpty());
}

class WebRequestTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillorn-net-tls-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
        m_certificate = test::MakeTestCertificate(m_directory);
        auto server = std::make_unique<httplib::SSLServer>(m_certificate.certificatePath.c_str(),
                                                           m_certificate.privateKeyPath.c_str());
        ASSERT_TRUE(server->is_valid());
        server->Get("/secure", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secret page", "text/plain");
        });
        server->Get("/down", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(m_server->Url("/secure").replace(0, 5, "http"), 302);
        });
        m_server = std::make_unique<RunningServer>(std::move(server), "https");
    }
    void TearDown() override {
        m_server.reset();
        std::filesystem::remove_all(m_directory);
    }

    std::string m_directory;
    test::TestCertificate m_certificate;
    std::unique_ptr<RunningServer> m_server;
};

TEST_F(WebRequestTlsTest, RedirectToPlainHttpIsRefused) {
    WebRequestOptions options;
    options.url = m_server->Url("/down?access_token=T0K3N");
    options.caFile = m_certificate.certificatePath;
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.error.kind, WebErrorKind::kRedirectRefused);
    EXPECT_THAT(reply.error.message, HasSubstr("http://127.0.0.1:"));
    EXPECT_THAT(reply.body, IsEmpty());
}

TEST_F(WebRequestTlsTest, UnknownCertificateIsRejected) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure");
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_THAT(reply.body, IsEmpty());
    EXPECT_EQ(reply.status, 0);
    EXPECT_THAT(reply.responseHeaders, IsEmpty());
}

TEST_F(WebRequestTlsTest, CertificateFromCaFileIsTrusted) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure");
    options.caFile = m_certificate.certificatePath;
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(Text(reply.body), "secret page");
}

TEST_F(WebRequestTlsTest, HostNameMustMatchEvenWithCaFile) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure", "localhost");
    options.caFile = m_certificate.certificatePath;
    options.timeoutSeconds = 5;
    const WebReply reply = WebRequest(options);
    EXPECT_EQ(reply.status, 0);
    EXPECT_THAT(reply.body, IsEmpty());
}

TEST_F(WebRequestTlsTest, UnreadableCaFileAddsNothing) {
    WebRequestOptions options;
    options.url = m_server->Url("/secure");
    options.caFile = m_directory + "/no-such-file.pem";
    options.timeoutSeconds = 5;
    EXPECT_EQ(WebRequest(options).status, 0);
}

}  // namespace
}  // namespace quillorn
