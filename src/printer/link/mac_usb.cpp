/*
 * Finds a printer on the USB bus by vendor and product id, opens it and exchanges frames with it.
 * Opening goes from the bus match through the serial number, the configuration and the claim of an
 * interface, which also yields the pipe numbers that Write and Read use. One mutex, m_mutex, is
 * held for a whole exchange and for opening and closing; the private helpers expect it to be held
 * already. When a transfer reports the device gone, it is closed at once, and the next exchange
 * looks for the remembered serial number again.
 */
#include "printer/link/mac_usb.h"

#include <cstdio>
#include <cstring>
#include <thread>

using platform::UsbDevice;
using platform::UsbStatus;

std::atomic<int32_t> UsbDeviceOpened{0};

namespace {

// Fills 59 entries: 1, then 21, then 10, then three groups of 9. kPrinterUsbProductCount must
// agree with that sum, or the writes overrun the array or zeros stay at its end. The order matters
// too, since the bus is searched in it and an empty wanted serial takes the first hit.
const uint16_t* BuildProducts() {
    static uint16_t ids[kPrinterUsbProductCount];
    int n = 0;
    ids[n++] = 1;
    for (uint16_t id = 10101; id <= 10121; ++id) ids[n++] = id;
    for (uint16_t id = 10128; id <= 10137; ++id) ids[n++] = id;
    // Each base gives nine ids in steps of ten, for example 11010, 11020 and so on to 11090.
    for (uint16_t base : {11000, 12000, 13000})
        for (uint16_t id = base + 10; id <= base + 90; id += 10) ids[n++] = id;
    return ids;
}

// IOKit return codes of the messages, for the statuses that a USB library reports.
constexpr uint32_t kIOReturnError = 0xE00002BC;
constexpr uint32_t kIOReturnExclusiveAccess = 0xE00002C5;
constexpr uint32_t kIOReturnNoDevice = 0xE00002C0;
constexpr uint32_t kIOUSBTransactionTimeout = 0xE0004051;

// Statuses without a code of their own are reported as the general error; the result only feeds
// messages.
uint32_t IOKitCode(UsbStatus status) {
    switch (status) {
        case UsbStatus::kExclusive:
            return kIOReturnExclusiveAccess;
        case UsbStatus::kNoDevice:
            return kIOReturnNoDevice;
        case UsbStatus::kTimeout:
            return kIOUSBTransactionTimeout;
        default:
            return kIOReturnError;
    }
}

// The mask keeps the index inside the four names; DirectionName has no such mask and relies on
// values 0 to 2.
const char* TransferName(platform::UsbTransfer t) {
    static const char* const names[] = {"Control", "Isochronous", "Bulk", "Interrupt"};
    return names[static_cast<int>(t) & 3];
}

const char* DirectionName(platform::UsbDirection d) {
    static const char* const names[] = {"Out", "In", "Control"};
    return names[static_cast<int>(d)];
}

// Takes ownership and hands the device back, null only if it came in null. An unreadable serial
// number does not reject the device: the zeroed text is then copied out as an empty string.
std::unique_ptr<UsbDevice> CreateDeviceInterface(std::unique_ptr<UsbDevice> device,
                                                 char (*serial)[kUsbSerialFieldSize]) {
    if (!device) {
        std::fprintf(stderr, "Unable to create USB device with QueryInterface\n");
        return nullptr;
    }
    std::printf("Found device VID 0x%04X (%d), PID 0x%04X (%d), release %d\n", device->VendorId(),
                device->VendorId(), device->ProductId(), device->ProductId(), device->Release());
    char text[kUsbSerialFieldSize] = {};
    MacUSB::GetSerialNumber(*device, text);
    std::printf("Device Serial Number: %s\n", text);
    if (serial != nullptr) std::memcpy(*serial, text, sizeof text);
    return device;
}

}  // namespace

const uint16_t* PrinterUsbProducts() {
    static const uint16_t* ids = BuildProducts();
    return ids;
}

MacUSB& UsbTransport() {
    static MacUSB transport;
    return transport;
}

MacUSB::~MacUSB() {
    Close();
}

void MacUSB::SetTimings(const MacUsbTimings& timings) {
    std::lock_guard<std::mutex> lock(m_timingsMutex);
    m_timings = timings;
}

MacUsbTimings MacUSB::Timings() const {
    std::lock_guard<std::mutex> lock(m_timingsMutex);
    return m_timings;
}

// An open printer stays open. Once it is closed, the empty serial lets DeviceCheck take the first
// printer it finds.
void MacUSB::ForgetSerial() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rememberedSerial.clear();
}

// Blocks while an exchange is running, because the exchange holds the same mutex from start to
// end.
bool MacUSB::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_interfaceOpen;
}

std::string MacUSB::OpenSerial() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_interfaceOpen ? m_openSerial : std::string();
}

// An IOKit code packs 6 bits of system, 12 of subsystem and 14 of error number. 0xE00002C5 splits
// into system 0x38, subsystem 0 and value 0x2C5, printed as common error 709; 0xE0004051 has
// subsystem 1 and value 0x51, printed as USB error 81.
void MacUSB::PrintIOKitError(const char* message, uint32_t code) {
    std::fprintf(stderr, "%s (0x%08X) ", message, code);
    const uint32_t system = code >> 26;
    const uint32_t subsystem = (code >> 14) & 0xFFF;
    const uint32_t value = code & 0x3FFF;
    if (system == 0x38 && subsystem == 1)
        std::fprintf(stderr, "USB error %d(0x%X) ", value, value);
    else if (system == 0x38 && subsystem == 0)
        std::fprintf(stderr, "IOKit common error %d(0x%X) ", value, value);
    else if (system == 0x38)
        std::fprintf(stderr, "IOKit error %d(0x%X) from subsytem %d(0x%X) ", value, value, subsystem,
                     subsystem);
    else
        std::fprintf(stderr, "error %d(0x%X) from system %d(0x%X) - subsytem %d(0x%X) ", value, value, system,
                     system, subsystem, subsystem);
}

// The caller must pass zeroed text, since a failed descriptor read returns without writing to it.
// The string is asked for in US English (0x0409), and 256 bytes hold the longest descriptor, whose
// length is a single byte.
void MacUSB::GetSerialNumber(UsbDevice& device, char (&text)[kUsbSerialFieldSize]) {
    uint8_t index = 0;
    const UsbStatus indexStatus = device.SerialNumberIndex(index);
    if (indexStatus != UsbStatus::kOk)
        std::printf("Could not get serial number string index (error: %x)\n", IOKitCode(indexStatus));
    uint8_t buffer[256] = {};
    int received = 0;
    if (device.GetStringDescriptor(index, 0x0409, buffer, sizeof buffer, received) != UsbStatus::kOk) {
        std::printf("Could not get serial number string using index");
        return;
    }
    // The descriptor's own length byte counts, not what the transfer delivered.
    const int units = buffer[0] < 4 ? 0 : (buffer[0] - 2) / 2;
    // A length byte of 18 gives 8 units, taken from offsets 2, 4 and so on to 16. Only the low
    // byte of each 16-bit unit is kept, and one place of the field is reserved for the final zero.
    int n = 0;
    for (; n < units && n < kUsbSerialFieldSize - 1; ++n) text[n] = static_cast<char>(buffer[2 + 2 * n]);
    text[n] = 0;
}

// Returns the configuration value with the device left open, -2 when another program holds it
// exclusively, and -1 for other failures. Everything before Open only reads descriptors, so a
// device with a different number of configurations is turned down without being opened.
int MacUSB::ConfigureDevice(UsbDevice& device) {
    int count = 0;
    UsbStatus status = device.GetConfigurationCount(count);
    if (status != UsbStatus::kOk) {
        PrintIOKitError("Could not number of configurations from device", IOKitCode(status));
        return -1;
    }
    if (count != 1) {
        std::fprintf(stderr,
                     "This does not look like the right device, it has %d configurations (we want 1)\n",
                     count);
        return -1;
    }
    int value = 0;
    status = device.GetConfigurationValue(value);
    if (status != UsbStatus::kOk) {
        PrintIOKitError("Could not get configuration descriptor from device", IOKitCode(status));
        return -1;
    }
    std::printf("Configuration value is %d\n", value);
    status = device.Open();
    if (status == UsbStatus::kOk) return value;
    if (status == UsbStatus::kExclusive) {
        PrintIOKitError("Exclusive error opening device, we may come back to this later", IOKitCode(status));
        return -2;
    }
    PrintIOKitError("Could not open device", IOKitCode(status));
    return -1;
}

// Pipes are numbered from 1, as pipe 0 is the control pipe. When several share a direction the
// last one wins: with In pipes 1 and 3, m_inPipe ends as 3.
int MacUSB::OpenInterface(UsbDevice& device) {
    // The interface is already claimed by OpenInterface of the device (IOKit's open).
    int endpoints = 0;
    int number = 0;
    const UsbStatus status = device.GetEndpointCount(endpoints, number);
    if (status != UsbStatus::kOk) {
        PrintIOKitError("Could not get number of endpoints in interface", IOKitCode(status));
        return 0;
    }
    std::printf("%d InterfaceNumber found\n", number);
    std::printf("%d endpoints found\n", endpoints);
    for (int pipe = 1; pipe <= endpoints; ++pipe) {
        platform::UsbPipeProperties p;
        const UsbStatus pipeStatus = device.GetPipeProperties(pipe, p);
        if (pipeStatus != UsbStatus::kOk) {
            std::fprintf(stderr, "Endpoint %d -", pipe);
            PrintIOKitError("Could not get endpoint properties", IOKitCode(pipeStatus));
            return 0;
        }
        if (p.direction == platform::UsbDirection::kOut) m_outPipe = pipe;
        if (p.direction == platform::UsbDirection::kIn) m_inPipe = pipe;
        std::printf("Endpoint %d: %s %s %d, max packet %d, interval %d\n", pipe, TransferName(p.transfer),
                    DirectionName(p.direction), p.number, p.maxPacketSize, p.interval);
    }
    return 1;
}

// Claims the first interface that opens and ignores the rest. On false the device is still open,
// and closing it is left to the caller.
bool MacUSB::SetConfiguration(UsbDevice& device, int value) {
    UsbStatus status = device.SetConfiguration(value);
    if (status != UsbStatus::kOk) {
        PrintIOKitError("Could not set configuration on device", IOKitCode(status));
        return false;
    }
    // Raised before the interface search, so it says that a configuration was accepted; whether an
    // interface is open is told by m_interfaceOpen.
    UsbDeviceOpened.store(1);
    const int interfaces = device.InterfaceCount();
    if (interfaces <= 0) {
        std::fprintf(stderr, "Unable to find an Interface\n");
        return false;
    }
    for (int i = 0; i < interfaces; ++i) {
        status = device.OpenInterface(i);
        if (status != UsbStatus::kOk) {
            PrintIOKitError("Unable to create plug in interface for USB interface", IOKitCode(status));
            continue;
        }
        OpenInterface(device);
        // m_device is assigned only later, by OpenDeviceLocked; holding m_mutex keeps other
        // threads from seeing the flag set without a device.
        m_interfaceOpen = true;
        return true;
    }
    std::fprintf(stderr, "No interesting interfaces found\n");
    return false;
}

void MacUSB::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

// Can be called with nothing open. m_rememberedSerial is deliberately kept out of this, as
// DeviceCheck needs it to find the same printer after a disconnect.
void MacUSB::CloseLocked() {
    if (m_device) m_device->Close();
    m_device.reset();
    m_interfaceOpen = false;
    m_openSerial.clear();
}

int MacUSB::OpenDevice(int maximum, char (*serials)[kUsbSerialFieldSize], const char* wanted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return OpenDeviceLocked(maximum, serials, wanted);
}

int MacUSB::Reopen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
    // A copy, because OpenDeviceLocked assigns m_rememberedSerial while its wanted argument still
    // points at this text.
    const std::string serial = m_rememberedSerial;
    return OpenDeviceLocked(30, nullptr, serial.c_str());
}

// Works in two ways. With wanted null it lists: each device is closed again and the count, at most
// maximum, is returned. Otherwise it opens the first device whose serial equals wanted, or the
// very first one if wanted is empty, and returns 1 or 0. Both ways close the current printer
// first, so listing also ends an open connection.
int MacUSB::OpenDeviceLocked(int maximum, char (*serials)[kUsbSerialFieldSize], const char* wanted) {
    CloseLocked();
    const std::shared_ptr<platform::UsbBus> bus = platform::GetUsbBus();
    int count = 0;
    const uint16_t* products = PrinterUsbProducts();
    for (int p = 0; p < kPrinterUsbProductCount; ++p) {
        std::vector<std::unique_ptr<UsbDevice>> devices;
        if (!bus->MatchDevices(kPrinterUsbVendor, products[p], devices)) continue;
        for (std::unique_ptr<UsbDevice>& found : devices) {
            char scratch[kUsbSerialFieldSize] = {};
            // Once the caller's array is full or absent, serials go to scratch; the array is never
            // overrun and the comparison below still has a serial to look at.
            char(*entry)[kUsbSerialFieldSize] =
                (serials != nullptr && count < maximum) ? &serials[count] : &scratch;
            std::unique_ptr<UsbDevice> device = CreateDeviceInterface(std::move(found), entry);
            if (!device) continue;
            if (wanted != nullptr &&
                (wanted[0] == 0 || std::strncmp(wanted, *entry, kUsbSerialFieldSize) == 0)) {
                const int value = ConfigureDevice(*device);
                // A matching device that cannot be opened ends the search, and later devices are
                // not tried. It is still owned by the local pointer, so it has to be closed here
                // and not through CloseLocked.
                if (value <= 0) {
                    std::printf("Can't open the usb device");
                    device->Close();
                    return 0;
                }
                if (!SetConfiguration(*device, value)) {
                    device->Close();
                    return 0;
                }
                // Reached only when every step succeeded, so a failed attempt leaves the
                // remembered serial as it was. The length is bounded by the field size in case the
                // text fills it without a final zero.
                m_openSerial.assign(*entry, strnlen(*entry, kUsbSerialFieldSize));
                m_rememberedSerial = m_openSerial;
                m_device = std::move(device);
                return 1;
            }
            device->Close();
            if (count < maximum) ++count;
        }
    }
    return wanted == nullptr ? count : 0;
}

// Makes lockRetries + 1 attempts with a wait between them: 3 retries mean four attempts and three
// waits. The lock must come in deferred on m_mutex. A null message makes the time-out silent.
bool MacUSB::Lock(std::unique_lock<std::mutex>& lock, const char* timeoutMessage) {
    const MacUsbTimings timings = Timings();
    for (int i = 0;; ++i) {
        if (lock.try_lock()) {
            // Copied under m_mutex, so one exchange keeps the same timings even if SetTimings is
            // called meanwhile.
            m_exchangeTimings = timings;
            return true;
        }
        if (i >= timings.lockRetries) break;
        std::this_thread::sleep_for(timings.lockRetryWait);
    }
    if (timeoutMessage != nullptr) std::printf("%s", timeoutMessage);
    return false;
}

bool MacUSB::DeviceCheck() {
    if (m_interfaceOpen) return true;
    // The remembered printer only: after a re-plug, never another one that happens to be first.
    const std::string serial = m_rememberedSerial;
    // Before the first successful open the remembered serial is empty, which opens whichever
    // printer matches first.
    OpenDeviceLocked(30, nullptr, serial.c_str());
    return m_interfaceOpen;
}

// Needs an open device, so callers run DeviceCheck first. A device that has gone is closed here,
// which makes the next DeviceCheck search the bus instead of reusing the dead handle.
bool MacUSB::Write(const uint8_t* data, int length, platform::UsbTimeouts timeouts) {
    const UsbStatus status = m_device->WritePipe(m_outPipe, data, length, timeouts);
    if (status == UsbStatus::kNoDevice) CloseLocked();
    return status == UsbStatus::kOk;
}

bool MacUSB::Read(uint8_t* buffer, int& length, platform::UsbTimeouts timeouts) {
    // GetResponse and AsynResponse read even after a failed Write, which may just have closed the
    // device and left m_device null.
    if (!m_device) {
        length = 0;
        return false;
    }
    const UsbStatus status = m_device->ReadPipe(m_inPipe, buffer, length, timeouts);
    if (status == UsbStatus::kNoDevice) CloseLocked();
    // Callers treat a length below 1 as no reply, so a failed transfer must not leave the
    // requested size in it.
    if (status != UsbStatus::kOk) length = 0;
    return status == UsbStatus::kOk;
}

// Sends the request, if there is one, and reads one reply under a single hold of the mutex, so
// that two threads cannot take each other's replies. Returns early with replyLength unchanged if
// the request is too long, the mutex stays busy or no printer can be opened.
int MacUSB::GetResponse(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) {
    if (requestLength > kUsbReplyBufferSize) return 0;
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    if (!Lock(lock, "MacUSB Error: Timeout to lock Mutex in GetResponse()")) return 0;
    if (!DeviceCheck()) return 0;

    // With both pointers null, one pending reply is read and thrown away, using its own time-outs.
    if (request == nullptr && reply == nullptr) {
        int got = kUsbReplyBufferSize;
        return Read(m_responseBuffer, got, m_exchangeTimings.readOnly) ? 1 : 0;
    }
    int result = 1;
    const bool hasRequest = request != nullptr && requestLength > 0;
    if (hasRequest) result = Write(request, requestLength, m_exchangeTimings.write) ? 1 : 0;
    // No reply is read after 'c' and '/'; waiting for one would run into the time-out or take
    // bytes meant for a later exchange. replyLength keeps the caller's value.
    if (hasRequest && request[0] == 'c') return result;
    if (hasRequest && request[0] == '/') {
        if (result == 0) std::printf("MacUSB Error: can't send '/' cmd, length: %d\n", requestLength);
        return result;
    }
    // The whole buffer is offered, not just the bytes wanted, so the closing byte of the reply is
    // taken in the same read. After a failed write the read is still made, but the result stays 0.
    int got = kUsbReplyBufferSize;
    if (!Read(m_responseBuffer, got, m_exchangeTimings.read)) {
        std::printf("MacUSB Error: ReadPipe() failed, in GetResponse()");
        result = 0;
    }
    // The length only ever shrinks: with 4 wanted, 5 received bytes leave it at 4 and 2 received
    // bytes make it 2.
    if (got < replyLength) replyLength = got;
    if (got < 1) {
        std::printf("MacUSB Error: nread<1, Not response in GetResponse()");
        return 0;
    }
    if (reply != nullptr && replyLength > 0)
        std::memcpy(reply, m_responseBuffer, static_cast<size_t>(replyLength));
    return result;
}

// Like GetResponse, but for slow replies: it reads up to asynReads times, pausing between
// attempts, with default transfer time-outs. The mutex is held throughout, so other exchanges can
// run out of lock attempts meanwhile.
int MacUSB::AsynResponse(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) {
    if (requestLength > kUsbReplyBufferSize) return 0;
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    if (!Lock(lock, nullptr)) return 0;
    if (!DeviceCheck()) return 0;
    int result = 1;
    if (request != nullptr && requestLength > 0) {
        std::printf("begin AsynResponse - WritePipe");
        result = Write(request, requestLength, {}) ? 1 : 0;
    }
    int got = 0;
    bool read = false;
    for (int i = 0; i < m_exchangeTimings.asynReads && !read; ++i) {
        got = kUsbReplyBufferSize;
        read = Read(m_asynBuffer, got, {});
        if (!read && i + 1 < m_exchangeTimings.asynReads) {
            // Waiting without the transport would let another exchange take this reply.
            std::this_thread::sleep_for(m_exchangeTimings.asynWait);
        }
        // Read closes the device when it has vanished; further attempts could not succeed.
        if (!m_device) break;
    }
    if (!read) result = 0;
    if (got < replyLength) replyLength = got;
    if (got < 1) return 0;
    if (reply != nullptr && replyLength > 0)
        std::memcpy(reply, m_asynBuffer, static_cast<size_t>(replyLength));
    return result;
}

// Returns length or 0, never a partial count. No reply is read, so one that the data provokes
// stays pending for the next read.
int MacUSB::WriteRaw(const uint8_t* data, int length) {
    if (length > kUsbReplyBufferSize) return 0;
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    if (!Lock(lock, nullptr) || !DeviceCheck()) return 0;
    return Write(data, length, {}) ? length : 0;
}

int MacUSB::ReadRaw(uint8_t* buffer, int length) {
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    if (!Lock(lock, nullptr) || !DeviceCheck()) return 0;
    int got = kUsbReplyBufferSize;
    if (!Read(m_rawBuffer, got, {}) || got <= 0 || buffer == nullptr) return 0;
    // Bytes beyond length are dropped, not kept for the next call: if 10 arrive and 4 are asked
    // for, 4 are returned and 6 are lost.
    const int n = got < length ? got : length;
    std::memcpy(buffer, m_rawBuffer, static_cast<size_t>(n));
    return n;
}
