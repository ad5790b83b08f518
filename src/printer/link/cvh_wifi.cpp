/*
 * Frames a printer command, sends it on the current socket and collects the reply, one exchange at
 * a time for the whole process. GetWifiResponse holds the channel mutex from building the frame to
 * copying the reply, because the send and receive buffers are shared. The socket number and the
 * cancel flag are atomics that its loops read again on each pass, which is how CloseSocket and
 * SetCancelled end an exchange from another thread. The error text has a mutex of its own, so it
 * can be read while an exchange runs.
 */
#include "printer/link/cvh_wifi.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "printer/link/lan_packet.h"
#include "printer/link/lan_socket.h"

namespace {

constexpr int kBufferSize = 65536;
// Room for the largest frame: a 65,535-byte command behind its header and a counter.
constexpr int kSendBufferSize = 65535 + 13;
constexpr uint8_t kReplyEnd = 6;
constexpr int kLockRetries = 100;

// Guarded by the channel mutex: the frame and reply areas and the program-frame statistics.
uint8_t g_sendBuffer[kSendBufferSize];
uint8_t g_recvBuffer[kBufferSize];
long long g_programFrames = 0;
long long g_programBytes = 0;

class Budget {
public:
    // The steady clock keeps the limit right when the system time is changed.
    explicit Budget(int seconds) : m_start(std::chrono::steady_clock::now()), m_seconds(seconds) {}
    bool Over() const {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
        return elapsed.count() > static_cast<double>(m_seconds);
    }

private:
    std::chrono::steady_clock::time_point m_start;
    int m_seconds;
};

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

std::mutex& CVHWifi::ChannelMutex() {
    static std::mutex mutex;
    return mutex;
}

void CVHWifi::SetLastError(const char* format, ...) {
    std::lock_guard<std::mutex> lock(m_textMutex);
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_lastError, sizeof m_lastError, format, args);
    va_end(args);
}

std::string CVHWifi::GetLastErrorText() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_lastError;
}

int CVHWifi::CloseSocket() {
    // The exchange gives the number to one caller only, so two concurrent calls cannot close the
    // same descriptor twice.
    const int socket = m_socket.exchange(-1);
    {
        // A running exchange sees -1 at its next attempt and lets go of the mutex.
        std::lock_guard<std::mutex> lock(ChannelMutex());
        m_socket.store(-1);
    }
    if (socket < 0) return -1;
    shutdown(socket, SHUT_RDWR);
    close(socket);
    return socket;
}

int CVHWifi::GetWifiResponse(const uint8_t* command, uint8_t* reply, int commandLength, int& replyLength) {
    if (command == nullptr || commandLength < 1 || commandLength > 65535) return 0;
    // The 16-bit length field of a program frame cannot name more.
    if (command[0] == '/' && commandLength > 65535 - 4) return 0;
    if (m_socket.load() == -1) {
        SetLastError("GetWifiResponse(): INVALID_SOCKET\n");
        return -1;
    }
    if (m_cancelled.load()) return 0;

    std::unique_lock<std::mutex> lock(ChannelMutex(), std::try_to_lock);
    // Waits about a second at most, in steps of 10 ms, then reports a busy channel with 0.
    for (int retry = 0; !lock.owns_lock(); ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (retry >= kLockRetries || m_cancelled.load()) return 0;
        lock.try_lock();
    }

    // One budget covers sending and receiving together; it starts once the mutex is held, so
    // waiting for the channel does not use it up.
    const Budget budget(m_replyTimeout.load());
    const uint8_t opcode = command[0];
    int frameLength;
    if (opcode == '/') {
        PacketInitHeader(g_sendBuffer, kLanProgramFrame);
        // The length field counts the command and its counter but not the header.
        PacketSetLength(g_sendBuffer, static_cast<uint32_t>(commandLength + 4));
        std::memcpy(g_sendBuffer + kLanHeaderSize, command, static_cast<size_t>(commandLength));
        PutU32(g_sendBuffer + kLanHeaderSize + commandLength,
               static_cast<uint32_t>(m_packetCounter.fetch_add(1)));
        frameLength = commandLength + 13;
    } else {
        // Shorter commands are filled up with zeros to 64 bytes, so nothing of the previous frame
        // in the shared buffer goes out with them: a 2-byte command is followed by 62 zeros.
        const int payload = commandLength > 64 ? commandLength : 64;
        PacketInitHeader(g_sendBuffer, kLanCommandFrame);
        PacketSetLength(g_sendBuffer, static_cast<uint32_t>(payload));
        std::memcpy(g_sendBuffer + kLanHeaderSize, command, static_cast<size_t>(commandLength));
        std::memset(g_sendBuffer + kLanHeaderSize + commandLength, 0,
                    static_cast<size_t>(payload - commandLength));
        frameLength = payload + kLanHeaderSize;
    }
    int sent = 0;
    int attempts = 0;
    int socket = m_socket.load();
    if (socket != -1) {
        for (;;) {
            ++attempts;
            sent = LanSend(socket, g_sendBuffer, static_cast<size_t>(frameLength));
            // Only a send that moved nothing is repeated. A partly sent frame is not continued;
            // the length check below turns it into -1.
            if (sent > 0 || budget.Over()) break;
            Pause();
            socket = m_socket.load();
            if (socket == -1 || m_cancelled.load()) break;
        }
        if (attempts >= 101) SetLastError("Send cmd by %d times", attempts);
    }
    if (sent != frameLength) {
        SetLastError("Cmd: %d bytes,  sent %d \nCan't send whole cmd at one time\n", frameLength,
                     sent < 0 ? 0 : sent);
        return -1;
    }

    // Neither this command nor a program frame has a reply read for it, so success here means only
    // that the whole frame was sent.
    if (opcode == 'c') {
        replyLength = 0;
        return 1;
    }
    if (opcode == '/') {
        // Takes off the 13 bytes of framing and the command's own 2 leading bytes: three 20-byte
        // records make a 62-byte command and a 75-byte frame, and count as 60.
        g_programBytes += frameLength - 15;
        if (g_programFrames++ == 5000)
            std::printf("Send 5000 times, Total bytes %lld K\n", g_programBytes / 1000);
        replyLength = 0;
        return 1;
    }

    int position = 0;
    while ((socket = m_socket.load()) != -1 && !m_cancelled.load()) {
        // A reply may come in several pieces, which are appended. Only the last byte received so
        // far is tested, so a 6 in the middle of a piece does not end the reply.
        const int got = LanRecv(socket, g_recvBuffer + position, static_cast<size_t>(65535 - position));
        if (got > 0) {
            position += got;
            if (g_recvBuffer[position - 1] == kReplyEnd) break;
        }
        // Readable with nothing to read: the printer closed the connection (or it broke), so
        // the rest of the reply can never come.
        if (got < 0 || budget.Over()) break;
        Pause();
    }

    int result = 1;
    if (position == 0) {
        SetLastError("GetWifiResponse(): Recv 0 data.\n");
        replyLength = 0;
        return -1;
    }
    // A reply without its end byte gives -1, yet the bytes that came are still copied out below.
    if (g_recvBuffer[position - 1] != kReplyEnd) {
        SetLastError("GetWifiResponse(): RecvData error\n");
        result = -1;
    }
    // The caller's capacity limits the copy: with room for 32 a 10-byte reply delivers 10, with
    // room for 4 it delivers 4 and the rest is dropped.
    if (replyLength > position) replyLength = position;
    if (replyLength < 0) replyLength = 0;
    if (reply != nullptr && replyLength > 0)
        std::memcpy(reply, g_recvBuffer, static_cast<size_t>(replyLength));
    return result;
}

CVHWifi& WifiChannel() {
    static CVHWifi channel;
    return channel;
}
