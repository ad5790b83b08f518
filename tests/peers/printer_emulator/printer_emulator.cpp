#include "peers/printer_emulator/printer_emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zq::peers {

namespace {

constexpr char kLoopbackBroadcast[] = "127.255.255.255";

void Le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::vector<uint8_t> Header(uint16_t type, uint16_t length) {
    std::vector<uint8_t> out = {0xF0, 0xF0, 0x00};
    Le16(out, type);
    Le32(out, length);
    return out;
}

bool IsLoopback(uint32_t addressNetworkOrder) {
    return (ntohl(addressNetworkOrder) >> 24) == 127;
}

int BoundUdp(const char* address, uint16_t port, bool shared) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    const int on = 1;
    if (shared) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

void SendAllBlocking(int s, const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = send(s, bytes + done, length - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

PrinterEmulator::PrinterEmulator(LanIdentity identity) : m_identity(std::move(identity)) {}

PrinterEmulator::~PrinterEmulator() {
    Stop();
}

bool PrinterEmulator::StartLan() {
    m_unicast = BoundUdp(m_identity.address.c_str(), m_identity.discoveryPort, false);
    m_broadcast = BoundUdp(kLoopbackBroadcast, m_identity.discoveryPort, true);
    if (m_unicast < 0 || m_broadcast < 0 || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        Stop();
        return false;
    }
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void PrinterEmulator::Stop() {
    if (m_thread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    m_running = false;
    CloseConnection();
    for (int* fd : {&m_unicast, &m_broadcast, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void PrinterEmulator::SetFaults(const LanFaults& faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

void PrinterEmulator::QueueReply(std::vector<uint8_t> reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.push_back(std::move(reply));
}

void PrinterEmulator::SetCommandHandler(CommandHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

void PrinterEmulator::WithState(const std::function<void(PrinterState&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_state);
}

void PrinterEmulator::SetProgramHandler(CommandHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_programHandler = std::move(handler);
}

void PrinterEmulator::UseClassicDecoder(std::shared_ptr<const ClassicDecoder> decoder) {
    CommandHandler answer = [decoder](const std::vector<uint8_t>& payload, PrinterState& state) {
        Replies replies = decoder->Answer(payload.data(), payload.size(), state);
        return replies.empty() ? std::vector<uint8_t>() : std::move(replies.front());
    };
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = answer;
    m_programHandler = answer;
}

std::vector<ReceivedPacket> PrinterEmulator::Packets() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

std::vector<ReceivedPacket> PrinterEmulator::CommandFrames() const {
    std::vector<ReceivedPacket> frames;
    for (ReceivedPacket& p : Packets())
        if (p.tcp) frames.push_back(std::move(p));
    return frames;
}

bool PrinterEmulator::WaitForCommandFrames(size_t count, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (CommandFrames().size() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool PrinterEmulator::WaitForDiscoveries(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_discoveryHandled.wait_for(lock, timeout, [&] { return m_discoveriesHandled.load() >= count; });
}

bool PrinterEmulator::Connected() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connection >= 0;
}

int PrinterEmulator::ConnectionsMade() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

void PrinterEmulator::DropConnection() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dropRequested = true;
    }
    const char byte = 2;
    [[maybe_unused]] ssize_t n = write(m_wake[1], &byte, 1);
}

void PrinterEmulator::CloseConnection() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_connection >= 0) {
        shutdown(m_connection, SHUT_RDWR);
        close(m_connection);
    }
    m_connection = -1;
    m_stream.clear();
    m_framesOnConnection = 0;
}

void PrinterEmulator::Run() {
    for (;;) {
        int connection;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            connection = m_connection;
        }
        pollfd fds[4] = {{m_wake[0], POLLIN, 0},
                         {m_unicast, POLLIN, 0},
                         {m_broadcast, POLLIN, 0},
                         {connection, POLLIN, 0}};
        const nfds_t count = connection >= 0 ? 4 : 3;
        if (poll(fds, count, 50) < 0) continue;
        if (fds[0].revents & POLLIN) {
            char bytes[16];
            const ssize_t n = read(m_wake[0], bytes, sizeof bytes);
            bool stop = false;
            for (ssize_t i = 0; i < n; ++i) stop = stop || bytes[i] == 1;
            if (stop) return;
            bool drop;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                drop = m_dropRequested;
                m_dropRequested = false;
            }
            if (drop) CloseConnection();
            continue;
        }
        for (int i = 1; i <= 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            uint8_t datagram[2048];
            sockaddr_in sender{};
            socklen_t size = sizeof sender;
            const ssize_t n = recvfrom(fds[i].fd, datagram, sizeof datagram, 0,
                                       reinterpret_cast<sockaddr*>(&sender), &size);
            if (n > 0) OnDatagram(datagram, static_cast<size_t>(n), sender);
        }
        if (count == 4 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            uint8_t bytes[65536];
            const ssize_t n = recv(connection, bytes, sizeof bytes, 0);
            if (n <= 0) {
                CloseConnection();
                continue;
            }
            m_stream.insert(m_stream.end(), bytes, bytes + n);
            OnStreamBytes();
        }
    }
}

void PrinterEmulator::OnDatagram(const uint8_t* bytes, size_t length, const sockaddr_in& sender) {
    if (length < 9 || bytes[0] != 0xF0 || bytes[1] != 0xF0) return;
    const uint16_t type = ReadLe16(bytes + 3);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_packets.push_back({false, type, std::vector<uint8_t>(bytes, bytes + length)});
    }
    LanFaults faults;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        faults = m_faults;
    }
    if (!IsLoopback(sender.sin_addr.s_addr)) return;
    if (type == 0x1001 && length >= 27) {
        if (!faults.ignoreDiscovery) {
            sockaddr_in to = sender;
            std::memcpy(&to.sin_port, bytes + 9 + 16, 2);  // the host's reply port
            SendAnnounce(to);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_discoveriesHandled.fetch_add(1);
        }
        m_discoveryHandled.notify_all();
    } else if (type == 0x1002 && length >= 85) {
        OnConnectRequest(bytes + 9, sender, faults);
        m_connectRequestsHandled.fetch_add(1);
    }
}

void PrinterEmulator::OnConnectRequest(const uint8_t* payload, const sockaddr_in& sender,
                                       const LanFaults& faults) {
    if (faults.refusalStatus != 0) {
        SendStatus(sender, faults.refusalStatus);
        return;
    }
    if (faults.neverConnect) return;
    char password[9] = {};
    std::memcpy(password, payload + 66, 8);
    if (!m_identity.password.empty() && m_identity.password.substr(0, 8) != password) {
        SendStatus(sender, m_identity.wrongPasswordStatus);
        return;
    }
    uint16_t port;
    uint32_t address;
    std::memcpy(&port, payload + 2, 2);
    std::memcpy(&address, payload + 4, 4);
    ConnectBack(address, port);
}

void PrinterEmulator::SendAnnounce(const sockaddr_in& to) {
    LanFaults faults;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        faults = m_faults;
    }
    std::vector<uint8_t> packet = Header(0x4001, faults.announceLengthField);
    std::vector<uint8_t> info;
    Le32(info, m_identity.serial);
    Le32(info, static_cast<uint32_t>(m_identity.secondId));
    Le32(info, static_cast<uint32_t>(m_identity.typeCode));
    info.push_back(m_identity.lockFlag ? 1 : 0);
    info.push_back(0);
    info.push_back(m_identity.haveHostFlag ? 1 : 0);
    info.push_back(0);
    info.resize(64, 0);  // the printer's own address and reserved bytes stay 0 here
    for (size_t i = 0; i < 31 && i < m_identity.name.size(); ++i) Le16(info, m_identity.name[i]);
    info.resize(128, 0);
    info.resize(faults.announceLengthField, 0);
    packet.insert(packet.end(), info.begin(), info.end());
    if (faults.announceTruncateBy > 0)
        packet.resize(packet.size() -
                      std::min<size_t>(packet.size(), static_cast<size_t>(faults.announceTruncateBy)));
    sendto(m_unicast, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void PrinterEmulator::SendStatus(const sockaddr_in& to, uint16_t status) {
    std::vector<uint8_t> packet = Header(0x4002, 2);
    Le16(packet, status);
    sendto(m_unicast, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void PrinterEmulator::ConnectBack(uint32_t addressNetworkOrder, uint16_t portNetworkOrder) {
    if (!IsLoopback(addressNetworkOrder)) return;
    CloseConnection();
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, m_identity.address.c_str(), &local.sin_addr);
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = portNetworkOrder;
    host.sin_addr.s_addr = addressNetworkOrder;
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&host), sizeof host) != 0) {
        close(s);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connection = s;
    ++m_connections;
}

void PrinterEmulator::OnStreamBytes() {
    for (;;) {
        size_t sync = 0;
        while (sync + 1 < m_stream.size() && !(m_stream[sync] == 0xF0 && m_stream[sync + 1] == 0xF0)) ++sync;
        if (sync > 0) m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<long>(sync));
        if (m_stream.size() < 9) return;
        const uint16_t type = ReadLe16(m_stream.data() + 3);
        const size_t length = ReadLe16(m_stream.data() + 5);
        if (m_stream.size() < 9 + length) return;
        std::vector<uint8_t> packet(m_stream.begin(), m_stream.begin() + static_cast<long>(9 + length));
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<long>(9 + length));
        int dropAfter;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_packets.push_back({true, type, packet});
            dropAfter = m_faults.dropAfterFrames;
        }
        ++m_framesOnConnection;
        if (dropAfter >= 0 && m_framesOnConnection >= dropAfter) {
            CloseConnection();
            return;
        }
        if (type == 0x200E && length > 0 && packet[9] != 'c')
            Answer(std::vector<uint8_t>(packet.begin() + 9, packet.end()));
        else if (type == 0x200E && length > 0)
            Consume(std::vector<uint8_t>(packet.begin() + 9, packet.end()), false);
        else if (type == 0x2010 && length > 4)
            Consume(std::vector<uint8_t>(packet.begin() + 9, packet.end() - 4), true);
    }
}

void PrinterEmulator::Consume(const std::vector<uint8_t>& payload, bool program) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CommandHandler& handler = program ? m_programHandler : m_handler;
    if (handler) handler(payload, m_state);
}

void PrinterEmulator::Answer(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> reply;
    LanFaults faults;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        faults = m_faults;
        if (!m_queued.empty()) {
            reply = std::move(m_queued.front());
            m_queued.erase(m_queued.begin());
        } else if (m_handler) {
            reply = m_handler(payload, m_state);
        } else {
            reply = {6};
        }
    }
    if (faults.noAnswer) return;
    if (faults.dropEndByte && !reply.empty() && reply.back() == 6) reply.pop_back();
    if (faults.shortReplyBytes >= 0 && reply.size() > static_cast<size_t>(faults.shortReplyBytes))
        reply.resize(static_cast<size_t>(faults.shortReplyBytes));
    if (reply.empty()) return;
    const size_t piece =
        faults.replyPieceSize > 0 ? static_cast<size_t>(faults.replyPieceSize) : reply.size();
    for (size_t done = 0; done < reply.size(); done += piece) {
        if (done > 0) std::this_thread::sleep_for(faults.replyPieceDelay);
        SendAllBlocking(m_connection, reply.data() + done, std::min(piece, reply.size() - done));
    }
}

uint16_t PickDiscoveryPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int probe = BoundUdp("127.0.0.2", 0, false);
        if (probe < 0) continue;
        sockaddr_in a{};
        socklen_t size = sizeof a;
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size);
        const uint16_t port = ntohs(a.sin_port);
        close(probe);
        const int other = BoundUdp("127.0.0.3", port, false);
        if (other >= 0) {
            close(other);
            return port;
        }
    }
    return 0;
}

}  // namespace zq::peers
