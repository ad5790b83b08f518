/*
 * Checks how a CLayerModel holds, walks and stores its layers, how a single CLayer is read and
 * written as text, binary and scrambled records, and the queue of sliced models. Helpers build
 * layers with known numbers; the model tests add them to a model, move them to a file and compare
 * what the positions hand back. The record tests do without a model: a TempFile holds bytes made
 * by hand or the writer's output. A model stored in a file hands out one buffer layer over and
 * over, so its values are checked or copied before the next step. The queue is global, and its
 * test clears it at both ends.
 */
#include "slicer/layer_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "slicer/sliced_models.h"
#include "slicer_fixtures.h"
#include "support/temp_data_root.h"

namespace {

using namespace slicer_test;

// Makes a layer with one rectangle and a box that is already computed. The caller owns it until a
// model takes it over.
CLayer* LayerAt(double z, double x0 = 0, double y0 = 0, double x1 = 10, double y1 = 10) {
    auto* layer = new CLayer;
    layer->height = z;
    layer->AddLoop(Square(x0, y0, x1, y1));
    layer->CalcBoundBox();
    return layer;
}

// A file opened for update in a temporary folder, closed at the end of the test.
class TempFile {
public:
    // Opens the file for reading and writing, emptied. A failed opening leaves a null pointer, so
    // each test asserts get() before using it.
    explicit TempFile(const char* name) : m_path((m_root.path() / name).string()) {
        m_file = std::fopen(m_path.c_str(), "w+b");
    }
    ~TempFile() {
        // Runs before the members are destroyed, so the file is closed while its folder's object
        // still exists.
        if (m_file != nullptr) std::fclose(m_file);
    }
    // A copy would close the same stream a second time.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    FILE* get() const { return m_file; }
    // Replaces the content and rewinds.
    void Fill(const void* bytes, std::size_t size) {
        // The stream is used for both writing and reading, and C requires a flush or a seek
        // between the two. The last rewind lets the reader start at the first byte.
        std::rewind(m_file);
        std::fwrite(bytes, 1, size, m_file);
        std::fflush(m_file);
        std::rewind(m_file);
    }

private:
    // Declared before m_path, because members are initialised in this order and the path is built
    // from the folder.
    zq::test::TempDataRoot m_root;
    std::string m_path;
    FILE* m_file = nullptr;
};

// Copies the heights out during the walk. An empty model has a null head position and gives an
// empty list.
std::vector<double> Heights(CLayerModel& model) {
    std::vector<double> out;
    CLayerPosition position = model.GetHeadPosition();
    while (position != nullptr) out.push_back(model.GetNextLayer(position)->height);
    return out;
}

TEST(LayerModel, GetLayerIsOneBased) {
    CLayerModel model;
    EXPECT_EQ(model.inMemory, 1);
    EXPECT_EQ(model.version, 100);
    // No layer yet, so even number 1 is out of range. Numbers outside 1 to the layer count give
    // null.
    EXPECT_EQ(model.GetLayer(1), nullptr);
    CLayer* layer = LayerAt(1);
    model.AddLayer(layer);
    EXPECT_EQ(model.GetLayerCount(), 1);
    EXPECT_EQ(model.GetLayer(1), layer);
    EXPECT_EQ(model.GetLayer(0), nullptr);
    EXPECT_EQ(model.GetLayer(2), nullptr);
    EXPECT_EQ(model.GetLayer(-1), nullptr);
}

TEST(LayerModel, BoxGrowsByStoredLayerBoxesAndResetEmptiesIt) {
    CLayerModel model;
    model.AddLayer(LayerAt(5));
    EXPECT_EQ(model.box.m_ptMin.x, 0.0);
    EXPECT_EQ(model.box.m_ptMin.z, 5.0);
    EXPECT_EQ(model.box.m_ptMax.x, 10.0);
    EXPECT_EQ(model.box.m_ptMax.y, 10.0);
    EXPECT_EQ(model.box.m_ptMax.z, 5.0);
    // Its stored box covers x from -3 to 4 and y from 2 to 20, and adding the big square does not
    // change that.
    CLayer* stale = LayerAt(7, -3, 2, 4, 20);
    stale->AddLoop(Square(100, 100, 200, 200));  // box not recomputed: not counted
    model.AddLayerHead(stale);
    EXPECT_EQ(model.box.m_ptMin.x, -3.0);
    EXPECT_EQ(model.box.m_ptMax.y, 20.0);
    // Still the 10 of the first layer; 200 would mean that the model had looked at the loops
    // themselves.
    EXPECT_EQ(model.box.m_ptMax.x, 10.0);
    EXPECT_EQ(model.box.m_ptMax.z, 7.0);
    model.Reset();
    EXPECT_EQ(model.GetLayerCount(), 0);
    EXPECT_EQ(model.GetHeadPosition(), nullptr);
    // An empty box has its minimum at the large value and its maximum at the negative one, so the
    // first layer added replaces both.
    EXPECT_EQ(model.box.m_ptMin.z, kEmptyBoxValue);
    EXPECT_EQ(model.box.m_ptMax.x, -kEmptyBoxValue);
}

TEST(LayerModel, PositionsWalkBothWays) {
    CLayerModel model;
    // Added at the head in falling order, so that the list ends up rising.
    model.AddLayerHead(LayerAt(3));
    model.AddLayerHead(LayerAt(2));
    model.AddLayerHead(LayerAt(1));
    EXPECT_EQ(Heights(model), (std::vector<double>{1, 2, 3}));

    std::vector<double> down;
    CLayerPosition position = model.GetTailPosition();
    while (position != nullptr) down.push_back(model.GetPrevLayer(position)->height);
    EXPECT_EQ(down, (std::vector<double>{3, 2, 1}));

    // A null position means the end of the list for InsertAfter and its start for InsertBefore.
    model.InsertAfter(nullptr, LayerAt(4));
    model.InsertBefore(nullptr, LayerAt(0));
    model.InsertAfter(model.GetHeadPosition(), LayerAt(0.5));
    EXPECT_EQ(Heights(model), (std::vector<double>{0, 0.5, 1, 2, 3, 4}));
    EXPECT_EQ(model.GetLayerAt(model.GetTailPosition())->height, 4.0);

    EXPECT_EQ(model.RemoveHeadLayer(), 0);
    EXPECT_EQ(model.RemoveTailLayer(), 0);
    EXPECT_EQ(Heights(model), (std::vector<double>{0.5, 1, 2, 3}));

    std::unique_ptr<CLayer> replacement(LayerAt(9));
    // SetAt only exchanges the pointer, so the old layer has to be fetched beforehand and freed by
    // the test.
    CLayer* old = model.GetLayer(1);
    model.SetAt(model.GetHeadPosition(), replacement.release());
    delete old;
    CLayer* unlinked = model.GetLayer(1);
    // RemoveAt unlinks the layer without freeing it. It can still be read afterwards, and the test
    // has to delete it.
    model.RemoveAt(model.GetHeadPosition());
    EXPECT_EQ(unlinked->height, 9.0);
    delete unlinked;
    EXPECT_EQ(Heights(model), (std::vector<double>{1, 2, 3}));

    model.DeleteLayers();
    EXPECT_EQ(model.GetLayerCount(), 0);
}

// A layer with a nested contour pair, an open path, two hatch kinds and an empty hatch.
CLayer* RichLayer(double z) {
    auto* layer = new CLayer;
    layer->height = z;
    layer->AddLoop(Square(0, 0, 10, 10));
    layer->AddLoop(Square(2.25, 2.5, 7.75, 8.125));
    // The open path reaches furthest to the right, so the layer's box ends at x = 25. Its type 7
    // tells it apart from the two squares.
    CLoop* open = MakeLoop({{20, 0}, {25, 5.5}}, false);
    open->type = 7;
    layer->AddLoop(open);
    layer->SortLoops(1);
    layer->hatches.AddTail(MakeHatch({{1, 1, 9, 1}, {9, 1.5, 1, 1.5}}, 3));
    layer->hatches.AddTail(MakeHatch({{11, 0, 12, 0.25}}, 1002));
    // A hatch without edges, to show which formats keep it.
    layer->hatches.AddTail(new CHatch);
    layer->CalcBoundBox();
    return layer;
}

// What one format should give back. The tolerance covers the rounding of its numbers, and the name
// becomes part of the test's name.
struct StoreCase {
    const char* name;
    int format;
    double tolerance;
    int hatchCount;  // text records leave empty hatches out
};

class LayerModelFileStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(LayerModelFileStore, LayersReadBackFromTheFile) {
    const StoreCase& c = GetParam();
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "layers.cli").string();
    CLayerModel model;
    model.AddLayer(RichLayer(0.2));
    model.AddLayer(RichLayer(0.4));
    model.AddLayer(RichLayer(0.6));
    // Copied, because the model's own box is compared with it after the layers have moved to the
    // file.
    const CBoundBox3D box = model.box;

    ASSERT_EQ(model.StoreInFile(path.c_str(), c.format), 1);
    EXPECT_EQ(model.inMemory, 0);
    EXPECT_EQ(model.format, c.format);
    EXPECT_EQ(model.GetLayerCount(), 3);
    // The count above still says three, while just one layer object is left in memory, into which
    // layers are read when asked for.
    EXPECT_EQ(model.layers.m_nCount, 1);  // the shared buffer layer
    EXPECT_EQ(model.box.m_ptMax.z, box.m_ptMax.z);
    // Storing works only from memory; a second call is refused even with the same path and format.
    EXPECT_EQ(model.StoreInFile(path.c_str(), c.format), 0);  // already in a file

    // The height 0 does not matter here, since heights are checked apart from the rest; loops and
    // hatches are the same in all three layers.
    std::unique_ptr<CLayer> expected(RichLayer(0));
    CLayerPosition position = model.GetHeadPosition();
    std::vector<double> heights;
    CLayer* buffer = nullptr;
    while (position != nullptr) {
        CLayer* layer = model.GetNextLayer(position);
        ASSERT_NE(layer, nullptr);
        // Each step returns the same object with new contents, so a pointer kept from the step
        // before shows the current layer.
        if (buffer != nullptr) {
            EXPECT_EQ(layer, buffer);
        }
        buffer = layer;
        // Copied at once, as the next step overwrites the buffer layer.
        heights.push_back(layer->height);
        // A layer read back has all its loops at the top level, the inner square too. That is why
        // they are compared with the flat allLoops list of the wanted layer.
        ASSERT_EQ(layer->loops.m_nCount, 3);
        EXPECT_EQ(layer->allLoops.m_nCount, 3);
        auto want = expected->allLoops.m_pNodeHead;
        for (const CLoop* loop : layer->loops) {
            const CLoop* w = want->data;
            EXPECT_EQ(loop->type, w->type);
            EXPECT_EQ(loop->Closed, w->Closed);
            // Open paths are stored with direction 2 in every format.
            EXPECT_EQ(loop->direction, w->Closed ? w->direction : 2);
            const std::vector<Pt> got = Points(*loop);
            const std::vector<Pt> ref = Points(*w);
            ASSERT_EQ(got.size(), ref.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i].first, ref[i].first, c.tolerance);
                EXPECT_NEAR(got[i].second, ref[i].second, c.tolerance);
            }
            want = want->pNext;
        }
        ASSERT_EQ(layer->hatches.m_nCount, c.hatchCount);
        EXPECT_EQ(layer->hatches.GetHead()->type, 3);
        EXPECT_EQ(Edges(*layer->hatches.GetHead()).size(), 2u);
        EXPECT_EQ(layer->hatches.m_pNodeHead->pNext->data->type, 1002);
        // The fourth number of an edge is its end y, here 0.25 of the edge (11, 0) to (12, 0.25).
        EXPECT_NEAR(Edges(*layer->hatches.m_pNodeHead->pNext->data)[0][3], 0.25, c.tolerance);
        EXPECT_NEAR(layer->box.m_ptMax.x, 25.0, c.tolerance);
    }
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_NEAR(heights[0], 0.2, c.tolerance);
    EXPECT_NEAR(heights[2], 0.6, c.tolerance);
    // After the walk has ended, a layer in the middle can still be fetched by number.
    ASSERT_NE(model.GetLayer(2), nullptr);
    EXPECT_NEAR(model.GetLayer(2)->height, 0.4, c.tolerance);
    EXPECT_EQ(model.GetLayer(4), nullptr);

    // Brings the model back to its starting state: empty, in memory and without a stream.
    model.Reset();
    EXPECT_EQ(model.inMemory, 1);
    EXPECT_EQ(model.file, nullptr);
    EXPECT_EQ(model.GetLayerCount(), 0);
}

// Text drops the empty hatch and keeps two; binary and scrambled records keep all three, the empty
// one with a count of 0.
INSTANTIATE_TEST_SUITE_P(Formats, LayerModelFileStore,
                         ::testing::Values(StoreCase{"text", kLayerFileAscii, 0.006, 2},
                                           StoreCase{"binary", kLayerFileBinary, 1e-6, 3},
                                           StoreCase{"scrambled", kLayerFileScrambled, 1e-4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller
// comparing two results has to check that they are not empty.
std::string FileBytes(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

// Layers waiting with packed hatches are written, and stored in a file, as the same layers
// unpacked would be.
TEST_P(LayerModelFileStore, PackedLayersAreWrittenAsUnpackedOnes) {
    const StoreCase& c = GetParam();
    zq::test::TempDataRoot root;
    std::string written[2], stored[2];
    // The first pass writes plain layers, the second packed ones; everything else is the same, so
    // a difference in the files can only come from the packing.
    for (int packed = 0; packed < 2; ++packed) {
        CLayerModel model;
        for (double z : {0.2, 0.4, 0.6}) {
            CLayer* layer = RichLayer(z);
            if (packed != 0) layer->PackHatches();
            model.AddLayer(layer);
        }
        const std::string name = std::to_string(packed);
        const std::string cli = (root.path() / (name + ".cli")).string();
        // The first write unpacks the layers: the store below starts from packed ones again.
        ASSERT_EQ(model.WriteCliFile(cli.c_str(), c.format), 1);
        written[packed] = FileBytes(cli);
        if (packed != 0)
            for (CLayer* layer : model.layers) layer->PackHatches();
        const std::string file = (root.path() / (name + ".layers")).string();
        ASSERT_EQ(model.StoreInFile(file.c_str(), c.format), 1);
        // Makes the model let go of its file, which is then opened again by its path and read in
        // full.
        model.Reset();
        stored[packed] = FileBytes(file);
    }
    // Without this, two files that could not be read would count as equal.
    EXPECT_FALSE(written[0].empty());
    EXPECT_EQ(written[0], written[1]);
    EXPECT_FALSE(stored[0].empty());
    EXPECT_EQ(stored[0], stored[1]);
}

// Every accessor hands out a packed layer unpacked, and it stays so.
TEST(LayerModel, AccessorsHandOutLayersUnpacked) {
    using Get = CLayer* (*)(CLayerModel&);
    // Each entry fetches the second of three layers in its own way. The lambdas capture nothing
    // and so convert to plain function pointers.
    const std::pair<const char*, Get> accessors[] = {
        {"GetLayer", [](CLayerModel& m) { return m.GetLayer(2); }},
        {"GetLayerAt", [](CLayerModel& m) { return m.GetLayerAt(m.layers.m_pNodeHead->pNext); }},
        {"GetNextLayer",
         [](CLayerModel& m) {
             // The position has to be a variable, since the call moves it on; where it ends up is
             // of no interest here.
             CLayerPosition position = m.layers.m_pNodeHead->pNext;
             return m.GetNextLayer(position);
         }},
        {"GetPrevLayer",
         [](CLayerModel& m) {
             CLayerPosition position = m.layers.m_pNodeHead->pNext;
             return m.GetPrevLayer(position);
         }},
    };
    const std::unique_ptr<CLayer> want(RichLayer(0.4));
    for (const auto& [name, get] : accessors) {
        CLayerModel model;
        for (double z : {0.2, 0.4, 0.6}) {
            CLayer* layer = RichLayer(z);
            layer->PackHatches();
            model.AddLayer(layer);
        }
        CLayer* layer = get(model);
        ASSERT_NE(layer, nullptr) << name;
        // It is the model's own layer, unpacked in place, and not a copy. The test goes through
        // model.layers here because that list, unlike the accessors, does not unpack what it hands
        // out.
        EXPECT_EQ(layer, model.layers.m_pNodeHead->pNext->data) << name;
        EXPECT_FALSE(layer->HatchesPacked()) << name;
        ASSERT_EQ(layer->hatches.GetCount(), want->hatches.GetCount()) << name;
        auto w = want->hatches.m_pNodeHead;
        for (const CHatch* hatch : layer->hatches) {
            EXPECT_EQ(hatch->type, w->data->type) << name;
            EXPECT_EQ(Edges(*hatch), Edges(*w->data)) << name;
            w = w->pNext;
        }
        // The others wait as they were.
        EXPECT_TRUE(model.layers.GetTail()->HatchesPacked()) << name;
    }
}

TEST(LayerModelFileStore, UnknownFormatOrBadPathLeavesTheModelInMemory) {
    zq::test::TempDataRoot root;
    CLayerModel model;
    model.AddLayer(RichLayer(1));
    // 4 is no known format, and the folder of the second try does not exist. Both fail before the
    // layers are given up.
    EXPECT_EQ(model.StoreInFile((root.path() / "x.cli").string().c_str(), 4), 0);
    EXPECT_EQ(model.StoreInFile((root.path() / "missing" / "x.cli").string().c_str(), 2), 0);
    EXPECT_EQ(model.inMemory, 1);
    EXPECT_EQ(model.GetLayerCount(), 1);
}

// Binary records written by hand: layer start 127 (float32 height), polyline 130 (int32 id,
// direction, count, float32 pairs), hatches 132 (int32 id, count, float32 quadruples), then
// the next layer's start.
const unsigned char kTwoBinaryLayers[] = {
    0x7F, 0x00, 0x00, 0x00, 0x00, 0x3F,                          // 127, 0.5
    0x82, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 130, id 5, direction 1
    0x04, 0x00, 0x00, 0x00,                                      // 4 points
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // (0, 0)
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,              // (1, 0)
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,              // (1, 1)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F,              // (0, 0.5): made (0, 0)
    0x84, 0x00, 0xE9, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 132, id 1001, 1 edge
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,              // (2, 0)
    0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x3F,              // (3, 1)
    0x7F, 0x00, 0x00, 0x00, 0x80, 0x3F,                          // 127, 1.0
};

TEST(LayerRecord, BinaryReaderStopsAtTheNextLayerStart) {
    TempFile temp("two.cli");
    ASSERT_NE(temp.get(), nullptr);
    temp.Fill(kTwoBinaryLayers, sizeof kTwoBinaryLayers);
    FILE* file = temp.get();
    CLayer first;
    // The factor applies to all lengths in the record: the height 0.5 becomes 1.0, and the edge
    // (2, 0) to (3, 1) becomes (4, 0) to (6, 2).
    first.units = 2.0;
    EXPECT_EQ(first.ReadCli(file, kLayerFileBinary), 1);
    // The next layer start ends the record but is not used up: the stream stands before its 6
    // bytes, a 2-byte code and a 4-byte height, ready for the next ReadCli.
    EXPECT_EQ(std::ftell(file), static_cast<long>(sizeof kTwoBinaryLayers - 6));
    EXPECT_EQ(first.height, 1.0);
    ASSERT_EQ(first.loops.m_nCount, 1);
    const CLoop* loop = first.loops.GetHead();
    EXPECT_EQ(loop->type, 5);
    EXPECT_EQ(loop->direction, 1);
    EXPECT_EQ(loop->Closed, 1);
    // The file closes the contour with (0, 0.5), but a closed loop takes its first point as its
    // last.
    EXPECT_EQ(Points(*loop), (std::vector<Pt>{{0, 0}, {2, 0}, {2, 2}, {0, 0}}));
    ASSERT_EQ(first.hatches.m_nCount, 1);
    EXPECT_EQ(first.hatches.GetHead()->type, 1001);
    EXPECT_EQ(Edges(*first.hatches.GetHead()), (std::vector<std::vector<double>>{{4, 0, 6, 2}}));
    // Set by the hatch, whose edge ends at 6; the contour ends at 2.
    EXPECT_EQ(first.box.m_ptMax.x, 6.0);

    CLayer second;
    EXPECT_EQ(second.ReadCli(file, kLayerFileBinary), 1);
    // The end of the file ends a layer as well as a new start does. This layer keeps its own unit
    // factor, so the stored 1.0 is unchanged.
    EXPECT_EQ(second.height, 1.0);
    CLayer none;
    // Nothing is left to read, so no layer start is found and the result is 0.
    EXPECT_EQ(none.ReadCli(file, kLayerFileBinary), 0);
}

TEST(LayerRecord, BinaryReaderFailsOnUnknownCodesAndShortRecords) {
    TempFile temp("bad.cli");
    ASSERT_NE(temp.get(), nullptr);
    // Layer start, then the polyline of the fixture cut inside its points.
    temp.Fill(kTwoBinaryLayers, 30);
    CLayer layer;
    // 30 bytes are the layer start (6), the polyline's head (10), its count (4) and 10 of the 32
    // bytes of points, so the data ends inside the second point.
    EXPECT_EQ(layer.ReadCli(temp.get(), kLayerFileBinary), 0);
    EXPECT_EQ(layer.loops.m_nCount, 1);  // what was read stays
    // A proper layer start followed by code 0x99 (153), which is none of 127, 130 and 132.
    const unsigned char unknown[] = {0x7F, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x99, 0x00};
    temp.Fill(unknown, sizeof unknown);
    CLayer other;
    EXPECT_EQ(other.ReadCli(temp.get(), kLayerFileBinary), 0);
}

std::vector<unsigned char> FileBytes(FILE* file) {
    // Flush and rewind are needed between the writer's output and reading it back on the same
    // stream.
    std::fflush(file);
    std::rewind(file);
    std::vector<unsigned char> bytes;
    // An int and not a char, so that a byte of 0xFF is not taken for EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

TEST(LayerRecord, BinaryWriterBytes) {
    TempFile temp("written.cli");
    ASSERT_NE(temp.get(), nullptr);
    CLayer layer;
    layer.height = 0.5;
    // Three points are given and four are written, for a closed loop repeats its first point at
    // the end.
    CLoop* square = MakeLoop({{0, 0}, {1, 0}, {1, 1}}, true);
    square->type = 5;
    square->direction = 0;
    layer.AddLoop(square);
    CLoop* open = MakeLoop({{2, 2}, {3, 2}}, false);
    open->type = 7;
    // Being open counts for more than this value: the record gets direction 2.
    open->direction = 1;  // as the nesting leaves an open path
    layer.AddLoop(open);
    layer.hatches.AddTail(MakeHatch({{2, 0, 3, 1}}, 1001));
    // Written with its default type 1 and a count of 0, so the binary writer does not drop empty
    // hatches.
    layer.hatches.AddTail(new CHatch);
    EXPECT_EQ(layer.WriteCli(temp.get(), kLayerFileBinary), 1);
    const std::vector<unsigned char> expected = {
        0x7F, 0x00, 0x00, 0x00, 0x00, 0x3F,                          // 127, 0.5
        0x82, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 130, id 5, direction 0
        0x04, 0x00, 0x00, 0x00,                                      // 4 points
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // (0, 0)
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,              // (1, 0)
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,              // (1, 1)
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // (0, 0)
        0x82, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 130, id 7, open line
        0x02, 0x00, 0x00, 0x00,                                      // 2 points
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40,              // (2, 2)
        0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x40,              // (3, 2)
        0x84, 0x00, 0xE9, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 132, id 1001, 1 edge
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,              // (2, 0)
        0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x3F,              // (3, 1)
        0x84, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 132, id 1, no edges
    };
    EXPECT_EQ(FileBytes(temp.get()), expected);
}

// Scrambled records by hand: code = kind + 7 r, every coordinate and the height stored plus
// r, r filler bytes after the layer start.
const unsigned char kScrambledLayers[] = {
    0x0F, 0x00, 0x00, 0x00, 0x20, 0x40, 0xAA, 0xBB,              // kind 1, r 2: 2.5, filler
    0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // kind 2, r 1: id 3, dir 0
    0x04, 0x00, 0x00, 0x00,                                      // 4 points
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,              // (1, 1): (0, 0)
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,              // (1, 2): (0, 1)
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40,              // (2, 2): (1, 1)
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,              // (1, 1): (0, 0)
    0x18, 0x00, 0xE9, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // kind 3, r 3: id 1001, 1 edge
    0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0x40, 0x40,              // (5, 3): (2, 0)
    0x00, 0x00, 0xC0, 0x40, 0x00, 0x00, 0x80, 0x40,              // (6, 4): (3, 1)
    0x01, 0x00, 0x00, 0x00, 0x80, 0x3F,                          // kind 1, r 0: 1.0
};

// Each record carries its own offset, here 2, 1, 3 and 0, worked out from its code: 0x18 = 24 = 3
// + 7 * 3 is kind 3 with offset 3, so (5, 3) is read as (2, 0).
TEST(LayerRecord, ScrambledReaderTakesTheOffsetOutOfEveryRecord) {
    TempFile temp("scrambled.cli");
    ASSERT_NE(temp.get(), nullptr);
    temp.Fill(kScrambledLayers, sizeof kScrambledLayers);
    FILE* file = temp.get();
    CLayer first;
    EXPECT_EQ(first.ReadCli(file, kLayerFileScrambled), 1);
    // The following layer start has offset 0 and thus no filler, so it takes 6 bytes, and the
    // reader steps back before it as with binary records.
    EXPECT_EQ(std::ftell(file), static_cast<long>(sizeof kScrambledLayers - 6));
    EXPECT_EQ(first.height, 0.5);
    ASSERT_EQ(first.loops.m_nCount, 1);
    const CLoop* loop = first.loops.GetHead();
    EXPECT_EQ(loop->type, 3);
    EXPECT_EQ(loop->direction, 0);
    EXPECT_EQ(loop->Closed, 1);
    EXPECT_EQ(Points(*loop), (std::vector<Pt>{{0, 0}, {0, 1}, {1, 1}, {0, 0}}));
    ASSERT_EQ(first.hatches.m_nCount, 1);
    EXPECT_EQ(first.hatches.GetHead()->type, 1001);
    EXPECT_EQ(Edges(*first.hatches.GetHead()), (std::vector<std::vector<double>>{{2, 0, 3, 1}}));
    CLayer second;
    EXPECT_EQ(second.ReadCli(file, kLayerFileScrambled), 1);
    EXPECT_EQ(second.height, 1.0);
}

TEST(LayerRecord, TextReaderTakesLowerCaseKeysAndCommas) {
    TempFile temp("text.cli");
    ASSERT_NE(temp.get(), nullptr);
    const std::string text =
        "$$GEOMETRYSTART\n$$layer/1.5\n$$polyline/1,1,3,0,0,1,0,0,0\n$$hatches/1002 1 0 0 4 4 9\n"
        "$$POLYLINE/2 5\n$$LAYER/3.0\n$$GEOMETRYEND\n";
    // Written without the string's closing zero, so the file ends with its last line break.
    temp.Fill(text.data(), text.size());
    FILE* file = temp.get();
    CLayer layer;
    // The line "$$GEOMETRYSTART" is passed over, and the reader stops before the next "$$LAYER/"
    // line, which the second call below then finds.
    EXPECT_EQ(layer.ReadCli(file, kLayerFileAscii), 1);
    EXPECT_EQ(layer.height, 1.5);
    ASSERT_EQ(layer.loops.m_nCount, 1);  // the polyline without a count is ignored
    const CLoop* loop = layer.loops.GetHead();
    EXPECT_EQ(loop->Closed, 1);
    EXPECT_EQ(loop->direction, 1);
    EXPECT_EQ(Points(*loop), (std::vector<Pt>{{0, 0}, {1, 0}, {0, 0}}));
    ASSERT_EQ(layer.hatches.m_nCount, 1);
    // The count says one edge, so four numbers are taken and the 9 left on the line is ignored.
    EXPECT_EQ(Edges(*layer.hatches.GetHead()), (std::vector<std::vector<double>>{{0, 0, 4, 4}}));
    CLayer next;
    EXPECT_EQ(next.ReadCli(file, kLayerFileAscii), 1);
    EXPECT_EQ(next.height, 3.0);
    CLayer end;
    EXPECT_EQ(end.ReadCli(file, kLayerFileAscii), 0);  // stops at "$$GEOMETRYEND"
}

TEST(LayerRecord, TextWriterLines) {
    TempFile temp("out.cli");
    ASSERT_NE(temp.get(), nullptr);
    FILE* file = temp.get();
    CLayer layer;
    layer.height = 0.25;
    layer.AddLoop(Square(0, 0, 1, 1));
    // An open path is written with direction 2, and its points come out in the turned order, (6,
    // 6) first.
    layer.AddLoop(MakeLoop({{5, 5}, {6, 6}}, false));
    layer.SortLoops(1);  // the open path has no area and is turned round by the orientation
    layer.hatches.AddTail(MakeHatch({{0, 0, 1, 0.5}}, 3));
    layer.hatches.AddTail(new CHatch);
    layer.WriteCli(file, kLayerFileAscii);
    // Also flushes what was written, so that the lines can be read on the same stream.
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) text += buffer;
    // Polyline lines hold the id, direction, number of points and coordinates with three decimals;
    // the square's five points include the repeated first one. The empty hatch has no line at all.
    EXPECT_EQ(text,
              "$$LAYER/0.25 \n"
              "$$POLYLINE/1 1 5  0.000 0.000 1.000 0.000 1.000 1.000 0.000 1.000 0.000 0.000\n"
              "$$POLYLINE/1 2 2  6.000 6.000 5.000 5.000\n"
              "$$HATCHES/3 1     0.000 0.000 1.000 0.500\n");
}

TEST(LayerModel, CollectSupportHatchesOfEvenLayers) {
    CLayerModel model;
    model.AddLayer(RichLayer(1));
    model.AddLayer(RichLayer(2));
    CHatchList out(10);
    // Layer 1 is odd and layer 4 does not exist; both give 0 and add nothing to the list.
    EXPECT_EQ(model.CollectSupportHatches(1, out), 0);
    EXPECT_EQ(model.CollectSupportHatches(4, out), 0);
    EXPECT_EQ(model.CollectSupportHatches(2, out), 1);
    ASSERT_EQ(out.m_nCount, 1);
    // Of the layer's three hatches only the one with type 1002 is taken. The list holds a pointer
    // to the layer's own hatch and not a copy, so it is valid only as long as the layer keeps that
    // hatch.
    EXPECT_EQ(out.GetHead(), model.GetLayer(2)->hatches.m_pNodeHead->pNext->data);
}

TEST(SlicedModelList, FirstInFirstOut) {
    // List and counter are global, so anything an earlier test left has to go first. The counter
    // is set by hand because freeing the models leaves it as it is.
    FreeSlicedModels();
    SlicedModelCount = 0;
    for (int i = 1; i <= 3; ++i) {
        auto* model = new CLayerModel;
        // The nozzle number serves as a mark to tell the models apart.
        model->nozzle = i;
        AppendSlicedModel(model);
    }
    EXPECT_EQ(SlicedModelCount, 3);
    EXPECT_EQ(SlicedModels.m_nCount, 3);
    // Taking a model unlinks it and hands it to the caller, who has to free it.
    std::unique_ptr<CLayerModel> first(TakeOldestSlicedModel());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nozzle, 1);
    std::unique_ptr<CLayerModel> second(TakeOldestSlicedModel());
    EXPECT_EQ(second->nozzle, 2);
    AppendSlicedModel(new CLayerModel);
    // With 1 and 2 taken, the third model is the oldest, and the new one has gone to the tail
    // behind it.
    EXPECT_EQ(SlicedModels.GetHead()->nozzle, 3);
    FreeSlicedModels();
    EXPECT_EQ(SlicedModels.m_nCount, 0);
    EXPECT_EQ(SlicedModelCount, 4);  // freeing does not touch the count
    // An empty list gives null.
    EXPECT_EQ(TakeOldestSlicedModel(), nullptr);
    // Leaves the counter at zero for tests that run later in the same process.
    SlicedModelCount = 0;
}

}  // namespace
