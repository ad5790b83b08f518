// The printer, dispatcher and editor ids of the numeric call-function table through the
// dispatcher: which call function each id reaches (its first log line) and its reply with no
// printer linked; then the printer call functions against emulated printers.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/hex_codecs.h"
#include "common/page_flags.h"
#include "common/translation.h"
#include "handlers/printer_call_functions.h"
#include "printer_page_fixture.h"
#include "support/file_text.h"
#include "support/rewrite_faults.h"

namespace zq::test {
namespace {

// The first line earlier versions wrote into a new user material file; kept as it is.
constexpr const char* kUserMaterialFileVersion = "1.0";

namespace fs = std::filesystem;

struct IdCase {
    int id;
    const char* logLine;  // empty: no log line of the dispatcher
    std::string reply;    // "none": no reply
};

std::string OkRet() {
    return PageEnvironment::Ok(R"({"ret":"OK"})");
}

class PrinterCallFunctionIds : public PrinterPageTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(PrinterCallFunctionIds, ReachTheirCallFunctionAndAnswer) {
    const IdCase& c = GetParam();
    TakeLog();
    EXPECT_EQ(Call(c.id), c.reply) << c.id;
    const std::string log = TakeLog();
    if (c.logLine[0] != '\0') {
        EXPECT_NE(log.find(c.logLine), std::string::npos) << c.id << "\n" << log;
    }
    PrinterListPageShown = 0;
}

const IdCase kIdCases[] = {
    {202, "CallFunc_Printer_StopPrinting", OkRet()},
    {203, "CallFunc_Printer_StopPreview", OkRet()},
    {204, "CallFunc_Printer_Pause", PageEnvironment::Error()},
    {205, "CallFunc_Printer_Resume", PageEnvironment::Error()},
    {206, "CallFunc_Printer_PrintExitPage", PageEnvironment::Done()},
    {207, "CallFunc_Printer_PrintStartPage", PageEnvironment::Done()},
    // No printer answers: it counts as busy, and the page is told so.
    {208, "CallFunc_Printer_MaterialExtrude", PageEnvironment::Done()},
    {209, "CallFunc_Printer_MaterialEvacuate", PageEnvironment::Done()},
    {210, "CallFunc_Printer_MaterialStopPuzzle", PageEnvironment::Done()},
    {211, "CallFunc_Printer_EnterPageCalibrate", PageEnvironment::Done()},
    {212, "CallFunc_Printer_ExitPageCalibrate", PageEnvironment::Done()},
    {213, "CallFunc_Printer_InitialPrinter", PageEnvironment::Error()},
    {214, "CallFunc_Printer_CalibrateVerticalReset", PageEnvironment::Done()},
    {215, "CallFunc_Printer_MaterialImportDefine", PageEnvironment::Done()},
    {216, "CallFunc_Printer_MaterialEditDefine", PageEnvironment::Done()},
    {217, "CallFunc_R7_PrinterControl217", PageEnvironment::Error()},
    {218, "CallFunc_R7_PrinterControl218", PageEnvironment::Error()},
    {219, "CallFunc_R7_PrinterControl219", PageEnvironment::Error()},
    {220, "CallFunc_Printer_EnterPrinterListPage", PageEnvironment::Done()},
    {221, "CallFunc_Printer_EixtPrinterListPage", PageEnvironment::Done()},
    {222, "CallFunc_R7_AutoReplace 222", PageEnvironment::Error()},
    {223, "CallFunc_R7_AutoReplace 223", PageEnvironment::Error()},
    {224, "CallFunc_R7_AutoReplace 224", PageEnvironment::Error()},
    // Nothing sliced, the panel cancelled: the page is told nothing was saved.
    {225, "CallFunc_Printer_Print_SaveToTask", PageEnvironment::Ok(R"({"saved":"0"})")},
    {200, "[!]error ===> async_call_function invalid id:200", "none"},
    {201, "[!]error ===> async_call_function invalid id:201", "none"},
    {226, "[!]error ===> async_call_function invalid id:226", "none"},
    {299, "[!]error ===> async_call_function invalid id:299", "none"},
    {401, "[!]error ===> async_call_function invalid id:401", "none"},
    {412, "[!]error ===> async_call_function invalid id:412", "none"},
    {150, "", "none"},
    {700, "", "none"},
    {-3, "", "none"},
};

INSTANTIATE_TEST_SUITE_P(Table, PrinterCallFunctionIds, ::testing::ValuesIn(kIdCases), [](const auto& info) {
    return "Id" + std::string(info.param.id < 0 ? "Minus" : "") + std::to_string(std::abs(info.param.id));
});

TEST_F(PrinterPageTest, PrinterListPageFlagFollowsTheLastId) {
    EXPECT_EQ(Call(221), Done());
    EXPECT_EQ(Call(220), Done());
    EXPECT_EQ(PrinterListPageShown.load(), 1);
    EXPECT_EQ(Call(221), Done());
    EXPECT_EQ(PrinterListPageShown.load(), 0);
}

TEST_F(PrinterPageTest, PrintPageEnteredAndLeftAnswerOnceEach) {
    EXPECT_EQ(Answers("async_call_function", Params({{"ID", "207"}})), std::vector<std::string>{Done()});
    EXPECT_TRUE(PrintPageMode());
    EXPECT_EQ(Answers("async_call_function", Params({{"ID", "206"}})), std::vector<std::string>{Done()});
    EXPECT_FALSE(PrintPageMode());
}

TEST_F(PrinterPageTest, FilamentIsNotLoadedWhilePrinting) {
    auto printer = LinkUsb("1234567", false);
    printer->WithState([](peers::PrinterState& s) { s.systemVariables[0] = 0; });
    EXPECT_EQ(Call(208), Done());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    // In the language of the tables loaded (an earlier test of the process may have changed it).
    EXPECT_EQ(m_dialogs->shown[0].informativeText,
              TranslateText(L"ERROR: Task cannot be performed during printing"));
}

TEST_F(PrinterPageTest, FilamentRefusedForAMaterialNotInTheListSaysWhy) {
    // The printer holds a material id that no material file knows: no temperature to heat to.
    auto printer = AddUsb("1234567", false);
    printer->WithState([](peers::PrinterState& s) {
        s.systemVariables[0] = 3;
        std::vector<uint8_t> block(28, 0);
        const float tag = 123457.0f;
        const int32_t unknown = 4242;
        std::memcpy(block.data(), &tag, 4);
        std::memcpy(block.data() + 16, &unknown, 4);
        s.dataBlocks[15] = block;
    });
    ASSERT_EQ(Answer("async_connect_usb", Params({{"psn", "1234567"}})), Done());
    DropJobs();
    DrainPageSemaphores();
    CTranslation::shareInstance()->InitialLanguage();
    const std::string reason = WStringToString(CErrorCode::instance()->GetErrorMessage(-905));
    ASSERT_EQ(reason.rfind("[!]", 0), std::string::npos);
    EXPECT_EQ(Call(208), "failure -905:{\"result\":{\"Result\":\"ERROR\",\"Code\":\"-905\",\"Reason\":\"" +
                             reason + "\"}}");
}

TEST_F(PrinterPageTest, AMaterialChosenWithoutAPrinterIsKeptForSlicingAndWritesNothing) {
    CPrintMaterial pla, petg;
    pla.b1 = 70001;
    petg.b1 = 70002;
    std::strcpy(pla.b2, "PLA");
    std::strcpy(petg.b2, "PETG");
    std::strcpy(pla.b3, "Brand");
    std::strcpy(petg.b3, "Brand");
    m_config->SetMaterials({pla, petg});
    m_config->m_nPrinterStatus = -1;
    TakeLog();
    EXPECT_EQ(Answer("async_material_save_type", Params({{"Type", "70002"}})), Done());
    EXPECT_EQ(m_config->PrinterInfoCopy().m_nMaterialId, 70002);
    std::string stored;
    EXPECT_EQ(ReadConfigValue("Global", "VHPRINT", stored), 0);
    // No printer was asked to heat or to store a block.
    const std::string log = TakeLog();
    EXPECT_EQ(log.find("[!]error"), std::string::npos) << log;
    EXPECT_EQ(log.find("SetTemperature"), std::string::npos) << log;
    EXPECT_EQ(log.find("WriteSDBlock"), std::string::npos) << log;
}

TEST_F(PrinterPageTest, InitialisingALinkedPrinterWaitsForItAndAnswersDone) {
    LinkUsb("1234567", false);
    // Homing never reports idle here: the wait ends at its time-out, on a clock of our own.
    PrinterCtrlTimings timings = FastWordTimings();
    auto seconds = std::make_shared<std::atomic<long>>(0);
    timings.wallClock = [seconds] { return static_cast<std::time_t>(seconds->fetch_add(10)); };
    PrinterCtrl::SetTimings(timings);
    EXPECT_EQ(Call(213), Done());
    EXPECT_TRUE(m_dialogs->shown.empty() || !ErrorShown(0, -3102));
}

TEST_F(PrinterPageTest, R7PopupClosesAfterATimeOut) {
    auto printer = LinkUsb("1234567", true);
    printer->WithState([](peers::PrinterState& s) { s.systemVariables[0] = 3; });
    // The platform reset never ends: its exit variable stays positive.
    m_words->With([](peers::WordState& s) { s.variables[327] = 1; });
    EXPECT_EQ(Call(217), Error());
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "Popup.loading();");
    EXPECT_EQ(events[1], "Popup.Close();");
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_TRUE(ErrorShown(0, -3103)) << WStringToString(m_dialogs->shown[0].messageText);
    // A finished one closes it too and answers done.
    m_words->With([](peers::WordState& s) { s.variables[328] = 0; });
    m_view.Clear();
    EXPECT_EQ(Call(218), Done());
    EXPECT_EQ(Events(), (std::vector<std::string>{"Popup.loading();", "Popup.Close();"}));
}

TEST_F(PrinterPageTest, AutomaticReplacementIsSetAndQueried) {
    LinkUsb("1234567", true);
    EXPECT_EQ(Call(224), Ok(R"({"autoreplace":"0"})"));
    EXPECT_EQ(Call(222), Done());
    EXPECT_EQ(m_words->Snapshot().autoPrintFlag, 1);
    EXPECT_EQ(Call(224), Ok(R"({"autoreplace":"1"})"));
    EXPECT_EQ(Call(223), Done());
    EXPECT_EQ(Call(224), Ok(R"({"autoreplace":"0"})"));
}

TEST_F(PrinterPageTest, AccessControlOfANetworkPrinter) {
    LinkUsb("1234567", true);
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = true; });
    EXPECT_EQ(Answer("async_request_access_control"), Done());
    EXPECT_EQ(m_words->Snapshot().accessRequests, std::vector<int32_t>{1000});
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = false; });
    EXPECT_EQ(Answer("async_request_access_control"), Error());
}

TEST_F(PrinterPageTest, MaterialEditorMissingOffersTheStorePage) {
    m_dialogs->answers.push_back({0, {}});
    EXPECT_EQ(Call(216), Done());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_NE(m_dialogs->shown[0].informativeText.find(L"Kelvuro.app"), std::wstring::npos);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].rfind("macappstore://", 0), 0u);
    // Cancelled: nothing opened.
    m_dialogs->answers.push_back({1, {}});
    EXPECT_EQ(Call(216), Done());
    EXPECT_EQ(m_opened.size(), 1u);
}

class MaterialImport : public PrinterPageTest {
protected:
    // One material line of the files: lower-case hex of the material's compact JSON.
    static std::string MaterialLine(int id, const char* name) {
        CPrintMaterial material;
        material.b1 = id;
        std::strcpy(material.b2, name);
        std::strcpy(material.b3, "Brand");
        std::string json;
        material.WriteJson(json);
        return BinToHexString(json, 0);
    }
    fs::path Chosen(const std::string& text) {
        const fs::path path = m_root.path() / "chosen.fmd";
        std::ofstream(path) << text;
        m_panels->openAnswers.push_back(std::vector<std::wstring>{path.wstring()});
        return path;
    }
    fs::path UserFile() const { return fs::path(WStringToString(GetDBFolderPath())) / "user.fmd"; }
};

TEST_F(MaterialImport, NewFileHoldsTheNewMaterialsOnly) {
    fs::create_directories(UserFile().parent_path());
    m_config->SetMaterials({});
    // An odd digit at the end is dropped.
    Chosen(MaterialLine(101, "PLA") + "\n" + MaterialLine(102, "ABS") + "0\n" + "not hex\n");
    EXPECT_EQ(Call(215), Done());
    // No version line: the reader takes every line of the user's file as a material.
    EXPECT_EQ(ReadFileText(UserFile()), MaterialLine(101, "PLA") + "\n" + MaterialLine(102, "ABS") + "\n");
    EXPECT_TRUE(m_config->HasMaterial(101));
    EXPECT_TRUE(m_config->HasMaterial(102));
    // Everything known already: the error reply and the file unchanged.
    const std::string before = ReadFileText(UserFile());
    Chosen(MaterialLine(101, "PLA") + "\n");
    EXPECT_EQ(Call(215), Error());
    EXPECT_EQ(ReadFileText(UserFile()), before);
}

TEST_F(MaterialImport, CancelledPanelAnswersDone) {
    EXPECT_EQ(Call(215), Done());
    EXPECT_FALSE(fs::exists(UserFile()));
}

// An import rewrites "user.fmd" whole: a failed or killed write keeps the materials it had,
// and a failed one adds nothing to the list.
class MaterialImportRewrite : public MaterialImport, public ::testing::WithParamInterface<RewriteFault> {};

TEST_P(MaterialImportRewrite, UserFileKeepsItsMaterials) {
    fs::create_directories(UserFile().parent_path());
    std::ofstream(UserFile()) << kUserMaterialFileVersion << "\n" << MaterialLine(101, "PLA") << "\n";
    m_config->SetMaterials({});
    Chosen(MaterialLine(102, "ABS") + "\n");
    ExpectOldFileSurvives(UserFile(), GetParam(), [&] { return Call(215) == Done(); });
    if (GetParam() != RewriteFault::kKilledWhileWriting && GetParam() != RewriteFault::kKilledBeforeRename) {
        EXPECT_FALSE(m_config->HasMaterial(102));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MaterialImportRewrite, ::testing::ValuesIn(kAllRewriteFaults),
                         [](const auto& info) { return std::string(RewriteFaultName(info.param)); });

TEST_F(MaterialImport, AppendsToAFileWithoutItsLastLineFeed) {
    fs::create_directories(UserFile().parent_path());
    std::ofstream(UserFile()) << kUserMaterialFileVersion << "\n" << MaterialLine(101, "PLA");
    m_config->SetMaterials({});
    Chosen(MaterialLine(102, "ABS") + "\n");
    EXPECT_EQ(Call(215), Done());
    EXPECT_EQ(ReadFileText(UserFile()), std::string(kUserMaterialFileVersion) + "\n" +
                                            MaterialLine(101, "PLA") + "\n" + MaterialLine(102, "ABS") +
                                            "\n");
}

}  // namespace
}  // namespace zq::test
