// Whole layer files: the header, every layer written, files opened and read lazily by offset.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "slicer/layer_model.h"
#include "slicer_fixtures.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace {

using namespace slicer_test;

// The temporary stream is closed at the end of the statement, so the bytes are on disk before a
// test opens the file. Binary mode keeps line ends and zero bytes as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Built from a range and not from a string literal, because the records hold zero bytes, at which
// a C string would end.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Layer i: a square of side 2 + i with a clockwise hole, and one hatch of two edges.
CLayer* NumberedLayer(int i) {
    // The caller owns the layer: the tests either hand it to AddLayer or hold it in a unique_ptr.
    auto* layer = new CLayer;
    // Heights and coordinates are multiples of 1/8, which a float32 holds exactly. Layer 0 lies at
    // 0.25, layer 11 at 3.0.
    layer->height = 0.25 * (i + 1);
    layer->AddLoop(Square(0, 0, 2 + i, 2 + i));
    layer->AddLoop(Square(0.5, 0.5, 1.125, 1.375 + 0.125 * i, true));
    layer->SortLoops(1);
    // The hatch type 1000 + i and the end x 0.25 + i name the layer, so a record read from the
    // wrong offset shows at once. Layer 3 has type 1003 and an edge ending at 3.25.
    layer->hatches.AddTail(MakeHatch({{0.25, 0.5, 1.5, 0.5}, {1.5, 0.75, 0.25 + i, 0.75}}, 1000 + i));
    // Has to come before AddLayer, since the model's box grows by the box stored in the layer.
    layer->CalcBoundBox();
    return layer;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(LayerFileHeader, LinesOfEachFormat) {
    zq::test::TempDataRoot root;
    CLayerModel model;
    model.AddLayer(NumberedLayer(0));
    model.AddLayer(NumberedLayer(1));
    const struct {
        int format;
        // With 0 the header announces the model's own two layers; any other number takes their
        // place, as the 7 of the binary case does. The text header alone goes on to
        // "$$GEOMETRYSTART"; the other two end without a line break, since their records start at
        // the very next byte.
        int count;
        const char* text;
    } cases[] = {
        {kLayerFileAscii, 0,
         "$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$VERSION/200\n$$LAYERS/2\n$$HEADEREND\n$$GEOMETRYSTART\n"},
        {kLayerFileBinary, 7, "$$HEADERSTART\n$$BINARY\n$$UNITS/1\n$$VERSION/200\n$$LAYERS/7\n$$HEADEREND"},
        {kLayerFileScrambled, 0, "$$HEADERSTART\n$$COC\n$$UNITS/1\n$$VERSION/200\n$$LAYERS/2\n$$HEADEREND"},
        {4, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string path = (root.path() / "header.cli").string();
        // Each pass uses the same path, and "wb" empties the file first. So the unknown format 4
        // is seen to leave an empty file and not the header of the case before it.
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(model.WriteCliHeader(out, c.format, c.count), c.format == 4 ? 0 : 1);
        // Closing flushes the header to disk; the comparison below opens the file a second time by
        // its path.
        std::fclose(out);
        EXPECT_EQ(zq::test::ReadFileText(path), c.text) << c.format;
    }
}

// One format with the error its numbers may pick up on the way through the file. The name becomes
// the last part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct FileCase {
    const char* name;
    int format;
    double tolerance;
};

class LayerFileRoundTrip : public ::testing::TestWithParam<FileCase> {};

// Every layer the header announces is in the file, and reads back layer for layer.
TEST_P(LayerFileRoundTrip, EveryLayerIsWrittenAndReadBack) {
    const FileCase& c = GetParam();
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "model.cli").string();
    constexpr int kLayers = 12;
    CLayerModel model;
    for (int i = 0; i < kLayers; ++i) model.AddLayer(NumberedLayer(i));
    ASSERT_EQ(model.WriteCliFile(path.c_str(), c.format), 1);
    const std::string text = zq::test::ReadFileText(path);
    // The line break belongs to the search text: without it a count such as 120 would match too.
    EXPECT_EQ(Count(text, "$$LAYERS/12\n"), 1);
    if (c.format == kLayerFileAscii) {
        // The slash keeps the header's "$$LAYERS/12" out of this count.
        EXPECT_EQ(Count(text, "$$LAYER/"), kLayers);
        // "$$GEOMETRYEND" and its line break are 14 characters, so this compares the very end of
        // the file.
        EXPECT_EQ(text.substr(text.size() - 14), "$$GEOMETRYEND\n");
    }

    CLayerModel read;
    ASSERT_EQ(read.OpenCliFile(path.c_str()), 1);
    // An opened model keeps its layers in the file and reads them when they are asked for.
    EXPECT_EQ(read.inMemory, 0);
    EXPECT_EQ(read.format, c.format);
    // A new model has version 100, so 200 can only come from the header.
    EXPECT_EQ(read.version, 200);
    EXPECT_EQ(read.units, 1.0);
    ASSERT_EQ(read.GetLayerCount(), kLayers);
    // The box is complete right after opening, before a layer has been asked for. Layer 11 has the
    // widest square, with side 2 + 11 = 13, and the greatest height, 0.25 * 12 = 3.
    EXPECT_NEAR(read.box.m_ptMax.x, 2 + kLayers - 1, c.tolerance);
    EXPECT_NEAR(read.box.m_ptMax.z, 0.25 * kLayers, c.tolerance);
    CLayerPosition position = read.GetHeadPosition();
    for (int i = 0; i < kLayers; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<CLayer> want(NumberedLayer(i));
        // The two allLoops lists are compared place by place below, so the wanted layer's list is
        // rebuilt by BuildNesting first.
        want->BuildNesting();
        // Moves position on to the next layer. The layer returned stays the model's and is not
        // deleted here, unlike the wanted one.
        CLayer* got = read.GetNextLayer(position);
        ASSERT_NE(got, nullptr);
        EXPECT_NEAR(got->height, want->height, c.tolerance);
        // An ASSERT, because w steps along with the loop below and would run off the end of a
        // shorter list.
        ASSERT_EQ(got->allLoops.m_nCount, want->allLoops.m_nCount);
        CLoopList::CNode* w = want->allLoops.m_pNodeHead;
        for (const CLoop* loop : got->allLoops) {
            EXPECT_EQ(loop->direction, w->data->direction);
            const std::vector<Pt> a = Points(*loop), b = Points(*w->data);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_NEAR(a[k].first, b[k].first, c.tolerance);
                EXPECT_NEAR(a[k].second, b[k].second, c.tolerance);
            }
            // Compared without a tolerance: whatever rounding the format brings, the last point
            // has to be the very same as the first for the contour to be closed.
            EXPECT_EQ(a.front(), a.back());
            w = w->pNext;
        }
        ASSERT_EQ(got->hatches.m_nCount, 1);
        EXPECT_EQ(got->hatches.GetHead()->type, 1000 + i);
        const auto edges = Edges(*got->hatches.GetHead());
        ASSERT_EQ(edges.size(), 2u);
        EXPECT_NEAR(edges[1][2], 0.25 + i, c.tolerance);
    }
    // Stepping past the last layer leaves a null position, which is how a walk over the layers
    // ends.
    EXPECT_EQ(position, nullptr);
    // Lazy read of one layer by its offset.
    ASSERT_NE(read.GetLayer(7), nullptr);
    // Layers are counted from 1 here, so number 7 is NumberedLayer(6) with height 0.25 * 7 = 1.75.
    EXPECT_NEAR(read.GetLayer(7)->height, 0.25 * 7, c.tolerance);

    // A model read from a file writes the same file again, layer by layer through the offsets.
    const std::string again = (root.path() / "again.cli").string();
    ASSERT_EQ(read.WriteCliFile(again.c_str(), c.format), 1);
    // Only the binary files are compared byte by byte; for the other two formats the second file
    // is opened and its layers counted.
    if (c.format == kLayerFileBinary) {
        EXPECT_EQ(zq::test::ReadFileText(again), text);
    }
    CLayerModel reread;
    ASSERT_EQ(reread.OpenCliFile(again.c_str()), 1);
    EXPECT_EQ(reread.GetLayerCount(), kLayers);
}

// Text has the widest tolerance because its coordinates are written with three decimals. Scrambled
// records store each number with a small offset added, which costs some float32 digits, so they
// get a wider one than plain binary.
INSTANTIATE_TEST_SUITE_P(Formats, LayerFileRoundTrip,
                         ::testing::Values(FileCase{"text", kLayerFileAscii, 0.006},
                                           FileCase{"binary", kLayerFileBinary, 1e-6},
                                           FileCase{"scrambled", kLayerFileScrambled, 1e-4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayerFile, ScrambledFileOfOneModelIsAlwaysTheSame) {
    zq::test::TempDataRoot root;
    CLayerModel model;
    for (int i = 0; i < 4; ++i) model.AddLayer(NumberedLayer(i));
    const std::string a = (root.path() / "a.cli").string(), b = (root.path() / "b.cli").string();
    ASSERT_EQ(model.WriteCliFile(a.c_str(), kLayerFileScrambled), 1);
    // Moves the C library's random sequence on between the two writes. If the offsets and filler
    // bytes were drawn from it, the second file would differ from the first.
    std::rand();
    ASSERT_EQ(model.WriteCliFile(b.c_str(), kLayerFileScrambled), 1);
    EXPECT_EQ(zq::test::ReadFileText(a), zq::test::ReadFileText(b));
}

TEST(LayerFile, WriteFailures) {
    zq::test::TempDataRoot root;
    CLayerModel model;
    model.AddLayer(NumberedLayer(0));
    // The folder does not exist, so the file cannot be created.
    EXPECT_EQ(model.WriteCliFile((root.path() / "missing" / "x.cli").string().c_str(), kLayerFileAscii), 0);
    EXPECT_EQ(model.WriteCliFile((root.path() / "x.cli").string().c_str(), 9), 0);
    // A device that takes no bytes: the lost layers are reported, not a success.
    if (FILE* full = std::fopen("/dev/full", "w")) {
        // Opened only to find out whether the system has this device; where it has none, the check
        // is passed over.
        std::fclose(full);
        // Opening the device works and writing to it fails. A file this small fits into the
        // stream's buffer, so the error may first show at a flush or at the close, and the result
        // has to take that into account.
        EXPECT_EQ(model.WriteCliFile("/dev/full", kLayerFileBinary), 0);
    }
    FILE* out = std::fopen((root.path() / "y.cli").string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(model.WriteCliLayer(nullptr, out, kLayerFileBinary), 0);
    // Not added to the model, so the test has to free it.
    std::unique_ptr<CLayer> layer(NumberedLayer(0));
    EXPECT_EQ(model.WriteCliLayer(layer.get(), out, 5), 1);  // unknown format: nothing written
    // ftell counts bytes still in the stream's buffer, so no flush is needed to see whether
    // something was written.
    EXPECT_EQ(std::ftell(out), 0);
    EXPECT_EQ(model.WriteCliLayerBinary(layer.get(), out), 1);
    EXPECT_GT(std::ftell(out), 0);
    std::fclose(out);
}

// A text file of another writer: unit factor, nozzle, ignored keywords, lower-case records.
TEST(LayerFile, TextFileWithUnitsAndIgnoredKeywords) {
    // The line before "$$HEADERSTART" is passed over, and the unit factor 0.01 applies to heights
    // and coordinates alike: layer 20 lies at 0.2, x 100 becomes 1 and x 200 becomes 2. Blanks and
    // commas both separate numbers.
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "other.cli").string();
    WriteBytes(path,
               "written by hand\n$$HEADERSTART\n$$ASCII\n$$UNITS/0.01\n$$VERSION/200\n$$NOZZLE/2\n"
               "$$DATE/271226\n$$DIMENSION/0,0,0,10,10,10\n$$LABEL/1,part\n$$LAYERS/2\n$$HEADEREND\n"
               "$$GEOMETRYSTART\n$$LAYER/20\n$$POLYLINE/1 1 4 0,0 100,0 100,100 0,0\n"
               "$$layer/40\n$$hatches/1001,1,0,0,200,0\n$$GEOMETRYEND\n");
    CLayerModel model;
    ASSERT_EQ(model.OpenCliFile(path.c_str()), 1);
    EXPECT_EQ(model.format, kLayerFileAscii);
    EXPECT_EQ(model.units, 0.01);
    EXPECT_EQ(model.nozzle, 2);
    ASSERT_EQ(model.GetLayerCount(), 2);
    CLayer* first = model.GetLayer(1);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(first->height, 0.2);
    ASSERT_EQ(first->loops.m_nCount, 1);
    EXPECT_EQ(Points(*first->loops.GetHead()), (std::vector<Pt>{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    CLayer* second = model.GetLayer(2);
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->height, 0.4);
    ASSERT_EQ(second->hatches.m_nCount, 1);
    EXPECT_EQ(Edges(*second->hatches.GetHead()), (std::vector<std::vector<double>>{{0, 0, 2, 0}}));
}

// The binary records follow "$$HEADEREND" on the same line; two layers of code-127 records.
const std::string kBinaryFile =
    std::string("$$HEADERSTART\n$$BINARY\n$$UNITS/0.5\n$$HEADEREND") +
    Bytes({
        0x7F, 0x00, 0x00, 0x00, 0x80, 0x3F,                          // 127, 1.0
        0x82, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 130, id 5, ccw
        0x04, 0x00, 0x00, 0x00,                                      // 4 points
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // (0, 0)
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,              // (2, 0)
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40,              // (2, 2)
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // (0, 0)
        0x7F, 0x00, 0x00, 0x00, 0x00, 0x40,                          // 127, 2.0
        0x84, 0x00, 0xE9, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 132, 1001, 1
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x00,              // (4, 0)
        0x00, 0x00, 0xC0, 0x40, 0x00, 0x00, 0x00, 0x40,              // (6, 2)
    });

TEST(LayerFile, BinaryFileReadLazilyByOffset) {
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "bin.cli").string();
    WriteBytes(path, kBinaryFile);
    CLayerModel model;
    ASSERT_EQ(model.OpenCliFile(path.c_str()), 1);
    EXPECT_EQ(model.format, kLayerFileBinary);
    // This header has no "$$LAYERS" line, so the count comes from the layer starts found in the
    // records.
    ASSERT_EQ(model.GetLayerCount(), 2);
    // "$$HEADEREND" is 11 characters long, so this is the offset of the first record's code.
    const int headerEnd = static_cast<int>(kBinaryFile.find("$$HEADEREND")) + 11;
    EXPECT_EQ(model.layerOffsets.GetHead(), headerEnd);
    // The first layer takes 52 bytes: 6 for the layer start, 10 for the polyline's code, id and
    // direction, 4 for the point count and 4 * 8 for the points.
    EXPECT_EQ(model.layerOffsets.GetTail(), headerEnd + 52);
    // The second layer first, then the first: each read seeks to its own record.
    CLayer* second = model.GetLayer(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->height, 1.0);
    ASSERT_EQ(second->hatches.m_nCount, 1);
    // The stored edge (4, 0) to (6, 2) times the unit factor 0.5.
    EXPECT_EQ(Edges(*second->hatches.GetHead()), (std::vector<std::vector<double>>{{2, 0, 3, 1}}));
    CLayer* first = model.GetLayer(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->height, 0.5);
    ASSERT_EQ(first->loops.m_nCount, 1);
    EXPECT_EQ(Points(*first->loops.GetHead()), (std::vector<Pt>{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    // The hatch of the second layer reaches furthest, 6 * 0.5 = 3; the contour of the first ends
    // at 1.
    EXPECT_EQ(model.box.m_ptMax.x, 3.0);

    // The fixed-format readers of the model read the record at any offset.
    CLayer direct;
    // Scaling goes by the factor in the layer passed in, not by the model's 0.5, so the height
    // below comes back as stored.
    direct.units = 1.0;
    EXPECT_EQ(model.ReadCliLayerBinary(&direct, headerEnd + 52), 1);
    EXPECT_EQ(direct.height, 2.0);
}

// The filler bytes have the same value as the low byte of the next code, 10 = 3 + 7 * 1, so the
// reader must skip exactly two of them to find that record. Line ends are "\r\n" here, and without
// a "$$UNITS" line the values come back unscaled: 2.5 - 2 = 0.5.
TEST(LayerFile, ScrambledFileWithTheCocKeyword) {
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "coc.cli").string();
    // kind 1 r 2: height 2.5 - 2 with two filler bytes; kind 3 r 1: one edge (3, 1)-(4, 2) - 1.
    WriteBytes(path, std::string("$$HEADERSTART\r\n$$COC\r\n$$HEADEREND") +
                         Bytes({0x0F, 0x00, 0x00, 0x00, 0x20, 0x40, 0x0A, 0x0A, 0x0A, 0x00, 0xE9, 0x03,
                                0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00,
                                0x80, 0x3F, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x40}));
    CLayerModel model;
    ASSERT_EQ(model.OpenCliFile(path.c_str()), 1);
    EXPECT_EQ(model.format, kLayerFileScrambled);
    ASSERT_EQ(model.GetLayerCount(), 1);
    CLayer* layer = model.GetLayer(1);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->height, 0.5);
    ASSERT_EQ(layer->hatches.m_nCount, 1);
    EXPECT_EQ(Edges(*layer->hatches.GetHead()), (std::vector<std::vector<double>>{{2, 0, 3, 1}}));
}

struct HeaderCase {
    const char* name;
    std::string text;
    int result;
    int format;  // format after the read (1 is the model's default)
};

class LayerFileHeaderRead : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LayerFileHeaderRead, Result) {
    const HeaderCase& c = GetParam();
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "h.cli").string();
    WriteBytes(path, c.text);
    CLayerModel model;
    // ReadCliHeader reads from the stream held in the model, so the test puts one there itself and
    // does without OpenCliFile.
    model.file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(model.file, nullptr);
    EXPECT_EQ(model.ReadCliHeader(), c.result);
    EXPECT_EQ(model.format, c.format);
    std::fclose(model.file);
    // The stream is closed by now, and the model must not be left with a pointer to it.
    model.file = nullptr;
}

// A header needs "$$HEADERSTART" and a format keyword; where one is missing, the result is 0 and
// the format stays 1. The end of the file serves as the end of the header, and of two keywords on
// one line "$$BINARY" wins over "$$ASCII".
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerFileHeaderRead,
    ::testing::Values(
        HeaderCase{"no_start", "$$BINARY\n$$HEADEREND", 0, 1},
        HeaderCase{"no_format", "$$HEADERSTART\n$$UNITS/1\n$$HEADEREND\n", 0, 1},
        // The keyword starts after the 20th character: not seen.
        HeaderCase{"keyword_past_20", "$$HEADERSTART\n                     $$BINARY\n$$HEADEREND", 0, 1},
        HeaderCase{"keyword_within_20", "$$HEADERSTART\n            $$BINARY\n$$HEADEREND", 1, 2},
        HeaderCase{"end_of_file_first", "$$HEADERSTART\n$$COC\n", 1, 3},
        HeaderCase{"binary_before_ascii", "$$HEADERSTART\n$$BINARY $$ASCII\n$$HEADEREND", 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayerFile, OpenFailsOnMissingOrHeaderlessFiles) {
    zq::test::TempDataRoot root;
    CLayerModel model;
    EXPECT_EQ(model.OpenCliFile((root.path() / "none.cli").string().c_str()), 0);
    const std::string path = (root.path() / "plain.txt").string();
    WriteBytes(path, "just text\n");
    EXPECT_EQ(model.OpenCliFile(path.c_str()), 0);
    // A failed opening leaves the model as it was, in memory and without a stream. The same model
    // is therefore used for both tries.
    EXPECT_EQ(model.inMemory, 1);
    EXPECT_EQ(model.file, nullptr);
}

}  // namespace
