#pragma once
// The network command channel: one printer-link command travels as one LAN frame on the TCP
// connection that the printer opened towards this host, and the printer's raw reply is read
// back until its last byte is 6. The reply bytes go to the link layer exactly as received.
//
// The channel never owns the socket: the link layer hands it over (SetSocket) and takes it back;
// CloseSocket withdraws it under the channel mutex before closing, so that a descriptor number
// the system hands out again can never receive a printer command.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CVHWifi {
public:
    CVHWifi() = default;
    virtual ~CVHWifi() = default;
    CVHWifi(const CVHWifi&) = delete;
    CVHWifi& operator=(const CVHWifi&) = delete;

    // 1 sent and, where one is expected, a whole reply arrived; 0 nothing attempted (bad
    // arguments, channel busy); -1 failed (no socket, frame not sent whole, no or partial reply).
    // replyLength: in the capacity of reply, out the bytes delivered.
    int GetWifiResponse(const uint8_t* command, uint8_t* reply, int commandLength, int& replyLength);

    // Members the link layer reads and writes without the channel mutex.
    void SetSocket(int socket) { m_socket.store(socket); }
    int GetSocket() const { return m_socket.load(); }
    // Shutdown: an exchange in flight ends at its next attempt and none starts; the socket
    // stays the connection control's.
    void SetCancelled(bool cancelled) { m_cancelled.store(cancelled); }
    void SetReplyTimeout(int seconds) { m_replyTimeout.store(seconds); }
    int GetReplyTimeout() const { return m_replyTimeout.load(); }
    void ResetPacketCounter() { m_packetCounter.store(0); }
    int32_t GetPacketCounter() const { return m_packetCounter.load(); }

    // Stops using the socket (-1 under the channel mutex, so no exchange still holds the number),
    // then shuts it down and closes it. Returns the socket closed, or -1 when there was none.
    int CloseSocket();

    std::string GetLastErrorText() const;

    // The channel mutex that makes one frame and its reply atomic (process-wide).
    static std::mutex& ChannelMutex();

private:
    void SetLastError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    mutable std::mutex m_textMutex;
    char m_lastError[1024] = {};
    std::atomic<int32_t> m_packetCounter{0};
    std::atomic<int32_t> m_replyTimeout{5};
    std::atomic<int32_t> m_socket{-1};
    std::atomic<bool> m_cancelled{false};
};

// The one channel of the process.
CVHWifi& WifiChannel();
