#pragma once
// The USB transport of the printer link: finds the printers by vendor and product id, opens
// one by serial number, and exchanges one command frame and its reply over the bulk pipes
// under one process-wide mutex. The link layer's transport switch uses GetResponse; the
// printer's Wi-Fi module is asked through the polling AsynResponse.
//
// Once a printer was opened its serial number is remembered: when it is unplugged and
// plugged in again, the next exchange reopens that printer and no other.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/usb_device.h"

inline constexpr uint16_t kPrinterUsbVendor = 0x4745;
inline constexpr int kPrinterUsbProductCount = 59;
inline constexpr int kUsbReplyBufferSize = 2046;
inline constexpr int kUsbSerialFieldSize = 32;

// The 59 product ids in search order.
const uint16_t* PrinterUsbProducts();

// Set to 1 whenever the transport has configured a printer; others clear it.
extern std::atomic<int32_t> UsbDeviceOpened;

struct MacUsbTimings {
    int lockRetries = 300;
    std::chrono::milliseconds lockRetryWait{10};
    platform::UsbTimeouts write{500, 1000};
    platform::UsbTimeouts read{500, 1000};
    platform::UsbTimeouts readOnly{200, 1000};  // a read with neither request nor reply buffer
    int asynReads = 202;                        // polling reads of the Wi-Fi-module exchange
    std::chrono::milliseconds asynWait{100};    // after each read but the last
    std::chrono::milliseconds openRetryWait{1000};
};

class MacUSB {
public:
    MacUSB() = default;
    ~MacUSB();
    MacUSB(const MacUSB&) = delete;
    MacUSB& operator=(const MacUSB&) = delete;

    // serials: maximum entries of 32 bytes. No wanted serial: the count of printers found, none
    // opened. A wanted serial (empty: the first printer): 1 when that printer was opened, else 0.
    int OpenDevice(int maximum, char (*serials)[kUsbSerialFieldSize], const char* wanted);
    // Close, then open the remembered printer (the first one found when none is remembered).
    int Reopen();
    void Close();

    // 1 done, 0 failed. A null request with a reply buffer reads the next reply only.
    int GetResponse(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength);
    int AsynResponse(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength);
    int WriteRaw(const uint8_t* data, int length);
    int ReadRaw(uint8_t* buffer, int length);

    // The low byte of each unit of the serial-number string, at most 31 characters; text is
    // left unchanged on failure.
    static void GetSerialNumber(platform::UsbDevice& device, char (&text)[kUsbSerialFieldSize]);
    static void PrintIOKitError(const char* message, uint32_t code);

    bool IsOpen() const;
    // The serial of the open printer, or empty.
    std::string OpenSerial() const;

    void SetTimings(const MacUsbTimings& timings);
    MacUsbTimings Timings() const;
    // Forgets the remembered printer (tests; a new session).
    void ForgetSerial();

private:
    int OpenDeviceLocked(int maximum, char (*serials)[kUsbSerialFieldSize], const char* wanted);
    void CloseLocked();
    int ConfigureDevice(platform::UsbDevice& device);
    bool SetConfiguration(platform::UsbDevice& device, int value);
    int OpenInterface(platform::UsbDevice& device);
    bool Lock(std::unique_lock<std::mutex>& lock, const char* timeoutMessage);
    bool DeviceCheck();
    // Transfers; a vanished device is closed so that the next exchange looks for it again.
    bool Write(const uint8_t* data, int length, platform::UsbTimeouts timeouts);
    bool Read(uint8_t* buffer, int& length, platform::UsbTimeouts timeouts);

    // The exchange mutex; it also guards every member below but the timings.
    mutable std::mutex m_mutex;
    std::unique_ptr<platform::UsbDevice> m_device;
    bool m_interfaceOpen = false;
    int m_inPipe = 1;
    int m_outPipe = 2;
    std::string m_openSerial;
    std::string m_rememberedSerial;
    mutable std::mutex m_timingsMutex;
    MacUsbTimings m_timings;
    MacUsbTimings m_exchangeTimings;  // the settings of the running exchange
    uint8_t m_responseBuffer[kUsbReplyBufferSize] = {};
    uint8_t m_rawBuffer[kUsbReplyBufferSize] = {};
    uint8_t m_asynBuffer[kUsbReplyBufferSize] = {};
};

// The one transport of the process.
MacUSB& UsbTransport();
