#pragma once
// Emulated printers on an emulated USB bus: each serves the bulk-pipe interface with its
// vendor, product and serial number, decodes the frames written to its OUT pipe with the
// classic decoder and queues the replies for its IN pipe. Tests unplug and plug printers, hold
// them busy, and switch on faults; every frame written is recorded whole.
//
// No thread of its own: a write is answered before it returns, so exchanges are deterministic.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peers/printer_emulator/classic_decoder.h"
#include "peers/printer_emulator/printer_state.h"
#include "platform/usb_device.h"

namespace zq::peers {

struct UsbIdentity {
    uint16_t vendor = 0x4745;
    uint16_t product = 10101;
    uint16_t release = 1;
    std::string serial = "1234567";
    int configurations = 1;
};

struct UsbFaults {
    bool noAnswer = false;     // frames get no reply
    int shortReplyBytes = -1;  // only the first n bytes of each reply
    int splitReplyAt = 0;      // > 0: a reply comes in two reads, split here
    bool dropEndByte = false;  // replies without their final 6
    int staleReplies = 0;      // this many 4-byte stale replies before the next real one
    int unplugAtFrame = -1;    // unplugged when this frame (counted from 1) is written
    int failedReads = 0;       // this many reads fail before the next succeeds
    bool failWrites = false;
    int dropLastReplies = 0;      // of an answer in several replies, the last n never come
    int failWritesOf = -1;        // writes whose first byte is this fail
    bool replugOnSearch = false;  // an unplugged printer is back at the host's next bus search
};

class EmulatedUsbPrinter {
public:
    explicit EmulatedUsbPrinter(UsbIdentity identity) : m_identity(std::move(identity)) {}

    const UsbIdentity& Identity() const { return m_identity; }
    void SetFaults(const UsbFaults& faults);
    void WithState(const std::function<void(PrinterState&)>& change);
    ClassicDecoder& Decoder() { return m_decoder; }
    // A reply given before the decoder is asked, for the next frame.
    void QueueReply(Reply reply);

    void Unplug();
    void Plug();
    // Plugs the printer in again when its faults say so (called by the bus search).
    void ReplugIfAsked();
    void SetBusy(bool busy);  // held exclusively by another program

    std::vector<Reply> Frames() const;
    void ClearFrames();
    int PendingReplies() const;

    // Served to the devices of this printer.
    bool Plugged(unsigned generation) const;
    unsigned Generation() const;
    bool Busy() const;
    platform::UsbStatus Write(unsigned generation, const uint8_t* data, int length);
    platform::UsbStatus Read(unsigned generation, uint8_t* buffer, int& length);

private:
    UsbIdentity m_identity;
    ClassicDecoder m_decoder;
    mutable std::mutex m_mutex;
    PrinterState m_state;
    UsbFaults m_faults;
    std::deque<Reply> m_queued;
    std::deque<Reply> m_pending;
    std::vector<Reply> m_frames;
    bool m_plugged = true;
    bool m_busy = false;
    unsigned m_generation = 0;
};

class EmulatedUsbBus : public platform::UsbBus {
public:
    std::shared_ptr<EmulatedUsbPrinter> AddPrinter(UsbIdentity identity);
    bool MatchDevices(uint16_t vendor, uint16_t product,
                      std::vector<std::unique_ptr<platform::UsbDevice>>& devices) override;
    // MatchDevices calls so far.
    int Searches() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<EmulatedUsbPrinter>> m_printers;
    int m_searches = 0;
};

}  // namespace zq::peers
