/*
 * Forwards USB device calls as request records over a Unix stream socket and turns each reply back
 * into a status and values. MatchDevices gets a connection from Connected and makes one
 * SocketDevice per handle in the reply. Those devices share the Connection, whose Exchange numbers
 * each request and waits for the reply with that number. A failed send or receive closes the
 * socket: its devices then answer kNoDevice, and the next MatchDevices connects anew.
 */
#include "platform/usb_socket_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/usb_socket_records.h"

namespace platform {
namespace {

using usb_socket::Call;
using usb_socket::Record;

// One connection; a failed exchange closes it for good, and the devices found over it are then
// unplugged.
class Connection {
public:
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection() {
        if (m_fd >= 0) ::close(m_fd);
    }

    // Turns false once Drop has run. It takes the same lock as Exchange, so it waits while a
    // request is in progress.
    bool Alive() {
        std::lock_guard lock(m_mutex);
        return m_fd >= 0;
    }

    // Sends the request and waits up to waitMs (0: without limit) for its reply. Replies to
    // requests that timed out before are dropped by their sequence number.
    UsbStatus Exchange(Call call, uint32_t handle, const Record& args, Record& reply, int waitMs) {
        // Held for the whole round trip: threads using devices of one connection take turns, and
        // none can read another's reply.
        std::lock_guard lock(m_mutex);
        if (m_fd < 0) return UsbStatus::kNoDevice;
        const uint32_t sequence = ++m_sequence;
        Record request;
        request.U8(static_cast<uint8_t>(call)).U32(sequence).U32(handle);
        request.Bytes(args.Data().data(), static_cast<int>(args.Data().size()));
        if (!usb_socket::SendRecord(m_fd, request)) return Drop();
        // One deadline for the whole exchange, so that stale replies and interrupted polls don't
        // start the wait again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            int timeout = -1;
            if (waitMs > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
                if (left.count() <= 0) return UsbStatus::kTimeout;
                timeout = static_cast<int>(left.count());
            }
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, timeout);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return Drop();
            // A time-out leaves the socket open, so the late reply may still come and has to be
            // skipped by a later call.
            if (ready == 0) return UsbStatus::kTimeout;
            Record got;
            if (!usb_socket::ReceiveRecord(m_fd, got)) return Drop();
            uint32_t replied = 0;
            uint8_t status = 0;
            if (!got.Take(replied) || !got.Take(status)) return Drop();
            // Example: request 7 times out and request 8 follows; the reply to 7 arrives first,
            // fails this test, and the loop polls again for 8 with the time that remains.
            if (replied != sequence) continue;
            reply = Record(std::vector<uint8_t>(got.Rest(), got.Rest() + got.Left()));
            // kTimeout is the last status, with value 4; a byte of 5 or more becomes kError
            // instead of a value outside the enum.
            return status <= static_cast<uint8_t>(UsbStatus::kTimeout) ? static_cast<UsbStatus>(status)
                                                                       : UsbStatus::kError;
        }
    }

private:
    // The caller holds the lock. The -1 keeps the destructor from closing the descriptor a second
    // time, when its number may already belong to another file.
    UsbStatus Drop() {
        ::close(m_fd);
        m_fd = -1;
        return UsbStatus::kNoDevice;
    }

    std::mutex m_mutex;
    int m_fd;
    uint32_t m_sequence = 0;
};

// A completion time-out takes precedence over a no-data one, and callMs is added for the round
// trip. With callMs 5000, a completion time-out of 2000 gives 7000, a no-data time-out of 300
// alone gives 5300, and both at 0 give 0, which Exchange takes as no limit.
int TransferWait(UsbTimeouts timeouts, int callMs) {
    if (timeouts.completionMs > 0) return timeouts.completionMs + callMs;
    if (timeouts.noDataMs > 0) return timeouts.noDataMs + callMs;
    return 0;
}

class SocketDevice : public UsbDevice {
public:
    SocketDevice(std::shared_ptr<Connection> connection, int callMs, uint32_t handle, uint16_t vendor,
                 uint16_t product, uint16_t release)
        : m_connection(std::move(connection)),
          m_callMs(callMs),
          m_handle(handle),
          m_vendor(vendor),
          m_product(product),
          m_release(release) {}

    uint16_t VendorId() const override { return m_vendor; }
    uint16_t ProductId() const override { return m_product; }
    uint16_t Release() const override { return m_release; }

    UsbStatus SerialNumberIndex(uint8_t& index) override {
        Record reply;
        const UsbStatus status = Ask(Call::kSerialIndex, Record(), reply);
        if (status == UsbStatus::kOk && !reply.Take(index)) return UsbStatus::kError;
        return status;
    }
    UsbStatus GetStringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length,
                                  int& received) override {
        Record args;
        // Records carry no field names or types, so the order and widths must match the layout
        // listed at Call.
        args.U8(index).U16(language).I32(length);
        Record reply;
        received = 0;
        const UsbStatus status = Ask(Call::kStringDescriptor, args, reply);
        if (status == UsbStatus::kOk) received = TakeBytes(reply, buffer, length);
        return status;
    }
    UsbStatus GetConfigurationCount(int& count) override { return AskInt(Call::kConfigurationCount, count); }
    UsbStatus GetConfigurationValue(int& value) override { return AskInt(Call::kConfigurationValue, value); }
    UsbStatus Open() override {
        Record reply;
        return Ask(Call::kOpen, Record(), reply);
    }
    UsbStatus SetConfiguration(int value) override {
        Record args;
        args.I32(value);
        Record reply;
        return Ask(Call::kSetConfiguration, args, reply);
    }
    int InterfaceCount() override {
        int count = 0;
        return AskInt(Call::kInterfaceCount, count) == UsbStatus::kOk ? count : 0;
    }
    UsbStatus OpenInterface(int index) override {
        Record args;
        args.I32(index);
        Record reply;
        return Ask(Call::kOpenInterface, args, reply);
    }
    UsbStatus GetEndpointCount(int& count, int& interfaceNumber) override {
        Record reply;
        const UsbStatus status = Ask(Call::kEndpointCount, Record(), reply);
        int32_t c = 0, n = 0;
        if (status == UsbStatus::kOk && !(reply.Take(c) && reply.Take(n))) return UsbStatus::kError;
        count = c;
        interfaceNumber = n;
        return status;
    }
    UsbStatus GetPipeProperties(int pipe, UsbPipeProperties& properties) override {
        Record args;
        args.I32(pipe);
        Record reply;
        const UsbStatus status = Ask(Call::kPipeProperties, args, reply);
        if (status != UsbStatus::kOk) return status;
        int32_t v[5] = {};
        for (int32_t& each : v)
            if (!reply.Take(each)) return UsbStatus::kError;
        // Assigned after all five values have been read, so a short reply leaves properties
        // untouched.
        properties.direction = static_cast<UsbDirection>(v[0]);
        properties.number = v[1];
        properties.transfer = static_cast<UsbTransfer>(v[2]);
        properties.maxPacketSize = v[3];
        properties.interval = v[4];
        return status;
    }
    UsbStatus WritePipe(int pipe, const uint8_t* data, int length, UsbTimeouts timeouts) override {
        Record args;
        args.I32(pipe).I32(timeouts.noDataMs).I32(timeouts.completionMs).Bytes(data, length);
        Record reply;
        return Ask(Call::kWritePipe, args, reply, TransferWait(timeouts, m_callMs));
    }
    UsbStatus ReadPipe(int pipe, uint8_t* buffer, int& length, UsbTimeouts timeouts) override {
        Record args;
        args.I32(pipe).I32(length).I32(timeouts.noDataMs).I32(timeouts.completionMs);
        Record reply;
        const int capacity = length;
        // Cleared before the call so that a failed read reports 0 bytes; the capacity was saved
        // above for the copy.
        length = 0;
        const UsbStatus status = Ask(Call::kReadPipe, args, reply, TransferWait(timeouts, m_callMs));
        if (status == UsbStatus::kOk) length = TakeBytes(reply, buffer, capacity);
        return status;
    }
    // The status is ignored, as Close returns none. The socket stays open, since other devices may
    // still use it.
    void Close() override {
        Record reply;
        Ask(Call::kClose, Record(), reply);
    }

private:
    // A negative waitMs stands for the ordinary call time; 0 can't, because TransferWait uses it
    // for no limit.
    UsbStatus Ask(Call call, const Record& args, Record& reply, int waitMs = -1) {
        return m_connection->Exchange(call, m_handle, args, reply, waitMs < 0 ? m_callMs : waitMs);
    }
    UsbStatus AskInt(Call call, int& value) {
        Record reply;
        const UsbStatus status = Ask(call, Record(), reply);
        int32_t v = 0;
        if (status == UsbStatus::kOk && !reply.Take(v)) return UsbStatus::kError;
        value = v;
        return status;
    }
    // Never more than the caller's buffer holds, whatever the server sent.
    static int TakeBytes(const Record& reply, uint8_t* buffer, int capacity) {
        // A negative capacity is raised to 0 before the cast, which would otherwise turn it into a
        // huge size. With capacity 64, a reply of 100 bytes is cut to 64 and one of 10 gives 10.
        const int n =
            static_cast<int>(std::min<size_t>(reply.Left(), static_cast<size_t>(std::max(capacity, 0))));
        if (n > 0) std::memcpy(buffer, reply.Rest(), static_cast<size_t>(n));
        return n;
    }

    // Shared ownership keeps the connection object alive while a device is left, even after the
    // bus itself is gone.
    std::shared_ptr<Connection> m_connection;
    int m_callMs;
    uint32_t m_handle;
    uint16_t m_vendor, m_product, m_release;
};

class SocketUsbBus : public UsbBus {
public:
    SocketUsbBus(std::string path, int callMs) : m_path(std::move(path)), m_callMs(callMs) {}

    bool MatchDevices(uint16_t vendor, uint16_t product,
                      std::vector<std::unique_ptr<UsbDevice>>& devices) override {
        const std::shared_ptr<Connection> connection = Connected();
        if (!connection) return false;
        Record args;
        args.U16(vendor).U16(product);
        Record reply;
        if (connection->Exchange(Call::kMatch, 0, args, reply, m_callMs) != UsbStatus::kOk) return false;
        // No match is still a success: a count of 0 adds nothing and returns true. Found devices
        // are appended to what the caller's list already holds.
        uint32_t count = 0;
        if (!reply.Take(count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t handle = 0;
            uint16_t v = 0, p = 0, release = 0;
            if (!(reply.Take(handle) && reply.Take(v) && reply.Take(p) && reply.Take(release))) return false;
            devices.push_back(std::make_unique<SocketDevice>(connection, m_callMs, handle, v, p, release));
        }
        return true;
    }

private:
    std::shared_ptr<Connection> Connected() {
        std::lock_guard lock(m_mutex);
        if (m_connection && m_connection->Alive()) return m_connection;
        // Gives up only the bus's share; devices found earlier keep the dead connection and go on
        // reporting kNoDevice.
        m_connection.reset();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Equal length is refused too, because the copy below includes the terminating zero: with
        // the 108 bytes of Linux, 107 characters fit.
        if (m_path.size() >= sizeof(address.sun_path)) return nullptr;
        std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return nullptr;
        }
        m_connection = std::make_shared<Connection>(fd);
        return m_connection;
    }

    std::string m_path;
    int m_callMs;
    std::mutex m_mutex;
    std::shared_ptr<Connection> m_connection;
};

}  // namespace

// Doesn't connect yet; the first MatchDevices does, so the server may start later than this call.
std::shared_ptr<UsbBus> MakeSocketUsbBus(const std::string& socketPath, int callMs) {
    return std::make_shared<SocketUsbBus>(socketPath, callMs);
}

}  // namespace platform
