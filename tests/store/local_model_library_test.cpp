// Loading the local library of downloaded store models from the user's list file.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "common/data_folders.h"
#include "common/json_values.h"
#include "common/text_conversions.h"
#include "store/store_ctrl.h"
#include "store/store_test_env.h"
#include "support/file_text.h"
#include "support/temp_data_root.h"

namespace zq::test {
namespace {

// Asks the store class itself which ids it accepts instead of restating the rule, so the
// hostile-id test below stays in step with it. That test uses the answer to decide which of its
// checks apply.
bool IsValidIdText(const std::string& id) {
    return StoreCtrl::IsValidStoreId(id);
}

// The store controller is one object for the whole process, reached through instance(), so entries
// left by one test would show up in the next. The fixture therefore clears its state on both sides
// of each test and gives each test a data root of its own.
class LocalModelLibraryTest : public ::testing::Test {
protected:
    // The root is made before the reset here and dropped after it in TearDown, so ResetStoreState
    // runs both times while the temporary root still exists.
    void SetUp() override {
        m_root = std::make_unique<TempDataRoot>();
        ResetStoreState();
    }
    void TearDown() override {
        ResetStoreState();
        m_root.reset();
    }
    // Replaces the whole list file, since opening for output truncates it. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before a test
    // calls LocalModelInfo.
    void WriteList(const std::string& text) {
        const std::filesystem::path path(WStringToString(StoreCtrl::instance()->GetModelInfoPath()));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path Folder() const { return WStringToString(GetUserModelFolderPath()); }
    // Writes files into the user's model folder (sub-folders made as needed).
    void Touch(std::initializer_list<const char*> names, const std::string& content = "solid") {
        for (const char* name : names) {
            // A name may hold folders: "7_sub/7_9.stl" makes 7_sub first, and "../outside_1.stl"
            // lands one level above the model folder. The default content is five bytes long,
            // which is where the "5" in the sub-model sizes below comes from.
            const std::filesystem::path path = Folder() / name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
        }
    }
    // Puts an entry straight into the library without touching the list file, so a list file found
    // afterwards was written by the store. The names and the size differ on purpose from what a
    // bare file yields: ids "7" and "1" give "Model 7", "Part 1" and "1.2MB", not "7", "1" and a
    // byte count.
    void AddEntry(const std::string& moid, const std::string& subid, uint8_t downloaded,
                  const std::string& picture = "") {
        LocalModelEntry entry;
        entry.downloaded = downloaded;
        entry.moid = moid;
        entry.subid = subid;
        entry.moname = L"Model " + StringToWString(moid);
        entry.subname = L"Part " + StringToWString(subid);
        entry.subsize = "1.2MB";
        entry.mopicurl = picture;
        StoreCtrl::instance()->localModels.push_back(entry);
    }
    // A missing file reads as an empty string here, just like an empty one. Tests that must tell
    // the two apart use ListFileExists.
    std::string ListFile() const {
        std::ifstream in(WStringToString(StoreCtrl::instance()->GetModelInfoPath()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool ListFileExists() const {
        return std::filesystem::exists(WStringToString(StoreCtrl::instance()->GetModelInfoPath()));
    }
    // A parse error is recorded without ending the test, and the null tree goes back to the
    // caller. The cJSON getters used on it accept null, so the checks that follow fail with
    // "<missing>" or a size of 0 rather than crash.
    static JsonTreePtr Parse(const std::string& text) {
        std::string error;
        JsonTreePtr tree = ParseJsonText(text, error);
        EXPECT_TRUE(tree) << error << " in " << text;
        return tree;
    }
    // An absent member and a member that is not a string both read as "<missing>". Comparing
    // pageTotal or mCount with "1" thus also checks that the reply sends its numbers as strings.
    static std::string Member(const cJSON* node, const char* name) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(node, name);
        return cJSON_IsString(item) ? item->valuestring : "<missing>";
    }

    // Held by pointer so that SetUp and TearDown decide when the folder appears and goes, in the
    // order the resets need.
    std::unique_ptr<TempDataRoot> m_root;
};

TEST_F(LocalModelLibraryTest, ListFileLiesInTheUsersModelFolder) {
    EXPECT_EQ(StoreCtrl::instance()->GetModelInfoPath(), GetUserModelFolderPath() + L"/model.info");
}

TEST_F(LocalModelLibraryTest, CompleteEntriesOfTheFirstLineAreLoadedAsDownloaded) {
    WriteList(
        R"([{"moid":"m1","subid":"s1","moname":"Vase \u00e9","subname":"Top","mopicurl":"http://x/p.png","subsize":"12"},)"
        R"({"moid":"m2","subid":"s2","moname":"No size","subname":"x","mopicurl":""},)"
        R"({"moid":"m3","subid":"s3","moname":"Bad","subname":"x","mopicurl":"","subsize":7}])"
        "\n[{\"moid\":\"second-line\"}]\n");
    StoreCtrl::instance()->LocalModelInfo();
    const std::vector<LocalModelEntry> entries = StoreCtrl::instance()->LocalModelsCopy();
    ASSERT_EQ(entries.size(), 1u);
    // The list file has no field for this mark; being listed there is what makes an entry count as
    // downloaded.
    EXPECT_EQ(entries[0].downloaded, 1);
    EXPECT_EQ(entries[0].moid, "m1");
    EXPECT_EQ(entries[0].subid, "s1");
    EXPECT_EQ(entries[0].moname, L"Vase \u00e9");
    EXPECT_EQ(entries[0].subname, L"Top");
    EXPECT_EQ(entries[0].mopicurl, "http://x/p.png");
    EXPECT_EQ(entries[0].subsize, "12");
}

// Each login reloads the list: a sub-model is never listed twice.
TEST_F(LocalModelLibraryTest, ReloadingAddsNoSecondEntry) {
    // The empty mopicurl does not make the entry incomplete: a sub-model without a picture is
    // still loaded.
    WriteList(R"([{"moid":"m1","subid":"s1","moname":"a","subname":"b","mopicurl":"","subsize":"1"}])");
    StoreCtrl::instance()->LocalModelInfo();
    StoreCtrl::instance()->LocalModelInfo();
    EXPECT_EQ(StoreCtrl::instance()->LocalModelsCopy().size(), 1u);
}

// Three inputs in turn: no file at all, a file of no bytes, and JSON that breaks off after a key.
// The last check stands after both written files, so neither may have left an entry behind.
TEST_F(LocalModelLibraryTest, MissingEmptyOrBrokenFilesAddNothing) {
    StoreCtrl::instance()->LocalModelInfo();
    EXPECT_TRUE(StoreCtrl::instance()->LocalModelsCopy().empty());
    WriteList("");
    StoreCtrl::instance()->LocalModelInfo();
    WriteList("[{\"moid\":");
    StoreCtrl::instance()->LocalModelInfo();
    EXPECT_TRUE(StoreCtrl::instance()->LocalModelsCopy().empty());
}

// The bare name "stl" counts as a model file, so no dot is needed and it is the end of the name
// that is compared, whatever its case. "st" is shorter than the extension and must simply be
// refused.
TEST_F(LocalModelLibraryTest, ModelFilesAreNamedByTheirExtension) {
    EXPECT_TRUE(StoreCtrl::IsModelFile(L"/a/7_1.zq3"));
    EXPECT_TRUE(StoreCtrl::IsModelFile(L"/a/7_1.STL"));
    EXPECT_TRUE(StoreCtrl::IsModelFile(L"stl"));
    EXPECT_FALSE(StoreCtrl::IsModelFile(L"/a/7_1.obj"));
    EXPECT_FALSE(StoreCtrl::IsModelFile(L"st"));
    std::string moid;
    std::string subid;
    // The folder and the extension are dropped and the rest is cut at the first underscore:
    // "7_12_b" gives "7" and "12_b", so later underscores belong to the sub-model id.
    StoreCtrl::SplitModelFileName("/x/7_12_b.stl", moid, subid);
    EXPECT_EQ(moid, "7");
    EXPECT_EQ(subid, "12_b");
    // The same strings are used again on purpose. subid still holds "12_b" from the call above, so
    // the empty result shows that the output is overwritten when a name has no underscore.
    StoreCtrl::SplitModelFileName("/x/plain.stl", moid, subid);
    EXPECT_EQ(moid, "plain");
    EXPECT_EQ(subid, "");
}

// Files are grouped by the id before the underscore: 7_1.zq3 and 7_2.stl make one model with
// mCount "2". The picture 7_1.png and model.info are not model files and add nothing to the count.
// With no library entry, the name falls back to the id and the picture to the default one.
TEST_F(LocalModelLibraryTest, ModelListPagesOneEntryPerModel) {
    Touch({"7_1.zq3", "7_2.stl", "9_1.stl", "7_1.png", "model.info"});
    auto page = Parse(StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(1, 10));
    EXPECT_EQ(Member(page.get(), "pageTotal"), "1");
    const cJSON* models = cJSON_GetObjectItemCaseSensitive(page.get(), "models");
    ASSERT_EQ(cJSON_GetArraySize(models), 2);
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 0), "mId"), "7");
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 0), "mCount"), "2");
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 0), "mName"), "7");
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 0), "mImage"),
              UrlEncodeW(GetResourcePath() + L"/model_default.png"));
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 1), "mId"), "9");
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 1), "mCount"), "1");

    // A page past the end still reports the true total, with an empty list of models.
    auto second = Parse(StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(2, 10));
    EXPECT_EQ(Member(second.get(), "pageTotal"), "1");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(second.get(), "models")), 0);

    // With one model on a page, the two models need two pages, and the second page starts at the
    // second model, "9".
    auto small = Parse(StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(2, 1));
    EXPECT_EQ(Member(small.get(), "pageTotal"), "2");
    const cJSON* only = cJSON_GetObjectItemCaseSensitive(small.get(), "models");
    ASSERT_EQ(cJSON_GetArraySize(only), 1);
    EXPECT_EQ(Member(cJSON_GetArrayItem(only, 0), "mId"), "9");
}

TEST_F(LocalModelLibraryTest, KnownEntryGivesNameAndCachedPicture) {
    // Both models have an entry with a picture address, but a cached file is laid down just for
    // the first. The second shows that an address alone is not enough and the default picture is
    // given.
    Touch({"7_1.stl", "8_1.stl"});
    AddEntry("7", "1", 1, "https://pics.test/a/b/vase.jpg");
    AddEntry("8", "1", 1, "https://pics.test/a/none.jpg");
    std::wstring cached;
    // The cache path is worked out from the address by the store, so the test puts its file
    // exactly where the model list will look for it.
    StoreCtrl::instance()->GetPicCachePath("https://pics.test/a/b/vase.jpg", cached);
    // Opening an output stream makes a file but no folders, so the cache folder has to be there
    // first.
    std::filesystem::create_directories(WStringToString(GetCacheFolderPath()));
    std::ofstream(WStringToString(cached)) << "jpg";
    auto page = Parse(StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(1, 10));
    const cJSON* models = cJSON_GetObjectItemCaseSensitive(page.get(), "models");
    ASSERT_EQ(cJSON_GetArraySize(models), 2);
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 0), "mName"), "Model 7");
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 0), "mImage"), UrlEncodeW(cached));
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 1), "mImage"),
              UrlEncodeW(GetResourcePath() + L"/model_default.png"));
}

// One page request and its expected reply. Pages count from 1, size is the number of models on a
// page, pageTotal is text because the reply sends it so, and models is how many the page must
// hold. The name becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct PageCase {
    const char* name;
    int32_t index;
    int32_t size;
    const char* pageTotal;
    int models;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class LocalModelPageTest : public LocalModelLibraryTest, public ::testing::WithParamInterface<PageCase> {};

// Page positions are computed in 64 bits: no index or size wraps round to a page that exists.
TEST_P(LocalModelPageTest, PageBoundsHold) {
    // Three models of one file each, so the expected total is 3 divided by the page size, rounded
    // up.
    Touch({"1_1.stl", "2_1.stl", "3_1.stl"});
    const PageCase& c = GetParam();
    auto page = Parse(StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(c.index, c.size));
    EXPECT_EQ(Member(page.get(), "pageTotal"), c.pageTotal);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(page.get(), "models")), c.models);
}

// Size 2 gives two pages, the second with one model. A size of zero or less gives no pages instead
// of a division by it. IndexMinSizeTwo is the sharpest case: (INT32_MIN + 1 - 1) * 2 is -2^32,
// which cut to 32 bits is 0, the start of the first page. HugeSize would overflow 32 bits if the
// size were added to the count while rounding up.
INSTANTIATE_TEST_SUITE_P(
    Pages, LocalModelPageTest,
    ::testing::Values(PageCase{"SizeZero", 1, 0, "0", 0}, PageCase{"SizeNegative", 1, -5, "0", 0},
                      PageCase{"LastPartPage", 2, 2, "2", 1}, PageCase{"IndexZero", 0, 2, "2", 0},
                      PageCase{"IndexNegative", -1, 2, "2", 0}, PageCase{"IndexMin", INT32_MIN, 1, "3", 0},
                      PageCase{"IndexMinSizeTwo", INT32_MIN + 1, 2, "2", 0},
                      PageCase{"HugeSize", 1, INT32_MAX, "1", 3},
                      PageCase{"HugeBoth", INT32_MAX, INT32_MAX, "1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The test lays down no files. Both calls must still answer with well-formed JSON, and the
// sub-model list is compared as exact text.
TEST_F(LocalModelLibraryTest, EmptyOrMissingFolderGivesEmptyLists) {
    auto page = Parse(StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(1, 10));
    EXPECT_EQ(Member(page.get(), "pageTotal"), "0");
    EXPECT_EQ(StoreCtrl::instance()->LocalModelInfo_GetSubModelList_Json("7"), R"({"stls":[]})");
}

TEST_F(LocalModelLibraryTest, SubModelListUsesEntriesAndFileSizes) {
    // 7_1 has an entry, so its name and size come from there even though the file holds five
    // bytes. 7_2 has none: its name is its sub-model id and its size the ten bytes on disk. 9_1
    // belongs to another model and must not appear.
    Touch({"7_1.stl", "9_1.stl"});
    Touch({"7_2.zq3"}, "0123456789");
    AddEntry("7", "1", 1);
    const std::string folder = WStringToString(GetUserModelFolderPath());
    // Comparing the whole text also fixes the order of the members and of the files, and that
    // mPath keeps each file's own extension.
    EXPECT_EQ(StoreCtrl::instance()->LocalModelInfo_GetSubModelList_Json("7"),
              R"({"stls":[{"subId":"1","mName":"Part 1","mSize":"1.2MB","mPath":")" + folder +
                  R"(/7_1.stl"},{"subId":"2","mName":"2","mSize":"10","mPath":")" + folder +
                  R"(/7_2.zq3"}]})");
}

// The model list names a file without "_" by its base name; its sub-model list must find it.
TEST_F(LocalModelLibraryTest, SubModelListOfAModelWhoseIdIsNoNumber) {
    // "cube.stl" splits into "cube" and an empty sub-model id, "cube_a.zq3" into "cube" and "a".
    // Both count for one model, hence mCount "2", and it is listed after "7".
    Touch({"cube.stl", "7_1.stl"});
    Touch({"cube_a.zq3"}, "0123");
    auto page = Parse(StoreCtrl::instance()->LocalModelInfo_GetModelList_Json(1, 10));
    const cJSON* models = cJSON_GetObjectItemCaseSensitive(page.get(), "models");
    ASSERT_EQ(cJSON_GetArraySize(models), 2);
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 1), "mId"), "cube");
    EXPECT_EQ(Member(cJSON_GetArrayItem(models, 1), "mCount"), "2");

    const std::string folder = WStringToString(GetUserModelFolderPath());
    EXPECT_EQ(StoreCtrl::instance()->LocalModelInfo_GetSubModelList_Json("cube"),
              R"({"stls":[{"subId":"","mName":"","mSize":"5","mPath":")" + folder +
                  R"(/cube.stl"},{"subId":"a","mName":"a","mSize":"4","mPath":")" + folder +
                  R"(/cube_a.zq3"}]})");
    // An entry is matched by its ids even when they are not numbers: the second item changes from
    // "a" and "4" to the entry's own name and size.
    AddEntry("cube", "a", 1);
    auto list = Parse(StoreCtrl::instance()->LocalModelInfo_GetSubModelList_Json("cube"));
    const cJSON* named = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(list.get(), "stls"), 1);
    EXPECT_EQ(Member(named, "mName"), "Part a");
    EXPECT_EQ(Member(named, "mSize"), "1.2MB");
}

// Entry 1 starts unmarked and entry 2 marked. Marking entry 1 rewrites the list from the whole
// library, so both appear, in library order.
TEST_F(LocalModelLibraryTest, MarkingWritesTheDownloadedEntriesOnly) {
    AddEntry("7", "1", 0);
    AddEntry("7", "2", 1);
    StoreCtrl::instance()->MarkSubModelDownloaded("7", "1");
    EXPECT_EQ(
        ListFile(),
        R"([{"moid":"7","subid":"1","moname":"Model 7","subname":"Part 1","mopicurl":"","subsize":"1.2MB"},)"
        R"({"moid":"7","subid":"2","moname":"Model 7","subname":"Part 2","mopicurl":"","subsize":"1.2MB"}])"
        "\n");
    // With the last argument true the whole model is meant and the sub-model id is not used: no
    // entry has the id "0", yet both leave the list. The file stays, holding an empty array.
    StoreCtrl::instance()->MarkSubModelRemoved("7", "0", true);
    EXPECT_EQ(ListFile(), "[]\n");
}

// First the library is empty, then it has the model but not sub-model 9. In both cases nothing
// changes in the library, so no list file is written.
TEST_F(LocalModelLibraryTest, MarkingAnUnknownSubModelWritesNothing) {
    StoreCtrl::instance()->MarkSubModelDownloaded("7", "1");
    EXPECT_FALSE(ListFileExists());
    AddEntry("7", "1", 0);
    StoreCtrl::instance()->MarkSubModelDownloaded("7", "9");
    EXPECT_FALSE(ListFileExists());
}

TEST_F(LocalModelLibraryTest, DeletingAWholeModelKeepsOtherFiles) {
    // The names to be kept are near misses: 77_1.stl starts with the same digit, tmp_7_3 is a
    // transfer file, 7_x has no extension, and 7_9.stl lies in a sub-folder. The picture 7_2.png
    // goes along with its model.
    Touch({"7_1.stl", "7_2.zq3", "7_2.png", "77_1.stl", "tmp_7_3", "part.png", "7_x"});
    Touch({"7_sub/7_9.stl"});
    AddEntry("7", "1", 1);
    AddEntry("7", "2", 1);
    EXPECT_TRUE(StoreCtrl::instance()->Model_Delete("7", {}, true));
    for (const char* gone : {"7_1.stl", "7_2.zq3", "7_2.png"})
        EXPECT_FALSE(std::filesystem::exists(Folder() / gone)) << gone;
    for (const char* kept : {"77_1.stl", "tmp_7_3", "part.png", "7_x", "7_sub/7_9.stl"})
        EXPECT_TRUE(std::filesystem::exists(Folder() / kept)) << kept;
    // Deleting clears the downloaded mark but leaves the entries and their names in the library.
    // The list file holds marked entries, so it ends up empty.
    const auto entries = StoreCtrl::instance()->LocalModelsCopy();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].downloaded, 0);
    EXPECT_EQ(entries[0].moname, L"Model 7");
    EXPECT_EQ(ListFile(), "[]\n");
}

TEST_F(LocalModelLibraryTest, DeletingSubModelsRemovesOnlyTheirFiles) {
    // "7_12.stl" begins with "7_1", so comparing beginnings alone would delete it too. "7_1" has
    // no extension and stays as well.
    Touch({"7_1.stl", "7_12.stl", "7_2.zq3", "7_1"});
    EXPECT_TRUE(StoreCtrl::instance()->Model_Delete("7", {"1"}, false));
    EXPECT_FALSE(std::filesystem::exists(Folder() / "7_1.stl"));
    for (const char* kept : {"7_12.stl", "7_2.zq3", "7_1"})
        EXPECT_TRUE(std::filesystem::exists(Folder() / kept)) << kept;
    EXPECT_FALSE(StoreCtrl::instance()->Model_Delete("", {"1"}, false));
}

// An empty subid asks for the whole model to be deleted and puts the model id to the test.
// Otherwise the model id is the valid "7" and the sub-model id is the hostile part.
struct HostileId {
    const char* name;
    const char* moid;
    const char* subid;
};

class HostileIdTest : public LocalModelLibraryTest, public ::testing::WithParamInterface<HostileId> {};

// Ids from the page name files: anything but digits is refused and no file goes.
TEST_P(HostileIdTest, RefusedAndNothingDeleted) {
    const HostileId& c = GetParam();
    Touch({"7_1.stl", "8_1.stl", "7_1.zq3"});
    // These lie one level above the model folder, where a path built from an id could reach:
    // "../outside" followed by "_1.stl" names the first of them.
    Touch({"../outside_1.stl", "../7_1.stl"});
    AddEntry("7", "1", 1);
    const bool whole = *c.subid == '\0';
    const bool answer = StoreCtrl::instance()->Model_Delete(
        c.moid, whole ? std::vector<std::string>{} : std::vector<std::string>{c.subid}, whole);
    // The answer is fixed for a refused model id. Where the model id is valid and the sub-model id
    // is not, the return value is left open and the files and the entry are what count.
    if (!IsValidIdText(c.moid)) {
        EXPECT_FALSE(answer);
    }
    for (const char* kept : {"7_1.stl", "8_1.stl", "7_1.zq3", "../outside_1.stl", "../7_1.stl"})
        EXPECT_TRUE(std::filesystem::exists(Folder() / kept)) << kept;
    EXPECT_EQ(StoreCtrl::instance()->LocalModelsCopy()[0].downloaded, 1);
    if (!IsValidIdText(c.moid)) {
        EXPECT_EQ(StoreCtrl::instance()->LocalModelInfo_GetSubModelList_Json(c.moid), R"({"stls":[]})");
    }
}

// Read as patterns, "*" would match each file in the folder, "[78]" both models, and "1*" both
// files of sub-model 1. The others carry path parts, a dot or a trailing space.
INSTANTIATE_TEST_SUITE_P(Ids, HostileIdTest,
                         ::testing::Values(HostileId{"StarModel", "*", ""}, HostileId{"StarSuffix", "7*", ""},
                                           HostileId{"Question", "?", ""}, HostileId{"Bracket", "[78]", ""},
                                           HostileId{"Parent", "../outside", ""},
                                           HostileId{"Slash", "7/..", ""}, HostileId{"Dot", ".", ""},
                                           HostileId{"Space", "7 ", ""}, HostileId{"StarSub", "7", "*"},
                                           HostileId{"DotSub", "7", "1.stl/../1"},
                                           HostileId{"ParentSub", "7", "../../7_1"},
                                           HostileId{"EmptyStarSub", "7", "1*"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalModelLibraryTest, TempClean_upRemovesLowerCaseTmpOnly) {
    const std::filesystem::path temp = WStringToString(GetTempFolderPath());
    std::filesystem::create_directories(temp / "Cache");
    // The ending is matched with its case and needs no dot: "b_tmp" goes, also from a sub-folder,
    // while "c.TMP" stays.
    for (const char* name : {"a.tmp", "Cache/b_tmp", "c.TMP", "d.zip"}) std::ofstream(temp / name) << "x";
    StoreCtrl::instance()->DeleteTempFiles();
    EXPECT_FALSE(std::filesystem::exists(temp / "a.tmp"));
    EXPECT_FALSE(std::filesystem::exists(temp / "Cache/b_tmp"));
    EXPECT_TRUE(std::filesystem::exists(temp / "c.TMP"));
    EXPECT_TRUE(std::filesystem::exists(temp / "d.zip"));
}

}  // namespace
}  // namespace zq::test
