#pragma once
// Emulated USB printers for the link tests: an emulated bus installed in place of the
// system's, short transport waits, and a clean link state around every test.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "peers/printer_emulator/usb_adapter.h"
#include "platform/usb_device.h"
#include "printer/link/link_transport.h"
#include "printer/link/mac_usb.h"
#include "printer/printer_ctrl.h"
#include "support/temp_data_root.h"

namespace zq::test {

using Bytes = std::vector<uint8_t>;

inline MacUsbTimings FastUsbTimings() {
    MacUsbTimings t;
    t.lockRetries = 3;
    t.lockRetryWait = std::chrono::milliseconds(1);
    t.asynReads = 5;
    t.asynWait = std::chrono::milliseconds(1);
    return t;
}

inline PrinterLinkTimings FastLinkTimings() {
    PrinterLinkTimings t;
    t.romProgramPause = t.sdVerifyPause = t.sdChunkPause = t.infoReplyPause = t.romUpdatePause =
        t.romStorePause = std::chrono::milliseconds(0);
    return t;
}

inline PrinterCtrlTimings FastCtrlTimings() {
    PrinterCtrlTimings t;
    t.lockAttempts = 3;
    t.lockWait = std::chrono::milliseconds(1);
    t.shortLockAttempts = 2;
    t.shortLockWait = std::chrono::milliseconds(1);
    t.idleFirstPause = std::chrono::milliseconds(0);
    t.idlePoll = std::chrono::milliseconds(1);
    t.saveInfoPause = std::chrono::milliseconds(0);
    return t;
}

// Little-endian pieces of hand-written frames and blocks.
inline void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutFloat(Bytes& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
}
inline void PutDouble(Bytes& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Put32(out, static_cast<uint32_t>(bits));
    Put32(out, static_cast<uint32_t>(bits >> 32));
}

// Installs the emulated bus and the short waits; Remove puts the defaults back.
class UsbEnvironment {
public:
    void Install() {
        m_bus = std::make_shared<peers::EmulatedUsbBus>();
        platform::SetUsbBus(m_bus);
        UsbTransport().Close();
        UsbTransport().ForgetSerial();
        UsbTransport().SetTimings(FastUsbTimings());
        SetPrinterLinkTimings(FastLinkTimings());
        PrinterCtrl::SetTimings(FastCtrlTimings());
        ResetLinkState();
        CErrorCode::instance()->Clear();
    }
    void Remove() {
        UsbTransport().Close();
        UsbTransport().ForgetSerial();
        UsbTransport().SetTimings(MacUsbTimings{});
        SetPrinterLinkTimings(PrinterLinkTimings{});
        PrinterCtrl::SetTimings(PrinterCtrlTimings{});
        ResetLinkState();
        platform::SetUsbBus(nullptr);
    }

    std::shared_ptr<peers::EmulatedUsbPrinter> AddPrinter(const std::string& serial,
                                                          uint16_t product = 10101) {
        peers::UsbIdentity id;
        id.serial = serial;
        id.product = product;
        return m_bus->AddPrinter(id);
    }

    // A printer opened and its frames cleared, ready for one command.
    std::shared_ptr<peers::EmulatedUsbPrinter> OpenPrinter(const std::string& serial = "1234567") {
        auto printer = AddPrinter(serial);
        char list[4][kUsbSerialFieldSize];
        EXPECT_EQ(UsbTransport().OpenDevice(4, list, serial.c_str()), 1);
        printer->ClearFrames();
        return printer;
    }

    std::shared_ptr<peers::EmulatedUsbBus> m_bus;
};

class UsbFixture : public ::testing::Test, public UsbEnvironment {
protected:
    // The log goes into this test's own data root, not a file that parallel test runs share.
    void SetUp() override {
        InitSystemTempPath();
        Install();
    }
    void TearDown() override {
        Remove();
        SystemTempPath.clear();
    }

    TempDataRoot m_root;
};

}  // namespace zq::test
