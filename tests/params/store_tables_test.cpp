#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>

#include <ostream>
#include <string>
#include <vector>

#include "common/error_code.h"
#include "db_test_support.h"
#include "params/database_ctrl.h"

namespace {

using zq::test::DatabaseTest;

class StoreTables : public DatabaseTest {
protected:
    DatabaseCtrl* ctrl = DatabaseCtrl::instance();
};

TEST_F(StoreTables, OpenCreatesTheThreeTablesWithTheirColumns) {
    ASSERT_EQ(ctrl->DB_Store_Open(), 0);
    ASSERT_EQ(ctrl->DB_Banner_Open(), 0);
    ASSERT_EQ(ctrl->DB_Video_Open(), 0);
    const std::string columns = "select group_concat(name || ' ' || type || ' ' || \"notnull\", ',') from ";
    EXPECT_EQ(Sql("store.db", columns + "pragma_table_info('main_store')"),
              "field_temp INTEGER 0,md5 varchar(64) 1,name varchar(256) 0,model_url varchar(512) 0,"
              "pic_url varchar(512) 0,model_path varchar(512) 0,pic_path varchar(512) 0,size varchar(64) 0,"
              "class varchar(64) 0,format varchar(8) 0,dl_status varchar(8) 0,dl_percent varchar(8) 0\n");
    EXPECT_EQ(Sql("banner.db", columns + "pragma_table_info('main_banner')"),
              "field_temp INTEGER 0,id varchar(8) 1,path varchar(512) 0,url varchar(512) 0\n");
    EXPECT_EQ(
        Sql("video.db", columns + "pragma_table_info('main_video')"),
        "field_temp INTEGER 0,id varchar(8) 1,path varchar(512) 0,url varchar(512) 0,title varchar(512) 0\n");
}

TEST_F(StoreTables, FreshTablesReadNothing) {
    ASSERT_EQ(ctrl->DB_Store_Open(), 0);
    ASSERT_EQ(ctrl->DB_Banner_Open(), 0);
    ASSERT_EQ(ctrl->DB_Video_Open(), 0);
    std::vector<StoreModelInfo> models;
    std::vector<BannerInfo> banners(1);
    std::vector<VideoInfo> videos;
    EXPECT_EQ(ctrl->DB_Store_LoadALLInfo(models), 0);
    EXPECT_EQ(ctrl->DB_Banner_LoadALLInfo(banners), 0);
    EXPECT_EQ(ctrl->DB_Video_LoadALLInfo(videos), 0);
    EXPECT_TRUE(models.empty());
    EXPECT_EQ(banners.size(), 1u) << "the list is appended to";
    EXPECT_TRUE(videos.empty());
}

TEST_F(StoreTables, StoreRowsReadIntoTheRecord) {
    ASSERT_EQ(ctrl->DB_Store_Open(), 0);
    const std::string longName(300, 'n');
    ASSERT_EQ(ctrl->DB_Store_UpdateModelInfo("md5", "abc",
                                             {{"name", longName},
                                              {"size", "  42kB"},
                                              {"class", "toys"},
                                              {"model_url", "http://h/m.zq3"},
                                              {"pic_path", "/p/pic.png"},
                                              {"dl_status", "-3"},
                                              {"dl_percent", "12.5%"}}),
              0);
    std::vector<StoreModelInfo> models;
    ASSERT_EQ(ctrl->DB_Store_LoadALLInfo(models), 0);
    ASSERT_EQ(models.size(), 1u);
    const StoreModelInfo& m = models[0];
    EXPECT_STREQ(m.md5, "abc");
    EXPECT_EQ(std::string(m.name), std::string(255, 'n'));
    EXPECT_EQ(m.size, 42);
    EXPECT_STREQ(m.class_, "toys");
    EXPECT_STREQ(m.model_url, "http://h/m.zq3");
    EXPECT_STREQ(m.pic_url, "");
    EXPECT_STREQ(m.pic_path, "/p/pic.png");
    EXPECT_STREQ(m.format, "") << "a NULL format reads as empty, not as the default";
    EXPECT_EQ(m.dl_status, -3);
    EXPECT_DOUBLE_EQ(m.dl_percent, 12.5);
    EXPECT_EQ(Sql("store.db", "select md5, format is null, length(name) from main_store"), "abc|1|300\n");
}

TEST_F(StoreTables, StoreLoadOneDeleteAndMissingRow) {
    ASSERT_EQ(ctrl->DB_Store_Open(), 0);
    ASSERT_EQ(ctrl->DB_Store_UpdateModelInfo("md5", "m1", {{"name", "one"}, {"format", "OBJ"}}), 0);
    ASSERT_EQ(ctrl->DB_Store_UpdateModelInfo("md5", "m2", {{"name", "two"}}), 0);
    StoreModelInfo info;
    ASSERT_EQ(ctrl->DB_Store_LoadOneInfo("m1", info), 0);
    EXPECT_STREQ(info.name, "one");
    EXPECT_STREQ(info.format, "OBJ");

    StoreModelInfo untouched;
    std::strcpy(untouched.name, "before");
    EXPECT_EQ(ctrl->DB_Store_LoadOneInfo("nope' or '1'='1", untouched), 0);
    EXPECT_STREQ(untouched.name, "before");
    EXPECT_STREQ(untouched.format, "STL");

    ASSERT_EQ(ctrl->DB_Store_DelModel("m1"), 0);
    EXPECT_EQ(ctrl->DB_Store_DelModel("m1"), 0);
    EXPECT_EQ(Sql("store.db", "select md5 from main_store"), "m2\n");
}

TEST_F(StoreTables, StoreLoadOneTakesTheLastOfSeveralRows) {
    ASSERT_EQ(ctrl->DB_Store_Open(), 0);
    Sql("store.db", "insert into main_store(md5, name) values ('d', 'first'), ('d', 'last')");
    StoreModelInfo info;
    ASSERT_EQ(ctrl->DB_Store_LoadOneInfo("d", info), 0);
    EXPECT_STREQ(info.name, "last");
}

TEST_F(StoreTables, StoreUpdateWithAForeignColumnNameIsRefusedTwice) {
    ASSERT_EQ(ctrl->DB_Store_Open(), 0);
    TakeLog();
    EXPECT_EQ(ctrl->DB_Store_UpdateModelInfo("md5", "x", {{"name=name, md5", "y"}}), kDBUpdateFailed);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("errormsg:no such column: name=name, md5] (DB_Util_UpdateValue)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[!]error ===> [!]-2302[] (DB_Store_UpdateModelInfo)"), std::string::npos) << log;
    EXPECT_EQ(Sql("store.db", "select count(*) from main_store"), "0\n");
}

TEST_F(StoreTables, BannerUpdateTwiceKeepsOneRow) {
    ASSERT_EQ(ctrl->DB_Banner_Open(), 0);
    ASSERT_EQ(ctrl->DB_Banner_UpdataInfo(7, {"/b/7.png", "http://first"}), 0);
    ASSERT_EQ(ctrl->DB_Banner_UpdataInfo(7, {"/b/7.png", "http://second"}), 0);
    EXPECT_EQ(Sql("banner.db", "select id, path, url from main_banner"), "7|/b/7.png|http://second\n");
}

TEST_F(StoreTables, BannerReadLogsEveryColumnOfEveryRow) {
    ASSERT_EQ(ctrl->DB_Banner_Open(), 0);
    ASSERT_EQ(ctrl->DB_Banner_UpdataInfo(1, {"/a", "http://a"}), 0);
    Sql("banner.db", "insert into main_banner(id, url) values ('2', 'http://b')");
    TakeLog();
    std::vector<BannerInfo> banners;
    ASSERT_EQ(ctrl->DB_Banner_LoadALLInfo(banners), 0);
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[0].path, "/a");
    EXPECT_EQ(banners[0].url, "http://a");
    EXPECT_EQ(banners[1].path, "") << "NULL reads as empty";
    const std::string log = TakeLog();
    size_t lines = 0;
    for (size_t at = log.find("DB_Banner_LoadALLInfo: "); at != std::string::npos;
         at = log.find("DB_Banner_LoadALLInfo: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 8u) << log;
    EXPECT_NE(log.find("DB_Banner_LoadALLInfo: field_temp = NULL"), std::string::npos);
    EXPECT_NE(log.find("DB_Banner_LoadALLInfo: id = 2"), std::string::npos);
    EXPECT_NE(log.find("DB_Banner_LoadALLInfo: path = NULL"), std::string::npos);
    EXPECT_NE(log.find("DB_Banner_LoadALLInfo: url = http://a"), std::string::npos);
}

TEST_F(StoreTables, VideoUpdateReadAndResize) {
    ASSERT_EQ(ctrl->DB_Video_Open(), 0);
    for (int id = 1; id <= 12; ++id)
        ASSERT_EQ(ctrl->DB_Video_UpdataInfo(id, {"/v/" + std::to_string(id), "u", "t" + std::to_string(id)}),
                  0);
    ASSERT_EQ(ctrl->DB_Video_Resize(10), 0);
    EXPECT_EQ(Sql("video.db", "select group_concat(id, ',') from (select id from main_video order by id)"),
              "1,10,11,12,2,3,4,5,6,7\n");
    std::vector<VideoInfo> videos;
    ASSERT_EQ(ctrl->DB_Video_LoadALLInfo(videos), 0);
    ASSERT_EQ(videos.size(), 10u);
    EXPECT_EQ(videos[0].path, "/v/1");
    EXPECT_EQ(videos[0].title, "t1");
    EXPECT_NE(TakeLog().find("DB_Video_LoadALLInfo: title = t1"), std::string::npos);
}

TEST_F(StoreTables, BannerResizeToZeroEmpties) {
    ASSERT_EQ(ctrl->DB_Banner_Open(), 0);
    ASSERT_EQ(ctrl->DB_Banner_UpdataInfo(3, {"p", "u"}), 0);
    ASSERT_EQ(ctrl->DB_Banner_Resize(-1), 0);
    EXPECT_EQ(Sql("banner.db", "select count(*) from main_banner"), "1\n");
    ASSERT_EQ(ctrl->DB_Banner_Resize(0), 0);
    EXPECT_EQ(Sql("banner.db", "select count(*) from main_banner"), "0\n");
}

struct ReadFailureCase {
    const char* name;
    const char* file;
    const char* table;
    int code;
    const char* operation;
};
void PrintTo(const ReadFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreTablesReadFailure : public StoreTables, public ::testing::WithParamInterface<ReadFailureCase> {};

// A table dropped behind the connection's back makes the select fail.
TEST_P(StoreTablesReadFailure, SelectFailureIsReportedWithItsCode) {
    const ReadFailureCase& c = GetParam();
    ASSERT_EQ(ctrl->DB_Store_Open(), 0);
    ASSERT_EQ(ctrl->DB_Banner_Open(), 0);
    ASSERT_EQ(ctrl->DB_Video_Open(), 0);
    Sql(c.file, std::string("drop table ") + c.table);
    TakeLog();
    std::vector<StoreModelInfo> models;
    std::vector<BannerInfo> banners;
    std::vector<VideoInfo> videos;
    StoreModelInfo one;
    int rc = 0;
    const std::string op = c.operation;
    if (op == "DB_Store_LoadALLInfo") rc = ctrl->DB_Store_LoadALLInfo(models);
    if (op == "DB_Store_LoadOneInfo") rc = ctrl->DB_Store_LoadOneInfo("x", one);
    if (op == "DB_Banner_LoadALLInfo") rc = ctrl->DB_Banner_LoadALLInfo(banners);
    if (op == "DB_Video_LoadALLInfo") rc = ctrl->DB_Video_LoadALLInfo(videos);
    EXPECT_EQ(rc, c.code);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[sql:select * from " + std::string(c.table)), std::string::npos) << log;
    EXPECT_NE(log.find("errormsg:no such table: " + std::string(c.table) + "] (" + op + ")"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreTablesReadFailure,
    ::testing::Values(ReadFailureCase{"StoreAll", "store.db", "main_store", -2305, "DB_Store_LoadALLInfo"},
                      ReadFailureCase{"StoreOne", "store.db", "main_store", -2306, "DB_Store_LoadOneInfo"},
                      ReadFailureCase{"Banner", "banner.db", "main_banner", -2307, "DB_Banner_LoadALLInfo"},
                      ReadFailureCase{"Video", "video.db", "main_video", -2308, "DB_Video_LoadALLInfo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTables, WritesAfterAFailedOpenFailWithTheirCodes) {
    std::ofstream(root_.path() / "Vornhelm") << "not a folder";
    TakeLog();
    EXPECT_EQ(ctrl->DB_Banner_Open(), -3506);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("(CreateDir)"), std::string::npos);
    EXPECT_NE(log.find("[!]error ===> [!]-3506[] (DB_Util_CreateAndOpenDB)"), std::string::npos);
    EXPECT_NE(log.find("[!]error ===> [!]-3506[] (DB_Banner_Open)"), std::string::npos);
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(3), L"(3506.3506.3506)");

    EXPECT_EQ(ctrl->DB_Banner_UpdataInfo(1, {"p", "u"}), kDBUpdateFailed);
    EXPECT_EQ(ctrl->DB_Banner_Resize(1), kDBResizeFailed);
    EXPECT_EQ(ctrl->DB_Store_DelModel("x"), kDBDeleteFailed);
    EXPECT_EQ(ctrl->DB_Banner_Close(), 0);
    EXPECT_NE(TakeLog().find("[!]error ===> [!]-2303[] (DB_Banner_Resize)"), std::string::npos);
}

TEST_F(StoreTables, FamilyCloseRefusedWhileAStatementIsOpen) {
    ASSERT_EQ(ctrl->DB_Video_Open(), 0);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(VideoConnection(), "select 1", -1, &stmt, nullptr), SQLITE_OK);
    TakeLog();
    EXPECT_EQ(ctrl->DB_Video_Close(), kDBCloseFailed);
    EXPECT_NE(TakeLog().find("[!]error ===> [!]-2301[] (DB_Video_Close)"), std::string::npos);
    EXPECT_NE(VideoConnection(), nullptr) << "the connection stays open";
    sqlite3_finalize(stmt);
    EXPECT_EQ(ctrl->DB_Video_Close(), 0);
    EXPECT_EQ(VideoConnection(), nullptr);
    EXPECT_EQ(ctrl->DB_Video_UpdataInfo(1, {}), kDBUpdateFailed) << "a closed connection is not used again";
}

}  // namespace
