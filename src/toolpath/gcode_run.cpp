/*
 * Turns a G-code file into motion records and starts them on the printer. The compiler first gets
 * the printer's axis scales, timer frequency and motor positions, because the records depend on
 * them. The records then go either into a job slot, started after it is filled, or packet by
 * packet into the program buffer, started after the last one. An optional step word tells another
 * thread how far the work is.
 */
#include "toolpath/gcode_run.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "toolpath/block_send.h"
#include "toolpath/motion_program.h"
#include "toolpath/printer_info.h"
#include "toolpath/printer_link.h"

namespace {

constexpr int kDefaultTimerFrequency = 20000000;
constexpr int kIdlePolls = 1001;

// A monitor thread reads the step while the run goes on.
void SetStep(int* step, int value) {
    if (step != nullptr) std::atomic_ref<int>(*step).store(value, std::memory_order_relaxed);
}

// Moves the compiled records into a list the senders take from the front.
ProgCmdList TakeRecords(CMotionProgam& program) {
    ProgCmdList records(program.output.begin(), program.output.end());
    program.output = {};
    return records;
}

int StoreAndRun(const PrinterInfo& printer, ProgCmdList& records, int slot, int* step) {
    JobSlot = slot;
    SdBlockBase = SdBlockNext = 0;
    // Firmware from 347 on takes the records as blocks; older firmware needs the slot opened for
    // writing first.
    if (printer.m_nFirmwareVer >= 347) {
        if (SendCmdbyNewWifiMode(records, 1, step) != 1) return 0;
    } else {
        ActivePrinterLink().UseSDProgramBuf(slot, 1);
        if (SendProgCmdList(records, step) != 1) return 0;
    }
    const DirectPrintTimings t = GetDirectPrintTimings();
    std::this_thread::sleep_for(t.storePause);
    ActivePrinterLink().ClearProgramBuf();
    // Reopens the slot with 0, for running, once the pause has given the storing time to finish.
    ActivePrinterLink().UseSDProgramBuf(slot, 0);
    std::this_thread::sleep_for(t.startPause);
    ActivePrinterLink().StartResumeProgram();
    return 1;
}

int RunAtOnce(ProgCmdList& records, int* step) {
    ActivePrinterLink().StopAllMove();
    for (int polls = 1;; ++polls) {
        int32_t idle = 0;
        const bool answered = ActivePrinterLink().IsSystemIdle(idle) == 1;
        // The wait ends with the program.
        if (WaitOrAppExit(GetDirectPrintTimings().idlePoll)) return 0;
        if (answered && idle != 0) break;
        if (polls > kIdlePolls) return 0;
    }
    // Cleared only after the printer is idle, so that the new records start in an empty buffer.
    ActivePrinterLink().ClearProgramBuf();
    const size_t count = records.size();
    for (size_t index = 1; !records.empty(); ++index) {
        ProgCmdList one = {records.front()};
        records.pop_front();
        // A record that does not reach the printer leaves a broken program: nothing is started.
        if (SendProgCmdPacket(one) != 1) return 0;
        // Runs from 4 to 100: with 200 records, record 50 gives 50 * 96 / 200 + 4 = 28, and the
        // last gives 100.
        SetStep(step, static_cast<int>(index * 96 / count + 4));
    }
    ActivePrinterLink().StartResumeProgram();
    return 1;
}

}  // namespace

int LoadRunGCodeProgram(const PrinterInfo& printer, const std::string& path, int mode, int slot, int* step) {
    CMotionProgam program;
    for (int axis = 0; axis < 4; ++axis)
        program.axisScale[axis] = static_cast<float>(printer.m_dStepsPerUnit[axis]);
    OnePacketForm = printer.m_bFirmwareAbove320 != 0 ? 1 : 0;
    SetStep(step, 0);
    int32_t frequency = 0;
    ActivePrinterLink().GetSystemVar(75, frequency);
    // A zero frequency, also left by a query that writes nothing, falls back to the default.
    program.timerFrequency = frequency != 0 ? frequency : kDefaultTimerFrequency;

    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    const int lines = program.ReadGCodeFile(file);
    std::fclose(file);
    SetStep(step, 2);
    if (lines == 0) return -2;

    float start[kAxisCount] = {};
    for (int axis = 0; axis < 4; ++axis) {
        double position = 0.0;
        ActivePrinterLink().GetMotorPos(axis, printer, position);
        start[axis] = static_cast<float>(position);
    }
    program.Compile(start);
    SetStep(step, 4);
    ActivePrinterLink().ClearProgramBuf();

    ProgCmdList records = TakeRecords(program);
    if (mode == 1) return StoreAndRun(printer, records, slot, step);
    if (mode == 0) return RunAtOnce(records, step);
    return 1;
}
