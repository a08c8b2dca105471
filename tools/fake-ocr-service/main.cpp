// fake-ocr-service: a local stand-in for the two online OCR services, for tests and for trying the
// program without keys or network. It listens on 127.0.0.1 only.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "fake_ocr_service.h"
#include "recording_server.h"

namespace {

constexpr const char* kUsage =
    "usage: fake-ocr-service [--port N] [--api-key KEY] [--secret-key KEY] [--line TEXT]...\n"
    "                        [--token TOKEN]... [--log FILE] [--mode "
    "normal|slow|cut|non_json|http500|huge|truncated]\n"
    "                        [--delay-ms N] [--huge-bytes N] [--huge-chunked]\n"
    "                        [--paddle-raw-utf8] [--expire-tokens]\n"
    "                        [--exit-on-stdin-eof]\n";

bool ParseInt(std::string_view text, int low, int high, int& out) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using quillorn::fake::FakeSettings;
    FakeSettings settings;
    int port = 0;
    bool exitOnStdinEof = false;
    bool linesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        auto value = [&]() -> std::string { return argv[++i]; };
        bool ok = true;
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--exit-on-stdin-eof") {
            exitOnStdinEof = true;
        } else if (option == "--paddle-raw-utf8") {
            settings.paddleRawUtf8 = true;
        } else if (option == "--expire-tokens") {
            settings.expireTokens = true;
        } else if (option == "--huge-chunked") {
            settings.hugeChunked = true;
        } else if (!hasValue) {
            ok = false;
        } else if (option == "--port") {
            ok = ParseInt(value(), 0, 65535, port);
        } else if (option == "--api-key") {
            settings.apiKey = value();
        } else if (option == "--secret-key") {
            settings.secretKey = value();
        } else if (option == "--line") {
            settings.lines.push_back(value());
            linesGiven = true;
        } else if (option == "--token") {
            settings.tokens.push_back(value());
        } else if (option == "--log") {
            settings.logPath = value();
        } else if (option == "--delay-ms") {
            ok = ParseInt(value(), 0, 600000, settings.delayMs);
        } else if (option == "--huge-bytes") {
            int bytes = 0;
            ok = ParseInt(value(), 0, 999'999'999, bytes);
            settings.hugeBytes = static_cast<std::size_t>(bytes);
        } else if (option == "--mode") {
            const auto mode = quillorn::fake::ModeFromName(value());
            ok = mode.has_value();
            settings.mode = mode.value_or(settings.mode);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "fake-ocr-service: bad option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (!linesGiven) {
        settings.lines = {"第一行文字", "Second line 2"};
    }

    std::signal(SIGPIPE, SIG_IGN);
    quillorn::fake::FakeOcrService service(settings);
    if (!service.LogOpen()) {
        std::fprintf(stderr, "fake-ocr-service: cannot open the log %s\n",
                     settings.logPath.c_str());
        return 1;
    }
    quillorn::fake::RecordingServer server;
    server.set_payload_max_length(64 * 1024 * 1024);
    service.Install(server);
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "fake-ocr-service: cannot listen on 127.0.0.1\n");
        return 1;
    }
    // Tests read this first line to learn the port picked for them.
    std::printf("listening on %d\n", port);
    std::fflush(stdout);

    if (exitOnStdinEof) {
        // The parent holds our stdin; when it goes away, so do we, even if it never killed us.
        std::thread([] {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
            }
            std::_Exit(0);
        }).detach();
    }
    server.listen_after_bind();
    return 0;
}
