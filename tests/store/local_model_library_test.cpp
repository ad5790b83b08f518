// Loading the local library of downloaded store models from the user's list file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "store/store_ctrl.h"
#include "support/temp_data_root.h"

namespace zq::test {
namespace {

class LocalModelLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::make_unique<TempDataRoot>();
        StoreCtrl::instance()->localModels.clear();
    }
    void TearDown() override {
        StoreCtrl::instance()->localModels.clear();
        m_root.reset();
    }
    void WriteList(const std::string& text) {
        const std::filesystem::path path(WStringToString(StoreCtrl::instance()->GetModelInfoPath()));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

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
    WriteList(R"([{"moid":"m1","subid":"s1","moname":"a","subname":"b","mopicurl":"","subsize":"1"}])");
    StoreCtrl::instance()->LocalModelInfo();
    StoreCtrl::instance()->LocalModelInfo();
    EXPECT_EQ(StoreCtrl::instance()->LocalModelsCopy().size(), 1u);
}

TEST_F(LocalModelLibraryTest, MissingEmptyOrBrokenFilesAddNothing) {
    StoreCtrl::instance()->LocalModelInfo();
    EXPECT_TRUE(StoreCtrl::instance()->LocalModelsCopy().empty());
    WriteList("");
    StoreCtrl::instance()->LocalModelInfo();
    WriteList("[{\"moid\":");
    StoreCtrl::instance()->LocalModelInfo();
    EXPECT_TRUE(StoreCtrl::instance()->LocalModelsCopy().empty());
}

}  // namespace
}  // namespace zq::test
