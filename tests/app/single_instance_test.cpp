#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app/instance_claim.h"
#include "app/instance_socket.h"
#include "support/temp_dir.h"

namespace quillorn {
namespace {

using Arguments = std::vector<std::string>;

// A private runtime folder and display of the test's own, so the socket is the test's alone.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(m_dir.path().c_str(), 0700), 0);
        m_savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1); }

    // Hands over from another thread while the event loop serves the instance.
    HandOverResult HandOverServed(const std::filesystem::path& socket, const Arguments& arguments) {
        auto sent =
            std::async(std::launch::async, [&] { return HandOverToInstance(socket, arguments); });
        while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QTest::qWait(5);
        }
        return sent.get();
    }

    test::TempDir m_dir;
    std::string m_savedRuntime;
};

TEST_F(SingleInstanceTest, SocketLiesInAFolderOfTheUsersOwn) {
    const std::filesystem::path socket = InstanceSocketPath();
    ASSERT_FALSE(socket.empty());
    EXPECT_EQ(socket.parent_path(), m_dir.path() / "quillorn");
    struct stat folder {};
    ASSERT_EQ(::lstat(socket.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700U);

    // A folder others may enter is not used.
    ASSERT_EQ(::chmod(socket.parent_path().c_str(), 0755), 0);
    EXPECT_TRUE(InstanceSocketPath().empty());
}

TEST_F(SingleInstanceTest, LaterStartHandsItsArgumentsToTheRunningOne) {
    const Arguments first = {"--capture", "--engine", "paddle"};
    InstanceClaim claim = ClaimInstance(first);
    ASSERT_FALSE(claim.exitCode.has_value());
    ASSERT_TRUE(claim.lock.held());
    SingleInstance instance(claim.socketPath, std::move(claim.lock));
    ASSERT_TRUE(instance.Listen());
    QSignalSpy received(&instance, &SingleInstance::requestReceived);

    const Arguments second = {"--", "/tmp/a file\nwith a line break.png", ""};
    EXPECT_EQ(HandOverServed(claim.socketPath, second), HandOverResult::kDelivered);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<Arguments>(), second);

    // A later start finds the instance through the same claim, and ends with success.
    auto later = std::async(std::launch::async, [] { return ClaimInstance({}); });
    while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QTest::qWait(5);
    }
    const InstanceClaim handedOver = later.get();
    EXPECT_EQ(handedOver.exitCode, 0);
    EXPECT_FALSE(handedOver.lock.held());
    EXPECT_EQ(received.count(), 2);
}

TEST_F(SingleInstanceTest, SocketOfAnInstanceThatDiedIsTakenOver) {
    const std::filesystem::path socket = InstanceSocketPath();
    // What a killed instance leaves: a socket file nobody listens on, and no lock.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    EXPECT_EQ(HandOverToInstance(socket, {}), HandOverResult::kNoInstance);

    InstanceClaim claim = ClaimInstance({});
    ASSERT_TRUE(claim.lock.held());
    SingleInstance instance(claim.socketPath, std::move(claim.lock));
    ASSERT_TRUE(instance.Listen());
    struct stat status {};
    ASSERT_EQ(::stat(socket.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0U) << "the socket is the owner's alone";
    EXPECT_EQ(HandOverServed(socket, {"--capture"}), HandOverResult::kDelivered);
}

TEST_F(SingleInstanceTest, SecondLockOnTheSameSocketIsRefused) {
    const std::filesystem::path socket = InstanceSocketPath();
    InstanceLock first;
    InstanceLock second;
    ASSERT_TRUE(TryLockInstance(socket, first));
    EXPECT_FALSE(TryLockInstance(socket, second));
    first = InstanceLock();
    EXPECT_TRUE(TryLockInstance(socket, second));
}

TEST_F(SingleInstanceTest, BrokenRequestsAreDroppedAndTheInstanceGoesOn) {
    InstanceClaim claim = ClaimInstance({});
    ASSERT_TRUE(claim.lock.held());
    SingleInstance instance(claim.socketPath, std::move(claim.lock));
    ASSERT_TRUE(instance.Listen());
    QSignalSpy received(&instance, &SingleInstance::requestReceived);

    const auto sendRaw = [&](const std::string& bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", claim.socketPath.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return fd;
    };
    // A length beyond the limit, and a peer that sends half a request and goes away.
    const int oversized = sendRaw(std::string("\xff\xff\xff\x7f", 4));
    const int cut = sendRaw(EncodeInstanceMessage({"--capture"}).substr(0, 6));
    QTest::qWait(100);
    ::close(oversized);
    ::close(cut);
    QTest::qWait(50);
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(HandOverServed(claim.socketPath, {"--capture"}), HandOverResult::kDelivered);
    EXPECT_EQ(received.count(), 1);
}

TEST(InstanceMessage, ArgumentsRoundTripAndCutBodiesGiveNothing) {
    const Arguments arguments = {"--capture", "", "名字 with spaces"};
    const std::string message = EncodeInstanceMessage(arguments);
    ASSERT_GE(message.size(), 4U);
    const std::uint32_t length =
        static_cast<std::uint8_t>(message[0]) | static_cast<std::uint8_t>(message[1]) << 8;
    EXPECT_EQ(length, message.size() - 4);
    EXPECT_EQ(DecodeInstanceMessage(std::string_view(message).substr(4)), arguments);
    EXPECT_TRUE(
        DecodeInstanceMessage(std::string_view(message).substr(4, message.size() - 5)).empty());
}

}  // namespace
}  // namespace quillorn
