// The exports for the model store: one native file of the selection, the upload package
// (model files and pictures) and the publish files, drawn through an offscreen view.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "model/data_manager.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "support/offscreen_scene.h"
#include "support/scene_models.h"
#include "support/temp_data_root.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"
#include "view/offscreen_view_host.h"

namespace fs = std::filesystem;

namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;

// Each char passes through uint8_t because plain char may be signed, and a byte of 0x80 or more
// would then spread ones over the higher bits. The top byte is widened to 32 unsigned bits before
// its shift, so it does not run into the sign bit of an int. Bytes 36 00 01 00 (hex) give
// 0x00010036, which is 65590. The caller must make sure that at + 3 lies inside the string.
std::uint32_t ReadLE32(const std::string& bytes, size_t at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes as
// they are on every platform.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteTetrahedronStl(const fs::path& path) {
    zq::test::WriteTetrahedronStl(path.string());
}

class UploadExportTest : public zq::test::ScenePageTest {
protected:
    // Asks Mesa's software rasteriser to work without extra threads. It is set once, before the
    // first test makes a view, and the last argument 0 leaves a value from the environment in
    // force.
    static void SetUpTestSuite() { setenv("LP_NUM_THREADS", "0", 0); }

    // The order matters: the base class sets up the controller and scene, and the temporary root
    // must exist before InitSystemTempPath so that the temporary path lies under it. Attaching the
    // offscreen view comes last because it needs both controller and scene.
    void SetUp() override {
        ScenePageTest::SetUp();
        m_root = std::make_unique<zq::test::TempDataRoot>();
        InitSystemTempPath();
        std::string error;
        ASSERT_TRUE(m_offscreen.Attach(m_controller, m_scene, kViewWidth, kViewHeight, &error)) << error;
    }

    // The view is detached while the scene is still set up. The path is worked out again after the
    // root is gone, so that it does not keep pointing into a deleted folder.
    void TearDown() override {
        m_offscreen.Detach(m_controller, m_scene);
        ScenePageTest::TearDown();
        m_root.reset();
        InitSystemTempPath();
    }

    // Gives only the path. The folder is made by the exports and may not exist yet.
    fs::path Upload() const { return fs::path(WStringToString(ModelController::UploadFolder())); }

    // A registered primitive with render data and pick trees, observed by the scene, placed
    // with its lowest corner at (x, y, 0), named as if opened from `file`.
    TModel* AddModel(int type, float x, const std::wstring& file, bool selected) {
        return zq::test::AddObservedPrimitive(*m_controller, *m_scene, type, x, file, selected);
    }

    // The export on a worker thread (as the store runs it) while this thread serves the
    // main queue.
    template <class Work>
    void OnWorker(Work work) {
        zq::test::RunOnWorkerServingMain(work);
    }

    static void ExpectPicture(const fs::path& path) {
        SCOPED_TRACE(path.string());
        ASSERT_TRUE(fs::exists(path));
        const std::string bytes = ReadBytes(path);
        // A BMP starts with a 14-byte file header and a 40-byte info header, 54 bytes in all, so
        // the header reads below stay inside the string.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        const int width = static_cast<int>(ReadLE32(bytes, 18));
        const int height = static_cast<int>(ReadLE32(bytes, 22));
        // The size stored at offset 2 must equal the real length, which catches a file that was
        // cut short.
        EXPECT_EQ(ReadLE32(bytes, 2), bytes.size());
        // OpenCV decodes the file independently, so the header's width and height are confirmed by
        // a second reader.
        const cv::Mat image = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.cols, width);
        EXPECT_EQ(image.rows, height);
        EXPECT_GE(width, 200);
        // The height is read as signed: a negative one would mean rows stored from the top down,
        // which is not accepted here.
        EXPECT_GT(height, 0);
    }

    // The file read back by the landed reader: its facet count and box.
    static void ExpectModelFile(const fs::path& path, int facets, const CBoundBox3D& box) {
        SCOPED_TRACE(path.string());
        ASSERT_TRUE(fs::exists(path));
        TModel read;
        ASSERT_TRUE(read.OpenFile(path.wstring()));
        // The facet count has to match exactly, while the box may differ by 0.01 to allow for
        // rounding on the way through the file. Four of the six box sides are compared.
        EXPECT_EQ(read.m_nFacetNum, facets);
        const CBoundBox3D got = read.GetTransformedBoundBox(nullptr);
        EXPECT_NEAR(got.m_ptMin.x, box.m_ptMin.x, 1e-2);
        EXPECT_NEAR(got.m_ptMax.x, box.m_ptMax.x, 1e-2);
        EXPECT_NEAR(got.m_ptMin.y, box.m_ptMin.y, 1e-2);
        EXPECT_NEAR(got.m_ptMax.z, box.m_ptMax.z, 1e-2);
    }

    static std::set<std::string> FilesIn(const fs::path& folder) {
        std::set<std::string> names;
        // Iterating over a missing folder would throw, so it counts as empty. A test that expects
        // no files therefore passes whether the folder is absent or just empty.
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Held by pointer so that TearDown can delete the root at a chosen moment, before the last
    // InitSystemTempPath.
    std::unique_ptr<zq::test::TempDataRoot> m_root;
    zq::test::OffscreenSceneView m_offscreen;
};

// --- Upload package --------------------------------------------------------------------------

TEST_F(UploadExportTest, ThreeModelsGiveTheirFilesAndPictures) {
    // The first two share the stem "part" but differ in folder and extension, which forces a name
    // clash. The fourth is not selected and must appear in no list.
    TModel* a = AddModel(kPrimitiveCube, 20, L"/models/part.stl", true);
    TModel* b = AddModel(kPrimitiveSphere, 50, L"/other/part.obj", true);
    TModel* c = AddModel(kPrimitiveCylinder, 80, L"/models/gear.3mf", true);
    TModel* unselected = AddModel(kPrimitiveCube, 120, L"/models/left.stl", false);
    m_scene->m_renderMode = 2;
    // Boxes and facet counts are taken before the export, so the files are measured against the
    // scene as it stood before the snapshots enlarged anything.
    const CBoundBox3D boxes[3] = {a->GetTransformedBoundBox(nullptr), b->GetTransformedBoundBox(nullptr),
                                  c->GetTransformedBoundBox(nullptr)};
    const int facets[3] = {a->m_nFacetNum, b->m_nFacetNum, c->m_nFacetNum};
    // With equal counts, a swap of the first two files could go unnoticed.
    ASSERT_NE(facets[0], facets[1]);

    std::vector<std::wstring> views, modelPaths, modelImages;
    std::wstring cover;
    int result = 0;
    // The order is fixed: PrepareUploadPackage draws the pictures and settles each model's name,
    // and the cloning step then writes the model files under those names and returns the lists.
    OnWorker([&] {
        result = m_controller->PrepareUploadPackage(views);
        m_controller->CloneSelectedModelsForExport(modelPaths, modelImages, cover);
    });
    ASSERT_EQ(result, 1);
    const fs::path up = Upload();
    const std::vector<std::wstring> wholeViews = {(up / "wholeview_1.bmp").wstring(),
                                                  (up / "wholeview_2.bmp").wstring(),
                                                  (up / "wholeview_3.bmp").wstring()};
    EXPECT_EQ(views, wholeViews);
    // The cover is the last of the three whole views, not a picture of its own.
    EXPECT_EQ(cover, wholeViews[2]);
    // The second "part" clashes and takes the counter; "gear" does not and keeps its name.
    ASSERT_EQ(modelImages.size(), 9u);
    EXPECT_EQ(modelImages[0], (up / "part_1.bmp").wstring());
    EXPECT_EQ(modelImages[3], (up / "part1_1.bmp").wstring());
    EXPECT_EQ(modelImages[6], (up / "gear_1.bmp").wstring());
    const std::vector<std::wstring> models = {(up / "part.zq3").wstring(), (up / "part1.zq3").wstring(),
                                              (up / "gear.zq3").wstring()};
    EXPECT_EQ(modelPaths, models);

    for (const std::wstring& picture : views) ExpectPicture(picture);
    for (const std::wstring& picture : modelImages) ExpectPicture(picture);
    for (int i = 0; i < 3; ++i) ExpectModelFile(models[i], facets[i], boxes[i]);
    // Three whole views, nine model pictures and three model files make 15. An exact count also
    // shows that no temporary file was left behind.
    EXPECT_EQ(FilesIn(up).size(), 3u + 9u + 3u);

    // The scene is given back: every model visible, the selection and render mode as before.
    EXPECT_TRUE(unselected->m_viewData->m_visible);
    EXPECT_FALSE(unselected->m_viewData->m_selected);
    EXPECT_TRUE(a->m_viewData->m_selected && b->m_viewData->m_selected && c->m_viewData->m_selected);
    EXPECT_EQ(m_scene->m_renderMode, 2);
    EXPECT_TRUE(m_offscreen.view->m_bIsSwap);
    // The snapshots' enlargement was taken back.
    const CBoundBox3D after = a->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(after.m_ptMax.x - after.m_ptMin.x, boxes[0].m_ptMax.x - boxes[0].m_ptMin.x, 1e-3);
}

TEST_F(UploadExportTest, ExistingModelFileInTheFolderIsNeverOverwritten) {
    AddModel(kPrimitiveCube, 20, L"/models/part.stl", true);
    // An export into the folder without clearing it: "part.zq3" is there, no picture is.
    fs::create_directories(Upload());
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the export looks at the folder.
    std::ofstream(Upload() / "part.zq3") << "someone else's file";
    auto state = std::make_unique<UploadSceneState>();
    ASSERT_EQ(m_controller->CollectUploadState(*state), 1);
    std::vector<std::wstring> modelPaths, modelImages;
    std::wstring cover;
    OnWorker([&] {
        // release() hands the state over to the export, so the test must not touch it afterwards.
        // The false keeps what is already in the folder.
        EXPECT_EQ(m_controller->ExportModelsForUpload(state.release(), false), 1);
        m_controller->CloneSelectedModelsForExport(modelPaths, modelImages, cover);
    });
    ASSERT_EQ(modelPaths.size(), 1u);
    EXPECT_EQ(modelPaths[0], (Upload() / "part1.zq3").wstring());
    ASSERT_EQ(modelImages.size(), 3u);
    // The counter goes into the picture names too, although only the model file clashed, so a
    // model and its pictures keep a common stem. In part1_1 the first 1 is the counter and the
    // second the picture's number.
    EXPECT_EQ(modelImages[0], (Upload() / "part1_1.bmp").wstring());
    EXPECT_EQ(ReadBytes(Upload() / "part.zq3"), "someone else's file");
}

TEST_F(UploadExportTest, ModelFileNameClashWithoutPictureClashGetsTheCounterToo) {
    // Two models with different display names but the same file stem.
    TModel* a = AddModel(kPrimitiveCube, 20, L"/a/part.stl", true);
    TModel* b = AddModel(kPrimitiveCube, 50, L"/b/part.stl", true);
    a->m_strShortName = L"first.stl";
    b->m_strShortName = L"second.stl";
    std::vector<std::wstring> views, modelPaths, modelImages;
    std::wstring cover;
    // A failing ASSERT inside the lambda leaves only the lambda. The size check after it is what
    // then stops the test.
    OnWorker([&] {
        ASSERT_EQ(m_controller->PrepareUploadPackage(views), 1);
        m_controller->CloneSelectedModelsForExport(modelPaths, modelImages, cover);
    });
    ASSERT_EQ(modelPaths.size(), 2u);
    // The exact names are left open. One file overwriting the other would show up as two equal
    // paths.
    EXPECT_NE(modelPaths[0], modelPaths[1]);
    EXPECT_TRUE(fs::exists(modelPaths[0]) && fs::exists(modelPaths[1]));
}

TEST_F(UploadExportTest, NothingSelectedGivesNoPackage) {
    AddModel(kPrimitiveCube, 20, L"/models/part.stl", false);
    std::vector<std::wstring> views;
    // The call returns 0 before it makes the folder, so an empty selection leaves nothing on disk.
    EXPECT_EQ(m_controller->PrepareUploadPackage(views), 0);
    EXPECT_TRUE(views.empty());
    EXPECT_FALSE(fs::exists(Upload()));
}

TEST_F(UploadExportTest, FolderThatCannotBeMadeRestoresTheScene) {
    AddModel(kPrimitiveCube, 20, L"/models/part.stl", true);
    // A file where the temporary folder should be: nothing can be made below it.
    const fs::path temp(WStringToString(GetTempFolderPath()));
    fs::remove_all(temp);
    // remove_all may leave no parent to write into, and the blocking file below needs one.
    fs::create_directories(temp.parent_path());
    std::ofstream(temp) << "not a folder";
    ASSERT_TRUE(fs::is_regular_file(temp));
    // Render mode and clip plane are set to values the export has to put back even when it fails
    // early.
    m_scene->m_renderMode = 3;
    m_scene->m_clipPlaneOn = true;
    std::vector<std::wstring> views;
    // Starts at -1 so that the 0 checked below can only come from the call.
    int result = -1;
    OnWorker([&] { result = m_controller->PrepareUploadPackage(views); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_scene->m_renderMode, 3);
    EXPECT_TRUE(m_scene->m_clipPlaneOn);
    // The clip plane was switched on directly in the scene, so the test switches it off itself
    // before it ends.
    m_scene->SetClipPlane(false, 0);
    fs::remove(temp);
}

TEST_F(UploadExportTest, CloneOfAModelThatCannotBeWrittenIsLeftOut) {
    TModel* a = AddModel(kPrimitiveCube, 20, L"/models/part.stl", true);
    AddModel(kPrimitiveCube, 50, L"/models/gear.stl", true);
    std::vector<std::wstring> views, modelPaths, modelImages;
    std::wstring cover;
    OnWorker([&] { ASSERT_EQ(m_controller->PrepareUploadPackage(views), 1); });
    // The first model's recorded path is taken by a folder: its file cannot be written.
    fs::create_directories(Upload() / "part.zq3");
    EXPECT_EQ(
        m_controller->CloneModelForExport((Upload() / "part.zq3").wstring(), static_cast<int>(a->m_nId)), 0);
    // One model that fails does not stop the others: the list holds only the file that was
    // written, and the failed one leaves no empty entry.
    OnWorker([&] { m_controller->CloneSelectedModelsForExport(modelPaths, modelImages, cover); });
    EXPECT_EQ(modelPaths, std::vector<std::wstring>{(Upload() / "gear.zq3").wstring()});
    // No model has this id, so the result is 0 as for a failed write.
    EXPECT_EQ(m_controller->CloneModelForExport(L"/nowhere/x.zq3", 999999), 0);
}

TEST_F(UploadExportTest, CancelledCloningLeavesNoFile) {
    AddModel(kPrimitiveCube, 20, L"/models/part.stl", true);
    std::vector<std::wstring> views, modelPaths, modelImages;
    std::wstring cover;
    OnWorker([&] { ASSERT_EQ(m_controller->PrepareUploadPackage(views), 1); });
    // Files must exist at this point, otherwise the empty folder below would not show that
    // cancelling removes them.
    ASSERT_FALSE(FilesIn(Upload()).empty());
    // The cancel is in place before the worker starts, so the outcome does not depend on timing.
    m_controller->SuspendOperation();
    OnWorker([&] { m_controller->CloneSelectedModelsForExport(modelPaths, modelImages, cover); });
    m_controller->ResumeOperation();
    EXPECT_TRUE(modelPaths.empty());
    EXPECT_TRUE(modelImages.empty());
    EXPECT_TRUE(FilesIn(Upload()).empty());
    EXPECT_FALSE(m_controller->IsCancelled());
}

TEST_F(UploadExportTest, SelectionWithoutWindowRectangleIsDrawnUnscaled) {
    // The camera looks away from the model: its window rectangle is empty (s = 0).
    TModel* a = AddModel(kPrimitiveCube, 20, L"/models/part.stl", true);
    const CBoundBox3D before = a->GetTransformedBoundBox(nullptr);
    // A window height of 0 leaves no rectangle to derive an enlargement from.
    m_scene->m_windowSize[1] = 0;
    OnWorker([&] { m_controller->TakeSelectionSnapshot(1, (Upload() / "x_1.bmp").wstring()); });
    const CBoundBox3D after = a->GetTransformedBoundBox(nullptr);
    // Compared almost exactly, not within 1e-3 as after a normal snapshot, because no scaling and
    // scaling back should have taken place.
    EXPECT_DOUBLE_EQ(after.m_ptMax.x, before.m_ptMax.x);
    // Dividing by an empty rectangle's size would leave an infinity or NaN in the matrix.
    EXPECT_TRUE(std::isfinite(a->m_viewData->m_matrix[0]));
}

// --- One native file -------------------------------------------------------------------------

TEST_F(UploadExportTest, SavedSelectionTakesTheSharedColourOrTheDefault) {
    TModel* a = AddModel(kPrimitiveCube, 20, L"/models/a.stl", true);
    TModel* b = AddModel(kPrimitiveCube, 50, L"/models/b.stl", true);
    const fs::path same = m_root->path() / "same.zq3";
    const fs::path mixed = m_root->path() / "mixed.zq3";
    a->m_viewData->m_baseColour = b->m_viewData->m_baseColour = 0xFF0000FFu;
    // Without a list of ids, the selected models are saved, here both cubes.
    ASSERT_TRUE(m_controller->SaveModelsToFile(same.wstring()));
    b->m_viewData->m_baseColour = 0xFF00FF00u;
    ASSERT_TRUE(m_controller->SaveModelsToFile(mixed.wstring()));
    TModel readSame, readMixed;
    ASSERT_TRUE(readSame.OpenFile(same.wstring()));
    ASSERT_TRUE(readMixed.OpenFile(mixed.wstring()));
    // Two cubes of 12 triangles each, read back as a single model.
    EXPECT_EQ(readSame.m_nFacetNum, 24);
    // The mask leaves out the top byte, so only the three colour bytes are compared.
    EXPECT_EQ(readSame.m_viewData->m_baseColour & 0x00FFFFFFu, 0x000000FFu);
    // The members no longer agree on a colour, so neither of theirs is written and the current
    // default is taken.
    EXPECT_EQ(readMixed.m_viewData->m_baseColour & 0x00FFFFFFu, DefaultModelColour.load() & 0x00FFFFFFu);
    // The members stay registered and on the scene.
    EXPECT_NE(m_controller->FindModel(static_cast<int>(a->m_nId)), nullptr);
    EXPECT_NE(m_controller->FindModel(static_cast<int>(b->m_nId)), nullptr);
}

TEST_F(UploadExportTest, SaveModelsToFileWritesBinaryStlAndReportsFailures) {
    TModel* a = AddModel(kPrimitiveCube, 20, L"/models/a.stl", true);
    const fs::path stl = m_root->path() / "a.stl";
    ASSERT_TRUE(m_controller->SaveModelsToFile({static_cast<int>(a->m_nId)}, stl.wstring(),
                                               ModelFileFormat::kBinaryStl));
    // Binary STL has an 80-byte header, a 4-byte count and 50 bytes for each triangle. A cube's 12
    // triangles give 84 + 600 = 684 bytes.
    EXPECT_EQ(fs::file_size(stl), 84u + 12u * 50u);
    TModel read;
    ASSERT_TRUE(read.OpenFile(stl.wstring()));
    EXPECT_EQ(read.m_nFacetNum, 12);
    // STL has no place for a matrix, so the position at x = 20 must already be in the written
    // vertices.
    EXPECT_NEAR(read.GetTransformedBoundBox(nullptr).m_ptMin.x, 20.0, 1e-3);
    EXPECT_FALSE(m_controller->SaveModelsToFile({static_cast<int>(a->m_nId)}, L"/nonexistent-folder/a.zq3",
                                                ModelFileFormat::kNative));
    // An empty list of ids is reported as a failure and must not leave an empty file behind.
    EXPECT_FALSE(m_controller->SaveModelsToFile({}, (m_root->path() / "none.zq3").wstring(),
                                                ModelFileFormat::kNative));
    EXPECT_FALSE(fs::exists(m_root->path() / "none.zq3"));
}

// --- Publishing ------------------------------------------------------------------------------

TEST_F(UploadExportTest, PublishOfAnStlWritesANativeFileAndAPanorama) {
    const fs::path source = m_root->path() / "tetra.stl";
    WriteTetrahedronStl(source);
    std::wstring panorama, model;
    bool ok = false;
    OnWorker([&] { ok = m_controller->ExportPublishFiles(source.wstring(), panorama, model); });
    ASSERT_TRUE(ok);
    // The published file keeps the source's stem and takes the native extension.
    EXPECT_EQ(model, (Upload() / "tetra.zq3").wstring());
    EXPECT_EQ(panorama, (Upload() / "tetra_panorama.bmp").wstring());
    ExpectPicture(panorama);
    TModel read;
    ASSERT_TRUE(read.OpenFile(model));
    EXPECT_EQ(read.m_nFacetNum, 4);
    // The lock has to be back at 0 after each publish, or the next one would wait for it.
    EXPECT_EQ(m_controller->m_publishLock.load(), 0);
    // The model is not part of the scene.
    EXPECT_TRUE(m_scene->DrawListSnapshot().empty());

    // A second publish of the same file does not overwrite the first.
    std::wstring panorama2, model2;
    OnWorker([&] { ok = m_controller->ExportPublishFiles(source.wstring(), panorama2, model2); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(model2, (Upload() / "tetra1.zq3").wstring());
    // The counter is chosen once for both files, so model and panorama still share the stem
    // tetra1.
    EXPECT_EQ(panorama2, (Upload() / "tetra1_panorama.bmp").wstring());
}

TEST_F(UploadExportTest, PublishOfANativeFileCopiesItUnchanged) {
    // The cube serves only to produce a native source file.
    AddModel(kPrimitiveCube, 20, L"/models/a.stl", true);
    const fs::path native = m_root->path() / "box.zq3";
    ASSERT_TRUE(m_controller->SaveModelsToFile(native.wstring()));
    std::wstring panorama, model;
    bool ok = false;
    OnWorker([&] { ok = m_controller->ExportPublishFiles(native.wstring(), panorama, model); });
    ASSERT_TRUE(ok);
    // Byte equality shows a plain copy. Reading the model and saving it again could change the
    // bytes.
    EXPECT_EQ(ReadBytes(model), ReadBytes(native));
}

// The parameter is the step at which the publish is cancelled.
class PublishCancel : public UploadExportTest, public ::testing::WithParamInterface<int> {};

TEST_P(PublishCancel, LeavesNoLockNoFileAndNoModel) {
    const fs::path source = m_root->path() / "tetra.stl";
    WriteTetrahedronStl(source);
    const int step = GetParam();
    // The export reports each step's number to this observer, which cancels from inside the run.
    // The cancel thus falls at the same point every time, without sleeps or races.
    m_controller->m_publishStepObserver = [this, step](int at) {
        if (at == step) m_controller->SuspendOperation();
    };
    std::wstring panorama, model;
    // Starts as true so that a false can only come from the cancelled publish.
    bool ok = true;
    OnWorker([&] { ok = m_controller->ExportPublishFiles(source.wstring(), panorama, model); });
    m_controller->ResumeOperation();
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_controller->m_publishLock.load(), 0);
    EXPECT_FALSE(m_controller->IsCancelled());
    EXPECT_TRUE(FilesIn(Upload()).empty());
    EXPECT_TRUE(model.empty());
    // The next publish does not wait for a lock left behind.
    m_controller->m_publishStepObserver = nullptr;
    OnWorker([&] { ok = m_controller->ExportPublishFiles(source.wstring(), panorama, model); });
    EXPECT_TRUE(ok);
}

// Cancels at three separate points, so that the clean-up is checked with different amounts of work
// already done.
INSTANTIATE_TEST_SUITE_P(Steps, PublishCancel, ::testing::Values(3, 6, 8));

TEST_F(UploadExportTest, PublishOfAnUnreadableFileReleasesTheLock) {
    const fs::path source = m_root->path() / "broken.stl";
    // The text opens like an ASCII STL but holds no facet, so the failure comes from reading the
    // model and not from a missing file.
    std::ofstream(source) << "solid nothing here";
    std::wstring panorama, model;
    bool ok = true;
    OnWorker([&] { ok = m_controller->ExportPublishFiles(source.wstring(), panorama, model); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_controller->m_publishLock.load(), 0);
    EXPECT_TRUE(FilesIn(Upload()).empty());
}

TEST_F(UploadExportTest, ClearUploadFolderRemovesItsContent) {
    fs::create_directories(Upload());
    std::ofstream(Upload() / "x.bmp") << "x";
    m_controller->ClearUploadFolder();
    // The folder itself goes as well, not only the files in it. The next export has to make it
    // again.
    EXPECT_FALSE(fs::exists(Upload()));
}

TEST_F(UploadExportTest, CopyModelFileToUploadRecordsTheSavePath) {
    TModel* a = AddModel(kPrimitiveCube, 20, L"/models/box.stl", true);
    // The call returns only success or failure; the path it chose is found in m_savePath.
    ASSERT_TRUE(m_controller->CopyModelFileToUpload(static_cast<int>(a->m_nId)));
    EXPECT_EQ(m_controller->m_savePath, (Upload() / "box.zq3").wstring());
    // The same model copied again meets its own first file and takes the counter.
    ASSERT_TRUE(m_controller->CopyModelFileToUpload(static_cast<int>(a->m_nId)));
    EXPECT_EQ(m_controller->m_savePath, (Upload() / "box1.zq3").wstring());
    EXPECT_FALSE(m_controller->CopyModelFileToUpload(999999));
}

}  // namespace

namespace {

// Saving baked models a second time: the members were baked in place by the first save (their
// render data rebuilt from the placed mesh, creases and all), and the second save bakes and
// writes them again. Both files hold the same solids in the same place.
class SaveBakedTwice : public UploadExportTest, public ::testing::WithParamInterface<int> {};

TEST_P(SaveBakedTwice, WritesTheSameModelsAgain) {
    TModel* a = AddModel(GetParam(), 20, L"/models/a.stl", true);
    AddModel(kPrimitiveCylinder, 80, L"/models/b.stl", true);
    float m[16];
    a->m_viewData->GetMatrix(m);
    // The matrix is read first, so only the diagonal changes and the placement is kept: x is
    // halved, y doubled and z grows by half. Three different factors make mixed-up axes show in
    // the box.
    m[0] = 0.5f, m[5] = 2.0f, m[10] = 1.5f;
    a->m_viewData->SetMatrix(m);
    a->m_viewData->m_mirrored = 1;
    const fs::path first = m_root->path() / "first.zq3";
    const fs::path second = m_root->path() / "second.zq3";
    ASSERT_TRUE(m_controller->SaveModelsToFile(first.wstring()));
    // If the first save baked the scale into the mesh but also left it in the matrix, this one
    // would apply it twice: the x width would be a quarter of the original, not half, and the
    // boxes would differ.
    ASSERT_TRUE(m_controller->SaveModelsToFile(second.wstring()));
    TModel readFirst, readSecond;
    ASSERT_TRUE(readFirst.OpenFile(first.wstring()));
    ASSERT_TRUE(readSecond.OpenFile(second.wstring()));
    // Rebuilding the render data from the baked mesh must neither add nor lose triangles.
    EXPECT_EQ(readSecond.m_nFacetNum, readFirst.m_nFacetNum);
    const CBoundBox3D b1 = readFirst.GetTransformedBoundBox(nullptr);
    const CBoundBox3D b2 = readSecond.GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(b2.m_ptMin.x, b1.m_ptMin.x, 1e-3);
    EXPECT_NEAR(b2.m_ptMax.x, b1.m_ptMax.x, 1e-3);
    EXPECT_NEAR(b2.m_ptMin.y, b1.m_ptMin.y, 1e-3);
    EXPECT_NEAR(b2.m_ptMax.y, b1.m_ptMax.y, 1e-3);
    EXPECT_NEAR(b2.m_ptMax.z, b1.m_ptMax.z, 1e-3);
}

// The last argument names each case after its kind value, such as "Kind" followed by the number.
// Test names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SaveBakedTwice,
                         ::testing::Values(kPrimitiveCube, kPrimitiveSphere, kPrimitivePrism, kPrimitiveTorus,
                                           kPrimitiveTube, kPrimitiveStar),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

}  // namespace
