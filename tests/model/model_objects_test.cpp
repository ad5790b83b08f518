// Scene model basics: ids, display names, observers, the render data's first state, the
// segment solids and the layer preview of a print task.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "geometry/mesh_builders.h"
#include "model/model.h"
#include "model/t_model.h"
#include "platform/main_queue.h"
#include "reader_test_support.h"
#include "toolpath/path_plan.h"

namespace {

// The checks are relative to LastModelId(), because earlier tests may already have used up ids.
// Destroying the first model gives nothing back: with before = 10 the ids run 11, 12, 13, although
// 11 is gone by the time 12 is made. A model made elsewhere between these lines would shift the
// numbers.
TEST(ModelIds, CountUpByOneAlsoAfterADestroyedModel) {
    const std::uint32_t before = LastModelId();
    auto first = std::make_unique<TModel>();
    EXPECT_EQ(first->m_nId, before + 1);
    // The view data carries the same number as a signed int, hence the cast.
    EXPECT_EQ(first->m_viewData->m_id, static_cast<int>(before + 1));
    first.reset();
    TModel second;
    EXPECT_EQ(second.m_nId, before + 2);
    // Copying makes a new model with a fresh id; the source's id is not taken over.
    TModel copy(second);
    EXPECT_EQ(copy.m_nId, before + 3);
}

TEST(ModelIds, AreUniqueWhenModelsAreMadeOnSeveralThreads) {
    constexpr int kThreads = 6, kEach = 40;
    // Sized before the threads start, so each thread appends only to its own inner list and no
    // lock is needed.
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, t] {
            // The temporary model dies at the end of the statement, so ids are drawn while other
            // threads are also destroying models.
            for (int i = 0; i < kEach; ++i) ids[t].push_back(TModel().m_nId);
        });
    for (std::thread& t : threads) t.join();
    std::set<std::uint32_t> all;
    for (const auto& list : ids) all.insert(list.begin(), list.end());
    // A set drops repeats, so a single id handed out twice would leave fewer than 6 * 40 = 240
    // entries.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(ModelState, StartsWithTheDefaultsOfANewSceneModel) {
    TModel m;
    EXPECT_EQ(m.m_nUnit, 1);
    EXPECT_EQ(m.m_nKind, kModelFromFile);
    EXPECT_EQ(m.m_nPrimitiveType, 0);
    EXPECT_EQ(m.m_bIsSurface, 1);
    EXPECT_EQ(m.m_bIsRenderSTL, 0);
    EXPECT_EQ(m.m_bIsRenderAll, 1);
    EXPECT_FLOAT_EQ(m.m_fSupportLayer, 3.0f);
    EXPECT_FLOAT_EQ(m.m_fSupportAngle, 30.0f);
    EXPECT_FLOAT_EQ(m.m_fSupportArea, 3.0f);
    EXPECT_EQ(m.m_pTask, nullptr);
    // The box starts inside out, its minimum far above its maximum, so growing it by min and max
    // with an ordinary point replaces both ends. The literal is 1e20 as a float widened to double,
    // which is why the exact comparison holds.
    EXPECT_EQ(m.m_boundBox.m_ptMin.x, 1.0000000200408773e20);
    EXPECT_EQ(m.m_boundBox.m_ptMax.z, -1.0000000200408773e20);
    EXPECT_DOUBLE_EQ(m.m_pMesh->m_VertexTree.m_dTolerance, 1e-6);
    EXPECT_EQ(m.m_pMesh->m_nSupportLayers, 3);

    const ViewData& v = *m.m_viewData;
    EXPECT_EQ(v.GetDataModelSize(), 0);
    EXPECT_EQ(v.m_selected, 0);
    EXPECT_EQ(v.m_mirrored, 0);
    EXPECT_EQ(v.m_visible, 1);
    EXPECT_EQ(v.m_displayMode, 1);
    EXPECT_EQ(v.m_colour, DefaultModelColour.load());
    EXPECT_EQ(v.m_baseColour, DefaultModelColour.load());
    EXPECT_EQ(v.m_shadeColour, 0xFF333333u);
    EXPECT_EQ(v.m_lineColour, 0xFF191919u);
    EXPECT_FLOAT_EQ(v.m_lineWidth, 1.5f);
    for (int i = 0; i < 16; ++i) {
        // Indexes 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so both matrices must start
        // as the identity.
        const float identity = (i % 5 == 0) ? 1.0f : 0.0f;
        EXPECT_EQ(v.m_matrix[i], identity);
        EXPECT_EQ(v.m_workMatrix[i], identity);
    }
    EXPECT_EQ(v.m_scale[0], 1.0f);
}

// The colour is copied when the model is made: the default is put back before the checks, and the
// model must still show the changed one. Putting it back also matters for later tests, since
// DefaultModelColour is shared by the whole program.
TEST(ModelState, TakesTheDefaultColourInForceWhenItIsMade) {
    const std::uint32_t saved = DefaultModelColour.load();
    DefaultModelColour = 0xFF0000FF;
    TModel m;
    DefaultModelColour = saved;
    EXPECT_EQ(m.m_viewData->m_colour, 0xFF0000FFu);
    EXPECT_EQ(m.m_viewData->m_baseColour, 0xFF0000FFu);
}

// One row of the name table. The file name is listed twice because BuildDisplayNames may rewrite
// m_strFileName itself, as when it appends an extension.
struct NameCase {
    const char* name;
    const wchar_t* file;
    const wchar_t* fileAfter;
    const wchar_t* shortName;
    const wchar_t* displayPath;
};

class DisplayNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DisplayNames, FollowTheFileName) {
    TModel m;
    m.m_strFileName = GetParam().file;
    m.BuildDisplayNames();
    EXPECT_EQ(m.m_strFileName, GetParam().fileAfter);
    EXPECT_EQ(m.m_strShortName, GetParam().shortName);
    EXPECT_EQ(m.m_strDisplayPath, GetParam().displayPath);
}

// A name with no dot after its last slash gets ".zq3"; a dot in a folder does not count. A stem or
// folder longer than 20 characters becomes its first 8, "...." and its last 8, again 20 in all:
// the 21 characters "abcdefghij0123456789X" turn into "abcdefgh....3456789X". The folder's last 8
// include its closing slash. The display path is put together from the parts already cut, and only
// then held against the limit of 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayNames,
    ::testing::Values(
        NameCase{"plain", L"/m/part.stl", L"/m/part.stl", L"part.stl", L"/m/part.stl"},
        NameCase{"no_extension", L"/m/part", L"/m/part.zq3", L"part.zq3", L"/m/part.zq3"},
        NameCase{"dot_in_folder_only", L"/a.d/part", L"/a.d/part.zq3", L"part.zq3", L"/a.d/part.zq3"},
        NameCase{"stem_of_20_kept", L"/m/abcdefghij0123456789.stl", L"/m/abcdefghij0123456789.stl",
                 L"abcdefghij0123456789.stl", L"/m/abcdefghij0123456789.stl"},
        NameCase{"stem_of_21_cut", L"/m/abcdefghij0123456789X.stl", L"/m/abcdefghij0123456789X.stl",
                 L"abcdefgh....3456789X.stl", L"/m/abcdefgh....3456789X.stl"},
        // Folder cut to 20, stem kept: 20 + 16 + 4 = 40 characters stay whole.
        NameCase{"display_of_40_kept", L"/folder-aaaaaaaaaaaaaaaaaa/0123456789abcdef.stl",
                 L"/folder-aaaaaaaaaaaaaaaaaa/0123456789abcdef.stl", L"0123456789abcdef.stl",
                 L"/folder-....aaaaaaa/0123456789abcdef.stl"},
        // 20 + 17 + 4 = 41: the first 30, "...." and the last 8.
        NameCase{"display_of_41_cut", L"/folder-aaaaaaaaaaaaaaaaaa/0123456789abcdefg.stl",
                 L"/folder-aaaaaaaaaaaaaaaaaa/0123456789abcdefg.stl", L"0123456789abcdefg.stl",
                 L"/folder-....aaaaaaa/0123456789....defg.stl"}),
    zq::test::ByName());

TEST(SplitModelPath, GivesFolderWithSlashStemAndDottedExtension) {
    // The drive starts non-empty to show that the call clears it rather than leaving old text in
    // place.
    std::wstring drive = L"x", folder, stem, extension;
    Model::SplitModelPath(L"/a.d/file.tar.gz", drive, folder, stem, extension);
    EXPECT_EQ(drive, L"");
    EXPECT_EQ(folder, L"/a.d/");
    EXPECT_EQ(stem, L"file.tar");
    EXPECT_EQ(extension, L".gz");
    // The same strings are passed again, so the folder and extension of the first call must be
    // emptied here. In the first call the last slash and the last dot decided the split, which
    // left ".tar" in the stem.
    Model::SplitModelPath(L"file", drive, folder, stem, extension);
    EXPECT_EQ(folder, L"");
    EXPECT_EQ(stem, L"file");
    EXPECT_EQ(extension, L"");
}

// Writes its tag and the source's change kind to a log it does not own, so the log must outlive
// it. The downcast is unchecked and holds only because the observer is attached to nothing but
// models.
class RecordingObserver : public Obersever {
public:
    RecordingObserver(std::vector<std::pair<int, int>>* log, int tag) : m_log(log), m_tag(tag) {}
    void Update(Obersverable* source) override {
        m_log->emplace_back(m_tag, static_cast<Model*>(source)->ChangeKind);
    }

private:
    std::vector<std::pair<int, int>>* m_log;
    int m_tag;
};

TEST(Notify, CallsEveryObserverInAttachOrderWithTheChangeKind) {
    std::vector<std::pair<int, int>> log;
    RecordingObserver a(&log, 1), b(&log, 2);
    TModel m;
    // With no observer attached the call does nothing.
    m.Notify();
    EXPECT_TRUE(log.empty());
    // Attached in reverse tag order, so the log shows that calls follow the list and not the tags:
    // each round must give 2 before 1.
    m.m_observers.push_back(&b);
    m.m_observers.push_back(&a);
    m.ChangeKind = kChangeAddedArrange;
    m.Notify();
    m.ChangeKind = kChangeRemoved;
    m.Notify();
    const std::vector<std::pair<int, int>> expected = {{2, 3}, {1, 3}, {2, 1}, {1, 1}};
    EXPECT_EQ(log, expected);
}

// One instance is shared by several threads, so the counter is atomic.
class CountingObserver : public Obersever {
public:
    void Update(Obersverable* source) override {
        if (static_cast<Model*>(source)->ChangeKind == kChangeChanged) m_changed.fetch_add(1);
    }
    std::atomic<int> m_changed{0};
};

// The main thread sits in join and never serves its queue, so the count of 4 * 25 = 100 can be
// reached only if Notify calls the observer directly on the worker. A call put off until later
// would also find the model already destroyed, as each one lives for a single pass.
TEST(Notify, RunsOnTheNotifyingWorkerForModelsOfSeveralThreads) {
    CountingObserver observer;
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&observer] {
            for (int i = 0; i < kEach; ++i) {
                TModel m;
                zq::test::AddUnitCube(*m.m_pMesh);
                m.RefreshBounds();
                m.m_observers.push_back(&observer);
                m.ChangeKind = kChangeChanged;
                m.Notify();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(observer.m_changed.load(), kThreads * kEach);
}

TEST(SegmentSolids, PlaceTheCrossSectionAroundTheSegment) {
    // Along +x with length 2: p = (0, -1, 0).
    const CPoint3D a(1, 2, 3), b(3, 2, 3);
    float quad[12], diamond[24], prism[48];
    float* out = quad;
    Model::SegmentQuad(a, b, 0.5f, 0.4f, &out);
    // The call writes through the pointer but does not advance it; a caller that packs several
    // segments into one buffer has to move it on by itself.
    EXPECT_EQ(out, quad);
    // Two points at a, then two at b, each pair half the width of 0.4 to either side: y = 2 - 0.2
    // and 2 + 0.2. The height of 0.5 has no effect on the flat quad, where z stays 3.
    const float expectedQuad[12] = {1, 1.8f, 3, 1, 2.2f, 3, 3, 1.8f, 3, 3, 2.2f, 3};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(quad[i], expectedQuad[i]) << i;

    out = diamond;
    Model::SegmentDiamond(a, b, 0.5f, 0.4f, &out);
    // Four points around a: half the width sideways (0.2) alternating with half the height up or
    // down (0.25).
    const float expectedDiamond[12] = {1, 1.8f, 3, 1, 2, 3.25f, 1, 2.2f, 3, 1, 2, 2.75f};
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(diamond[i], expectedDiamond[i]) << i;
        // The second ring is the first moved by b - a = (2, 0, 0), so only the x values, at
        // indexes divisible by 3, differ.
        EXPECT_FLOAT_EQ(diamond[12 + i], expectedDiamond[i] + (i % 3 == 0 ? 2.0f : 0.0f)) << i;
    }

    out = prism;
    // Here the height is 0.4 and the width 1.0. The buffer holds two rings of eight points, 2 * 8
    // * 3 = 48 floats, so the ring at b starts at index 24.
    Model::SegmentPrism(a, b, 0.4f, 1.0f, &out);
    // r1 = 0.5 - 0.1 = 0.4, r2 = 0.3; first point a + r1 p + (0, 0, h/4).
    EXPECT_FLOAT_EQ(prism[0], 1.0f);
    EXPECT_FLOAT_EQ(prism[1], 1.6f);
    EXPECT_FLOAT_EQ(prism[2], 3.1f);
    EXPECT_FLOAT_EQ(prism[4], 1.7f);  // second point: r2, h/2
    EXPECT_FLOAT_EQ(prism[5], 3.2f);
    EXPECT_FLOAT_EQ(prism[21 + 1], 1.6f);  // eighth point: r1, -h/4
    EXPECT_FLOAT_EQ(prism[21 + 2], 2.9f);
    EXPECT_FLOAT_EQ(prism[24], 3.0f);  // moved copy
}

// Layer preview fixtures: a task built in memory.
TaskPath MakePath(int kind, std::vector<std::pair<float, int>> xs) {
    TaskPath path;
    path.m_nKind = kind;
    for (auto [x, flag] : xs) {
        TaskPoint p;
        p.x = x;
        // Points differ only in x, so the tests can recognise a point in the vertex list by its x
        // value alone.
        p.y = 1.0f;
        p.nFlag = flag;
        path.m_Points.push_back(p);
    }
    return path;
}

std::unique_ptr<CScanLayer> MakeLayer(float height, std::int32_t flags, std::vector<TaskPath> paths) {
    auto layer = std::make_unique<CScanLayer>();
    layer->m_fHeight = height;
    layer->m_nFlags = flags;
    *layer->GetPaths() = std::move(paths);
    return layer;
}

// A new TModel has neither a data model nor a task, and CreatePathViewData needs both to produce
// records. The fixture supplies them, and each test adds only its layers.
class LayerPreview : public ::testing::Test {
protected:
    void SetUp() override {
        m.m_viewData->m_dataModels.push_back(new DataModel());
        m.m_pTask = new CPathPlan();
    }
    // The layer mode is global, so a test that switches it would otherwise change the result of
    // those that run after it.
    void TearDown() override { RenderLayerMode = kInitialRenderLayerMode; }
    DataModel& part() { return *m.m_viewData->FirstDataModel(); }
    TModel m;
};

// With no data model the call returns without creating one. With a data model but no task it still
// empties the old preview, so records of an earlier task do not stay behind.
TEST(LayerPreviewWithout, RenderPartsDoesNothingAndWithoutTaskOnlyClears) {
    TModel bare;
    bare.CreatePathViewData();
    EXPECT_EQ(bare.m_viewData->GetDataModelSize(), 0);

    bare.m_viewData->m_dataModels.push_back(new DataModel());
    DataModel& r = *bare.m_viewData->FirstDataModel();
    r.m_lineRecords.resize(2);
    r.m_lineBuffers.resize(2);
    r.m_previewCount = 2;
    bare.CreatePathViewData();
    EXPECT_TRUE(r.m_lineRecords.empty());
    EXPECT_TRUE(r.m_lineBuffers.empty());
    EXPECT_EQ(r.m_previewCount, 0);
}

// 0x10000 and 0x10020 agree above the low 16 bits, so the first two layers share one record, which
// takes its flags and height from the later layer. The 0x20000 group has a path without points and
// yields no record, so 0x30000 lands at index 1.
TEST_F(LayerPreview, GroupsLayersByTheUpperFlagBitsAndSkipsEmptyGroups) {
    m.m_pTask->m_Layers.push_back(MakeLayer(0.2f, 0x10000, {MakePath(4, {{0, 0}, {1, 0}})}));
    m.m_pTask->m_Layers.push_back(MakeLayer(0.4f, 0x10020, {MakePath(4, {{2, 0}, {3, 0}, {4, 0}})}));
    m.m_pTask->m_Layers.push_back(MakeLayer(0.6f, 0x20000, {MakePath(4, {})}));
    m.m_pTask->m_Layers.push_back(MakeLayer(0.8f, 0x30000, {MakePath(8, {{5, 0}, {6, 0}})}));
    m.CreatePathViewData();
    ASSERT_EQ(part().m_lineRecords.size(), 2u);
    EXPECT_EQ(part().m_lineBuffers.size(), 2u);
    EXPECT_EQ(part().m_previewCount, 2);
    const LineRecord& first = part().m_lineRecords[0];
    EXPECT_EQ(first.vertices.size(), 15u);  // five points, no closing pair
    EXPECT_EQ(first.segmentCount, 3);       // (2 - 1) + (3 - 1)
    EXPECT_EQ(first.flags, 0x10020);
    EXPECT_FLOAT_EQ(first.vertices[2], 0.4f);  // height of the group's last layer
    EXPECT_FLOAT_EQ(first.lineWidth, 1.0f);
    EXPECT_EQ(first.colours[0], 79);  // kind bit 2
    const LineRecord& second = part().m_lineRecords[1];
    EXPECT_EQ(second.flags, 0x30000);
    EXPECT_EQ(second.colours[0], 224);  // kind bit 3
    EXPECT_FLOAT_EQ(second.vertices[2], 0.8f);
}

// The closing line gets two vertices of its own, S and E, because it has another colour (209
// against 30) than the points it joins. Three points thus give five vertices, and the last index
// pair is 3, 4. Colours, like coordinates, take three entries per vertex, so index 9 belongs to
// vertex 3.
TEST_F(LayerPreview, ClosesAContourFromItsFirstToItsLastPoint) {
    m.m_pTask->m_Layers.push_back(MakeLayer(1.0f, 0, {MakePath(1, {{0, 0}, {1, 0}, {2, 0}})}));
    m.CreatePathViewData();
    ASSERT_EQ(part().m_lineRecords.size(), 1u);
    const LineRecord& r = part().m_lineRecords[0];
    ASSERT_EQ(r.vertices.size(), 3u * 5);
    const std::vector<std::uint32_t> indices = {0, 1, 1, 2, 3, 4};
    EXPECT_EQ(r.indices, indices);
    EXPECT_FLOAT_EQ(r.vertices[9], 0.0f);   // S = first point
    EXPECT_FLOAT_EQ(r.vertices[12], 2.0f);  // E = last point
    EXPECT_EQ(r.colours[9], 209);
    EXPECT_EQ(r.colours[0], 30);
}

TEST_F(LayerPreview, MarkedPointsSplitAContourAndTakeTheirColour) {
    // Points 2 and 3 marked: the change to marked makes E = point 1, the change back makes
    // S = E = point 4.
    m.m_pTask->m_Layers.push_back(
        MakeLayer(1.0f, 0, {MakePath(2, {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 0}, {5, 0}})}));
    m.CreatePathViewData();
    const LineRecord& r = part().m_lineRecords.at(0);
    // Segments 1-2 and 3-4 change the mark and are collapsed.
    const std::vector<std::uint32_t> indices = {0, 1, 1, 1, 2, 3, 3, 3, 4, 5, 6, 7};
    EXPECT_EQ(r.indices, indices);
    EXPECT_EQ(r.colours[6], 79);  // marked point
    EXPECT_EQ(r.colours[0], 56);  // kind bit 1
    EXPECT_FLOAT_EQ(r.vertices[18], 4.0f);
    EXPECT_FLOAT_EQ(r.vertices[21], 4.0f);
}

// The three points are still written, but each of the two segments is collapsed onto its start: 0,
// 0 and 1, 1. Kind 4 is an open path, so no closing pair follows.
TEST_F(LayerPreview, OutlineModeDrawsNoSegmentOfAnOpenPath) {
    RenderLayerMode = kRenderLayerOutline;
    m.m_pTask->m_Layers.push_back(MakeLayer(1.0f, 0, {MakePath(4, {{0, 0}, {1, 0}, {2, 0}})}));
    m.CreatePathViewData();
    const LineRecord& r = part().m_lineRecords.at(0);
    EXPECT_EQ(r.vertices.size(), 9u);
    const std::vector<std::uint32_t> indices = {0, 0, 1, 1};
    EXPECT_EQ(r.indices, indices);
}

TEST_F(LayerPreview, FromAWorkerHandsTheBufferStepToTheMainThread) {
    m.m_pTask->m_Layers.push_back(MakeLayer(1.0f, 0, {MakePath(4, {{0, 0}, {1, 0}})}));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        m.CreatePathViewData();
        done = true;
    });
    // The main thread has to serve its queue before it joins; joining first would leave the buffer
    // step unserved while the worker may be waiting for it.
    EXPECT_TRUE(platform::MainQueue::PumpUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    worker.join();
    // Read only after the join, so the worker can no longer be writing to the model.
    EXPECT_EQ(part().m_previewCount, 1);
}

}  // namespace
