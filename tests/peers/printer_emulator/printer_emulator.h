#pragma once
// An emulated network printer on a loopback address 127.0.0.k, run on its own thread inside
// the test process. It answers discovery requests with its announce, connect requests with a
// refusal status or a TCP connection back to the host, and then reads command frames and
// answers them. Every packet it receives is recorded whole, for byte-exact assertions.
//
// It only ever sends to loopback addresses: requests naming any other address are ignored.

#include <netinet/in.h>
#include <atomic>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peers/printer_emulator/classic_decoder.h"
#include "peers/printer_emulator/printer_state.h"

namespace zq::peers {

struct LanIdentity {
    std::string address = "127.0.0.2";
    uint16_t discoveryPort = 0;  // host byte order; all emulators of a test share one
    uint32_t serial = 0;
    int32_t secondId = 0;
    int32_t typeCode = 0;
    bool lockFlag = false;
    bool haveHostFlag = false;
    std::u16string name;
    std::string password;                // empty: every password is accepted
    uint16_t wrongPasswordStatus = 273;  // refusal sent for a wrong password
};

// Faults a test switches on.
struct LanFaults {
    bool ignoreDiscovery = false;
    uint16_t announceLengthField = 128;  // another value makes the announce malformed
    int announceTruncateBy = 0;          // datagram shorter than its length field says
    uint16_t refusalStatus = 0;          // refuse every connect request with this status
    bool neverConnect = false;           // neither status nor connection
    bool noAnswer = false;               // commands get no reply
    int shortReplyBytes = -1;            // only the first n bytes of each reply
    int replyPieceSize = 0;              // > 0: the reply in pieces of this size
    std::chrono::milliseconds replyPieceDelay{5};
    bool dropEndByte = false;  // replies without their final byte 6
    int dropAfterFrames = -1;  // close the connection after this many command frames
};

struct ReceivedPacket {
    bool tcp = false;
    uint16_t type = 0;
    std::vector<uint8_t> bytes;  // the whole packet, header included
};

// Answer to one command frame's payload (padded to 64 bytes when the command was shorter).
using CommandHandler =
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& payload, PrinterState&)>;

class PrinterEmulator {
public:
    explicit PrinterEmulator(LanIdentity identity);
    ~PrinterEmulator();
    PrinterEmulator(const PrinterEmulator&) = delete;
    PrinterEmulator& operator=(const PrinterEmulator&) = delete;

    // Binds 127.0.0.k and the loopback broadcast address on the discovery port and starts the
    // thread; false when a socket cannot be made.
    bool StartLan();
    void Stop();

    void SetFaults(const LanFaults& faults);
    // Replies given in order before the handler is asked; the default handler answers {6}.
    void QueueReply(std::vector<uint8_t> reply);
    void SetCommandHandler(CommandHandler handler);
    // Program frames (0x2010): the payload without its packet counter; no reply is sent.
    void SetProgramHandler(CommandHandler handler);
    // Command and program frames answered by the classic decoder (its first reply).
    void UseClassicDecoder(std::shared_ptr<const ClassicDecoder> decoder);
    void WithState(const std::function<void(PrinterState&)>& change);

    std::vector<ReceivedPacket> Packets() const;
    std::vector<ReceivedPacket> CommandFrames() const;  // TCP only
    bool WaitForCommandFrames(size_t count, std::chrono::milliseconds timeout) const;
    bool Connected() const;
    int ConnectionsMade() const;
    // Discovery requests answered (or ignored by a fault); the announce is queued at the host by then.
    int DiscoveriesHandled() const { return m_discoveriesHandled.load(); }
    // Waits until `count` discovery requests have been handled; false after the time-out.
    bool WaitForDiscoveries(int count, std::chrono::milliseconds timeout) const;
    // Connect requests handled: answered, refused, ignored by a fault or connected back.
    int ConnectRequestsHandled() const { return m_connectRequestsHandled.load(); }
    void DropConnection();

    const LanIdentity& Identity() const { return m_identity; }

private:
    void Run();
    void OnDatagram(const uint8_t* bytes, size_t length, const sockaddr_in& sender);
    void OnConnectRequest(const uint8_t* payload, const sockaddr_in& sender, const LanFaults& faults);
    void OnStreamBytes();
    void Answer(const std::vector<uint8_t>& payload);
    // A frame that gets no reply ('c' commands, program frames), handed on for its effect.
    void Consume(const std::vector<uint8_t>& payload, bool program);
    void SendAnnounce(const sockaddr_in& to);
    void SendStatus(const sockaddr_in& to, uint16_t status);
    void ConnectBack(uint32_t addressNetworkOrder, uint16_t portNetworkOrder);
    void CloseConnection();

    LanIdentity m_identity;
    mutable std::mutex m_mutex;
    LanFaults m_faults;
    PrinterState m_state;
    std::vector<std::vector<uint8_t>> m_queued;
    CommandHandler m_handler;
    CommandHandler m_programHandler;
    std::vector<ReceivedPacket> m_packets;
    int m_connections = 0;
    std::atomic<int> m_discoveriesHandled{0};
    mutable std::condition_variable m_discoveryHandled;
    std::atomic<int> m_connectRequestsHandled{0};
    bool m_dropRequested = false;

    int m_unicast = -1;
    int m_broadcast = -1;
    int m_connection = -1;
    int m_wake[2] = {-1, -1};
    int m_framesOnConnection = 0;
    std::vector<uint8_t> m_stream;
    std::thread m_thread;
    bool m_running = false;
};

// A UDP port free on the loopback addresses, for the discovery port of one test.
uint16_t PickDiscoveryPort();

}  // namespace zq::peers
