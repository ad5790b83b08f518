// One program per user and data root: a second program hands its files and links to the
// first, over a socket only the same user reaches.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "shell/single_instance.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return address;
}

// The first program's side, as its main loop would run it: one hand-over, waited for.
std::thread AwaitHandOver(SingleInstance& first, std::optional<CommandLineItems>& received) {
    return std::thread([&first, &received] {
        for (int i = 0; i < 200 && !received; ++i) {
            received = first.AcceptHandOver();
            if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

class SingleInstanceTest : public ::testing::Test {
protected:
    std::string Channel() const { return (m_root.path() / "channel").string(); }
    zq::test::TempDataRoot m_root;
};

TEST_F(SingleInstanceTest, TheSecondProgramHandsItsFilesAndLinksToTheFirst) {
    SingleInstance first(Channel());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    ASSERT_GE(first.ListenFd(), 0);
    std::optional<CommandLineItems> received;
    std::thread listener = AwaitHandOver(first, received);
    SingleInstance second(Channel());
    const CommandLineItems items{{"/models/a b.stl", "/models/ü.zq3"}, {"zqstudio://open?id=7"}};
    EXPECT_EQ(second.Start(items), SingleInstance::Role::kHandedOver);
    listener.join();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->files, items.files);
    EXPECT_EQ(received->urls, items.urls);
    EXPECT_EQ(second.ListenFd(), -1);
}

TEST_F(SingleInstanceTest, AProgramStartedWithoutFilesHandsOverNothingAndTheFirstComesForward) {
    SingleInstance first(Channel());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    std::optional<CommandLineItems> received;
    std::thread listener = AwaitHandOver(first, received);
    SingleInstance second(Channel());
    EXPECT_EQ(second.Start({}), SingleInstance::Role::kHandedOver);
    listener.join();
    ASSERT_TRUE(received.has_value());
    EXPECT_TRUE(received->files.empty());
    EXPECT_TRUE(received->urls.empty());
}

TEST_F(SingleInstanceTest, ASocketLeftByAProgramThatEndedIsTakenOver) {
    {
        SingleInstance ended(Channel());
        ASSERT_EQ(ended.Start({}), SingleInstance::Role::kFirst);
    }
    // A crashed program leaves its socket file behind; the lock went with the process.
    const std::string socketPath = Channel() + ".sock";
    const sockaddr_un address = UnixAddress(socketPath);
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_TRUE(fs::exists(socketPath));
    SingleInstance next(Channel());
    EXPECT_EQ(next.Start({{"/m.stl"}, {}}), SingleInstance::Role::kFirst);
}

TEST_F(SingleInstanceTest, MalformedHandOversAreRefused) {
    SingleInstance first(Channel());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    for (const std::string message :
         {std::string("x/etc/passwd\0", 13), std::string("f/no/end"), std::string("f\0", 2)}) {
        const sockaddr_un address = UnixAddress(Channel() + ".sock");
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
        shutdown(fd, SHUT_WR);
        std::optional<CommandLineItems> received;
        for (int i = 0; i < 200; ++i) {
            received = first.AcceptHandOver();
            if (received || errno != EAGAIN) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(received.has_value()) << message;
        char answer = 0;
        EXPECT_NE(recv(fd, &answer, 1, 0), 1) << "no acknowledgement for " << message;
        close(fd);
    }
}

TEST(SingleInstanceChannel, DataRootsGetChannelsOfTheirOwn) {
    const std::string a = SingleInstance::ChannelPathFor("/home/u/.local/share");
    const std::string b = SingleInstance::ChannelPathFor("/srv/other");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, SingleInstance::ChannelPathFor("/home/u/.local/share"));
    EXPECT_LT(a.size() + 5, sizeof(sockaddr_un::sun_path));
}

}  // namespace
