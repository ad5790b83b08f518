#include "peers/printer_emulator/machine_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "peers/printer_emulator/printer_state.h"
#include "peers/printer_emulator/wire_values.h"

namespace zq::peers {

namespace {

constexpr uint8_t kEnd = 6;
constexpr int64_t kStepMs = 100;

double F64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

std::vector<uint8_t> Word(int32_t v) {
    std::vector<uint8_t> r;
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    r.push_back(kEnd);
    return r;
}

int32_t FloatBits(double value) {
    const float f = static_cast<float>(value);
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

void Approach(double& value, double goal, double step) {
    if (value < goal)
        value = std::min(goal, value + step);
    else
        value = std::max(goal, value - step);
}

// Heater index of system variables 20-22 and 57-59 (-1 for others).
int HeaterOfVariable(int n, int first) {
    return n >= first && n <= first + 2 ? n - first : -1;
}

void StartMove(MachineState& m, int axis, double target, double speed) {
    AxisMotion& a = m.axes[static_cast<size_t>(axis & 3)];
    a.from = a.position;
    a.target = target;
    a.speed = speed;
    a.startMs = m.nowMs;
    a.moving = target != a.position;
    if (speed <= 0) {
        a.position = target;
        a.moving = false;
    }
}

}  // namespace

bool MachineState::Moving() const {
    return std::any_of(axes.begin(), axes.end(), [](const AxisMotion& a) { return a.moving; });
}

bool MachineState::Hot(int heater) const {
    const EmulatedHeater& h = heaters[static_cast<size_t>(heater)];
    return h.on && h.target > room && std::fabs(h.temperature - h.target) <= hotWithin;
}

void MachineState::SetPosition(int axis, double position) {
    AxisMotion& a = axes[static_cast<size_t>(axis & 3)];
    a = AxisMotion{};
    a.position = position;
}

void MachineState::Advance(int64_t ms) {
    // In steps, so that timers and heating interact as they would in the printer.
    while (ms > 0) {
        const int64_t dt = std::min(ms, kStepMs);
        ms -= dt;
        nowMs += dt;
        for (AxisMotion& a : axes) {
            if (!a.moving) continue;
            const double travelled = a.speed * static_cast<double>(nowMs - a.startMs) / 1000.0;
            const double distance = std::fabs(a.target - a.from);
            if (travelled >= distance) {
                a.position = a.target;
                a.moving = false;
            } else {
                a.position = a.from + (a.target > a.from ? travelled : -travelled);
            }
        }
        if (platformHeatEndsMs >= 0 && nowMs >= platformHeatEndsMs) {
            heaters[2].on = false;
            platformHeatEndsMs = -1;
        }
        for (EmulatedHeater& h : heaters) {
            const double goal = h.on ? h.target : room;
            Approach(h.temperature, goal, (goal > h.temperature ? heatRate : coolRate) * dt / 1000.0);
        }
        if (filamentProgram >= 0) {
            const int nozzle = filamentProgram % 2;
            if (filamentHotSinceMs < 0 && Hot(nozzle)) filamentHotSinceMs = nowMs;
            if (filamentHotSinceMs >= 0 && nowMs - filamentHotSinceMs >= filamentProgramMs)
                filamentProgram = -1;
        }
    }
}

double StepsPerUnit(const PrinterState& state, int axis) {
    const float steps = F32(state.informationBlock.data() + 112 + 4 * (axis & 3));
    return steps > 0 ? steps : 1.0;
}

std::optional<std::vector<std::vector<uint8_t>>> MachineFrame(const uint8_t* f, size_t n, PrinterState& s) {
    MachineState& m = s.machine;
    m.Advance(m.msPerFrame);
    auto at = [&](size_t i) -> uint8_t { return i < n ? f[i] : 0; };
    using Replies = std::vector<std::vector<uint8_t>>;
    switch (f[0]) {
        case 'J':
        case 'j':
            if (n >= 10) {
                const int axis = at(1) & 3;
                const double value = F32(f + 6);
                StartMove(m, axis, f[0] == 'J' ? value : m.Position(axis) + value, F32(f + 2));
            }
            return std::nullopt;
        case 's': {
            AxisMotion& a = m.axes[static_cast<size_t>((at(1) - '0') & 3)];
            a.moving = false;
            return std::nullopt;
        }
        case 'S':
            for (AxisMotion& a : m.axes) a.moving = false;
            m.filamentProgram = -1;
            return std::nullopt;
        case 'X':
            if (s.loadedProgram >= 8 && s.loadedProgram <= 11) {
                m.filamentProgram = s.loadedProgram;
                m.filamentHotSinceMs = -1;
                EmulatedHeater& h = m.heaters[static_cast<size_t>(s.loadedProgram % 2)];
                h.on = true;
                h.target = s.systemVariables[57 + s.loadedProgram % 2];
            }
            return std::nullopt;
        case 'V': {
            if (n < 6) return std::nullopt;
            const int var = at(1);
            const int32_t value = I32(f + 2);
            if (const int heater = HeaterOfVariable(var, 20); heater >= 0) {
                EmulatedHeater& h = m.heaters[static_cast<size_t>(heater)];
                h.on = value != 0;
                if (h.on && h.target == 0) h.target = s.systemVariables[57 + heater];
                if (heater == 2) m.platformHeatEndsMs = value >= 2 ? m.nowMs + 2000 * int64_t{value} : -1;
            }
            if (const int heater = HeaterOfVariable(var, 57); heater >= 0)
                m.heaters[static_cast<size_t>(heater)].target = value;
            return std::nullopt;
        }
        case 'v': {
            const int var = at(1);
            if (var == 0) {
                // A running filament program ends with the printer idle.
                if (m.filamentProgram < 0 && s.systemVariables[0] == 2 && s.loadedProgram >= 8 &&
                    s.loadedProgram <= 11)
                    s.systemVariables[0] = 3;
                const bool busy = m.Moving() || m.filamentProgram >= 0;
                return Replies{Word(busy ? 2 : s.systemVariables[0])};
            }
            if (var >= 6 && var <= 8)
                return Replies{Word(FloatBits(m.heaters[static_cast<size_t>(var - 6)].temperature))};
            if (var == 18) return Replies{Word(m.Hot(0) ? 1 : 0)};
            if (const int heater = HeaterOfVariable(var, 20); heater >= 0)
                return Replies{Word(m.heaters[static_cast<size_t>(heater)].on ? 1 : 0)};
            return std::nullopt;
        }
        case 'p': {
            const int axis = (at(1) - '0') & 3;
            const int32_t raw = static_cast<int32_t>(std::lround(m.Position(axis) * StepsPerUnit(s, axis)));
            s.axisRaw[static_cast<size_t>(axis)] = raw;
            return Replies{Word(raw)};
        }
        case 'I': {
            const int port = at(1) - '0';
            if (m.inputSource) {
                if (const std::optional<int> level = m.inputSource(port, m)) {
                    s.inPorts[port] = *level;
                    return std::nullopt;
                }
            }
            auto queued = m.inputSequence.find(port);
            if (queued != m.inputSequence.end() && !queued->second.empty()) {
                s.inPorts[port] = queued->second.front();
                if (queued->second.size() > 1) queued->second.pop_front();
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<CorrectionFields> ReadCorrections(const PrinterState& state) {
    const auto it = state.dataBlocks.find(11);
    if (it == state.dataBlocks.end() || it->second.size() < 56 || F64(it->second.data()) != 123457)
        return std::nullopt;
    const uint8_t* p = it->second.data() + 8;
    return CorrectionFields{F64(p), F64(p + 8), F64(p + 16), F64(p + 24), F64(p + 32), F64(p + 40)};
}

bool JobSlotEmpty(const PrinterState& state, int slot) {
    const auto it = state.dataBlocks.find(100 + slot);
    if (it == state.dataBlocks.end()) return true;
    return std::all_of(it->second.begin(), it->second.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace zq::peers
