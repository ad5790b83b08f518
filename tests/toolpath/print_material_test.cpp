/*
 * Checks a material record and its list of print sets: JSON reading and writing, adding, matching,
 * listing, copying, removing, sorting and stamping an id. MakeSet builds sets from the defaults
 * and puts a marker in p9, so a test can tell which set a search, replacement or sort left where.
 * Once m1 holds a code, calls that change the list must pass the same code. Tests then read group
 * directly or walk it with FirstPrintSet and NextPrintSet, which share a cursor kept in the
 * material. Groups of similar checks run from case tables, whose structs hold both the input and
 * the expected outcome.
 */
#include "toolpath/print_material.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// InitPrintSet has to run first, since it fills the fields that are not set here and would
// overwrite those that are. The marker replaces the default 20 in p9, so a set made without one
// carries 0.
VH_MAT_PRINTSET MakeSet(int code, float nozzle, float layer, int quality, int marker = 0) {
    VH_MAT_PRINTSET s;
    InitPrintSet(s);
    s.p1 = code;
    s.p2 = nozzle;
    s.p3 = layer;
    s.p4 = quality;
    s.p9 = marker;  // tells print sets apart in the tests
    return s;
}

// Lets the tests write JSON with single quotes instead of escaped double ones. It swaps every
// single quote, so a text value cannot contain an apostrophe.
std::string Json(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\'') c = '"';
    return out;
}

}  // namespace

TEST(PrintMaterial, NewMaterialHasTheDefaults) {
    CPrintMaterial m;
    EXPECT_EQ(m.b1, 0);
    EXPECT_STREQ(m.b2, "Undefine");
    EXPECT_STREQ(m.b3, "Vornhelm");
    EXPECT_EQ(m.b4, 210);
    EXPECT_EQ(m.nozzleTemp2, 220);
    EXPECT_EQ(m.b5, 50);
    EXPECT_EQ(m.b6, 50);
    EXPECT_FLOAT_EQ(m.b8, 1.05f);
    EXPECT_FLOAT_EQ(m.b7, 1.7f);
    EXPECT_FLOAT_EQ(m.b10, 1.0f);
    EXPECT_EQ(m.b11, 50);
    EXPECT_STREQ(m.m1, "");
    EXPECT_EQ(m.m2, 0);
    EXPECT_TRUE(m.group.empty());
    // With no print sets the walk starts with null, so callers must test the pointer before using
    // it.
    EXPECT_EQ(m.FirstPrintSet(), nullptr);
}

TEST(PrintMaterial, InitPrintSetFillsEveryWord) {
    VH_MAT_PRINTSET s;
    // The block is filled with a junk pattern first, so that a field InitPrintSet forgets shows up
    // as junk instead of passing as a lucky zero.
    std::memset(&s, 0x5A, sizeof s);
    InitPrintSet(s);
    const float expectedFloats[] = {0.4f, 0.2f};
    EXPECT_EQ(s.p1, -1);
    EXPECT_FLOAT_EQ(s.p2, expectedFloats[0]);
    EXPECT_FLOAT_EQ(s.p3, expectedFloats[1]);
    EXPECT_EQ(s.p4, 0);
    EXPECT_FLOAT_EQ(s.p5, 1.0f);
    EXPECT_FLOAT_EQ(s.p12[2], 50.0f);
    EXPECT_EQ(s.p6, 210);
    EXPECT_EQ(s.p7, 220);
    EXPECT_EQ(s.p8, 50);
    EXPECT_EQ(s.p14[1], 0);
    EXPECT_EQ(s.p9, 20);
    EXPECT_EQ(s.p10, 10);
    EXPECT_FLOAT_EQ(s.p15[1], 1500.0f);
    EXPECT_FLOAT_EQ(s.p19, 30.0f);
    EXPECT_FLOAT_EQ(s.p25, 1.2f);
    EXPECT_FLOAT_EQ(s.p28, 15.0f);
    EXPECT_EQ(s.p26, 1);
    EXPECT_FLOAT_EQ(s.p27, 0.02f);
    // Word order at the end of the block: p28, p26, p27.
    const int32_t* words = reinterpret_cast<const int32_t*>(&s);
    EXPECT_EQ(words[36], 1);
    // The word is copied bit by bit into a float, because reading words[35] directly would give
    // the bit pattern as an integer and not 15.
    float word35;
    std::memcpy(&word35, &words[35], sizeof word35);
    EXPECT_FLOAT_EQ(word35, 15.0f);
}

// The result is kept apart from the stored values because false does not mean that nothing was
// read: the case without a brand returns false and still ends with two print sets.
struct ReadCase {
    const char* name;
    const char* json;
    bool result;
    const char* b2;
    const char* b3;
    const char* m1;
    size_t printSets;
};
// GoogleTest finds this overload through the namespace of ReadCase and prints the case name in
// failure messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintMaterialRead : public ::testing::TestWithParam<ReadCase> {};

// Each case starts from a new material, so an expected "Undefine" or "Vornhelm" means that the
// default was left in place.
TEST_P(PrintMaterialRead, ResultNameBrandOwnerAndPrintSets) {
    const ReadCase& c = GetParam();
    CPrintMaterial m;
    EXPECT_EQ(m.ReadJson(Json(c.json)), c.result);
    EXPECT_STREQ(m.b2, c.b2);
    EXPECT_STREQ(m.b3, c.b3);
    EXPECT_STREQ(m.m1, c.m1);
    EXPECT_EQ(m.group.size(), c.printSets);
}

// Name and brand are stored as a pair: without b3, the given b2 is dropped too. A group that is
// absent or not an array makes the result false, while an empty array is fine. Keys match in
// either case. Texts are cut to 32 bytes, so the 40-character name keeps its 26 letters and the
// digits 0 to 5. A value of the wrong type still counts as present and reads as an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintMaterialRead,
    ::testing::Values(
        ReadCase{"NotJson", "{b1:", false, "Undefine", "Vornhelm", "", 0},
        ReadCase{"Complete", "{'b1':7,'b2':'PLA','b3':'Acme','group':[{'p1':10102}]}", true, "PLA", "Acme",
                 "", 1},
        ReadCase{"EmptyGroup", "{'b2':'PLA','b3':'Acme','group':[]}", true, "PLA", "Acme", "", 0},
        ReadCase{"NoBrandKeepsBothButReadsSets", "{'b2':'PLA','group':[{'p1':1},{'p1':2}]}", false,
                 "Undefine", "Vornhelm", "", 2},
        ReadCase{"NoGroup", "{'b2':'PLA','b3':'Acme','m1':'X'}", false, "PLA", "Acme", "X", 0},
        ReadCase{"GroupNotArray", "{'b2':'PLA','b3':'Acme','group':{}}", false, "PLA", "Acme", "", 0},
        ReadCase{"UpperCaseKeys", "{'B2':'PETG','B3':'Acme','M1':'OWNER','group':[{'p1':3}]}", true, "PETG",
                 "Acme", "OWNER", 1},
        ReadCase{"LongNameKeepsFirst32",
                 "{'b2':'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd','b3':'B','group':[]}", true,
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "B", "", 0},
        ReadCase{"LongOwnerCodeCut",
                 "{'b2':'A','b3':'B','m1':'0123456789012345678901234567890123456789','group':[]}", true, "A",
                 "B", "01234567890123456789012345678901", 0},
        ReadCase{"NumberForTextReadsEmpty", "{'b2':12,'b3':['x'],'m1':{},'group':[]}", true, "", "", "", 0},
        // 31 ASCII bytes and a two-byte letter: the letter does not fit and is dropped whole.
        ReadCase{"NameCutBeforeSplitCharacter",
                 "{'b2':'0123456789012345678901234567890\xC3\xA9','b3':'B','group':[]}", true,
                 "0123456789012345678901234567890", "B", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintMaterial, NotJsonChangesNothing) {
    CPrintMaterial m;
    // Values other than the defaults go in first, so that a read which resets the material before
    // it finds the text unusable would be noticed.
    m.b1 = 99;
    m.AddPrintSet(MakeSet(1, 0.4f, 0.2f, 0), nullptr);
    EXPECT_FALSE(m.ReadJson("not json"));
    EXPECT_EQ(m.b1, 99);
    EXPECT_EQ(m.group.size(), 1u);
}

TEST(PrintMaterial, ReadsNumbersAndKeepsMissingOnes) {
    CPrintMaterial m;
    ASSERT_TRUE(
        m.ReadJson(Json("{'b1':12345,'b2':'n','b3':'b','b4':230,'b5':'hot','b7':1.75,'b9':[1,2],"
                        "'m2':4,'group':[]}")));
    EXPECT_EQ(m.b1, 12345);
    EXPECT_EQ(m.b4, 230);
    // A key with the wrong type is not treated like a missing one: the text replaces the default
    // 50 with 0, whereas the absent b6 below is left alone.
    EXPECT_EQ(m.b5, 0) << "a string node has the number 0";
    EXPECT_EQ(m.b6, 50) << "missing key keeps the default";
    EXPECT_FLOAT_EQ(m.b7, 1.75f);
    // Two numbers are given for b9, so only its first two places are filled from the text.
    EXPECT_FLOAT_EQ(m.b9[0], 1.0f);
    EXPECT_FLOAT_EQ(m.b9[1], 2.0f);
    EXPECT_FLOAT_EQ(m.b9[2], 0.0f);
    EXPECT_EQ(m.m2, 4);
}

TEST(PrintMaterial, PrintSetKeysAndShortArrays) {
    CPrintMaterial m;
    ASSERT_TRUE(m.ReadJson(
        Json("{'b2':'n','b3':'b','group':[{'p1':10110,'p2':0.6,'p3':0.3,'p4':2,'p11':[0.7],'p14':[4,5,6,7],"
             "'p26':3,'p27':0.05,'p28':20}]}")));
    ASSERT_EQ(m.group.size(), 1u);
    const VH_MAT_PRINTSET& s = m.group.front();
    EXPECT_EQ(s.p1, 10110);
    EXPECT_FLOAT_EQ(s.p2, 0.6f);
    EXPECT_FLOAT_EQ(s.p3, 0.3f);
    EXPECT_EQ(s.p4, 2);
    // An array shorter than the field replaces just the leading places: 0.7 goes into the first
    // and the other two stay at their default 0.5.
    EXPECT_FLOAT_EQ(s.p11[0], 0.7f);
    EXPECT_FLOAT_EQ(s.p11[1], 0.5f);
    EXPECT_FLOAT_EQ(s.p11[2], 0.5f);
    // Four numbers are given for p14, which holds three. Reading has to stop at the size of the
    // field, or the 7 would be written over whatever follows it in the struct.
    EXPECT_EQ(s.p14[0], 4);
    EXPECT_EQ(s.p14[2], 6);
    EXPECT_EQ(s.p26, 3);
    EXPECT_FLOAT_EQ(s.p27, 0.05f);
    EXPECT_FLOAT_EQ(s.p28, 20.0f);
    EXPECT_FLOAT_EQ(s.p12[0], 30.0f) << "missing array keeps its defaults";
}

// The third set has the same code, layer and quality as the first, and its nozzle 0.405 is only
// 0.005 away from 0.4, within the tolerance of 0.01. It therefore takes over the first place
// instead of being appended, and brings its own nozzle value along. The set with code 6 stays
// second.
TEST(PrintMaterial, SameKeyWithinToleranceGivesOnePrintSetTheLaterInPlace) {
    CPrintMaterial m;
    ASSERT_TRUE(
        m.ReadJson(Json("{'b2':'n','b3':'b','group':[{'p1':5,'p2':0.4,'p3':0.2,'p9':1},"
                        "{'p1':6,'p9':2},{'p1':5,'p2':0.405,'p3':0.2,'p9':3}]}")));
    ASSERT_EQ(m.group.size(), 2u);
    EXPECT_EQ(m.group.front().p9, 3);
    EXPECT_FLOAT_EQ(m.group.front().p2, 0.405f);
    EXPECT_EQ(m.group.back().p9, 2);
}

// The text sets m1 and carries print sets at once. The owner check that guards later changes must
// not turn away the sets that arrive with the code itself.
TEST(PrintMaterial, OwnedMaterialStillReadsItsOwnPrintSets) {
    CPrintMaterial m;
    ASSERT_TRUE(m.ReadJson(Json("{'b2':'n','b3':'b','m1':'SECRET','group':[{'p1':5}]}")));
    EXPECT_EQ(m.group.size(), 1u);
}

// Saving recalculates dependent fields and overwrites what they held: b6 takes the value of b5,
// nozzleTemp2 that of b4, and b10 and b11 go from 1 and 50 to 10 and 100. Values put into such
// fields by hand do not survive.
TEST(PrintMaterial, PrepareForSaveDerivesTheValues) {
    CPrintMaterial m;
    m.b4 = 215;
    m.b5 = 60;
    VH_MAT_PRINTSET s = MakeSet(1, 0.4f, 0.199f, 0);
    s.p15[0] = 800.0f;
    s.p15[1] = 1500.0f;
    s.p15[2] = 1000.0f;
    // A value that cannot be the outcome, so the 150 expected below proves that p17 was replaced.
    s.p17 = 99.0f;
    m.AddPrintSet(s, nullptr);
    m.PrepareForSave();
    EXPECT_FLOAT_EQ(m.b10, 10.0f);
    EXPECT_EQ(m.b6, 60);
    EXPECT_EQ(m.b11, 100);
    EXPECT_EQ(m.nozzleTemp2, 215);
    const VH_MAT_PRINTSET& r = m.group.front();
    EXPECT_FLOAT_EQ(r.p3, 0.2f);
    // The expected value is 0.2 * 10 * 0.5 = 1, from the rounded layer and the new b10. With the
    // unrounded 0.199 it would be 0.995 and the check would fail.
    EXPECT_FLOAT_EQ(r.p5, 0.2f * 10.0f * 0.5f);
    EXPECT_FLOAT_EQ(r.p17, 150.0f);
    EXPECT_FLOAT_EQ(r.p23, 0.25f);
    EXPECT_FLOAT_EQ(r.p24, 0.63f);
    EXPECT_FLOAT_EQ(r.p25, 0.25f * 0.63f * 7.0f);
    // The first entry is raised from 800 to 1000, while 1500 and 1000 stay as they were given.
    EXPECT_FLOAT_EQ(r.p15[0], 1000.0f);
    EXPECT_FLOAT_EQ(r.p15[1], 1500.0f);
    EXPECT_FLOAT_EQ(r.p15[2], 1000.0f);
}

// The case 0.145f also fixes the precision of the calculation. Its exact value times 100 is about
// 14.4999996, which rounds to 14, but a product held in a float becomes exactly 14.5 and would
// round up to 0.15.
TEST(PrintMaterial, LayerThicknessRoundsToTwoDecimals) {
    // 0.145f lies just below 0.145, so it rounds down.
    const std::pair<float, float> cases[] = {
        {0.199f, 0.2f}, {0.104f, 0.1f}, {0.146f, 0.15f}, {0.145f, 0.14f}, {0.3f, 0.3f}};
    for (const auto& [in, out] : cases) {
        CPrintMaterial m;
        m.AddPrintSet(MakeSet(1, 0.4f, in, 0), nullptr);
        m.PrepareForSave();
        EXPECT_FLOAT_EQ(m.group.front().p3, out) << in;
    }
}

TEST(PrintMaterial, WriteJsonIsCompactWithKeysInOrder) {
    CPrintMaterial m;
    m.b1 = 42;
    m.SetNameAndBrand("PLA", "Acme");
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 1), nullptr);
    std::string text;
    EXPECT_EQ(m.WriteJson(text), 0);
    // Searching the whole text for blanks works only because neither the name nor the brand used
    // here contains one.
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos);
    // With a start position of 0, rfind can match at the very beginning only, so this is a prefix
    // test that does not search the rest of the text.
    EXPECT_EQ(
        text.rfind("{\"m1\":\"\",\"m2\":0,\"b1\":42,\"b2\":\"PLA\",\"b3\":\"Acme\",\"b4\":210,\"b5\":50,"
                   "\"b6\":50,",
                   0),
        0u)
        << text;

    // The text is parsed again and the child chain is followed, since cJSON keeps the members in
    // the order of the text. Looking keys up by name would not reveal a wrong order or a doubled
    // key.
    cJSON* root = cJSON_Parse(text.c_str());
    ASSERT_NE(root, nullptr);
    std::vector<std::string> keys;
    for (cJSON* c = root->child; c != nullptr; c = c->next) keys.push_back(c->string);
    const std::vector<std::string> expected = {"m1", "m2", "b1",  "b2",  "b3",  "b4",  "b5",  "b6",   "b7",
                                               "b8", "b9", "b10", "b11", "b12", "b13", "b14", "group"};
    EXPECT_EQ(keys, expected);
    cJSON* set = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "group"), 0);
    std::vector<std::string> setKeys;
    for (cJSON* c = set->child; c != nullptr; c = c->next) setKeys.push_back(c->string);
    std::vector<std::string> expectedSet;
    for (int i = 1; i <= 28; ++i) expectedSet.push_back("p" + std::to_string(i));
    EXPECT_EQ(setKeys, expectedSet);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(set, "p14")), 3);
    // The float 0.4f widened to double is about 0.4000000059604645. The text must carry enough
    // digits to give back exactly that number; a shortened "0.4" would fail here.
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(set, "p2")->valuedouble, static_cast<double>(0.4f));
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(root, "b10")->valuedouble, static_cast<double>(m.b10));
    cJSON_Delete(root);
}

TEST(PrintMaterial, WriteThenReadRoundTrips) {
    CPrintMaterial m;
    // Four different bytes, so a lost or swapped byte in the id would change the number that comes
    // back.
    m.b1 = 0x01020304;
    m.SetNameAndBrand("Nylon X", "Lumra3D");
    m.b7 = 1.75f;
    m.b9[1] = 2.5f;
    m.b12 = 0.3f;
    std::strcpy(m.m1, "OWN");
    m.m2 = 9;
    VH_MAT_PRINTSET s = MakeSet(10110, 0.6f, 0.3f, 2, 33);
    s.p14[2] = -4;
    s.p27 = 0.07f;
    // m1 is already set at this point, so the code has to be passed along or the set would be
    // refused.
    m.AddPrintSet(s, "OWN");
    m.AddPrintSet(MakeSet(-1, 0.4f, 0.2f, 0), "OWN");
    std::string text;
    m.WriteJson(text);

    CPrintMaterial back;
    ASSERT_TRUE(back.ReadJson(text));
    EXPECT_EQ(back.b1, m.b1);
    EXPECT_STREQ(back.b2, "Nylon X");
    EXPECT_STREQ(back.b3, "Lumra3D");
    EXPECT_STREQ(back.m1, "OWN");
    EXPECT_EQ(back.m2, 9);
    EXPECT_EQ(back.b6, m.b6);
    // b11 starts at 50 and is not set in this test, yet 100 comes back. Writing therefore derives
    // the values as PrepareForSave does, without a separate call.
    EXPECT_EQ(back.b11, 100);
    EXPECT_FLOAT_EQ(back.b10, m.b10);
    EXPECT_FLOAT_EQ(back.b9[1], 2.5f);
    EXPECT_FLOAT_EQ(back.b12, 0.3f);
    ASSERT_EQ(back.group.size(), 2u);
    // Comparing the raw bytes covers all fields at once. It holds only because writing stores the
    // derived values in the sets of m itself as well as in the text; had they gone into the text
    // alone, the two sides would differ.
    EXPECT_EQ(std::memcmp(&back.group.front(), &m.group.front(), sizeof(VH_MAT_PRINTSET)), 0);
    EXPECT_EQ(std::memcmp(&back.group.back(), &m.group.back(), sizeof(VH_MAT_PRINTSET)), 0);
}

TEST(PrintMaterial, AssignCopiesPrintSetsAndResetsTheCursor) {
    CPrintMaterial m;
    std::strcpy(m.m1, "O");
    m.AddPrintSet(MakeSet(1, 0.4f, 0.2f, 0, 1), "O");
    m.AddPrintSet(MakeSet(2, 0.4f, 0.2f, 0, 2), "O");
    CPrintMaterial copy(m);
    EXPECT_STREQ(copy.m1, "O");
    ASSERT_EQ(copy.group.size(), 2u);
    // The copy needs sets of its own. Shared ones would let a change to one material show up in
    // the other.
    EXPECT_NE(&copy.group.front(), &m.group.front());
    // The cursor is not copied, as it would refer to a set in the other material's list. A copy
    // has to be walked from FirstPrintSet.
    EXPECT_EQ(copy.NextPrintSet(), nullptr) << "cursor at the end";
    VH_MAT_PRINTSET* first = copy.FirstPrintSet();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->p9, 1);
    EXPECT_EQ(copy.NextPrintSet()->p9, 2);
    EXPECT_EQ(copy.NextPrintSet(), nullptr);
}

// A refusal looks different for each call: adding returns null, removing returns 0 and copying
// returns -1. Passing no owner is refused just like passing a wrong one. The first set goes in
// before m1 is set, when no code is needed.
TEST(PrintMaterial, OwnerCodeGuardsChanges) {
    CPrintMaterial m;
    m.AddPrintSet(MakeSet(1, 0.4f, 0.2f, 0), nullptr);
    std::strcpy(m.m1, "OWNER");
    EXPECT_EQ(m.AddPrintSet(MakeSet(2, 0.4f, 0.2f, 0), nullptr), nullptr);
    EXPECT_EQ(m.AddPrintSet(MakeSet(2, 0.4f, 0.2f, 0), "OTHER"), nullptr);
    EXPECT_EQ(m.RemovePrintSets(1, -1, "OTHER", -1, -1), 0);
    EXPECT_EQ(m.CopyPrintSets(1, 3, nullptr, 0.4f), -1);
    EXPECT_EQ(m.group.size(), 1u);
    EXPECT_NE(m.AddPrintSet(MakeSet(2, 0.4f, 0.2f, 0), "OWNER"), nullptr);
    // One set is copied from code 1 to code 3, which makes three sets; removing the one for code 1
    // then leaves two.
    EXPECT_EQ(m.CopyPrintSets(1, 3, "OWNER", 0.4f), 1);
    EXPECT_EQ(m.RemovePrintSets(1, -1, "OWNER", -1, -1), 1);
    EXPECT_EQ(m.group.size(), 2u);
}

// The sets of a file added at once end as the same list as when added one by one: the later
// of two sets within the tolerances replaces the earlier in place, negative values match as
// MatchPrintSet reads them, and sets already in the list are matched too.
TEST(PrintMaterial, AddPrintSetsEqualsAddingOneByOne) {
    // The values are chosen around the tolerances: 0.4 and 0.405 count as the same nozzle and 0.42
    // as another, 0.2 and 0.2005 count as the same layer and 0.25 as another. The -1 entries bring
    // in the cases where a search skips criteria.
    const float nozzles[] = {0.4f, 0.405f, 0.42f, 0.6f, -1.0f};
    const float layers[] = {0.2f, 0.2005f, 0.25f, -1.0f};
    const int codes[] = {10102, 10112, -1};
    const int qualities[] = {0, 1, 2, -1};
    // A set found without its nozzle takes the quality of the one it replaces; with a nozzle
    // just below 0 it is still found by a set with nozzle 0 of the new quality.
    std::vector<VH_MAT_PRINTSET> sets = {MakeSet(5, 0.4f, 0.2f, 1, 501), MakeSet(5, -0.005f, 0.2f, 2, 502),
                                         MakeSet(5, 0.0f, 0.2f, 2, 503)};
    // The fixed seed makes a failure repeatable, since the same build draws the same sets on each
    // run.
    std::mt19937 random(59);
    for (int i = 0; i < 400; ++i)
        sets.push_back(MakeSet(codes[random() % 3], nozzles[random() % 5], layers[random() % 4],
                               qualities[random() % 4], i + 1));
    CPrintMaterial one;
    CPrintMaterial all;
    for (CPrintMaterial* m : {&one, &all}) {
        m->AddPrintSet(MakeSet(10112, 0.4f, 0.2f, 0, 1000), nullptr);
        m->AddPrintSet(MakeSet(10102, 0.6f, 0.25f, 2, 1001), nullptr);
    }
    for (const VH_MAT_PRINTSET& s : sets) one.AddPrintSet(s, nullptr);
    // The count covers the sets that were accepted, 3 + 400, including those that replaced
    // another. It is not the growth of the list.
    EXPECT_EQ(all.AddPrintSets(sets, nullptr), 403);
    ASSERT_EQ(all.group.size(), one.group.size());
    // These bounds make sure the data is worth comparing. With 405 sets added, fewer than 200 left
    // means that many were replaced, and more than 10 means that many were also appended.
    EXPECT_GT(one.group.size(), 10u);
    EXPECT_LT(one.group.size(), 200u);
    auto a = all.group.begin();
    for (const VH_MAT_PRINTSET& s : one.group) EXPECT_EQ(std::memcmp(&*a++, &s, sizeof s), 0) << s.p9;
}

// A moved material takes the sets over and leaves none behind; its cursor starts again.
TEST(PrintMaterial, MoveTakesThePrintSetsOver) {
    CPrintMaterial m;
    m.b1 = 7;
    std::strcpy(m.m1, "OWNER");
    m.AddPrintSet(MakeSet(1, 0.4f, 0.2f, 0, 1), "OWNER");
    m.AddPrintSet(MakeSet(2, 0.4f, 0.2f, 0, 2), "OWNER");
    // Puts the cursor on a set before the move, so that the checks below would notice a cursor
    // carried over to the new material or left pointing at a set that is gone.
    ASSERT_NE(m.FirstPrintSet(), nullptr);
    CPrintMaterial moved(std::move(m));
    EXPECT_EQ(moved.b1, 7);
    EXPECT_STREQ(moved.m1, "OWNER");
    ASSERT_EQ(moved.group.size(), 2u);
    EXPECT_TRUE(m.group.empty());
    EXPECT_EQ(m.FirstPrintSet(), nullptr);
    EXPECT_EQ(moved.NextPrintSet(), nullptr);
    std::vector<CPrintMaterial> list;
    // Twenty additions force the vector to grow several times and relocate its materials. The
    // check on the front one at the end shows that its sets survived this.
    for (int i = 0; i < 20; ++i) list.push_back(moved);
    CPrintMaterial last;
    last = std::move(list.back());
    EXPECT_EQ(last.group.size(), 2u);
    EXPECT_EQ(last.FirstPrintSet()->p9, 1);
    EXPECT_EQ(list.front().group.size(), 2u);
}

// A wrong or absent owner refuses the whole batch and returns 0, so no part of it enters the list.
TEST(PrintMaterial, AddPrintSetsKeepsTheOwnersGuard) {
    CPrintMaterial m;
    std::strcpy(m.m1, "OWNER");
    const std::vector<VH_MAT_PRINTSET> sets = {MakeSet(1, 0.4f, 0.2f, 0, 1), MakeSet(2, 0.4f, 0.2f, 0, 2)};
    EXPECT_EQ(m.AddPrintSets(sets, "OTHER"), 0);
    EXPECT_EQ(m.AddPrintSets(sets, nullptr), 0);
    EXPECT_TRUE(m.group.empty());
    EXPECT_EQ(m.AddPrintSets(sets, "OWNER"), 2);
    EXPECT_EQ(m.group.size(), 2u);
}

// A negative nozzle, layer or quality is not a value to look for but tells the search to skip
// criteria. The markers in the fixture start at 1, which leaves 0 free to mean that nothing is
// found.
struct MatchCase {
    const char* name;
    int code;
    int quality;
    float nozzle;
    float layer;
    int marker;  // 0 = none
};
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

// The order of the additions matters, because MatchPrintSet returns the first set that qualifies.
// Quality 1 stands before quality 0 for the same nozzle and layer, so a search that skips the
// quality yields marker 1.
class PrintMaterialMatch : public ::testing::TestWithParam<MatchCase> {
protected:
    void SetUp() override {
        m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 1, 1), nullptr);
        m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 0, 2), nullptr);
        m.AddPrintSet(MakeSet(10102, 0.4f, 0.3f, 2, 3), nullptr);
        m.AddPrintSet(MakeSet(10102, 0.6f, 0.3f, 0, 4), nullptr);
        m.AddPrintSet(MakeSet(-1, 0.4f, 0.2f, 2, 5), nullptr);
    }
    CPrintMaterial m;
};

TEST_P(PrintMaterialMatch, FirstQualifyingPrintSet) {
    const MatchCase& c = GetParam();
    VH_MAT_PRINTSET* s = m.MatchPrintSet(c.code, c.quality, c.nozzle, c.layer);
    if (c.marker == 0) {
        EXPECT_EQ(s, nullptr);
    } else {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->p9, c.marker);
    }
}

// The criteria are nested: a negative nozzle leaves only the code to compare, a negative layer
// leaves code and nozzle, and a negative quality leaves code, nozzle and layer. For the
// tolerances, 0.409 is 0.009 from 0.4 and matches while 0.411 does not; 0.3009 matches 0.3 while
// 0.3011 does not.
INSTANTIATE_TEST_SUITE_P(Cases, PrintMaterialMatch,
                         ::testing::Values(MatchCase{"Exact", 10102, 0, 0.4f, 0.2f, 2},
                                           MatchCase{"NozzleWithinTolerance", 10102, 1, 0.409f, 0.2f, 1},
                                           MatchCase{"NozzleOutsideTolerance", 10102, 1, 0.411f, 0.2f, 0},
                                           MatchCase{"LayerWithinTolerance", 10102, 2, 0.4f, 0.3009f, 3},
                                           MatchCase{"LayerOutsideTolerance", 10102, 2, 0.4f, 0.3011f, 0},
                                           MatchCase{"NegativeNozzleIgnoresLayerAndQuality", 10102, 3, -1,
                                                     0.9f, 1},
                                           MatchCase{"NegativeLayerIgnoresQuality", 10102, 3, 0.6f, -1, 4},
                                           MatchCase{"NegativeQualityAcceptsAny", 10102, -1, 0.4f, 0.3f, 3},
                                           MatchCase{"OtherCode", 10104, 0, 0.4f, 0.2f, 0},
                                           MatchCase{"AnyPrinterCode", -1, 2, 0.4f, 0.2f, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FindCase {
    const char* name;
    bool withAnyPrinter;
    int modelCode;
    int quality;
    int marker;
};
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintMaterialFind : public ::testing::TestWithParam<FindCase> {};

// FindPrintSet takes a model code, which it translates to the code the sets are stored under, so
// 10001 finds the sets of 10102.
TEST_P(PrintMaterialFind, FallsBackToAnyPrinterThenNormalQuality) {
    const FindCase& c = GetParam();
    CPrintMaterial m;
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 0, 1), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 1, 2), nullptr);
    if (c.withAnyPrinter) {
        m.AddPrintSet(MakeSet(-1, 0.4f, 0.2f, 2, 3), nullptr);
        m.AddPrintSet(MakeSet(-1, 0.4f, 0.2f, 0, 4), nullptr);
    }
    VH_MAT_PRINTSET* s = m.FindPrintSet(c.modelCode, c.quality, 0.4f, 0.2f);
    if (c.marker == 0) {
        EXPECT_EQ(s, nullptr);
    } else {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->p9, c.marker);
    }
}

// For model 10001 with quality 2 there is no set of its own. If sets for any printer exist, the
// one with quality 2 (marker 3) is taken; only without them does the search settle for its own set
// of quality 0 (marker 1). An exact set of its own comes before both.
INSTANTIATE_TEST_SUITE_P(Cases, PrintMaterialFind,
                         ::testing::Values(FindCase{"OwnQuality", false, 10001, 1, 2},
                                           FindCase{"QualityFallsBackToNormal", false, 10001, 2, 1},
                                           FindCase{"AnyPrinterWithQualityWinsOverNormal", true, 10001, 2, 3},
                                           FindCase{"OwnPrinterWinsOverAnyPrinter", true, 10102, 1, 2},
                                           FindCase{"UnknownPrinterUsesAnyPrinter", true, 10115, 2, 3},
                                           FindCase{"UnknownPrinterAnyPrinterNormal", true, 10115, 3, 4},
                                           FindCase{"NothingForUnknownPrinter", false, 10115, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrintMaterial, FindPrintSetPointerSurvivesSorting) {
    CPrintMaterial m;
    m.AddPrintSet(MakeSet(10110, 0.4f, 0.2f, 0, 1), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 0, 2), nullptr);
    VH_MAT_PRINTSET* s = m.FindPrintSet(10110, 0, 0.4f, 0.2f);
    std::vector<float> nozzles;
    // Asking for the nozzles sorts the list as a side effect, which brings 10102 to the front.
    m.GetNozzleDiameters(10001, nozzles);
    EXPECT_EQ(m.group.front().p1, 10102);
    EXPECT_EQ(s->p9, 1);
    // The pointer still refers to the same set at its new place, so sorting must relink the
    // elements and not swap their contents. Callers that keep a found pointer across list queries
    // depend on this.
    EXPECT_EQ(s, &m.group.back());
}

// The translated code is returned only if the material has print sets for it. Model 10001 thus
// gives -1 for the empty list and 10102 once such a set exists.
TEST(PrintMaterial, ResolvePrinterCodeThroughTheFamilyMap) {
    CPrintMaterial m;
    EXPECT_EQ(m.ResolvePrinterCode(10001), -1);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 0), nullptr);
    EXPECT_EQ(m.ResolvePrinterCode(10001), 10102);
    EXPECT_EQ(m.ResolvePrinterCode(10102), 10102);
    EXPECT_EQ(m.ResolvePrinterCode(10110), -1);
    m.AddPrintSet(MakeSet(20000, 0.4f, 0.2f, 0), nullptr);
    EXPECT_EQ(m.ResolvePrinterCode(20000), 20000) << "a code that is no key stands for itself";
}

TEST(PrintMaterial, FamilyMapHasItsTwentySixPairs) {
    const auto& map = PrinterCodeFamilyMap();
    EXPECT_EQ(map.size(), 26u);
    const std::pair<int, int> samples[] = {{10001, 10102}, {10006, 10102}, {10007, 10110}, {10109, 10110},
                                           {10003, 10104}, {10103, 10104}, {10004, 10105}, {10105, 10105},
                                           {10111, 10111}, {10120, 10120}};
    // The lookup with at throws for a missing key, so a lost pair fails the test.
    for (const auto& [model, code] : samples) EXPECT_EQ(map.at(model), code) << model;
    // 10121 has no entry in the map and comes back unchanged.
    EXPECT_EQ(PrinterCodeFamily(10121), 10121);
}

TEST(PrintMaterial, ListQueries) {
    CPrintMaterial m;
    // Inserted out of order; the queries sort.
    m.AddPrintSet(MakeSet(10102, 0.6f, 0.3f, 0), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.405f, 0.2f, 2), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.3f, 0), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 0), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 1), nullptr);
    m.AddPrintSet(MakeSet(10104, 0.8f, 0.4f, 0), nullptr);
    m.AddPrintSet(MakeSet(-1, 0.5f, 0.25f, 3), nullptr);

    std::vector<float> nozzles;
    // Four of the five sets for this printer have a nozzle of 0.4 or 0.405, which are within the
    // tolerance and yield one entry. The 0.5 set for any printer is left out because the printer
    // has sets of its own.
    m.GetNozzleDiameters(10002, nozzles);
    ASSERT_EQ(nozzles.size(), 2u);
    EXPECT_FLOAT_EQ(nozzles[0], 0.4f);
    EXPECT_FLOAT_EQ(nozzles[1], 0.6f);

    std::vector<float> layers;
    // The 0.405 set belongs to the chosen nozzle too, but its layer 0.2 must not appear a second
    // time.
    m.GetLayerThicknesses(10002, layers, 0.4f);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_FLOAT_EQ(layers[0], 0.2f);
    EXPECT_FLOAT_EQ(layers[1], 0.3f);

    std::vector<int> qualities;
    // Quality 2 comes from the set with nozzle 0.405, which the tolerance lets in.
    m.GetQualities(10002, qualities, 0.4f, 0.2f);
    EXPECT_EQ(qualities, (std::vector<int>{0, 1, 2}));

    std::vector<float> anyPrinter;
    m.GetNozzleDiameters(10115, anyPrinter);
    ASSERT_EQ(anyPrinter.size(), 1u) << "no print sets for the printer: those for any printer";
    EXPECT_FLOAT_EQ(anyPrinter[0], 0.5f);

    // A value is added only if it lies above the last one in the vector. Both 0.4 and 0.6 are
    // below 9, so nothing is added; a caller who wants the full list must pass an empty vector.
    std::vector<float> appended = {9.0f};
    m.GetNozzleDiameters(10102, appended);
    EXPECT_EQ(appended.size(), 1u) << "appended after the last value, not cleared";
}

// Here a negative argument waives just its own criterion, unlike in MatchPrintSet, where it also
// drops the ones after it.
TEST(PrintMaterial, CountRemoveAndCopy) {
    CPrintMaterial m;
    m.AddPrintSet(MakeSet(1, 0.4f, 0.2f, 0), nullptr);
    m.AddPrintSet(MakeSet(1, 0.4f, 0.3f, 1), nullptr);
    m.AddPrintSet(MakeSet(1, 0.6f, 0.2f, 0), nullptr);
    m.AddPrintSet(MakeSet(2, 0.4f, 0.2f, 0), nullptr);
    EXPECT_EQ(m.CountPrintSets(1, -1, -1, -1), 3);
    EXPECT_EQ(m.CountPrintSets(1, 0, -1, -1), 2);
    EXPECT_EQ(m.CountPrintSets(1, -1, 0.4f, -1), 2);
    EXPECT_EQ(m.CountPrintSets(1, -1, -1, 0.2f), 2) << "a negative nozzle waives only the nozzle";
    EXPECT_EQ(m.CountPrintSets(1, 1, 0.4f, 0.3f), 1);

    // Both sets of code 1 with nozzle 0.4 are copied. One replaces the existing set of code 2 and
    // the other is new, so the list grows from four to five.
    EXPECT_EQ(m.CopyPrintSets(1, 2, nullptr, 0.4f), 2);
    EXPECT_EQ(m.CountPrintSets(2, -1, -1, -1), 2) << "the copy of (0.4, 0.2, 0) overwrote the existing one";
    EXPECT_TRUE(m.HasPrintSetsFor(2));

    // Places the cursor on the first set, which the next call removes. If removal left the cursor
    // there, NextPrintSet would step on from a deleted element.
    m.FirstPrintSet();
    EXPECT_EQ(m.RemovePrintSets(1, 0, nullptr, -1, -1), 2);
    EXPECT_EQ(m.group.size(), 3u);
    EXPECT_EQ(m.NextPrintSet(), nullptr) << "the cursor left the removed print set";
    EXPECT_FALSE(m.HasPrintSetsFor(7));
}

// Sets are ordered by code, then nozzle, then layer, then quality. They are added in exactly the
// reverse order, so the expected markers run from 5 down to 1.
TEST(PrintMaterial, SortOrder) {
    CPrintMaterial m;
    m.AddPrintSet(MakeSet(2, 0.4f, 0.2f, 0, 1), nullptr);
    m.AddPrintSet(MakeSet(1, 0.6f, 0.2f, 0, 2), nullptr);
    m.AddPrintSet(MakeSet(1, 0.4f, 0.3f, 0, 3), nullptr);
    m.AddPrintSet(MakeSet(1, 0.4f, 0.2f, 2, 4), nullptr);
    m.AddPrintSet(MakeSet(1, 0.4f, 0.2f, 1, 5), nullptr);
    m.SortPrintSets();
    std::vector<int> order;
    for (const auto& s : m.group) order.push_back(s.p9);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1}));
}

// The id packs the brand into bits 16 to 23 and the type into bits 8 to 15. A brand byte of 255
// stands for a brand that is not one of the known ones.
struct StampCase {
    const char* name;
    const char* materialName;
    const char* brand;
    int brandByte;
    const char* brandName;
    int typeByte;  // -1: 64 and above
};
void PrintTo(const StampCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintMaterialStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(PrintMaterialStamp, IdBytes) {
    const StampCase& c = GetParam();
    CPrintMaterial m;
    m.SetNameAndBrand(c.materialName, c.brand);
    const int id = m.StampBrandIdentity();
    EXPECT_EQ(id, m.b1);
    // The top byte can reach 128, which makes the signed id negative. Shifting it as unsigned
    // keeps the sign bit from spreading into the result.
    const uint32_t u = static_cast<uint32_t>(id);
    EXPECT_EQ(static_cast<int>((u >> 16) & 0xFF), c.brandByte);
    if (c.typeByte >= 0)
        EXPECT_EQ(static_cast<int>((u >> 8) & 0xFF), c.typeByte);
    else
        EXPECT_GE(static_cast<int>((u >> 8) & 0xFF), 64);
    EXPECT_STREQ(m.b3, c.brandName);
    // A known brand leaves the top byte at 0 and gets a 32-character code in m1, so later changes
    // to the print sets need that code. Other brands get a top byte from 1 to 128 and m1 stays
    // empty.
    if (c.brandByte != 255) {
        EXPECT_EQ(u >> 24, 0u);
        EXPECT_EQ(std::strlen(m.m1), 32u);
    } else {
        EXPECT_GE(u >> 24, 1u);
        EXPECT_LE(u >> 24, 128u);
        EXPECT_STREQ(m.m1, "");
    }
}

// Case does not matter when a brand is recognised, and b3 then gets the standard spelling. "PETG"
// from "Lumra3d" gives brand 2 and type 4, so the id is 0x0204 followed by a low byte that is not
// checked. "Silk" names no known type by itself and gets 64 or more.
INSTANTIATE_TEST_SUITE_P(Cases, PrintMaterialStamp,
                         ::testing::Values(StampCase{"VendorPla", "pla silk", "vornhelm", 1, "Vornhelm", 1},
                                           StampCase{"LumraPetgBeforePet", "PETG", "Lumra3d", 2, "Lumra3D",
                                                     4},
                                           StampCase{"OskeraPc", "PC blend", "OSKERA", 3, "Oskera", 5},
                                           StampCase{"OtherBrandTpu", "TPU 95A", "Acme", 255, "Acme", 2},
                                           StampCase{"UnknownType", "Silk", "Acme", 255, "Acme", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The quality list takes layers within 0.01 of the choice; matching and the layer list keep
// 0.001.
TEST(PrintMaterial, QualityListHasTheWiderLayerWindow) {
    CPrintMaterial m;
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.215f, 2), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.205f, 1), nullptr);
    m.AddPrintSet(MakeSet(10102, 0.4f, 0.2f, 0), nullptr);

    std::vector<int> qualities;
    // The layer 0.205 is 0.005 away from 0.2, so its quality 1 is listed; 0.215 is 0.015 away, so
    // quality 2 is not.
    m.GetQualities(10001, qualities, 0.4f, 0.2f);
    EXPECT_EQ(qualities, (std::vector<int>{0, 1}));

    std::vector<float> layers;
    m.GetLayerThicknesses(10001, layers, 0.4f);
    EXPECT_EQ(layers.size(), 3u);

    // Quality 1 was listed for layer 0.2 above, yet no set matches it at that layer. A listed
    // quality is therefore no promise that MatchPrintSet finds a set with the same arguments.
    EXPECT_EQ(m.MatchPrintSet(10102, 1, 0.4f, 0.2f), nullptr);
    EXPECT_EQ(m.CountPrintSets(10102, -1, 0.4f, 0.2f), 1);
}
