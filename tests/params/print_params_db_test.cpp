/*
 * Checks the print-parameter table from two sides: DatabaseCtrl opens, stores, reads and deletes,
 * while the sqlite3 command inspects the same file or prepares rows that the controller did not
 * write. Failures are checked by return code, by the captured log and at times by the error chain.
 * The second fixture adds a linked printer and materials, from which
 * DB_PrintParams_GetPrinterParams works out the keys by itself. Controller, configuration and
 * PrintParams are shared singletons, so the fixtures reset or restore what a test changes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/config_store.h"
#include "common/error_code.h"
#include "common/hex_codecs.h"
#include "db_test_support.h"
#include "params/database_ctrl.h"
#include "params/print_params.h"
#include "printjob/print_config.h"
#include "toolpath/printer_info.h"

namespace {

using zq::test::DatabaseTest;

// The order counts, because the tests compare this text with the table's columns joined in table
// order. basic_temperature_bias has to stay last: the older-table test cuts the list at its final
// comma. The spellings are the real column names and must match the schema letter for letter.
constexpr char kColumns[] =
    "field_temp,printer_type,nozzle_diameter,layer_thinckness,material,quality,loop_line,infill_line,"
    "support_line,overlap,scan_speed,infill_speed,support_speed,joggle_speed,scan_aspeed,infill_aspeed,"
    "support_aspeed,joggle_aspeed,basic_send_rate,loop_send_rate,infill_send_rate,support_send_rate,"
    "plat_temprature_bias,loop_temprature_bias,fill_temp_bias,support_temp_bias,linked_temp_bias,"
    "linked_strength,material_withdraw_length,stick_hatch,corner_radius,corner_min_angle,stick_send_rate,"
    "jiont_size,basic_temperature_bias";

// Every parameter field holds its own name plus a suffix, so the columns tell them apart.
PrintParamsInfo Filled(const std::string& suffix) {
    PrintParamsInfo info;
    // Each entry pairs a column name with a pointer to the record's member, so one loop reaches
    // every field. With the suffix "-1", loop_line holds "loop_line-1", and a value that landed in
    // the wrong column would show.
    const PrintParamsField* fields = PrintParamsFields();
    for (int i = 0; i < kPrintParamsFieldCount; ++i)
        info.*fields[i].field = std::string(fields[i].name) + suffix;
    return info;
}

// Base for the table tests. It leaves the database closed, so each test decides when to open it
// and can first lay down an older file or an obstacle.
class PrintParamsDB : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Stored print parameters steer the layer and quality of the printer lookup, so values
        // left by an earlier test would change which row is found.
        ResetConfigTree();
    }
    void TearDown() override {
        ResetConfigTree();
        DatabaseTest::TearDown();
    }
    // Nozzle 0.4, layer 0.2 and quality NORMAL are fixed here, so rows differ by type and material
    // only. The key arguments win over the key fields inside info: Filled("-1") carries
    // "printer_type-1", yet the row is stored under the type passed in.
    int Store(const std::string& type, const std::string& material, const PrintParamsInfo& info) {
        return ctrl->DB_PrintParams_UpdateInfo(type, "0.4", "0.2", material, "NORMAL", info);
    }
    DatabaseCtrl* ctrl = DatabaseCtrl::instance();
};

TEST_F(PrintParamsDB, FirstOpenCreatesTheTableWithEveryColumnInOrder) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    EXPECT_EQ(
        Sql("printparams.db", "select group_concat(name, ',') from pragma_table_info('main_printparams')"),
        std::string(kColumns) + "\n");
    // The column name notnull is quoted because it is also an SQL operator. The rows come back in
    // table order, so the two key columns report 1 and the plain value column loop_line reports 0.
    EXPECT_EQ(Sql("printparams.db",
                  "select type || ' ' || \"notnull\" from pragma_table_info('main_printparams') "
                  "where name in ('printer_type', 'quality', 'loop_line')"),
              "varchar(16) 1\nvarchar(8) 1\nvarchar(8) 0\n");
}

TEST_F(PrintParamsDB, OlderTableGainsTheMissingColumnAndKeepsItsRows) {
    // The sqlite3 command creates a missing file but not its folder, and here the file must exist
    // before the controller first opens it.
    std::filesystem::create_directories(DBFile("printparams.db").parent_path());
    std::string older(kColumns);
    older.resize(older.rfind(','));  // without basic_temperature_bias
    Sql("printparams.db",
        "create table main_printparams(" + older +
            ");"
            "insert into main_printparams(printer_type, nozzle_diameter, layer_thinckness, material,"
            " quality, jiont_size) values ('10105', '0.4', '0.2', 'ABS', 'NORMAL', '2.5')");
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    EXPECT_EQ(
        Sql("printparams.db", "select group_concat(name, ',') from pragma_table_info('main_printparams')"),
        std::string(kColumns) + "\n");
    // The old value survives the upgrade, and the added column is null for the existing row, which
    // "is null" prints as 1.
    EXPECT_EQ(
        Sql("printparams.db", "select jiont_size, basic_temperature_bias is null from main_printparams"),
        "2.5|1\n");
    PrintParamsInfo info;
    ASSERT_EQ(ctrl->DB_PrintParams_GetOneInfo("10105", "0.4", "0.2", "ABS", "NORMAL", info), 0);
    EXPECT_EQ(info.jiont_size, "2.5");
}

// A second store under the same five keys must replace the row, not add one. The query has no
// where clause, so a leftover "-1" row would appear as a second output line.
TEST_F(PrintParamsDB, StoringTheSameKeysTwiceLeavesOneRowWithTheSecondValues) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    ASSERT_EQ(Store("10105", "PLA", Filled("-1")), 0);
    ASSERT_EQ(Store("10105", "PLA", Filled("-2")), 0);
    EXPECT_EQ(Sql("printparams.db",
                  "select printer_type, nozzle_diameter, layer_thinckness, material, quality, loop_line,"
                  " material_withdraw_length, stick_hatch, jiont_size, basic_temperature_bias from "
                  "main_printparams"),
              "10105|0.4|0.2|PLA|NORMAL|loop_line-2|material_withdraw_length-2|stick_hatch-2|jiont_size-2|"
              "basic_temperature_bias-2\n");
}

TEST_F(PrintParamsDB, ReadOneCopiesEveryColumnByName) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    ASSERT_EQ(Store("10105", "PLA", Filled("-x")), 0);
    PrintParamsInfo info;
    ASSERT_EQ(ctrl->DB_PrintParams_GetOneInfo("10105", "0.4", "0.2", "PLA", "NORMAL", info), 0);
    const PrintParamsInfo expected = Filled("-x");
    const PrintParamsField* fields = PrintParamsFields();
    for (int i = 0; i < kPrintParamsFieldCount; ++i) {
        const std::string name = fields[i].name;
        // The five key columns are left out of the comparison because Store puts its own arguments
        // there: material reads back as "PLA", not as "material-x". Three of them are checked
        // separately below.
        const bool key = name == "printer_type" || name == "nozzle_diameter" || name == "layer_thinckness" ||
                         name == "material" || name == "quality";
        if (!key) {
            EXPECT_EQ(info.*fields[i].field, expected.*fields[i].field) << name;
        }
    }
    EXPECT_EQ(info.printer_type, "10105");
    EXPECT_EQ(info.material, "PLA");
    EXPECT_EQ(info.quality, "NORMAL");
}

TEST_F(PrintParamsDB, ReadWithoutAMatchReportsAndLeavesTheRecord) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    ASSERT_EQ(Store("10105", "PLA", Filled("-x")), 0);
    PrintParamsInfo info;
    info.loop_line = "mine";
    // Drops what opening and storing logged, so the search below sees only the output of the
    // failing read.
    TakeLog();
    // The keys differ from the stored row only in the case of "pla", which shows that the match is
    // case-sensitive.
    EXPECT_EQ(ctrl->DB_PrintParams_GetOneInfo("10105", "0.4", "0.2", "pla", "NORMAL", info),
              kDBPrintParamsReadFailed);
    EXPECT_NE(TakeLog().find("[!]error ===> [!]-2309[] (DB_PrintParams_GetOneInfo)"), std::string::npos);
    EXPECT_EQ(info.loop_line, "mine");
    // These are the defaults of a fresh record. Together with "mine" above they show that a failed
    // read neither clears nor resets the caller's fields.
    EXPECT_EQ(info.material, "ABS");
    EXPECT_EQ(info.quality, "Normal");
    EXPECT_EQ(info.stick_hatch, "0.7");
    EXPECT_EQ(info.corner_radius, "0.2");
    EXPECT_EQ(info.corner_min_angle, "30");
    EXPECT_EQ(info.stick_send_rate, "1");
    EXPECT_EQ(info.jiont_size, "1.5");
}

TEST_F(PrintParamsDB, NullColumnLeavesTheCallersField) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    // Columns that the insert does not name become null, which a store through the controller
    // would not give for the fields it fills.
    Sql("printparams.db",
        "insert into main_printparams(printer_type, nozzle_diameter, layer_thinckness, material, quality,"
        " overlap) values ('1', '0.4', '0.2', 'ABS', 'NORMAL', '0.15')");
    PrintParamsInfo info;
    info.scan_speed = "caller";
    ASSERT_EQ(ctrl->DB_PrintParams_GetOneInfo("1", "0.4", "0.2", "ABS", "NORMAL", info), 0);
    EXPECT_EQ(info.overlap, "0.15");
    // A null column is skipped instead of being copied as empty text, so both the caller's value
    // and the default 1.5 for jiont_size outlive a successful read.
    EXPECT_EQ(info.scan_speed, "caller");
    EXPECT_EQ(info.jiont_size, "1.5");
}

// The apostrophe stands in a key and in a value, so storing, matching and reading back all have to
// treat it as plain data.
TEST_F(PrintParamsDB, ApostrophesAreStoredAndFound) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    PrintParamsInfo info;
    info.overlap = "0'1";
    ASSERT_EQ(Store("10105", "O'NEIL", info), 0);
    PrintParamsInfo back;
    ASSERT_EQ(ctrl->DB_PrintParams_GetOneInfo("10105", "0.4", "0.2", "O'NEIL", "NORMAL", back), 0);
    EXPECT_EQ(back.overlap, "0'1");
    EXPECT_EQ(back.material, "O'NEIL");
}

TEST_F(PrintParamsDB, DeleteByTypeAndByFiveKeys) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    // Two materials times three calls give six rows, four of them for type 10105. The FINE rows
    // differ from the NORMAL ones in nozzle and layer too, so a delete by five keys can hit
    // exactly one.
    for (const char* material : {"ABS", "PLA"}) {
        ASSERT_EQ(ctrl->DB_PrintParams_UpdateInfo("10105", "0.4", "0.2", material, "NORMAL", {}), 0);
        ASSERT_EQ(ctrl->DB_PrintParams_UpdateInfo("10105", "0.6", "0.3", material, "FINE", {}), 0);
        ASSERT_EQ(ctrl->DB_PrintParams_UpdateInfo("10110", "0.4", "0.2", material, "NORMAL", {}), 0);
    }
    // Arguments: type, layer, material, nozzle, quality.
    ASSERT_EQ(ctrl->DB_PrintParams_DelInfoByType("10105", "0.3", "PLA", "0.6", "FINE"), 0);
    EXPECT_EQ(Sql("printparams.db", "select count(*) from main_printparams where printer_type = '10105'"),
              "3\n");
    // Layer and nozzle are swapped on purpose: no row has nozzle 0.3 with layer 0.6. Deleting
    // nothing still counts as success, and the count stays at 3.
    EXPECT_EQ(ctrl->DB_PrintParams_DelInfoByType("10105", "0.6", "PLA", "0.3", "FINE"), 0);
    EXPECT_EQ(Sql("printparams.db", "select count(*) from main_printparams where printer_type = '10105'"),
              "3\n");
    // With the type alone, the remaining three rows go whatever their other keys are, and the two
    // rows of type 10110 stay.
    ASSERT_EQ(ctrl->DB_PrintParams_DelInfoByType("10105"), 0);
    EXPECT_EQ(Sql("printparams.db", "select printer_type, count(*) from main_printparams group by 1"),
              "10110|2\n");
}

// No open call comes first. Each operation must return its own code without a connection, and the
// read must leave the caller's record alone.
TEST_F(PrintParamsDB, NeverOpenedDatabaseFailsEachOperationWithItsCode) {
    TakeLog();
    PrintParamsInfo info;
    info.overlap = "kept";
    EXPECT_EQ(Store("1", "ABS", {}), kDBUpdateFailed);
    EXPECT_EQ(ctrl->DB_PrintParams_DelInfoByType("1"), kDBDeleteFailed);
    EXPECT_EQ(ctrl->DB_PrintParams_DelInfoByType("1", "0.2", "ABS", "0.4", "NORMAL"), kDBDeleteFailed);
    EXPECT_EQ(ctrl->DB_PrintParams_GetOneInfo("1", "0.4", "0.2", "ABS", "NORMAL", info),
              kDBPrintParamsReadFailed);
    EXPECT_EQ(info.overlap, "kept");
    // Closing a database that was never opened is a success, which the fixture's TearDown relies
    // on for tests like this one.
    EXPECT_EQ(ctrl->DB_PrintParams_Close(), 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[!]error ===> [!]-2302[] (DB_PrintParams_UpdateInfo)"), std::string::npos) << log;
    EXPECT_NE(log.find("[!]error ===> [!]-2304[] (DB_PrintParams_DelInfoByType)"), std::string::npos);
    // No connection means no SQLite message, so the text after errormsg is empty while the
    // statement is still logged.
    EXPECT_NE(log.find("and layer_thinckness=?5; errormsg:] (DB_PrintParams_GetOneInfo)"), std::string::npos);
}

TEST_F(PrintParamsDB, OpenFailures) {
    // A folder with the database's own name stands where the file should be, so SQLite cannot open
    // it although the parent folder exists.
    std::filesystem::create_directories(DBFile("printparams.db"));
    TakeLog();
    EXPECT_EQ(ctrl->DB_PrintParams_Open(), kDBOpenFailed);
    std::string log = TakeLog();
    EXPECT_NE(
        log.find("[db:printparams.db; errormsg:unable to open database file] (DB_Util_CreateAndOpenDB)"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("[!]error ===> [!]-2300[] (DB_PrintParams_Open)"), std::string::npos);
    EXPECT_EQ(ctrl->DB_PrintParams_Close(), 0) << "the failed open's connection is released";

    // The second failure comes one step earlier: a plain file named Vornhelm blocks the creation
    // of the data folders, so the open returns the folder error -3506 and not kDBOpenFailed.
    std::filesystem::remove_all(root_.path() / "Vornhelm");
    std::ofstream(root_.path() / "Vornhelm") << "no folder";
    // Without this the chain checked at the end would also hold the codes of the first failure.
    CErrorCode::instance()->Clear();
    EXPECT_EQ(ctrl->DB_PrintParams_Open(), -3506);
    log = TakeLog();
    EXPECT_NE(log.find("(CreateDir)"), std::string::npos);
    EXPECT_NE(log.find("[!]error ===> [!]-3506[] (DB_PrintParams_Open)"), std::string::npos);
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(4), L"(3506.3506.3506)");
}

TEST_F(PrintParamsDB, ReadFailureCarriesTheStatement) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    // The table is dropped behind the controller's open connection, so the read fails inside
    // SQLite and its message must follow the statement in the log.
    Sql("printparams.db", "drop table main_printparams");
    PrintParamsInfo info;
    TakeLog();
    EXPECT_EQ(ctrl->DB_PrintParams_GetOneInfo("1", "0.4", "0.2", "ABS", "NORMAL", info),
              kDBPrintParamsReadFailed);
    EXPECT_NE(
        TakeLog().find("[sql:select * from main_printparams where printer_type=?1 and material=?2 and "
                       "quality=?3 and nozzle_diameter=?4 and layer_thinckness=?5; errormsg:no such table: "
                       "main_printparams] (DB_PrintParams_GetOneInfo)"),
        std::string::npos);
}

TEST_F(PrintParamsDB, CloseRefusedIsReportedUnderItsName) {
    ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    sqlite3_stmt* stmt = nullptr;
    // A prepared statement that is not yet finalized makes SQLite refuse to close its connection,
    // which forces the failure without touching the file.
    ASSERT_EQ(sqlite3_prepare_v2(PrintParamsConnection(), "select 1", -1, &stmt, nullptr), SQLITE_OK);
    TakeLog();
    EXPECT_EQ(ctrl->DB_PrintParams_Close(), kDBCloseFailed);
    EXPECT_NE(TakeLog().find("[!]error ===> [!]-2301[] (DB_PrintParams_Close)"), std::string::npos);
    // Finalizing removes the obstacle, so the next close succeeds and TearDown finds nothing held
    // open.
    sqlite3_finalize(stmt);
    EXPECT_EQ(ctrl->DB_PrintParams_Close(), 0);
}

// The lookup for the linked printer: type 10105, nozzle 0.4, serial 77.
class PrinterParamsLookup : public PrintParamsDB {
protected:
    void SetUp() override {
        PrintParamsDB::SetUp();
        config = CPrintConfig::instance();
        // The printer record belongs to the shared configuration, so a copy is kept and TearDown
        // writes it back for the tests that follow.
        saved = *config->m_pPrinterInfo;
        PrinterInfo& info = *config->m_pPrinterInfo;
        info.m_nSystemType = 10105;
        info.m_dNozzleDiameter = 0.4;
        // SetMaterial gives its material the same number 5. As long as the list is empty, as it is
        // after this setup, the printer's material is unknown.
        info.m_nMaterialId = 5;
        std::strcpy(info.m_strSystemSN, "77");
        config->SetMaterials({});
        // The value 7 is neither of the results 0 and 1, so a test that finds 0 knows the lookup
        // wrote it.
        PrintParams::instance()->bABSFallback = 7;
        ASSERT_EQ(ctrl->DB_PrintParams_Open(), 0);
    }
    void TearDown() override {
        *config->m_pPrinterInfo = saved;
        config->SetMaterials({});
        PrintParamsDB::TearDown();
    }
    // Adds to a copy of the list and sets the whole list again, so earlier entries are kept. "Pla"
    // and "Vornhelm" are looked up together as "PLA ( VORNHELM )".
    void SetMaterial(const char* name, const char* brand) {
        CPrintMaterial m;
        m.b1 = 5;
        m.SetNameAndBrand(name, brand);
        std::vector<CPrintMaterial> list = config->MaterialsCopy();
        list.push_back(m);
        config->SetMaterials(list);
    }
    // The marker travels in the overlap column, so a test can tell from info.overlap which row the
    // lookup chose.
    void StoreRow(const std::string& material, const std::string& marker, const std::string& layer = "0.2",
                  const std::string& quality = "NORMAL") {
        PrintParamsInfo info;
        info.overlap = marker;
        ASSERT_EQ(ctrl->DB_PrintParams_UpdateInfo("10105", "0.4", layer, material, quality, info), 0);
    }
    CPrintConfig* config = nullptr;
    PrinterInfo saved;
};

// With no material known, ABS is the first key tried and not a substitute, so the fallback flag
// must end as 0 although the ABS row is used.
TEST_F(PrinterParamsLookup, UnknownMaterialLooksUpABSDirectly) {
    StoreRow("ABS", "abs-row");
    PrintParamsInfo info;
    TakeLog();
    EXPECT_EQ(ctrl->DB_PrintParams_GetPrinterParams(info), 0);
    EXPECT_EQ(info.overlap, "abs-row");
    EXPECT_EQ(PrintParams::instance()->bABSFallback, 0);
    EXPECT_NE(
        TakeLog().find(
            "【GetServerPrintParams】 OK Model:10105 Dimaeter:0.4 Thick:0.2 Material:ABS Quality:NORMAL"),
        std::string::npos);
}

// Both rows exist, so finding "pla-row" shows that the printer's own material comes before ABS.
TEST_F(PrinterParamsLookup, OwnMaterialRowIsFoundUpperCased) {
    SetMaterial("Pla", "Vornhelm");
    StoreRow("ABS", "abs-row");
    StoreRow("PLA ( VORNHELM )", "pla-row");
    PrintParamsInfo info;
    EXPECT_EQ(ctrl->DB_PrintParams_GetPrinterParams(info), 0);
    EXPECT_EQ(info.overlap, "pla-row");
    EXPECT_EQ(PrintParams::instance()->bABSFallback, 0);
}

TEST_F(PrinterParamsLookup, OnlyTheABSRowFallsBack) {
    SetMaterial("Pla", "Vornhelm");
    StoreRow("ABS", "abs-row");
    // This row differs from the searched key only in case. It must be missed, which leaves ABS as
    // the one match and sets the flag to 1.
    StoreRow("pla ( vornhelm )", "lower-case row is not found");
    PrintParamsInfo info;
    TakeLog();
    EXPECT_EQ(ctrl->DB_PrintParams_GetPrinterParams(info), 0);
    EXPECT_EQ(info.overlap, "abs-row");
    EXPECT_EQ(PrintParams::instance()->bABSFallback, 1);
    EXPECT_NE(
        TakeLog().find("OK Model:10105 Dimaeter:0.4 Thick:0.2 Material:PLA ( VORNHELM ) not found ,use ABS "
                       "Quality:NORMAL"),
        std::string::npos);
}

TEST_F(PrinterParamsLookup, NeitherRowReportsThreeTimes) {
    SetMaterial("Pla", "Vornhelm");
    PrintParamsInfo info;
    TakeLog();
    EXPECT_EQ(ctrl->DB_PrintParams_GetPrinterParams(info), kDBPrintParamsReadFailed);
    // The flag falls from 7 to 0 even when the whole lookup fails; 1 is kept for an ABS row that
    // was really found.
    EXPECT_EQ(PrintParams::instance()->bABSFallback, 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("【GetServerPrintParams】 ERROR Model:10105"), std::string::npos) << log;
    EXPECT_NE(log.find("[!]error ===> [!]-2309[] (DB_PrintParams_GetPrinterParams)"), std::string::npos);
    const std::wstring chain = CErrorCode::instance()->GetErrorChain(4);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the chain must begin with 2309 three times, and whatever follows is left open.
    EXPECT_EQ(chain.rfind(L"(2309.2309.2309.", 0), 0u) << chain;
}

TEST_F(PrinterParamsLookup, StoredPrintParametersGiveLayerAndQuality) {
    PrintParamRecord record;
    std::strcpy(record.dLayerThick, "0.3");
    record.nPrintQuality = 1;
    std::string hex;
    PrintParamToHexString(record, hex);
    // The section name is "Printer" followed by the serial number set in SetUp, here 77. A record
    // stored under another serial would not belong to this printer.
    ASSERT_EQ(WriteConfigValue("Printer77", "PrintParam", hex, false), 0);
    StoreRow("ABS", "fine-0.3", "0.3", "FINE");
    // Both rows are valid ABS rows. The stored layer 0.3 and quality 1, which maps to FINE, select
    // the first; the other tests, with nothing stored, end at 0.2 and NORMAL.
    StoreRow("ABS", "normal-0.2");
    PrintParamsInfo info;
    EXPECT_EQ(ctrl->DB_PrintParams_GetPrinterParams(info), 0);
    EXPECT_EQ(info.overlap, "fine-0.3");
}

}  // namespace
