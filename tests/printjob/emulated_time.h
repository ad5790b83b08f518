#pragma once
// Emulated time for maintenance and calibration tests: the program's maintenance waits, its
// printer idle waits (poll pause and time-out clock) and the emulated printer's heating and
// motion all run on the printer's own clock. Every command frame takes `msPerFrame`, every
// wait of the program its whole length; nothing sleeps for real.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "peers/printer_emulator/usb_adapter.h"
#include "printer/printer_ctrl.h"
#include "printer/usb_fixture.h"
#include "printjob/maintenance_clock.h"

namespace zq::test {

class EmulatedTime {
public:
    // Switches the printer's machine on (idle, at its origin) and binds the waits to it.
    void Bind(std::shared_ptr<peers::EmulatedUsbPrinter> printer, int64_t msPerFrame = 100) {
        m_printer = std::move(printer);
        m_printer->WithState([&](peers::PrinterState& s) {
            s.machine.enabled = true;
            s.machine.msPerFrame = msPerFrame;
            s.systemVariables[0] = 3;
        });
        MaintenanceClock clock;
        clock.waitExit = [this](std::chrono::milliseconds time) {
            Advance(time.count());
            return exitSignalled.load();
        };
        clock.sleep = [this](std::chrono::milliseconds time) { Advance(time.count()); };
        SetMaintenanceClock(clock);
        PrinterCtrlTimings timings = FastCtrlTimings();
        timings.idlePoll = std::chrono::milliseconds(0);
        timings.wallClock = [this] { return static_cast<std::time_t>(NowMs() / 1000); };
        PrinterCtrl::SetTimings(timings);
    }
    void Unbind() {
        SetMaintenanceClock({});
        PrinterCtrl::SetTimings(FastCtrlTimings());
        m_printer.reset();
    }

    void Advance(int64_t ms) {
        int64_t now = 0;
        m_printer->WithState([&](peers::PrinterState& s) {
            s.machine.Advance(ms);
            now = s.machine.nowMs;
        });
        std::function<void(int64_t)> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = onWait;
        }
        if (hook) hook(now);
    }
    int64_t NowMs() {
        int64_t now = 0;
        m_printer->WithState([&](peers::PrinterState& s) { now = s.machine.nowMs; });
        return now;
    }
    // Runs after every wait of the program, with the emulated time (a user's stop, say).
    void OnWait(std::function<void(int64_t nowMs)> hook) {
        std::lock_guard lock(m_mutex);
        onWait = std::move(hook);
    }

    std::atomic<bool> exitSignalled{false};

private:
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    std::mutex m_mutex;
    std::function<void(int64_t)> onWait;
};

}  // namespace zq::test
