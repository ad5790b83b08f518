/*
 * Feeds small hand-built plans to CPrintJob and checks its two outputs, the text lines and the
 * ProgCmd records in m_ProgBuffer. The helpers build a plan from points, paths and layers;
 * Generate then attaches a temporary text file, creates the job and returns the text, while the
 * records stay in the job for the test to read. Some tests go in lower and call CompileLines,
 * EmitLayerStart or CalcAuxiFeedAndSpeed directly. The last group seeds rand() and compares whole
 * runs with text, without it and as estimates, down to the bits of the totals and the next random
 * value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "toolpath/print_job.h"
#include "toolpath/printer_info.h"

namespace {

// Sets only the steps per unit and m_nVar75; a test that needs position corrections fills
// m_dOffsets on its own copy.
PrinterInfo TestPrinter() {
    PrinterInfo p;
    for (double& s : p.m_dStepsPerUnit) s = 80.0;
    p.m_nVar75 = 20000000;
    return p;
}

// The fourth number of a point is the material fed on the move to that point, not a running total:
// a point with x 10 and e 1 prints as X10.00 with E1.0000. The first point of a path is reached by
// travel, so its e is not printed material. Flags 0 keeps the path out of the fill (0x4) and
// support (0x8) rules.
TaskPath MakePath(std::vector<TaskPoint> points, float speed = 30.0f, int flags = 0) {
    TaskPath path;
    path.m_nKind = 100;
    path.m_nFlags = flags;
    path.m_fSpeed = speed;
    path.m_fAccel = 800.0f;
    path.m_nMaterialIndex = 0;
    path.m_nExtruderIndex = 0;
    path.m_nTemperature = 210;
    path.m_Points = std::move(points);
    return path;
}

// The default time of 40 is long enough for a speed factor of 1, so a test sees the plain path
// speeds unless it passes a shorter time.
std::unique_ptr<CScanLayer> MakeLayer(float h, std::vector<TaskPath> paths, float time = 40.0f) {
    auto layer = std::make_unique<CScanLayer>();
    layer->m_fHeight = h;
    layer->m_fTime = time;
    layer->m_nFlags = 1 << 16;
    layer->m_nMaterialIndex = 0;
    layer->m_nNozzleIndex = 0;
    layer->m_Paths = std::move(paths);
    return layer;
}

// Two materials make index 1 valid as well and give the job two amounts. With density 1 an amount
// equals the length fed. Tests change parameters after this call, since DefaultPrintParams fills
// them here.
std::unique_ptr<CPathPlan> MakeTask(float thick = 0.2f) {
    auto task = std::make_unique<CPathPlan>();
    DefaultPrintParams(task->m_PrintParam);
    task->m_TaskInfo.m_fLayerThick = thick;
    MaterialRecord m;
    m.m_fDensity = 1.0f;
    task->m_TaskInfo.AddMaterial(m, 0.0f);
    task->m_TaskInfo.AddMaterial(m, 0.0f);
    return task;
}

// Runs a job over the task with a text file and gives the text.
std::string Generate(CPrintJob& job, CPathPlan& task, const PrinterInfo& printer) {
    std::FILE* text = std::tmpfile();
    job.m_pTextFile = text;
    job.AddTask(&task);
    // EXPECT rather than ASSERT: the function returns a value, and the file must still be closed
    // and the job cleared after a failure.
    EXPECT_EQ(1, job.CreatePrintJob(printer));
    std::string out;
    // The position stands at the end after writing, and C also requires a repositioning before a
    // stream switches from writing to reading.
    std::rewind(text);
    char buf[512];
    while (std::fgets(buf, sizeof buf, text) != nullptr) out += buf;
    std::fclose(text);
    // The job outlives this call because tests go on reading its records, so it must not keep a
    // pointer to the closed file.
    job.m_pTextFile = nullptr;
    job.ClearTasks(0);
    return out;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Empty lines are kept, so neighbours in the result are neighbours in the text. Anything after the
// last newline is dropped: "a\n\nb" gives "a" and an empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// --- The command language: hand-worked lines and the records they become ---------------

struct Rec {
    int code;
    // Operand words as they should read: 'i' int, 'f' float, '-' not used.
    const char* kinds;
    // A double holds any 32-bit integer exactly, 1045220557 included, so one array serves both the
    // int and the float words.
    double w[4];
};

// The lines go to the compiler as one batch, so a later line can depend on the position an earlier
// one left. The time is the total of the batch in seconds.
struct LineCase {
    const char* name;
    std::vector<std::string> lines;
    bool withPrinter;
    std::vector<Rec> records;
    double time;
};

class CompileLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CompileLineTable, GivesTheHandWorkedRecords) {
    const LineCase& c = GetParam();
    CPrintJob job;
    const PrinterInfo printer = TestPrinter();
    const float time = job.CompileLines(c.lines, c.withPrinter ? &printer : nullptr, nullptr);
    EXPECT_NEAR(c.time, time, 1e-4);
    std::deque<ProgCmd>& got = *job.m_ProgBuffer.GetList();
    // Must stop on a mismatch, because the loop below indexes the expected records by the actual
    // count.
    ASSERT_EQ(c.records.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(c.records[i].code, got[i].m_nCode) << "record " << i;
        for (int w = 0; w < 4; ++w) {
            // A '-' word is left unchecked: words a command does not use carry no fixed value and
            // can be filled at random.
            const char kind = c.records[i].kinds[w];
            if (kind == 'i') {
                // Words are numbered from 1 in a record and from 0 in the table.
                EXPECT_EQ(static_cast<int>(c.records[i].w[w]), got[i].GetInt(w + 1)) << i << "/" << w;
            } else if (kind == 'f') {
                EXPECT_NEAR(c.records[i].w[w], got[i].GetFloat(w + 1), 1e-3) << i << "/" << w;
            }
        }
    }
}

// A move becomes two code 3 records, X and Y, then Z and E, each axis as a speed word followed by
// a value word. A negative speed goes with an absolute target, a positive one with a distance. So
// G0 X10 Y20 Z0.3 gives -10000, 10, -10000, 20, then -10000, 0.3 and 10000, 0 for the missing E.
// M104 ends up as a variable setting like SET, with P0 and P1 going to 57 and 58. In the last case
// Z moves 1 in 0.2236 s, so its speed word is 1 / 0.2236 = 4.47.
INSTANTIATE_TEST_SUITE_P(
    JobLines, CompileLineTable,
    ::testing::Values(
        LineCase{"SetVar", {"SET 10 3\n"}, false, {{6, "ii--", {10, 3}}}, 0.0},
        LineCase{"SetVarHeightBits", {"SET 11 1045220557\n"}, false, {{6, "ii--", {11, 1045220557}}}, 0.0},
        LineCase{"Wait", {"WAIT 18 = 1\n"}, false, {{7, "iii-", {18, 1, 61}}}, 0.0},
        LineCase{"Dwell", {"DWELL 500\n"}, false, {{5, "i---", {500}}}, 0.0},
        LineCase{"Out", {"OUT 4 1\n"}, false, {{2, "ii--", {4, 1}}}, 0.0},
        LineCase{"NozzleTemperature", {"M104 P1 S215\n"}, false, {{6, "ii--", {58, 215}}}, 0.0},
        LineCase{"FirstNozzleTemperature", {"M104 P0 S205\n"}, false, {{6, "ii--", {57, 205}}}, 0.0},
        LineCase{"PlatformTemperature", {"M140 S60\n"}, false, {{6, "ii--", {59, 60}}}, 0.0},
        // The opening of a layer as the generator writes it.
        LineCase{
            "LayerStart",
            {"SET 10 1\n", "SET 11 1045220557\n", "M140 S60\n", "SET 20 1\n", "SET 16 2\n", "WAIT 18 = 1\n"},
            false,
            {{6, "ii--", {10, 1}},
             {6, "ii--", {11, 1045220557}},
             {6, "ii--", {59, 60}},
             {6, "ii--", {20, 1}},
             {6, "ii--", {16, 2}},
             {7, "iii-", {18, 1, 61}}},
            0.0},
        LineCase{"Acceleration", {"M204 P800.0\t;1000=1m/s2 \n"}, false, {}, 0.0},
        LineCase{"Comment", {";Path-- flag:0, ID:100, Mat:0, extruder:0\n"}, false, {}, 0.0},
        LineCase{"RapidAbsolute",
                 {"G0 X10.00 Y20.00 Z0.30\n"},
                 false,
                 {{3, "ffff", {-10000, 10, -10000, 20}}, {3, "ffff", {-10000, 0.3, 10000, 0}}},
                 0.0},
        // With a printer the extruder is relative: a retract is a plain distance.
        LineCase{"RapidRetract",
                 {"G0 E-2.5001\n"},
                 true,
                 {{3, "ffff", {10000, 0, 10000, 0}}, {3, "ffff", {10000, 0, 10000, -2.5001}}},
                 0.0},
        LineCase{
            "Jog", {"JOG 10 Z30\n"}, false, {{3, "ffff", {10, 0, 10, 0}}, {3, "ffff", {10, 30, 10, 0}}}, 0.0},
        // From a known position, Z given: a direct move; XY length 0, so the time runs over
        // all four deltas: sqrt(1 + 4) / 10 mm/s (F600 = 10 mm/s).
        LineCase{"DirectMoveWithZ",
                 {"G0 X0 Y0 Z0 E0\n", "G1 F600 Z1 E2\n"},
                 false,
                 {{3, "ffff", {-10000, 0, -10000, 0}},
                  {3, "ffff", {-10000, 0, -10000, 0}},
                  {3, "ffff", {0.1, 0, 0.1, 0}},
                  {3, "ffff", {1 / 0.2236068, 1, 2 / 0.2236068, 2}}},
                 0.2236068}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompileLines, EmptyBatchCompilesNothing) {
    CPrintJob job;
    EXPECT_EQ(0.0f, job.CompileLines({}, nullptr, nullptr));
    EXPECT_TRUE(job.m_ProgBuffer.GetList()->empty());
}

TEST(CompileLines, UnparsedLinesStillReachTheTextFile) {
    CPrintJob job;
    std::FILE* text = std::tmpfile();
    job.m_pTextFile = text;
    job.CompileLines({";only a comment\n", "SET 12 1\n"}, nullptr, nullptr);
    std::rewind(text);
    char buf[128] = {};
    std::string all;
    while (std::fgets(buf, sizeof buf, text) != nullptr) all += buf;
    std::fclose(text);
    // Both lines arrive unchanged and in order, although only the SET becomes a record.
    EXPECT_EQ(";only a comment\nSET 12 1\n", all);
    EXPECT_EQ(1u, job.m_ProgBuffer.GetList()->size());
}

// --- Generation ---------------------------------------------------------------------------

TEST(GenerateProgram, JobStartAndEndRecords) {
    auto task = MakeTask();
    task->m_PrintParam.m_fTemperature[0] = 210.0f;
    task->m_PrintParam.m_fTemperature[1] = 200.0f;
    task->m_PrintParam.m_fTemperature[2] = 60.0f;
    // The offset applies to the first nozzle alone: 210 + 5 = 215 in the first record, while the
    // second nozzle stays at 200.
    task->m_PrintParam.m_fStartTempOffset = 5.0f;
    CPrintJob job;
    const PrinterInfo printer = TestPrinter();
    const std::string text = Generate(job, *task, printer);
    const std::deque<ProgCmd>& r = *job.m_ProgBuffer.GetList();
    // Eight records at the head and six at the end are read by fixed index below, so a shorter
    // list must stop the test here.
    ASSERT_GE(r.size(), 8u + 6u);
    const int head[][2] = {{57, 215}, {58, 200}, {59, 60}, {10, 0}, {11, 0}, {76, 0}, {77, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(6, r[i].m_nCode);
        EXPECT_EQ(head[i][0], r[i].GetInt(1));
        EXPECT_EQ(head[i][1], r[i].GetInt(2));
    }
    // Code 10 starts a stored program: 2 closes the opening of the job, as 5 does at its end.
    EXPECT_EQ(10, r[7].m_nCode);
    EXPECT_EQ(2, r[7].GetInt(1));
    // End: move pair, (6, 22, 0), stored program 5, three end records.
    const std::size_t n = r.size();
    for (std::size_t i = n - 3; i < n; ++i) EXPECT_EQ(1, r[i].m_nCode);
    EXPECT_EQ(r[n - 1], r[n - 2]);
    EXPECT_EQ(10, r[n - 4].m_nCode);
    EXPECT_EQ(5, r[n - 4].GetInt(1));
    EXPECT_EQ(6, r[n - 5].m_nCode);
    EXPECT_EQ(22, r[n - 5].GetInt(1));
    EXPECT_EQ(3, r[n - 6].m_nCode);
    // Word 4 in the second record of a move pair is the E distance, so the job ends by drawing the
    // material back by 20.
    EXPECT_FLOAT_EQ(-20.0f, r[n - 6].GetFloat(4));
    EXPECT_NE(std::string::npos, text.find("M109 S215;  Wait extruder heating\n"));
    EXPECT_NE(std::string::npos, text.find("M2 ; program end\n"));
}

TEST(GenerateProgram, EndProgramSixWithTheFlag) {
    auto task = MakeTask();
    task->m_TaskInfo.m_nFlags = kTaskFlagEndProgram6;
    CPrintJob job;
    Generate(job, *task, TestPrinter());
    const std::deque<ProgCmd>& r = *job.m_ProgBuffer.GetList();
    const std::size_t n = r.size();
    EXPECT_EQ(10, r[n - 4].m_nCode);
    EXPECT_EQ(6, r[n - 4].GetInt(1));
    // The flag changes more than the program number: the record before it now has 5 in its first
    // word, where the plain ending has 22.
    EXPECT_EQ(5, r[n - 5].GetInt(1));
}

struct GroupCase {
    float second;
    int groups;
};

class LayerGrouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(LayerGrouping, LayersWithinAHundredthShareAGroup) {
    auto task = MakeTask();
    task->m_Layers.push_back(MakeLayer(0.2f, {MakePath({{0, 0, 0.2f, 1, 30, 0}, {10, 0, 0.2f, 1, 30, 0}})}));
    task->m_Layers.push_back(
        MakeLayer(GetParam().second, {MakePath({{0, 5, 0.2f, 1, 30, 0}, {10, 5, 0.2f, 1, 30, 0}})}));
    CPrintJob job;
    const std::string text = Generate(job, *task, TestPrinter());
    // "SET 16 2" is written once for each group and the dashed line once for each path, so the
    // first count varies with the heights and the second stays at 2.
    EXPECT_EQ(GetParam().groups, Count(text, "SET 16 2\n"));
    EXPECT_EQ(2, Count(text, ";------------\n"));
}

INSTANTIATE_TEST_SUITE_P(Heights, LayerGrouping,
                         ::testing::Values(GroupCase{0.2005f, 1}, GroupCase{0.25f, 2}));

struct SpeedCase {
    float groupTime;
    float expectedFactor;
};

class GroupSpeedFactor : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(GroupSpeedFactor, QuickSmallLayersSlowDown) {
    auto task = MakeTask(0.2f);
    auto layer = MakeLayer(
        0.2f, {MakePath({{0, 0, 0.2f, 1, 30, 0}, {20, 0, 0.2f, 1, 30, 0}, {20, 20, 0.2f, 1, 30, 0}}, 30.0f)},
        GetParam().groupTime);
    task->m_Layers.push_back(std::move(layer));
    CPrintJob job;
    const std::string text = Generate(job, *task, TestPrinter());
    char expected[64];
    // F is in mm per minute while paths hold mm per second. A factor of 0.625 gives 30 x 0.625 x
    // 60, printed as F1125.00, and a factor of 1 gives F1800.00.
    std::snprintf(expected, sizeof expected, "G1 F%.2f\n", 30.0 * GetParam().expectedFactor * 60.0);
    EXPECT_NE(std::string::npos, text.find(expected)) << text;
}

INSTANTIATE_TEST_SUITE_P(Times, GroupSpeedFactor,
                         ::testing::Values(SpeedCase{40.0f, 1.0f}, SpeedCase{2.5f, 0.625f}));

TEST(GenNCCodeofPath, LongTravelRetractsAndPrimesByTheFraction) {
    auto task = MakeTask();
    // The travel from the origin to x 5 counts as long. The fraction .5 in the first point's e of
    // 2.5 sets how much is primed: about half of the 2.5001 drawn back.
    task->m_Layers.push_back(
        MakeLayer(0.2f, {MakePath({{5, 0, 0.2f, 2.5f, 30, 0}, {10, 0, 0.2f, 1, 30, 0}})}));
    CPrintJob job;
    const std::vector<std::string> lines = Lines(Generate(job, *task, TestPrinter()));
    auto at = std::find(lines.begin(), lines.end(), "G0 E-2.5001");
    // The checks below read the three lines after this one, so the retract must have been found.
    // Their order matters: retract, travel, prime at the same spot, then print.
    ASSERT_NE(lines.end(), at);
    EXPECT_EQ("G0 X5.00 Y0.00 Z0.20", *(at + 1));
    EXPECT_EQ("G0 X5.00 Y0.00 Z0.20 E1.2498", *(at + 2));
    EXPECT_EQ("G1 X10.00 Y0.00 E1.0000", *(at + 3));
}

TEST(GenNCCodeofPath, ShortTravelRetractsAndPrimesHalfTheDistance) {
    auto task = MakeTask();
    // The same path start with a travel of only 1. Both the retract and the prime are now 2.5001 /
    // 2 = 1.25005.
    task->m_Layers.push_back(
        MakeLayer(0.2f, {MakePath({{1, 0, 0.2f, 2.5f, 30, 0}, {10, 0, 0.2f, 1, 30, 0}})}));
    CPrintJob job;
    const std::vector<std::string> lines = Lines(Generate(job, *task, TestPrinter()));
    auto at = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("G0 E-", 0) == 0; });
    ASSERT_NE(lines.end(), at);
    // Skipping four characters, "G0 E", leaves atof at the minus sign. The value lies on the half
    // of its fourth decimal and may print as 1.2500 or 1.2501, so the tolerance is 1e-4.
    EXPECT_NEAR(-1.25005, std::atof(at->c_str() + 4), 1e-4);
    // The line between the two is the travel; the prime repeats the position, so its number is
    // read from after the E.
    EXPECT_NEAR(1.25005, std::atof((at + 2)->c_str() + (at + 2)->find('E') + 1), 1e-4);
}

TEST(GenNCCodeofPath, LongRunsResynchroniseAfterTheBurstLimit) {
    std::vector<TaskPoint> points;
    // A zigzag of steps 0.1 along x and 1 along y, each long enough to be taken, which makes 299
    // moves. Flags 0 keeps the time rule for fill and support out, so only the burst limit acts.
    for (int i = 0; i < 300; ++i) points.push_back({i * 0.1f, static_cast<float>(i % 2), 0.2f, 0.1f, 30, 0});
    auto task = MakeTask();
    task->m_Layers.push_back(MakeLayer(0.2f, {MakePath(points)}));
    CPrintJob job;
    job.m_nBurstLimit = 120;
    const std::vector<std::string> lines = Lines(Generate(job, *task, TestPrinter()));
    // The G1 lines of the path, numbered from the first point after the start.
    std::vector<int> resync;
    int g1 = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Speed lines also begin with G1, so the X is part of the prefix to count moves alone.
        if (lines[i].rfind("G1 X", 0) != 0) continue;
        ++g1;
        // A resynchronisation shows as a G0 with X right before a G1. The first G1 follows such a
        // line too, the ordinary travel and prime at the path start, so it is left out.
        if (i > 0 && lines[i - 1].rfind("G0 X", 0) == 0 && g1 > 1) resync.push_back(g1);
    }
    // The limit of 120 is passed after 121 moves, so the G0 stands before move 122 and again 121
    // moves later, before 243. The next would be 364, beyond the 299 moves of the path.
    EXPECT_EQ((std::vector<int>{122, 243}), resync);
}

// Fill and support runs resynchronise once their time passes 15 s: the sum of hypot(dx, dy) /
// speed over the moves taken since the last resynchronisation, tiny moves left out. Straight,
// diagonal (whose |dx| + |dy| is well above the length) and jittered runs at speeds that put
// the 15 s at different points, each resynchronising where that sum says.
TEST(GenNCCodeofPath, FillRunsResynchroniseWhereTheirTimePassesFifteenSeconds) {
    struct Case {
        const char* name;
        float speed;
        int flags;
        float dx, dy;
    };
    // The speeds spread the limit widely: the straight fill takes about 0.35 s a move and
    // resynchronises after some 42 taken moves, the quick fill about 0.04 s and some 375.
    const Case cases[] = {{"straight fill", 2.0f, 0x4, 0.7f, 0.0f},
                          {"diagonal support", 3.0f, 0x8, 0.5f, 0.5f},
                          {"steep fill", 1.5f, 0x4, 0.15f, 0.6f},
                          {"quick fill", 40.0f, 0x4, 1.3f, 0.9f}};
    for (const Case& c : cases) {
        std::vector<TaskPoint> points;
        float x = 0.0f, y = 0.0f;
        for (int i = 0; i < 900; ++i) {
            // Every seventh move is too small to be taken.
            const float step = i % 7 == 3 ? 0.001f : 1.0f;
            x += c.dx * step * (1.0f + 0.01f * static_cast<float>(i % 5));
            y += (i % 2 == 0 ? c.dy : -c.dy) * step;
            // With e the same in all points its difference is 0, so the distance alone decides
            // whether a move is taken.
            points.push_back({x, y, 0.2f, 0.05f, 30, 0});
        }
        // The plain rule, from the path's first point.
        std::vector<int> expected;
        double runTime = 0.0;
        float ax = points[0].x, ay = points[0].y, az = points[0].z, ae = points[0].e;
        int g1 = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const TaskPoint& p = points[i];
            const float dx = p.x - ax, dy = p.y - ay, dz = p.z - az, de = p.e - ae;
            // The negated comparison also skips a move whose sum is NaN, which a plain "less than"
            // would let through.
            if (!(dx * dx + dy * dy + dz * dz + de * de >= 0.0001f)) continue;
            // Only the XY length counts towards the time, although z and e take part in deciding
            // whether the move is taken.
            runTime += std::hypot(static_cast<double>(dx), static_cast<double>(dy)) / c.speed;
            ++g1;
            // The move that passes 15 s is itself the one with the G0 ahead of it, so its own
            // number is recorded. The time then starts again from 0 and the excess is not carried
            // over.
            if (runTime > 15.0) {
                expected.push_back(g1);
                runTime = 0.0;
            }
            // The anchor moves only with a taken move, so the length of a skipped tiny one goes
            // into the next.
            ax = p.x, ay = p.y, az = p.z, ae = p.e;
        }
        // With a single resynchronisation the test would not show that the time starts over.
        ASSERT_GE(expected.size(), 2u) << c.name;
        auto task = MakeTask();
        task->m_Layers.push_back(MakeLayer(0.2f, {MakePath(points, c.speed, c.flags)}));
        CPrintJob job;
        const std::vector<std::string> lines = Lines(Generate(job, *task, TestPrinter()));
        std::vector<int> resync;
        g1 = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("G1 X", 0) != 0) continue;
            ++g1;
            if (i > 0 && lines[i - 1].rfind("G0 X", 0) == 0 && g1 > 1) resync.push_back(g1);
        }
        EXPECT_EQ(expected, resync) << c.name;
    }
}

TEST(GenNCCodeofPath, OutOfRangeExtruderUsesTheFirstNozzleOffset) {
    auto task = MakeTask();
    task->m_TaskInfo.m_NozzleOffsets[0].m_fOffset[0] = 1.0f;
    TaskPath path = MakePath({{5, 0, 0.2f, 1, 30, 0}, {10, 0, 0.2f, 1, 30, 0}});
    // Read as unsigned, -1 becomes 4294967295, the number in the message. The first nozzle's
    // offset of 1 then applies, so x 10 is printed as 11.
    path.m_nExtruderIndex = -1;
    task->m_Layers.push_back(MakeLayer(0.2f, {path}));
    CPrintJob job;
    ::testing::internal::CaptureStdout();
    const std::string text = Generate(job, *task, TestPrinter());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("GenNCCodeofPath nozzleIdx out of range: 4294967295\n"));
    EXPECT_NE(std::string::npos, text.find("G1 X11.00 Y0.00 E1.0000\n"));
}

struct ProgressCase {
    float planned;
    int remaining;
    int percent;
};

class ProgressRecords : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressRecords, AfterEveryPath) {
    auto task = MakeTask();
    task->m_TaskInfo.m_fPrintTime = GetParam().planned;
    task->m_Layers.push_back(MakeLayer(0.2f, {MakePath({{5, 0, 0.2f, 1, 30, 0}, {10, 0, 0.2f, 1, 30, 0}})}));
    CPrintJob job;
    Generate(job, *task, TestPrinter());
    const std::deque<ProgCmd>& r = *job.m_ProgBuffer.GetList();
    // Looks for the first record that sets variable 210. The two after it set 77 and 76, which the
    // start of the job had set to 0, so searching for those would hit the opening records first.
    std::size_t i = 0;
    while (i < r.size() && !(r[i].m_nCode == 6 && r[i].GetInt(1) == 210)) ++i;
    ASSERT_LT(i + 2, r.size());
    EXPECT_GT(r[i].GetInt(2), 0);
    EXPECT_EQ(77, r[i + 1].GetInt(1));
    EXPECT_EQ(GetParam().remaining, r[i + 1].GetInt(2));
    EXPECT_EQ(76, r[i + 2].GetInt(1));
    EXPECT_EQ(GetParam().percent, r[i + 2].GetInt(2));
    // One randomization for the three: the unused words agree.
    EXPECT_EQ(r[i].GetInt(3), r[i + 2].GetInt(3));
    EXPECT_EQ(r[i].GetInt(4), r[i + 1].GetInt(4));
}

// Planned 0 (the estimate's throw-away job) gives percent 0 rather than a division by 0;
// planned time used up leaves 10 s; planned 1000 s leaves (1000 - 10) x 100 / 1000 short
// of the print time.
INSTANTIATE_TEST_SUITE_P(Planned, ProgressRecords,
                         ::testing::Values(ProgressCase{0.0f, 10, 0}, ProgressCase{1000.0f, 999, 0}));

TEST(GenNCCodeofPath, NonFiniteValuesNeverReachTheProgram) {
    auto task = MakeTask();
    task->m_Layers.push_back(MakeLayer(
        0.2f, {MakePath({{5, 0, 0.2f, 1, 30, 0}, {INFINITY, 0, 0.2f, 1, 30, 0}, {10, 0, 0.2f, 1, 30, 0}})}));
    CPrintJob job;
    const std::string text = Generate(job, *task, TestPrinter());
    // Both spellings are searched for, because an infinity prints as inf and arithmetic between
    // two infinities can give nan.
    EXPECT_EQ(std::string::npos, text.find("nan"));
    EXPECT_EQ(std::string::npos, text.find("inf"));
}

TEST(GenerateProgram, MaterialAmountsCarryTheDensityOnce) {
    auto task = MakeTask();
    task->m_TaskInfo.m_Materials[0].m_fDensity = 1.25f;
    task->m_Layers.push_back(MakeLayer(
        0.2f, {MakePath({{5, 0, 0.2f, 9, 30, 0}, {10, 0, 0.2f, 1.5f, 30, 0}, {10, 5, 0.2f, 2.5f, 30, 0}})}));
    CPrintJob job;
    Generate(job, *task, TestPrinter());
    ASSERT_EQ(2u, job.m_JobInfo.m_MaterialAmounts.size());
    // The amount is (1.5 + 2.5) x 1.25 = 5. The first point's e of 9 belongs to the travel, and
    // its size would make it show if it were counted; a density applied twice would give 6.25.
    EXPECT_FLOAT_EQ(4.0f * 1.25f, job.m_JobInfo.m_MaterialAmounts[0]);
    EXPECT_FLOAT_EQ(0.0f, job.m_JobInfo.m_MaterialAmounts[1]);
    EXPECT_GT(job.m_JobInfo.m_fPrintTime, 0.0f);
}

TEST(GenerateProgram, PauseLayerPrintsThePauseSequence) {
    auto task = MakeTask();
    auto layer = MakeLayer(0.2f, {MakePath({{5, 0, 0.2f, 1, 30, 0}, {10, 0, 0.2f, 1, 30, 0}})});
    // Added with |= so that the flags MakeLayer has set stay in place.
    layer->m_nFlags |= kLayerFlagPause;
    task->m_Layers.push_back(std::move(layer));
    CPrintJob job;
    const std::string text = Generate(job, *task, TestPrinter());
    EXPECT_NE(std::string::npos,
              text.find("JOG 10 Z30\nOUT 4 1\nDWELL 500\nOUT 4 0\nSET 12 1\nSET 16 3\nJOG 10 Z0.2\n"));
}

// The auxiliary layer has height 0 because it is printed at each model height rather than at one
// of its own. Its SET 90 line marks in the text which nozzle's layer was used; it is given without
// a newline, and the text has it with one.
std::unique_ptr<CScanLayer> AuxLayer(int nozzle) {
    auto aux = MakeLayer(0.0f, {MakePath({{50, 50, 0.0f, 1, 30, 0}, {60, 50, 0.0f, 1, 30, 0}})});
    aux->m_nNozzleIndex = nozzle;
    aux->m_LineLists[0] = {"SET 90 " + std::to_string(nozzle)};
    return aux;
}

TEST(GenLayersMultiNozzle, EveryHeightGetsAnAuxiliaryLayer) {
    auto task = MakeTask();
    // The nozzle count sits in the flags from bit 20 upwards, so this makes a job with two
    // nozzles, which takes one auxiliary layer for each.
    task->m_TaskInfo.m_nFlags = 2 << 20;
    task->m_AuxLayers.push_back(AuxLayer(0));
    task->m_AuxLayers.push_back(AuxLayer(1));
    // Heights 0.2 apart are well beyond a hundredth, so each layer forms a group of its own and
    // gets its own auxiliary layers.
    for (float h : {0.2f, 0.4f, 0.6f})
        task->m_Layers.push_back(MakeLayer(h, {MakePath({{5, 0, h, 1, 30, 0}, {10, 0, h, 1, 30, 0}})}));
    CPrintJob job;
    const std::string text = Generate(job, *task, TestPrinter());
    EXPECT_EQ(2, job.m_nNozzle);
    // One switch for each of the three heights.
    EXPECT_EQ(3, job.m_nSwitchCount);
    // Three model paths plus, per height, the auxiliary layer of nozzle 1 then nozzle 0.
    EXPECT_EQ(3 + 3 * 2, Count(text, ";------------\n"));
    EXPECT_EQ(3, Count(text, "SET 90 1\n"));
}

TEST(GenLayersMultiNozzle, LayerOnAMissingNozzlePrintsWithTheFirst) {
    auto task = MakeTask();
    task->m_TaskInfo.m_nFlags = 2 << 20;
    task->m_AuxLayers.push_back(AuxLayer(0));
    task->m_AuxLayers.push_back(AuxLayer(1));
    auto layer = MakeLayer(0.2f, {MakePath({{5, 0, 0.2f, 1, 30, 0}, {10, 0, 0.2f, 1, 30, 0}})});
    // Only nozzles 0 and 1 exist. The job neither fails nor drops the layer: it ends on nozzle 0
    // and the path is still in the text.
    layer->m_nNozzleIndex = 7;
    task->m_Layers.push_back(std::move(layer));
    CPrintJob job;
    const std::string text = Generate(job, *task, TestPrinter());
    EXPECT_EQ(0, job.m_nCurNozzle);
    EXPECT_NE(std::string::npos, text.find("G1 X10.00 Y0.00"));
}

TEST(CalcAuxiFeedAndSpeed, ThicknessFollowsTheHeights) {
    auto task = MakeTask(0.2f);
    task->m_PrintParam.m_fRaftLayerThick = 0.3f;
    task->m_PrintParam.m_fRaftSpeed[0] = 11.0f;
    task->m_PrintParam.m_fRaftSpeed[1] = 12.0f;
    CPrintJob job;
    // The raft values and the layer thickness are read from the added task, so it has to be in the
    // job before the calls.
    job.AddTask(task.get());
    float scale = 0, speed = 0;
    // The scale is thickness x 4 x a factor chosen by the first argument. Here 0.3 x 4 x 2 = 2.4.
    job.CalcAuxiFeedAndSpeed(0, 0.3f, scale, speed);
    EXPECT_FLOAT_EQ(0.3f * 4 * 2, scale);
    EXPECT_FLOAT_EQ(11.0f, speed);
    // From 0.3 up to 0.5 leaves a thickness of 0.2, and index 1 has the factor 1.3: 0.2 x 4 x 1.3
    // = 1.04.
    job.CalcAuxiFeedAndSpeed(1, 0.5f, scale, speed);
    EXPECT_NEAR(0.2f * 4 * 1.3f, scale, 1e-5);
    EXPECT_FLOAT_EQ(12.0f, speed);
    // Asking again at the same height still gives a thickness of 0.2, not 0. Index 5 has no extra
    // factor and no raft speed, which comes back as -1.
    job.CalcAuxiFeedAndSpeed(5, 0.5f, scale, speed);
    EXPECT_NEAR(0.2f * 4, scale, 1e-5);
    EXPECT_FLOAT_EQ(-1.0f, speed);
    job.ClearTasks(0);
}

// --- The same job with and without its text ---------------------------------------------

struct JobRun {
    std::vector<ProgCmd> records;
    float time = 0.0f;
    std::vector<float> amounts;
    // Two runs from the same seed that draw a different number of random values are caught by this
    // value, even where their records are not compared.
    int nextRand = 0;
};

// One job over a copy of the task, rand() seeded first; the records, totals and the rand()
// value that follows. `estimateThreads` >= 0 makes it an estimate on that many threads.
JobRun RunJob(const CPathPlan& source, bool withText, int estimateThreads = -1, bool copyAtOnce = false,
              const PrinterInfo& printer = TestPrinter()) {
    // Works on a copy, so that several runs can start from the same unchanged plan. Auxiliary
    // layers are not copied, so a plan that depends on them cannot be compared through this
    // function.
    CPathPlan task;
    task.m_TaskInfo = source.m_TaskInfo;
    task.m_PrintParam = source.m_PrintParam;
    for (const auto& layer : source.m_Layers) {
        auto copy = std::make_unique<CScanLayer>();
        copy->CopyFrom(*layer);
        task.m_Layers.push_back(std::move(copy));
    }
    // Seeded after the copying and directly before the job, so that the draws counted by
    // `nextRand` are those of the job.
    std::srand(61);
    CPrintJob job;
    std::FILE* text = withText ? std::tmpfile() : nullptr;
    job.m_pTextFile = text;
    if (estimateThreads >= 0) job.SetEstimateOnly(estimateThreads);
    job.m_bCopyPathsAtOnce = copyAtOnce;
    job.AddTask(&task);
    EXPECT_EQ(1, job.CreatePrintJob(printer));
    job.ClearTasks(0);
    if (text != nullptr) std::fclose(text);
    JobRun run;
    // The job ends with this function, so its records are copied out.
    run.records.assign(job.m_ProgBuffer.GetList()->begin(), job.m_ProgBuffer.GetList()->end());
    run.time = job.m_JobInfo.m_fPrintTime;
    run.amounts = job.m_JobInfo.m_MaterialAmounts;
    run.nextRand = std::rand();
    return run;
}

// Paths of every kind of line: travels short and long, climbs, burst resynchronising, an
// offset nozzle, numbers on the halves of their last decimal (0.125, 0.00005), small
// negatives that print as -0.00, numbers too large for the shortcut, and one that reads back
// as the mark of a word not given.
std::unique_ptr<CPathPlan> VariedTask() {
    auto task = MakeTask();
    // 0.125 is exact in binary, so x 0 plus this offset lies precisely on the half of the second
    // decimal, where both ways of making the number have to round alike.
    task->m_TaskInfo.m_NozzleOffsets[0].m_fOffset[0] = 0.125f;
    std::vector<TaskPoint> wave;
    // After point 200 the wave climbs from 0.2 to 0.4 in the middle of the path, which forces a
    // move with Z among the plain XY ones.
    for (int i = 0; i < 400; ++i)
        wave.push_back({i * 0.0625f, std::sin(i * 0.3f) * 7.3f, 0.2f + (i > 200 ? 0.2f : 0.0f),
                        0.03125f + (i % 7) * 0.00005f, 30, 0});
    TaskPath fill = MakePath(wave, 18.0f, 0x4);
    TaskPath support = MakePath({{-0.001f, -0.004f, 0.2f, -0.00005f, 30, 0},
                                 {12.345f, 0.125f, 0.2f, 0.375f, 30, 0},
                                 {12.345f, 9.995f, 0.2f, 1.00005f, 30, 0},
                                 {3e11f, 1.0f, 0.2f, 2.0f, 30, 0},
                                 {-0.0f, 4.0f, 0.2f, 0.5f, 30, 0},
                                 {3.0f, kNotGiven, 0.2f, 0.25f, 30, 0},
                                 {2.0f, 6.0f, 0.2f, 0.5f, 30, 0}},
                                55.0f, 0x8);
    // The second material makes both amounts nonzero, so a length booked to the wrong material
    // shows in the totals.
    support.m_nMaterialIndex = 1;
    TaskPath outline = MakePath({{0.5f, 0.5f, 0.4f, 2.5f, 30, 0},
                                 {20.5f, 0.5f, 0.4f, 1.0f, 30, 0},
                                 {20.5f, 20.5f, 0.4f, 1.0f, 30, 0},
                                 {0.5f, 20.5f, 0.4f, 1.0f, 30, 0},
                                 {0.5f, 0.5f, 0.4f, 1.0f, 30, 0}},
                                25.0f);
    task->m_Layers.push_back(MakeLayer(0.2f, {fill, support}));
    // The fill comes again after an outline at 0.4 although it starts at 0.2, so z also goes down
    // between paths.
    task->m_Layers.push_back(MakeLayer(0.4f, {outline, fill}, 3.0f));
    return task;
}

void ExpectSameRun(const JobRun& expected, const JobRun& got, bool sameRecords) {
    // Compared as bits, which allows no rounding difference and tells 0.0 from -0.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(expected.time), std::bit_cast<std::uint32_t>(got.time));
    ASSERT_EQ(expected.amounts.size(), got.amounts.size());
    for (std::size_t i = 0; i < expected.amounts.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(expected.amounts[i]),
                  std::bit_cast<std::uint32_t>(got.amounts[i]));
    EXPECT_EQ(expected.nextRand, got.nextRand);
    // An estimate does not keep the full program, so against a full job only the totals and the
    // random value can match.
    if (!sameRecords) return;
    ASSERT_EQ(expected.records.size(), got.records.size());
    for (std::size_t i = 0; i < expected.records.size(); ++i)
        ASSERT_EQ(expected.records[i], got.records[i]) << i;
}

TEST(GenerateProgram, WithoutTextFileTheRecordsAreThoseOfTheText) {
    const auto task = VariedTask();
    const JobRun text = RunJob(*task, true);
    // The wave alone has 400 points, so a job that dropped its paths would fail here instead of
    // matching another empty one.
    EXPECT_GT(text.records.size(), 400u);
    ExpectSameRun(text, RunJob(*task, false), true);
}

// A layer's opening as its lines give it and as it is put without them: layer numbers on each
// side of the platform's warm-up steps, heights whose bits are negative, platform words
// that are negative, fractional or too large for a float to hold to the degree.
struct LayerStartCase {
    int layer;
    float height;
    float platform;  // word 2
    float warmUp;    // word 3
};

class LayerStartRecords : public ::testing::TestWithParam<LayerStartCase> {};

TEST_P(LayerStartRecords, AreThoseOfItsLines) {
    const LayerStartCase c = GetParam();
    // Each run gets its own task, job and seed, so the text file is the only difference between
    // the two. The layer opening is called directly, without creating a job.
    auto run = [&c](bool withText) {
        auto task = MakeTask();
        SetParamWord(task->m_PrintParam, 2, c.platform);
        SetParamWord(task->m_PrintParam, 3, c.warmUp);
        CPrintJob job;
        job.AddTask(task.get());
        std::FILE* text = withText ? std::tmpfile() : nullptr;
        job.m_pTextFile = text;
        std::srand(23);
        job.EmitLayerStart(c.layer, c.height);
        const int next = std::rand();
        job.m_pTextFile = nullptr;
        if (text != nullptr) std::fclose(text);
        job.ClearTasks(0);
        std::vector<ProgCmd> records(job.m_ProgBuffer.GetList()->begin(), job.m_ProgBuffer.GetList()->end());
        return std::make_pair(records, next);
    };
    const auto lines = run(true);
    // The count is the same for all cases, on either side of the warm-up steps.
    EXPECT_EQ(7u, lines.first.size());
    // The comparison covers the following rand() value too, so the way without lines must draw
    // exactly as often as the one with them.
    EXPECT_EQ(lines, run(false));
}

// The height -0.25 has its sign bit set, so its bits read as a negative integer. Around 123456792
// neighbouring floats are 8 apart, so single degrees are lost, and 2.5e9 and 4e9 exceed the
// largest 32-bit int, 2147483647. The platform words 55.5 and 4.75 have fractions to cut or round.
INSTANTIATE_TEST_SUITE_P(Layers, LayerStartRecords,
                         ::testing::Values(LayerStartCase{1, 0.2f, 60.0f, 10.0f}, LayerStartCase{2, 0.4f, 55.5f, 4.75f},
                                           LayerStartCase{3, 0.6f, 60.0f, 9.0f}, LayerStartCase{4, 0.8f, -12.5f, 3.0f},
                                           LayerStartCase{1000, -0.25f, 123456792.0f, 7.0f},
                                           LayerStartCase{3, 1e-30f, 2.5e9f, 4e9f}, LayerStartCase{0, 0.0f, 0.0f, 0.0f}));

class EstimateThreads : public ::testing::TestWithParam<int> {};

TEST_P(EstimateThreads, EstimateGivesTheJobTotalsAndLeavesRandWhereTheJobDoes) {
    const auto task = VariedTask();
    const JobRun full = RunJob(*task, true);
    const JobRun estimate = RunJob(*task, false, GetParam());
    ExpectSameRun(full, estimate, false);
    // An estimate keeps less than a quarter of the records, which shows that it does not build the
    // whole program in memory.
    EXPECT_LT(estimate.records.size(), full.records.size() / 4);
}

// Covers both tests of this class, the one after it included: one thread as the simplest case and
// three for work that is shared out.
INSTANTIATE_TEST_SUITE_P(Threads, EstimateThreads, ::testing::Values(1, 3));

// Many layers of long paths, so that the estimate's queue fills and runs batch after batch
// while the next one is made: the paths' lines are made on the pool, each from the position
// the one before left, and the totals still come out as the full job's.
TEST_P(EstimateThreads, BatchAfterBatchGivesTheJobTotals) {
    auto task = MakeTask();
    task->m_TaskInfo.m_NozzleOffsets[0].m_fOffset[1] = -0.375f;
    std::uint32_t seed = 5;
    auto next = [&seed] {
        // The unsigned product wraps by definition, so the sequence is the same on every platform,
        // unlike that of rand(). The shift drops the lowest bits, which repeat after short periods
        // in a generator of this kind.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int layer = 0; layer < 24; ++layer) {
        const float z = 0.2f * static_cast<float>(layer + 1);
        std::vector<TaskPath> paths;
        for (int k = 0; k < 4; ++k) {
            std::vector<TaskPoint> points;
            float x = static_cast<float>(next() % 400) * 0.1f, y = static_cast<float>(next() % 400) * 0.1f;
            for (int i = 0; i < 150; ++i) {
                // Steps down to below the generator's skip distance, now and then a lift.
                x += static_cast<float>(static_cast<int>(next() % 2001) - 1000) * 0.0021f;
                // Steps reach 2.1 along x and 1.7 along y in either direction.
                y += static_cast<float>(static_cast<int>(next() % 2001) - 1000) * 0.0017f;
                const float lift = next() % 50 == 0 ? 0.2f : 0.0f;
                points.push_back({x, y, z + lift, 0.01f + static_cast<float>(next() % 90) * 0.001f, 30, 0});
            }
            // The four paths run at 12, 21, 30 and 39 mm/s, and the last is a fill, so the time
            // rule for resynchronising takes part as well.
            paths.push_back(MakePath(std::move(points), 12.0f + static_cast<float>(k * 9), k == 3 ? 0x4 : 0));
        }
        task->m_Layers.push_back(MakeLayer(z, std::move(paths)));
    }
    const JobRun full = RunJob(*task, true);
    const JobRun estimate = RunJob(*task, false, GetParam());
    ExpectSameRun(full, estimate, false);
    // There are 24 x 4 x 150 = 14400 points, and the job must give more than 12288 records, so the
    // run is known to be long enough to span several batches.
    EXPECT_GT(full.records.size(), 3u * 4096u);
}

// The layer copies take their paths as their heights come, moved by the material's scale and
// the printer's corrections as the copies made at once are; the task's own paths stay put.
TEST(GenerateProgram, PathsTakenAsTheHeightsComeGiveTheJobOfCopiesMadeAtOnce) {
    auto task = VariedTask();
    // A third layer at 0.4 shares the second one's height, so one group has to take the paths of
    // two layers.
    task->m_Layers.push_back(MakeLayer(
        0.4f, {MakePath({{3.0f, 1.0f, 0.4f, 0.5f, 30, 0}, {9.0f, 4.0f, 0.4f, 1.0f, 30, 0}})}, 2.0f));
    for (MaterialRecord& m : task->m_TaskInfo.m_Materials) {
        m.m_fScale[0] = 0.0125f;
        m.m_fScale[1] = -0.004f;
        m.m_fScale[2] = 0.02f;
    }
    PrinterInfo printer = TestPrinter();
    const double corrections[6] = {0.003, -0.002, 0.001, 0.0005, -0.0007, 0.0011};
    std::copy(std::begin(corrections), std::end(corrections), printer.m_dOffsets);
    std::vector<TaskPathList> before;
    // Full copies of the path lists, for the comparison at the end.
    for (const auto& layer : task->m_Layers) before.push_back(layer->m_Paths);
    // -1 makes the full job with its text; 1 and 3 make estimates on that many threads.
    for (const int threads : {-1, 1, 3}) {
        SCOPED_TRACE(threads);
        const JobRun atOnce = RunJob(*task, threads < 0, threads, true, printer);
        const JobRun asTheyCome = RunJob(*task, threads < 0, threads, false, printer);
        // Records are compared even for the estimates, since both runs are of the same kind and
        // must keep the same ones.
        ExpectSameRun(atOnce, asTheyCome, true);
        EXPECT_GT(asTheyCome.records.size(), threads < 0 ? 400u : 0u);
    }
    // RunJob works on copies and so cannot show what happens to the source. This job takes the
    // task itself, and its paths must come out equal to those saved before.
    CPrintJob job;
    job.SetEstimateOnly(2);
    job.AddTask(task.get());
    EXPECT_EQ(1, job.CreatePrintJob(printer));
    job.ClearTasks(0);
    ASSERT_EQ(before.size(), task->m_Layers.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], task->m_Layers[i]->m_Paths) << i;
}

}  // namespace
