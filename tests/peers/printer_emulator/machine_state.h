#pragma once
// The emulated printer's moving parts on emulated time: axes that travel at their commanded
// speed, heaters that approach their targets, the platform's heat timer and the printer's own
// filament programs. Time only passes when a test (or its injected clock) advances it, or by
// a fixed amount per command frame, so heating and motion never wait for real.
//
// Off unless a test switches it on; then the classic decoder answers the positions ('p'), the
// input ports ('I') and system variables 0 (state), 6 to 8 (temperatures), 18 (nozzle hot)
// and 20 to 22 (heaters on) from it, and the motion, stop, heater and program commands drive
// it. Conventions of this emulator: speeds are mm/s, rates degrees per second; a platform heat
// level v of 2 or more (variable 22) heats for 2v seconds.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zq::peers {

struct PrinterState;

struct AxisMotion {
    double position = 0;  // mm, in the printer's coordinates (a height h is Z -h)
    double from = 0;
    double target = 0;
    double speed = 0;
    int64_t startMs = 0;
    bool moving = false;
};

struct EmulatedHeater {
    bool on = false;
    double target = 0;
    double temperature = 25;
};

struct MachineState {
    bool enabled = false;
    int64_t nowMs = 0;
    // Every command frame takes this long before it is answered.
    int64_t msPerFrame = 0;
    double heatRate = 5;
    double coolRate = 2;
    double room = 25;
    // A heater counts as hot within this many degrees of its target.
    double hotWithin = 1;
    std::array<AxisMotion, 4> axes{};
    // 0 nozzle 1, 1 nozzle 2, 2 the platform.
    std::array<EmulatedHeater, 3> heaters{};
    int64_t platformHeatEndsMs = -1;
    // A filament program (ROM programs 8 to 11) runs this long once its nozzle is hot.
    int64_t filamentProgramMs = 20000;
    int filamentProgram = -1;
    int64_t filamentHotSinceMs = -1;
    // Input ports: queued levels are read one per 'I' read (the last one stays); a source,
    // when set, answers before them (probe models).
    std::map<int, std::deque<int>> inputSequence;
    std::function<std::optional<int>(int port, const MachineState&)> inputSource;

    void Advance(int64_t ms);
    double Position(int axis) const { return axes[static_cast<size_t>(axis & 3)].position; }
    bool Moving() const;
    // A nozzle heater (0 or 1) is on and within hotWithin of a target above the room.
    bool Hot(int heater) const;
    // Places an axis (no motion).
    void SetPosition(int axis, double position);
};

// Answers the frame from the machine, or changes the machine and leaves the answer (and the
// recording) to the decoder: nullopt.
std::optional<std::vector<std::vector<uint8_t>>> MachineFrame(const uint8_t* frame, size_t length,
                                                              PrinterState& state);

// The information block's steps per unit of an axis (1 when none is given).
double StepsPerUnit(const PrinterState& state, int axis);

// The correction fields the host stores in data block 11 (tag 123457, then X, Y, Z scale, XY,
// XZ, YZ squareness as doubles); nothing when the block is absent or untagged.
struct CorrectionFields {
    double xScale = 0, yScale = 0, zScale = 0, xy = 0, xz = 0, yz = 0;
};
std::optional<CorrectionFields> ReadCorrections(const PrinterState& state);

// Job slots of older printers: data blocks 100 to 109, empty when all zero (or never written).
bool JobSlotEmpty(const PrinterState& state, int slot);

}  // namespace zq::peers
