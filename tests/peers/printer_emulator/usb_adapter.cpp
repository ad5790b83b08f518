/*
 * Emulates USB printers below the host's device interface, without hardware. A search on the bus
 * hands out device handles, which forward their pipe calls to a shared printer object. A write
 * there records the frame, takes a queued reply or asks the classic decoder, applies the faults
 * and leaves the result in a pending queue; a read takes one entry from that queue. Each
 * attachment has a generation number, and a handle works only while the printer is plugged in
 * under the generation the handle was made with. The printer's mutex guards its frames, replies,
 * faults and state.
 */
#include "peers/printer_emulator/usb_adapter.h"

#include <algorithm>
#include <cstring>

namespace zq::peers {

using platform::UsbStatus;

namespace {

// One printer as the host sees it: one configuration, one interface with a bulk OUT endpoint
// 0x02 and a bulk IN endpoint 0x81.
class EmulatedUsbDevice : public platform::UsbDevice {
public:
    // Remembers the generation of this moment. After Unplug and Plug the printer has the next
    // number, so this handle keeps reporting kNoDevice and the host has to search again.
    EmulatedUsbDevice(std::shared_ptr<EmulatedUsbPrinter> printer)
        : m_printer(std::move(printer)), m_generation(m_printer->Generation()) {}

    uint16_t VendorId() const override { return m_printer->Identity().vendor; }
    uint16_t ProductId() const override { return m_printer->Identity().product; }
    uint16_t Release() const override { return m_printer->Identity().release; }

    // The index is filled in even when the device is gone; 3 is the one index GetStringDescriptor
    // accepts.
    UsbStatus SerialNumberIndex(uint8_t& index) override {
        index = 3;
        return Alive();
    }
    UsbStatus GetStringDescriptor(uint8_t index, uint16_t language, uint8_t* buffer, int length,
                                  int& received) override {
        if (Alive() != UsbStatus::kOk) return UsbStatus::kNoDevice;
        if (index != 3 || language != 0x0409) return UsbStatus::kError;
        const std::string& serial = m_printer->Identity().serial;
        // A USB string descriptor: total length, type 3, then UTF-16LE. The serial "AB12" gives 10
        // bytes, 0A 03 41 00 42 00 31 00 32 00. The length is one byte, so a serial can have at
        // most 126 characters.
        std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * serial.size()), 3};
        for (char c : serial) {
            d.push_back(static_cast<uint8_t>(c));
            d.push_back(0);
        }
        // A short buffer gets the front part only, while the first byte still tells the full
        // length, so a host can ask for 2 bytes first and then for the rest.
        received = std::min(length, static_cast<int>(d.size()));
        std::memcpy(buffer, d.data(), static_cast<size_t>(received));
        return UsbStatus::kOk;
    }
    UsbStatus GetConfigurationCount(int& count) override {
        count = m_printer->Identity().configurations;
        return Alive();
    }
    UsbStatus GetConfigurationValue(int& value) override {
        value = 1;
        return Alive();
    }
    UsbStatus Open() override {
        if (Alive() != UsbStatus::kOk) return UsbStatus::kNoDevice;
        return m_printer->Busy() ? UsbStatus::kExclusive : UsbStatus::kOk;
    }
    UsbStatus SetConfiguration(int value) override { return value == 1 ? Alive() : UsbStatus::kError; }
    int InterfaceCount() override { return 1; }
    UsbStatus OpenInterface(int index) override { return index == 0 ? Alive() : UsbStatus::kError; }
    UsbStatus GetEndpointCount(int& count, int& interfaceNumber) override {
        count = 2;
        interfaceNumber = 0;
        return Alive();
    }
    // Pipes count from 1, and WritePipe and ReadPipe rely on the same numbering: 1 is IN, 2 is
    // OUT.
    UsbStatus GetPipeProperties(int pipe, platform::UsbPipeProperties& p) override {
        if (pipe < 1 || pipe > 2) return UsbStatus::kError;
        p.direction = pipe == 1 ? platform::UsbDirection::kIn : platform::UsbDirection::kOut;
        p.number = pipe == 1 ? 1 : 2;
        p.transfer = platform::UsbTransfer::kBulk;
        p.maxPacketSize = 64;
        p.interval = 0;
        return Alive();
    }
    UsbStatus WritePipe(int pipe, const uint8_t* data, int length, platform::UsbTimeouts) override {
        if (pipe != 2) return UsbStatus::kError;
        return m_printer->Write(m_generation, data, length);
    }
    UsbStatus ReadPipe(int pipe, uint8_t* buffer, int& length, platform::UsbTimeouts) override {
        if (pipe != 1) return UsbStatus::kError;
        return m_printer->Read(m_generation, buffer, length);
    }
    // Nothing is reset: replies still pending stay in the printer and meet the next handle that
    // reads, unless it was unplugged in between.
    void Close() override {}

private:
    UsbStatus Alive() const {
        return m_printer->Plugged(m_generation) ? UsbStatus::kOk : UsbStatus::kNoDevice;
    }

    std::shared_ptr<EmulatedUsbPrinter> m_printer;
    unsigned m_generation;
};

}  // namespace

// Write and Read count staleReplies and failedReads down in this stored copy, so setting the
// faults again arms them anew.
void EmulatedUsbPrinter::SetFaults(const UsbFaults& faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

// `change` runs with the mutex held and must not call the printer's locking methods, or it
// deadlocks.
void EmulatedUsbPrinter::WithState(const std::function<void(PrinterState&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_state);
}

// Each accepted write uses up one queued reply, first in first out, and the decoder does not see
// that frame, so the state stays as it was.
void EmulatedUsbPrinter::QueueReply(Reply reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.push_back(std::move(reply));
}

void EmulatedUsbPrinter::Unplug() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plugged = false;
    m_pending.clear();
}

void EmulatedUsbPrinter::Plug() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Plugging in a printer that is already plugged keeps the generation, so its open handles go
    // on working.
    if (!m_plugged) ++m_generation;  // handles of the earlier attachment stay dead
    m_plugged = true;
}

void EmulatedUsbPrinter::ReplugIfAsked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_plugged || !m_faults.replugOnSearch) return;
    ++m_generation;
    m_plugged = true;
}

void EmulatedUsbPrinter::SetBusy(bool busy) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = busy;
}

std::vector<Reply> EmulatedUsbPrinter::Frames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

void EmulatedUsbPrinter::ClearFrames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

int EmulatedUsbPrinter::PendingReplies() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_pending.size());
}

bool EmulatedUsbPrinter::Plugged(unsigned generation) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugged && generation == m_generation;
}

unsigned EmulatedUsbPrinter::Generation() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

bool EmulatedUsbPrinter::Busy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

UsbStatus EmulatedUsbPrinter::Write(unsigned generation, const uint8_t* data, int length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_plugged || generation != m_generation) return UsbStatus::kNoDevice;
    // A failed write is not recorded, so it shows neither in Frames() nor in the count for
    // unplugAtFrame. The length test keeps data[0] from being read in an empty write.
    if (m_faults.failWrites || (length > 0 && data[0] == m_faults.failWritesOf)) return UsbStatus::kError;
    m_frames.emplace_back(data, data + length);
    // Counted since the last ClearFrames: with unplugAtFrame 3 the third frame is still recorded,
    // but the decoder does not get it and the host sees kNoDevice.
    if (m_faults.unplugAtFrame == static_cast<int>(m_frames.size())) {
        m_plugged = false;
        m_pending.clear();
        return UsbStatus::kNoDevice;
    }
    Replies replies;
    if (!m_queued.empty()) {
        replies.push_back(std::move(m_queued.front()));
        m_queued.pop_front();
    } else {
        replies = m_decoder.Answer(data, static_cast<size_t>(length), m_state);
    }
    // By now the command has taken effect in m_state or used up its queued reply; from here on the
    // faults change only what the host gets to read.
    for (int i = 0; i < m_faults.dropLastReplies && !replies.empty(); ++i) replies.pop_back();
    if (m_faults.noAnswer || replies.empty()) return UsbStatus::kOk;
    // All stale replies go in at once, ahead of the real one, at the first write that has an
    // answer; a write without one leaves the count for later.
    for (; m_faults.staleReplies > 0; --m_faults.staleReplies) m_pending.push_back({0x11, 0x22, 0x33, 0x06});
    for (Reply& reply : replies) {
        // The faults apply in this order. With dropEndByte, shortReplyBytes 3 and splitReplyAt 2,
        // the reply {1, 2, 3, 4, 6} becomes {1, 2, 3, 4}, then {1, 2, 3}, and is queued as {1, 2}
        // and {3}, which take two reads.
        if (m_faults.dropEndByte && !reply.empty() && reply.back() == 6) reply.pop_back();
        if (m_faults.shortReplyBytes >= 0 && reply.size() > static_cast<size_t>(m_faults.shortReplyBytes))
            reply.resize(static_cast<size_t>(m_faults.shortReplyBytes));
        const size_t split = static_cast<size_t>(m_faults.splitReplyAt);
        if (split > 0 && reply.size() > split) {
            m_pending.emplace_back(reply.begin(), reply.begin() + static_cast<long>(split));
            m_pending.emplace_back(reply.begin() + static_cast<long>(split), reply.end());
        } else if (!reply.empty()) {
            // A reply cut down to nothing is not queued, so the read times out instead of
            // succeeding with 0 bytes.
            m_pending.push_back(std::move(reply));
        }
    }
    return UsbStatus::kOk;
}

// `length` is the buffer size on entry and the bytes delivered on return, 0 on every failure.
UsbStatus EmulatedUsbPrinter::Read(unsigned generation, uint8_t* buffer, int& length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_plugged || generation != m_generation) {
        length = 0;
        return UsbStatus::kNoDevice;
    }
    // The pending replies stay untouched: with failedReads 2 the third read delivers what the
    // first would have.
    if (m_faults.failedReads > 0) {
        --m_faults.failedReads;
        length = 0;
        return UsbStatus::kTimeout;
    }
    // Reports the time-out at once without waiting, so the reply has to be queued by a write
    // before the read.
    if (m_pending.empty()) {
        length = 0;
        return UsbStatus::kTimeout;
    }
    Reply reply = std::move(m_pending.front());
    m_pending.pop_front();
    // One read takes one reply; what does not fit the buffer is lost, as on a bulk pipe.
    length = std::min(length, static_cast<int>(reply.size()));
    std::memcpy(buffer, reply.data(), static_cast<size_t>(length));
    return UsbStatus::kOk;
}

std::shared_ptr<EmulatedUsbPrinter> EmulatedUsbBus::AddPrinter(UsbIdentity identity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_printers.push_back(std::make_shared<EmulatedUsbPrinter>(std::move(identity)));
    return m_printers.back();
}

// Adds to `devices` without clearing it and returns true even when nothing matches. The bus mutex
// is held while printer mutexes are taken; printers do not call the bus, so the order cannot
// reverse.
bool EmulatedUsbBus::MatchDevices(uint16_t vendor, uint16_t product,
                                  std::vector<std::unique_ptr<platform::UsbDevice>>& devices) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_searches;
    for (const auto& printer : m_printers) {
        // Done before the plugged test and before the handle is made, so the search that replugs a
        // printer also finds it, with a handle of the new generation.
        printer->ReplugIfAsked();
        const UsbIdentity& id = printer->Identity();
        if (id.vendor == vendor && id.product == product && printer->Plugged(printer->Generation()))
            devices.push_back(std::make_unique<EmulatedUsbDevice>(printer));
    }
    return true;
}

int EmulatedUsbBus::Searches() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searches;
}

}  // namespace zq::peers
