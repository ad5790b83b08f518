// The print page's requests through the dispatcher: the layer and print parameter records,
// a print of a sliced cube uploaded to an emulated network-generation printer with pause,
// resume and stop by id, the refusals, the send after a preview, and the reprint slots.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/back_service.h"
#include "common/config_store.h"
#include "common/error_code.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "platform/file_panel.h"
#include "printer_page_fixture.h"
#include "scene/model_controller.h"
#include "toolpath/print_set.h"

namespace zq::test {
namespace {

// The whole reply, compared as text, so the order of the members counts as well as their values.
// Numbers and flags alike travel as strings.
constexpr const char* kDefaultLayerReply =
    R"({"nSurfAngle":"45","nSurfLayer":"3","nSupportLayer":"3","nSupportAngle":"30","nSupportInterval":"8",)"
    R"("nSupportArea":"3","bStableSupport":"0","nHeaterOn":"0","bUnSolidModel":"1","bNoRaft":"0",)"
    R"("bNoSupport":"0","bThinWall":"0","bPreheat":"0","bEasyPeel":"0"})";

TEST_F(PrinterPageTest, LayerParametersDefaultAndStored) {
    // On a fresh configuration the stored record reads the same as the presets.
    EXPECT_EQ(Answer("async_layer_getdefult_param"), Ok(kDefaultLayerReply));
    EXPECT_EQ(Answer("async_layer_read_param"), Ok(kDefaultLayerReply));
    // Every key missing: zeros, replaced by the defaults where 0 is not accepted.
    EXPECT_EQ(Answer("async_layer_save_param"), Done());
    // Zero is replaced for nSurfAngle (45), nSurfLayer (3) and the support layer, angle and
    // interval. nSupportArea accepts 0 and loses its preset 3, and bUnSolidModel, preset to 1,
    // becomes 0 like any flag that is not sent.
    EXPECT_EQ(Answer("async_layer_read_param"),
              Ok(R"({"nSurfAngle":"45","nSurfLayer":"3","nSupportLayer":"3","nSupportAngle":"30",)"
                 R"("nSupportInterval":"8","nSupportArea":"0","bStableSupport":"0","nHeaterOn":"0",)"
                 R"("bUnSolidModel":"0","bNoRaft":"0","bNoSupport":"0","bThinWall":"0","bPreheat":"0",)"
                 R"("bEasyPeel":"0"})"));
}

// One key with the text the page sends and the text it reads back afterwards.
struct LayerValueCase {
    const char* key;
    const char* sent;
    const char* stored;
};

class LayerValues : public PrinterPageTest, public ::testing::WithParamInterface<LayerValueCase> {};

// Only one key is sent, so the save treats all the others as missing. The check therefore looks
// for that one member and not at the whole answer.
TEST_P(LayerValues, AcceptedOrReplacedByTheDefault) {
    const LayerValueCase& c = GetParam();
    EXPECT_EQ(Answer("async_layer_save_param", Params({{c.key, c.sent}})), Done());
    const std::string answer = Answer("async_layer_read_param");
    EXPECT_NE(answer.find("\"" + std::string(c.key) + "\":\"" + c.stored + "\""), std::string::npos)
        << answer;
}

// A number outside its choices falls back to the preset instead of the nearest choice: nSurfLayer
// 6 is kept, but 7 becomes 3, and nSupportArea 21 becomes 3. Flags keep only whether the number is
// non-zero, so "2" is stored as 1, and "yes", which is no number, as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LayerValues,
    ::testing::Values(LayerValueCase{"nSupportAngle", "10", "10"},
                      LayerValueCase{"nSupportAngle", "20", "30"}, LayerValueCase{"nSupportArea", "21", "3"},
                      LayerValueCase{"nSupportArea", "15", "15"}, LayerValueCase{"nSurfAngle", "60", "60"},
                      LayerValueCase{"nSurfLayer", "7", "3"}, LayerValueCase{"nSurfLayer", "6", "6"},
                      LayerValueCase{"bNoRaft", "2", "1"}, LayerValueCase{"bEasyPeel", "yes", "0"}));

// The choices the page offers, held against what the records keep: every value offered for a
// number is stored as sent, and every other value near them reads as the preset.
class PrintChoices : public PrinterPageTest {
protected:
    using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;
    // The result member of a successful answer.
    static Json Result(const std::string& answer) {
        // Finding the prefix at position 0 means the answer begins with it. The expectation does
        // not stop the function, so a failure reply goes on to the parser.
        const std::string prefix = "success:";
        EXPECT_EQ(answer.rfind(prefix, 0), 0u) << answer;
        Json reply(cJSON_Parse(answer.substr(prefix.size()).c_str()), cJSON_Delete);
        EXPECT_TRUE(reply != nullptr) << answer;
        // Detached from the reply, because the reply and all it still owns are deleted when the
        // function returns. If parsing failed, the result is null; tests that go on to use the
        // choices assert that it isn't.
        Json result(reply ? cJSON_DetachItemFromObject(reply.get(), "result") : nullptr, cJSON_Delete);
        EXPECT_TRUE(result != nullptr) << answer;
        return result;
    }
    static std::string Text(const cJSON* object, const char* key) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
        // A missing key, a null object or a value that is no string gives an empty text, so a
        // lookup that fails shows up as a mismatch and not as a crash.
        return cJSON_IsString(item) ? item->valuestring : "";
    }
    // Sends one value and returns what the record then holds. Each save writes the whole record,
    // so a call also resets the keys it does not send.
    std::string StoredLayer(const std::string& key, int sent) {
        EXPECT_EQ(Answer("async_layer_save_param", Params({{key, std::to_string(sent)}})), Done());
        // The parsed result lives until the end of this statement, and Text returns a copy, so
        // nothing points into freed memory.
        return Text(Result(Answer("async_layer_read_param")).get(), key.c_str());
    }
    // The same round trip for the print record. The value is a text here, because the nozzle
    // offset has decimals.
    std::string StoredPrint(const char* key, const std::string& sent) {
        EXPECT_EQ(Answer("async_print_save_param", Params({{key, sent}})), Done());
        return Text(Result(Answer("async_print_read_param")).get(), key);
    }
};

TEST_F(PrintChoices, EveryLayerValueOfferedIsKeptAndNoOtherIs) {
    const Json choices = Result(Answer("async_print_get_choices"));
    const Json presets = Result(Answer("async_layer_getdefult_param"));
    ASSERT_TRUE(choices != nullptr);
    const cJSON* layer = cJSON_GetObjectItemCaseSensitive(choices.get(), "layer");
    // Tied to the six keys below: a key added to the choices fails here until the loop covers it
    // too.
    ASSERT_EQ(cJSON_GetArraySize(layer), 6);
    for (const char* key :
         {"nSurfAngle", "nSurfLayer", "nSupportLayer", "nSupportAngle", "nSupportInterval", "nSupportArea"}) {
        const cJSON* list = cJSON_GetObjectItemCaseSensitive(layer, key);
        ASSERT_TRUE(cJSON_IsArray(list)) << key;
        std::set<int> offered;
        const cJSON* value = nullptr;
        // The choices are texts and have to be turned into numbers. The set sorts them, which the
        // first and last element below depend on.
        cJSON_ArrayForEach(value, list) offered.insert(std::stoi(value->valuestring));
        ASSERT_FALSE(offered.empty()) << key;
        const std::string preset = Text(presets.get(), key);
        // If the preset were not offered, the page would have no entry to show for an untouched
        // record.
        EXPECT_EQ(offered.count(std::stoi(preset)), 1u) << key << " does not offer its preset";
        // Runs from two below the smallest choice to two above the largest, gaps included. For
        // nSurfLayer, 6 must come back as 6 and 7 as the preset 3. For nSupportArea, which accepts
        // 0, the run begins below zero, so negative numbers are tried too.
        for (int sent = *offered.begin() - 2; sent <= *offered.rbegin() + 2; ++sent)
            EXPECT_EQ(StoredLayer(key, sent), offered.count(sent) ? std::to_string(sent) : preset)
                << key << " " << sent;
    }
}

TEST_F(PrintChoices, FillStylesAndQualitiesWithTheirNamesAndPresets) {
    const Json choices = Result(Answer("async_print_get_choices"));
    ASSERT_TRUE(choices != nullptr);
    const cJSON* fill = cJSON_GetObjectItemCaseSensitive(choices.get(), "nFillStyle");
    // The preset offered has to equal the value a new PrintParamRecord starts with, so the page
    // and the program agree on the default.
    EXPECT_EQ(Text(fill, "preset"), std::to_string(PrintParamRecord{}.nFillStyle));
    std::vector<std::string> names, shares;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(fill, "values")) {
        const std::string value = Text(entry, "value");
        // The name is checked against the configuration's own table and, after the loop, against
        // the literal list, which also fixes the order.
        EXPECT_EQ(Text(entry, "name"), m_config->GetFillStyleName(std::stoi(value)));
        // Saving inside the loop is harmless to the iteration: `choices` is a parsed copy that
        // later requests do not touch.
        EXPECT_EQ(StoredPrint("nFillStyle", value), value);
        names.push_back(Text(entry, "name"));
        // The shares are rounded to whole percent: every 8th line is 100 / 8 = 12.5, shown as 13,
        // and every 6th is 16.7, shown as 17.
        shares.push_back(Text(entry, "share"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Shell", "Surface", "Fill_12", "Solid", "Loose", "Hollow",
                                               "Big Hole", "Fill_1"}));
    // What each prints inside, in percent: nothing for the shell and the outline, then every
    // 8th, 6th, 4th, 3rd, 2nd line of a full hatch, then all of them. The program's names run
    // against it ("Solid" is the sparse preset), which is why the page shows the share.
    EXPECT_EQ(shares, (std::vector<std::string>{"0", "0", "13", "17", "25", "33", "50", "100"}));
    // One number below and one above the offered styles; both read back as the preset.
    for (const char* outside : {"0", "9"})
        EXPECT_EQ(StoredPrint("nFillStyle", outside), Text(fill, "preset"));

    const cJSON* quality = cJSON_GetObjectItemCaseSensitive(choices.get(), "nPrintQuality");
    EXPECT_EQ(Text(quality, "preset"), std::to_string(PrintParamRecord{}.nPrintQuality));
    std::vector<std::string> qualities;
    cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(quality, "values")) {
        const std::string value = Text(entry, "value");
        EXPECT_EQ(Text(entry, "name"), m_config->GetQualityName(std::stoi(value)));
        // For the quality 0 is a real choice and has to be kept, unlike for the fill style, where
        // it falls back to the preset.
        EXPECT_EQ(StoredPrint("nPrintQuality", value), value);
        // Value and name are joined so that the list below checks their pairing and order at once.
        qualities.push_back(value + " " + Text(entry, "name"));
    }
    EXPECT_EQ(qualities, (std::vector<std::string>{"0 NORMAL", "1 FINE", "2 FAST", "3 TURBO"}));
}

// Both limits belong to the range: -1 and 1 are kept. A value beyond them is not cut to the limit
// but dropped to zero, so 1.01 reads as 0 and not as 1.
TEST_F(PrintChoices, NozzleOffsetWithinTheLimitIsKeptBeyondItIsZero) {
    const Json choices = Result(Answer("async_print_get_choices"));
    ASSERT_TRUE(choices != nullptr);
    const cJSON* offset = cJSON_GetObjectItemCaseSensitive(choices.get(), "nozzle_offset");
    const std::string low = Text(offset, "min"), high = Text(offset, "max");
    EXPECT_EQ(low + " " + high, "-1 1");
    EXPECT_EQ(StoredPrint("nozzle_offset", low), low);
    EXPECT_EQ(StoredPrint("nozzle_offset", high), high);
    EXPECT_EQ(StoredPrint("nozzle_offset", "1.01"), "0");
    EXPECT_EQ(StoredPrint("nozzle_offset", "-1.01"), "0");
}

// What the print record answers depends on the materials loaded. The tests either give the printer
// one material or none, store a thickness and look at what the next read makes of it.
class PrintParameters : public PrinterPageTest {
protected:
    // Loads a single material with one print set per thickness, in the order given, and selects it
    // for the printer. The 0.4 and the 7 appear both in the material and in the printer record;
    // change them together, or the material may no longer fit the printer.
    void GiveMaterial(std::initializer_list<float> layers) {
        CPrintMaterial material;
        material.b1 = 7;
        std::strcpy(material.b2, "PLA");
        for (const float layer : layers) {
            VH_MAT_PRINTSET set;
            InitPrintSet(set);
            set.p1 = m_config->PrinterInfoCopy().m_nSystemType;
            set.p2 = 0.4f;
            set.p3 = layer;
            material.AddPrintSet(set, nullptr);
        }
        // A copy, so the nozzle and material take effect only through SetPrinterInfo.
        PrinterInfo record = m_config->PrinterInfoCopy();
        record.m_dNozzleDiameter = 0.4;
        record.m_nMaterialId = 7;
        m_config->SetPrinterInfo(record);
        m_config->SetMaterials({material});
    }
    // The other values are chosen to be recognisable in the answer, so a test can see which were
    // kept and which were replaced.
    void StoreLayer(const char* text) {
        EXPECT_EQ(Answer("async_print_save_param", Params({{"nPrintQuality", "1"},
                                                           {"dLayerThick", text},
                                                           {"nFillStyle", "5"},
                                                           {"bSleep", "1"},
                                                           {"nozzle_offset", "0.25"}})),
                  Done());
    }
};

// With no material, three things change on reading: the list is "0.00", the stored 0.3 becomes
// 0.2, and bSleep goes from 1 to 0. Quality, fill style and nozzle offset stay as they were sent.
TEST_F(PrintParameters, WithoutMaterialTheListIsEmptyAndTheThicknessDefaults) {
    m_config->SetMaterials({});
    StoreLayer("0.3");
    EXPECT_EQ(
        Answer("async_print_read_param"),
        Ok(R"({"nFillStyle":"5","nPrintQuality":"1","nModelCount":"0","layer":"0.00","dLayerThick":"0.2",)"
           R"("bSleep":"0","nozzle_offset":"0.25"})"));
    PrintParamRecord stored;
    // Read from the configuration directly, because the request also writes the corrected values
    // back and does not just answer with them.
    m_config->ReadPrintFromConfig(stored);
    EXPECT_STREQ(stored.dLayerThick, "0.2");
    EXPECT_EQ(stored.bSleep, 0);
}

// The thicknesses are joined with "|" in the order of the print sets. The stored 0.3 is one of
// them and stays selected.
TEST_F(PrintParameters, AStoredThicknessOfTheMaterialStays) {
    GiveMaterial({0.1f, 0.2f, 0.3f});
    StoreLayer("0.3");
    const std::string answer = Answer("async_print_read_param");
    EXPECT_NE(answer.find(R"("layer":"0.1|0.2|0.3","dLayerThick":"0.3")"), std::string::npos) << answer;
}

// The replacement is the first entry, not the nearest: 0.25 lies between 0.2 and 0.3 but becomes
// 0.1. The corrected value is stored as well.
TEST_F(PrintParameters, AThicknessTheMaterialLacksBecomesItsFirst) {
    GiveMaterial({0.1f, 0.2f, 0.3f});
    StoreLayer("0.25");
    const std::string answer = Answer("async_print_read_param");
    EXPECT_NE(answer.find(R"("layer":"0.1|0.2|0.3","dLayerThick":"0.1")"), std::string::npos) << answer;
    PrintParamRecord stored;
    m_config->ReadPrintFromConfig(stored);
    EXPECT_STREQ(stored.dLayerThick, "0.1");
}

TEST_F(PrintParameters, QualitiesOfTheMaterialForAThickness) {
    GiveMaterial({0.2f});
    // The material has a print set for 0.2 only. For 0.3, and later with no materials at all, the
    // reply is still a success and its list is empty.
    EXPECT_EQ(Answer("async_print_get_quality_info", Params({{"layer", "0.2"}})),
              Ok(R"({"quality_list":"0"})"));
    EXPECT_EQ(Answer("async_print_get_quality_info", Params({{"layer", "0.3"}})),
              Ok(R"({"quality_list":""})"));
    m_config->SetMaterials({});
    EXPECT_EQ(Answer("async_print_get_quality_info", Params({{"layer", "0.2"}})),
              Ok(R"({"quality_list":""})"));
}

// Puts one sliceable cube on the plate and selects it, so a request is accepted unless the test
// changes the scene first.
class PrintRequests : public PrintPageTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the task is added to the scene it prepares.
        PrintPageTest::SetUp();
        scene.tasks.push_back(CubeTask(NetworkPrinterRecord(), "cube", 30));
        scene.selected = 1;
    }
    // Sets one variable of the emulated printer to 0 ahead of the request that follows.
    void Exit(int32_t variable) {
        m_words->With([=](peers::WordState& s) { s.variables[variable] = 0; });
    }
};

TEST_F(PrintRequests, ACubeIsPrintedPausedResumedAndStopped) {
    EXPECT_EQ(Answer("async_print",
                     Params({{"printjobposition", "1"}, {"preview", "0"}, {"loopwidth_userset", ""}})),
              Done());
    // The reply arrives before the job is done, so the printer's state is read only after waiting
    // for it.
    AwaitJob();
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(s.tasks.size(), 1u);
    EXPECT_EQ(s.tasks[0].name, "cube.tsk0");
    ASSERT_EQ(s.jobs.size(), 1u);
    EXPECT_TRUE(Errors().empty());

    // The printer status is set by hand before each call, since the same request is accepted or
    // refused depending on it: 204 is done with status 2 here and refused with status 1 at the
    // end.
    m_config->m_nPrinterStatus = 2;
    Exit(312);
    EXPECT_EQ(Call(204), Done());
    m_config->m_nPrinterStatus = 3;
    Exit(313);
    EXPECT_EQ(Call(205), Done());
    m_config->m_nPrinterStatus = 2;
    Exit(314);
    // Stopping answers with a result object, where pausing and resuming answer plain true.
    EXPECT_EQ(Call(202), Ok(R"({"ret":"OK"})"));
    // Pausing a printer that does not print: the error dialog and the error reply.
    m_config->m_nPrinterStatus = 1;
    EXPECT_EQ(Call(204), Error());
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
}

// The state of the scene when print is requested, and the error code the reply has to carry.
struct RefusalCase {
    const char* name;
    bool slicing, outside, image;
    int models;
    int code;
};

class PrintRefusals : public PrintPageTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PrintRefusals, AnswerTheReasonWithoutADialogAndStartNothing) {
    const RefusalCase& c = GetParam();
    scene.slicing = c.slicing;
    scene.outside = c.outside;
    scene.image = c.image;
    scene.models = c.models;
    // All models count as selected, so the refusal can't come from an empty selection.
    scene.selected = c.models;
    // Turned on beforehand, or the check that it is off at the end would pass without the request
    // doing anything.
    SetPrintPageMode(true);
    // The page gets the code and its reason in words, as the error table has it.
    CTranslation::shareInstance()->InitialLanguage();
    const std::string reason = WStringToString(CErrorCode::instance()->GetErrorMessage(c.code));
    // A message that begins with "[!]" stands for a code without a text. Stopping here keeps such
    // a placeholder from being accepted as the reason.
    ASSERT_EQ(reason.rfind("[!]", 0), std::string::npos) << "no text for " << c.code;
    EXPECT_EQ(Answer("async_print", Params({{"printjobposition", "3"}, {"preview", "0"}})),
              "failure " + std::to_string(c.code) + ":{\"result\":{\"Result\":\"ERROR\",\"Code\":\"" +
                  std::to_string(c.code) + "\",\"Reason\":\"" + reason + "\"}}");
    // The reply's reason is the one message: no dialog repeats it.
    EXPECT_TRUE(Errors().empty());
    // No slicing was started, so the refusal came before any work.
    EXPECT_EQ(scene.sliceCalls.load(), 0);
    // The print page ends whatever the printer said.
    EXPECT_FALSE(PrintPageMode());
}

// The image editor case has three models and gets the same -400 as the empty plate, so an open
// editor is refused whatever lies on the plate.
INSTANTIATE_TEST_SUITE_P(Table, PrintRefusals,
                         ::testing::Values(RefusalCase{"Slicing", true, false, false, 1, -1506},
                                           RefusalCase{"Outside", false, true, false, 1, -401},
                                           RefusalCase{"ImageEditor", false, false, true, 3, -400},
                                           RefusalCase{"NoModel", false, false, false, 0, -400}),
                         [](const auto& info) { return std::string(info.param.name); });

// Models on the plate and none of them chosen: slicing would take none of them, so the
// request is refused in words before anything is sliced.
TEST_F(PrintRequests, NothingSelectedIsRefusedInWordsAndNothingIsSliced) {
    scene.models = 4;
    scene.selected = 0;
    SetPrintPageMode(true);
    CTranslation::shareInstance()->InitialLanguage();
    const std::string reason = WStringToString(TranslateText(L"No Model Selected"));
    // If the translation returned the key itself, the test would compare untranslated text, so it
    // stops here.
    ASSERT_NE(reason, "No Model Selected") << "no words for the refusal";
    // A preview is refused just like a print, although it would send nothing to the printer.
    for (const char* preview : {"1", "0"}) {
        SCOPED_TRACE(preview);
        // This refusal has no entry in the error table: its code is 0 and the result has a Reason
        // but no Code.
        EXPECT_EQ(Answer("async_print", Params({{"printjobposition", "0"}, {"preview", preview}})),
                  "failure 0:{\"result\":{\"Result\":\"ERROR\",\"Reason\":\"" + reason + "\"}}");
    }
    EXPECT_EQ(scene.sliceCalls.load(), 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(PrintPageMode());
    EXPECT_TRUE(m_words->Snapshot().tasks.empty());
}

// A preview slices and stops there, so the printer holds no task yet. The later request sends that
// result, which is why it needs no second slicing request.
TEST_F(PrintRequests, ThePreviewIsSentAfterwards) {
    EXPECT_EQ(Answer("async_print", Params({{"printjobposition", "0"}, {"preview", "1"}})), Done());
    AwaitJob();
    EXPECT_TRUE(m_words->Snapshot().tasks.empty());
    EXPECT_EQ(Answer("async_print_task", Params({{"printjobposition", "4"}})), Done());
    // The position comes from the second request: 4 replaces the 0 sent with the preview.
    EXPECT_EQ(PrintTaskJobPosition.load(), 4);
    EXPECT_EQ(m_words->Snapshot().tasks.size(), 1u);
}

// Sending the preview with no printer linked: the reply says why, no dialog repeats it.
TEST_F(PrintRequests, APreviewThatCannotBeSentIsRefusedInWords) {
    EXPECT_EQ(Answer("async_print", Params({{"printjobposition", "0"}, {"preview", "1"}})), Done());
    AwaitJob();
    // The link is dropped only after the preview is ready, so the missing printer is the sole
    // reason left for a refusal.
    m_config->m_nPrinterStatus = -1;
    CTranslation::shareInstance()->InitialLanguage();
    const std::string answer = Answer("async_print_task", Params({{"printjobposition", "1"}}));
    ASSERT_EQ(answer.rfind("failure ", 0), 0u) << answer;
    // The searched text has no closing quote, so it matches a reason that begins with the message
    // for -811 and may go on after it.
    EXPECT_NE(answer.find("\"Reason\":\"" + WStringToString(CErrorCode::instance()->GetErrorMessage(-811))),
              std::string::npos)
        << answer;
    EXPECT_TRUE(Errors().empty());
}

// Save task file tells the page what came of it: one file written, the panel cancelled, or
// a write that failed (an error, not done).
struct SaveTaskCase {
    // `reply` is the expected result JSON, or the word "error" for the error reply. `written`
    // tells whether the file must exist afterwards.
    const char* name;
    const char* answer;  // nullptr: the panel is cancelled
    const char* reply;
    bool written;
};

class SaveTask : public PrintRequests, public ::testing::WithParamInterface<SaveTaskCase> {};

TEST_P(SaveTask, TheReplySaysWhatWasSaved) {
    const SaveTaskCase& c = GetParam();
    // There must be a sliced job to save, so each case makes a preview first.
    EXPECT_EQ(Answer("async_print", Params({{"printjobposition", "0"}, {"preview", "1"}})), Done());
    AwaitJob();
    platform::ScriptedPanels panels;
    // With the panel cancelled no path is handed over; none.tsk only gives the last check a name
    // that must not exist.
    const std::filesystem::path path = m_root.path() / (c.answer ? c.answer : "none.tsk");
    if (c.answer)
        panels.saveAnswers.push_back(path.wstring());
    else
        panels.saveAnswers.push_back(std::nullopt);
    const std::string reply = Call(225);
    EXPECT_EQ(reply, std::string(c.reply) == "error" ? Error() : Ok(c.reply));
    EXPECT_EQ(std::filesystem::exists(path), c.written);
}

// The missing folder "gone" is not created for the save: the write fails, and the page gets an
// error instead of a saved count of 0, which means cancelled.
INSTANTIATE_TEST_SUITE_P(Table, SaveTask,
                         ::testing::Values(SaveTaskCase{"Written", "cube.tsk", R"({"saved":"1"})", true},
                                           SaveTaskCase{"Cancelled", nullptr, R"({"saved":"0"})", false},
                                           SaveTaskCase{"FolderMissing", "gone/cube.tsk", "error", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reprint: the job slots of an older printer ----

struct SlotJob {
    // Counted from 0, while the page counts from 1: slot 2 is "3" there.
    int slot;  // 0 to 9
    int16_t minutes, tenths;
    uint8_t year, month, day, hour, minute, second;
    std::u16string name;  // the 16 UTF-16 units, zero-filled
};

// The slot's job information block as the printer keeps it: bit 7 of byte 0 marks a job,
// bytes 3-4 the minutes, 5-6 the material in tenths, 7-12 year (from 2000) to second, then
// the name in 16 UTF-16 units, little endian.
std::vector<uint8_t> SlotBlock(const SlotJob& job) {
    // Starts as zeros, so whatever a job doesn't fill reads as empty, including the rest of a
    // short name.
    std::vector<uint8_t> b(60, 0);
    b[0] = 0x80;
    // Low byte first: 121 minutes are stored as 0x79 and 0x00, while 300 would be 0x2C and 0x01.
    b[3] = static_cast<uint8_t>(job.minutes), b[4] = static_cast<uint8_t>(job.minutes >> 8);
    b[5] = static_cast<uint8_t>(job.tenths), b[6] = static_cast<uint8_t>(job.tenths >> 8);
    const uint8_t when[6] = {job.year, job.month, job.day, job.hour, job.minute, job.second};
    std::copy(when, when + 6, b.begin() + 7);
    // Units beyond the sixteenth are dropped. Sixteen units fill bytes 13 to 44, so a full name
    // has no zero within its field to mark the end.
    for (size_t i = 0; i < job.name.size() && i < 16; ++i) {
        b[13 + 2 * i] = static_cast<uint8_t>(job.name[i]);
        b[14 + 2 * i] = static_cast<uint8_t>(job.name[i] >> 8);
    }
    return b;
}

// Links an emulated USB printer whose job slots the tests fill through Keep. The record count is
// taken at set-up because BackService is shared by all tests and may already hold records.
class Reprint : public PrinterPageTest {
protected:
    void SetUp() override {
        PrinterPageTest::SetUp();
        // A fatal failure in the base set-up only leaves that function, so it is asked for here
        // before the printer is linked.
        if (HasFatalFailure()) return;
        m_printer = LinkUsb("1234567", false);
        m_recordsBefore = BackService::instance().RecordsSnapshot().size();
    }
    void Keep(const SlotJob& job) {
        // The printer answers for slot n from data block 100 + n, so slot 2 is kept in block 102.
        m_printer->WithState([&](peers::PrinterState& s) { s.dataBlocks[100 + job.slot] = SlotBlock(job); });
    }
    // Returns a copy of the commands received so far, so the list doesn't change while a test
    // compares it.
    std::vector<std::string> Motion() {
        std::vector<std::string> motion;
        m_printer->WithState([&](peers::PrinterState& s) { motion = s.motion; });
        return motion;
    }
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    size_t m_recordsBefore = 0;
};

// Slots 2 and 5 (3 and 6 on the page): a full-length name without terminator, a name that
// ends at its first zero, a name outside ASCII, single-digit fields written with two digits.
const SlotJob kBracket{2, 121, 123, 26, 3, 9, 14, 5, 59, u"bracket-left-v21"};
// The length is given because the name contains a zero, at which the constructor would otherwise
// stop: nine units of name, the zero and "xyz" make 13. The letters after the zero must not show
// up in the list.
const SlotJob kGear{5, 7, 4, 25, 12, 31, 0, 0, 7, std::u16string(u"Zahnr\u00e4der\0xyz", 13)};

TEST_F(Reprint, TheJobListNamesTheSlotsThatHoldAJob) {
    // Before any job is kept, the list is an empty array and reprinting is off.
    EXPECT_EQ(Answer("async_reprint_get_printjob_info"), Ok("[]"));
    EXPECT_EQ(Answer("async_reprint_get_enable_state"), Ok(R"({"enable":"0"})"));
    Keep(kBracket);
    Keep(kGear);
    // The character outside ASCII has its own plain literal, because a raw string doesn't read
    // escapes. It is also split from "der", since in a plain literal the escape would take the
    // following "de" as more hex digits.
    EXPECT_EQ(Answer("async_reprint_get_printjob_info"),
              Ok(R"([{"ID":"3","ModelName":"bracket-left-v21","Date":"26/03/09","Time":"14:05:59"},)"
                 R"({"ID":"6","ModelName":"Zahnr)"
                 "\xC3\xA4"
                 R"(der","Date":"25/12/31","Time":"00:00:07"}])"));
    EXPECT_EQ(Answer("async_reprint_get_enable_state"), Ok(R"({"enable":"1"})"));
}

TEST_F(Reprint, ASlotWithoutANameCannotBeReprinted) {
    SlotJob unnamed = kBracket;
    // The block still has its mark for a job, its date and its times; only the sixteen name units
    // are zero.
    unnamed.name.clear();
    Keep(unnamed);
    // Listed (it holds a job), but nothing to reprint.
    EXPECT_EQ(Answer("async_reprint_get_printjob_info"),
              Ok(R"([{"ID":"3","ModelName":"","Date":"26/03/09","Time":"14:05:59"}])"));
    EXPECT_EQ(Answer("async_reprint_get_enable_state"), Ok(R"({"enable":"0"})"));
}

// `pos` is what the page sends, counted from 1; `slot` is the printer's own number, counted from
// 0.
struct ReprintCase {
    const char* name;
    const char* pos;
    int slot;  // the slot whose program runs
};

class ReprintSlot : public Reprint, public ::testing::WithParamInterface<ReprintCase> {};

TEST_P(ReprintSlot, RunsTheSlotsProgramAndRecordsTheJob) {
    const ReprintCase& c = GetParam();
    // The same job is kept in the slot under test, so the recorded minutes and material are the
    // same for each case.
    SlotJob job = kBracket;
    job.slot = c.slot;
    Keep(job);
    const BackServiceValues countsBefore = BackService::instance().CountersSnapshot();
    // Turned on so that the check after the request shows the reprint ending the print page.
    SetPrintPageMode(true);
    EXPECT_EQ(Answer("async_reprint", Params({{"pos", c.pos}})), Done());
    EXPECT_FALSE(PrintPageMode());
    const std::vector<std::string> motion = Motion();
    // For "3" these are C, then "l 2 0", then X: the program of slot 2 starts between the two
    // other commands.
    const std::vector<std::string> expected = {"C", "l " + std::to_string(c.slot) + " 0", "X"};
    // Guards the step back from the end below, which needs at least three commands. Earlier ones
    // may be present and are ignored.
    ASSERT_GE(motion.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(motion.end() - 3, motion.end()), expected);
    EXPECT_NE(BackService::instance().CountersSnapshot(), countsBefore);  // "c_p_reprint" counted
    const auto records = BackService::instance().RecordsSnapshot();
    // Exactly one record is added, so the last one belongs to this reprint.
    ASSERT_EQ(records.size(), m_recordsBefore + 1);
    const BackServiceValues& r = records.back();
    EXPECT_EQ(r.at("bstype"), "reprint");
    // Minutes and material are taken from the slot's block: 121 and 123 are recorded as they stand
    // there, without turning the tenths into whole units.
    EXPECT_EQ(r.at("time_consume"), "121");
    EXPECT_EQ(r.at("mat_consume"), "123");
    EXPECT_EQ(r.at("mat_name"), "Unknown");  // no material list loaded
}

// Position 10 is the last slot, 9. A larger position such as 12 is brought down to that slot and
// not refused.
INSTANTIATE_TEST_SUITE_P(Positions, ReprintSlot,
                         ::testing::Values(ReprintCase{"First", "1", 0}, ReprintCase{"Third", "3", 2},
                                           ReprintCase{"Tenth", "10", 9},
                                           ReprintCase{"BeyondTheLastIsTheLast", "12", 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reprint, AFailedReprintAnswersTheErrorAndRecordsNothing) {
    // Slot 2 holds a named job and "3" asks for it, so the printer's silence is what makes the
    // request fail.
    Keep(kBracket);
    peers::UsbFaults faults;
    faults.noAnswer = true;
    // The fault is set only now, because linking the printer during set-up needs its answers.
    m_printer->SetFaults(faults);
    SetPrintPageMode(true);
    EXPECT_EQ(Answer("async_reprint", Params({{"pos", "3"}})), Error());
    // The print page ends after a failure as well, just as after a successful reprint.
    EXPECT_FALSE(PrintPageMode());
    EXPECT_EQ(BackService::instance().RecordsSnapshot().size(), m_recordsBefore);
}

}  // namespace
}  // namespace zq::test
