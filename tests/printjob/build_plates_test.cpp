/*
 * Checks which build plates the printer configuration offers for a printer and which one counts as
 * current. Each test stores a printer record through UsePrinter, whose system type selects the
 * list and whose plate word selects the current plate. Most then read the JSON text back through
 * Page and ParsePage, while the fallback test reads the entries directly. A list stored in the
 * "Global" section under the system type takes the place of the built-in one as long as it yields
 * a usable plate.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/config_store.h"
#include "printjob/print_config.h"
#include "printjob/print_config_fixture.h"

namespace {

using zq::test::PrintConfigFixture;

// Heights and indexes stay text, as the JSON carries them, so "0" and "0.0" would count as
// different. The defaulted comparison lets whole lists be compared, order included.
struct PlateJson {
    std::string index, name, height;
    bool operator==(const PlateJson&) const = default;
};

struct PlatePage {
    std::vector<PlateJson> all;
    std::string index, name;
};

PlatePage ParsePage(const std::string& text) {
    PlatePage page;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(text.c_str()), cJSON_Delete);
    EXPECT_NE(json, nullptr) << text;
    if (json == nullptr) return page;
    // A missing or non-string member fails the test but yields an empty string, so the rest of the
    // page is still read and reported.
    auto member = [](const cJSON* item, const char* name) {
        const cJSON* m = cJSON_GetObjectItemCaseSensitive(item, name);
        EXPECT_TRUE(cJSON_IsString(m)) << name;
        return cJSON_IsString(m) ? std::string(m->valuestring) : std::string();
    };
    const cJSON* item = nullptr;
    // cJSON's loop runs zero times over a null array, so a page without "all" gives an empty list,
    // which the comparisons in the tests then reject.
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(json.get(), "all")) {
        page.all.push_back({member(item, "index"), member(item, "name"), member(item, "height")});
    }
    page.index = member(json.get(), "plate_index");
    page.name = member(json.get(), "plate_name");
    return page;
}

class BuildPlates : public PrintConfigFixture {
protected:
    // The plate word goes into m_nMaterialInfo2, the field from which the current plate is read.
    void UsePrinter(int systemType, int plateWord) {
        PrinterInfo r;
        std::strcpy(r.m_strSystemSN, "SN22");
        r.m_nSystemType = systemType;
        r.m_nMaterialInfo2 = plateWord;
        m_config->SetPrinterInfo(r);
    }
    PlatePage Page() {
        std::string text;
        m_config->GetBasePlateListJSON(text);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        return ParsePage(text);
    }
};

struct BuiltInCase {
    int systemType;
    std::vector<PlateJson> plates;
};

class BuiltInPlates : public BuildPlates, public ::testing::WithParamInterface<BuiltInCase> {};

// Plate word 0 names no plate in any of the lists, so the first entry has to be reported as
// current.
TEST_P(BuiltInPlates, ModelIndexChoosesTheList) {
    UsePrinter(GetParam().systemType, 0);
    const PlatePage page = Page();
    EXPECT_EQ(page.all, GetParam().plates);
    EXPECT_EQ(page.index, "1");
    EXPECT_EQ(page.name, GetParam().plates.front().name);
}

const PlateJson kPerf{"1", "Perf Board", "0"};
const PlateJson kFlex{"2", "ZQ Flex Board", "-0.4"};

INSTANTIATE_TEST_SUITE_P(
    Models, BuiltInPlates,
    ::testing::Values(BuiltInCase{10007, {kPerf, kFlex}},                                   // index 1
                      BuiltInCase{10113, {kPerf, kFlex}},                                   // index 2
                      BuiltInCase{10112, {kPerf, {"2", "ZQ Flex Board", "0"}}},             // index 4
                      BuiltInCase{10105, {kPerf, kFlex, {"3", "ZQ Glass Board", "-3.9"}}},  // index 6
                      BuiltInCase{10111, {{"1", "Coated Build Plate", "0"}}},               // index 8
                      BuiltInCase{10003, {kPerf}},                                          // index 3
                      BuiltInCase{424242, {kPerf}}));                                       // no model

// 0x0103 is 259 as a whole, but its lowest byte is 3, which selects the glass plate. The JSON
// gives that index as text and GetCurBasePlateIndex gives it as a number.
TEST_F(BuildPlates, CurrentPlateIsReadByTheLowestByte) {
    UsePrinter(10105, 0x0103);  // byte 3, a stray higher byte
    PlatePage page = Page();
    EXPECT_EQ(page.index, "3");
    EXPECT_EQ(page.name, "ZQ Glass Board");
    EXPECT_EQ(3, m_config->GetCurBasePlateIndex());

    UsePrinter(10105, 7);  // no such plate: the first one
    page = Page();
    EXPECT_EQ(page.index, "1");
    EXPECT_EQ(page.name, "Perf Board");
}

// Of five stored items three survive: a numeric index and a missing height each drop their item,
// while the text index "x" is kept and becomes "0". Plate word 2 then finds "Cloud B" by its
// index, although it is the fourth item stored.
TEST_F(BuildPlates, StoredListReplacesTheBuiltInOneAndSkipsIncompleteItems) {
    UsePrinter(10105, 2);
    ASSERT_EQ(0, WriteConfigValue("Global", "10105_BasePlate",
                                  R"([{"name":"Cloud A","index":"1","height":"0"},)"
                                  R"({"name":"Number index","index":2,"height":"-1"},)"
                                  R"({"name":"No height","index":"3"},)"
                                  R"({"name":"Cloud B","index":"2","height":"-0.5"},)"
                                  R"({"name":"Odd index","index":"x","height":"1"}])",
                                  true));
    const PlatePage page = Page();
    EXPECT_EQ(page.all, (std::vector<PlateJson>{
                            {"1", "Cloud A", "0"}, {"2", "Cloud B", "-0.5"}, {"0", "Odd index", "1"}}));
    EXPECT_EQ(page.index, "2");
    EXPECT_EQ(page.name, "Cloud B");
}

// Text that does not parse, an array without items and an array whose single item is skipped for
// its numeric index all leave no plate to offer. The three built-in plates of 10105 must then come
// back, in their own order.
TEST_F(BuildPlates, UnusableStoredListFallsBackToTheBuiltInOne) {
    UsePrinter(10105, 0);
    for (const char* stored : {"not json", "[]", R"([{"name":"x","index":1,"height":"0"}])", ""}) {
        ASSERT_EQ(0, WriteConfigValue("Global", "10105_BasePlate", stored, true));
        std::vector<BasePlateEntry> plates;
        m_config->GetBasePlateList(plates);
        ASSERT_EQ(plates.size(), 3u) << stored;
        EXPECT_EQ(plates[2].name, "ZQ Glass Board");
        EXPECT_EQ(plates[2].height, "-3.9");
    }
}

}  // namespace
