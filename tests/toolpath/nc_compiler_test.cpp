/*
 * Runs the CNC compiler on small hand-built layers and checks the program records it emits. The
 * records are turned back into motion by a decoder written here from the record table, so expected
 * values come from integrating steps and targets and not from the compiler's own arithmetic. Tests
 * share one fixture: SetUp fills the printer, parameter and settings objects, a test adjusts them,
 * and Bind then hands them to the compiler. Fields set directly on the compiler, such as layer,
 * nozzle or position, are set after Bind. The tests go from single planning and emission steps up
 * to a six-layer print of two models.
 */
#include "toolpath/nc_compiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "toolpath/comp_table.h"
#include "toolpath/printer_info.h"

namespace {

// ---- a decoder of program records, from the record table ----
// Code 3 comes in pairs: (X speed, X, Y speed, Y) then (Z speed, Z, E speed, E). A non-zero
// speed moves that axis to the target; E is always relative. Code 4: bytes 4-19 hold n, q
// (unsigned 16 bit), then the first increments of X, Y, E and their changes per period
// (signed 16 bit), in 1/512 step. Code 6 sets a variable (word 1) to word 2.

std::uint16_t U16(const std::uint8_t* b) {
    // The low byte comes first. Both bytes are promoted to int, so the shift cannot lose bits:
    // 0x34, 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
// Reads the same two bytes as two's complement, so 0xFFFF becomes -1. Segment increments need this
// because axes also move backwards.
std::int16_t S16(const std::uint8_t* b) {
    return static_cast<std::int16_t>(U16(b));
}
std::int32_t I32(const std::uint8_t* b) {
    // The top byte is shifted as unsigned, since shifting a value of 128 or more by 24 would
    // overflow a signed int. The result is then converted back to signed.
    return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
}
// Reinterprets the four bytes as a float by copying its bits. A numeric cast of the integer would
// give a different value, and a pointer cast would break the aliasing rules.
float F32(const std::uint8_t* b) {
    const std::uint32_t u = static_cast<std::uint32_t>(I32(b));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Running state and totals of one decoded record list. Extruder motion is kept in two sums on
// purpose: e collects the relative E of code 3 pairs, where retraction and re-prime cancel, while
// extruded collects the E of code 4 segments, which is the figure to compare with the compiler's
// material totals.
struct Decoded {
    struct SetVar {
        int var;
        // One word kept in two readings, because the record does not say which one applies. The
        // reader has to know the variable: SET 11, for example, carries a float, SET 10 an
        // integer.
        std::int32_t value;
        float asFloat;
    };
    double x = 0, y = 0, z = 0;
    double e = 0;         // extruder position, relative moves summed (mm)
    double extruded = 0;  // E of the segments (mm)
    int segments = 0;
    int dwell1 = 0;
    std::vector<SetVar> vars;
    std::vector<double> zTargets;  // every Z target, in order
    double maxPlainTravel = 0;     // longest XY move made without retraction
    int retractedTravels = 0;
};

// Replays the records from position (0, 0, 0) with nothing retracted. Whatever the nozzle did
// before the list starts is unknown to it, so a list gives true positions only if its first motion
// is an absolute travel or really begins at the origin. The scale array holds steps per millimetre
// for X, Y, Z and E in that order.
Decoded Decode(const std::vector<ProgCmd>& program, const double scale[4], double retraction) {
    Decoded d;
    bool retracted = false;
    for (std::size_t i = 0; i < program.size(); ++i) {
        std::uint8_t b[20];
        program[i].ToBytes(b);
        const int code = I32(b);
        if (code == 3) {
            std::uint8_t c[20];
            // The second half of the pair is fetched with at(), so a code 3 record at the end of
            // the list throws instead of being read past the end. The index then skips it, which
            // keeps it from being taken for the start of a new pair.
            program.at(i + 1).ToBytes(c);
            ++i;
            const float vx = F32(b + 4), tx = F32(b + 8), vy = F32(b + 12), ty = F32(b + 16);
            const float vz = F32(c + 4), tz = F32(c + 8), ee = F32(c + 16);
            // A zero speed means the axis is not addressed, so its target word is ignored and the
            // old position stays. Taking the target regardless would send the axis to 0 on pairs
            // that move only Z or E.
            const double nx = vx != 0 ? tx : d.x;
            const double ny = vy != 0 ? ty : d.y;
            const double dist = std::hypot(nx - d.x, ny - d.y);
            // A retraction in this pair counts before the move is classified, and a re-prime
            // further down counts after it. A pair that travels and re-primes at once is therefore
            // still a retracted travel.
            if (ee < 0) retracted = true;
            if (dist > 0) {
                if (retracted) {
                    ++d.retractedTravels;
                } else {
                    d.maxPlainTravel = std::max(d.maxPlainTravel, dist);
                }
            }
            if (ee > 0) retracted = false;
            d.x = nx;
            d.y = ny;
            if (vz != 0) {
                d.z = tz;
                d.zTargets.push_back(tz);
            }
            d.e += ee;
        } else if (code == 4) {
            const long long n = U16(b + 4);
            long long steps[3];
            for (int a = 0; a < 3; ++a) {
                const long long first = S16(b + 8 + 2 * a);
                const long long change = S16(b + 14 + 2 * a);
                // The increment grows by the same change per period, so the sum is an arithmetic
                // series. With n = 4, first = 512 and change = 128 it is 4 * 512 + 6 * 128 = 2816,
                // or 5.5 steps. The products are done in long long because n can reach 65535.
                const long long sum = n * first + n * (n - 1) / 2 * change;
                // Rounds down for both signs, where plain integer division would round a negative
                // sum towards zero: 2816 gives 5 steps, -2816 gives -6. The fraction is dropped at
                // the end of a segment and does not carry into the next one.
                steps[a] = sum >= 0 ? sum / 512 : -((-sum + 511) / 512);
            }
            d.x += steps[0] / scale[0];
            d.y += steps[1] / scale[1];
            // The third increment is E, but its scale sits at index 3, because index 2 of the
            // scale array belongs to Z, which segments do not move.
            d.extruded += steps[2] / scale[3];
            ++d.segments;
        } else if (code == 5 && I32(b + 4) == 1) {
            ++d.dwell1;
        } else if (code == 6) {
            d.vars.push_back({I32(b + 4), I32(b + 8), F32(b + 8)});
        }
    }
    (void)retraction;
    return d;
}

// ---- fixture: a 200 x 200 plate from -100 to 100 ----

CLoop* Rect(double x0, double y0, double x1, double y1, int type = 1) {
    // Builds a closed contour of five points, the first repeated at the end. With x0 < x1 and y0 <
    // y1 it runs anticlockwise from the lower left corner, so tests can name vertices by order:
    // the third one is (x1, y1). Tests pass the pointer on to AddLoop and do not delete it.
    auto* loop = new CLoop(0);
    loop->Closed = 1;
    loop->type = type;
    loop->direction = 1;
    CPoint2DList& p = loop->EnsurePoints();
    p.AddTail(CPoint2D(x0, y0));
    p.AddTail(CPoint2D(x1, y0));
    p.AddTail(CPoint2D(x1, y1));
    p.AddTail(CPoint2D(x0, y1));
    p.AddTail(CPoint2D(x0, y0));
    return loop;
}

// Zig-zag lines along y, `step` apart, alternating in direction.
CHatch* ZigZag(double x0, double y0, double x1, double y1, double step, int kind) {
    auto* h = new CHatch;
    h->type = kind;
    int i = 0;
    // The small tolerance keeps the last line when the summed steps land just above x1. From 2 to
    // 8 with step 1 this gives seven lines; lines with an even index run upwards, so an odd number
    // of lines ends with an upward one.
    for (double x = x0; x <= x1 + 1e-9; x += step, ++i) {
        if (i % 2 == 0) {
            h->AddTail(CEdge2D(CPoint2D(x, y0), CPoint2D(x, y1)));
        } else {
            h->AddTail(CEdge2D(CPoint2D(x, y1), CPoint2D(x, y0)));
        }
    }
    return h;
}

CHatch* Line(CPoint2D a, CPoint2D b, int kind) {
    auto* h = new CHatch;
    h->type = kind;
    h->AddTail(CEdge2D(a, b));
    return h;
}

// Common ground of the compiler tests. A test that needs other printer or settings values must
// change them before it calls Bind, since Bind passes them to Setup; compiler fields must be set
// after Bind, which itself writes the first layer, base height, layer thickness and piece limits.
class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        printer.m_nSystemType = 10004;
        printer.m_nFirmwareVer = 330;
        printer.m_dPlateXMin = -100;
        printer.m_dPlateXMax = 100;
        printer.m_dPlateYMin = -100;
        printer.m_dPlateYMax = 100;
        printer.m_dStepsPerUnit[0] = 80;
        printer.m_dStepsPerUnit[1] = 80;
        printer.m_dStepsPerUnit[2] = 400;
        printer.m_dStepsPerUnit[3] = 100;
        printer.m_dVar43 = 0.01;
        printer.m_dVar54 = 0.05;
        printer.m_dVar42 = 2.0;
        // Clears the whole parameter block first, so entries of m_dValues that are not assigned
        // below are zero and not left over from memory.
        std::memset(&set, 0, sizeof set);
        double* v = set.m_dValues;
        v[1] = 0.2;   // layer thickness
        v[2] = 0.4;   // path width
        v[10] = 30;   // loop speed
        v[11] = 40;   // hatch speed
        v[12] = 35;   // support speed
        v[13] = 100;  // travel speed
        v[14] = 1.0;  // loop extrusion
        v[15] = 0.9;  // hatch extrusion
        v[16] = 0.8;  // support extrusion
        v[17] = 1.0;  // multiplier
        v[18] = 2.0;  // retraction
        // This length shows up again as E -2 and E +2 in the lift and lower records of the
        // base-layer test.
        v[21] = 1000;
        v[22] = 1200;
        v[23] = 800;
        settings.m_nPlanMode = 1;
        settings.m_dNozzleSpeedFactor[0] = settings.m_dNozzleSpeedFactor[1] = 1.0;
        for (int i = 0; i < 3; ++i) settings.m_dSpeedFactor[i] = settings.m_dAccelFactor[i] = 1.0;
        settings.m_dTuning[2] = 0.7;
        settings.m_dTuning[3] = 1.0;
        settings.m_dTuning[4] = 1.5;
    }

    // Without a table the compiler gets a null pointer and prints uncompensated; with one, the
    // table built from m_dPlatformLevel applies. The temperatures are chosen far enough apart that
    // sums in the expected records show which offset was added: 200 - 2 = 198 can only be the
    // support offset.
    void Bind(bool withTable) {
        c.Setup(printer, set, settings, withTable ? &table : nullptr);
        c.m_nFirstLayer = 1;
        c.m_dBaseHeight = 0.0;
        c.m_dLayerThickness = 0.2;
        c.m_nPointsPerPiece = 120;
        c.m_nSegmentsPerPiece = 600;
        CompilerTemperatures t;
        t.nozzle1 = 200;
        t.nozzle2 = 210;
        t.platform = 60;
        t.platformBoost = 10;
        t.loopOffset = 5;
        t.hatchOffset = 3;
        t.supportOffset = -2;
        c.SetTemperatures(t);
    }

    // Decodes the whole program collected so far, so a test that wants the variables of one layer
    // calls ClearProgram before compiling it.
    std::vector<Decoded::SetVar> Vars() { return Decode(c.m_Program, printer.m_dStepsPerUnit, 2.0).vars; }

    PrinterInfo printer;
    PrinterParamSet set;
    DirectPrintParam settings;
    C2DCompTable table;
    CNCCompiler c;
};

// ---- layer preamble, hand-worked ----

struct PreambleCase {
    int layer;
    double height;
    std::vector<std::pair<int, int>> vars;  // SET records in order (var, value); 11 checked apart
};

class Preamble : public CompilerTest, public ::testing::WithParamInterface<PreambleCase> {};

// Compiles a layer without loops or hatches, which leaves just the records that open a layer, and
// compares variables and values in order. SET 11 is compared apart as a float, because its integer
// reading is a bit pattern; it sits at index 1 in each parameter row.
TEST_P(Preamble, EmptyLayerGivesItsPreambleRecords) {
    const PreambleCase& pc = GetParam();
    Bind(false);
    CLayer layer;
    layer.height = pc.height;
    EXPECT_EQ(0.0, c.CompileLayer(layer, pc.layer));
    // No path: the estimate is 0, the scale 0.5.
    EXPECT_EQ(0.5, c.m_dSpeedScale);
    const auto vars = Vars();
    ASSERT_EQ(pc.vars.size(), vars.size());
    for (std::size_t i = 0; i < vars.size(); ++i) {
        EXPECT_EQ(pc.vars[i].first, vars[i].var) << i;
        if (vars[i].var != 11) {
            EXPECT_EQ(pc.vars[i].second, vars[i].value) << i;
        }
    }
    // No loop yet: the printed height counts from -1000.
    EXPECT_FLOAT_EQ(static_cast<float>(pc.height + 1000.0 + 0.2), vars[1].asFloat);
    // The wait record sits between SET 16 and SET 28.
    std::uint8_t b[20];
    // SET 28 is the last record, so the wait record is the one before it. Vars() cannot see it, as
    // the decoder collects code 6 alone, hence the look at the raw bytes.
    c.m_Program[c.m_Program.size() - 2].ToBytes(b);
    EXPECT_EQ(7, I32(b));
    EXPECT_EQ(18, I32(b + 4));
    EXPECT_EQ(1, I32(b + 8));
    EXPECT_EQ(61, I32(b + 12));
}

// The second nozzle runs 10 above the first in each row. Layer 2 as an example: nozzle 1 gets (200
// + 210) / 2 = 205, nozzle 2 gets 215 and the platform 60 + 10 / 2 = 65. Layer 0 expects nine
// records and the other layers ten, since SET 59 is absent there.
INSTANTIATE_TEST_SUITE_P(
    Layers, Preamble,
    ::testing::Values(
        // Layer 1: base + 10, platform + boost.
        PreambleCase{
            1,
            0.2,
            {{10, 1}, {11, 0}, {57, 210}, {58, 220}, {59, 70}, {20, 1}, {21, 1}, {22, 1}, {16, 2}, {28, 1}}},
        // Layer 2: (base + first) / 2, platform + boost / 2.
        PreambleCase{
            2,
            0.4,
            {{10, 2}, {11, 0}, {57, 205}, {58, 215}, {59, 65}, {20, 1}, {21, 1}, {22, 1}, {16, 2}, {28, 1}}},
        // Layer 3: the support offset (kind 1000), platform alone.
        PreambleCase{
            3,
            0.6,
            {{10, 3}, {11, 0}, {57, 198}, {58, 208}, {59, 60}, {20, 1}, {21, 1}, {22, 1}, {16, 2}, {28, 1}}},
        // Layer 0: no platform record.
        PreambleCase{
            0, 0.0, {{10, 0}, {11, 0}, {57, 198}, {58, 208}, {20, 1}, {21, 1}, {22, 1}, {16, 2}, {28, 1}}}));

TEST_F(CompilerTest, PrintedHeightCountsFromTheFirstLoopLayer) {
    Bind(false);
    CLayer l1;
    l1.height = 0.3;
    l1.AddLoop(Rect(0, 0, 10, 10));
    c.CompileLayer(l1, 1);
    EXPECT_DOUBLE_EQ(0.3, c.m_dFirstLoopHeight);
    EXPECT_EQ(1, c.m_nFirstLoopLayer);
    c.ClearProgram();
    CLayer l2;
    l2.height = 0.5;
    c.CompileLayer(l2, 2);
    EXPECT_FLOAT_EQ(0.4f, Vars()[1].asFloat);
}

// SpeedScaleGuard compiles the same 60 x 60 contour with the flag at 0 and expects a scale of 1,
// so the 0.5 here comes from the flag and not from a layer that is too short.
TEST_F(CompilerTest, SlowFlagHalvesEveryLayer) {
    settings.m_bSlow = 1;
    Bind(false);
    CLayer layer;
    layer.height = 1.0;
    layer.AddLoop(Rect(0, 0, 60, 60));
    c.CompileLayer(layer, 5);
    EXPECT_EQ(0.5, c.m_dSpeedScale);
}

struct SpeedFactorCase {
    double nozzleSpeedFactor;
    int slow;
    double scale;
};

class SpeedScaleGuard : public CompilerTest, public ::testing::WithParamInterface<SpeedFactorCase> {};

// Comparing with an exact number also catches a NaN that gets through, since NaN equals nothing
// and is not greater than 0. The third row combines a NaN factor with the slow flag: the factor
// counts as 1 and the flag still halves it.
TEST_P(SpeedScaleGuard, NoNumberFactorLeavesFullSpeed) {
    const SpeedFactorCase& sc = GetParam();
    settings.m_dNozzleSpeedFactor[0] = sc.nozzleSpeedFactor;
    settings.m_bSlow = sc.slow;
    Bind(false);
    CLayer layer;
    layer.height = 1.0;
    layer.AddLoop(Rect(0, 0, 60, 60));
    EXPECT_GT(c.CompileLayer(layer, 5), 0.0);
    EXPECT_EQ(sc.scale, c.m_dSpeedScale);
}

// A NaN factor, and a negative one whose square root is NaN: o is taken as 1.
INSTANTIATE_TEST_SUITE_P(Factors, SpeedScaleGuard,
                         ::testing::Values(SpeedFactorCase{std::nan(""), 0, 1.0},
                                           SpeedFactorCase{-1.0, 0, 1.0},
                                           SpeedFactorCase{std::nan(""), 1, 0.5}));

// ---- prime line ----

struct PrimeCase {
    double plateXMax, partXMax;
    double x, length;
};

class PrimeLine : public CompilerTest, public ::testing::WithParamInterface<PrimeCase> {};

// The line stands 2.5 to the right of the part but not beyond the plate: 97 + 2.5 = 99.5 fits,
// while 99 + 2.5 = 101.5 is held at 100. It must be at the head of the hatch list, ahead of the
// infill already there, so that it comes first in that list.
TEST_P(PrimeLine, StandsBesideThePart) {
    const PrimeCase& pc = GetParam();
    printer.m_dPlateXMax = pc.plateXMax;
    Bind(false);
    CWorkLayer work;
    work.AddLoop(Rect(pc.partXMax - 10, 0, pc.partXMax, 10));
    work.hatches.AddTail(ZigZag(pc.partXMax - 8, 2, pc.partXMax - 2, 8, 1, 100));
    c.AddPrimeLine(work);
    const CHatch* h = work.hatches.GetHead();
    ASSERT_EQ(kPrimeLineKind, h->type);
    ASSERT_EQ(1, h->GetCount());
    EXPECT_DOUBLE_EQ(pc.x, h->GetHead().m_ptStart.x);
    EXPECT_DOUBLE_EQ(-80.0, h->GetHead().m_ptStart.y);
    EXPECT_DOUBLE_EQ(-80.0 + pc.length, h->GetHead().m_ptEnd.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrimeLine,
                         ::testing::Values(PrimeCase{100, 50, 52.5, 40},   // room: 2.5 right, 40 long
                                           PrimeCase{100, 97, 99.5, 60},   // 3.51 not free: 60 long
                                           PrimeCase{100, 99, 100, 60}));  // at the plate's edge

// ---- purge walls ----

struct PurgeCase {
    double x0, y0, x1, y1;       // the part
    double ylo, yhi;             // span of every wall line
    // Positions are listed from the part outwards, 2 apart. For a part ending at x = 50 the walls
    // start at 51 and may reach 56, which gives 51, 53 and 55. Empty lists on both sides mean that
    // no wall is expected at all.
    std::vector<double> leftXs;  // hatch at the head of the list, lines in order
    std::vector<double> rightXs;
};

class PurgeWalls : public CompilerTest, public ::testing::WithParamInterface<PurgeCase> {};

// The expected order is left wall, right wall, then the infill that was there before. Each wall
// starts with an upward line and alternates from there, so the even entries run from ylo to yhi
// and the odd ones back.
TEST_P(PurgeWalls, FlankThePartWithAlternatingLines) {
    const PurgeCase& pc = GetParam();
    Bind(false);
    CWorkLayer work;
    work.AddLoop(Rect(pc.x0, pc.y0, pc.x1, pc.y1));
    work.hatches.AddTail(ZigZag(pc.x0 + 1, pc.y0 + 1, pc.x1 - 1, pc.y1 - 1, 1, 100));
    c.AddPurgeWalls(work);
    // The part is too tall for walls, so the list must be as it was: one hatch, still of the
    // infill kind. The node walk below relies on three hatches and would not apply.
    if (pc.leftXs.empty() && pc.rightXs.empty()) {
        ASSERT_EQ(1, work.hatches.GetCount());
        EXPECT_EQ(100, work.hatches.GetHead()->type);
        return;
    }
    ASSERT_EQ(3, work.hatches.GetCount());
    auto* node = work.hatches.GetHeadPosition();
    const CHatch* left = node->data;
    const CHatch* right = node->pNext->data;
    EXPECT_EQ(100, node->pNext->pNext->data->type);
    for (const auto& [hatch, xs] : {std::pair{left, &pc.leftXs}, std::pair{right, &pc.rightXs}}) {
        EXPECT_EQ(kPrimeLineKind, hatch->type);
        ASSERT_EQ(static_cast<int>(xs->size()), hatch->GetCount());
        std::size_t i = 0;
        for (const CEdge2D& e : *hatch) {
            const bool up = i % 2 == 0;
            EXPECT_DOUBLE_EQ((*xs)[i], e.m_ptStart.x) << i;
            EXPECT_DOUBLE_EQ((*xs)[i], e.m_ptEnd.x) << i;
            EXPECT_DOUBLE_EQ(up ? pc.ylo : pc.yhi, e.m_ptStart.y) << i;
            EXPECT_DOUBLE_EQ(up ? pc.yhi : pc.ylo, e.m_ptEnd.y) << i;
            ++i;
        }
    }
}

// Plate (-100, -100) to (100, 100).
INSTANTIATE_TEST_SUITE_P(Cases, PurgeWalls,
                         ::testing::Values(
                             // Middle of the plate: 40 below and above, from 1 beside the part out to 6.
                             PurgeCase{-10, 0, 50, 20, -40, 60, {-11, -13, -15}, {51, 53, 55}},
                             // Low-Y edge: [-135, -35] moved up by 35.
                             PurgeCase{0, -95, 20, -75, -100, 0, {-1, -3, -5}, {21, 23, 25}},
                             // High-Y edge: [30, 135] moved down by 35.
                             PurgeCase{0, 70, 20, 95, -5, 100, {-1, -3, -5}, {21, 23, 25}},
                             // Both edges: [-100, 110] may not move below the plate, so it stays.
                             PurgeCase{0, -60, 20, 70, -100, 110, {-1, -3, -5}, {21, 23, 25}},
                             // X edges: start at the plate's edge, end half a unit beyond it.
                             PurgeCase{-99.5, 0, 97, 20, -40, 60, {-100}, {98, 100}},
                             // 140 tall: nothing added.
                             PurgeCase{0, -70, 20, 70, 0, 0, {}, {}}));

// With no loop there is no part to take the extent from, and the call has to leave the work layer
// empty instead of placing walls around an undefined box.
TEST_F(CompilerTest, PurgeWallsNeedAPart) {
    Bind(false);
    CWorkLayer work;
    c.AddPurgeWalls(work);
    EXPECT_EQ(0, work.hatches.GetCount());
}

// ---- planning ----

TEST_F(CompilerTest, SupportHatchTiesGoToTheEarlierAndForward) {
    Bind(false);
    c.m_Current = CPoint2D(0, 0);
    CLayer src;
    // Both hatches start 5 from the planning position; the second is listed later.
    src.hatches.AddTail(Line(CPoint2D(5, 0), CPoint2D(5, 10), 1001));
    src.hatches.AddTail(Line(CPoint2D(-5, 0), CPoint2D(-5, -5), 1001));
    CWorkLayer work;
    double est = 0;
    // Both near ends are exactly 5 away, so distance cannot decide. A search that let a later
    // equal candidate replace the earlier one would put the hatch at x = -5 first.
    c.OrderSupportHatches(src, work, est);
    ASSERT_EQ(2, work.hatches.GetCount());
    EXPECT_DOUBLE_EQ(5.0, work.hatches.GetHead()->GetHead().m_ptStart.x);
    EXPECT_DOUBLE_EQ(0.0, work.hatches.GetHead()->GetHead().m_ptStart.y);
}

// The nozzle at (0, 21) is 21 from the first line's start but only the square root of 2 from the
// last line's end, so the hatch is entered from behind. That takes two reversals, the order of the
// edges and the two ends of each edge; doing just one would leave long jumps between lines.
TEST_F(CompilerTest, BackwardEntryReversesTheEdges) {
    Bind(false);
    c.m_Current = CPoint2D(0, 21);
    CLayer src;
    auto* h = new CHatch;
    h->type = 1001;
    h->AddTail(CEdge2D(CPoint2D(0, 0), CPoint2D(0, 10)));
    h->AddTail(CEdge2D(CPoint2D(1, 10), CPoint2D(1, 20)));
    src.hatches.AddTail(h);
    CWorkLayer work;
    double est = 0;
    c.OrderSupportHatches(src, work, est);
    const CHatch* out = work.hatches.GetHead();
    ASSERT_EQ(2, out->GetCount());
    EXPECT_TRUE(out->GetHead().m_ptStart.IsEqual(CPoint2D(1, 20)));
    EXPECT_TRUE(out->GetHead().m_ptEnd.IsEqual(CPoint2D(1, 10)));
    EXPECT_TRUE(out->GetTail().m_ptEnd.IsEqual(CPoint2D(0, 0)));
    EXPECT_TRUE(c.m_Current.IsEqual(CPoint2D(0, 0)));
    // 1 travel / 100 + 21 print / 35 + 4 ends * 0.006 + 0.03.
    EXPECT_NEAR(std::sqrt(2.0) / 100 + 21.0 / 35 + 0.024 + 0.03, est, 1e-12);
}

struct JoinCase {
    double gap;
    bool joined;
};

class JoinInfill : public CompilerTest, public ::testing::WithParamInterface<JoinCase> {};

// Starting at (2, -5) makes the lower end of the line at x = 2 the nearest entry, so this line is
// printed first and upwards and its far end is the one near the contour. The first point in a path
// list is a header: x is the kind, y is 1 if the path continues from the previous one without a
// travel. A gap of 0.9 joins, 1.1 does not.
TEST_P(JoinInfill, FirstLineEndNearAContourJoinsIt) {
    Bind(false);
    c.m_Current = CPoint2D(2, -5);
    CLayer src;
    src.AddLoop(Rect(0, 0, 10, 10));
    // First line ends `gap` below the top side (y = 10), 2 from the others.
    src.hatches.AddTail(ZigZag(2, 2, 8, 10 - GetParam().gap, 1, 100));
    CWorkLayer work;
    double est = 0;
    c.OrderJoinedInfill(src, work, est);
    if (GetParam().joined) {
        // The infill is split around the contour: first line, contour, remaining lines. The last
        // two carry the joined flag.
        ASSERT_EQ(3, work.joined.GetCount());
        auto* it = work.joined.GetHeadPosition();
        EXPECT_EQ(3, it->data->GetCount());  // header, p1, p2
        EXPECT_EQ(0.0, it->data->GetHead().y);
        const PointList2D* contour = it->pNext->data;
        EXPECT_EQ(0.0, contour->GetHead().x);
        EXPECT_EQ(1.0, contour->GetHead().y);
        // The contour starts at the foot of the line's end on the top side.
        const CPoint2D start = contour->GetHeadPosition()->pNext->data;
        EXPECT_TRUE(start.IsEqual(CPoint2D(2, 10)));
        EXPECT_EQ(1.0, it->pNext->pNext->data->GetHead().y);
        // Joining takes the contour out of the source layer. If it stayed there, OrderLoops would
        // plan it a second time and it would be printed twice.
        EXPECT_EQ(0, src.loops.GetCount());
        // The joined contour is not planned again.
        c.OrderLoops(src, work, est);
        EXPECT_EQ(0, work.loops.GetCount());
    } else {
        ASSERT_EQ(1, work.joined.GetCount());
        // Without a join the infill stays one path: the header and both ends of seven lines, 15
        // points.
        EXPECT_EQ(1 + 2 * 7, work.joined.GetHead()->GetCount());
        EXPECT_EQ(1, src.loops.GetCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, JoinInfill, ::testing::Values(JoinCase{0.9, true}, JoinCase{1.1, false}));

// Here the contour goes in before the last line instead of after the first. Nine lines run from x
// = 1 to 9; eight of them form the first path with 1 + 2 * 8 = 17 points, then comes the contour,
// then the ninth line from (9, 0.5) to (9, 9). The expected order of the three paths is the
// printing order, although the join is found at the end of the infill.
TEST_F(CompilerTest, ReverseJoinKeepsPlanningOrder) {
    settings.m_nPlanMode = 2;
    Bind(false);
    c.m_Current = CPoint2D(1, -5);
    CLayer src;
    src.AddLoop(Rect(0, 0, 10, 10));
    // The last line (x = 9, upwards) starts 0.5 above the bottom side.
    src.hatches.AddTail(ZigZag(1, 0.5, 9, 9, 1, 100));
    CWorkLayer work;
    double est = 0;
    c.OrderJoinedInfillReverse(src, work, est);
    ASSERT_EQ(3, work.joined.GetCount());
    auto* it = work.joined.GetHeadPosition();
    EXPECT_EQ(0.0, it->data->GetHead().y);
    EXPECT_EQ(1 + 2 * 8, it->data->GetCount());
    EXPECT_EQ(1.0, it->pNext->data->GetHead().y);
    const PointList2D* last = it->pNext->pNext->data;
    EXPECT_EQ(1.0, last->GetHead().y);
    EXPECT_TRUE(last->GetHeadPosition()->pNext->data.IsEqual(CPoint2D(9, 0.5)));
    EXPECT_TRUE(last->GetTail().IsEqual(CPoint2D(9, 9)));
    EXPECT_EQ(0, src.loops.GetCount());
}

// The closed contour is rotated so that it begins at (10, 10), the vertex 1.41 from the nozzle. It
// then runs along the top, left and bottom sides and up the right one, where the cut falls. The
// planning position must follow the shortened end, as the next search starts from there.
TEST_F(CompilerTest, LoopStartsAtItsNearestVertexAndLeavesItsEndOut) {
    Bind(false);
    c.m_Current = CPoint2D(11, 11);
    CLayer src;
    src.AddLoop(Rect(0, 0, 10, 10));  // third point (10, 10) is nearest
    CWorkLayer work;
    double est = 0;
    c.OrderLoops(src, work, est);
    ASSERT_EQ(1, work.loops.GetCount());
    const CLoop* loop = work.loops.GetHead();
    EXPECT_TRUE(loop->points->GetHead().IsEqual(CPoint2D(10, 10)));
    // 40 around, the last 0.4 left out: ends 0.4 short of (10, 10) on the right side.
    EXPECT_NEAR(39.6, loop->GetLength(), 1e-9);
    EXPECT_TRUE(loop->points->GetTail().IsEqual(CPoint2D(10, 9.6)));
    EXPECT_TRUE(c.m_Current.IsEqual(CPoint2D(10, 9.6)));
}

// Leaving out the usual 0.4 would shorten this 1.2 long loop to 0.8. The cut is limited so that a
// length of 1 remains, which here means that 0.2 is taken off.
TEST_F(CompilerTest, ShortLoopKeepsOneMillimetre) {
    Bind(false);
    CLayer src;
    auto* loop = new CLoop(0);
    loop->EnsurePoints().AddTail(CPoint2D(0, 0));
    loop->points->AddTail(CPoint2D(1.2, 0));
    src.AddLoop(loop);
    CWorkLayer work;
    double est = 0;
    c.OrderLoops(src, work, est);
    EXPECT_NEAR(1.0, work.loops.GetHead()->GetLength(), 1e-9);
}

// The index answers as the plain scan: same plan on random layers.
TEST_F(CompilerTest, SpatialIndexPlansAsThePlainScan) {
    Bind(false);
    // The fixed seed gives the same layers on each run, so a failing round can be repeated.
    // Rounding the coordinates to whole numbers makes equal distances frequent, which is where an
    // index and a scan are most likely to choose differently.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int round = 0; round < 20; ++round) {
        CLayer a;
        for (int i = 0; i < 60; ++i) {
            const double x = std::round(u(rng)), y = std::round(u(rng));  // coarse: many ties
            a.hatches.AddTail(
                Line(CPoint2D(x, y), CPoint2D(x + std::round(u(rng) / 10), y + 3), i % 2 ? 1001 : 100));
            auto* loop = new CLoop(0);
            CPoint2DList& p = loop->EnsurePoints();
            for (int k = 0; k < 5; ++k) p.AddTail(CPoint2D(std::round(u(rng)), std::round(u(rng))));
            if (i % 3 == 0) p.AddTail(p.GetHead());
            a.AddLoop(loop);
        }
        CLayer b;
        // The second layer is filled before the first plan runs, since planning can take contours
        // out of its source layer. For the same reason the position is set again before the second
        // plan: both runs need the same start.
        b.AppendFrom(a, kAppendAll, 0, 0);
        CWorkLayer wa, wb;
        double ea = 0, eb = 0;
        c.m_Current = CPoint2D(0.5, 0.5);
        c.m_bPlainNearest = false;
        c.PlanLayerPlain(a, wa, ea);
        c.m_Current = CPoint2D(0.5, 0.5);
        c.m_bPlainNearest = true;
        c.PlanLayerPlain(b, wb, eb);
        EXPECT_DOUBLE_EQ(ea, eb);
        ASSERT_EQ(wa.hatches.GetCount(), wb.hatches.GetCount());
        // The two lists are walked in step and the loop tests just the first pointer. The count
        // check before it is an ASSERT for this reason: with unequal lists the second pointer
        // could run past its end.
        for (auto *p = wa.hatches.GetHeadPosition(), *q = wb.hatches.GetHeadPosition(); p;
             p = p->pNext, q = q->pNext) {
            EXPECT_TRUE(p->data->GetHead().m_ptStart.IsEqual(q->data->GetHead().m_ptStart));
        }
        ASSERT_EQ(wa.loops.GetCount(), wb.loops.GetCount());
        for (auto *p = wa.loops.GetHeadPosition(), *q = wb.loops.GetHeadPosition(); p;
             p = p->pNext, q = q->pNext) {
            ASSERT_EQ(p->data->GetPointCount(), q->data->GetPointCount());
            EXPECT_TRUE(p->data->points->GetHead().IsEqual(q->data->points->GetHead()));
        }
    }
}

// ---- path emission ----

PointList2D MakePath(int kind, int joined, std::initializer_list<CPoint2D> pts) {
    // Puts the header point (kind, joined) in front of the given points, the form that EmitPath
    // expects and the planning functions produce.
    PointList2D p(10);
    p.AddTail(CPoint2D(kind, joined));
    for (const CPoint2D& q : pts) p.AddTail(q);
    return p;
}

// Counts code 3 pairs whose second record has a negative E in word 4, that is, the retractions.
// After a pair the index skips its second half; otherwise two pairs in a row would be read as
// three overlapping ones.
int RetractionRecords(const std::vector<ProgCmd>& prog) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < prog.size(); ++i) {
        if (prog[i].m_nCode == 3 && prog[i + 1].m_nCode == 3) {
            if (prog[i + 1].GetFloat(4) < 0) ++n;
            ++i;
        }
    }
    return n;
}

struct TravelCase {
    double gap;
    bool retracted;
};

class TravelChoice : public CompilerTest, public ::testing::WithParamInterface<TravelCase> {};

TEST_P(TravelChoice, ShortHopsGoWithoutRetraction) {
    Bind(false);
    c.m_nLayer = 6;
    c.m_nNozzle = 1;
    c.m_bFirstMove = 0;
    c.m_Current = CPoint2D(0, 0);
    PointList2D p = MakePath(1001, 0, {CPoint2D(GetParam().gap, 0), CPoint2D(GetParam().gap, 10)});
    c.EmitPath(p, 0.2);
    EXPECT_EQ(GetParam().retracted ? 1 : 0, RetractionRecords(c.m_Program));
}

INSTANTIATE_TEST_SUITE_P(Gaps, TravelChoice,
                         ::testing::Values(TravelCase{0.5, false}, TravelCase{0.9, true}));

// Both paths are marked as joined, yet the first one must retract because m_bFirstMove is set. The
// count of 1 also shows that emitting a path clears the flag: the second path starts where the
// first ends and goes without retraction.
TEST_F(CompilerTest, FirstPathOfALayerIsStillRetracted) {
    Bind(false);
    c.m_nLayer = 6;
    c.m_nNozzle = 1;
    c.m_bFirstMove = 1;
    PointList2D a = MakePath(100, 1, {CPoint2D(0, 0), CPoint2D(0, 10)});
    c.EmitPath(a, 0.2);
    PointList2D b = MakePath(100, 1, {CPoint2D(0, 10), CPoint2D(0, 20)});
    c.EmitPath(b, 0.2);
    EXPECT_EQ(1, RetractionRecords(c.m_Program));
}

TEST_F(CompilerTest, BaseLayerTravelLiftsAndDwells) {
    Bind(false);
    c.m_nLayer = 6;
    c.m_nNozzle = 1;
    PointList2D p = MakePath(2002, 0, {CPoint2D(50, 0), CPoint2D(50, 10)});
    c.EmitPath(p, 0.2);
    // SET 57, SET 58, lift with retraction, travel, lower with re-prime, dwell 10.
    const auto& r = c.m_Program;
    // The indices below count single records: two SETs, then three pairs at 2, 4 and 6, then the
    // dwell at 8. In a pair the second record holds Z in word 2 and E in word 4. The lift goes to
    // 0.2 + 1 = 1.2, and the E of -2 and +2 cancel.
    ASSERT_GE(r.size(), 9u);
    EXPECT_FLOAT_EQ(1.2f, r[3].GetFloat(2));
    EXPECT_FLOAT_EQ(-2.0f, r[3].GetFloat(4));
    EXPECT_FLOAT_EQ(50.0f, r[4].GetFloat(2));
    EXPECT_EQ(0.0f, r[5].GetFloat(1));  // Z kept while travelling
    EXPECT_FLOAT_EQ(0.2f, r[7].GetFloat(2));
    EXPECT_FLOAT_EQ(2.0f, r[7].GetFloat(4));
    EXPECT_EQ(5, r[8].m_nCode);
    EXPECT_EQ(10, r[8].GetInt(1));
    EXPECT_EQ(5, r.back().m_nCode);
    EXPECT_EQ(10, r.back().GetInt(1));
}

// An end 1.5 from the start is extended back to it, and the compiler's position becomes the start
// point. At 2.5 the gap is left open and the position stays at the last given point.
TEST_F(CompilerTest, LoopEndsNearItsStartAreClosed) {
    Bind(false);
    c.m_nLayer = 6;
    c.m_nNozzle = 1;
    PointList2D p = MakePath(0, 0, {CPoint2D(0, 0), CPoint2D(10, 0), CPoint2D(10, 10), CPoint2D(1.5, 0)});
    c.EmitPath(p, 0.2);
    EXPECT_TRUE(c.m_Current.IsEqual(CPoint2D(0, 0)));
    PointList2D q = MakePath(0, 0, {CPoint2D(0, 0), CPoint2D(10, 0), CPoint2D(10, 10), CPoint2D(2.5, 0)});
    c.EmitPath(q, 0.2);
    EXPECT_TRUE(c.m_Current.IsEqual(CPoint2D(2.5, 0)));
}

// A path's decoded motion ends at its last point and extrudes its length times u.
TEST_F(CompilerTest, DecodedMotionEndsAtThePathEnd) {
    Bind(false);
    c.m_nLayer = 6;
    c.m_nNozzle = 1;
    c.m_Current = CPoint2D(0, 0);
    PointList2D p = MakePath(100, 0, {CPoint2D(0, 0), CPoint2D(20, 0), CPoint2D(20, 15), CPoint2D(5, 15)});
    c.EmitPath(p, 0.2);
    const Decoded d = Decode(c.m_Program, printer.m_dStepsPerUnit, 2.0);
    EXPECT_NEAR(5.0, d.x, 0.05);
    EXPECT_NEAR(15.0, d.y, 0.05);
    // The corners are cut short by the planner's transitions.
    EXPECT_NEAR(50.0 * 0.9, d.extruded, 0.02 * 45);
    EXPECT_NEAR(c.m_dLayerMaterial[0], d.extruded, 0.05);
    EXPECT_EQ(1, d.dwell1);
}

// Printers whose X and Y take different steps per millimetre: each axis moves by its own
// scale, planned pieces and compensated pieces alike (one scale for both would hide a mix-up).
struct AxisScaleCase {
    // Becomes the last part of the test name, so it must be unique in the list and made of
    // letters, digits and underscores.
    const char* name;
    double stepsX, stepsY;
    bool compensated;
};

class UnequalAxisScales : public CompilerTest, public ::testing::WithParamInterface<AxisScaleCase> {};

TEST_P(UnequalAxisScales, EachAxisMovesByItsOwnSteps) {
    const AxisScaleCase& a = GetParam();
    printer.m_dStepsPerUnit[0] = a.stepsX;
    printer.m_dStepsPerUnit[1] = a.stepsY;
    if (a.compensated)
        for (double& v : printer.m_dPlatformLevel) v = 0.3;
    Bind(a.compensated);
    c.m_nNozzle = 1;
    c.m_nLayer = a.compensated ? 2 : 6;
    c.m_Current = CPoint2D(0, 0);
    // An L: 20 along X, then 12 along Y, then 6 back along X.
    PointList2D p = MakePath(100, 0, {CPoint2D(0, 0), CPoint2D(20, 0), CPoint2D(20, 12), CPoint2D(14, 12)});
    c.EmitPath(p, 1.0);
    long long stepsX = 0, stepsY = 0;
    // Adds up raw steps here instead of using Decode, which divides by the scale and gives
    // millimetres. With 200 and 80 steps per millimetre the result must be near 14 * 200 = 2800 on
    // X and 12 * 80 = 960 on Y; using the X scale for Y would give 2400.
    for (const ProgCmd& r : c.m_Program) {
        std::uint8_t b[20];
        r.ToBytes(b);
        if (I32(b) != 4) continue;
        const long long n = U16(b + 4);
        auto sum = [&](int axis) {
            const long long total = n * S16(b + 8 + 2 * axis) + n * (n - 1) / 2 * S16(b + 14 + 2 * axis);
            return total >= 0 ? total / 512 : -((-total + 511) / 512);
        };
        stepsX += sum(0);
        stepsY += sum(1);
    }
    // Net steps of the motion: 14 mm of X, 12 mm of Y, each in its own axis's steps.
    EXPECT_NEAR(static_cast<double>(stepsX), 14.0 * a.stepsX, 0.01 * 14.0 * a.stepsX);
    EXPECT_NEAR(static_cast<double>(stepsY), 12.0 * a.stepsY, 0.01 * 12.0 * a.stepsY);
    const Decoded d = Decode(c.m_Program, printer.m_dStepsPerUnit, 2.0);
    EXPECT_NEAR(14.0, d.x, 0.05);
    EXPECT_NEAR(12.0, d.y, 0.05);
    // The extrusion follows the path's length in millimetres, not in either axis's steps
    // (times the table's flow factor on a compensated layer: 0.3 / 0.7 + 1 on layer 2).
    const double flow = a.compensated ? 0.3 / 0.7 + 1.0 : 1.0;
    // The path is 20 + 12 + 6 = 38 long, counted without sign, unlike the net 14 in X. That gives
    // 34.2 uncompensated and about 48.9 with the flow factor of 1.4286.
    EXPECT_NEAR(38.0 * 0.9 * flow, d.extruded, 0.03 * 38.0 * flow);
    EXPECT_NEAR(c.m_dLayerMaterial[0], d.extruded, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Scales, UnequalAxisScales,
                         ::testing::Values(AxisScaleCase{"XFinerThanY", 200, 80, false},
                                           AxisScaleCase{"YFinerThanX", 80, 200, false},
                                           AxisScaleCase{"XFinerThanYCompensated", 200, 80, true},
                                           AxisScaleCase{"YFinerThanXCompensated", 80, 200, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Z compensation ----

struct CompCase {
    int layer;
    double value;
    double dz;
    double f;
};

class ZComp : public CompilerTest, public ::testing::WithParamInterface<CompCase> {};

TEST_P(ZComp, PairsFollowTheTable) {
    const CompCase& cc = GetParam();
    for (double& v : printer.m_dPlatformLevel) v = cc.value;
    Bind(true);
    c.m_nLayer = cc.layer;
    PointList2D pl(10);
    pl.AddTail(CPoint2D(0, 0));
    pl.AddTail(CPoint2D(3, 0));
    ASSERT_EQ(1, c.PrepareZCompPath(pl));
    ASSERT_EQ(4, pl.GetCount());
    const CPoint2D pair = pl.GetHeadPosition()->pNext->data;
    EXPECT_NEAR(cc.dz, pair.x, 1e-12);
    EXPECT_NEAR(cc.f, pair.y, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Layers, ZComp,
                         ::testing::Values(CompCase{1, 0.3, 0.3, 1.15}, CompCase{2, 0.3, 0.2, 0.3 / 0.7 + 1},
                                           CompCase{3, 0.3, 0.1, 0.3 / 0.7 + 1},
                                           CompCase{4, 0.3, 0.0, 0.3 / 0.7 + 1},
                                           CompCase{1, -2.4, -2.4, -0.2}));

// Long edges get extra points so that the table is sampled along them. The spacing starts anew at
// each corner: the first edge is cut at 5 and 10 and the second at 5 from its own start, not 5
// after the last inserted point.
TEST_F(CompilerTest, SubdivisionEveryFiveMillimetres) {
    Bind(true);
    c.m_nLayer = 3;
    PointList2D pl(10);
    pl.AddTail(CPoint2D(0, 0));
    pl.AddTail(CPoint2D(12, 0));
    pl.AddTail(CPoint2D(12, 10.3));
    c.PrepareZCompPath(pl);
    std::vector<CPoint2D> pts;
    int i = 0;
    for (const CPoint2D& p : pl) {
        // Points and pairs alternate, so the even entries are the points.
        if (i++ % 2 == 0) pts.push_back(p);
    }
    ASSERT_EQ(6u, pts.size());
    EXPECT_TRUE(pts[1].IsEqual(CPoint2D(5, 0)));
    EXPECT_TRUE(pts[2].IsEqual(CPoint2D(10, 0)));
    EXPECT_TRUE(pts[3].IsEqual(CPoint2D(12, 0)));
    EXPECT_TRUE(pts[4].IsEqual(CPoint2D(12, 5)));  // 10.3 - 10 < 0.5: no point at 10
    EXPECT_TRUE(pts[5].IsEqual(CPoint2D(12, 10.3)));
}

struct ClipCase {
    CPoint2D a, b;
    int result;
    CPoint2D crossing;
};

class ClipBox : public ::testing::TestWithParam<ClipCase> {};

// Result 1 means the segment leaves the box, 2 that it enters, 3 that it lies inside and 0 that
// neither end is inside; an end on the side counts as outside. The crossing is compared for 1 and
// 2 alone. It starts at (-99, -99), so a call that does not set it cannot match by chance.
TEST_P(ClipBox, ClassifiesAndCrosses) {
    const ClipCase& cc = GetParam();
    CBoundBox2D box(CPoint2D(0, 0), CPoint2D(10, 10));
    CPoint2D x(-99, -99);
    EXPECT_EQ(cc.result, ClipSegmentToBox(box, cc.a, cc.b, x));
    if (cc.result == 1 || cc.result == 2) {
        EXPECT_TRUE(x.IsEqual(cc.crossing));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipBox,
    ::testing::Values(ClipCase{CPoint2D(5, 5), CPoint2D(15, 5), 1, CPoint2D(10, 5)},
                      ClipCase{CPoint2D(-5, 5), CPoint2D(5, 5), 2, CPoint2D(0, 5)},
                      ClipCase{CPoint2D(2, 2), CPoint2D(8, 8), 3, CPoint2D()},
                      ClipCase{CPoint2D(-5, 5), CPoint2D(15, 5), 0, CPoint2D()},   // through: not marked
                      ClipCase{CPoint2D(0, 5), CPoint2D(-5, 5), 0, CPoint2D()}));  // on the side: outside

TEST_F(CompilerTest, KeepOutBoxHalvesFlowOnTheFirstTwoLayers) {
    Bind(true);
    c.m_nKeepOutCount = 1;
    // The box covers the path from 0 to 2 and ends before the point at 4, so the crossing falls at
    // (2, 0). On layer 2 the path is split there and the part inside carries -1 in place of its
    // flow factor. On layer 3 the same box has no effect and the two points stay unsplit.
    c.m_KeepOut[0] = CBoundBox2D(CPoint2D(-1, -1), CPoint2D(2, 1));
    for (int layer : {2, 3}) {
        c.m_nLayer = layer;
        PointList2D pl(10);
        pl.AddTail(CPoint2D(0, 0));
        pl.AddTail(CPoint2D(4, 0));
        c.PrepareZCompPath(pl);
        if (layer == 2) {
            // A, (dz, -1), X, (dz, f), B, (dz, f).
            ASSERT_EQ(6, pl.GetCount());
            auto* n = pl.GetHeadPosition();
            EXPECT_EQ(-1.0, n->pNext->data.y);
            EXPECT_TRUE(n->pNext->pNext->data.IsEqual(CPoint2D(2, 0)));
        } else {
            EXPECT_EQ(4, pl.GetCount());
        }
    }
}

struct ZeroFlowCase {
    int layer;
    double value;  // table value giving a flow factor of exactly 0
};

class ZeroFlow : public CompilerTest, public ::testing::WithParamInterface<ZeroFlowCase> {};

// The table values are picked so that the flow formula gives exactly 0: -2 / 2 + 1 on layer 1 and
// -0.7 / 0.7 + 1 on layer 2. Such a factor must not reach the speed or the extrusion, where it
// would stop the flow or produce values that are not finite.
TEST_P(ZeroFlow, KeepsTheNominalSpeedAndExtrusion) {
    const ZeroFlowCase& zc = GetParam();
    for (double& v : printer.m_dPlatformLevel) v = zc.value;
    Bind(true);
    c.m_nNozzle = 1;
    c.m_nLayer = zc.layer;
    {
        // Confirms the premise on a list of its own, because PrepareZCompPath rewrites what it is
        // given. The piece compiled further down starts from plain points.
        PointList2D pl(10);
        pl.AddTail(CPoint2D(0, 0));
        pl.AddTail(CPoint2D(3, 0));
        c.PrepareZCompPath(pl);
        ASSERT_EQ(0.0, pl.GetHeadPosition()->pNext->data.y);
    }
    PointList2D piece(10);
    piece.AddTail(CPoint2D(0, 0));
    piece.AddTail(CPoint2D(12, 0));
    const double material = c.GenZCompPath2(piece, 1.0, 40.0, 0.9);
    ASSERT_TRUE(std::isfinite(material));
    ASSERT_TRUE(std::isfinite(c.m_dLayerTime));
    const Decoded d = Decode(c.m_Program, printer.m_dStepsPerUnit, 2.0);
    EXPECT_NEAR(12.0, d.x, 0.05);
    EXPECT_TRUE(std::isfinite(d.extruded));
    // The flow stays at the nominal factor: 12 long at 0.9, corners cut short by the planner.
    EXPECT_NEAR(12.0 * 0.9, d.extruded, 0.05 * 12.0);
    EXPECT_NEAR(material, d.extruded, 0.05);
    // Nominal speed: the piece takes about 12 / 40 seconds, not zero time.
    EXPECT_GT(c.m_dLayerTime, 0.25);
    EXPECT_LT(c.m_dLayerTime, 1.0);
    // The height offset still applies: dz = (4 - layer) * value / 3.
    EXPECT_NEAR(1.0 - (4 - zc.layer) * zc.value / 3.0, d.zTargets.back(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Layers, ZeroFlow, ::testing::Values(ZeroFlowCase{1, -2.0}, ZeroFlowCase{2, -0.7}));

// Layer 1 prints at 1 - 0.3 = 0.7 and layer 4 at the full height of 1. Layer 4 still goes without
// the dwell, so it counts as compensated although its offset is 0; layer 5 is the first with the
// dwell.
TEST_F(CompilerTest, CompensatedLayersPrintLowerAndWithoutDwell) {
    for (double& v : printer.m_dPlatformLevel) v = 0.3;
    Bind(true);
    c.m_nNozzle = 1;
    for (int layer = 1; layer <= 5; ++layer) {
        // Leaves one layer in the program, so the last Z target belongs to it. The decoder
        // restarts at 0 while the nozzle really stands at x = 12 after the previous pass; this
        // does not matter because the travel back to the path's start has an absolute target.
        c.ClearProgram();
        c.m_nLayer = layer;
        PointList2D p = MakePath(100, 0, {CPoint2D(0, 0), CPoint2D(12, 0)});
        c.EmitPath(p, 1.0);
        const Decoded d = Decode(c.m_Program, printer.m_dStepsPerUnit, 2.0);
        const double dz = layer <= 4 ? (4 - layer) * 0.3 / 3 : 0.0;
        EXPECT_NEAR(1.0 - dz, d.zTargets.back(), 1e-6) << layer;
        EXPECT_EQ(layer <= 4 ? 0 : 1, d.dwell1) << layer;
        EXPECT_NEAR(12.0, d.x, 0.05);
    }
}

// ---- pauses and output presets ----

TEST_F(CompilerTest, PauseFollowsTheListedLayerCountedFromTheFirstLoop) {
    settings.m_nPauseLayers[0] = 3;
    Bind(false);
    // The listed layer counts from the first layer with a loop, which itself is number 1. With
    // that at index 2, index 3 is the second layer and index 4 the third: 4 - 2 + 1 = 3.
    c.m_nFirstLoopLayer = 2;
    c.CheckPauseLayer(3);
    EXPECT_TRUE(c.m_Program.empty());
    c.CheckPauseLayer(4);
    // Up to Z 30, output 4 on, dwell 500, output 4 off, SET 12 = 1, SET 16 = 3, down to 0.2.
    ASSERT_EQ(9u, c.m_Program.size());
    EXPECT_FLOAT_EQ(30.0f, c.m_Program[1].GetFloat(2));
    EXPECT_EQ(2, c.m_Program[2].m_nCode);
    EXPECT_EQ(4, c.m_Program[2].GetInt(1));
    EXPECT_EQ(1, c.m_Program[2].GetInt(2));
    EXPECT_EQ(5, c.m_Program[3].m_nCode);
    EXPECT_EQ(500, c.m_Program[3].GetInt(1));
    EXPECT_EQ(0, c.m_Program[4].GetInt(2));
    EXPECT_EQ(12, c.m_Program[5].GetInt(1));
    EXPECT_EQ(3, c.m_Program[6].GetInt(2));
    EXPECT_FLOAT_EQ(0.2f, c.m_Program[8].GetFloat(2));
}

TEST_F(CompilerTest, OutputPresets) {
    Bind(false);
    c.EmitOutputPresets(0);
    EXPECT_TRUE(c.m_Program.empty());
    // The first argument must be below 128 and the second below 7168; 7167 is the highest
    // accepted. A rejected call stores nothing, which is why a single record follows from three
    // calls.
    EXPECT_FALSE(c.SetOutputPreset(128, 1, 0));
    EXPECT_FALSE(c.SetOutputPreset(0, 7168, 0));
    EXPECT_TRUE(c.SetOutputPreset(0, 7167, 0x1F2));
    c.EmitOutputPresets(3);
    ASSERT_EQ(1u, c.m_Program.size());
    std::uint8_t b[20];
    c.m_Program[0].ToBytes(b);
    EXPECT_EQ(5, I32(b));
    EXPECT_EQ(7, I32(b + 4));
    EXPECT_EQ(7167, I32(b + 8));
    // Of the value 0x1F2 just the low byte is kept, as the last word is shared by four single
    // bytes: the value, the argument of EmitOutputPresets and two fixed ones. MakeOutputCmd has to
    // pack this word in the same way.
    EXPECT_EQ(0xF2, b[12]);
    EXPECT_EQ(3, b[13]);
    EXPECT_EQ(0xAB, b[14]);
    EXPECT_EQ(0xCD, b[15]);
    EXPECT_EQ(MakeOutputCmd(7167, 0x1F2, 3).m_Operand[2], c.m_Program[0].m_Operand[2]);
    const ProgCmd delay = MakeDelayCmd(1.5);
    EXPECT_EQ(5, delay.m_nCode);
    EXPECT_EQ(1500, delay.GetInt(1));
}

// ---- two nozzles ----

TEST_F(CompilerTest, OldFirmwareNozzleChangeIsOneStoredProgramRecord) {
    // The fixture's firmware number of 330 selects the short form: a travel pair to the given
    // point, then one code 10 record naming stored program 13. The compiler's own nozzle number
    // and layer time have to follow, since the records of the change itself are not in the
    // program.
    settings.m_bDoubleNozzle = 1;
    Bind(false);
    c.m_nNozzle = 1;
    c.SelectNozzle2(CPoint2D(5, 5));
    ASSERT_EQ(3u, c.m_Program.size());  // travel pair, run stored program 13
    EXPECT_EQ(10, c.m_Program[2].m_nCode);
    EXPECT_EQ(13, c.m_Program[2].GetInt(1));
    EXPECT_EQ(2, c.m_nNozzle);
    EXPECT_DOUBLE_EQ(2.0, c.m_dLayerTime);
}

// With the double nozzle setting at 0 the call must have no effect, neither a travel to the point
// nor a change of the current nozzle.
TEST_F(CompilerTest, SingleNozzleEmitsNoNozzleChange) {
    Bind(false);
    c.SelectNozzle2(CPoint2D(5, 5));
    EXPECT_TRUE(c.m_Program.empty());
    EXPECT_EQ(1, c.m_nNozzle);
}

// ---- a print of two small models, compiled layer by layer as the direct print does ----

// One model's layer: outer contour, inner contour 0.4 inside, zig-zag infill inside that.
void AddModel(CLayer& layer, double x0, double y0) {
    layer.AddLoop(Rect(x0, y0, x0 + 10, y0 + 10));
    layer.AddLoop(Rect(x0 + 0.4, y0 + 0.4, x0 + 9.6, y0 + 9.6));
    // The lines start 0.6 above the lower side of the inner contour and end 0.8 below its upper
    // side. Both gaps are under the 0.9 that still joins in the JoinInfill cases, so infill and
    // inner contour can follow each other without a travel.
    layer.hatches.AddTail(ZigZag(x0 + 1, y0 + 1, x0 + 9, y0 + 8.8, 0.5, 100));
}

TEST_F(CompilerTest, TwoModelsCompileIntoIntegrableRecords) {
    const double level[9] = {0.3, 0.0, -0.3, 0.15, 0.0, -0.15, 0.3, 0.0, -0.3};
    std::copy(level, level + 9, printer.m_dPlatformLevel);
    Bind(true);
    c.m_nFirstLayer = 1;
    double expectedMaterial = 0.0;
    for (int index = 1; index <= 6; ++index) {
        CLayer layer;
        layer.height = 0.2 * index;
        AddModel(layer, -30, -5);
        AddModel(layer, 20, -5);
        // The program keeps growing over the layers, as in a real print, so the new records are
        // cut out by position. They are decoded from the origin, which works because a layer
        // begins with an absolute travel.
        const std::size_t before = c.m_Program.size();
        c.CompileLayer(layer, index);
        std::vector<ProgCmd> records(c.m_Program.begin() + static_cast<long>(before), c.m_Program.end());
        const Decoded d = Decode(records, printer.m_dStepsPerUnit, 2.0);

        // Ends where the compiler says the nozzle is.
        EXPECT_NEAR(c.m_Current.x, d.x, 0.05) << index;
        EXPECT_NEAR(c.m_Current.y, d.y, 0.05) << index;
        // Extrusion totals agree with the compiler's figures.
        EXPECT_NEAR(c.m_dLayerMaterial[0], d.extruded, 0.05 + 1e-3 * d.extruded) << index;
        // The layer figure covers one layer, while m_dMaterialTotal runs on; the sum taken here is
        // compared with it after the last layer.
        expectedMaterial += c.m_dLayerMaterial[0];
        EXPECT_GT(d.extruded, 10.0);
        // Heights: z = h - offsets on the print layers; on layers 1 to 4 every motion is
        // lowered by (4 - layer) / 3 of the table value at its start.
        const double z = 0.2 * index;
        for (double zt : d.zTargets) {
            // A lift goes 1 above the print height and is left out here. The limit of 0.5 lies
            // above the largest offset, 0.3 on layer 1, so no compensated height is skipped by
            // mistake.
            if (zt > z + 0.5) continue;  // the lift of a base-layer travel
            // The table values lie between -0.3 and 0.3, so the height may differ from z by 0.3 on
            // layer 1, 0.2 on layer 2, 0.1 on layer 3 and nothing from layer 4 on.
            EXPECT_GE(zt, z - (4 - std::min(index, 4)) * 0.3 / 3 - 1e-6) << index;
            EXPECT_LE(zt, z + (4 - std::min(index, 4)) * 0.3 / 3 + 1e-6) << index;
            if (index >= 4) {
                EXPECT_NEAR(z, zt, 1e-6) << index;
            }
        }
        // Joined paths follow each other without retraction: every plain travel is short.
        EXPECT_LT(d.maxPlainTravel, 2.5) << index;
        // The two models (and the prime line) are reached with retraction.
        EXPECT_GE(d.retractedTravels, 1) << index;
        // Per piece a dwell of 1 ms only without compensation.
        if (index <= 4) {
            EXPECT_EQ(0, d.dwell1) << index;
        } else {
            EXPECT_GT(d.dwell1, 0) << index;
        }
    }
    EXPECT_NEAR(expectedMaterial, c.m_dMaterialTotal[0], 1e-9);
}

}  // namespace
