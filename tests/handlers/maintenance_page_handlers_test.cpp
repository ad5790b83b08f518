// The maintenance and printer settings pages through the dispatcher: control access while a
// page is open, the material saved with its weight and the exchange it records on leaving,
// the nozzle moved while a button is held (on emulated time), and the nozzle and material
// information.

#include <gtest/gtest.h>

#include <algorithm>

#include "cloud/back_service.h"
#include "handlers/maintenance_page_state.h"
#include "maintenance_page_fixture.h"

namespace zq::test {
namespace {

// Counts only the records that carry a material id. The service is one shared instance, so the
// test compares the count before and after a step and does not expect a fixed total.
size_t ExchangeRecords() {
    const auto records = BackService::instance().RecordsSnapshot();
    return static_cast<size_t>(std::count_if(records.begin(), records.end(),
                                             [](const BackServiceValues& r) { return r.count("mat_id"); }));
}

using MaintainPage = MaintenancePageTest;

// The exchange is recorded on leaving, and only after a save: the first visit saves nothing and
// adds no record, the second saves and adds one.
TEST_F(MaintainPage, EnteringTellsTheNozzleCountAndLeavingRecordsOneExchange) {
    UseMaterial(70001, 210, 55);
    EXPECT_EQ(Answer("async_enter_page_maintain"), Ok(R"({"nozzlenum":"1"})"));
    const size_t before = ExchangeRecords();
    EXPECT_EQ(Answer("async_exit_page_maintain"), Done());
    EXPECT_EQ(ExchangeRecords(), before);
    EXPECT_EQ(Answer("async_enter_page_maintain"), Ok(R"({"nozzlenum":"1"})"));
    EXPECT_EQ(Answer("async_material_save_type_weight", Params({{"Type", "0"}, {"Weight", "250.7"}})),
              Done());
    EXPECT_EQ(MaterialExchangedFlag.load(), 1);
    EXPECT_EQ(Answer("async_exit_page_maintain"), Done());
    // Must hold before back() is called below, which is undefined on an empty list.
    ASSERT_EQ(ExchangeRecords(), before + 1);
    const BackServiceValues record = BackService::instance().RecordsSnapshot().back();
    EXPECT_EQ(record.at("mat_id"), "70001");
    // The nozzle and platform values given to UseMaterial, joined by a dash.
    EXPECT_EQ(record.at("tempreture"), "210-55");
    EXPECT_EQ(record.at("mat_name"), "PLA ( Brand )");
    // Leaving again without a new save adds nothing, so one save is recorded once.
    EXPECT_EQ(Answer("async_exit_page_maintain"), Done());
    EXPECT_EQ(ExchangeRecords(), before + 1);
}

TEST_F(MaintainPage, SavingAMaterialSendsItWithItsWeight) {
    UseMaterial(70001, 210, 55);
    // "0" is the first material of the list; the weight is truncated.
    EXPECT_EQ(Answer("async_material_save_type_weight", Params({{"Type", "0"}, {"Weight", "250.7"}})),
              Done());
    const PrinterInfo record = m_config->PrinterInfoCopy();
    EXPECT_EQ(record.m_nMaterialId, 70001);
    // 250.7 is cut to 250 and divided by 1000, so 0.25 is stored.
    EXPECT_DOUBLE_EQ(record.m_dCartridge1A, static_cast<double>(250.0f / 1000.0f));
    // The nozzle value of the saved material also reaches the printer, in system variable 57.
    m_printer->WithState([](peers::PrinterState& s) { EXPECT_EQ(s.systemVariables[57], 210); });
}

TEST_F(MaintainPage, SavingAnUnknownMaterialOrAnImpossibleWeightIsRefused) {
    UseMaterial(70001, 210, 55);
    // The flag is global and may still be 1 from an earlier save, so it is cleared to make the
    // check at the end meaningful.
    MaterialExchangedFlag = 0;
    EXPECT_EQ(Answer("async_material_save_type_weight", Params({{"Type", "5"}, {"Weight", "100"}})), Error());
    // Frames sent up to here are dropped, so the check below covers the two refused weights alone.
    m_printer->ClearFrames();
    for (const char* weight : {"-1", "3000000"})
        EXPECT_EQ(Answer("async_material_save_type_weight", Params({{"Type", "0"}, {"Weight", weight}})),
                  Error())
            << weight;
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_EQ(MaterialExchangedFlag.load(), 0);
}

struct WeightCase {
    const char* name;
    const char* weight;
    int grams;  // stored; -1 for a refusal
};

// GoogleTest finds this by argument lookup and prints the case by its name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const WeightCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SpoolWeights : public MaintenancePageTest, public ::testing::WithParamInterface<WeightCase> {};

// The ends of the weight range: an empty spool of 0 g is a weight like any other.
TEST_P(SpoolWeights, AtTheEndsOfTheRange) {
    UseMaterial(70001, 210, 55);
    PrinterInfo before = m_config->PrinterInfoCopy();
    // A stored weight that no row would produce, so a refusal can be seen to leave it untouched.
    before.m_dCartridge1A = 0.75;
    m_config->SetPrinterInfo(before);
    MaterialExchangedFlag = 0;
    const WeightCase& c = GetParam();
    const std::string answer =
        Answer("async_material_save_type_weight", Params({{"Type", "0"}, {"Weight", c.weight}}));
    if (c.grams < 0) {
        EXPECT_EQ(answer, Error());
        EXPECT_EQ(MaterialExchangedFlag.load(), 0);
        EXPECT_DOUBLE_EQ(m_config->PrinterInfoCopy().m_dCartridge1A, 0.75);
        return;
    }
    EXPECT_EQ(answer, Done());
    EXPECT_EQ(MaterialExchangedFlag.load(), 1);
    // The division is done in float and then widened, as for the stored value. For 2147483 g a
    // division in double gives a slightly different number, outside the tolerance of this
    // comparison.
    EXPECT_DOUBLE_EQ(m_config->PrinterInfoCopy().m_dCartridge1A,
                     static_cast<double>(static_cast<float>(c.grams) / 1000.0f));
}

// The range is checked before the fraction is cut: -0.5 would become 0 and 2147483.5 would become
// 2147483, both accepted weights, yet both are refused. The names become part of the test names,
// so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Weights, SpoolWeights,
                         ::testing::Values(WeightCase{"Empty", "0", 0}, WeightCase{"OneGram", "1", 1},
                                           WeightCase{"BelowEmpty", "-0.5", -1},
                                           WeightCase{"Heaviest", "2147483", 2147483},
                                           WeightCase{"AboveHeaviest", "2147483.5", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintainPage, NozzleDiameterIsStoredAndTheJobSlotsEmptied) {
    m_printer->WithState([](peers::PrinterState& s) { s.dataBlocks[103] = std::vector<uint8_t>(60, 7); });
    EXPECT_EQ(Answer("async_nozzle_set_diameter", Params({{"diameter", "0.6"}})), Done());
    m_printer->WithState([](peers::PrinterState& s) {
        const std::vector<uint8_t>& block = s.dataBlocks[40];
        // Guards the two copies of 8 bytes each. A failure leaves only this lambda; the checks
        // after it still run.
        ASSERT_GE(block.size(), 16u);
        double tag = 0, diameter = 0;
        std::memcpy(&tag, block.data(), 8);
        std::memcpy(&diameter, block.data() + 8, 8);
        EXPECT_EQ(tag, 123456);
        // Compared exactly: a diameter that had passed through a float would come back as about
        // 0.60000002 and fail.
        EXPECT_EQ(diameter, 0.6);
        EXPECT_TRUE(peers::JobSlotEmpty(s, 3));
    });
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, "SYNC.promptMessageCustom");
    EXPECT_EQ(Answer("async_nozzle_get_diameter"), Ok(R"({"diameter":"0.6"})"));
}

// One value above the range, one below, a negative one and a text that is no number. Linking
// cleared the frame list, so its being empty at the end shows that a refusal comes before anything
// is sent.
TEST_F(MaintainPage, NozzleDiametersOutOfRangeAreRefused) {
    for (const char* diameter : {"3", "0.01", "-0.4", "abc"})
        EXPECT_EQ(Answer("async_nozzle_set_diameter", Params({{"diameter", diameter}})), Error()) << diameter;
    EXPECT_TRUE(m_printer->Frames().empty());
}

// With the material list emptied a diameter is still answered, so this request does not depend on
// a current material.
TEST_F(MaintainPage, NozzleDiameterOfTheRecordAlone) {
    m_config->SetMaterials({});
    EXPECT_EQ(Answer("async_nozzle_get_diameter"), Ok(R"({"diameter":"0.4"})"));
}

TEST_F(MaintainPage, MaterialInformationOfTheLinkedPrinter) {
    UseMaterial(70001, 210, 55);
    const std::string answer = Answer("async_get_material");
    EXPECT_NE(answer.find(R"("MaterialType":"70001")"), std::string::npos) << answer;
    // The raw string needs its own delimiter x, because the text holds a closing parenthesis
    // followed by a quote, which would end a plain one.
    EXPECT_NE(answer.find(R"x("MaterialName":"PLA ( Brand )")x"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("IsOskera":"0")"), std::string::npos) << answer;
}

// Each entry asks for access once, whether granted or not: two refused and one granted give three
// times 1000. The single -1 comes from the exit, so a refused entry gives nothing back.
TEST_F(PrinterPageTest, ControlAccessIsAskedOnEnteringTheSettingsPages) {
    LinkUsb("1234567", true);
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = false; });
    EXPECT_EQ(Answer("async_enter_page_maintain"), Error());
    EXPECT_EQ(Answer("async_enter_page_printer_setting"), Error());
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = true; });
    EXPECT_EQ(Answer("async_enter_page_printer_setting"), Done());
    EXPECT_EQ(Answer("async_exit_page_printer_setting"), Done());
    // Leaving gives the access back.
    EXPECT_EQ(m_words->Snapshot().accessRequests, (std::vector<int32_t>{1000, 1000, 1000, -1}));
}

// The nozzle held moving: replies every pass, the end told by the error reply.
class NozzleHeld : public MaintenancePageTest {
protected:
    // Model 4 (slow zone 28 mm) with a build height of 200: top 210.
    int32_t Type() const override { return 10112; }
    float BuildHeight() const override { return 200; }
};

// Axis 2 counts negative upward: height 210 is position -210, and the page is told the height with
// the sign turned.
TEST_F(NozzleHeld, UpIsFastThenSlowBelowTheTop) {
    // The user lets go once the top is reached.
    m_time.OnWait([this](int64_t) {
        // This is the flag the stop request sets. Setting it from the wait hook plays the release
        // of the button while the test itself is still waiting for the workers to end.
        if (Axis(2) <= -210) NozzleMoveStopFlag = 1;
    });
    const std::vector<std::string> answers =
        PersistentAnswers("async_nozzle_move_start", Params({{"direction", "up"}}));
    // The hook is removed so that later waits on emulated time no longer touch the stop flag.
    m_time.OnWait({});
    ASSERT_GE(answers.size(), 3u);
    EXPECT_EQ(answers.front(), Ok(R"({"curheight":"0"})"));
    EXPECT_EQ(answers.back(), Error());
    EXPECT_DOUBLE_EQ(Axis(2), -210);
    const std::vector<std::string> motion = Motion();
    // The slices below take five entries from each end, so a shorter list would make their
    // iterators invalid.
    ASSERT_GE(motion.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(motion.begin(), motion.begin() + 5), kStopAll);
    EXPECT_EQ(std::vector<std::string>(motion.end() - 5, motion.end()), kStopAll);
    // Fast jogs, one motor stop at 182 (210 - 28), then slow jogs.
    const std::vector<std::string> middle(motion.begin() + 5, motion.end() - 5);
    const auto stop = std::find(middle.begin(), middle.end(), "s 2");
    ASSERT_NE(stop, middle.end());
    EXPECT_EQ(std::count(middle.begin(), middle.end(), "s 2"), 1);
    EXPECT_TRUE(std::all_of(middle.begin(), stop,
                            [](const std::string& m) { return m == MoveText('J', 2, 10, -210); }));
    EXPECT_TRUE(std::all_of(stop + 1, middle.end(),
                            [](const std::string& m) { return m == MoveText('J', 2, 2, -210); }));
    // The busy flag is free again.
    EXPECT_TRUE(PrinterCtrl::instance()->TryLockOnce());
    // The successful try above took the lock of the shared controller; it is given back so that
    // later requests do not find the printer busy.
    PrinterCtrl::instance()->UnlockSilent();
}

// Starting at height 30, the move down aims at position 0 and keeps the fast jog value of 10.
TEST_F(MaintainPage, DownEndsAtTheBottomWithoutAStop) {
    PlaceAxis(2, -30);
    // Drops the log lines written so far, so the texts searched for below come from this move.
    TakeLog();
    const std::vector<std::string> answers =
        PersistentAnswers("async_nozzle_move_start", Params({{"direction", "UP"}}));
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(answers.front(), Ok(R"({"curheight":"30"})"));
    EXPECT_EQ(answers.back(), Error());
    // Capital letters move down; it stops at 1.1 mm or below.
    EXPECT_LE(-Axis(2), 1.1);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("NozzleMove_Start: DOWN"), std::string::npos);
    EXPECT_NE(log.find("NozzleMove_Start END!!!"), std::string::npos);
    const std::vector<std::string> motion = Motion();
    // Entries 0 to 4 are the opening full stop, so 5 and 6 are the first ones of the move itself
    // and must exist.
    ASSERT_GE(motion.size(), 7u);
    // The last jog before the start counts as fast upward: the motor is stopped once.
    EXPECT_EQ(motion[5], "s 2");
    EXPECT_EQ(motion[6], MoveText('J', 2, 10, 0));
    // One from the opening full stop, one before the first jog and one from the closing full stop;
    // a stop on nearing the bottom would make it four.
    EXPECT_EQ(std::count(motion.begin(), motion.end(), "s 2"), 3);  // with the two full stops
}

// The test holds the lock itself to play a busy printer. The request then gives no reply at all,
// not even the error that ends a normal move.
TEST_F(MaintainPage, MoveWhileThePrinterIsBusySendsNothing) {
    ASSERT_TRUE(PrinterCtrl::instance()->TryLockOnce());
    TakeLog();
    EXPECT_TRUE(PersistentAnswers("async_nozzle_move_start", Params({{"direction", "up"}})).empty());
    EXPECT_NE(TakeLog().find("NozzleMove_Start error,usb not lock"), std::string::npos);
    EXPECT_TRUE(m_printer->Frames().empty());
    PrinterCtrl::instance()->UnlockSilent();
}

TEST_F(MaintainPage, StopTellsWhereTheNozzleIs) {
    PlaceAxis(2, -42.5);
    // Cleared first, so that the 1 found afterwards must come from the request.
    NozzleMoveStopFlag = 0;
    EXPECT_EQ(Answer("async_nozzle_move_stop"), Ok(R"({"curheight":"42.5"})"));
    EXPECT_EQ(NozzleMoveStopFlag.load(), 1);
    // PlaceAxis sets the position directly and leaves no motion entry, so the full stop is all
    // that may be listed.
    EXPECT_EQ(Motion(), kStopAll);
}

}  // namespace
}  // namespace zq::test
