#pragma once
// Serves a USB bus (the emulated one) over a Unix socket to a program in another process
// that reads ZQSTUDIO_TEST_USB_SOCKET. One connection at a time, its requests answered in
// order on the server's own thread; DropConnection closes it as if the cable were pulled.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/usb_device.h"

namespace zq::peers {

class UsbSocketServer {
public:
    UsbSocketServer(std::shared_ptr<platform::UsbBus> bus, std::filesystem::path path);
    ~UsbSocketServer();
    UsbSocketServer(const UsbSocketServer&) = delete;
    UsbSocketServer& operator=(const UsbSocketServer&) = delete;

    bool Listening() const { return m_listen >= 0; }
    const std::filesystem::path& Path() const { return m_path; }
    void DropConnection();
    void Stop();
    // Connections accepted so far.
    int Connections() const { return m_connections.load(); }
    // Runs after each connection has closed, once its devices are gone: a test pulls the
    // emulated cable there, so nothing of the old connection is left for the next one.
    void OnClosed(std::function<void()> closed);

private:
    void Run();
    void Serve(int fd);

    std::shared_ptr<platform::UsbBus> m_bus;
    std::filesystem::path m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_client{-1};
    std::atomic<int> m_connections{0};
    std::map<uint32_t, std::unique_ptr<platform::UsbDevice>> m_devices;
    uint32_t m_nextHandle = 1;
    std::mutex m_closedMutex;
    std::function<void()> m_closed;
    std::thread m_thread;
};

}  // namespace zq::peers
