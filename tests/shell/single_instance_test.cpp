// One program per user and data root: a second program hands its files and links to the
// first, over a socket only the same user reaches. The first reads hand-overs on a thread of
// its own, each with one deadline for its whole record, measured on the test's clock.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/single_instance.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Event = SingleInstance::Event;

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return address;
}

// A clock that moves only when the test moves it.
struct TestClock {
    std::atomic<int64_t> ms{0};
    SingleInstance::Clock Get() {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load())); };
    }
};

// What the serving thread delivered and saw, for the test to wait on.
class Served {
public:
    SingleInstance::Delivery Delivery() {
        return [this](CommandLineItems items) {
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(items));
        };
    }
    SingleInstance::Observer Observer() {
        return [this](Event event) {
            {
                std::lock_guard lock(m_mutex);
                m_events.push_back(event);
            }
            m_changed.notify_all();
        };
    }
    // Waits until `event` has been seen `count` times; false when it never comes.
    bool WaitFor(Event event, size_t count = 1) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] {
            return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event)) >= count;
        });
    }
    std::vector<CommandLineItems> Items() {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    std::vector<Event> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CommandLineItems> m_items;
    std::vector<Event> m_events;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    std::string Channel() const { return (m_root.path() / "channel").string(); }
    // A client of the running program's socket, as any process of the user could open.
    int Connect() const {
        const sockaddr_un address = UnixAddress(Channel() + ".sock");
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    static void Send(int fd, const std::string& bytes) {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // The running program's answer: '1' for a taken hand-over, 0 when it closed without one.
    static char Answer(int fd) {
        char answer = 0;
        return recv(fd, &answer, 1, 0) == 1 ? answer : 0;
    }
    zq::test::TempDataRoot m_root;
    // Outlives the test's own programs, whose serving threads report to it until they stop.
    Served served;
};

TEST_F(SingleInstanceTest, TheSecondProgramHandsItsFilesAndLinksToTheFirst) {
    SingleInstance first(Channel());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    ASSERT_GE(first.ListenFd(), 0);
    first.Serve(served.Delivery(), served.Observer());
    SingleInstance second(Channel());
    const CommandLineItems items{{"/models/a b.stl", "/models/ü.zq3"}, {"zqstudio://open?id=7"}};
    EXPECT_EQ(second.Start(items), SingleInstance::Role::kHandedOver);
    ASSERT_TRUE(served.WaitFor(Event::kDelivered));
    ASSERT_EQ(served.Items().size(), 1u);
    EXPECT_EQ(served.Items()[0].files, items.files);
    EXPECT_EQ(served.Items()[0].urls, items.urls);
    EXPECT_EQ(second.ListenFd(), -1);
}

TEST_F(SingleInstanceTest, AProgramStartedWithoutFilesHandsOverNothingAndTheFirstComesForward) {
    SingleInstance first(Channel());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    SingleInstance second(Channel());
    EXPECT_EQ(second.Start({}), SingleInstance::Role::kHandedOver);
    ASSERT_TRUE(served.WaitFor(Event::kDelivered));
    ASSERT_EQ(served.Items().size(), 1u);
    EXPECT_TRUE(served.Items()[0].files.empty());
    EXPECT_TRUE(served.Items()[0].urls.empty());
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

TEST_F(SingleInstanceTest, MalformedHandOversAreRefusedWithoutAnAcknowledgement) {
    SingleInstance first(Channel());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    const std::vector<std::string> messages = {std::string("x/etc/passwd\0", 13), std::string("f/no/end"),
                                               std::string("f\0", 2), std::string("fa\0u", 4),
                                               'f' + std::string((1 << 20) + 10, 'a') + '\0'};
    for (size_t i = 0; i < messages.size(); ++i) {
        const int fd = Connect();
        // The oversized one is cut off while it is being sent.
        send(fd, messages[i].data(), messages[i].size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(Answer(fd), 0) << "acknowledged message " << i;
        close(fd);
        EXPECT_TRUE(served.WaitFor(Event::kMalformed, i + 1)) << i;
    }
    EXPECT_TRUE(served.Items().empty());
}

// The old way gave every read two seconds: a client that sent a byte now and then kept the
// reader waiting for as long as it liked. Now the record has one deadline from the moment
// its connection was taken.
TEST_F(SingleInstanceTest, ATricklingClientIsCutOffAtTheDeadlineOfTheWholeRecord) {
    TestClock clock;
    SingleInstance first(Channel(), clock.Get());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    const int fd = Connect();
    ASSERT_TRUE(served.WaitFor(Event::kAccepted));
    const int64_t step = SingleInstance::kHandOverDeadline.count() * 3 / 4;
    Send(fd, "f");
    clock.ms += step;
    Send(fd, "/a");
    clock.ms += step;  // each pause is shorter than the deadline, both together are not
    Send(fd, std::string("\0", 1));
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(Answer(fd), 0);
    close(fd);
    EXPECT_TRUE(served.WaitFor(Event::kTimedOut));
    EXPECT_TRUE(served.Items().empty());
}

TEST_F(SingleInstanceTest, ARecordThatArrivesWithinTheDeadlineIsTakenWhateverItsPace) {
    TestClock clock;
    SingleInstance first(Channel(), clock.Get());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    const int fd = Connect();
    ASSERT_TRUE(served.WaitFor(Event::kAccepted));
    const std::string record("f/m.stl\0", 8);
    for (char byte : record) {
        Send(fd, std::string(1, byte));
        clock.ms += SingleInstance::kHandOverDeadline.count() / 10;
    }
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(Answer(fd), '1');
    close(fd);
    ASSERT_TRUE(served.WaitFor(Event::kDelivered));
    ASSERT_EQ(served.Items().size(), 1u);
    EXPECT_EQ(served.Items()[0].files, std::vector<std::string>{"/m.stl"});
}

TEST_F(SingleInstanceTest, ASilentClientIsDroppedWhenItsTimeIsUp) {
    TestClock clock;
    SingleInstance first(Channel(), clock.Get());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    const int fd = Connect();
    ASSERT_TRUE(served.WaitFor(Event::kAccepted));
    clock.ms += SingleInstance::kHandOverDeadline.count();
    first.Wake();
    EXPECT_EQ(Answer(fd), 0);
    close(fd);
    EXPECT_TRUE(served.WaitFor(Event::kTimedOut));
}

TEST_F(SingleInstanceTest, ASlowClientDoesNotHoldUpTheNextProgram) {
    TestClock clock;
    SingleInstance first(Channel(), clock.Get());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    const int slow = Connect();
    Send(slow, "f/half");
    ASSERT_TRUE(served.WaitFor(Event::kAccepted));
    SingleInstance second(Channel());
    EXPECT_EQ(second.Start({{"/next.stl"}, {}}), SingleInstance::Role::kHandedOver);
    ASSERT_TRUE(served.WaitFor(Event::kDelivered));
    EXPECT_EQ(served.Items()[0].files, std::vector<std::string>{"/next.stl"});
    const auto events = served.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), Event::kTimedOut), 0);
    close(slow);
}

TEST_F(SingleInstanceTest, ClientsBeyondTheOpenLimitWaitUntilOthersAreDone) {
    TestClock clock;
    SingleInstance first(Channel(), clock.Get());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    std::vector<int> silent;
    for (size_t i = 0; i < SingleInstance::kMaxOpenHandOvers; ++i) silent.push_back(Connect());
    ASSERT_TRUE(served.WaitFor(Event::kAccepted, SingleInstance::kMaxOpenHandOvers));
    const int waiting = Connect();
    Send(waiting, std::string("f/late.stl\0", 11));
    shutdown(waiting, SHUT_WR);
    // The silent ones run out of time; only then is the waiting one read, on a deadline of its own.
    clock.ms += SingleInstance::kHandOverDeadline.count();
    first.Wake();
    EXPECT_EQ(Answer(waiting), '1');
    ASSERT_TRUE(served.WaitFor(Event::kDelivered));
    const auto events = served.Events();
    const auto delivered = std::find(events.begin(), events.end(), Event::kDelivered);
    EXPECT_EQ(std::count(events.begin(), delivered, Event::kTimedOut),
              static_cast<std::ptrdiff_t>(SingleInstance::kMaxOpenHandOvers));
    for (int fd : silent) {
        EXPECT_EQ(Answer(fd), 0);
        close(fd);
    }
    close(waiting);
}

// All the clients are already queued when the thread first looks: one wake must not take
// more of them than the limit.
TEST_F(SingleInstanceTest, ABurstBeyondTheOpenLimitIsTakenOnlyUpToTheLimit) {
    TestClock clock;
    SingleInstance first(Channel(), clock.Get());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    std::vector<int> silent;
    for (size_t i = 0; i < SingleInstance::kMaxOpenHandOvers; ++i) silent.push_back(Connect());
    const int waiting = Connect();
    Send(waiting, std::string("f/late.stl\0", 11));
    shutdown(waiting, SHUT_WR);
    first.Serve(served.Delivery(), served.Observer());
    ASSERT_TRUE(served.WaitFor(Event::kAccepted, SingleInstance::kMaxOpenHandOvers));
    clock.ms += SingleInstance::kHandOverDeadline.count();
    first.Wake();
    EXPECT_EQ(Answer(waiting), '1');
    ASSERT_TRUE(served.WaitFor(Event::kDelivered));
    const auto events = served.Events();
    const auto firstTimeOut = std::find(events.begin(), events.end(), Event::kTimedOut);
    EXPECT_EQ(std::count(events.begin(), firstTimeOut, Event::kAccepted),
              static_cast<std::ptrdiff_t>(SingleInstance::kMaxOpenHandOvers));
    EXPECT_EQ(std::count(events.begin(), events.end(), Event::kAccepted),
              static_cast<std::ptrdiff_t>(SingleInstance::kMaxOpenHandOvers + 1));
    ASSERT_EQ(served.Items().size(), 1u);
    EXPECT_EQ(served.Items()[0].files, std::vector<std::string>{"/late.stl"});
    for (int fd : silent) {
        EXPECT_EQ(Answer(fd), 0);
        close(fd);
    }
    close(waiting);
}

TEST_F(SingleInstanceTest, StoppingEndsTheServingThreadWithAClientStillOpen) {
    SingleInstance first(Channel());
    ASSERT_EQ(first.Start({}), SingleInstance::Role::kFirst);
    first.Serve(served.Delivery(), served.Observer());
    const int fd = Connect();
    Send(fd, "f/half");
    ASSERT_TRUE(served.WaitFor(Event::kAccepted));
    first.StopServing();
    EXPECT_EQ(Answer(fd), 0);
    close(fd);
    EXPECT_TRUE(served.Items().empty());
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
