/*
 * Wraps IPv4 sockets as plain descriptors that the caller owns and closes with LanCloseSocket. The
 * open functions close a half-made socket before they return -1, so a failure leaves nothing to
 * clean up. Each send, receive and accept first asks Ready, a poll with zero time-out, and the
 * transfers add MSG_DONTWAIT in case that answer is already out of date.
 */
#include "printer/link/lan_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/network_cards.h"

namespace {

// Gives the raw revents, which may hold POLLHUP or POLLERR although only `events` was asked for;
// the callers mask what they need.
short Ready(int socket, short events) {
    if (socket < 0) return 0;
    pollfd p{socket, events, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    if (p.revents & POLLNVAL) return 0;
    return p.revents;
}

}  // namespace

int LanListenTcp(sockaddr_in* address) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 256) != 0) {
        close(s);
        return -1;
    }
    // Still holds port 0; the port the system chose has to be asked for with LanLocalPort.
    if (address) *address = a;
    return s;
}

int LanBindUdp(sockaddr_in* address) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (bind(s, reinterpret_cast<const sockaddr*>(address), sizeof *address) != 0) {
        close(s);
        return -1;
    }
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    return s;
}

int LanOpenBroadcast() {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    const int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        close(s);
        return -1;
    }
    return s;
}

int LanConnectTcp(const sockaddr_in& address) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

int LanAccept(int listening, sockaddr_in* peer) {
    if (!LanReadable(listening)) return -1;
    sockaddr_in from{};
    socklen_t size = sizeof from;
    // The non-blocking flag applies to the accepted socket only; the listening one keeps its mode.
    const int s = accept4(listening, reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0) return -1;
    if (peer) *peer = from;
    return s;
}

// Hang-up and error count as readable, so that the next receive runs and reports them.
bool LanReadable(int socket) {
    return (Ready(socket, POLLIN) & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool LanWritable(int socket) {
    return (Ready(socket, POLLOUT) & (POLLOUT | POLLHUP | POLLERR)) != 0;
}

// Looks at POLLPRI alone; a hang-up or POLLERR without it gives false.
bool LanHasError(int socket) {
    return (Ready(socket, POLLPRI) & POLLPRI) != 0;
}

int LanSend(int socket, const void* bytes, size_t length) {
    if (!LanWritable(socket)) return -1;
    // On a TCP socket the count can be smaller than `length`; sending the rest is up to the
    // caller.
    return static_cast<int>(send(socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT));
}

int LanRecv(int socket, void* buffer, size_t size) {
    if (!LanReadable(socket)) return 0;
    const ssize_t n = recv(socket, buffer, size, MSG_DONTWAIT);
    // A closed peer makes recv return 0, which becomes -1 here because 0 already means that
    // nothing was waiting.
    if (n <= 0) return -1;
    return static_cast<int>(n);
}

int LanSendTo(int socket, const sockaddr_in& destination, const void* bytes, size_t length) {
    if (!LanWritable(socket)) return -1;
    return static_cast<int>(sendto(socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&destination), sizeof destination));
}

int LanRecvFrom(int socket, sockaddr_in* sender, void* buffer, size_t size) {
    if (!LanReadable(socket)) return -1;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n =
        recvfrom(socket, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n < 0) return -1;
    if (sender) *sender = from;
    // An empty datagram gives 0, a valid result here, unlike in LanRecv.
    return static_cast<int>(n);
}

int LanLocalPort(int socket) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -1;
    // Not converted: port 8080 (0x1F90) reads as 0x901F, or 36895, on a little-endian machine.
    return a.sin_port;
}

int LanHostName(char (&name)[32]) {
    // glibc's gethostname fails for names that do not fit; the node name is cut instead.
    utsname u{};
    if (uname(&u) != 0) return -1;
    const size_t length = strnlen(u.nodename, sizeof name);
    std::memcpy(name, u.nodename, length);
    return static_cast<int>(length);
}

uint32_t LanParseIPv4(const char* dotted) {
    uint32_t value = 0;
    const char* p = dotted;
    for (int part = 0; part < 4 && p != nullptr; ++part) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(p, &end, 10);
        value |= static_cast<uint32_t>(n & 0xFF) << (8 * part);
        p = (*end == '.') ? end + 1 : nullptr;
    }
    return value;
}

std::string LanCardAddress(int card) {
    NetworkCardInfo info;
    if (!GetNetworkCard(card, info)) return std::string();
    return info.address;
}

void LanSetLinger(int socket, int seconds) {
    // Turns lingering on; with 0 seconds, closing a TCP socket drops unsent data and resets the
    // connection.
    linger l{1, seconds};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

void LanCloseSocket(int socket) {
    if (socket >= 0) close(socket);
}
