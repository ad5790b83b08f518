#include "geometry/compact_mesh_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "case_name.h"
#include "geometry/stl_model.h"
#include "mesh_builders.h"
#include "support/temp_data_root.h"

namespace {

using zq::test::Bytes;
using zq::test::PrintTo;
using zq::test::WriteBytes;

// Header, origin, scale and vertex count of a compact file.
Bytes Head(const std::string& header, double ox, double oy, double oz, double scale, int count,
           std::size_t headerLength = 80) {
    Bytes b;
    b.text(header, headerLength).f64(ox).f64(oy).f64(oz).f64(scale).i32(count);
    return b;
}

using Corner3 = std::array<std::tuple<double, double, double>, 3>;

// The corners in their cyclic order, starting from the smallest: a facet's identity with
// its orientation but without its starting corner.
Corner3 Key(const std::array<CPoint3D, 3>& f) {
    Corner3 k;
    for (int i = 0; i < 3; ++i) k[i] = {f[i].x, f[i].y, f[i].z};
    std::rotate(k.begin(), std::min_element(k.begin(), k.end()), k.end());
    return k;
}

class CompactMeshFile : public ::testing::Test {
protected:
    std::string File(const std::string& name, const Bytes& b) {
        return WriteBytes(root.path() / name, b.str());
    }
    std::string Path(const std::string& name) const { return (root.path() / name).string(); }
    zq::test::TempDataRoot root;
};

TEST_F(CompactMeshFile, OneTriangleInFullPrecision) {
    Bytes b = Head("RI Rorora -- CSM3.0", 0, 0, 0, 0, 3);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0}).u8(0);
    CSTLModel m;
    EXPECT_EQ(m.ReadCSM(File("one.zq3", b).c_str(), 0), 1);
    ASSERT_EQ(m.GetFacetCount(), 1);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 3);
    EXPECT_EQ(m.m_nAnnouncedCount, 6);
    EXPECT_STREQ(m.m_szHeader, "RI Rorora -- CSM3.0");
    const auto f = zq::test::Facets(m)[0];
    EXPECT_EQ(f[1].x, 1);
    EXPECT_EQ(f[2].y, 1);
}

TEST_F(CompactMeshFile, StripStepsDecodeToTheirEdges) {
    // A (0,0,0), B (1,0,0), C (0,1,0); step 7: Q1 = (0.5,-1,0) in full sharing S1S2
    // -> (Q1, B, A); step 5 with a reference to number 3 (C) sharing S3S1 -> (C, Q1, A);
    // a number that doesn't exist yet ends nothing here because the strip ends first.
    Bytes b = Head("x CSM4.0 y", 0, 0, 0, 0, 4);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0});
    b.u8(7).f32s({0.5f, -1, 0});
    b.u8(1 | (3 << 3)).u8(0).u8(0);
    b.u8(0);
    CSTLModel m;
    EXPECT_EQ(m.ReadCSM(File("strip.zq3", b).c_str(), 0), 1);
    std::set<Corner3> got;
    for (const auto& f : zq::test::Facets(m)) got.insert(Key(f));
    auto key = [](CPoint3D a, CPoint3D b, CPoint3D c) { return Key({a, b, c}); };
    const CPoint3D A(0, 0, 0), B(1, 0, 0), C(0, 1, 0), Q(0.5, -1, 0);
    const std::set<Corner3> want = {key(A, B, C), key(Q, B, A), key(C, Q, A)};
    EXPECT_EQ(got, want);
}

TEST_F(CompactMeshFile, QuantisedCoordinates) {
    Bytes b = Head("CSM3.0", 10, 20, 30, 100, 3);
    b.u8(7).u16(0).u16(0).u16(0).u16(150).u16(0).u16(0).u16(0).u16(65535).u16(0).u8(0);
    CSTLModel m;
    EXPECT_EQ(m.ReadCSM(File("q.zq3", b).c_str(), 0), 1);
    ASSERT_EQ(m.GetFacetCount(), 1);
    const CBoundBox3D& box = m.m_VertexTree.m_Box;
    // q / scale + origin, rounded to float32: 65535 / 100 + 20 is 675.35, whose float32 is
    // 0x1.51acccp+9 (675.349975...), not the double nearest to 675.35.
    EXPECT_EQ(box.m_ptMin.x, 10);
    EXPECT_EQ(box.m_ptMax.x, 11.5);
    EXPECT_EQ(box.m_ptMax.y, 0x1.51acccp+9);
    EXPECT_NE(box.m_ptMax.y, 675.35);
    EXPECT_EQ(box.m_ptMax.z, 30);
}

TEST_F(CompactMeshFile, Csm5HeaderIs4096BytesAndKeptTerminated) {
    // The colour line, then no NUL anywhere up to byte 4095.
    std::string header = "CSM5.0 TColor 0.500000 0.250000 1.000000";
    header += std::string(4096 - header.size(), 'A');
    Bytes b;
    b.text(header, 4096).f64(0).f64(0).f64(0).f64(0).i32(3);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0}).u8(0);
    CSTLModel m;
    EXPECT_EQ(m.ReadCSM(File("colour.zq3", b).c_str(), 0), 1);
    EXPECT_EQ(m.GetFacetCount(), 1);
    EXPECT_EQ(m.m_szHeader[4095], '\0');
    EXPECT_EQ(std::string(m.m_szHeader).substr(0, 40), header.substr(0, 40));
    EXPECT_EQ(std::string(m.m_szHeader).size(), 4095u);
}

TEST_F(CompactMeshFile, CountOnlyReturnsTwiceTheVertexCount) {
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 1000);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0}).u8(0);
    CSTLModel m;
    EXPECT_EQ(m.ReadCSM(File("count.zq3", b).c_str(), 1), 2000);
    EXPECT_EQ(m.GetFacetCount(), 0);
}

// Vertex numbers that need every byte of both reference forms: the 24-bit number of a
// strip start (low byte first) and the step's code >> 3, b1 << 5, b2 << 13.
TEST_F(CompactMeshFile, ReferenceNumbersUseAllTheirBytes) {
    // Full vertex n (1-based) lies at (n, n*n % 97, n*31 % 53): distinct and rarely in line.
    auto at = [](int n) {
        return CPoint3D(n, static_cast<double>(n * n % 97), static_cast<double>(n * 31 % 53));
    };
    const int strips = 2731;  // 8193 full vertices, three per one-triangle strip
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 3 * strips);
    for (int j = 0; j < strips; ++j) {
        b.u8(7);
        for (int k = 1; k <= 3; ++k) {
            const CPoint3D p = at(3 * j + k);
            b.f32s({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
        }
        b.u8(0);
    }
    // Start (8193, 289, 2); step sharing S1S2 with 8190 (low 30, b1 255, b2 0); step sharing
    // S3S1 with 4129 (low 1, b1 129, b2 0).
    b.u8(0).u24(8193).u24(289).u24(2);
    b.u8(1 | 2 | (30 << 3)).u8(255).u8(0);
    b.u8(1 | (1 << 3)).u8(129).u8(0);
    b.u8(0);
    // One more strip whose step needs b2: 8192 = low 0, b1 0, b2 1.
    b.u8(0).u24(5).u24(300).u24(7000);
    b.u8(1 | 2 | (0 << 3)).u8(0).u8(1);
    b.u8(0);
    CSTLModel m;
    ASSERT_EQ(m.ReadCSM(File("numbers.zq3", b).c_str(), 0), 1);
    std::set<Corner3> got;
    for (const auto& f : zq::test::Facets(m)) got.insert(Key(f));
    auto key = [&](int p, int q, int r) {
        std::array<CPoint3D, 3> f = {at(p), at(q), at(r)};
        for (CPoint3D& c : f)
            c = CPoint3D(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
        return Key(f);
    };
    // (8193, 289, 2) -> (8190, 289, 8193) -> (4129, 8190, 8193); (5, 300, 7000) -> (8192, 300, 5).
    for (const Corner3& want : {key(8193, 289, 2), key(8190, 289, 8193), key(4129, 8190, 8193),
                                key(5, 300, 7000), key(8192, 300, 5)}) {
        EXPECT_EQ(got.count(want), 1u);
    }
}

struct BadCase {
    const char* name;
    Bytes (*make)();
    int facetsKept;
};

Bytes NoVersion() {
    return Head("RI Rorora -- CSM2.0", 0, 0, 0, 0, 3);
}
Bytes VersionAfterByte79() {
    Bytes b;
    b.text(std::string(79, ' ') + "CSM3.0", 86).f64(0).f64(0).f64(0).f64(0).i32(3);
    return b;
}
Bytes ShortHeader() {
    Bytes b;
    b.text("CSM3.0", 60);
    return b;
}
Bytes MissingCount() {
    Bytes b;
    b.text("CSM3.0", 80).f64(0).f64(0).f64(0).f64(0).u8(3);
    return b;
}
Bytes NegativeCount() {
    return Head("CSM3.0", 0, 0, 0, 0, -1);
}
Bytes CountAboveLimit() {
    return Head("CSM3.0", 0, 0, 0, 0, 0x200000);
}
Bytes Csm5TooShort() {
    Bytes b = Head("CSM5.0 TColor 1 1 1", 0, 0, 0, 0, 3);
    return b;
}
Bytes ReferenceZero() {
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 4);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0});
    b.u8(1).u8(0).u8(0).u8(0);
    return b;
}
Bytes ReferenceAhead() {
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 4);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0});
    b.u8(1 | (4 << 3)).u8(0).u8(0).u8(0);
    return b;
}
Bytes StartReferenceAhead() {
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 4);
    b.u8(3).f32s({0, 0, 0}).f32s({1, 0, 0}).u24(3).u8(0);
    return b;
}
Bytes MoreFullVerticesThanAnnounced() {
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 3);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0});
    b.u8(7).f32s({1, 1, 0}).u8(0);
    return b;
}
Bytes EndsInsideAVertex() {
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 4);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0});
    b.u8(7).f32s({1, 1});
    return b;
}

class CompactMeshBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(CompactMeshBad, FailsCleanlyKeepingWhatWasAdded) {
    zq::test::TempDataRoot root;
    const std::string path = WriteBytes(root.path() / "bad.zq3", GetParam().make().str());
    CSTLModel m;
    EXPECT_EQ(m.ReadCSM(path.c_str(), 0), 0);
    EXPECT_EQ(m.GetFacetCount(), GetParam().facetsKept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompactMeshBad,
    ::testing::Values(
        BadCase{"no_version", NoVersion, 0}, BadCase{"version_after_byte_79", VersionAfterByte79, 0},
        BadCase{"short_header", ShortHeader, 0}, BadCase{"missing_count", MissingCount, 0},
        BadCase{"negative_count", NegativeCount, 0}, BadCase{"count_above_limit", CountAboveLimit, 0},
        BadCase{"csm5_shorter_than_4096", Csm5TooShort, 0}, BadCase{"reference_zero", ReferenceZero, 1},
        BadCase{"reference_ahead", ReferenceAhead, 1},
        BadCase{"start_reference_ahead", StartReferenceAhead, 0},
        BadCase{"more_full_vertices_than_announced", MoreFullVerticesThanAnnounced, 1},
        BadCase{"ends_inside_a_vertex", EndsInsideAVertex, 1}),
    zq::test::CaseName());

TEST_F(CompactMeshFile, AnnouncedCountBeyondTheFileIsHarmless) {
    // The count is only an upper bound; the table is sized by what the file can hold.
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, kCsmMaxVertices);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0}).u8(0);
    CSTLModel m;
    EXPECT_EQ(m.ReadCSM(File("liar.zq3", b).c_str(), 0), 1);
    EXPECT_EQ(m.GetFacetCount(), 1);
}

TEST_F(CompactMeshFile, AbortedReadReturnsZero) {
    Bytes b = Head("CSM3.0", 0, 0, 0, 0, 3);
    b.u8(7).f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0}).u8(0);
    CSTLModel m;
    m.m_bAbortRead = 1;
    EXPECT_EQ(m.ReadCSM(File("a.zq3", b).c_str(), 0), 0);
    EXPECT_EQ(m.GetFacetCount(), 0);
    EXPECT_EQ(m.ReadCSM(Path("missing.zq3").c_str(), 0), 0);
}

TEST_F(CompactMeshFile, WritesASingleTriangleAsOneStripStart) {
    CSTLModel m;
    zq::test::Add(m, CPoint3D(1, 2, 3), CPoint3D(2, 2, 3), CPoint3D(1, 3, 3));
    const std::string path = Path("w1.zq3");
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 0, nullptr, 0), 1);
    Bytes want = Head("RI Rorora -- CSM3.0", 1, 2, 3, 0, 3);
    want.u8(7).f32s({1, 2, 3}).f32s({2, 2, 3}).f32s({1, 3, 3}).u8(0);
    EXPECT_EQ(zq::test::ReadBytes(path), want.str());
    EXPECT_EQ(m.m_nWrittenVertices, 3);
}

// The quantised form pinned for hand-worked coordinates. The box is 63 wide in x, so the
// scale is 65536 / 64 = 1024 quanta per mm and the origin is (-40, -20, -5). Each value is
// the integer part of (c rounded to float32 - origin) x 1024, where rounding to the nearest
// quantum would give the next integer up: three quarters of a quantum or one float step short
// of a step, all at negative coordinates, and one that reaches its step only in float32.
TEST_F(CompactMeshFile, QuantisedVerticesAreTheTruncatedQuantaOfTheFloatCoordinates) {
    const double step = 1.0 / 1024;
    const CPoint3D a(-40, -20 + 1000.75 * step, -5);                // y: 1000.75 quanta
    const CPoint3D b(-40 + 100 * step - std::ldexp(1.0, -18), -20,  // x: one float step below 100
                     -5 + 7 * step - 1e-9);                         // z: 7 once rounded to float32
    const CPoint3D c(23, -20 + 512 * step - std::ldexp(1.0, -19), -5 + 2000.75 * step);
    CSTLModel m;
    zq::test::Add(m, a, b, c);
    ASSERT_EQ(m.GetFacetCount(), 1);
    const std::string path = Path("quanta.zq3");
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 1, nullptr, 0), 1);

    Bytes want = Head("RI Rorora -- CSM3.0 Compressed data", -40, -20, -5, 1024, 3);
    want.u8(7);
    want.u16(0).u16(1000).u16(0);        // a, the lowest corner, first
    want.u16(99).u16(0).u16(7);          // b
    want.u16(64512).u16(511).u16(2000);  // c: x at the far side of the box
    want.u8(0);
    const std::string bytes = zq::test::ReadBytes(path);
    EXPECT_EQ(bytes, want.str());
    // Little-endian on every host: 1000 = 0x03E8, 64512 = 0xFC00.
    ASSERT_EQ(bytes.size(), 80u + 32 + 4 + 1 + 18 + 1);
    EXPECT_EQ(bytes.substr(119, 2), std::string("\xE8\x03", 2));
    EXPECT_EQ(bytes.substr(129, 2), std::string("\x00\xFC", 2));

    // Read back: q / scale + origin, in float32.
    CSTLModel back;
    ASSERT_EQ(back.ReadCSM(path.c_str(), 0), 1);
    const CBoundBox3D& box = back.m_VertexTree.m_Box;
    EXPECT_EQ(box.m_ptMin.x, -40);
    EXPECT_EQ(box.m_ptMax.x, 23);
    EXPECT_EQ(box.m_ptMax.y, -20 + 1000 * step);
    EXPECT_EQ(box.m_ptMax.z, -5 + 2000 * step);
}

struct PairCase {
    const char* name;
    CPoint3D fourth;  // fourth corner; the second facet is (C?, ?, fourth) as set up below
    bool acrossCA;
    int code;
};

class CompactMeshPair : public ::testing::TestWithParam<PairCase> {};

// Two facets sharing one edge form one strip: start, one step, end byte.
TEST_P(CompactMeshPair, TwoFacetsSharingAnEdgeFormOneStrip) {
    zq::test::TempDataRoot root;
    const CPoint3D a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    CSTLModel m;
    zq::test::Add(m, a, b, c);
    const CPoint3D& q = GetParam().fourth;
    if (GetParam().acrossCA) {
        zq::test::Add(m, a, c, q);  // runs A->C: shares C->A of the first
    } else {
        zq::test::Add(m, b, a, q);  // runs B->A: shares A->B of the first
    }
    const std::string path = (root.path() / "pair.zq3").string();
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 0, nullptr, 0), 1);
    const std::string bytes = zq::test::ReadBytes(path);
    ASSERT_EQ(bytes.size(), 116u + 1 + 36 + 1 + 12 + 1);
    EXPECT_EQ(static_cast<unsigned char>(bytes[116]), 7u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[116 + 37]), static_cast<unsigned>(GetParam().code));
    EXPECT_EQ(bytes.back(), '\0');

    CSTLModel back;
    ASSERT_EQ(back.ReadCSM(path.c_str(), 0), 1);
    std::set<Corner3> want, got;
    for (const auto& f : zq::test::Facets(m)) want.insert(Key(f));
    for (const auto& f : zq::test::Facets(back)) got.insert(Key(f));
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompactMeshPair,
                         ::testing::Values(PairCase{"across_AB", CPoint3D(0.5, -1, 0), false, 7},
                                           PairCase{"across_CA", CPoint3D(-1, 0.5, 0), true, 5}),
                         zq::test::CaseName());

// Taken across B->C, the strip starts at V1 so that the shared edge is the reader's S1S2.
TEST_F(CompactMeshFile, StripTakenAcrossBCStartsAtTheSecondCorner) {
    const CPoint3D a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), q(1, 1, 0);
    CSTLModel m;
    zq::test::Add(m, a, b, c);
    zq::test::Add(m, c, b, q);  // runs C->B only
    const std::string path = Path("bc.zq3");
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 0, nullptr, 0), 1);
    Bytes want = Head("RI Rorora -- CSM3.0", 0, 0, 0, 0, 4);
    want.u8(7).f32s({1, 0, 0}).f32s({0, 1, 0}).f32s({0, 0, 0});
    want.u8(7).f32s({1, 1, 0}).u8(0);
    EXPECT_EQ(zq::test::ReadBytes(path), want.str());
}

// The count is the tree's, and corners of refused triangles stay in the tree without ever
// being written in full: such a file holds fewer vertices than it announces and is sound.
TEST_F(CompactMeshFile, VerticesWithoutFacetsMakeTheCountExceedTheFile) {
    CSTLModel m;
    zq::test::Add(m, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0));
    for (int i = 0; i < 20; ++i) {
        const double x = 10 + i;
        zq::test::Add(m, CPoint3D(x, 0, 0), CPoint3D(x, 0, 0), CPoint3D(x, 5, 0));  // refused
    }
    ASSERT_EQ(m.GetFacetCount(), 1);
    ASSERT_EQ(m.m_VertexTree.m_nCount, 43);
    const std::string path = Path("orphans.zq3");
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 0, nullptr, 0), 1);
    // Header, origin, scale and count, then one strip: far less than 43 full vertices.
    ASSERT_EQ(zq::test::ReadBytes(path).size(), 116u + 1 + 36 + 1);
    CSTLModel back;
    EXPECT_EQ(back.ReadCSM(path.c_str(), 1), 86);
    EXPECT_EQ(back.ReadCSM(path.c_str(), 0), 1);
    EXPECT_EQ(back.GetFacetCount(), 1);
}

TEST_F(CompactMeshFile, CompressedCubeRoundTripWithinOneQuantum) {
    CSTLModel m;
    zq::test::AddBox(m, CPoint3D(-3, 4, 0.5), 10, 20, 30);
    const std::string path = Path("cube.zq3");
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 1, nullptr, 0), 1);
    CSTLModel back;
    ASSERT_EQ(back.ReadCSM(path.c_str(), 0), 1);
    EXPECT_STREQ(back.m_szHeader, "RI Rorora -- CSM3.0 Compressed data");
    EXPECT_EQ(back.GetFacetCount(), 12);
    EXPECT_EQ(back.m_VertexTree.m_nCount, 8);
    const double quantum = (30 + 1) / 65536.0;
    const CBoundBox3D& a = m.m_VertexTree.m_Box;
    const CBoundBox3D& b = back.m_VertexTree.m_Box;
    EXPECT_NEAR(b.m_ptMin.x, a.m_ptMin.x, quantum);
    EXPECT_NEAR(b.m_ptMax.x, a.m_ptMax.x, quantum);
    EXPECT_NEAR(b.m_ptMax.y, a.m_ptMax.y, quantum);
    EXPECT_NEAR(b.m_ptMax.z, a.m_ptMax.z, quantum);
    EXPECT_NEAR(back.CalcVolume(), 6000, 6000 * 3 * quantum);
}

TEST_F(CompactMeshFile, SphereRoundTripKeepsEveryFacetAndItsOrientation) {
    CSTLModel m;
    for (STLTriangle t : zq::test::UvSphere(20, 40, 80, CPoint3D(5, 5, 20))) m.AddFacet(t);
    const std::string path = Path("sphere.zq3");
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 0, nullptr, 0), 1);
    CSTLModel back;
    ASSERT_EQ(back.ReadCSM(path.c_str(), 0), 1);
    EXPECT_EQ(back.GetFacetCount(), m.GetFacetCount());
    EXPECT_EQ(back.m_VertexTree.m_nCount, m.m_VertexTree.m_nCount);
    // Float32 coordinates: each facet comes back with its corners in the same cyclic order.
    std::set<Corner3> want, got;
    for (const auto& f : zq::test::Facets(m)) {
        std::array<CPoint3D, 3> r;
        for (int k = 0; k < 3; ++k) {
            r[k] =
                CPoint3D(static_cast<float>(f[k].x), static_cast<float>(f[k].y), static_cast<float>(f[k].z));
        }
        want.insert(Key(r));
    }
    for (const auto& f : zq::test::Facets(back)) got.insert(Key(f));
    EXPECT_EQ(got, want);
    EXPECT_NEAR(back.CalcVolume(), m.CalcVolume(), 1e-3);
    // Few strips: most facets after the first of a strip cost a step, not a new start.
    EXPECT_LT(zq::test::ReadBytes(path).size(),
              116u + 12u * m.m_VertexTree.m_nCount + 8u * m.GetFacetCount());
}

TEST_F(CompactMeshFile, CallerHeaderBlockIsWrittenAndReadBack) {
    CSTLModel m;
    zq::test::AddUnitCube(m);
    char block[4096] = {};
    std::snprintf(block, sizeof block, "CSM5.0 TColor %f %f %f", 0.2, 0.4, 0.6);
    const std::string path = Path("colour.zq3");
    ASSERT_EQ(m.WriteCSM(1, path.c_str(), 1, block, 4096), 1);
    EXPECT_EQ(zq::test::ReadBytes(path).substr(0, 4096), std::string(block, 4096));
    CSTLModel back;
    ASSERT_EQ(back.ReadCSM(path.c_str(), 0), 1);
    EXPECT_STREQ(back.m_szHeader, block);
    EXPECT_EQ(back.GetFacetCount(), 12);
    EXPECT_EQ(m.WriteCSM(1, path.c_str(), 1, block, 4097), 0);
}

TEST_F(CompactMeshFile, VertexLimitAndAbortStopTheWriter) {
    CSTLModel m;
    zq::test::AddUnitCube(m);
    const int real = m.m_VertexTree.m_nCount;
    // The limit is checked on the count before the file is created.
    m.m_VertexTree.m_nCount = kCsmMaxVertices + 1;
    EXPECT_EQ(m.WriteCSM(1, Path("big.zq3").c_str(), 0, nullptr, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("big.zq3")));
    m.m_VertexTree.m_nCount = kCsmMaxVertices;
    EXPECT_EQ(m.WriteCSM(1, Path("limit.zq3").c_str(), 0, nullptr, 0), 1);
    m.m_VertexTree.m_nCount = real;

    m.m_bAbortAll = 1;
    EXPECT_EQ(m.WriteCSM(1, Path("abort.zq3").c_str(), 0, nullptr, 0), 0);
    EXPECT_EQ(m.WriteCSM(1, Path("no/such/dir.zq3").c_str(), 0, nullptr, 0), 0);
}

}  // namespace
