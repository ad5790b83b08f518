#include "toolpath/motion_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

#include "support/rewrite_faults.h"
#include "test_files.h"

namespace {

// ---- a decoder of what the printer would do with the records ----

struct Machine {
    double scale[4] = {100, 100, 100, 100};  // steps per mm, X Y Z E
    double mm[4] = {0, 0, 0, 0};             // code-3 positions
    long long steps[3] = {0, 0, 0};          // code-4 steps: X, Y, E
    int segmentRecords = 0;
    int moveRecords = 0;

    // Steps of one axis over a code-4 record: the increments add up in 1/512 step.
    static long long SeriesSteps(long long n, long long first, long long change) {
        const long long sum = n * first + change * n * (n - 1) / 2;
        return sum >= 0 ? sum / 512 : -((-sum + 511) / 512);
    }

    void Run(const std::vector<ProgCmd>& records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const ProgCmd& r = records[i];
            if (r.m_nCode == ProgCmd::kMove) {
                ++moveRecords;
                const ProgCmd& ze = records.at(++i);
                ASSERT_EQ(ProgCmd::kMove, ze.m_nCode) << "moves come in pairs";
                Apply(0, r.GetFloat(1), r.GetFloat(2));
                Apply(1, r.GetFloat(3), r.GetFloat(4));
                Apply(2, ze.GetFloat(1), ze.GetFloat(2));
                Apply(3, ze.GetFloat(3), ze.GetFloat(4));
            } else if (r.m_nCode == ProgCmd::kSegment) {
                ++segmentRecords;
                const int n = r.GetSegmentField(0);
                ASSERT_GE(n, 1);
                ASSERT_LE(n, 500);
                ASSERT_EQ(0, r.GetSegmentField(1) % 50);
                for (int a = 0; a < 3; ++a)
                    steps[a] += SeriesSteps(n, r.GetSegmentField(2 + a), r.GetSegmentField(5 + a));
            }
        }
    }
    void Apply(int axis, float speed, float value) {
        if (speed < 0)
            mm[axis] = value;
        else
            mm[axis] += value;
    }
};

std::vector<ProgCmd> CompileLines(CMotionProgam& mp, const std::vector<std::string>& text) {
    for (const auto& t : text) {
        GCodeLine line;
        if (mp.ParseLine(t.c_str(), line) > 0) mp.lines.push_back(line);
    }
    const float start[kAxisCount] = {};
    mp.Compile(start);
    mp.lines.clear();
    return mp.output;
}

std::vector<ProgCmd> CompileLines(const std::vector<std::string>& text) {
    CMotionProgam mp;
    mp.SetCornerParams();
    return CompileLines(mp, text);
}

// ---- parsing ----

struct ParseCase {
    const char* text;
    int words;
    char letter;
    int number;
    float x, y, e, f;
    const char* commandText;
};

class ParseLineTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLineTable, Parses) {
    const auto& c = GetParam();
    CMotionProgam mp;
    GCodeLine line;
    ASSERT_EQ(c.words, mp.ParseLine(c.text, line)) << c.text;
    if (c.words == 0) return;
    EXPECT_EQ(c.letter, line.words[0].letter);
    EXPECT_EQ(c.number, line.words[0].intValue);
    EXPECT_EQ(c.x, line.X);
    EXPECT_EQ(c.y, line.Y);
    EXPECT_EQ(c.e, line.E);
    EXPECT_FLOAT_EQ(c.f, line.F);
    if (c.commandText != nullptr) {
        EXPECT_STREQ(c.commandText, line.text);
    }
}

constexpr float N = kNotGiven;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseLineTable,
    ::testing::Values(ParseCase{"G1 X10 Y-2.5 E0.5 F1200", 5, 'G', 1, 10, -2.5f, 0.5f, 20, nullptr},
                      ParseCase{"  g1\tx5 y6\n", 3, 'G', 1, 5, 6, N, N, nullptr},
                      ParseCase{"G1 X10 ; move X20", 2, 'G', 1, 10, N, N, N, nullptr},
                      ParseCase{"G1 X1 X2 Q7", 4, 'G', 1, 2, N, N, N, nullptr},  // later word wins, Q ignored
                      ParseCase{"M104 S210.7", 2, 'M', 104, N, N, N, N, nullptr},
                      ParseCase{"M", 1, 'M', 0, N, N, N, N, nullptr},
                      ParseCase{"G-1.9 X", 2, 'G', -1, 0, N, N, N, nullptr},  // truncated toward zero
                      ParseCase{"; only a comment", 0, 0, 0, N, N, N, N, nullptr},
                      ParseCase{"      ", 0, 0, 0, N, N, N, N, nullptr},
                      ParseCase{"\n", 0, 0, 0, N, N, N, N, nullptr},
                      ParseCase{"   \n", 0, 0, 0, N, N, N, N, nullptr},
                      ParseCase{"SET 5 1\n", 1, 'M', 1000, N, N, N, N, "SET 5 1\n"},
                      ParseCase{"  JOG 10 Z3 ; up", 1, 'M', 1000, N, N, N, N, "JOG 10 Z3 "}));

TEST(ParseLine, AtMostTenWordsAndOneHundredTwentySevenCharacters) {
    CMotionProgam mp;
    GCodeLine line;
    EXPECT_EQ(10, mp.ParseLine("G1 X1 Y2 Z3 E4 F5 S6 T7 P8 I9 J10 D11 H12", line));
    EXPECT_EQ(9.0f, line.I);
    EXPECT_EQ(N, line.J);  // the eleventh word is dropped

    const std::string longLine = "G1 X1" + std::string(130, ' ') + "Y5";
    EXPECT_EQ(2, mp.ParseLine(longLine.c_str(), line));
    EXPECT_EQ(N, line.Y);
    const std::string longText = "SET 1 " + std::string(200, '1');
    EXPECT_EQ(1, mp.ParseLine(longText.c_str(), line));
    EXPECT_EQ(127u, std::strlen(line.text));
}

// ---- records of G, M and text commands ----

// Only the words a record names are compared; the others hold rand() filler.
struct Word {
    int index;
    bool isFloat;
    double value;
};
struct Rec {
    int code;
    std::vector<Word> words;
};
struct CommandCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Rec> records;
};

class CommandTable : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTable, Records) {
    const auto& c = GetParam();
    const auto out = CompileLines(c.lines);
    ASSERT_EQ(c.records.size(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(c.records[i].code, out[i].m_nCode) << "record " << i;
        for (const Word& w : c.records[i].words) {
            if (w.isFloat)
                EXPECT_FLOAT_EQ(static_cast<float>(w.value), out[i].GetFloat(w.index))
                    << "record " << i << " word " << w.index;
            else
                EXPECT_EQ(static_cast<int>(w.value), out[i].GetInt(w.index))
                    << "record " << i << " word " << w.index;
        }
    }
}

Word I(int index, int v) {
    return Word{index, false, static_cast<double>(v)};
}
Word Fl(int index, double v) {
    return Word{index, true, v};
}
Rec SetVar(int var, int value) {
    return Rec{6, {I(1, var), I(2, value)}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTable,
    ::testing::Values(
        CommandCase{"FeedOnly", {"G1 F1200"}, {}}, CommandCase{"DwellP", {"G4 P250"}, {Rec{5, {I(1, 250)}}}},
        CommandCase{"DwellS", {"G4 P250 S2"}, {Rec{5, {I(1, 2000)}}}},
        CommandCase{"DwellWithoutTime", {"G4", "G4 P0"}, {}},
        // 0.57f × 1000 = 569.99999285 rounds to 570.0f: 570 ms (569 in double).
        CommandCase{"DwellSecondsInFloat", {"G4 S0.57"}, {Rec{5, {I(1, 570)}}}},
        CommandCase{"Home",
                    {"G28 X0 Z5"},
                    {Rec{8, {I(1, 0), Fl(2, 10.0), Fl(3, 1.0)}}, Rec{8, {I(1, 2), Fl(2, 10.0), Fl(3, 5.0)}}}},
        CommandCase{"RapidAbsolute",
                    {"G0 X10 Y20"},
                    {Rec{3, {Fl(1, -10000), Fl(2, 10), Fl(3, -10000), Fl(4, 20)}},
                     Rec{3, {Fl(1, 10000), Fl(2, 0), Fl(3, 10000), Fl(4, 0)}}}},
        CommandCase{
            "RapidRelativeWithOffset",
            {"M206 X5", "G0 X10", "G91", "G0 X1"},
            {Rec{3, {Fl(1, -10000), Fl(2, 15)}}, Rec{3, {}}, Rec{3, {Fl(1, 10000), Fl(2, 1)}}, Rec{3, {}}}},
        CommandCase{"Pause", {"M0", "M25"}, {SetVar(12, 1), SetVar(12, 1)}},
        CommandCase{"StoredProgram", {"M1"}, {Rec{10, {I(1, 6)}}}}, CommandCase{"End", {"M2"}, {Rec{1, {}}}},
        CommandCase{"Output",
                    {"M42 P3 S1", "M42 P3", "M80", "M81"},
                    {Rec{2, {I(1, 3), I(2, 1)}}, Rec{2, {I(1, 0), I(2, 1)}}, Rec{2, {I(1, 0), I(2, 0)}}}},
        CommandCase{"Progress", {"M73 P42", "M73"}, {SetVar(76, 42)}},
        CommandCase{"NozzleTemperature",
                    {"M104 S200", "M104 P1 S190.9", "M104 P1"},
                    {SetVar(57, 200), SetVar(58, 190)}},
        CommandCase{"WaitNozzle",
                    {"M109 S210", "M109"},
                    {SetVar(57, 210), SetVar(20, 1), Rec{7, {I(1, 18), I(2, 1), I(3, 61)}}, SetVar(20, 0)}},
        CommandCase{"BedTemperature", {"M140 S60", "M141 S55", "M140"}, {SetVar(59, 60), SetVar(59, 55)}},
        CommandCase{"WaitBed",
                    {"M190 S60", "M191"},
                    {SetVar(59, 60), SetVar(97, 900), SetVar(22, 1), Rec{7, {I(1, 97), I(2, 0), I(3, 61)}},
                     SetVar(22, 0)}},
        CommandCase{"UnknownCodes", {"M999", "G17", "Q5"}, {}},
        CommandCase{"TextTwoInt", {"A 3, 4"}, {Rec{11, {I(1, 3), I(2, 4)}}}},
        CommandCase{"TextDwell", {"DWELL 500", "DWELL"}, {Rec{5, {I(1, 500)}}}},
        CommandCase{"TextEnd", {"E"}, {Rec{1, {}}}},
        CommandCase{
            "TextHome", {"H 2 1.5 -3", "H 8 1 1", "H -1 1 1"}, {Rec{8, {I(1, 2), Fl(2, 1.5), Fl(3, -3)}}}},
        CommandCase{"TextIf", {"I 16 = 3 7"}, {Rec{9, {I(1, 16), I(2, 3), I(3, '='), I(4, 7)}}}},
        CommandCase{"TextOut", {"OUT 4 1"}, {Rec{2, {I(1, 4), I(2, 1)}}}},
        CommandCase{"TextSet",
                    {"SET 10 7", "S 5 0X1F", "SET 5 0x1F", "SET 5 0XFFFFFFFF"},
                    {SetVar(10, 7), SetVar(5, 31), SetVar(5, 0), SetVar(5, -1)}},
        CommandCase{"TextWait", {"WAIT 18 = 1"}, {Rec{7, {I(1, 18), I(2, 1), I(3, 61)}}}},
        CommandCase{"TextJog",
                    {"JOG 10 Z30"},
                    {Rec{3, {Fl(1, 10), Fl(2, 0), Fl(3, 10), Fl(4, 0)}},
                     Rec{3, {Fl(1, 10), Fl(2, 30), Fl(3, 10), Fl(4, 0)}}}},
        CommandCase{"TextTo",
                    {"T -20 X5 A2"},
                    {Rec{3, {Fl(1, -20), Fl(2, 5), Fl(3, 20), Fl(4, 0)}},
                     Rec{3, {Fl(1, 20), Fl(2, 0), Fl(3, -20), Fl(4, 2)}}}},
        CommandCase{"TextLine",
                    {"LINE 50 X3 Y4"},
                    {Rec{3, {Fl(1, 30), Fl(2, 3), Fl(3, 40), Fl(4, 4)}},
                     Rec{3, {Fl(1, 0), Fl(2, 0), Fl(3, 0), Fl(4, 0)}}}},
        CommandCase{"TextLineWithoutLength", {"LINE 50", "LINE 50 X0"}, {}},
        CommandCase{"TextMissingTokens", {"SET 5", "WAIT 1 =", "OUT 4", "A 1", "I 1 = 2"}, {}},
        // Tokens split at spaces and commas only: a tab, CR or LF stays inside its token.
        CommandCase{"TextTabsStayInTokens",
                    {"SET\t5 3", "OUT 4\t1", "SET 6 3\r", "SET 7,4\n"},
                    {SetVar(6, 3), SetVar(7, 4)}},
        CommandCase{"TextAxisWordWithTab",
                    {"LINE 50 X3\tY4"},
                    {Rec{3, {Fl(1, 50), Fl(2, 3), Fl(3, 0), Fl(4, 0)}},
                     Rec{3, {Fl(1, 0), Fl(2, 0), Fl(3, 0), Fl(4, 0)}}}},
        // The text's own first character names the command, not the first token's.
        CommandCase{"TextFirstCharacterSelects", {"\tSET 5 3", ",OUT 4 1", "\tE"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CMotionProgam, DirectMovesForZAndExtruderOnly) {
    for (const char* text : {"G1 E5", "G1 Z0.3"}) {
        const auto out = CompileLines({text});
        ASSERT_EQ(2u, out.size()) << text;
        for (const auto& r : out) {
            EXPECT_EQ(3, r.m_nCode);
            EXPECT_GE(r.GetFloat(1), 0.1f);
            EXPECT_GE(r.GetFloat(3), 0.1f);
        }
    }
    const auto out = CompileLines({"G1 F600", "G1 E5"});
    EXPECT_FLOAT_EQ(5.0f, out[1].GetFloat(4));
    EXPECT_FLOAT_EQ(10.0f, out[1].GetFloat(3));  // 5 mm at 10 mm/s: 0.5 s
}

TEST(CMotionProgam, TextPositionsFollowTheMoves) {
    CMotionProgam mp;
    CompileLines(mp, {"JOG 10 X2 Y3", "T 10 X7", "LINE 5 Z2"});
    EXPECT_EQ(7.0f, mp.position[0]);
    EXPECT_EQ(3.0f, mp.position[1]);
    EXPECT_EQ(2.0f, mp.position[2]);
    CompileLines(mp, {"H 1 0 0", "G92 E12"});
    EXPECT_EQ(0.0f, mp.position[1]);
    EXPECT_EQ(12.0f, mp.position[3]);
}

// ---- the planner ----

MotionSegment Seg(float x0, float y0, float x1, float y1, float e0, float e1, float speed = 50) {
    MotionSegment s{};
    s.start[0] = x0;
    s.start[1] = y0;
    s.end[0] = x1;
    s.end[1] = y1;
    s.start[3] = e0;
    s.end[3] = e1;
    s.nominalSpeed = s.entrySpeed = s.exitSpeed = speed;
    s.acceleration = s.deceleration = 1000;
    return s;
}

TEST(CMotionProgam, JunctionLimitByTurnAngle) {
    CMotionProgam mp;
    struct Case {
        float x, y;
        float limit;
    };
    for (const Case& c :
         {Case{20, 0, 2000}, Case{10, 10, 0}, Case{0, 0, 0},
          Case{10 + 10 * std::cos(0.5f), 10 * std::sin(0.5f), 20 * std::tan(1.5707963f - 0.5f)}}) {
        MotionSegment a = Seg(0, 0, 10, 0, 0, 1, 3000);
        MotionSegment b = Seg(10, 0, c.x, c.y, 1, 2, 3000);
        mp.LimitJunctionSpeed(a, b);
        EXPECT_NEAR(std::min(3000.0f, c.limit), a.exitSpeed, 1e-2) << c.x << "," << c.y;
        EXPECT_EQ(a.exitSpeed, b.entrySpeed);
    }
}

// The angle comes from the two segments' own lengths and the distance from a's start to
// b's end, even where b does not start exactly at a's end (a skipped tiny move between).
TEST(CMotionProgam, JunctionLimitUsesTheSegmentLengths) {
    CMotionProgam mp;
    MotionSegment a = Seg(0, 0, 10, 0, 0, 1, 3000);
    MotionSegment b = Seg(10, 5, 10, 10, 1, 2, 3000);
    mp.LimitJunctionSpeed(a, b);
    // La 10, Lb 5, c = hypot(10, 10): cos = (100 + 25 - 200) / 100 = -0.75.
    const double phi = 3.14159265358979 - std::acos(-0.75);
    EXPECT_NEAR(20 * std::tan(3.14159265358979 / 2 - phi), a.exitSpeed, 1e-3);
}

TEST(CMotionProgam, SixtyDegreeCornerBecomesThreeArcPieces) {
    CMotionProgam mp;
    mp.SetCornerParams();
    const double turn = std::numbers::pi / 3;
    mp.segments = {Seg(0, 0, 20, 0, 0, 2), Seg(20, 0, 20 + 20 * static_cast<float>(std::cos(turn)),
                                               20 * static_cast<float>(std::sin(turn)), 2, 4)};
    mp.RoundCorners();
    ASSERT_EQ(5u, mp.segments.size());
    const double r = 0.3;
    const double tangent = r * std::tan(turn / 2);
    EXPECT_NEAR(20 - tangent, mp.segments[0].end[0], 1e-5);
    // The arcs carry 85 % of the extrusion of the cut corner (twice the tangent length).
    const double cornerE = 2 * tangent * 0.1;
    double arcE = 0;
    for (int i = 1; i <= 3; ++i) arcE += mp.segments[i].end[3] - mp.segments[i].start[3];
    EXPECT_NEAR(0.85 * cornerE, arcE, 1e-5);
    // The run stays connected.
    for (int i = 1; i < 5; ++i) {
        EXPECT_NEAR(mp.segments[i - 1].end[0], mp.segments[i].start[0], 1e-4) << i;
        EXPECT_NEAR(mp.segments[i - 1].end[1], mp.segments[i].start[1], 1e-4) << i;
    }
    // Sharp reversals are never rounded.
    mp.segments = {Seg(0, 0, 20, 0, 0, 2), Seg(20, 0, 1, 1, 2, 4)};
    mp.RoundCorners();
    EXPECT_EQ(2u, mp.segments.size());
}

// The arc's turning side from the cross product agrees with the one from the two angles
// for corners of every turn, at every scale, with gaps between the segments, and next to
// straight on and to a reversal, where the angles decide.
TEST(ArcTurnsBack, AgreesWithTheAngles) {
    std::mt19937 rng(83);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> turn(-3.14159265f, 3.14159265f);
    const auto xyLength = [](const MotionSegment& s) {
        const float dx = s.end[0] - s.start[0];
        const float dy = s.end[1] - s.start[1];
        return std::sqrt(dx * dx + dy * dy);
    };
    int byCross = 0;
    for (int i = 0; i < 200000; ++i) {
        const float scale = std::pow(10.0f, 3.0f * unit(rng));
        const float x0 = 100 * unit(rng), y0 = 100 * unit(rng);
        const float a = turn(rng);
        // Every fourth corner within a few ulps of straight on or of a reversal.
        float d = turn(rng);
        if (i % 4 == 1) d = 1e-6f * unit(rng);
        if (i % 4 == 3) d = 3.14159265f + 1e-6f * unit(rng);
        const float l1 = scale * (1.5f + unit(rng)), l2 = scale * (1.5f + unit(rng));
        const float x1 = x0 + l1 * std::cos(a), y1 = y0 + l1 * std::sin(a);
        const float gap = i % 3 == 0 ? 0.01f * scale * unit(rng) : 0.0f;
        const float x2 = x1 + gap, y2 = y1 - gap;
        const MotionSegment c = Seg(x0, y0, x1, y1, 0, 1);
        const MotionSegment n = Seg(x2, y2, x2 + l2 * std::cos(a + d), y2 + l2 * std::sin(a + d), 1, 2);
        const float a1 = std::atan2(c.end[1] - c.start[1], c.end[0] - c.start[0]);
        const float lc = xyLength(c), ln = xyLength(n);
        ASSERT_EQ(ArcTurnsBackByAngles(n, a1), ArcTurnsBack(c, n, a1, lc, ln))
            << x0 << " " << y0 << " " << a << " " << d << " " << scale;
        const float cross = (x1 - x0) * (n.end[1] - y2) - (y1 - y0) * (n.end[0] - x2);
        if (std::fabs(cross) > 1e-3f * lc * ln) ++byCross;
    }
    // Most corners are told by the cross product, and the near ones by the angles.
    EXPECT_GT(byCross, 90000);
    EXPECT_LT(byCross, 160000);
}

TEST(CMotionProgam, ShortPieceCarriesItsTimeIntoTheNext) {
    CMotionProgam mp;
    mp.lastX = 0;
    mp.lastY = 0;
    const float v0[3] = {0, 0, 0};
    const float target[3] = {0.01f, 0, 0};
    mp.EmitInterpolation(target, v0, v0, 0.0002f);
    EXPECT_TRUE(mp.output.empty());
    EXPECT_FLOAT_EQ(0.0002f, mp.pendingTime);
    const float target2[3] = {1, 0, 0};
    mp.EmitInterpolation(target2, v0, v0, 0.01f);
    ASSERT_EQ(1u, mp.output.size());
    EXPECT_EQ(21, mp.output[0].GetSegmentField(0));    // (0.0102 / 0.0005 + 1) truncated
    EXPECT_EQ(9700, mp.output[0].GetSegmentField(1));  // 0.0102 * 2e7 / 21 = 9714 -> 9700
    EXPECT_EQ(0.0f, mp.pendingTime);
}

TEST(CMotionProgam, SlowLongMoveIsCutIntoRecordsOfAtMost500Periods) {
    CMotionProgam mp;
    const auto out = CompileLines(mp, {"G1 X100 E1 F60"});  // 1 mm/s
    Machine m;
    m.Run(out);
    EXPECT_GT(m.segmentRecords, 150);  // about 100 s at 0.25 s per record
    EXPECT_EQ(10000, m.steps[0]);
    EXPECT_EQ(100, m.steps[2]);
    EXPECT_NEAR(100.0, mp.totalTime, 1.0);
}

// The records drive the machine to the commanded end point with the commanded extrusion.
TEST(CMotionProgam, DecodedProgramReachesTheCommandedPositions) {
    CMotionProgam mp;
    mp.SetCornerParams();
    const auto out = CompileLines(mp, {"G90", "G0 X10 Y10", "G1 Z0.3 F3000", "G1 X30 Y10 E2 F3000",
                                       "G1 X50 Y10 E4", "G1 X70 Y10 E6", "M2"});
    Machine m;
    m.Run(out);
    EXPECT_EQ(10.0, m.mm[0]);
    EXPECT_NEAR(0.3, m.mm[2], 1e-6);
    // Collinear moves: no corner, the full extrusion and 60 mm of X travel.
    EXPECT_EQ(6000, m.steps[0]);
    EXPECT_EQ(0, m.steps[1]);
    EXPECT_EQ(600, m.steps[2]);
    EXPECT_EQ(1, out.back().m_nCode);

    // A square with rounded corners: back at the start, a little less extrusion.
    CMotionProgam sq;
    sq.SetCornerParams();
    const auto outSq = CompileLines(sq, {"G1 X20 E1 F1800", "G1 Y20 E2", "G1 X0 E3", "G1 Y0 E4"});
    Machine ms;
    ms.Run(outSq);
    EXPECT_NEAR(0, ms.steps[0], 1);
    EXPECT_NEAR(0, ms.steps[1], 1);
    EXPECT_LE(ms.steps[2], 400);
    EXPECT_GT(ms.steps[2], 390);
}

// A planned move of 0.57 mm at 100 steps/mm is 57 steps in float (56 in double).
TEST(CMotionProgam, PlannedMoveStepsAreTakenInFloat) {
    CMotionProgam mp;
    const auto out = CompileLines(mp, {"G1 X0.57 E0.57 F600"});
    Machine m;
    m.Run(out);
    EXPECT_GT(m.segmentRecords, 0);
    EXPECT_EQ(57, m.steps[0]);
    EXPECT_EQ(57, m.steps[2]);
}

// Moves whose end, taken as start + d * L / L in float, lands one step short at 100
// steps/mm: (0.01, 3.00) gives 2.99999 and so 299 Y steps, (0.03, 3.35) 0.029999 and 2 X
// steps. The last piece ends on the commanded point itself.
struct EndCase {
    const char* move;
    long long x, y;
};
class SegmentEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SegmentEnd, LastPieceEndsOnTheCommandedPoint) {
    CMotionProgam mp;
    const auto out = CompileLines(mp, {GetParam().move});
    Machine m;
    m.Run(out);
    EXPECT_EQ(GetParam().x, m.steps[0]);
    EXPECT_EQ(GetParam().y, m.steps[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, SegmentEnd,
                         ::testing::Values(EndCase{"G1 X0.01 Y3 E1 F600", 1, 300},
                                           EndCase{"G1 X0.03 Y3.35 E1 F600", 3, 335},
                                           EndCase{"G1 X0.04 Y3.42 E1 F1200", 4, 342},
                                           EndCase{"G1 X0.06 Y3.28 E1 F3000", 6, 328}));

// Positions whose steps no 32-bit field holds (3e7 mm at 80 steps/mm is 2.4e9 steps) emit
// nothing, and the moves after them start from the last position that could be held.
TEST(CMotionProgam, MovesBeyondTheStepRangeEmitNothing) {
    CMotionProgam mp;
    for (float& s : mp.axisScale) s = 80;
    const auto out = CompileLines(mp, {"G1 X-30000000 E1 F6000", "G1 X30000000 E2", "G1 X10 E3"});
    Machine m;
    m.Run(out);
    EXPECT_EQ(800, m.steps[0]);
    EXPECT_GT(m.segmentRecords, 0);
}

TEST(CMotionProgam, EveryRecordPeriodCountIsWithinLimits) {
    CMotionProgam mp;
    mp.SetCornerParams();
    std::vector<std::string> zigzag;
    for (int i = 0; i < 40; ++i)
        zigzag.push_back("G1 X" + std::to_string(i % 2 ? 0 : 30) + " Y" + std::to_string(i) + " E" +
                         std::to_string(i * 0.5) + " F6000");
    const auto out = CompileLines(mp, zigzag);
    Machine m;
    m.Run(out);  // asserts 1 <= n <= 500 and q a multiple of 50
    EXPECT_NEAR(0, m.steps[0], 1);
    EXPECT_NEAR(3900, m.steps[1], 1);
}

// ---- files ----

using GCodeFileTest = zq::test::FileTest;

TEST_F(GCodeFileTest, OnlyG1LinesAreWrittenOnceAtTheEnd) {
    const std::string in = PathOf("in.gcode");
    const std::string text = "G1 X10 E1 F1200\nG1 X20 E2\nG1 X30 E3\n";
    zq::test::WriteFileBytes(in, std::vector<std::uint8_t>(text.begin(), text.end()));
    const float scales[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    CMotionProgam mp;
    ASSERT_EQ(3, mp.ConvertGCodeFile(in, PathOf("out.bin"), scales, 20000000));
    const auto bytes = zq::test::ReadFileBytes(PathOf("out.bin"));
    ASSERT_EQ(0u, bytes.size() % kProgCmdSize);
    std::vector<ProgCmd> records;
    for (std::size_t i = 0; i < bytes.size(); i += kProgCmdSize)
        records.push_back(ProgCmd::FromBytes(&bytes[i]));
    Machine m;
    m.Run(records);
    EXPECT_EQ(3000, m.steps[0]);
    EXPECT_EQ(300, m.steps[2]);
    // One planned run: a single stop at the end, so no record stands still in between.
    EXPECT_TRUE(mp.output.empty());

    CMotionProgam missing;
    EXPECT_EQ(-1, missing.ConvertGCodeFile(PathOf("none.gcode"), PathOf("o.bin"), scales, 20000000));
    EXPECT_EQ(-2, missing.ConvertGCodeFile(in, PathOf("no/dir/o.bin"), scales, 20000000));
}

TEST_F(GCodeFileTest, LongLinesAreReadInPiecesOf127) {
    const std::string in = PathOf("long.gcode");
    const std::string text = "M104 S200" + std::string(118, ' ') + "SET 5 1\n; note\n\nG28 X0\n";
    zq::test::WriteFileBytes(in, std::vector<std::uint8_t>(text.begin(), text.end()));
    std::FILE* f = std::fopen(in.c_str(), "rb");
    CMotionProgam mp;
    EXPECT_EQ(3, mp.ReadGCodeFile(f));
    std::fclose(f);
    EXPECT_STREQ("SET 5 1\n", mp.lines[1].text);
    EXPECT_EQ(0, mp.ReadGCodeFile(nullptr));
}

TEST(CMotionProgam, CompileCmdsKeepsTheRecords) {
    const float scales[8] = {80, 80, 400, 90, 1, 1, 1, 1};
    CMotionProgam mp;
    EXPECT_EQ(3u, mp.CompileCmds({"M104 S200", "; skip", "G1 X10 E1 F600", "M2"}, scales, 1000000));
    EXPECT_EQ(80.0f, mp.axisScale[0]);
    EXPECT_EQ(1000000, mp.timerFrequency);
    ASSERT_FALSE(mp.output.empty());
    EXPECT_EQ(6, mp.output.front().m_nCode);
    EXPECT_EQ(1, mp.output.back().m_nCode);
    EXPECT_TRUE(mp.lines.empty());
}

class GCodeConversionRewrite : public GCodeFileTest,
                               public ::testing::WithParamInterface<zq::test::RewriteFault> {};

TEST_P(GCodeConversionRewrite, OldOutputStaysWhole) {
    const std::string in = PathOf("in.gcode");
    std::string text;
    for (int i = 1; i <= 200; ++i)
        text += "G1 X" + std::to_string(i) + " E" + std::to_string(i) + " F1200\nG4 P1\n";
    zq::test::WriteFileBytes(in, std::vector<std::uint8_t>(text.begin(), text.end()));
    const float scales[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    const std::string out = PathOf("out.bin");
    CMotionProgam first;
    ASSERT_GT(first.ConvertGCodeFile(in, out, scales, 20000000), 0);
    zq::test::ExpectOldFileSurvives(out, GetParam(), [&] {
        CMotionProgam again;
        return again.ConvertGCodeFile(in, out, scales, 20000000) >= 0;
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, GCodeConversionRewrite, ::testing::ValuesIn(zq::test::kAllRewriteFaults),
                         [](const auto& info) {
                             return std::string(zq::test::RewriteFaultName(info.param));
                         });

// --- Numbers read back without their text ------------------------------------------------

// What ParseLine reads from the number printed with `decimals` decimals.
float ReadBackOfText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "G1 X%.*f", decimals, value);
    GCodeLine line;
    EXPECT_EQ(2, CMotionProgam::ParseLine(text, line)) << text;
    return line.X;
}

void ExpectSameReadBack(double value, int decimals) {
    float direct = 12345.0f;
    ASSERT_TRUE(PrintedDecimalValue(value, decimals, direct)) << value;
    const float text = ReadBackOfText(value, decimals);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(text), std::bit_cast<std::uint32_t>(direct))
        << std::hexfloat << value << " with " << decimals << " decimals: " << text << " / " << direct;
}

struct ReadBackCase {
    const char* name;
    double value;
};

class PrintedDecimal : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(PrintedDecimal, IsWhatTheTextReadsBackAs) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
        ExpectSameReadBack(GetParam().value, decimals);
        ExpectSameReadBack(-GetParam().value, decimals);
    }
}

// Exact halves round to even in the text (0.125 prints as 0.12, 0.375 as 0.38); a value just
// beside a half goes its own way; a small negative value prints as -0.00 and reads back as
// negative zero; the largest values keep all their digits.
INSTANTIATE_TEST_SUITE_P(
    Values, PrintedDecimal,
    ::testing::Values(ReadBackCase{"Zero", 0.0}, ReadBackCase{"ExactHalfDown", 0.125},
                      ReadBackCase{"ExactHalfUp", 0.375}, ReadBackCase{"HalfOfOne", 0.5},
                      ReadBackCase{"HalfOfTwo", 2.5}, ReadBackCase{"FourDecimalHalf", 1.03125},
                      ReadBackCase{"BesideAHalf", 1.005},
                      ReadBackCase{"JustAboveAHalf", 0x1.0000000000001p-3},
                      ReadBackCase{"JustBelowAHalf", 0x1.fffffffffffffp-4}, ReadBackCase{"Small", 0.001},
                      ReadBackCase{"Tiny", 1e-300}, ReadBackCase{"Subnormal", 5e-324},
                      ReadBackCase{"FloatPoint", static_cast<double>(123.456f)},
                      ReadBackCase{"Coordinate", 87.654999999999}, ReadBackCase{"Large", 98765432109.87654},
                      ReadBackCase{"BelowTheLimit", 99999999999.99998}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

TEST(PrintedDecimal, AgreesWithTheTextOnManyPathNumbers) {
    // Float coordinates and extrusions as the paths carry them, and doubles of any digits.
    std::mt19937_64 random(61);
    std::uniform_real_distribution<double> coordinate(-300.0, 300.0);
    std::uniform_real_distribution<double> amount(0.0, 3.0);
    for (int i = 0; i < 20000; ++i) {
        ExpectSameReadBack(static_cast<double>(static_cast<float>(coordinate(random))), 2);
        ExpectSameReadBack(coordinate(random), 2);
        ExpectSameReadBack(static_cast<double>(static_cast<float>(amount(random))), 4);
        ExpectSameReadBack(amount(random), 4);
        // Exact multiples of a power of two below the last decimal meet the halves often.
        ExpectSameReadBack(static_cast<double>(static_cast<int>(coordinate(random) * 64)) / 1024.0, 2);
        ExpectSameReadBack(static_cast<double>(static_cast<int>(amount(random) * 4096)) / 65536.0, 4);
        if (HasFailure()) return;
    }
}

TEST(PrintedDecimal, AgreesWithTheTextAtEveryMagnitudeAndDecimals) {
    // Doubles from 1e-12 up to the limit, and short binary fractions (m / 2^k) that land on
    // the halves of the last decimal, for each number of decimals.
    std::mt19937_64 random(62);
    std::uniform_real_distribution<double> exponent(-40.0, 36.5);
    std::uniform_int_distribution<std::int64_t> numerator(-(std::int64_t{1} << 40), std::int64_t{1} << 40);
    std::uniform_int_distribution<int> power(0, 40);
    for (int i = 0; i < 20000; ++i) {
        const double wide = std::exp2(exponent(random)) * (random() % 2 == 0 ? 1.0 : -1.0);
        const double fraction = std::ldexp(static_cast<double>(numerator(random)), -power(random));
        for (int decimals = 0; decimals <= 4; ++decimals) {
            if (std::fabs(wide) < 1e11) ExpectSameReadBack(wide, decimals);
            if (std::fabs(fraction) < 1e11) ExpectSameReadBack(fraction, decimals);
        }
        if (HasFailure()) return;
    }
}

TEST(PrintedDecimal, AgreesWithTheTextBesideTheHalves) {
    // Numbers a few units of the last place from a half of their last decimal, at every
    // magnitude: where the rounded product cannot tell the side of the half by itself.
    std::mt19937_64 random(63);
    std::uniform_real_distribution<double> exponent(-6.0, 36.0);
    const double scales[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
    for (int i = 0; i < 4000; ++i) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
            const double digits = std::floor(std::exp2(exponent(random)) * scales[decimals]) + 0.5;
            double value = digits / scales[decimals];
            if (!(value < 1e11)) continue;
            for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0);
            for (int step = 0; step < 9; ++step, value = std::nextafter(value, 1e300)) {
                ExpectSameReadBack(value, decimals);
                ExpectSameReadBack(-value, decimals);
            }
        }
        if (HasFailure()) return;
    }
}

TEST(PrintedDecimal, RefusesWhatItCannotTake) {
    float out = 7.0f;
    for (double value : std::initializer_list<double>{1e11, -1e11, 1e300, INFINITY, -INFINITY, NAN})
        EXPECT_FALSE(PrintedDecimalValue(value, 2, out));
    EXPECT_FALSE(PrintedDecimalValue(1.0, 5, out));
    EXPECT_FALSE(PrintedDecimalValue(1.0, -1, out));
    EXPECT_EQ(7.0f, out);
}

// A compilation for its time only keeps no record and draws no rand(), and counts the
// records that would have drawn: drawing for them leaves rand() where the full compilation
// leaves it, with the same time to the bit.
// Long runs of corners of every angle and length, broken by travels: the records and the time
// are the bits the planner has always given for them (a digest kept from its first version).
// Speed-ups of the planner must leave every float operation in its order.
TEST(CMotionProgam, LongCorneredRunsGiveTheSameRecordsAsEver) {
    std::uint32_t seed = 20261228;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::string> text = {"G90", "G1 F3000", "M204 P1500"};
    double x = 0, y = 0, e = 0, heading = 0;
    char line[96];
    for (int i = 0; i < 3000; ++i) {
        if (next() % 40 == 0) {
            x = (next() % 20000) * 0.01 - 100;
            y = (next() % 20000) * 0.01 - 100;
            std::snprintf(line, sizeof line, "G0 X%.2f Y%.2f", x, y);
            text.emplace_back(line);
            continue;
        }
        if (next() % 97 == 0) {
            std::snprintf(line, sizeof line, "G1 F%d", 600 + static_cast<int>(next() % 5400));
            text.emplace_back(line);
        }
        // Turns from straight on to reversing, lengths from below the rounding radius to 20 mm.
        heading += (static_cast<double>(next() % 3600) / 10.0 - 180.0) * std::numbers::pi / 180.0;
        const double length = next() % 4 == 0 ? (next() % 100) * 0.005 : (next() % 2000) * 0.01 + 0.01;
        x += length * std::cos(heading);
        y += length * std::sin(heading);
        e += length * 0.033;
        std::snprintf(line, sizeof line, "G1 X%.2f Y%.2f E%.4f", x, y, e);
        text.emplace_back(line);
    }
    text.emplace_back("M2");
    const float scales[8] = {80, 80, 400, 90, 1, 1, 1, 1};
    std::srand(7);
    CMotionProgam mp;
    mp.SetCornerParams();
    mp.CompileCmds(text, scales, 20000000);
    std::uint64_t digest = 14695981039346656037ull;
    auto mix = [&digest](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            digest ^= (v >> (8 * k)) & 0xFFu;
            digest *= 1099511628211ull;
        }
    };
    int segments = 0;
    for (const ProgCmd& cmd : mp.output) {
        mix(static_cast<std::uint32_t>(cmd.m_nCode));
        for (const std::uint32_t w : cmd.m_Operand) mix(w);
        segments += cmd.m_nCode == ProgCmd::kSegment ? 1 : 0;
    }
    EXPECT_GT(segments, 6000);
    EXPECT_EQ(mp.output.size(), 15409u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(mp.totalTime), 1141499409u);
    EXPECT_EQ(digest, 11395904128842271655ull);
}

TEST(CMotionProgam, TimeOnlyGivesTheTimeAndCountsTheDraws) {
    const std::vector<std::string> text = {"M104 P0 S210",    "G1 F1800",           "M204 P800",
                                           "WAIT 18 = 1",     "SET 28 1",           "G0 E-1.5",
                                           "G0 X1 Y2 Z0.2",   "G0 X1 Y2 Z0.2 E1.2", "G1 X20 Y2 E1",
                                           "G1 X20 Y20 E1.1", "G1 X1 Y20 E0.9",     "G1 X1.5 Y2.5 Z0.4 E0.3",
                                           "M109 S200",       "M190 S60",           "G4 P10",
                                           "G1 X5 Y5 E0.2",   "G1 X6 Y5.5 E0.1"};
    auto compile = [&](bool keep, long& undrawn) {
        CMotionProgam mp;
        mp.SetCornerParams();
        mp.keepRecords = keep;
        for (const std::string& line : text) {
            GCodeLine parsed;
            if (CMotionProgam::ParseLine(line.c_str(), parsed) > 0) mp.lines.push_back(parsed);
        }
        mp.Compile(nullptr);
        EXPECT_EQ(keep, !mp.output.empty());
        undrawn = mp.unrandomizedRecords;
        return mp.totalTime;
    };
    long undrawn = 0;
    std::srand(61);
    const float full = compile(true, undrawn);
    EXPECT_EQ(0, undrawn);
    const int next = std::rand();
    std::srand(61);
    const float timeOnly = compile(false, undrawn);
    EXPECT_GT(undrawn, 10);
    ProgCmd unused;
    for (long i = 0; i < undrawn; ++i) ProgCmd::Randomize(unused);
    EXPECT_EQ(next, std::rand());
    EXPECT_GT(full, 0.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(full), std::bit_cast<std::uint32_t>(timeOnly));
}

// The planner's state after the lines, compiled with or without records (from the origin,
// or from the positions not known): time, E steps, position and the time held back, as bits.
std::vector<std::uint32_t> RunState(const std::vector<std::string>& text, bool keep,
                                    bool fromOrigin = false) {
    CMotionProgam mp;
    mp.SetCornerParams();
    if (fromOrigin) mp.position[0] = mp.position[1] = mp.position[2] = 0.0f;
    mp.position[3] = 0.0f;
    mp.absoluteAxis[3] = 0;
    mp.keepRecords = keep;
    for (const std::string& line : text) {
        GCodeLine parsed;
        if (CMotionProgam::ParseLine(line.c_str(), parsed) > 0) mp.CompileLine(parsed);
    }
    mp.FlushPlanner();
    return std::vector<std::uint32_t>{
        std::bit_cast<std::uint32_t>(mp.totalTime), std::bit_cast<std::uint32_t>(mp.eSteps),
        std::bit_cast<std::uint32_t>(mp.lastX), std::bit_cast<std::uint32_t>(mp.lastY),
        std::bit_cast<std::uint32_t>(mp.pendingTime)};
}

// Without records the planner takes the pieces' times on a shorter way where no step
// position can be refused. Random runs of moves, among them far ones whose pieces are
// refused, ones near where the shorter way stops being taken, long slow ones split into
// several records and tiny ones held back, must end with the same time, E steps and position
// as the records' way.
TEST(CMotionProgam, TimeOnlyMatchesTheRecordsOnEveryKindOfMove) {
    std::mt19937 random(59);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto coordinate = [&] {
        const float u = unit(random);
        if (u < 0.03f) return 3e7f * (unit(random) - 0.5f);              // refused by the fields
        if (u < 0.06f) return 5.3687e6f + 2e3f * (unit(random) - 0.5f);  // about the shorter way's edge
        if (u < 0.3f) return 200.0f * unit(random);
        return 20.0f + 0.05f * unit(random);  // tiny moves
    };
    for (int run = 0; run < 60; ++run) {
        std::vector<std::string> text;
        char buffer[160];
        for (int i = 0; i < 300; ++i) {
            const float u = unit(random);
            if (u < 0.05f) {
                std::snprintf(buffer, sizeof buffer, "G1 F%.2f", 6.0f + 6000.0f * unit(random));
            } else if (u < 0.08f) {
                std::snprintf(buffer, sizeof buffer, "M204 P%.1f", 5.0f + 3000.0f * unit(random));
            } else if (u < 0.09f) {
                std::snprintf(buffer, sizeof buffer, "G0 E%.4f", -2.0f * unit(random));
            } else {
                const float e = unit(random) < 0.02f ? 3e7f * unit(random) : 2.0f * unit(random) - 0.2f;
                std::snprintf(buffer, sizeof buffer, "G1 X%.3f Y%.3f E%.4f", coordinate(), coordinate(), e);
            }
            text.emplace_back(buffer);
        }
        ASSERT_EQ(RunState(text, true), RunState(text, false)) << run;
    }
}

// A slow piece needs several records; without records its parts are taken one by one, each
// on the short way where it can be. Runs that end on such a piece, with parts held back
// beside the shortest period and E amounts near where the short way stops, end with the
// time, E steps and position of the records' way.
TEST(CMotionProgam, TimeOnlySplitPiecesEndWhereTheRecordsEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one slow move", {"G1 F6", "G1 X3.1 Y1.7 E0.4"}},
        {"slow after quick",
         {"G1 F3000", "G1 X10 Y0 E0.3", "G1 X10 Y10 E0.3", "G1 F9", "G1 X-2.5 Y7.25 E1.2"}},
        {"slow then turned", {"G1 F12", "G1 X0 Y4 E0.2", "G1 X4 Y4 E0.2", "G1 X4 Y-3 E0.3"}},
        {"E near the short way's edge", {"G1 F6", "G1 X1 Y1 E5368000", "G1 X2.5 Y1 E3"}},
        {"E beyond it", {"G1 F6", "G1 X1 Y2 E9e6", "G1 X3 Y2 E1"}},
        {"parts of about one period", {"M204 P100000", "G1 F0.061", "G1 X0.0252 Y0 E0.01"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> full = RunState(c.lines, true, true);
        EXPECT_GT(std::bit_cast<float>(full[0]), 0.3f) << c.name;
        EXPECT_EQ(full, RunState(c.lines, false, true)) << c.name;
    }
}

}  // namespace

namespace {

// The planner leaves out the tangent where the minimum with it is already decided. The
// shortcut takes every limit below some threshold, so it is sound when it refuses the tangent
// itself as the limit; that must hold for every angle.
TEST(TangentSurelyAbove, NeverDecidesAgainstTheTangent) {
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    long taken = 0;
    long angles = 0;
    for (float phi = 0.01f; phi < kHalfPi; phi = std::nextafter(phi, 2.0f)) {
        for (float scale : {20.0f, 8.0f}) {
            const float tangent = scale * std::tan(kHalfPi - phi);
            ASSERT_FALSE(TangentSurelyAbove(scale, phi, tangent)) << phi << " " << scale;
            ASSERT_FALSE(TangentSurelyAbove(scale, phi, std::nextafter(tangent, 1e30f)))
                << phi << " " << scale;
            // Well below the tangent it is taken, for the angles of ordinary turns.
            if (TangentSurelyAbove(scale, phi, 0.9f * tangent)) ++taken;
            ++angles;
        }
        // A stride of a few ulps keeps the run short and still meets every exponent.
        for (int skip = 0; skip < 15; ++skip) phi = std::nextafter(phi, 2.0f);
    }
    EXPECT_GT(taken, angles / 2);
    EXPECT_FALSE(TangentSurelyAbove(20.0f, 0.5f, NAN));
    EXPECT_FALSE(TangentSurelyAbove(-8.0f, 0.5f, 1.0f));
    EXPECT_FALSE(TangentSurelyAbove(20.0f, 0.5f, 1e30f));
}

// The bound taken from the cosine must never say more than the angle's own test: for
// cosines of turns up to 1.1 radians and limits on either side of where that test changes,
// a yes from the cosine is a yes from the angle; and at half of it the cosine tells.
TEST(TangentSurelyAboveAtCosine, NeverSaysMoreThanTheAngle) {
    constexpr float kPi = std::numbers::pi_v<float>;
    long taken = 0;
    long asked = 0;
    for (float c = -1.0f; c < -0.45f; c = std::nextafter(c, 2.0f)) {
        const float phi = kPi - std::acos(c);
        for (const float scale : {20.0f, 8.0f}) {
            const float edge = scale * (1.0f / phi - phi / 2.0f) / 1.01f;
            float limit = edge;
            for (int i = 0; i < 40; ++i) limit = std::nextafter(limit, -1e30f);
            for (int i = 0; i < 80; ++i, limit = std::nextafter(limit, 1e30f))
                if (TangentSurelyAboveAtCosine(scale, c, limit)) {
                    ASSERT_TRUE(TangentSurelyAbove(scale, phi, limit)) << c << " " << scale << " " << limit;
                }
            for (const float far : {0.0f, -5.0f, 0.5f * edge, 0.9f * edge, 1e30f, NAN}) {
                const bool bound = TangentSurelyAboveAtCosine(scale, c, far);
                if (bound) {
                    ASSERT_TRUE(TangentSurelyAbove(scale, phi, far)) << c << " " << far;
                }
                if (far == 0.5f * edge && phi > 0.01f && phi < 0.95f) {
                    ++asked;
                    if (bound) ++taken;
                }
            }
        }
        // A stride of a few hundred ulps still meets every part of the range.
        for (int skip = 0; skip < 300; ++skip) c = std::nextafter(c, 2.0f);
    }
    EXPECT_GT(asked, 1000);
    EXPECT_GT(taken, asked * 9 / 10);
    EXPECT_FALSE(TangentSurelyAboveAtCosine(-20.0f, -0.9f, 1.0f));
    EXPECT_FALSE(TangentSurelyAboveAtCosine(20.0f, 0.0f, 1.0f));
}

// Every class the turn is given from its cosine must be what the float arc cosine's angle
// says: near each threshold every float of the margin band and a thousand ulps around where
// the class changes, and a sweep of the rest; the classes must also be given for most turns.
TEST(ClassifyTurn, NeverDisagreesWithTheArcCosine) {
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float kLargestRoundedTurn = 2.5132741228718345f;
    long decided = 0;
    long checked = 0;
    auto check = [&](float c) {
        // The planner clamps its cosines.
        if (!(c >= -1.0f && c <= 1.0f)) return;
        const float phi = kPi - std::acos(c);
        const TurnClass turn = ClassifyTurn(c);
        ++checked;
        if (turn != kTurnNear) ++decided;
        switch (turn) {
            case kTurnBelowHundredth:
                ASSERT_LT(phi, 0.01f) << c;
                [[fallthrough]];
            case kTurnBelowTenthPi:
                ASSERT_EQ(0, static_cast<int>(phi / (kPi / 10.0f))) << c;
                break;
            case kTurnAboveLargestRounded:
                ASSERT_GT(phi, kLargestRoundedTurn) << c;
                [[fallthrough]];
            case kTurnAtLeastHalfPi:
                ASSERT_GE(phi, kPi / 2.0f) << c;
                break;
            case kTurnNear:
                break;
        }
    };
    for (const double angle :
         {0.01, std::numbers::pi / 10.0, std::numbers::pi / 2.0, 0.8 * std::numbers::pi}) {
        const double edge = -std::cos(angle);
        // The margin band is well inside 3e-4 of the edge in cosine.
        const float lo = static_cast<float>(std::max(-1.0, edge - 3e-4));
        const float hi = static_cast<float>(std::min(1.0, edge + 3e-4));
        for (float c = lo; c <= hi; c += 1e-9f + std::fabs(c) * 1e-7f) check(c);
        // The class changes once in the band: every float within a thousand ulps of where.
        ASSERT_NE(ClassifyTurn(lo), ClassifyTurn(hi));
        float a = lo;
        float b = hi;
        while (std::nextafter(a, b) != b) {
            const float m = a / 2.0f + b / 2.0f;
            (ClassifyTurn(m) == ClassifyTurn(lo) ? a : b) = m;
        }
        float u = b;
        for (int i = 0; i < 1000; ++i) u = std::nextafter(u, -2.0f);
        for (int i = 0; i < 2000; ++i, u = std::nextafter(u, 2.0f)) check(u);
    }
    const long bandChecks = checked;
    decided = 0;
    for (int i = 0; i <= 2000000; ++i) check(static_cast<float>(-1.0 + i * 1e-6));
    for (const float c : {-1.0f, -0.0f, 0.0f, 1.0f}) check(c);
    EXPECT_GT(bandChecks, 10000);
    // Between π/10 and π/2 (cosines -0.95 to 0) the angle is needed; elsewhere it is not.
    EXPECT_GT(decided, (checked - bandChecks) / 2);
    EXPECT_EQ(kTurnBelowHundredth, ClassifyTurn(-1.0f));
    EXPECT_EQ(kTurnBelowTenthPi, ClassifyTurn(-0.97f));
    EXPECT_EQ(kTurnNear, ClassifyTurn(-0.5f));
    EXPECT_EQ(kTurnAtLeastHalfPi, ClassifyTurn(0.5f));
    EXPECT_EQ(kTurnAboveLargestRounded, ClassifyTurn(1.0f));
}

}  // namespace
