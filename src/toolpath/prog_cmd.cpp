/*
 * Builds, packs and unpacks the five-word program records. The variable and wait makers randomize
 * a record first and then overwrite the words they use, while the move and segment makers set all
 * five words themselves. Floats are kept as raw bits inside integer operands, so one byte
 * conversion serves every kind of record.
 */
#include "toolpath/prog_cmd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "common/le_codec.h"

float ProgCmd::GetFloat(int word) const {
    return std::bit_cast<float>(m_Operand[word - 1]);
}

void ProgCmd::SetFloat(int word, float value) {
    m_Operand[word - 1] = std::bit_cast<std::uint32_t>(value);
}

void ProgCmd::ToBytes(std::uint8_t* out) const {
    zq::le::PutI32(out, m_nCode);
    for (int i = 0; i < 4; ++i) zq::le::PutU32(out + 4 + 4 * i, m_Operand[i]);
}

ProgCmd ProgCmd::FromBytes(const std::uint8_t* in) {
    ProgCmd cmd;
    cmd.m_nCode = zq::le::GetI32(in);
    for (int i = 0; i < 4; ++i) cmd.m_Operand[i] = zq::le::GetU32(in + 4 + 4 * i);
    return cmd;
}

ProgCmd& ProgCmd::Randomize(ProgCmd& cmd) {
    // Sequenced on purpose: word i gets the (i + 1)-th rand() of the call.
    cmd.m_nCode = std::rand();
    for (auto& w : cmd.m_Operand) w = static_cast<std::uint32_t>(std::rand());
    return cmd;
}

ProgCmd& ProgCmd::MakeSetVar(ProgCmd& cmd, int variable, int value) {
    // Must come before the assignments, as it overwrites all five words. Operands 3 and 4 keep
    // their random values, and each call uses up five rand() results.
    Randomize(cmd);
    cmd.m_nCode = kSetVar;
    cmd.SetInt(1, variable);
    cmd.SetInt(2, value);
    return cmd;
}

ProgCmd& ProgCmd::MakeSetVarFloat(ProgCmd& cmd, int variable, float value) {
    Randomize(cmd);
    cmd.m_nCode = kSetVar;
    cmd.SetInt(1, variable);
    cmd.SetFloat(2, value);
    return cmd;
}

ProgCmd& ProgCmd::MakeWait(ProgCmd& cmd, int variable, int value, int third) {
    Randomize(cmd);
    cmd.m_nCode = kWaitVar;
    cmd.SetInt(1, variable);
    cmd.SetInt(2, value);
    cmd.SetInt(3, third);
    return cmd;
}

namespace {
void SetAxes(ProgCmd& cmd, double v1, double t1, double v2, double t2) {
    cmd.m_nCode = ProgCmd::kMove;
    cmd.SetFloat(1, static_cast<float>(v1));
    cmd.SetFloat(2, static_cast<float>(t1));
    cmd.SetFloat(3, static_cast<float>(v2));
    cmd.SetFloat(4, static_cast<float>(t2));
}
}  // namespace

void ProgCmd::MakeMovePair(ProgCmd& xy, ProgCmd& ze, double speed, double x, double y, double z, double e) {
    SetAxes(xy, speed, x, speed, y);
    SetAxes(ze, 10000.0, z, 10000.0, e);
}

void ProgCmd::MakeAxisMovePair(ProgCmd& xy, ProgCmd& ze, double speed, double x, double y, double z,
                               double e) {
    // The test is exact, so only kNoValue itself counts as not given; a target of 0 is a real
    // target.
    const bool hasX = x != kNoValue;
    const bool hasY = y != kNoValue;
    const bool hasZ = z != kNoValue;
    const bool hasE = e != kNoValue;
    // The absolute X, Y and Z targets go with a negative speed and the relative extruder with a
    // positive one. An axis without a value gets speed 0 and target 0.
    SetAxes(xy, hasX ? -speed : 0.0, hasX ? x : 0.0, hasY ? -speed : 0.0, hasY ? y : 0.0);
    SetAxes(ze, hasZ ? -10000.0 : 0.0, hasZ ? z : 0.0, 10000.0, hasE ? e : 0.0);
}

int ProgCmd::MakeTimedMovePair(ProgCmd& xy, ProgCmd& ze, double x, double y, double z, double e, double feed,
                               double x0, double y0, double z0) {
    // Only the X/Y distance sets the time; Z and the extruder follow it.
    double time = std::hypot(x - x0, y - y0) / feed;
    // Keeps the divisions below finite when X and Y stand still, as in a pure Z or extruder move.
    time = std::max(0.001, time);
    // From (0, 0) to (30, 40) at feed 50 the time is 1 s, giving X 30 and Y 40. An axis that does
    // not move still gets 0.1, and the clamp at 10000 can make a long Z or extruder move finish
    // late.
    auto speedFor = [time](double distance) { return std::clamp(distance / time, 0.1, 10000.0); };
    const double vx = speedFor(std::fabs(x - x0));
    const double vy = speedFor(std::fabs(y - y0));
    const double vz = speedFor(std::fabs(z - z0));
    const double ve = speedFor(std::fabs(e));
    SetAxes(xy, -vx, x, -vy, y);
    SetAxes(ze, -vz, z, ve, e);
    return 1;
}

namespace {
std::uint32_t Pack16(std::int32_t low, std::int32_t high) {
    // Masking the low half keeps the sign bits of a negative value out of the high half: low 3 and
    // high -2 give 0xFFFE0003. Values beyond 16 bits lose their upper bits.
    return (static_cast<std::uint32_t>(low) & 0xFFFFu) | ((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16);
}
}  // namespace

ProgCmd& ProgCmd::MakeSegment(ProgCmd& cmd, int n, int q, const std::int32_t first[3],
                              const std::int32_t change[3]) {
    cmd.m_nCode = kSegment;
    cmd.m_Operand[0] = Pack16(n, q);
    cmd.m_Operand[1] = Pack16(first[0], first[1]);
    cmd.m_Operand[2] = Pack16(first[2], change[0]);
    cmd.m_Operand[3] = Pack16(change[1], change[2]);
    return cmd;
}

std::int32_t ProgCmd::GetSegmentField(int field) const {
    // Even fields sit in the low half of an operand and odd ones in the high half: field 5 is the
    // high half of m_Operand[2], the X change.
    const std::uint32_t half = (m_Operand[field / 2] >> (16 * (field % 2))) & 0xFFFFu;
    if (field < 2) return static_cast<std::int32_t>(half);
    // The cast through int16_t restores the sign, so 0xFFFE reads as -2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(half));
}
