// Loading through the load worker: every file kind, placement, the batch's undo group, the
// progress told per file, and batches queued back to back.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/alert.h"
#include "common/file_name_text.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "geometry/slot_pool.h"
#include "model/data_manager.h"
#include "model/reader_test_support.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "platform/page_view.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

namespace fs = std::filesystem;
using zq::test::RunProgram;

// A closed box of 10 x 20 x 30 mm whose corner is at (x0, y0, z0), 12 facets.
std::vector<std::array<float, 9>> Box(float x0, float y0, float z0) {
    // Corners 0 to 3 go round the bottom, 4 to 7 stand above them in the same order.
    const float c[8][3] = {
        {x0, y0, z0},      {x0 + 10, y0, z0},      {x0 + 10, y0 + 20, z0},      {x0, y0 + 20, z0},
        {x0, y0, z0 + 30}, {x0 + 10, y0, z0 + 30}, {x0 + 10, y0 + 20, z0 + 30}, {x0, y0 + 20, z0 + 30}};
    // Each side is two triangles wound so that their normals point outwards; for the bottom, 0-2-1
    // gives a normal along -z. Reversing some of them would leave the box closed but no longer
    // consistently oriented.
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<std::array<float, 9>> triangles;
    for (const auto& t : f) {
        triangles.push_back({c[t[0]][0], c[t[0]][1], c[t[0]][2], c[t[1]][0], c[t[1]][1], c[t[1]][2],
                             c[t[2]][0], c[t[2]][1], c[t[2]][2]});
    }
    return triangles;
}

// Writes the facets as ASCII STL with zero normals, so a reader has to take the orientation from
// the order of the corners. The early-end test cuts this text at its last "endloop", so the
// keywords matter there too.
std::string AsciiStl(const std::vector<std::array<float, 9>>& triangles) {
    std::string text = "solid box\n";
    for (const auto& t : triangles) {
        text += "facet normal 0 0 0\nouter loop\n";
        for (int v = 0; v < 3; ++v) {
            text += "vertex " + std::to_string(t[3 * v]) + " " + std::to_string(t[3 * v + 1]) + " " +
                    std::to_string(t[3 * v + 2]) + "\n";
        }
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid box\n";
}

class ModelLoadTest : public zq::test::ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        // The controller is one object shared by all tests, so models, draw list, undo history and
        // a cancelled state left by an earlier test are cleared here.
        m_controller = ModelController::instance();
        m_controller->InitScene();
        m_controller->DeleteAllModels();
        GLSence::instance()->ClearDrawList();
        m_controller->ClearUndoHistory();
        m_controller->ResumeOperation();
        m_controller->m_autoArrange = true;
        m_controller->SetLoadProgressListener([this](int percent) {
            // Progress may be told from the load worker while the test's thread reads, so both
            // sides take the lock.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_percents.push_back(percent);
        });
    }
    void TearDown() override {
        // The worker is joined first: the listener captures this fixture, and no callback may
        // still be running when it is taken off and the fixture goes away. The models are deleted
        // after that, when no load can add another.
        m_controller->JoinLoadWorker();
        m_controller->SetLoadProgressListener(nullptr);
        m_controller->DeleteAllModels();
        GLSence::instance()->ClearDrawList();
    }

    // Returns a copy made under the lock, so the caller can go through it while further values
    // arrive.
    std::vector<int> Percents() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_percents;
    }

    std::vector<Model*> Models() {
        std::vector<int> ids;
        m_controller->GetModelIdList(ids);
        std::vector<Model*> models;
        for (int id : ids) models.push_back(m_controller->FindModel(id));
        return models;
    }

    ModelController* m_controller = nullptr;
    // Guards m_percents, and in LoadServicesTest the counter and the recent files as well.
    std::mutex m_mutex;
    std::vector<int> m_percents;
};

struct FileKind {
    const char* name;
    const char* file;
    const char* assimpFormat;  // converted from the binary STL by assimp; null: written here
};

class LoadEachKind : public ModelLoadTest, public ::testing::WithParamInterface<FileKind> {};

// The box is written with its corner at (-40, 7, 12), so standing at z = 0 in the middle of the
// plate cannot come from the file's own coordinates.
TEST_P(LoadEachKind, StandsCentredOnThePlateAndUndoRemovesIt) {
    const fs::path stl = Write("box.stl", zq::test::BinaryStl(Box(-40, 7, 12)));
    fs::path path = stl;
    // The two kinds without an assimp format differ in their file name: box.stl uses the binary
    // file as written, box_ascii.stl is written again as text.
    if (std::string(GetParam().file) == "box_ascii.stl") {
        path = Write(GetParam().file, AsciiStl(Box(-40, 7, 12)));
    } else if (GetParam().assimpFormat != nullptr) {
        // A negative result means the program could not be run. A missing tool or an export it
        // does not support skips the case, because neither says anything about the loader.
        if (RunProgram({"assimp", "version"}) < 0) GTEST_SKIP() << "assimp is not installed";
        path = m_root.path() / GetParam().file;
        if (RunProgram({"assimp", "export", stl.string(), path.string(),
                        std::string("-f") + GetParam().assimpFormat}) != 0 ||
            !fs::exists(path)) {
            GTEST_SKIP() << "this assimp cannot export " << GetParam().assimpFormat;
        }
    }
    m_controller->Load3DModel(path.wstring());
    m_controller->JoinLoadWorker();

    // A batch of one file reports once, with the full 100.
    EXPECT_EQ(Percents(), std::vector<int>{100});
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    Model* model = models[0];
    EXPECT_TRUE(model->m_viewData->m_selected) << "a loaded model is selected";
    const CBoundBox3D box = model->GetTransformedBoundBox(nullptr);
    // The volume is stored as three minima followed by three maxima, so the middle in x is the
    // mean of entries 0 and 3, in y of 1 and 4.
    const float* plate = m_controller->m_printVolume;
    EXPECT_NEAR(box.m_ptMin.z, 0.0, 1e-4);
    EXPECT_NEAR((box.m_ptMin.x + box.m_ptMax.x) / 2, (plate[0] + plate[3]) / 2, 1e-3);
    EXPECT_NEAR((box.m_ptMin.y + box.m_ptMax.y) / 2, (plate[1] + plate[4]) / 2, 1e-3);
    EXPECT_NEAR(box.m_ptMax.z - box.m_ptMin.z, 30.0, 1e-3);
    // Beyond the model list, the scene must draw this one model and nothing else.
    EXPECT_EQ(GLSence::instance()->DrawListSnapshot(), std::vector<ViewData*>{model->m_viewData});

    // Loading one file leaves exactly one thing to undo, and undoing it empties both the model
    // list and the draw list.
    ASSERT_TRUE(m_controller->CanUndo());
    m_controller->Undo();
    EXPECT_TRUE(Models().empty());
    EXPECT_TRUE(GLSence::instance()->DrawListSnapshot().empty());
    EXPECT_FALSE(m_controller->CanUndo());
}

// The last argument names the cases. GoogleTest accepts letters, digits and underscores in such
// names, so the text comes from FileKind::name and not from the file name with its dot.
INSTANTIATE_TEST_SUITE_P(Kinds, LoadEachKind,
                         ::testing::Values(FileKind{"BinaryStl", "box.stl", nullptr},
                                           FileKind{"AsciiStl", "box_ascii.stl", nullptr},
                                           FileKind{"Obj", "box.obj", "obj"},
                                           FileKind{"Ply", "box.ply", "ply"},
                                           FileKind{"Off", "box.off", "off"},
                                           FileKind{"ThreeMf", "box.3mf", "3mf"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelLoadTest, BatchIsOneUndoGroupWithThePlacedModelsBefore) {
    const fs::path first = Write("first.stl", zq::test::BinaryStl(Box(0, 0, 0)));
    m_controller->Load3DModel(first.wstring());
    m_controller->JoinLoadWorker();
    ASSERT_EQ(Models().size(), 1u);
    Model* before = Models()[0];
    float placed[16];
    before->m_viewData->GetMatrix(placed);

    // The three files are queued with no join between them, so they belong to one batch; the join
    // before the loop closed the batch of the first file.
    for (const char* name : {"a.stl", "b.stl", "c.stl"}) {
        m_controller->Load3DModel(Write(name, zq::test::BinaryStl(Box(5, 5, 5))).wstring());
    }
    m_controller->JoinLoadWorker();
    ASSERT_EQ(Models().size(), 4u);
    // Move the first model; undoing the batch puts it back where the batch found it.
    float moved[16];
    std::copy(placed, placed + 16, moved);
    // Entry 12 is the translation in x. Setting the matrix directly adds no undo step, so the Undo
    // below still meets the batch.
    moved[12] += 25.0f;
    before->m_viewData->SetMatrix(moved);
    // One call removes all three new models and also puts the older one back to its placement at
    // the start of the batch.
    m_controller->Undo();
    ASSERT_EQ(Models().size(), 1u);
    float restored[16];
    before->m_viewData->GetMatrix(restored);
    EXPECT_FLOAT_EQ(restored[12], placed[12]);
    // Undo restores the placement but not the selection.
    EXPECT_FALSE(before->m_viewData->m_selected) << "the batch cleared the old selection";
}

TEST_F(ModelLoadTest, BatchesQueuedBackToBackLoadEveryFileOnce) {
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(Write("part" + std::to_string(i) + ".stl", zq::test::BinaryStl(Box(i * 3.0f, 0, 0))));
    }
    // Each round loads three files, the third being the round's first file once more: 0, 1, 0,
    // then 2, 3, 2, then 4, 5, 4. Loading the same path again gives another model, so 3 x 3 = 9
    // are expected.
    for (int round = 0; round < 3; ++round) {
        // The second pair arrives while the worker may be closing the first batch.
        m_controller->Load3DModel(files[2 * round].wstring());
        m_controller->JoinLoadWorker();
        m_controller->Load3DModel(files[2 * round + 1].wstring());
        m_controller->Load3DModel(files[2 * round].wstring());
    }
    m_controller->JoinLoadWorker();
    EXPECT_EQ(Models().size(), 9u);
    const std::vector<int> percents = Percents();
    EXPECT_EQ(percents.size(), 9u);
    // The values restart with each batch, so no rising order over the whole list is asked for,
    // just one value per file between 1 and 100.
    for (int p : percents) {
        EXPECT_GT(p, 0);
        EXPECT_LE(p, 100);
    }
    EXPECT_EQ(percents.back(), 100);
    // When the worker has finished, both counters are back at zero; otherwise the next batch would
    // start with the files of the last one in its percentage.
    EXPECT_EQ(m_controller->m_filesQueued.load(), 0);
    EXPECT_EQ(m_controller->m_filesDone.load(), 0);
    EXPECT_EQ(m_controller->GetLoadingProgress(), 0.0);
}

// The missing file is found before anything is queued: no progress value appears, and the test
// sees the message without pumping the main queue.
TEST_F(ModelLoadTest, AMissingFileQueuesNothingAndIsNamedInAMessage) {
    auto dialogs = ScriptedDialogs::Install();
    const std::wstring absent = (m_root.path() / "absent.stl").wstring();
    m_controller->Load3DModel(absent);
    m_controller->JoinLoadWorker();
    // The scripted dialogs are taken out before the checks, so a fatal failure below does not
    // leave them installed for later tests.
    SetDialogService(nullptr);
    EXPECT_TRUE(Percents().empty());
    EXPECT_TRUE(Models().empty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].messageText, TranslateText(L"ERROR"));
    EXPECT_EQ(dialogs->shown[0].informativeText, TranslateText(L"Loading Failed") + L"\n" +
                                                     TranslateText(L"The file does not exist:") + L"\n" +
                                                     absent);
}

TEST_F(ModelLoadTest, AFileThatCannotBeReadIsReportedUnderTheErrorTitle) {
    auto dialogs = ScriptedDialogs::Install();
    // Starts like an ASCII STL and then breaks off into other text, so the file exists and is
    // queued, and the failure comes from reading it.
    const fs::path broken = Write("broken.stl", std::string("solid x\nthis is not a facet\n"));
    m_controller->Load3DModel(broken.wstring());
    // The dialog runs on the main thread while the load worker waits for it.
    EXPECT_TRUE(
        platform::MainQueue::PumpUntil([&] { return !dialogs->shown.empty(); }, std::chrono::seconds(60)));
    // Joined after the dialog was shown: a thread blocked in the join could not run the dialog the
    // worker is waiting for.
    m_controller->JoinLoadWorker();
    SetDialogService(nullptr);
    EXPECT_TRUE(Models().empty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].messageText, TranslateText(L"ERROR"));
    // What failed, why, and which file it was.
    EXPECT_EQ(dialogs->shown[0].informativeText,
              TranslateText(L"Loading Failed") + L"\n" +
                  TranslateText(L"The file is damaged or is not a model file:") + L"\n" + broken.wstring());
}

// A name from an old archive, in Latin-1: "Modèle" with the è as the one byte E8.
TEST_F(ModelLoadTest, ANameThatIsNotUtf8OpensAsTheSystemGaveIt) {
    // The hex escape ends at the "l", which is no hex digit, so it is the single byte E8.
    const fs::path path = Write("Mod\xE8le.stl", zq::test::BinaryStl(Box(0, 0, 0)));
    ASSERT_TRUE(fs::exists(path));
    // That byte is not valid UTF-8, so path.wstring() cannot be relied on here; FileNameToWString
    // has to carry it through.
    m_controller->Load3DModel(FileNameToWString(path.string()));
    m_controller->JoinLoadWorker();
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    // The full name must turn back into the very same bytes, or the file could not be opened
    // again. The short name is for reading and shows U+FFFD in place of the byte.
    EXPECT_EQ(WStringToString(models[0]->m_strFileName), path.string());
    EXPECT_EQ(models[0]->m_strShortName, L"Mod\uFFFDle.stl");
}

TEST_F(ModelLoadTest, ARefusedNameThatIsNotUtf8IsNamedInTheMessage) {
    auto dialogs = ScriptedDialogs::Install();
    const fs::path broken = Write("Cass\xE9.stl", std::string("solid x\nthis is not a facet\n"));
    const fs::path absent = m_root.path() / "Abs\xE9nt.stl";
    // The missing file is reported while it is being queued, the broken one when the worker reads
    // it, so the two messages are expected in this order.
    m_controller->Load3DModel(FileNameToWString(absent.string()));
    m_controller->Load3DModel(FileNameToWString(broken.string()));
    // Waits for both messages, since the worker may need the main thread for the second one.
    EXPECT_TRUE(
        platform::MainQueue::PumpUntil([&] { return dialogs->shown.size() == 2; }, std::chrono::seconds(60)));
    m_controller->JoinLoadWorker();
    SetDialogService(nullptr);
    EXPECT_TRUE(Models().empty());
    ASSERT_EQ(dialogs->shown.size(), 2u);
    const std::wstring folder = StringToWString(m_root.path().string());
    // The message shows the replacement character for the byte, not the form that is used to open
    // the file.
    EXPECT_EQ(dialogs->shown[0].informativeText, TranslateText(L"Loading Failed") + L"\n" +
                                                     TranslateText(L"The file does not exist:") + L"\n" +
                                                     folder + L"/Abs\uFFFDnt.stl");
    EXPECT_EQ(dialogs->shown[1].informativeText,
              TranslateText(L"Loading Failed") + L"\n" +
                  TranslateText(L"The file is damaged or is not a model file:") + L"\n" + folder +
                  L"/Cass\uFFFD.stl");
}

// The program itself under an address-space limit (ulimit -v): this test program runs the
// test below in a child under prlimit.
constexpr char kLimitedChild[] = "ZQ_TEST_ADDRESS_LIMITED_CHILD";
// Passed to --gtest_filter as it stands, so it must match the fixture and test name below; after a
// rename of one alone, the child would run no test.
constexpr char kLimitedTest[] = "ModelLoadTest.UnderAnAddressSpaceLimitInAChild";

// Reads the process's current address space from the VmSize entry, word by word. The kernel gives
// it in units of 1024 bytes, hence the shift by 10: 2048 becomes 2097152. Returns 0 if the entry
// is not found.
std::uint64_t AddressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmSize:" && status >> kib) return kib << 10;
    }
    return 0;
}

// A grid of n x n vertices in the plane z = 0 as 2 (n - 1)^2 triangles.
std::string GridObj(int n) {
    // The vertices go row by row, x fastest, so vertex (x, y) has index y * n + x + 1.
    // GridObj(708) gives 2 x 707 x 707 = 999,698 triangles.
    std::string text;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            // OBJ counts vertices from 1. For n = 3 the first cell has a = 1, b = 2, c = 4 and d =
            // 5, and becomes the triangles 1 2 5 and 1 5 4, which share the diagonal.
            const int a = y * n + x + 1, b = a + 1, c = a + n, d = c + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
            text += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
        }
    }
    return text;
}

TEST(ModelLoadUnderLimit, AModelOpensUnderEightGiBOfAddressSpace) {
    // AddressSanitizer's and ThreadSanitizer's shadow memory alone is far beyond the limit;
    // their builds also have no record pool.
    if (!kSlotPoolActive) GTEST_SKIP() << "sanitizer builds cannot run under an address-space limit";
    zq::test::TempDataRoot root;
    // The path of the running test program itself, so the child is the same build.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string output = (root.path() / "child.txt").string();
    // The child inherits the variable and so knows that it should run; without it the test below
    // skips itself. It is removed again after the child has ended.
    setenv(kLimitedChild, "1", 1);
    // 8589934592 is 8 x 2^30 bytes. prlimit applies the limit to the program it starts, so this
    // process keeps its own.
    const int status = RunProgram(
        {"prlimit", "--as=8589934592", self, std::string("--gtest_filter=") + kLimitedTest}, output.c_str());
    unsetenv(kLimitedChild);
    std::ifstream in(output);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << said;
    // Exit status 0 alone is not enough: a child that skipped its test or matched none would give
    // it too. The line with one passed test shows that the test ran.
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
}

TEST_F(ModelLoadTest, UnderAnAddressSpaceLimitInAChild) {
    if (std::getenv(kLimitedChild) == nullptr) GTEST_SKIP() << "runs in a child of ModelLoadUnderLimit";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    // Makes sure that a limit really is in force, so a lost --as option fails here and does not
    // pass unnoticed.
    ASSERT_NE(limit.rlim_cur, RLIM_INFINITY);
    // First the ordinary case: a small model has to open under the limit the parent set.
    const fs::path box = Write("box.stl", zq::test::BinaryStl(Box(0, 0, 0)));
    m_controller->Load3DModel(box.wstring());
    m_controller->JoinLoadWorker();
    ASSERT_EQ(Models().size(), 1u);

    // A million facets need far more than the room left: the model is refused in words and
    // the program goes on.
    const fs::path grid = Write("grid.obj", GridObj(708));
    auto dialogs = ScriptedDialogs::Install();
    rlimit tight = limit;
    // Leaves 40 MiB above what is in use now. It is set after the grid file is written, because
    // building that text needs memory too. Only the soft limit is lowered, so it can be raised
    // back to the old value without special rights.
    tight.rlim_cur = AddressSpaceBytes() + (std::uint64_t{40} << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    m_controller->Load3DModel(grid.wstring());
    EXPECT_TRUE(
        platform::MainQueue::PumpUntil([&] { return !dialogs->shown.empty(); }, std::chrono::seconds(120)));
    m_controller->JoinLoadWorker();
    // The room is given back before the checks, so that comparing and reporting do not run short
    // of memory themselves.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    SetDialogService(nullptr);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].informativeText,
              TranslateText(L"Loading Failed") + L"\n" +
                  TranslateText(L"There is not enough memory to load the file:") + L"\n" + grid.wstring());
    // The refused model leaves nothing behind: the box from the start is still the one model.
    EXPECT_EQ(Models().size(), 1u);

    // Loading the box again shows that the worker and the controller still work after the failure.
    m_controller->Load3DModel(box.wstring());
    m_controller->JoinLoadWorker();
    EXPECT_EQ(Models().size(), 2u);
}

TEST_F(ModelLoadTest, TooLargeModelsAreNamedUnderTheWarningTitle) {
    auto dialogs = ScriptedDialogs::Install();
    // The list is filled by hand, one name to a line with a closing line break, so no file with
    // millions of facets is needed.
    m_controller->m_tooLargeList = L"statue\nbridge\n";
    m_controller->ShowTooLargeModelsWarning();
    // Showing the warning uses the list up, which is what keeps the second call silent.
    EXPECT_TRUE(m_controller->m_tooLargeList.empty());
    m_controller->ShowTooLargeModelsWarning();  // nothing left to name: no second dialog
    SetDialogService(nullptr);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].messageText, TranslateText(L"warning!"));
    EXPECT_EQ(dialogs->shown[0].informativeText,
              m_controller->GetGraphicText(L"models are too large(more than 4000000) to upload!") +
                  L"\nstatue\nbridge\n");
}

TEST_F(ModelLoadTest, TaskFileBecomesATaskModel) {
    const fs::path task = m_root.path() / "square.tsk";
    ASSERT_TRUE(zq::test::WriteRectangleTask(task, {0.2f, 0.4f}, {0, 0}, 20, 10));
    // Goes through the same call as the mesh files; the test then checks that the result is marked
    // as a print task.
    m_controller->Load3DModel(task.wstring());
    m_controller->JoinLoadWorker();
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0]->m_nKind, kModelPrintTask);
}

}  // namespace

namespace {

// What the load reports to the services above the scene: a count for every file queued and
// a recent-file entry for every file read, none for a file that fails or for an upload.
class LoadServicesTest : public ModelLoadTest {
protected:
    void SetUp() override {
        ModelLoadTest::SetUp();
        ModelController::LoadServices services;
        // The callbacks can come from the worker's thread, so they write under the base's mutex,
        // and Counts and Recent read under it.
        services.countLoad = [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts;
        };
        services.addRecentFile = [this](const std::wstring& path) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recent.push_back(path);
        };
        m_controller->SetLoadServices(std::move(services));
    }
    void TearDown() override {
        // The mode lives in the shared controller and would carry over into the next test.
        m_controller->m_uploadMode = false;
        ModelLoadTest::TearDown();
        // Cleared after the base has joined the worker, because the callbacks capture this fixture
        // and must not be taken away or outlived while a load can still call them.
        m_controller->SetLoadServices({});
    }
    int Counts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts;
    }
    std::vector<std::wstring> Recent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recent;
    }

    int m_counts = 0;
    std::vector<std::wstring> m_recent;
};

TEST_F(LoadServicesTest, EveryFileReadIsCountedAndBecomesARecentFile) {
    const fs::path a = Write("a.stl", zq::test::BinaryStl(Box(0, 0, 0)));
    const fs::path b = Write("b.stl", zq::test::BinaryStl(Box(5, 5, 5)));
    m_controller->Load3DModel(a.wstring());
    m_controller->Load3DModel(b.wstring());
    m_controller->Load3DModel((m_root.path() / "absent.stl").wstring());
    m_controller->JoinLoadWorker();
    EXPECT_EQ(Counts(), 2) << "a missing file is not queued and not counted";
    // The recent files come in the order in which they were queued.
    EXPECT_EQ(Recent(), (std::vector<std::wstring>{a.wstring(), b.wstring()}));
}

TEST_F(LoadServicesTest, AFileThatCannotBeReadIsCountedButNoRecentFile) {
    auto dialogs = ScriptedDialogs::Install();
    const fs::path broken = Write("broken.stl", std::string("solid x\nthis is not a facet\n"));
    m_controller->Load3DModel(broken.wstring());
    EXPECT_TRUE(
        platform::MainQueue::PumpUntil([&] { return !dialogs->shown.empty(); }, std::chrono::seconds(60)));
    m_controller->JoinLoadWorker();
    SetDialogService(nullptr);
    // The count belongs to the queueing, so it stays at 1 although the reading failed; the recent
    // file is added after a successful read.
    EXPECT_EQ(Counts(), 1);
    EXPECT_TRUE(Recent().empty());
}

TEST_F(LoadServicesTest, FilesLoadedForAnUploadAreNoRecentFiles) {
    m_controller->m_uploadMode = true;
    m_controller->Load3DModel(Write("upload.stl", zq::test::BinaryStl(Box(0, 0, 0))).wstring());
    m_controller->JoinLoadWorker();
    EXPECT_EQ(Counts(), 1);
    EXPECT_TRUE(Recent().empty());
}

}  // namespace

// The load as the main page sees it: which file is being read, and a model too large for
// the printer with the scale that brings it inside.
class LoadNoticeTest : public ModelLoadTest {
protected:
    void SetUp() override {
        ModelLoadTest::SetUp();
        // Makes the test's thread the main thread of the queue, so that the Pump calls here run
        // what the worker posts for the page.
        platform::MainQueue::BindCurrentThread();
        platform::SetMainPageView(&m_page);
    }
    void TearDown() override {
        ModelLoadTest::TearDown();
        // The order matters: the base joins the worker, Pump delivers what it had still posted
        // while the page is there, and then the page is unset before m_page is destroyed with the
        // fixture.
        platform::MainQueue::Pump();
        platform::SetMainPageView(nullptr);
    }
    std::vector<std::string> Calls(const std::string& name) {
        // Scripts reach the page through the main queue, so it is emptied before the recorded
        // calls are read.
        platform::MainQueue::Pump();
        std::vector<std::string> out;
        for (const auto& call : m_page.Calls()) {
            // The opening bracket is part of the prefix, so a name that merely begins another
            // function's name does not match it.
            if (call.script.rfind(name + "(", 0) == 0) out.push_back(call.script);
        }
        return out;
    }
    platform::RecordingPageView m_page;
};

// Takes the triangles by value and scales that copy about the origin; the caller's box stays as it
// is.
std::vector<std::array<float, 9>> Scaled(std::vector<std::array<float, 9>> triangles, float factor) {
    for (auto& t : triangles)
        for (float& v : t) v *= factor;
    return triangles;
}

TEST_F(LoadNoticeTest, ThePageHearsWhichFileIsReadAndWhenItIsDone) {
    const std::string bytes = zq::test::BinaryStl(Box(0, 0, 0));
    const fs::path path = Write("small part.stl", bytes);
    m_controller->Load3DModel(path.wstring());
    m_controller->JoinLoadWorker();
    // The page is told the file's size in bytes, so the expected text is built from the bytes
    // written and not from a fixed number.
    const std::string size = std::to_string(bytes.size());
    // Exactly two calls, the start with '1' and the end with '0', both with the same name and
    // size, so the page can match them.
    EXPECT_EQ(Calls("SYNC.modelLoading"),
              (std::vector<std::string>{"SYNC.modelLoading('1','small part.stl','" + size + "');",
                                        "SYNC.modelLoading('0','small part.stl','" + size + "');"}));
    EXPECT_TRUE(Calls("SYNC.modelTooLarge").empty()) << "a 10 x 20 x 30 mm box fits";
    EXPECT_TRUE(Calls("SYNC.modelIncomplete").empty()) << "the file is whole";
}

// A file that ends early gives the model of what it holds, and the page hears what is
// missing: the name, the kind, the whole facets read and the facets announced.
TEST_F(LoadNoticeTest, AFileThatEndsEarlyLoadsAndThePageHearsWhatIsMissing) {
    // Binary: the count says 3004 facets, the file holds the box's 12 and half a record.
    std::string binary = zq::test::BinaryStl(Box(0, 0, 0));
    const std::uint32_t announced = 3004;
    // Binary STL has an 80-byte header followed by the facet count in four bytes, so this replaces
    // the count and leaves the 12 records alone.
    binary.replace(80, 4, reinterpret_cast<const char*>(&announced), 4);
    // A record is 50 bytes long, so 25 more are half of a thirteenth facet, which must not be
    // counted as read.
    binary += std::string(25, '\0');
    // ASCII: the box without its last facet's end and without "endsolid".
    std::string ascii = AsciiStl(Box(20, 0, 0));
    // Cuts from the last "endloop" to the end; the three vertex lines of the twelfth facet stay.
    ascii.erase(ascii.rfind("endloop"));
    // The last two arguments are the whole facets read and the facets announced. ASCII STL
    // announces no number, so 0 stands there, and its 11 leaves out the unclosed facet even though
    // the model keeps it.
    const struct {
        const char* name;
        std::string bytes;
        const char* call;
    } cases[] = {
        {"cut binary.stl", binary, "SYNC.modelIncomplete('cut binary.stl','facets','12','3004');"},
        {"cut ascii.stl", ascii, "SYNC.modelIncomplete('cut ascii.stl','facetCut','11','0');"},
    };
    for (const auto& c : cases) {
        // Each file is checked against its own calls, so those of the one before are removed.
        m_page.Clear();
        m_controller->Load3DModel(Write(c.name, c.bytes).wstring());
        m_controller->JoinLoadWorker();
        EXPECT_EQ(Calls("SYNC.modelIncomplete"), std::vector<std::string>{c.call}) << c.name;
    }
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0]->m_nFacetNum, 12);
    EXPECT_EQ(models[1]->m_nFacetNum, 12) << "the last facet's corners all came";
}

TEST_F(LoadNoticeTest, AModelLargerThanThePrinterIsNamedWithAScaleThatFits) {
    // The 10 x 20 x 30 mm box times 40 gives the 400 x 800 x 1200 expected in the call.
    const fs::path path = Write("tower.stl", zq::test::BinaryStl(Scaled(Box(0, 0, 0), 40)));
    m_controller->Load3DModel(path.wstring());
    m_controller->JoinLoadWorker();
    // The model is still loaded; being too large brings a notice, not a refusal.
    ASSERT_EQ(Models().size(), 1u);
    const std::vector<std::string> calls = Calls("SYNC.modelTooLarge");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("'400 x 800 x 1200'"), std::string::npos) << calls[0];
    // The factor offered, applied, leaves the model inside the build volume in every axis.
    const std::string quoted = calls[0].substr(calls[0].find("','") + 3);
    // Reads the second quoted argument: the text after the first "','" up to the next quote.
    const double factor = std::stod(quoted.substr(0, quoted.find('\'')));
    const float* v = m_controller->m_printVolume;
    EXPECT_GT(factor, 0.1);
    EXPECT_LE(400 * factor, v[3] - v[0]);
    EXPECT_LE(800 * factor, v[4] - v[1]);
    EXPECT_LE(1200 * factor, v[5] - v[2]);
    // The height is the tightest axis here, so the scaled model must use more than 90 % of it; a
    // factor that is merely small would pass the three checks above but not this one.
    EXPECT_GT(1200 * factor, 0.9 * (v[5] - v[2])) << "not scaled down further than needed";
}
