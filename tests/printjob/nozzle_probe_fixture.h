#pragma once
// An older printer on the emulated USB bus whose touch input and probe program answer as the
// test sets them (the emulator's probe rig), with the probes' waits on a stepped clock: no
// test sleeps for real. Its record: plate X -100..100, Y -90..90, build height 150, Z 400
// steps per mm.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "peers/printer_emulator/probe_rig.h"
#include "platform/bundle.h"
#include "printer/printer_ctrl.h"
#include "printjob/maintenance_clock.h"
#include "printjob/nozzle_probes.h"
#include "printjob/printer_link_fixture.h"
#include "toolpath/block_send.h"

namespace zq::test {

// System type codes by model index.
inline constexpr int32_t kZqAlto = 10001, kZqAlto2 = 10007, kZqPetit2 = 10112, kZqPetit3 = 10135,
                         kZqCrate = 10004, kLumra = 10111, kZq430 = 10115, kR7 = 10116;

// The stepped clock of the probes: every sleep and exit wait moves it on.
class SteppedProbeClock {
public:
    void Install() {
        MaintenanceClock clock;
        clock.sleep = [this](std::chrono::milliseconds d) { m_ms += d.count(); };
        clock.waitExit = [this](std::chrono::milliseconds d) {
            m_ms += d.count();
            return false;
        };
        SetMaintenanceClock(clock);
        SetProbeSecondsClock([this] { return m_ms.load() / 1000.0; });
        DirectPrintTimings t;
        t.idlePoll = std::chrono::milliseconds(0);
        SetDirectPrintTimings(t);
    }
    void Remove() {
        SetMaintenanceClock({});
        SetProbeSecondsClock({});
        SetDirectPrintTimings(DirectPrintTimings{});
    }
    double Seconds() const { return m_ms.load() / 1000.0; }

private:
    std::atomic<long long> m_ms{0};
};

// Makes the emulated printer an older one of that model and firmware, its touch input
// released (level 1) and the record read into the configuration.
inline void LoadProbePrinter(peers::EmulatedUsbPrinter& printer, int32_t type, int32_t firmware) {
    printer.WithState([&](peers::PrinterState& s) {
        LoadInformation(s, 1234567, type, 500);
        s.firmwareNumber = firmware;
        s.systemVariables[0] = 3;
        s.inPorts[7] = 1;
    });
}

inline std::vector<std::string> MotionOf(peers::EmulatedUsbPrinter& printer) {
    std::vector<std::string> motion;
    printer.WithState([&](peers::PrinterState& s) { motion = s.motion; });
    return motion;
}

// "J axis speed target" as the emulator records a move to a position.
inline std::string MoveTo(int axis, double speed, double target) {
    return "J " + std::to_string(static_cast<double>(axis)) + " " + std::to_string(speed) + " " +
           std::to_string(target);
}

class NozzleProbeTest : public PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_usb.Install();
        m_printer = m_usb.OpenPrinter("1234567");
        m_rig = peers::ProbeRig::InstallOn(m_printer->Decoder());
        m_clock.Install();
        platform::SetResourceFolder(ZQ_RESOURCE_DIR);
        m_model = CPrintModel::instance();
        UsePrinter(kZqAlto, 300);
    }
    void TearDown() override {
        platform::SetResourceFolder("");
        m_clock.Remove();
        m_usb.Remove();
        PrintConfigFixture::TearDown();
    }

    void UsePrinter(int32_t type, int32_t firmware) {
        LoadProbePrinter(*m_printer, type, firmware);
        PrinterInfo record;
        ASSERT_EQ(PrinterCtrl::instance()->GetPrinterInfo(record), 0);
        m_config->SetPrinterInfo(record);
        m_printer->WithState([](peers::PrinterState& s) { s.motion.clear(); });
    }
    void Touches(std::vector<double> heights, int touchedLevel = 0) {
        peers::ProbeSettings settings;
        settings.touchHeights = std::move(heights);
        settings.touchedLevel = touchedLevel;
        settings.releasedLevel = touchedLevel == 0 ? 1 : 0;
        m_rig->Set(settings);
    }
    double PlatformHeight() const { return m_rig->Report().height; }
    int32_t Variable(int n) {
        int32_t v = 0;
        m_printer->WithState([&](peers::PrinterState& s) { v = s.systemVariables[n]; });
        return v;
    }

    UsbEnvironment m_usb;
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    std::shared_ptr<peers::ProbeRig> m_rig;
    SteppedProbeClock m_clock;
    CPrintModel* m_model = nullptr;
};

}  // namespace zq::test
