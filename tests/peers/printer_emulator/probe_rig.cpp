/*
 * Puts a simulated touch probe in front of the classic decoder: moves and program starts change
 * the Z axis position, and reads of the touch port compare the resulting height with the one at
 * which the current touch closes. Frames arrive through opcode handlers together with the
 * PrinterState that holds the axis position, while the touch index, the running program and the
 * counters stay in the rig under its mutex. A touch begins in an input read or when a program
 * settles, and a later move down ends it and selects the next height. The last two functions keep
 * nozzle and platform fields in the state's data blocks.
 */
#include "peers/printer_emulator/probe_rig.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zq::peers {

namespace {

constexpr int kZ = 2;
// A touch ends when the platform is lowered this far below the touch height.
constexpr double kReleaseDistance = 0.5;
// Heights come from whole steps by a division, so a platform standing at the touch height can
// compute a hair below it; this margin still reads it as touched.
constexpr double kHeightTolerance = 1e-6;

int32_t I32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift, since a p[3] of 0x80 or more promoted to
    // int would run into the sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

float F32(const uint8_t* p) {
    const int32_t bits = I32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double F64(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(p, bits);
}

void PutF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The Z steps per mm: the eighth single of the geometry at byte 92 of the information block
// (plate X and Y bounds, build height, then the steps of X, Y, Z and E).
double ZStepsPerMm(const PrinterState& s) {
    const double steps = F32(s.informationBlock.data() + 92 + 4 * 7);
    // A zero or NaN value, as in an information block left at its zero default, counts as 1 step
    // per mm, so HeightOfSteps never divides by zero.
    return steps > 0 ? steps : 1.0;
}

// Null for a missing or too short block, so callers can read at fixed offsets below `length`. The
// pointer leads into the state's own map and holds only while that block stays unchanged.
const std::vector<uint8_t>* Block(const PrinterState& s, int n, size_t length) {
    const auto it = s.dataBlocks.find(n);
    return it != s.dataBlocks.end() && it->second.size() >= length ? &it->second : nullptr;
}

}  // namespace

std::shared_ptr<ProbeRig> ProbeRig::InstallOn(ClassicDecoder& decoder) {
    // The handlers share ownership of the rig, which lives at least as long as they do. They pass
    // frames on to the rig's own m_plain, not to `decoder`, so an answer does not come back to
    // them.
    auto rig = std::make_shared<ProbeRig>();
    auto move = [rig](const uint8_t* f, size_t n, PrinterState& s) { return rig->Move(f, n, s); };
    decoder.SetOpcodeHandler('J', move);
    decoder.SetOpcodeHandler('j', move);
    decoder.SetOpcodeHandler(
        'I', [rig](const uint8_t* f, size_t n, PrinterState& s) { return rig->Input(f, n, s); });
    decoder.SetOpcodeHandler(
        'X', [rig](const uint8_t* f, size_t n, PrinterState& s) { return rig->Start(f, n, s); });
    decoder.SetOpcodeHandler(
        'v', [rig](const uint8_t* f, size_t n, PrinterState& s) { return rig->Variable(f, n, s); });
    return rig;
}

// Restarts the touches at the first height but keeps the counters in m_report and a running
// program, so a test that calls it twice has to compare counts before and after.
void ProbeRig::Set(const ProbeSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
    m_touchIndex = 0;
    m_touching = false;
}

void ProbeRig::HoldPrograms(bool hold) {
    std::lock_guard lock(m_mutex);
    m_settings.programNeverIdles = hold;
}

ProbeReport ProbeRig::Report() const {
    std::lock_guard lock(m_mutex);
    ProbeReport report = m_report;
    report.programRunning = m_programRunning;
    return report;
}

double ProbeRig::HeightOfSteps(const PrinterState& s, int32_t steps) {
    return -steps / ZStepsPerMm(s);
}

// Inverse of HeightOfSteps up to the nearest step: at 100 steps per mm a height of 50 is -5000
// steps, and 0.126 becomes -13, which reads back as 0.13.
int32_t ProbeRig::StepsOfHeight(const PrinterState& s, double height) {
    return static_cast<int32_t>(std::lround(-height * ZStepsPerMm(s)));
}

double ProbeRig::CurrentTouch() const {
    // Infinity makes the comparison in Input false at any finite height, and leaving here keeps
    // size() - 1 below from wrapping. Callers hold m_mutex.
    if (m_settings.touchHeights.empty()) return std::numeric_limits<double>::infinity();
    return m_settings.touchHeights[std::min(m_touchIndex, m_settings.touchHeights.size() - 1)];
}

Replies ProbeRig::Move(const uint8_t* f, size_t n, PrinterState& s) {
    // Taken before the plain decoder runs, so a jog is added to the old position whatever the
    // decoder does with the axis.
    const int32_t before = s.axisRaw[kZ];
    Replies replies = m_plain.Answer(f, n, s);
    if (n < 10 || f[1] != kZ) return replies;
    std::lock_guard lock(m_mutex);
    const double target = F32(f + 6);
    if (f[0] == 'J') {
        s.axisRaw[kZ] = static_cast<int32_t>(std::lround(target * ZStepsPerMm(s)));
    } else {
        // A jog is relative: from -5000 steps at 100 steps per mm, 0.5 gives -4950, so the height
        // falls from 50 to 49.5, just enough to end a touch at 50.
        s.axisRaw[kZ] = before + static_cast<int32_t>(std::lround(target * ZStepsPerMm(s)));
        ++m_report.jogs;
    }
    m_report.height = HeightOfSteps(s, s.axisRaw[kZ]);
    if (m_touching && m_report.height <= CurrentTouch() - kReleaseDistance) {
        m_touching = false;
        ++m_touchIndex;
    }
    return replies;
}

Replies ProbeRig::Input(const uint8_t* f, size_t n, PrinterState& s) {
    std::lock_guard lock(m_mutex);
    if (n < 2 || f[1] - '0' != m_settings.touchPort) return m_plain.Answer(f, n, s);
    ++m_report.touchReads;
    const bool touched = HeightOfSteps(s, s.axisRaw[kZ]) >= CurrentTouch() - kHeightTolerance;
    // Only the change from released to touched counts: three reads in a row at the touch height
    // add 3 to touchReads and 1 to touches.
    if (touched && !m_touching) ++m_report.touches;
    m_touching = touched;
    const int level = touched ? m_settings.touchedLevel : m_settings.releasedLevel;
    return {{static_cast<uint8_t>('0' + level), 6}};
}

Replies ProbeRig::Start(const uint8_t* f, size_t n, PrinterState& s) {
    Replies replies = m_plain.Answer(f, n, s);
    std::lock_guard lock(m_mutex);
    ++m_report.programsRun;
    m_programRunning = true;
    m_busyLeft = m_settings.programBusyQueries;
    const double busy = m_settings.programBusyHeight;
    if (busy != 0 && (m_busyLeft > 0 || m_settings.programNeverIdles)) {
        s.axisRaw[kZ] = StepsOfHeight(s, busy);
    } else if (!m_settings.touchHeights.empty() && m_busyLeft == 0 && !m_settings.programNeverIdles) {
        SettleAtTouch(s);
    }
    m_report.height = HeightOfSteps(s, s.axisRaw[kZ]);
    return replies;
}

// The caller holds m_mutex. The touch is counted and marked here, so the next touched read does
// not count it again and lowering the platform can select the next height.
void ProbeRig::SettleAtTouch(PrinterState& s) {
    s.axisRaw[kZ] = StepsOfHeight(s, CurrentTouch());
    s.systemVariables[0] = 3;
    m_programRunning = false;
    m_touching = true;
    ++m_report.touches;
    m_report.height = HeightOfSteps(s, s.axisRaw[kZ]);
}

Replies ProbeRig::Variable(const uint8_t* f, size_t n, PrinterState& s) {
    {
        std::lock_guard lock(m_mutex);
        // With programBusyQueries 2, two queries of variable 0 bring m_busyLeft to 0 and the third
        // settles, before the plain decoder answers from the changed state. While programs are
        // held the count stands still.
        if (m_programRunning && n >= 2 && f[1] == 0 && !m_settings.programNeverIdles) {
            if (m_busyLeft > 0) {
                --m_busyLeft;
            } else {
                SettleAtTouch(s);
            }
        }
    }
    return m_plain.Answer(f, n, s);
}

StoredPrinterFields ReadStoredPrinterFields(const PrinterState& s) {
    const double absent = std::numeric_limits<double>::quiet_NaN();
    StoredPrinterFields out{absent, absent, {}, 0};
    for (double& v : out.platformLevel) v = absent;
    if (const auto* b = Block(s, 10, 16); b != nullptr && F64(b->data()) == 123456)
        out.nozzleHeight = F64(b->data() + 8);
    if (const auto* b = Block(s, 40, 16); b != nullptr && F64(b->data()) == 123456)
        out.nozzleDiameter = F64(b->data() + 8);
    // 123456 is below 2^24 and so exact in a single too, which lets == work here. The nine levels
    // fill bytes 4 to 39, hence the 40-byte minimum.
    if (const auto* b = Block(s, 16, 40); b != nullptr && F32(b->data()) == 123456)
        for (int i = 0; i < 9; ++i) out.platformLevel[i] = F32(b->data() + 4 + 4 * i);
    if (const auto* b = Block(s, 15, 28); b != nullptr) out.basePlateIndex = I32(b->data() + 24) & 0xFF;
    return out;
}

void WriteStoredPrinterFields(PrinterState& s, double nozzleHeight, const double (&levels)[9],
                              double nozzleDiameter, int32_t basePlateIndex) {
    std::vector<uint8_t> b10(16, 0), b40(16, 0), b16(40, 0), b15(28, 0);
    PutF64(b10.data(), 123456);
    PutF64(b10.data() + 8, nozzleHeight);
    PutF64(b40.data(), 123456);
    PutF64(b40.data() + 8, nozzleDiameter);
    PutF32(b16.data(), 123456);
    // Narrowed to singles: a level of 0.1 reads back as about 0.1000000015, so compare with a
    // tolerance.
    for (int i = 0; i < 9; ++i) PutF32(b16.data() + 4 + 4 * i, static_cast<float>(levels[i]));
    PutF32(b15.data(), 123457);
    Put32(b15.data() + 24, static_cast<uint32_t>(basePlateIndex));
    s.dataBlocks[10] = b10;
    s.dataBlocks[40] = b40;
    s.dataBlocks[16] = b16;
    s.dataBlocks[15] = b15;
}

}  // namespace zq::peers
