#pragma once
// One running program per user and data root: a program started while another runs hands
// its model files and "zqstudio://" links to the running one and ends, as the desktop expects
// of an application that opens documents. The first program holds a lock file and listens on
// a local socket beside it; only processes of the same user are heard.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "shell/command_line.h"

class SingleInstance {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // A hand-over record must arrive whole within this time after its connection was taken;
    // a client that is slower, whatever pace it keeps, is cut off.
    static constexpr std::chrono::milliseconds kHandOverDeadline{2000};
    // Connections read at the same time; more wait in the socket's queue.
    static constexpr size_t kMaxOpenHandOvers = 8;

    // The lock file and socket for the data root (in $XDG_RUNTIME_DIR, else a private folder
    // below /tmp), named after the data root so that programs on other data roots run apart.
    static std::string ChannelPathFor(const std::string& dataRoot);

    // `clock` measures the hand-over deadline (the steady clock when empty).
    explicit SingleInstance(std::string channelPath, Clock clock = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Role {
        kFirst,       // this program listens; others hand their items to it
        kHandedOver,  // a running program took the items; this one ends
        kAlone,       // no channel (no lock, the running program does not answer): run unlinked
    };
    // Takes the lock or hands `items` to the program that holds it.
    Role Start(const CommandLineItems& items);

    // The listening socket of the first program, -1 otherwise.
    int ListenFd() const { return m_listenFd; }

    // What the serving thread saw of one connection (for the log and the tests).
    enum class Event { kAccepted, kRefusedUser, kMalformed, kTimedOut, kDelivered };
    using Delivery = std::function<void(CommandLineItems)>;
    using Observer = std::function<void(Event)>;
    // First program: reads hand-overs on a thread of its own, several at a time, and gives
    // each well-formed one to `deliver` on that thread (which posts it to the main thread);
    // nothing of it runs on the caller's thread. A program started without files hands over
    // no items: the running one comes to the front. Only processes of the same user are heard.
    void Serve(Delivery deliver, Observer observe = {});
    // Ends the serving thread; no delivery follows. Also done by the destructor.
    void StopServing();
    // Makes the serving thread look at its clock again (tests that move their clock).
    void Wake();

private:
    void ServeLoop();

    std::string m_path;
    Clock m_clock;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakeRead = -1, m_wakeWrite = -1;
    Delivery m_deliver;
    Observer m_observe;
    std::atomic<bool> m_stopping{false};
    std::thread m_server;
};

// The items of one whole hand-over message: records "f<path>" or "u<link>", each ending in NUL.
// Nothing for a message over the size limit, one not ending in NUL, or any other record.
std::optional<CommandLineItems> ParseHandOver(const std::string& message);
