#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "common/log.h"

namespace {

// A hand-over: records of a kind byte ('f' file, 'u' link) and the text, each ended by a
// zero byte; the sender then closes its side and waits for the one-byte acknowledgement.
constexpr size_t kMaxHandOverBytes = 1 << 20;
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

SingleInstance::SingleInstance(std::string channelPath) : m_path(std::move(channelPath)) {}

SingleInstance::~SingleInstance() {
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

std::optional<CommandLineItems> SingleInstance::AcceptHandOver() {
    if (m_listenFd < 0) return std::nullopt;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        WriteLogA("SingleInstance: a hand-over from another user was refused");
        close(fd);
        return std::nullopt;
    }
    std::string message;
    char buffer[4096];
    bool complete = false;
    while (message.size() <= kMaxHandOverBytes && WaitReadable(fd, kReadTimeoutMs)) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) break;
        if (n == 0) {
            complete = true;
            break;
        }
        message.append(buffer, static_cast<size_t>(n));
    }
    std::optional<CommandLineItems> items;
    if (complete) items = ParseHandOver(message);
    if (items) WriteAll(fd, "1");
    close(fd);
    return items;
}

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
