/*
 * Checks whether tasks may be printed on a printer, how they are placed on its plate and how they
 * are joined into a job. MakeTask builds small tasks in memory from a TaskSpec, and Printer()
 * gives a printer that the default spec fits, so a test changes only what it is about. A
 * CTaskComposer is given its printer through SetPrinter before it is asked anything, while the
 * free functions take the printer or its type as an argument. The answers are 0 or a kErr code.
 * Task lists hold raw pointers, so the unique_ptr of each task has to outlive the calls.
 */
#include "toolpath/task_composer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "toolpath/print_job.h"

namespace {

// A square first layer of one closed path from (x0, y0) to (x1, y1) at height z.
std::unique_ptr<CScanLayer> SquareLayer(float x0, float y0, float x1, float y1, float z) {
    auto layer = std::make_unique<CScanLayer>();
    layer->m_fHeight = z;
    TaskPath p;
    p.m_fHeight = z;
    // The fifth point repeats the first, which closes the square.
    p.m_Points = {TaskPoint{x0, y0, z}, TaskPoint{x1, y0, z}, TaskPoint{x1, y1, z}, TaskPoint{x0, y1, z},
                  TaskPoint{x0, y0, z}};
    layer->m_Paths.push_back(p);
    return layer;
}

// The defaults describe a 40 x 40 x 30 mm part that passes the checks against Printer(): same
// nozzle, same first material, 100 g needed.
struct TaskSpec {
    float nozzle = 0.4f;
    int material1 = 3;
    int material2 = 0;  // a second material record when non-zero
    bool twoMaterials = false;
    // Grams, one entry per material record; MakeTask takes 0 for an entry that is not there.
    std::vector<float> amounts = {100.0f};
    std::vector<std::int32_t> models = {};
    std::vector<std::int32_t> firstPrinters = {1};
    float x0 = -20, y0 = -20, x1 = 20, y1 = 20, height = 30;
};

std::unique_ptr<CPathPlan> MakeTask(const TaskSpec& s) {
    auto t = std::make_unique<CPathPlan>();
    TaskInfo& info = t->m_TaskInfo;
    info.m_fNozzleDiameter = s.nozzle;
    MaterialRecord m;
    m.m_nMaterialId = s.material1;
    m.m_nNozzleTemp = 210;
    info.AddMaterial(m, s.amounts.empty() ? 0.0f : s.amounts[0]);
    if (s.material2 != 0) {
        MaterialRecord m2;
        m2.m_nMaterialId = s.material2;
        info.AddMaterial(m2, s.amounts.size() > 1 ? s.amounts[1] : 0.0f);
    }
    // The flag is set independently of the second record, so a task can claim two materials and
    // carry only one.
    if (s.twoMaterials) info.m_nFlags |= kTaskFlagSupportSecondExtruder;
    info.m_PrinterModels = s.models;
    info.m_FirstPrinterList = s.firstPrinters;
    // The bounds go in pairs per axis (x0, x1, y0, y1, bottom, top), not in the corner order of
    // the spec.
    const float b[6] = {s.x0, s.x1, s.y0, s.y1, 0.0f, s.height};
    std::copy(b, b + 6, info.m_fBounds);
    t->m_Layers.push_back(SquareLayer(s.x0, s.y0, s.x1, s.y1, 0.2f));
    // The second layer lies at the full height, so the layers themselves reach as high as the
    // bounds say.
    t->m_Layers.push_back(SquareLayer(s.x0, s.y0, s.x1, s.y1, s.height));
    // The defaults are filled in first; called later, they could overwrite the raft values set
    // below.
    DefaultPrintParams(t->m_PrintParam);
    PrintParamBlock& block = t->m_PrintParam;
    block.m_fRaftLayerThick = 0.3f;
    block.m_fRaftPathWidth = 0.5f;
    const std::int32_t spacing[4] = {4, 4, 2, 2};
    std::copy(spacing, spacing + 4, block.m_nRaftSpacing);
    return t;
}

// The plate is 140 x 140 mm around the origin. What is left of a material is the A value less the
// B value: 0.5 - 0.1 kg = 400 g of the first and 0.5 - 0.45 kg = 50 g of the second. Materials 3
// and 7 are the loaded pair.
PrinterInfo Printer() {
    PrinterInfo p;
    p.m_nSystemType = 10004;
    p.m_dPlateXMin = -70;
    p.m_dPlateXMax = 70;
    p.m_dPlateYMin = -70;
    p.m_dPlateYMax = 70;
    p.m_dNozzleMaxHeight = 100;
    p.m_dNozzleHeight = 120;
    p.m_dNozzleDiameter = 0.4;
    p.m_nMaterialId = 3;
    p.m_nMaterialInfo1 = 7;
    p.m_dCartridge1A = 0.5;  // kg
    p.m_dCartridge1B = 0.1;
    p.m_dCartridge2A = 0.5;
    p.m_dCartridge2B = 0.45;
    return p;
}

struct CanPrintCase {
    const char* name;
    TaskSpec task;
    double printerNozzle;
    int expected;
};

class CanPrintTable : public ::testing::TestWithParam<CanPrintCase> {};

TEST_P(CanPrintTable, AnswersThePrinterCode) {
    const CanPrintCase& c = GetParam();
    CTaskComposer composer;
    PrinterInfo p = Printer();
    p.m_dNozzleDiameter = c.printerNozzle;
    composer.SetPrinter(p);
    auto task = MakeTask(c.task);
    EXPECT_EQ(c.expected, composer.CanPrint({task.get()})) << c.name;
}

// Returns a default spec after one edit, so a table row shows only its difference. The lambdas
// capture nothing, which is what lets them convert to a plain function pointer.
TaskSpec With(void (*edit)(TaskSpec&)) {
    TaskSpec s;
    edit(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanPrintTable,
    ::testing::Values(
        CanPrintCase{"fits", TaskSpec{}, 0.4, 0}, CanPrintCase{"nozzle within 0.01", TaskSpec{}, 0.405, 0},
        CanPrintCase{"wrong nozzle", TaskSpec{}, 0.42, kErrNozzle},
        CanPrintCase{"missing material", With([](TaskSpec& s) { s.material1 = 4; }), 0.4, kErrMaterial},
        CanPrintCase{"second material differs", With([](TaskSpec& s) {
                         // The second record asks for material 8 where the printer has 7.
                         s.twoMaterials = true;
                         s.material2 = 8;
                     }),
                     0.4, kErrSecondMaterial},
        CanPrintCase{"two materials, one record", With([](TaskSpec& s) { s.twoMaterials = true; }), 0.4,
                     kErrSecondMaterial},
        CanPrintCase{"other printer model", With([](TaskSpec& s) { s.models = {10105}; }), 0.4,
                     kErrPrinterModel},
        CanPrintCase{"listed printer model", With([](TaskSpec& s) {
                         // One match anywhere in the list is enough; here it is the second entry.
                         s.models = {10105, 10004};
                     }),
                     0.4, 0},
        CanPrintCase{"400 g of 400 left", With([](TaskSpec& s) { s.amounts = {400.0f}; }), 0.4, 0},
        CanPrintCase{"401 g of 400 left", With([](TaskSpec& s) { s.amounts = {401.0f}; }), 0.4,
                     kErrMaterialShort},
        CanPrintCase{"second material short", With([](TaskSpec& s) {
                         s.twoMaterials = true;
                         s.material2 = 7;
                         // The first amount is well within its 400 g, so the refusal comes from 60
                         // g against the 50 g left of the second.
                         s.amounts = {10.0f, 60.0f};
                     }),
                     0.4, kErrSecondMaterialShort}));

TEST(TaskComposer, TooLargeIsRefusedAndExactWidthIsCentred) {
    CTaskComposer composer;
    composer.SetPrinter(Printer());
    TaskSpec big;
    // 140.5 mm wide on a plate of 140, so no shift can make it fit.
    big.x0 = -70.25f;
    big.x1 = 70.25f;
    auto t1 = MakeTask(big);
    TaskList tasks{t1.get()};
    EXPECT_EQ(kErrBuildVolume, composer.PlaceTask(tasks));

    TaskSpec exact;
    exact.x0 = -60;
    // The centre lies at x = 10, so placing has to shift the task by -10, giving -70 to 70.
    exact.x1 = 80;  // 140 wide, as the plate, but off centre
    auto t2 = MakeTask(exact);
    tasks = {t2.get()};
    EXPECT_EQ(0, composer.PlaceTask(tasks));
    float lo[3], hi[3];
    t2->m_Layers[0]->GetBounds(lo, hi);
    EXPECT_FLOAT_EQ(-70.0f, lo[0]);
    EXPECT_FLOAT_EQ(70.0f, hi[0]);
    // The information bounds stay as they were.
    EXPECT_FLOAT_EQ(-60.0f, t2->m_TaskInfo.m_fBounds[0]);

    // This one lies within the plate and is already centred, so its layers keep their coordinates.
    TaskSpec inside;
    auto t3 = MakeTask(inside);
    tasks = {t3.get()};
    EXPECT_EQ(0, composer.PlaceTask(tasks));
    t3->m_Layers[0]->GetBounds(lo, hi);
    EXPECT_FLOAT_EQ(-20.0f, lo[0]);
}

TEST(TaskComposer, MatchAndMergeChecks) {
    TaskSpec a;
    a.models = {10105};
    a.firstPrinters = {};
    auto t = MakeTask(a);
    PrinterInfo p = Printer();
    p.m_nSystemType = 10105;
    // A match in the model list is enough, even with an empty first printer list.
    EXPECT_EQ(0, IsMatchPrinterOrType({t.get()}, 10105));
    TaskSpec none;
    none.firstPrinters = {};
    auto n = MakeTask(none);
    EXPECT_EQ(kErrPrinterModel, IsMatchPrinterOrType({n.get()}, 10105));
    // Both lists empty still pass the list tests of CanPrint.
    CTaskComposer composer;
    composer.SetPrinter(p);
    EXPECT_EQ(0, composer.CanPrint({n.get()}));

    TaskSpec m1, m2;
    m1.material2 = 0;
    m2.material2 = 7;
    auto a1 = MakeTask(m1), a2 = MakeTask(m2);
    // A second record in only one of the tasks does not prevent merging; the first materials and
    // the nozzles agree.
    EXPECT_EQ(0, CanMergeTask2Job({a1.get(), a2.get()}, Printer()));
    TaskSpec m3;
    m3.material1 = 4;
    auto a3 = MakeTask(m3);
    EXPECT_EQ(kErrMixedMaterials, CanMergeTask2Job({a1.get(), a3.get()}, Printer()));
    TaskSpec m4;
    m4.nozzle = 0.6f;
    auto a4 = MakeTask(m4);
    EXPECT_EQ(kErrMixedNozzles, CanMergeTask2Job({a1.get(), a4.get()}, Printer()));
    EXPECT_EQ(kErrNoTask, CanMergeTask2Job({}, Printer()));
}

TEST(TaskComposer, NetworkPrinterCheck) {
    PrinterInfo p = Printer();
    TaskSpec s;
    auto t = MakeTask(s);
    EXPECT_EQ(0, CanPrintTaskOnPrinter({t.get()}, p, {99999, 99999}));
    // The last argument holds the amounts left in the printer: 50 is less than the 100 needed, and
    // an empty list counts as short too.
    EXPECT_EQ(kErrMaterialShort, CanPrintTaskOnPrinter({t.get()}, p, {50}));
    EXPECT_EQ(kErrMaterialShort, CanPrintTaskOnPrinter({t.get()}, p, {}));
    p.m_dNozzleHeight = 20;  // layers reach 30
    EXPECT_EQ(kErrBuildVolume, CanPrintTaskOnPrinter({t.get()}, p, {99999, 99999}));
    // No nozzle height measured: the refusal says that, not that the model is outside.
    p.m_dNozzleHeight = 0;
    EXPECT_EQ(kErrNozzleHeight, CanPrintTaskOnPrinter({t.get()}, p, {99999, 99999}));
    // Starts again from the full printer, so that the zero nozzle height cannot decide the answer
    // and only the material differs.
    p = Printer();
    p.m_nMaterialId = 9;
    EXPECT_EQ(kErrMaterial, CanPrintTaskOnPrinter({t.get()}, p, {99999}));
}

TEST(TaskComposer, MakeJobEndsWithTheRaftTask) {
    CTaskComposer composer;
    composer.SetPrinter(Printer());
    TaskSpec a, b;
    a.x0 = -30, a.x1 = -10, a.y0 = -10, a.y1 = 10;
    b.x0 = 10, b.x1 = 30, b.y0 = -10, b.y1 = 10;
    auto t1 = MakeTask(a), t2 = MakeTask(b);
    t1->m_TaskInfo.m_fPrintTime = 100;
    t2->m_TaskInfo.m_fPrintTime = 50;
    TaskList tasks{t1.get(), t2.get()};
    CPrintJob job;
    // MakeJob appends the raft task to the list passed in, so two tasks become three.
    ASSERT_EQ(0, composer.MakeJob(tasks, &job));
    ASSERT_EQ(3u, tasks.size());
    // The first two tasks have owners already; the one MakeJob added does not, so it is taken over
    // here to be freed.
    std::unique_ptr<CPathPlan> raft(tasks[2]);
    ASSERT_EQ(3u, job.m_TaskList.size());
    EXPECT_EQ(raft.get(), job.m_TaskList[2]);
    // The sums are those of the two parts alone, 100 + 50 and 100 + 100: the raft task adds
    // neither time nor material.
    EXPECT_FLOAT_EQ(150.0f, job.m_JobInfo.m_fPrintTime);
    EXPECT_FLOAT_EQ(200.0f, job.m_JobInfo.m_MaterialAmounts[0]);
    EXPECT_EQ('R', raft->m_TaskInfo.m_TaskName[0]);
    // Prime line, then the four raft layers.
    ASSERT_EQ(5u, raft->m_Layers.size());
    EXPECT_TRUE(raft->m_Layers[0]->m_nFlags & kLayerFlagRaftTask);
}

TEST(TaskComposer, MakeJobPassesTheFailingCheck) {
    CTaskComposer composer;
    PrinterInfo p = Printer();
    p.m_dNozzleDiameter = 0.6;
    composer.SetPrinter(p);
    auto t = MakeTask(TaskSpec{});
    TaskList tasks{t.get()};
    CPrintJob job;
    EXPECT_EQ(kErrNozzle, composer.MakeJob(tasks, &job));
    // A refused job leaves both the task list and the job as they were, with no raft task added.
    EXPECT_EQ(1u, tasks.size());
    EXPECT_TRUE(job.m_TaskList.empty());
}

}  // namespace
