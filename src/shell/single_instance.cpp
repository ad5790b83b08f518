#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "common/log.h"

namespace {

// A hand-over: records of a kind byte ('f' file, 'u' link) and the text, each ended by a
// zero byte; the sender then closes its side and waits for the one-byte acknowledgement.
constexpr size_t kMaxHandOverBytes = 1 << 20;
// How long a second program waits for the running one's acknowledgement.
constexpr int kReadTimeoutMs = 2000;

std::string SocketPath(const std::string& channel) {
    return channel + ".sock";
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int Connect(const std::string& path) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

bool HandOver(const std::string& socketPath, const CommandLineItems& items) {
    const int fd = Connect(socketPath);
    if (fd < 0) return false;
    std::string message;
    for (const std::string& file : items.files) message += 'f' + file + '\0';
    for (const std::string& url : items.urls) message += 'u' + url + '\0';
    bool ok = WriteAll(fd, message) && shutdown(fd, SHUT_WR) == 0;
    char answer = 0;
    ok = ok && WaitReadable(fd, kReadTimeoutMs) && recv(fd, &answer, 1, 0) == 1 && answer == '1';
    close(fd);
    return ok;
}

// One hand-over connection being read by the serving thread.
struct OpenHandOver {
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    std::string message;
};

// Our own folder below /tmp when the session has no runtime folder: made private, and used
// only when it is ours and nobody else can write to it.
std::string PrivateTempFolder() {
    const std::string folder = "/tmp/zqstudio-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 0077) != 0)
        return {};
    return folder;
}

}  // namespace

std::optional<CommandLineItems> ParseHandOver(const std::string& message) {
    if (message.size() > kMaxHandOverBytes || (!message.empty() && message.back() != '\0'))
        return std::nullopt;
    CommandLineItems items;
    for (size_t at = 0; at < message.size();) {
        const size_t end = message.find('\0', at);
        const std::string record = message.substr(at, end - at);
        at = end + 1;
        if (record.size() < 2 || (record[0] != 'f' && record[0] != 'u')) return std::nullopt;
        (record[0] == 'f' ? items.files : items.urls).push_back(record.substr(1));
    }
    return items;
}

std::string SingleInstance::ChannelPathFor(const std::string& dataRoot) {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        folder = runtime;
    else
        folder = PrivateTempFolder();
    if (folder.empty()) return {};
    char name[32];
    std::snprintf(name, sizeof name, "/zqstudio-%016zx", std::hash<std::string>{}(dataRoot));
    return folder + name;
}

SingleInstance::SingleInstance(std::string channelPath, Clock clock)
    : m_path(std::move(channelPath)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

SingleInstance::~SingleInstance() {
    StopServing();
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(SocketPath(m_path).c_str());
    }
    if (m_lockFd >= 0) close(m_lockFd);
}

SingleInstance::Role SingleInstance::Start(const CommandLineItems& items) {
    if (m_path.empty()) return Role::kAlone;
    const std::string socketPath = SocketPath(m_path);
    m_lockFd = open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) return Role::kAlone;
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        close(m_lockFd);
        m_lockFd = -1;
        // The first program may still be starting: give it a moment to listen.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (HandOver(socketPath, items)) return Role::kHandedOver;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        WriteLogA("SingleInstance: the running program does not answer; starting on its own");
        return Role::kAlone;
    }
    // We hold the lock: a socket file left there belongs to a program that ended.
    unlink(socketPath.c_str());
    sockaddr_un address;
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0 || !FillAddress(socketPath, address) ||
        bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath.c_str(), 0600) != 0 || listen(m_listenFd, 8) != 0) {
        if (m_listenFd >= 0) close(m_listenFd);
        m_listenFd = -1;
        return Role::kAlone;
    }
    return Role::kFirst;
}

void SingleInstance::Serve(Delivery deliver, Observer observe) {
    if (m_listenFd < 0 || m_server.joinable()) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        WriteLogA("SingleInstance: no wake pipe; hand-overs are not read");
        return;
    }
    m_wakeRead = ends[0];
    m_wakeWrite = ends[1];
    m_deliver = std::move(deliver);
    m_observe = std::move(observe);
    m_stopping = false;
    m_server = std::thread([this] { ServeLoop(); });
}

void SingleInstance::Wake() {
    if (m_wakeWrite < 0) return;
    const char byte = 1;
    // A full pipe already wakes the thread.
    [[maybe_unused]] const ssize_t written = write(m_wakeWrite, &byte, 1);
}

void SingleInstance::StopServing() {
    if (!m_server.joinable()) return;
    m_stopping = true;
    Wake();
    m_server.join();
    close(m_wakeRead);
    close(m_wakeWrite);
    m_wakeRead = m_wakeWrite = -1;
}

void SingleInstance::ServeLoop() {
    std::vector<OpenHandOver> open;
    const auto notify = [this](Event event) {
        if (m_observe) m_observe(event);
    };
    const auto finish = [&](size_t index, Event event) {
        close(open[index].fd);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
        if (event == Event::kTimedOut)
            WriteLogA("SingleInstance: a hand-over did not arrive in time; dropped");
        if (event == Event::kMalformed) WriteLogA("SingleInstance: a malformed hand-over was refused");
        notify(event);
    };
    while (!m_stopping) {
        // One deadline per connection, for its whole record.
        const auto now = m_clock();
        for (size_t i = open.size(); i-- > 0;)
            if (now >= open[i].deadline) finish(i, Event::kTimedOut);
        int timeoutMs = -1;
        for (const OpenHandOver& h : open) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(h.deadline - now).count();
            timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
        }
        std::vector<pollfd> fds;
        fds.push_back({m_wakeRead, POLLIN, 0});
        // While as many as allowed are open, further clients wait in the socket's queue.
        const bool accepting = open.size() < kMaxOpenHandOvers;
        fds.push_back({accepting ? m_listenFd : -1, POLLIN, 0});
        for (const OpenHandOver& h : open) fds.push_back({h.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR) continue;
            WriteLogA("SingleInstance: poll failed; hand-overs are no longer read");
            break;
        }
        if (fds[0].revents != 0) {
            char drain[64];
            while (read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        const auto acceptedAt = m_clock();
        // Connections first (by their index before any new one is added).
        for (size_t i = open.size(); i-- > 0;) {
            if (fds[i + 2].revents == 0) continue;
            OpenHandOver& h = open[i];
            char buffer[4096];
            bool ended = false, failed = false;
            for (;;) {
                const ssize_t n = recv(h.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    h.message.append(buffer, static_cast<size_t>(n));
                    if (h.message.size() > kMaxHandOverBytes) {
                        failed = true;
                        break;
                    }
                    continue;
                }
                if (n == 0)
                    ended = true;
                else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    failed = true;
                break;
            }
            // Taken after the reads: bytes that came in while the loop waited count as
            // arriving now, not when poll woke for the first of them.
            const auto readAt = m_clock();
            if (readAt >= h.deadline) {
                finish(i, Event::kTimedOut);
            } else if (failed) {
                finish(i, Event::kMalformed);
            } else if (ended) {
                std::optional<CommandLineItems> items = ParseHandOver(h.message);
                if (!items) {
                    finish(i, Event::kMalformed);
                    continue;
                }
                WriteAll(h.fd, "1");
                if (m_deliver) m_deliver(std::move(*items));
                finish(i, Event::kDelivered);
            }
        }
        if (accepting && (fds[1].revents & POLLIN) != 0) {
            for (;;) {
                if (open.size() >= kMaxOpenHandOvers) break;
                const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                ucred peer{};
                socklen_t length = sizeof peer;
                if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
                    WriteLogA("SingleInstance: a hand-over from another user was refused");
                    close(fd);
                    notify(Event::kRefusedUser);
                    continue;
                }
                open.push_back({fd, acceptedAt + kHandOverDeadline, {}});
                notify(Event::kAccepted);
            }
        }
    }
    for (const OpenHandOver& h : open) close(h.fd);
}
