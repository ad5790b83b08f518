/*
 * Implements the USB bus and device interfaces on libusb. GetUsbBus hands out an installed bus or
 * else the shared system one, whose MatchDevices wraps matching devices. A device handle opens on
 * first need; an interface must then be claimed before its endpoints can be queried, and
 * GetPipeProperties must have run for a pipe before data moves through it, because it records the
 * endpoint address. Close undoes the claim and the handle.
 */
#include "platform/usb_device.h"

#include <libusb-1.0/libusb.h>

#include <mutex>

namespace platform {

namespace {

UsbStatus FromLibusb(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return UsbStatus::kOk;
        case LIBUSB_ERROR_BUSY:
        // Lack of permission is reported like a device held by someone else, so callers cannot
        // tell the two apart.
        case LIBUSB_ERROR_ACCESS:
            return UsbStatus::kExclusive;
        case LIBUSB_ERROR_NO_DEVICE:
            return UsbStatus::kNoDevice;
        case LIBUSB_ERROR_TIMEOUT:
            return UsbStatus::kTimeout;
        default:
            return UsbStatus::kError;
    }
}

// libusb has one time-out per transfer: the whole transfer's.
unsigned TransferTimeout(UsbTimeouts t) {
    // A completion time of 1000 with a no-data time of 500 gives 1000; 0 with 500 gives 500. If
    // both are 0, libusb waits without limit.
    return static_cast<unsigned>(t.completionMs > 0 ? t.completionMs : t.noDataMs);
}

class LibusbDevice : public UsbDevice {
public:
    // Takes its own reference, because MatchDevices drops the list's references when it frees the
    // list.
    LibusbDevice(libusb_device* device, const libusb_device_descriptor& descriptor)
        : m_device(libusb_ref_device(device)), m_descriptor(descriptor) {}
    ~LibusbDevice() override {
        // The handle is closed before the device reference is given up.
        Close();
        libusb_unref_device(m_device);
    }

    uint16_t VendorId() const override { return m_descriptor.idVendor; }
    uint16_t ProductId() const override { return m_descriptor.idProduct; }
    uint16_t Release() const override { return m_descriptor.bcdDevice; }

    UsbStatus SerialNumberIndex(uint8_t& index) override {
        index = m_descriptor.iSerialNumber;
        return UsbStatus::kOk;
    }
    UsbStatus GetStringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length,
                                  int& received) override {
        const UsbStatus handle = EnsureHandle();
        if (handle != UsbStatus::kOk) return handle;
        // The raw descriptor is returned: a length byte, a type byte, then UTF-16LE text.
        // `received` counts all of these and stays untouched on failure.
        const int n = libusb_get_string_descriptor(m_handle, index, language, buffer, length);
        if (n < 0) return FromLibusb(n);
        received = n;
        return UsbStatus::kOk;
    }
    UsbStatus GetConfigurationCount(int& count) override {
        count = m_descriptor.bNumConfigurations;
        return UsbStatus::kOk;
    }
    UsbStatus GetConfigurationValue(int& value) override {
        libusb_config_descriptor* config = nullptr;
        // Reads the first configuration the device offers, which need not be the active one, and
        // needs no open handle.
        const int r = libusb_get_config_descriptor(m_device, 0, &config);
        if (r != LIBUSB_SUCCESS) return FromLibusb(r);
        value = config->bConfigurationValue;
        // InterfaceCount answers from this value, so it returns 0 until this method has succeeded
        // once.
        m_interfaces = config->bNumInterfaces;
        libusb_free_config_descriptor(config);
        return UsbStatus::kOk;
    }
    UsbStatus Open() override { return EnsureHandle(); }
    UsbStatus SetConfiguration(int value) override {
        const UsbStatus handle = EnsureHandle();
        if (handle != UsbStatus::kOk) return handle;
        int current = 0;
        // Setting the active configuration again would reset a device that is in use.
        if (libusb_get_configuration(m_handle, &current) == LIBUSB_SUCCESS && current == value)
            return UsbStatus::kOk;
        // Also reached when the current configuration could not be read; the value is then set
        // regardless.
        return FromLibusb(libusb_set_configuration(m_handle, value));
    }
    int InterfaceCount() override { return m_interfaces; }
    UsbStatus OpenInterface(int index) override {
        // Unlike SetConfiguration, this does not open the device; Open or another call that makes
        // the handle must come first.
        if (m_handle == nullptr) return UsbStatus::kError;
        // Lets libusb detach a kernel driver on claim and attach it again on release. The result
        // is ignored because some platforms lack this; the claim below decides.
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
        const int r = libusb_claim_interface(m_handle, index);
        if (r != LIBUSB_SUCCESS) return FromLibusb(r);
        m_claimed = index;
        return UsbStatus::kOk;
    }
    UsbStatus GetEndpointCount(int& count, int& interfaceNumber) override {
        const libusb_interface_descriptor* alt = nullptr;
        libusb_config_descriptor* config = ClaimedSetting(alt);
        if (config == nullptr) return UsbStatus::kError;
        count = alt->bNumEndpoints;
        interfaceNumber = alt->bInterfaceNumber;
        // `alt` points into `config`, so its values are copied out before the descriptor is freed.
        libusb_free_config_descriptor(config);
        return UsbStatus::kOk;
    }
    UsbStatus GetPipeProperties(int pipe, UsbPipeProperties& p) override {
        const libusb_interface_descriptor* alt = nullptr;
        libusb_config_descriptor* config = ClaimedSetting(alt);
        if (config == nullptr) return UsbStatus::kError;
        // Pipes count from 1, in the order of the descriptor's endpoint list; the control endpoint
        // 0 is not in that list.
        if (pipe < 1 || pipe > alt->bNumEndpoints) {
            libusb_free_config_descriptor(config);
            return UsbStatus::kError;
        }
        const libusb_endpoint_descriptor& e = alt->endpoint[pipe - 1];
        // The top bit of the address is the direction and the low four bits are the number: 0x81
        // is IN endpoint 1, 0x02 is OUT endpoint 2.
        p.direction = (e.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? UsbDirection::kIn : UsbDirection::kOut;
        p.number = e.bEndpointAddress & 0x0F;
        // The low two bits hold the USB transfer type (2 is bulk), so the values of UsbTransfer
        // must follow the standard's codes.
        p.transfer = static_cast<UsbTransfer>(e.bmAttributes & 3);
        p.maxPacketSize = e.wMaxPacketSize;
        p.interval = e.bInterval;
        // The table grows to the highest pipe asked for. Asking for pipe 2 first makes it two long
        // and stores the address at index 1, so query each pipe before using it.
        if (static_cast<size_t>(pipe) > m_endpoints.size()) m_endpoints.resize(static_cast<size_t>(pipe));
        m_endpoints[static_cast<size_t>(pipe - 1)] = e.bEndpointAddress;
        libusb_free_config_descriptor(config);
        return UsbStatus::kOk;
    }
    UsbStatus WritePipe(int pipe, const uint8_t* data, int length, UsbTimeouts timeouts) override {
        int done = 0;
        // libusb takes one mutable pointer type for both directions; an OUT transfer only reads
        // from it.
        return Bulk(pipe, const_cast<uint8_t*>(data), length, done, timeouts);
    }
    UsbStatus ReadPipe(int pipe, uint8_t* buffer, int& length, UsbTimeouts timeouts) override {
        int done = 0;
        const UsbStatus status = Bulk(pipe, buffer, length, done, timeouts);
        // Set on failure too: `length` goes in as the buffer's capacity and comes out as the bytes
        // received, so data that arrived before a time-out is still counted. A refused pipe gives
        // 0.
        length = done;
        return status;
    }
    void Close() override {
        if (m_handle == nullptr) return;
        // An interface can be released only through an open handle, so this comes before
        // libusb_close.
        if (m_claimed >= 0) libusb_release_interface(m_handle, m_claimed);
        m_claimed = -1;
        libusb_close(m_handle);
        m_handle = nullptr;
    }

private:
    UsbStatus EnsureHandle() {
        if (m_handle != nullptr) return UsbStatus::kOk;
        // libusb fills in the handle only on success, so after a failure it stays null and the
        // next call tries again.
        return FromLibusb(libusb_open(m_device, &m_handle));
    }
    // On success the caller owns the returned descriptor and must free it, and `alt` is valid only
    // until then. Null means there is nothing to free and `alt` was not set.
    libusb_config_descriptor* ClaimedSetting(const libusb_interface_descriptor*& alt) {
        if (m_claimed < 0) return nullptr;
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(m_device, &config) != LIBUSB_SUCCESS) return nullptr;
        // The active configuration may have fewer interfaces than the claimed index, so the index
        // is checked before it is used on the array.
        if (m_claimed >= config->bNumInterfaces || config->interface[m_claimed].num_altsetting < 1) {
            libusb_free_config_descriptor(config);
            return nullptr;
        }
        alt = &config->interface[m_claimed].altsetting[0];
        return config;
    }
    UsbStatus Bulk(int pipe, uint8_t* data, int length, int& done, UsbTimeouts timeouts) {
        // A pipe beyond the table has not been looked up by GetPipeProperties, so its endpoint
        // address is unknown.
        if (m_handle == nullptr || pipe < 1 || static_cast<size_t>(pipe) > m_endpoints.size())
            return UsbStatus::kError;
        const int r = libusb_bulk_transfer(m_handle, m_endpoints[static_cast<size_t>(pipe - 1)], data, length,
                                           &done, TransferTimeout(timeouts));
        return FromLibusb(r);
    }

    libusb_device* m_device;
    libusb_device_descriptor m_descriptor;
    libusb_device_handle* m_handle = nullptr;
    int m_interfaces = 0;
    // -1 means nothing is claimed, since 0 is a valid interface.
    int m_claimed = -1;
    // Endpoint addresses with their direction bit; pipe n is at index n - 1.
    std::vector<uint8_t> m_endpoints;
};

class LibusbBus : public UsbBus {
public:
    ~LibusbBus() override {
        if (m_context != nullptr) libusb_exit(m_context);
    }
    bool MatchDevices(uint16_t vendor, uint16_t product,
                      std::vector<std::unique_ptr<UsbDevice>>& devices) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The context is made on the first search, under the lock so that two threads cannot both
        // create one. After a failure it is null again and a later search retries.
        if (m_context == nullptr && libusb_init(&m_context) != LIBUSB_SUCCESS) {
            m_context = nullptr;
            return false;
        }
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_context, &list);
        if (count < 0) return false;
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            // One unreadable device is skipped and does not end the search.
            if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS) continue;
            if (descriptor.idVendor == vendor && descriptor.idProduct == product)
                devices.push_back(std::make_unique<LibusbDevice>(list[i], descriptor));
        }
        // The 1 drops the list's reference to each device; matched ones live on through the
        // reference their LibusbDevice took.
        libusb_free_device_list(list, 1);
        // True with nothing added means no device matched; false means the bus could not be
        // searched.
        return true;
    }

private:
    std::mutex m_mutex;
    libusb_context* m_context = nullptr;
};

std::mutex g_busMutex;
std::shared_ptr<UsbBus> g_installed;

}  // namespace

std::shared_ptr<UsbBus> SystemUsbBus() {
    // Never destroyed: devices that the link still holds at exit need the bus's context.
    static const auto* bus = new std::shared_ptr<UsbBus>(std::make_shared<LibusbBus>());
    return *bus;
}

std::shared_ptr<UsbBus> GetUsbBus() {
    std::lock_guard<std::mutex> lock(g_busMutex);
    // The caller gets shared ownership, so a bus replaced by SetUsbBus lives on until its last
    // user lets go.
    return g_installed ? g_installed : SystemUsbBus();
}

void SetUsbBus(std::shared_ptr<UsbBus> bus) {
    std::lock_guard<std::mutex> lock(g_busMutex);
    // An empty pointer brings the system bus back.
    g_installed = std::move(bus);
}

}  // namespace platform
