#pragma once
// One running program per user and data root: a program started while another runs hands
// its model files and "zqstudio://" links to the running one and ends, as the desktop expects
// of an application that opens documents. The first program holds a lock file and listens on
// a local socket beside it; only processes of the same user are heard.

#include <optional>
#include <string>

#include "shell/command_line.h"

class SingleInstance {
public:
    // The lock file and socket for the data root (in $XDG_RUNTIME_DIR, else a private folder
    // below /tmp), named after the data root so that programs on other data roots run apart.
    static std::string ChannelPathFor(const std::string& dataRoot);

    explicit SingleInstance(std::string channelPath);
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

    // The listening socket of the first program, -1 otherwise; readable when a program
    // hands over its items.
    int ListenFd() const { return m_listenFd; }
    // Reads one hand-over (waiting at most a moment for its data); nothing when none was
    // waiting, it came from another user or was malformed. A program started without files
    // hands over no items: the running one comes to the front.
    std::optional<CommandLineItems> AcceptHandOver();

private:
    std::string m_path;
    int m_lockFd = -1;
    int m_listenFd = -1;
};

// The items of one whole hand-over message: records "f<path>" or "u<link>", each ending in NUL.
// Nothing for a message over the size limit, one not ending in NUL, or any other record.
std::optional<CommandLineItems> ParseHandOver(const std::string& message);
