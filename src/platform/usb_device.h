#pragma once
// USB access for the printer link: devices matched by vendor and product id, each opened
// exclusively, configured, one interface claimed and spoken to over bulk pipes. The system
// bus is libusb-1.0; a test installs a bus of its own (an emulated printer) with SetUsbBus.
//
// Pipes are numbered from 1 in the order of the interface's endpoints. A time-out of 0 waits
// without limit.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

enum class UsbStatus {
    kOk,
    kError,
    kExclusive,  // another program holds the device
    kNoDevice,   // unplugged
    kTimeout,
};

enum class UsbDirection { kOut, kIn, kControl };
enum class UsbTransfer { kControl, kIsochronous, kBulk, kInterrupt };

struct UsbPipeProperties {
    UsbDirection direction = UsbDirection::kOut;
    int number = 0;
    UsbTransfer transfer = UsbTransfer::kBulk;
    int maxPacketSize = 0;
    int interval = 0;
};

struct UsbTimeouts {
    int noDataMs = 0;
    int completionMs = 0;
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    virtual uint16_t VendorId() const = 0;
    virtual uint16_t ProductId() const = 0;
    virtual uint16_t Release() const = 0;

    // Standard requests; work before Open.
    virtual UsbStatus SerialNumberIndex(uint8_t& index) = 0;
    // GET_DESCRIPTOR of a string (type 3) into buffer; received: the bytes that came.
    virtual UsbStatus GetStringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length,
                                          int& received) = 0;

    virtual UsbStatus GetConfigurationCount(int& count) = 0;
    // bConfigurationValue of configuration descriptor 0.
    virtual UsbStatus GetConfigurationValue(int& value) = 0;
    virtual UsbStatus Open() = 0;
    virtual UsbStatus SetConfiguration(int value) = 0;
    virtual int InterfaceCount() = 0;
    virtual UsbStatus OpenInterface(int index) = 0;
    virtual UsbStatus GetEndpointCount(int& count, int& interfaceNumber) = 0;
    virtual UsbStatus GetPipeProperties(int pipe, UsbPipeProperties& properties) = 0;

    virtual UsbStatus WritePipe(int pipe, const uint8_t* data, int length, UsbTimeouts timeouts) = 0;
    // length: in the capacity, out the bytes read.
    virtual UsbStatus ReadPipe(int pipe, uint8_t* buffer, int& length, UsbTimeouts timeouts) = 0;

    // Releases the interface and closes the device; the object may be dropped afterwards.
    virtual void Close() = 0;
};

class UsbBus {
public:
    virtual ~UsbBus() = default;
    // The attached devices with both ids, in the system's order; false when the bus cannot be
    // asked at all.
    virtual bool MatchDevices(uint16_t vendor, uint16_t product,
                              std::vector<std::unique_ptr<UsbDevice>>& devices) = 0;
};

// The bus in use: the one installed, else the system's.
std::shared_ptr<UsbBus> GetUsbBus();
// Empty restores the system's bus.
void SetUsbBus(std::shared_ptr<UsbBus> bus);
std::shared_ptr<UsbBus> SystemUsbBus();

}  // namespace platform
