#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillorn::testsupport {

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// One request as the fake service received it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;    // raw, as on the wire
    HeaderLines headers;  // in wire order
    std::string body;     // raw bytes

    // The header lines without those named (matched without regard to case), in order.
    HeaderLines HeadersWithout(std::initializer_list<std::string_view> names) const;
};

// Runs tools/fake-ocr-service on a free port of 127.0.0.1 with a request log in a temporary folder,
// for as long as this object lives.
class FakeServiceProcess {
public:
    // `arguments` are passed on (--api-key, --line, ...); port, log and the stdin watch are added.
    explicit FakeServiceProcess(std::vector<std::string> arguments = {});
    ~FakeServiceProcess();
    FakeServiceProcess(const FakeServiceProcess&) = delete;
    FakeServiceProcess& operator=(const FakeServiceProcess&) = delete;

    // Whether the service started and told its port.
    bool IsRunning() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"

    // Every service request so far, oldest first.
    std::vector<RecordedRequest> Requests() const;

    // Sends a JSON object to the control endpoint; true when the service accepted it.
    bool Configure(const std::string& json) const;

private:
    void Stop();

    pid_t m_pid = -1;
    int m_stdinFd = -1;
    int m_stdoutFd = -1;
    int m_port = 0;
    std::string m_folder;
    std::string m_logPath;
};

}  // namespace quillorn::testsupport
