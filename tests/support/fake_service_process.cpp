#include "fake_service_process.h"

#include "request_decoding.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "codec/ascii.h"

extern char** environ;

namespace quillorn::testsupport {

namespace {

constexpr int kStartMilliseconds = 20000;

// The first stdout line, "listening on PORT"; 0 when it does not come in time.
int ReadPort(int fd) {
    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMilliseconds);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[128];
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            return 0;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    constexpr std::string_view kPrefix = "listening on ";
    if (line.rfind(kPrefix, 0) != 0) {
        return 0;
    }
    return std::atoi(line.c_str() + kPrefix.size());
}

}  // namespace

HeaderLines RecordedRequest::HeadersWithout(std::initializer_list<std::string_view> names) const {
    HeaderLines kept;
    for (const auto& header : headers) {
        bool drop = false;
        for (const std::string_view name : names) {
            drop = drop || EqualsIgnoringAsciiCase(header.first, name);
        }
        if (!drop) {
            kept.push_back(header);
        }
    }
    return kept;
}

FakeServiceProcess::FakeServiceProcess(std::vector<std::string> arguments) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillorn-fake-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    m_folder = pattern;
    m_logPath = m_folder + "/requests.jsonl";

    std::vector<std::string> all = {QUILLORN_FAKE_OCR_SERVICE, "--port", "0", "--log", m_logPath,
                                    "--exit-on-stdin-eof"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_stdinFd = input[1];
    m_stdoutFd = output[0];
    if (rc != 0) {
        m_pid = -1;
        return;
    }
    m_port = ReadPort(m_stdoutFd);
}

FakeServiceProcess::~FakeServiceProcess() {
    Stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

void FakeServiceProcess::Stop() {
    if (m_stdinFd >= 0) {
        ::close(m_stdinFd);
        m_stdinFd = -1;
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_stdoutFd >= 0) {
        ::close(m_stdoutFd);
        m_stdoutFd = -1;
    }
    m_port = 0;
}

std::string FakeServiceProcess::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<RecordedRequest> FakeServiceProcess::Requests() const {
    std::vector<RecordedRequest> requests;
    std::ifstream log(m_logPath, std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_object()) {
            continue;
        }
        RecordedRequest request;
        request.method = entry.value("method", "");
        request.path = entry.value("path", "");
        request.query = entry.value("query", "");
        for (const auto& header : entry.value("headers", nlohmann::json::array())) {
            if (header.is_array() && header.size() == 2 && header[0].is_string() &&
                header[1].is_string()) {
                request.headers.emplace_back(header[0].get<std::string>(),
                                             header[1].get<std::string>());
            }
        }
        request.body = DecodeBase64(entry.value("body_base64", "")).value_or(std::string());
        requests.push_back(std::move(request));
    }
    return requests;
}

bool FakeServiceProcess::Configure(const std::string& json) const {
    if (!IsRunning()) {
        return false;
    }
    httplib::Client client("127.0.0.1", m_port);
    const auto reply = client.Post("/__fake/config", json, "application/json");
    return reply && reply->status == 200;
}

}  // namespace quillorn::testsupport
