// Saving the selection from the page, the scene call functions 300 to 313 and the printer
// files of the open button, through the dispatcher with a recorded page, scripted panels and
// dialogs and stand-ins for the printer calls.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/page_flags.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "handlers/page_worker.h"
#include "handlers/printer_file_runner.h"
#include "handlers/scene_call_functions.h"
#include "handlers/scene_handlers_save.h"
#include "printer/printer_records.h"
#include "printjob/print_config.h"
#include "scene_test_env.h"
#include "support/mesh_checks.h"
#include "view/overlays/scene_gizmo.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests that start save and repair threads or replace the printer calls. It gives
// each test a folder for its files and puts the process-wide state back afterwards, because the
// controller, the print configuration and the printer calls outlive a single test.
class SceneFilesTest : public SceneHandlersTest {
protected:
    // The base SetUp() goes first since m_root comes from it. The zero pause keeps saves from
    // waiting on the loading popup, and the repair flag is cleared because CPrintConfig is a
    // singleton that may carry it over from the test before.
    void SetUp() override {
        SceneHandlersTest::SetUp();
        SaveLoadingPopupPause() = std::chrono::milliseconds(0);
        m_folder = m_root->path() / "saves";
        fs::create_directories(m_folder);
        CPrintConfig::instance()->SetFixRunning(false);
    }
    // Order matters here. The threads are joined first, as a running save could still write into
    // the folder that is removed below. The printer calls are then replaced because the lambdas of
    // the tests capture locals of a test body that has already ended. The base goes last, while
    // m_root is still needed for nothing else.
    void TearDown() override {
        ModelSaveThread.Join();
        ModelFixThread.Join();
        ModelController::instance()->JoinLoadWorker();
        SetPrinterFileOps({});
        CPrintConfig::instance()->SetFixRunning(false);
        fs::remove_all(m_folder);
        SceneHandlersTest::TearDown();
    }
    // Builds the path and creates nothing, so a name may hold a subfolder that does not exist, as
    // FailedWriteIsAnsweredAsFailure needs.
    std::wstring InFolder(const char* name) { return StringToWString((m_folder / name).string()); }
    // Collects from the dialogs recorded since the test began; nothing is cleared here, so a
    // second call in the same test also returns the earlier texts.
    std::vector<std::wstring> DialogTexts() {
        std::vector<std::wstring> texts;
        for (const auto& shown : m_dialogs->shown) texts.push_back(shown.informativeText);
        return texts;
    }

    // Returns what the test last stored in m_log. A test that searches one log several times
    // stores TakeLog() there first and then asks for copies.
    std::string TakeLogCopy() const { return m_log; }

    fs::path m_folder;
    std::string m_log;
};

// One of the two boxes is selected, and the facet count read back must be that of box a alone,
// which shows that the unselected box stayed out of the file.
TEST_F(SceneFilesTest, SavedFileHoldsTheSelectionAndIsReadBack) {
    TModel* a = AddDrawnBox(100, -100, 20, true);
    AddDrawnBox(150, -100, 20, false);
    // The panel's answer has to be queued before the request is sent, because the scripted panel
    // takes it from this list while the request is handled.
    m_panels->saveAnswers.push_back(InFolder("part.zq3"));
    EXPECT_EQ(Answers("async_save_stl"), std::vector<std::string>{Done()});
    // Joined before the busy flag and the file are looked at, so that the worker has finished with
    // both.
    ModelSaveThread.Join();
    ASSERT_EQ(m_panels->saveRequests.size(), 1u);
    EXPECT_EQ(m_panels->saveRequests[0].allowedFileTypes, std::vector<std::wstring>{L"zq3"});
    EXPECT_EQ(ModelController::instance()->m_savePath, InFolder("part.zq3"));
    EXPECT_FALSE(CPrintConfig::instance()->IsModelSaveBusy());
    // Runs what was queued for the main thread, so that the event that hides the loading popup is
    // recorded before the last event is read.
    platform::MainQueue::Pump();
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back(), "SYNC.hideLoading();");

    TModel read;
    ASSERT_TRUE(read.OpenFile(InFolder("part.zq3")));
    EXPECT_EQ(read.m_nFacetNum, a->m_nFacetNum);
    // The mask drops the top byte and compares the three colour bytes.
    EXPECT_EQ(read.m_viewData->m_baseColour & 0xFFFFFFu, a->m_viewData->m_baseColour & 0xFFFFFFu);
    // No extra matrix is passed, so the box is that of the coordinates in the file. An edge of 20
    // around x = 100 reaches from 90 to 110: the width is 110 - 90 = 20 and the centre (110 + 90)
    // / 2 = 100.
    const CBoundBox3D box = read.GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 20.0, 1e-3);
    // The placement was baked into the file.
    EXPECT_NEAR((box.m_ptMax.x + box.m_ptMin.x) / 2, 100.0, 1e-3);
}

TEST_F(SceneFilesTest, ModelsOfDifferentColoursAreSavedInTheDefaultColour) {
    TModel* a = AddDrawnBox(100, -100, 20, true);
    TModel* b = AddDrawnBox(150, -100, 20, true);
    // The colours are set to red and green, red being the lowest byte. One file carries one colour
    // here, so with two different ones neither is kept and the default colour is expected.
    a->m_viewData->m_baseColour = 0xFF0000FFu;
    b->m_viewData->m_baseColour = 0xFF00FF00u;
    m_panels->saveAnswers.push_back(InFolder("two.zq3"));
    EXPECT_EQ(Answers("async_save_stl"), std::vector<std::string>{Done()});
    TModel read;
    ASSERT_TRUE(read.OpenFile(InFolder("two.zq3")));
    // The sum shows that both boxes went into the one file.
    EXPECT_EQ(read.m_nFacetNum, a->m_nFacetNum + b->m_nFacetNum);
    EXPECT_EQ(read.m_viewData->m_baseColour & 0xFFFFFFu, DefaultModelColour.load() & 0xFFFFFFu);
}

TEST_F(SceneFilesTest, SaveRefusals) {
    AddDrawnBox(100, -100, 20, false);
    // Without a selection the refusal comes with a dialog and before any save panel is opened,
    // hence the empty request list below.
    EXPECT_EQ(Answers("async_save_stl"), std::vector<std::string>{Error()});
    EXPECT_EQ(DialogTexts(), std::vector<std::wstring>{TranslateText(L"No Model Selected")});
    EXPECT_TRUE(m_panels->saveRequests.empty());

    ModelController::instance()->SelectAllModels();
    // An empty optional stands for a panel the user cancelled. That is answered as an error too,
    // but without words: the dialog count stays at the 1 left by the first refusal.
    m_panels->saveAnswers.push_back(std::nullopt);
    EXPECT_EQ(Answers("async_save_stl"), std::vector<std::string>{Error()});
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
}

// A save that cannot write its file is answered as a failure, not as done.
TEST_F(SceneFilesTest, FailedWriteIsAnsweredAsFailure) {
    AddDrawnBox(100, -100, 20, true);
    m_panels->saveAnswers.push_back(InFolder("missing-folder/part.zq3"));
    EXPECT_EQ(Answers("async_save_stl"), std::vector<std::string>{Error()});
    // The save must not create the missing folder on its own to make the path work.
    EXPECT_FALSE(fs::exists(m_folder / "missing-folder"));
}

// Every save has its own joinable thread and its own path and answer.
TEST_F(SceneFilesTest, EachSaveWritesItsOwnFileAndAnswers) {
    TModel* a = AddDrawnBox(100, -100, 20, true);
    TModel* b = AddDrawnBox(150, -100, 20, false);
    m_panels->saveAnswers.push_back(InFolder("one.zq3"));
    m_panels->saveAnswers.push_back(InFolder("two.zq3"));
    EXPECT_EQ(Answers("async_save_stl"), std::vector<std::string>{Done()});
    // The selection changes before ModelSaveThread is joined, so the first save must hold on to
    // its own model and path. The panel answers are used in order: one.zq3 for box a, two.zq3 for
    // box b.
    ModelController::instance()->SelectOnlyModel(static_cast<int>(b->m_nId));
    EXPECT_EQ(Answers("async_save_stl"), std::vector<std::string>{Done()});
    ModelSaveThread.Join();
    // Join() also has to let go of the finished threads, so none are counted afterwards.
    EXPECT_EQ(ModelSaveThread.Count(), 0u);
    TModel one, two;
    ASSERT_TRUE(one.OpenFile(InFolder("one.zq3")));
    ASSERT_TRUE(two.OpenFile(InFolder("two.zq3")));
    EXPECT_EQ(one.m_nFacetNum, a->m_nFacetNum);
    EXPECT_EQ(two.m_nFacetNum, b->m_nFacetNum);
}

TEST_F(SceneFilesTest, MergeJoinsTheSelection) {
    AddDrawnBox(100, -100, 20, true);
    AddDrawnBox(150, -100, 20, true);
    AddDrawnBox(200, -100, 20, false);
    // Two of the three boxes are selected and become one model, while the third stays as it is: 3
    // - 2 + 1 = 2.
    EXPECT_EQ(Call("300"), Done());
    EXPECT_EQ(ModelCount(), 2u);
}

TEST_F(SceneFilesTest, UndoPutsTheTypedMoveBack) {
    TModel* box = AddDrawnBox(100, -100, 20, true);
    float before[16];
    box->m_viewData->GetMatrix(before);
    // Element 12 of the matrix is the x translation. The move adds 15 to it, and call 301 must
    // bring back the value read before.
    EXPECT_EQ(Answer("async_move", Params({{"nAxis", "0"}, {"nMove", "15"}})), Done());
    EXPECT_EQ(Call("301"), Done());
    float after[16];
    box->m_viewData->GetMatrix(after);
    EXPECT_FLOAT_EQ(after[12], before[12]);
}

TEST_F(SceneFilesTest, GizmoModesAndViews) {
    AddDrawnBox(100, -100, 20, true);
    CSceneGizmo* gizmo = GLSence::instance()->Gizmo();
    // Switched on beforehand, so that finding it off after call 310 proves that the call cleared
    // it.
    GLSence::instance()->m_axisHighlight = true;
    EXPECT_EQ(Call("310"), Done());
    EXPECT_TRUE(gizmo->m_rotateMode);
    EXPECT_FALSE(GLSence::instance()->m_axisHighlight);
    EXPECT_EQ(Call("311"), Done());
    EXPECT_TRUE(gizmo->m_moveMode);
    EXPECT_EQ(Call("308"), Done());
    EXPECT_FALSE(gizmo->IsShown());
    EXPECT_EQ(Call("302"), Done());
    EXPECT_EQ(Call("303"), Done());
}

TEST_F(SceneFilesTest, RepairRunsOneAtATime) {
    AddDrawnBox(100, -100, 20, true);
    // Discards what was logged up to here, so that the begin and end marks searched for below
    // belong to this repair.
    TakeLog();
    EXPECT_EQ(Answers("async_call_function", Params({{"ID", "312"}})), std::vector<std::string>{Done()});
    // The flag is read after the join, when the repair's thread can no longer be holding it.
    ModelFixThread.Join();
    EXPECT_FALSE(CPrintConfig::instance()->IsFixRunning());
    const std::string log = TakeLog();
    EXPECT_NE(log.find("async_fixed_begin"), std::string::npos);
    EXPECT_NE(log.find("async_fixed_end"), std::string::npos);
    // While a repair runs a second request stays without answer.
    CPrintConfig::instance()->SetFixRunning(true);
    // "none" is what Call() gives when the page received no reply. The flag set by hand above is
    // cleared again in TearDown().
    EXPECT_EQ(Call("312"), "none");
}

// What the notifications of one model saw: the thread, and how many answers the page had
// received by then.
class NotificationWatch : public Obersever {
public:
    explicit NotificationWatch(const PageEnvironment& page) : m_page(page) {}
    // Sorts each notification by its thread. Calls from other threads are just counted, in an
    // atomic, and return before the vector is touched; the vector therefore belongs to the main
    // thread and needs no lock.
    void Update(Obersverable*) override {
        if (!platform::MainQueue::IsMainThread()) {
            ++offMain;
            return;
        }
        // The number of replies at this moment tells the order: 0 means that the model changed
        // before the page was answered.
        answersBefore.push_back(m_page.ReplyScripts().size());
    }
    std::atomic<int> offMain{0};
    std::vector<size_t> answersBefore;

private:
    const PageEnvironment& m_page;
};

// The repair runs on its request's worker while the main thread keeps reading the model, as
// frames and other requests do; the repaired mesh joins the scene on the main thread before
// the page is answered, so the page's next request finds it.
TEST_F(SceneFilesTest, RepairChangesTheModelOnTheMainThreadBeforeItAnswers) {
    TModel* box = AddDrawnBox(100, -100, 20, true);
    // Flipping turns the box inside out, which makes its signed volume negative, about -8000 for
    // an edge of 20. The view data is rebuilt so that it matches the flipped mesh. The ASSERT
    // below stops the test if there is nothing for the repair to put right.
    box->m_pMesh->FlipFacets();
    box->CreateViewData();
    ASSERT_LT(SignedVolume(*box->m_pMesh), 0.0);
    NotificationWatch watch(*this);
    // The box keeps a plain pointer to a local of this test. It must be taken out again before the
    // test ends, as the box stays in the scene longer than the watch.
    box->m_observers.push_back(&watch);
    m_view.Clear();
    // Send() is used in place of Answers() because the test wants to run the main thread itself
    // while the repair is working.
    Send("async_call_function", Params({{"ID", "312"}}));
    int facets = 0;
    // Pumping lets the changes that the repair hands to the main thread take place. Reading the
    // facet count in between is the point of the loop: a repair that touched this mesh from its
    // worker would collide with the read.
    while (RunningPageWorkers() != 0) {
        platform::MainQueue::Pump();
        facets = box->m_pMesh->GetFacetCount();
    }
    ModelFixThread.Join();
    // Picks up what was queued between the last pump of the loop and the end of the worker.
    platform::MainQueue::Pump();
    box->m_observers.pop_back();
    EXPECT_GT(facets, 0);
    EXPECT_EQ(DecodedReplies(), std::vector<std::string>{Done()});
    EXPECT_EQ(watch.offMain.load(), 0) << "the model was changed on the repair's worker";
    EXPECT_EQ(watch.answersBefore, std::vector<size_t>{0}) << "one change, before the answer";
    // The repaired box has its full volume with a positive sign: 20 * 20 * 20 = 8000.
    EXPECT_NEAR(SignedVolume(*box->m_pMesh), 8000.0, 1e-2);
}

// The printer's answers for one open-button choice.
struct RunnerCase {
    const char* name;
    const char* file;
    // Returned by both status calls, where 0 means that the printer answered. With -3147 the value
    // in status does not count, and the connection error is expected.
    int statusResult;
    // Read for G-code files. In the table 0 and 1 get past this check, while 2 and -1 are refused
    // as printing.
    std::int32_t status;
    std::uint8_t idle;
    // Read for ROM files. The cases with 3 reach the confirmation, the one with 2 is refused.
    std::uint8_t systemState;
    bool wifi;
    int updateResult;
    int answer;  // the confirmation's button: 0 YES, 1 NO
    // The dialogs shown, as translation keys ("" for one the test does not name).
    std::vector<std::wstring> dialogs;
    bool ran;
    bool updated;
    // The answer: done, a refusal in words (its message key) or a printer code.
    const wchar_t* reason = nullptr;
    // Compared when reason is null and this is not 0; with neither set, the answer must be done.
    int code = 0;
};

class PrinterFiles : public SceneFilesTest, public ::testing::WithParamInterface<RunnerCase> {};

TEST_P(PrinterFiles, RunOrUpdateOnlyAfterTheChecksAndTheConfirmation) {
    const RunnerCase& c = GetParam();
    std::atomic<int> runs{0};
    std::atomic<int> updates{0};
    std::string ranPath;
    PrinterFileOps ops;
    ops.statusCode = [&](std::int32_t& status) {
        status = c.status;
        return c.statusResult;
    };
    ops.isIdle = [&](std::uint8_t& idle) {
        idle = c.idle;
        return 0;
    };
    ops.statusBlock = [&](PrinterStatusBlock& block) {
        block.m_nSystemState = c.systemState;
        block.m_nStatusCode = 0;
        return c.statusResult;
    };
    ops.wifiLink = [&] { return c.wifi; };
    ops.updateRom = [&](const std::string&, const std::function<void(int)>& progress) {
        ++updates;
        progress(50);
        return c.updateResult;
    };
    ops.runProgram = [&](const std::string& path, int* progress) {
        ranPath = path;
        // The progress goes through atomic_ref because the monitor may read the same int at this
        // time. The loop then waits for the copy for at most 400 * 5 ms = 2 s; if it returned at
        // once, the run could end before the monitor had seen 42.
        std::atomic_ref<int>(*progress).store(42);
        // The monitor copies the progress while the run goes on.
        for (int i = 0; i < 400 && CPrintConfig::instance()->GetGcodeProgress() != 42; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++runs;
        return 0;
    };
    SetPrinterFileOps(ops);
    // Queued for every case, though it stays unused where a check refuses before the confirmation
    // is shown.
    m_dialogs->answers.push_back({c.answer});
    const std::wstring path = InFolder(c.file);
    m_panels->openAnswers.push_back(std::vector<std::wstring>{path});
    const std::vector<std::string> answers = Answers("async_call_function", Params({{"ID", "309"}}));
    ASSERT_EQ(answers.size(), 1u);
    if (c.reason != nullptr) {
        // A refusal in words carries code 0 and is compared whole; for a printer code the test
        // compares just the part up to the colon.
        EXPECT_EQ(answers[0], "failure 0:{\"result\":{\"Result\":\"ERROR\",\"Reason\":\"" +
                                  WStringToString(TranslateText(c.reason)) + "\"}}");
    } else if (c.code != 0) {
        EXPECT_EQ(answers[0].rfind("failure " + std::to_string(c.code) + ":", 0), 0u) << answers[0];
    } else {
        // This branch also takes the declined cases: a NO at the confirmation is answered as done
        // although nothing ran.
        EXPECT_EQ(answers[0], Done());
    }
    EXPECT_EQ(runs.load(), c.ran ? 1 : 0);
    EXPECT_EQ(updates.load(), c.updated ? 1 : 0);
    if (c.ran) {
        EXPECT_EQ(ranPath, WStringToString(path));
        EXPECT_EQ(CPrintConfig::instance()->GetGcodeProgress(), 42);
        EXPECT_FALSE(CPrintConfig::instance()->IsGcodeRunning());
    }
    const std::vector<std::wstring> shown = DialogTexts();
    ASSERT_EQ(shown.size(), c.dialogs.size());
    // The dialog has to begin with the translated key and may go on, as "Run File" does with the
    // file's name. An empty key counts the dialog without looking at its words.
    for (size_t i = 0; i < shown.size(); ++i)
        if (!c.dialogs[i].empty()) {
            EXPECT_EQ(shown[i].find(TranslateText(c.dialogs[i])), 0u) << i;
        }
    ASSERT_EQ(m_panels->openRequests.size(), 1u);
    EXPECT_EQ(m_panels->openRequests[0].message, L"Select Models");
    EXPECT_TRUE(m_panels->openRequests[0].multipleSelection);
}

// Values stand in the order of the RunnerCase fields. GcodeRuns, for example, has status 1, idle 1
// and button 0: both checks pass, the choice is confirmed and the file runs once, and its ending
// "GCode" shows that case does not matter. GcodeNotIdle has the same status but idle 0 and is
// refused. RomUpdateFails must pass nullptr as reason, since a reason would be compared first and
// the code -3300 never looked at.
const RunnerCase kRunnerCases[] = {
    {"GcodeNoLink",
     "part.gcode",
     -3147,
     0,
     1,
     3,
     false,
     0,
     0,
     {L"ERROR: Printer connection error"},
     false,
     false,
     L"ERROR: Printer connection error"},
    {"GcodeWhilePrinting",
     "part.gcode",
     0,
     2,
     1,
     3,
     false,
     0,
     0,
     {L"ERROR: Task cannot be performed during printing"},
     false,
     false,
     L"ERROR: Task cannot be performed during printing"},
    {"GcodeNegativeStatusCountsAsPrinting",
     "part.gcode",
     0,
     -1,
     1,
     3,
     false,
     0,
     0,
     {L"ERROR: Task cannot be performed during printing"},
     false,
     false,
     L"ERROR: Task cannot be performed during printing"},
    {"GcodeNotIdle",
     "part.gcode",
     0,
     1,
     0,
     3,
     false,
     0,
     0,
     {L""},
     false,
     false,
     L"ERROR: Task cannot be performed during printing"},
    {"GcodeDeclined", "part.gcode", 0, 0, 1, 3, false, 0, 1, {L"Run File"}, false, false},
    {"GcodeRuns", "part.GCode", 0, 1, 1, 3, false, 0, 0, {L"Run File"}, true, false},
    {"RomNoLink",
     "fw.rom",
     -3147,
     0,
     1,
     3,
     false,
     0,
     0,
     {L"ERROR: Printer connection error"},
     false,
     false,
     L"ERROR: Printer connection error"},
    {"RomOverWifi",
     "fw.ROM",
     0,
     0,
     1,
     3,
     true,
     0,
     0,
     {L"ERROR: Can't Update ROM with wifi link"},
     false,
     false,
     L"ERROR: Can't Update ROM with wifi link"},
    {"RomPrinterBusy",
     "fw.rom",
     0,
     0,
     1,
     2,
     false,
     0,
     0,
     {L"ERROR: Please update ROM without initialize printer"},
     false,
     false,
     L"ERROR: Please update ROM without initialize printer"},
    {"RomDeclined",
     "fw.rom",
     0,
     0,
     1,
     3,
     false,
     0,
     1,
     {L"Update the printer with the ROM File"},
     false,
     false},
    {"RomUpdated",
     "fw.rom",
     0,
     0,
     1,
     3,
     false,
     0,
     0,
     {L"Update the printer with the ROM File", L"Update printer ROM success, please power off the printer"},
     false,
     true},
    {"RomUpdateFails",
     "fw.rom",
     0,
     0,
     1,
     3,
     false,
     -3300,
     0,
     {L"Update the printer with the ROM File", L""},
     false,
     true,
     nullptr,
     -3300},
};

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Files, PrinterFiles, ::testing::ValuesIn(kRunnerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The update runs on its worker and tells the page how far it got and how it ended.
struct RomPushCase {
    const char* name;
    // What the update call returns: 0 leads to the 'done' push, another value to 'failed'.
    int result;
    // The last one up to its words.
    std::vector<std::string> pushes;
    // Said in the end's words, when the test names them.
    const wchar_t* words = nullptr;
};

class RomUpdatePushes : public SceneFilesTest, public ::testing::WithParamInterface<RomPushCase> {};

TEST_P(RomUpdatePushes, ProgressThenTheEndInWords) {
    const RomPushCase& c = GetParam();
    std::thread::id updater;
    PrinterFileOps ops;
    // State 3 and no wifi link let the ROM file through its checks, so that button 0 below starts
    // the update.
    ops.statusBlock = [](PrinterStatusBlock& block) {
        block.m_nSystemState = 3;
        block.m_nStatusCode = 0;
        return 0;
    };
    ops.wifiLink = [] { return false; };
    ops.updateRom = [&](const std::string&, const std::function<void(int)>& progress) {
        // Kept to compare with the test's own thread, which plays the main thread here.
        updater = std::this_thread::get_id();
        progress(40);
        progress(80);
        return c.result;
    };
    SetPrinterFileOps(ops);
    m_dialogs->answers.push_back({0});
    m_panels->openAnswers.push_back(std::vector<std::wstring>{InFolder("fw.rom")});
    const std::vector<std::string> answers = Answers("async_call_function", Params({{"ID", "309"}}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(updater, std::this_thread::get_id()) << "the update ran on the main thread";
    std::vector<std::string> pushes;
    for (const std::string& e : Events())
        if (e.rfind("SYNC.romUpdate(", 0) == 0) pushes.push_back(e);
    // The last push is the end: compared up to its words, which must say something.
    ASSERT_EQ(pushes.size(), c.pushes.size()) << ::testing::PrintToString(pushes);
    // Written as i + 1 < size() so that the last push is left out without subtracting from an
    // unsigned size. The last one is compared below by its beginning.
    for (size_t i = 0; i + 1 < pushes.size(); ++i) EXPECT_EQ(pushes[i], c.pushes[i]);
    EXPECT_EQ(pushes.back().rfind(c.pushes.back(), 0), 0u) << pushes.back();
    // The expected text stops just before the words, and an end without words would add the three
    // characters that close the call. More than three therefore means that at least one character
    // was said.
    EXPECT_GT(pushes.back().size(), c.pushes.back().size() + 3) << pushes.back();
    if (c.words != nullptr) {
        EXPECT_NE(pushes.back().find(WStringToString(TranslateText(c.words))), std::string::npos)
            << pushes.back();
    }
}

// Both cases report 0, 40 and 80 while running. Success then jumps to 100, whereas a failure
// repeats 80, the last progress reported, so the page can show where it stopped.
INSTANTIATE_TEST_SUITE_P(
    Files, RomUpdatePushes,
    ::testing::Values(RomPushCase{"Done",
                                  0,
                                  {"SYNC.romUpdate('0','running','');", "SYNC.romUpdate('40','running','');",
                                   "SYNC.romUpdate('80','running','');", "SYNC.romUpdate('100','done','"},
                                  L"Update printer ROM success, please power off the printer"},
                      RomPushCase{"FailedWhereItStopped",
                                  -3300,
                                  {"SYNC.romUpdate('0','running','');", "SYNC.romUpdate('40','running','');",
                                   "SYNC.romUpdate('80','running','');", "SYNC.romUpdate('80','failed','"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneFilesTest, ConfirmationNamesTheFileWithItsExtensionUpperCased) {
    PrinterFileOps ops;
    ops.statusCode = [](std::int32_t& status) {
        status = 0;
        return 0;
    };
    ops.isIdle = [](std::uint8_t& idle) {
        idle = 1;
        return 0;
    };
    SetPrinterFileOps(ops);
    // Button 1 declines. The dialog is all this test wants, so it sets no runProgram.
    m_dialogs->answers.push_back({1});
    m_panels->openAnswers.push_back(std::vector<std::wstring>{InFolder("part.gcode")});
    EXPECT_EQ(Call("309"), Done());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].informativeText,
              TranslateText(L"Run File") + L": part.GCODE?\r\n" +
                  TranslateText(L"Warning: Improperly formatted G-code may damage the printer"));
}

// Every path goes to the model loader, which here finds no such file and says so in the log.
TEST_F(SceneFilesTest, OtherChoicesLoadAsModelsWithoutAnAnswer) {
    // Searches m_log and not the live log, so m_log must be filled after the call whose loads are
    // being checked.
    const auto loaded = [this](const char* name) {
        return TakeLogCopy().find("Load3DModel error,file not found " + WStringToString(InFolder(name))) !=
               std::string::npos;
    };
    // Two G-code files at once are not run on the printer: each goes to the loader. A single
    // part.gco does so too, as its extension is not the one that is run.
    m_panels->openAnswers.push_back(std::vector<std::wstring>{InFolder("a.gcode"), InFolder("b.gcode")});
    // Set to 1 first, so that the 0 read below shows that the open button cleared it.
    PageFocusFlag.store(1);
    TakeLog();
    EXPECT_EQ(Call("309"), "none");
    m_log = TakeLog();
    EXPECT_TRUE(loaded("a.gcode"));
    EXPECT_TRUE(loaded("b.gcode"));
    EXPECT_EQ(PageFocusFlag.load(), 0);
    m_panels->openAnswers.push_back(std::vector<std::wstring>{InFolder("part.gco")});
    EXPECT_EQ(Call("309"), "none");
    m_log = TakeLog();
    EXPECT_TRUE(loaded("part.gco"));
    // A cancelled panel: nothing happens, no answer.
    m_panels->openAnswers.push_back(std::nullopt);
    EXPECT_EQ(Call("309"), "none");
    m_log = TakeLog();
    EXPECT_EQ(m_log.find("Load3DModel"), std::string::npos);
}

}  // namespace
}  // namespace zq::test
