/*
 * Puts a USB bus behind a Unix stream socket: one thread accepts a client, turns each request
 * record into a call on the bus or on a device, and sends one reply record back. A search enters
 * the devices it finds in a table under new handles, and later requests name their device by
 * handle; the table lasts as long as the connection. Other threads reach the server thread in two
 * ways: a byte in the wake pipe ends both poll loops, and the atomic client descriptor lets a
 * connection be shut down from outside.
 */
#include "peers/printer_emulator/usb_socket_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/usb_socket_records.h"

namespace zq::peers {

namespace {

using platform::UsbStatus;
using platform::usb_socket::Call;
using platform::usb_socket::Record;

}  // namespace

// An early return leaves m_listen at -1 and the thread unstarted, so Listening() reports the
// failure and Stop has nothing to do.
UsbSocketServer::UsbSocketServer(std::shared_ptr<platform::UsbBus> bus, std::filesystem::path path)
    : m_bus(std::move(bus)), m_path(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = m_path.string();
    // The path must leave room for its NUL in sun_path, hence >= and not >. The pipe is made once
    // the length is accepted.
    if (text.size() >= sizeof(address.sun_path) || ::pipe(m_wake) != 0) return;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    ::unlink(text.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // bind refuses a path that already exists, which is why the file was unlinked first.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    // Set before the thread starts, because Run polls this descriptor at once.
    m_listen = fd;
    m_thread = std::thread([this] { Run(); });
}

// The thread polls the pipe's read end, so it has to be joined before the pipe is closed. The ends
// are still -1 if the path was too long.
UsbSocketServer::~UsbSocketServer() {
    Stop();
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
}

void UsbSocketServer::OnClosed(std::function<void()> closed) {
    std::lock_guard<std::mutex> lock(m_closedMutex);
    m_closed = std::move(closed);
}

// Shuts the socket down but leaves closing it to the server thread, which still uses the
// descriptor. The shutdown wakes that thread's poll, or a receive it is blocked in, and Serve then
// returns.
void UsbSocketServer::DropConnection() {
    const int fd = m_client.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Does nothing on a second call or when the constructor gave up, since no thread is joinable then.
// The listening socket is closed after the join because Run uses it until then.
void UsbSocketServer::Stop() {
    if (!m_thread.joinable()) return;
    const char stop = 1;
    (void)!::write(m_wake[1], &stop, 1);
    // The wake byte reaches a thread waiting in poll; the shutdown reaches one blocked inside a
    // receive or send.
    DropConnection();
    m_thread.join();
    ::close(m_listen);
    m_listen = -1;
    ::unlink(m_path.c_str());
}

void UsbSocketServer::Run() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The byte is left in the pipe on purpose: if Serve returned because of it, this poll sees
        // it again and ends Run too.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        m_connections.fetch_add(1);
        // Published for DropConnection while the client is served, and withdrawn before the close,
        // so a call made later finds -1 and not an old descriptor number.
        m_client.store(fd);
        Serve(fd);
        m_client.store(-1);
        ::close(fd);
        // The devices of a closed connection are gone with it.
        for (auto& [handle, device] : m_devices) device->Close();
        // m_nextHandle is not reset with the table, so a handle from an earlier connection is not
        // found in the next one.
        m_devices.clear();
        std::function<void()> closed;
        {
            std::lock_guard<std::mutex> lock(m_closedMutex);
            // Copied under the lock and called outside it, so the callback may itself call
            // OnClosed. It runs on the server thread and must not call Stop, which would join that
            // same thread.
            closed = m_closed;
        }
        if (closed) closed();
    }
}

// Serves one client until a stop, a failed receive or send, or a request without a full header;
// Run then cleans up. An error status from a device is sent as a reply and keeps the connection
// open.
void UsbSocketServer::Serve(int fd) {
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        Record request;
        if (!platform::usb_socket::ReceiveRecord(fd, request)) return;
        uint8_t call = 0;
        uint32_t sequence = 0, handle = 0;
        // Without the sequence number no reply could be matched to the request, so the connection
        // ends here.
        if (!(request.Take(call) && request.Take(sequence) && request.Take(handle))) return;
        Record out;
        UsbStatus status = UsbStatus::kOk;
        const auto found = m_devices.find(handle);
        platform::UsbDevice* device = found != m_devices.end() ? found->second.get() : nullptr;
        // A search is the one call that needs no device. Others with an unknown handle skip the
        // switch, so its cases can use the pointer unchecked.
        if (static_cast<Call>(call) != Call::kMatch && !device) status = UsbStatus::kNoDevice;
        int32_t a = 0, b = 0, c = 0, d = 0;
        if (status == UsbStatus::kOk) switch (static_cast<Call>(call)) {
                case Call::kMatch: {
                    uint16_t vendor = 0, product = 0;
                    request.Take(vendor);
                    request.Take(product);
                    std::vector<std::unique_ptr<platform::UsbDevice>> devices;
                    if (!m_bus->MatchDevices(vendor, product, devices)) {
                        status = UsbStatus::kError;
                        break;
                    }
                    out.U32(static_cast<uint32_t>(devices.size()));
                    for (auto& each : devices) {
                        // If the first search finds two devices they get handles 1 and 2; a
                        // repeated search adds new entries 3 and 4 beside them.
                        const uint32_t id = m_nextHandle++;
                        out.U32(id).U16(each->VendorId()).U16(each->ProductId()).U16(each->Release());
                        m_devices[id] = std::move(each);
                    }
                    break;
                }
                case Call::kSerialIndex: {
                    uint8_t index = 0;
                    status = device->SerialNumberIndex(index);
                    out.U8(index);
                    break;
                }
                case Call::kStringDescriptor: {
                    uint8_t index = 0;
                    uint16_t language = 0;
                    request.Take(index);
                    request.Take(language);
                    request.Take(a);
                    // The client names the size, so it is bounded: -1 gives an empty buffer and
                    // 10000 gives 4096 bytes.
                    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp(a, 0, 4096)));
                    int received = 0;
                    status = device->GetStringDescriptor(index, language, buffer.data(),
                                                         static_cast<int>(buffer.size()), received);
                    out.Bytes(buffer.data(), std::clamp(received, 0, static_cast<int>(buffer.size())));
                    break;
                }
                case Call::kConfigurationCount: {
                    int count = 0;
                    status = device->GetConfigurationCount(count);
                    out.I32(count);
                    break;
                }
                case Call::kConfigurationValue: {
                    int value = 0;
                    status = device->GetConfigurationValue(value);
                    out.I32(value);
                    break;
                }
                case Call::kOpen:
                    status = device->Open();
                    break;
                case Call::kSetConfiguration:
                    request.Take(a);
                    status = device->SetConfiguration(a);
                    break;
                case Call::kInterfaceCount:
                    out.I32(device->InterfaceCount());
                    break;
                case Call::kOpenInterface:
                    request.Take(a);
                    status = device->OpenInterface(a);
                    break;
                case Call::kEndpointCount: {
                    int count = 0, number = 0;
                    status = device->GetEndpointCount(count, number);
                    out.I32(count).I32(number);
                    break;
                }
                case Call::kPipeProperties: {
                    request.Take(a);
                    platform::UsbPipeProperties p;
                    status = device->GetPipeProperties(a, p);
                    out.I32(static_cast<int32_t>(p.direction)).I32(p.number);
                    out.I32(static_cast<int32_t>(p.transfer)).I32(p.maxPacketSize).I32(p.interval);
                    break;
                }
                case Call::kWritePipe:
                    request.Take(a);
                    request.Take(b);
                    request.Take(c);
                    // The payload is whatever remains after the three integers; its length has no
                    // field of its own.
                    status = device->WritePipe(a, request.Rest(), static_cast<int>(request.Left()), {b, c});
                    break;
                case Call::kReadPipe: {
                    request.Take(a);
                    request.Take(b);
                    request.Take(c);
                    request.Take(d);
                    // At most 65536 bytes are allocated whatever the client asks for, and the
                    // device is told the real size through length.
                    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp(b, 0, 1 << 16)));
                    int length = static_cast<int>(buffer.size());
                    status = device->ReadPipe(a, buffer.data(), length, {c, d});
                    if (status == UsbStatus::kOk) out.Bytes(buffer.data(), std::clamp(length, 0, b));
                    break;
                }
                case Call::kClose:
                    device->Close();
                    // Destroys the device, so the pointer is not used after this. A second close
                    // with the same handle is answered with kNoDevice.
                    m_devices.erase(handle);
                    break;
                default:
                    status = UsbStatus::kError;
                    break;
            }
        Record reply;
        reply.U32(sequence).U8(static_cast<uint8_t>(status));
        reply.Bytes(out.Data().data(), static_cast<int>(out.Data().size()));
        if (!platform::usb_socket::SendRecord(fd, reply)) return;
    }
}

}  // namespace zq::peers
