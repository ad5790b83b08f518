// Modal dialogs answered from a script, the input field's checks while typing, the file
// panels and the utilities the dialogs use.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/alert.h"
#include "common/app_utile.h"
#include "common/custome_panel.h"
#include "common/error_code.h"
#include "common/modal_dialogs.h"
#include "common/translation.h"
#include "platform/bundle.h"
#include "platform/file_panel.h"
#include "platform/main_queue.h"
#include "platform/workspace.h"
#include "support/temp_data_root.h"

namespace {

using platform::MainQueue;

// Checks the modal dialogs by queueing answers before a dialog function is called, then comparing
// its return value and the alert recorded in shown. Answers name buttons by position from 0, while
// the functions return numbers from 1. Typed text passes through the field's checks before the
// dialog gives its value back. The file panels are scripted in the same way with their own queues,
// and the text, JSON and font utilities are called directly.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::BindCurrentThread();
        dialogs_ = ScriptedDialogs::Install();
    }
    // The service is process-wide; without this a later test would still find this script
    // installed.
    void TearDown() override { SetDialogService(nullptr); }
    // Each entry of typed is the whole content of the field after one change, not a single
    // keystroke: "1", "12", "12a" stands for typing three characters.
    void Answer(int button, std::vector<std::wstring> typed = {}) {
        dialogs_->answers.push_back({button, std::move(typed)});
    }

    std::shared_ptr<ScriptedDialogs> dialogs_;
};

// In each row of the table result is pressed + 1: position 0 gives 1 and position 2 gives 3.
struct ButtonCase {
    int type;
    int pressed;  // position
    int result;
    int buttons;  // how many the alert shows
};

class MessageBoxTest : public DialogTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(MessageBoxTest, ButtonSetAndResult) {
    const ButtonCase& c = GetParam();
    Answer(c.pressed);
    // The informative text is the first argument and the message the second; the checks below
    // would catch the two being swapped.
    EXPECT_EQ(ShowMessageBox(L"info", L"message", c.type, L"one", L"two", L"three"), c.result);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    int shown = 0;
    // Buttons are optional titles, so the ones in use are counted rather than taking the size of
    // the container.
    for (const auto& title : dialogs_->shown[0].buttons) shown += title ? 1 : 0;
    EXPECT_EQ(shown, c.buttons);
    EXPECT_EQ(dialogs_->shown[0].messageText, L"message");
    EXPECT_EQ(dialogs_->shown[0].informativeText, L"info");
}

// Types 0 and 6 show one button, 1, 4, 5 and 7 show two, and 2, 3 and 8 show three. The pressed
// position must lie inside the set of its type.
INSTANTIATE_TEST_SUITE_P(Types, MessageBoxTest,
                         ::testing::Values(ButtonCase{0, 0, 1, 1}, ButtonCase{1, 0, 1, 2},
                                           ButtonCase{1, 1, 2, 2}, ButtonCase{2, 2, 3, 3},
                                           ButtonCase{3, 2, 3, 3}, ButtonCase{3, 1, 2, 3},
                                           ButtonCase{4, 1, 2, 2}, ButtonCase{5, 0, 1, 2},
                                           ButtonCase{6, 0, 1, 1}, ButtonCase{7, 1, 2, 2},
                                           ButtonCase{8, 2, 3, 3}));

// Type 3 ignores the caller's x, y and z and uses translated titles; type 8 shows the caller's
// own.
TEST_F(DialogTest, ButtonTitlesComeFromTheTableOrTheCaller) {
    Answer(0);
    Answer(0);
    ShowMessageBox(L"", L"", 3, L"x", L"y", L"z");
    ShowMessageBox(L"", L"", 8, L"x", L"y", L"z");
    EXPECT_EQ(dialogs_->shown[0].buttons[0], TranslateText(L"YES"));
    EXPECT_EQ(dialogs_->shown[0].buttons[1], TranslateText(L"NO"));
    EXPECT_EQ(dialogs_->shown[0].buttons[2], TranslateText(L"CANCEL"));
    EXPECT_EQ(dialogs_->shown[1].buttons[2], std::wstring(L"z"));
}

// Types run from 0 to 8. Just outside that range the function answers 3 without an alert, the same
// number a third button gives.
TEST_F(DialogTest, TypeOutsideTheSetsShowsNothing) {
    EXPECT_EQ(ShowMessageBox(L"", L"", 9, L"", L"", L""), 3);
    EXPECT_EQ(ShowMessageBox(L"", L"", -1, L"", L"", L""), 3);
    EXPECT_TRUE(dialogs_->shown.empty());
}

// The text must not be used as a format string: %s and %d have no arguments here and have to
// arrive unchanged.
TEST_F(DialogTest, PercentSignsAreShownAsTheyStand) {
    ShowMessageBox(L"100% done %s %d", L"m", 0, L"", L"", L"");
    EXPECT_EQ(dialogs_->shown[0].informativeText, L"100% done %s %d");
}

TEST_F(DialogTest, ErrorMessageWithEmptyStack) {
    // The error stack is shared by the whole process. Emptied here, it leaves nothing between the
    // brackets that follow the message.
    CErrorCode::instance()->Clear();
    Answer(0);
    EXPECT_EQ(ShowErrorMessage(-1506, 5), 1);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].messageText, CErrorCode::instance()->GetErrorMessage(-1506) + L"\r()");
    EXPECT_EQ(dialogs_->shown[0].informativeText, TranslateText(L"ERROR"));
    EXPECT_EQ(dialogs_->shown[0].buttons[0], TranslateText(L"OK"));
}

TEST_F(DialogTest, LinkOpensOnlyOnTheButton) {
    std::vector<std::string> opened;
    platform::SetDefaultHandlerOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    Answer(0);
    EXPECT_EQ(ShowMessageWithLink(L"i", L"m", L"https://www.example.invalid/firmware"), 1);
    platform::SetDefaultHandlerOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.invalid/firmware"});
}

TEST_F(DialogTest, WorkerThreadWaitsForTheAlertOnTheMainThread) {
    Answer(1);
    // Buttons give numbers from 1, so 0 can mean that the alert has not been answered yet.
    std::atomic<int> result{0};
    std::thread worker([&] { result = ShowMessageBox(L"i", L"m", 1, L"", L"", L""); });
    // The alert runs on the main thread while the worker waits for it, so this thread has to pump
    // its queue before it joins. Joining first would leave both waiting for each other.
    EXPECT_TRUE(MainQueue::PumpUntil([&] { return result.load() != 0; }, std::chrono::seconds(60)));
    worker.join();
    EXPECT_EQ(result.load(), 2);
}

TEST_F(DialogTest, ComboGivesItsTextWhicheverButton) {
    std::wstring value;
    // Nothing is typed here, so the combo box keeps its text "1", and even the second button hands
    // that text back.
    Answer(1);
    EXPECT_EQ(ShowComboBoxDialog(value, L"i", L"m", 1, L"", L"", L""), 2);
    EXPECT_EQ(value, L"1");
    Answer(0, {L"7"});
    EXPECT_EQ(ShowComboBoxDialog(value, L"i", L"m", 1, L"", L"", L""), 1);
    EXPECT_EQ(value, L"7");
}

// The two kinds treat bad input differently. An integer field is corrected in place and its button
// stays enabled; a decimal field may keep a number outside the bounds, but then the first button
// is disabled and the value comes back empty.
struct TypingCase {
    const char* name;
    int kind;  // 0 integer, 1 decimal (bounds 1 and 99)
    std::vector<std::wstring> typed;
    std::wstring field;
    bool firstEnabled;
    std::wstring value;  // what the dialog gives back on the first button
};

class TypingTest : public DialogTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, FieldAfterTyping) {
    const TypingCase& c = GetParam();
    Answer(0, c.typed);
    // The start value differs from each expected value, so a dialog that never wrote its output
    // would be noticed.
    std::wstring value = L"untouched";
    // The script presses the first button even when it is disabled. The result is therefore 1 in
    // each case, and only the returned value shows that the input was refused.
    EXPECT_EQ(ShowInputValueDialog(value, L"Copy Number: ", L"Copy Model", c.kind, L"10", 1, 1.0f, 99.0f, L"",
                                   L"", L""),
              1);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].fieldText, c.field);
    EXPECT_EQ(dialogs_->shown[0].firstButtonEnabled, c.firstEnabled);
    EXPECT_EQ(value, c.value);
}

// Integer 150 is cut to 99 and 007 becomes 7, while decimal 100 stays in the field with the button
// disabled. Both bounds are inclusive: 1 and 99 are accepted. A fourth decimal digit is dropped,
// so 1.2345 becomes 1.234, but a second point clears the whole field.
INSTANTIATE_TEST_SUITE_P(
    Fields, TypingTest,
    ::testing::Values(TypingCase{"IntegerCappedAt99", 0, {L"1", L"15", L"150"}, L"99", true, L"99"},
                      TypingCase{"IntegerLetterRemoved", 0, {L"1", L"12", L"12a"}, L"12", true, L"12"},
                      TypingCase{"IntegerLeadingZeros", 0, {L"0", L"007"}, L"7", true, L"7"},
                      TypingCase{"IntegerEmptiedIsZero", 0, {L"1", L""}, L"0", true, L"0"},
                      TypingCase{"IntegerMinusIsZero", 0, {L"-"}, L"0", true, L"0"},
                      TypingCase{"IntegerHugeIs99", 0, {L"99999999999999"}, L"99", true, L"99"},
                      TypingCase{"DecimalBelowMinimum", 1, {L"0", L"0.", L"0.5"}, L"0.5", false, L""},
                      TypingCase{"DecimalAboveMaximum", 1, {L"1", L"10", L"100"}, L"100", false, L""},
                      TypingCase{"DecimalAtMaximum", 1, {L"9", L"99"}, L"99", true, L"99"},
                      TypingCase{"DecimalAtMinimum", 1, {L"1"}, L"1", true, L"1"},
                      TypingCase{
                          "DecimalFourthDigitRemoved", 1, {L"1.234", L"1.2345"}, L"1.234", true, L"1.234"},
                      TypingCase{"DecimalSecondPointClears", 1, {L"1.2", L"1.2."}, L"", false, L""},
                      TypingCase{"DecimalEmptyDisables", 1, {L"5", L""}, L"", false, L""},
                      TypingCase{"DecimalCommaRemoved", 1, {L"3", L"3,"}, L"3", true, L"3"}),
    [](const auto& info) { return std::string(info.param.name); });

// An integer field stops at the dialog's own maximum, whatever it is, not at 99.
struct IntegerCapCase {
    const char* name;
    // The bound is a float even for an integer field; only its whole part can act as the cap.
    float maximum;
    std::vector<std::wstring> typed;
    std::wstring field;
};

class IntegerCap : public DialogTest, public ::testing::WithParamInterface<IntegerCapCase> {};

// Field and returned value are compared with the same text, so the cap must reach the caller and
// not just the display.
TEST_P(IntegerCap, StopsAtTheMaximum) {
    const IntegerCapCase& c = GetParam();
    Answer(0, c.typed);
    std::wstring value;
    EXPECT_EQ(ShowInputValueDialog(value, L"Copy Number: ", L"Copy Model", 0, L"10", 1, 1.0f, c.maximum, L"",
                                   L"", L""),
              1);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].fieldText, c.field);
    EXPECT_TRUE(dialogs_->shown[0].firstButtonEnabled);
    EXPECT_EQ(value, c.field);
}

// With maximum 500, typing 150 stays and 600 becomes 500. The very long number does not fit a
// 32-bit integer and must still end at the maximum instead of wrapping round. With 12.5, typing 13
// gives 12.
INSTANTIATE_TEST_SUITE_P(
    Maxima, IntegerCap,
    ::testing::Values(IntegerCapCase{"HundredFiftyBelow500Stays", 500, {L"1", L"15", L"150"}, L"150"},
                      IntegerCapCase{"SixHundredIs500", 500, {L"6", L"60", L"600"}, L"500"},
                      IntegerCapCase{"HugeIsTheMaximum", 500, {L"99999999999999"}, L"500"},
                      IntegerCapCase{"AtTheMaximumStays", 1000, {L"1000"}, L"1000"},
                      IntegerCapCase{"OneAboveIsTheMaximum", 1000, {L"1001"}, L"1000"},
                      IntegerCapCase{"FractionalMaximumCapsAtItsWholePart", 12.5f, {L"13"}, L"12"},
                      IntegerCapCase{"BelowASmallMaximumStays", 12.5f, {L"12"}, L"12"},
                      IntegerCapCase{"Maximum99", 99, {L"150"}, L"99"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, DecimalInputShowsBoundsAndCancelGivesEmptyValue) {
    // The second button also hands back the text if it is within the bounds, so 0.5 is returned
    // along with result 2.
    Answer(1, {L"0.5"});
    std::wstring value;
    EXPECT_EQ(
        ShowInputValueDialog(value, L"Voxel Size", L"Voxelization", 1, L"2", 1, 0.5f, 12.0f, L"", L"", L""),
        2);
    // The bounds of a decimal dialog are added to the prompt with three decimals.
    EXPECT_EQ(dialogs_->shown[0].informativeText, L"Voxel Size (0.500-12.000):");
    EXPECT_EQ(value, L"0.5");

    // 0.2 lies below the minimum 0.5. value still holds "0.5" from the first dialog, so the empty
    // text expected below proves that the old value is overwritten.
    Answer(1, {L"0.2"});
    EXPECT_EQ(
        ShowInputValueDialog(value, L"Voxel Size", L"Voxelization", 1, L"2", 1, 0.5f, 12.0f, L"", L"", L""),
        2);
    EXPECT_FALSE(dialogs_->shown[1].firstButtonEnabled);
    EXPECT_EQ(value, L"");
    EXPECT_EQ(dialogs_->shown[1].control, Alert::Control::kEditField);
}

// Integer dialogs show their prompt as given, although bounds are passed here too.
TEST_F(DialogTest, IntegerInputHasNoBoundsText) {
    std::wstring value;
    ShowInputValueDialog(value, L"Copy Number: ", L"Copy Model", 0, L"10", 1, 1.0f, 99.0f, L"", L"", L"");
    EXPECT_EQ(dialogs_->shown[0].informativeText, L"Copy Number: ");
    EXPECT_EQ(value, L"10");  // the default text, unvalidated
}

// With nobody to answer, an alert reports its last button: 2 for the two buttons of type 1, and 1
// for the single button of type 0. Text input gives no value at all, which differs from an empty
// one.
TEST(DialogServiceTest, WithoutServiceAnAlertEndsWithItsLastButton) {
    MainQueue::BindCurrentThread();
    SetDialogService(nullptr);
    EXPECT_EQ(ShowMessageBox(L"i", L"m", 1, L"", L"", L""), 2);
    EXPECT_EQ(ShowMessageBox(L"i", L"m", 0, L"", L"", L""), 1);
    EXPECT_EQ(HRAlert::sharedSingleton().input(L"name", L"x"), std::nullopt);
}

// --- File panels --------------------------------------------------------------------------

struct PromptCase {
    // expected depends on these two flags together, not on either one alone.
    bool chooseDirectories;
    bool createDirectories;
    std::optional<std::wstring> prompt;
    std::optional<std::wstring> expected;
};

class PanelPromptTest : public ::testing::TestWithParam<PromptCase> {};

// Equal flags force the prompt to "Save", even over a caller's "Open". When they differ, the
// caller's prompt passes through unchanged, and a missing one stays missing.
TEST_P(PanelPromptTest, SaveWhenTheTwoFlagsAgree) {
    const PromptCase& c = GetParam();
    const auto panel = CustomePanel::openPanelWithTitleMessage(
        L"m", c.prompt, true, false, c.chooseDirectories, c.createDirectories, std::nullopt, std::nullopt);
    EXPECT_EQ(panel.prompt, c.expected);
    EXPECT_EQ(panel.chooseDirectories, c.chooseDirectories);
    EXPECT_EQ(panel.createDirectories, c.createDirectories);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, PanelPromptTest,
    ::testing::Values(PromptCase{false, false, std::wstring(L"Open"), std::wstring(L"Save")},
                      PromptCase{true, true, std::nullopt, std::wstring(L"Save")},
                      PromptCase{false, true, std::nullopt, std::nullopt},
                      PromptCase{true, false, std::wstring(L"Choose"), std::wstring(L"Choose")}));

TEST(CustomePanelTest, RunnersLogOneChosenFileAndTheSavedPath) {
    platform::ScriptedPanels panels;
    // Answers are used in the order they were queued: one file, then two files, then a cancelled
    // panel.
    panels.openAnswers.push_back(std::vector<std::wstring>{L"/a/one.stl"});
    panels.openAnswers.push_back(std::vector<std::wstring>{L"/a/one.stl", L"/a/two.stl"});
    panels.openAnswers.push_back(std::nullopt);
    panels.saveAnswers.push_back(std::wstring(L"/a/out.png"));
    panels.saveAnswers.push_back(std::nullopt);
    const auto open = CustomePanel::openPanelWithTitleMessage(std::nullopt, std::nullopt, true, true, false,
                                                              false, std::wstring(L"file:///tmp/my%20models"),
                                                              std::vector<std::wstring>{L"stl"});
    // A start folder given as a file address is turned into a plain path, with %20 decoded to a
    // blank.
    EXPECT_EQ(open.startFolder, L"/tmp/my models");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CustomePanel::getOpenPanelChooseFiles(open), std::vector<std::wstring>{L"/a/one.stl"});
    // Fetching the text also ends the capture, so the output of the single choice is kept apart
    // from that of the next two calls.
    const std::string one = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CustomePanel::getOpenPanelChooseFiles(open)->size(), 2u);
    // A cancelled open panel gives no list at all, while a cancelled save panel further down gives
    // an empty string.
    EXPECT_EQ(CustomePanel::getOpenPanelChooseFiles(open), std::nullopt);
    const std::string two = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(one.find("SELECT A FILE : /a/one.stl"), std::string::npos);
    // A choice of two files and a cancelled panel must both stay out of the log; only a single
    // chosen file is reported.
    EXPECT_EQ(two.find("SELECT A FILE"), std::string::npos);

    const auto save = CustomePanel::savePanelWithTitleMessage(L"m", L"Export", L"title", L"model.zq3", true,
                                                              false, std::nullopt, std::nullopt);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CustomePanel::getSavePanelChooseFiles(save), L"/a/out.png");
    EXPECT_EQ(CustomePanel::getSavePanelChooseFiles(save), L"");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("file path : /a/out.png"), std::string::npos);
    // Both requests are recorded, the cancelled one included. The assertion protects the indexing
    // that follows.
    ASSERT_EQ(panels.saveRequests.size(), 2u);
    EXPECT_EQ(panels.saveRequests[0].nameFieldValue, L"model.zq3");
    EXPECT_FALSE(panels.saveRequests[0].canSelectHiddenExtension);

    // The image bytes are handed on as they are, so any text will do here. The caller passes no
    // folder flag, yet the panel allows new folders.
    const auto preview = CustomePanel::savePanelWithAllowedFileTypes(std::vector<std::wstring>{L"png"}, L"m",
                                                                     std::nullopt, "PNGBYTES");
    EXPECT_EQ(preview.accessoryImage, "PNGBYTES");
    EXPECT_TRUE(preview.createDirectories);
}

// --- Utilities ------------------------------------------------------------------------------

using Check = bool (*)(const std::wstring&);

// The checks share one signature, so a function pointer lets a single table cover them all.
struct CheckCase {
    const char* name;
    Check check;
    std::wstring text;
    bool expected;
};

class TextCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TextCheckTest, Answers) {
    EXPECT_EQ(GetParam().check(GetParam().text), GetParam().expected);
}

// One Han character, written as an escape so that the tests do not depend on the encoding of the
// source file.
const std::wstring kHan = L"\u4E2D";

INSTANTIATE_TEST_SUITE_P(
    Checks, TextCheckTest,
    ::testing::Values(
        CheckCase{"DigitsEmpty", VHAppUtile::onlyInputTheNumber, L"", true},
        CheckCase{"DigitsLetter", VHAppUtile::onlyInputTheNumber, L"12a", false},
        CheckCase{"DigitsArabicIndic", VHAppUtile::onlyInputTheNumber, L"\u0661\u0662", false},
        CheckCase{"PointPi", VHAppUtile::onlyInputNumberAndPoint, L"3.14", true},
        CheckCase{"PointTwice", VHAppUtile::onlyInputNumberAndPoint, L"1.2.3", true},
        CheckCase{"PointComma", VHAppUtile::onlyInputNumberAndPoint, L"3,14", false},
        CheckCase{"PointBlank", VHAppUtile::onlyInputNumberAndPoint, L" 1", false},
        CheckCase{"LettersFive", VHAppUtile::inputNumberOrLetters, L"ab123", false},
        CheckCase{"LettersSix", VHAppUtile::inputNumberOrLetters, L"ab1234", true},
        CheckCase{"LettersTwenty", VHAppUtile::inputNumberOrLetters, std::wstring(20, L'a'), true},
        CheckCase{"LettersTwentyOne", VHAppUtile::inputNumberOrLetters, std::wstring(21, L'a'), false},
        CheckCase{"HanSixDigits", VHAppUtile::inputChineseOrNumbersLimit, kHan + L"123456", true},
        CheckCase{"TwoHanSixDigits", VHAppUtile::inputChineseOrNumbersLimit, kHan + kHan + L"123456", false},
        CheckCase{"DigitsWithoutHan", VHAppUtile::inputChineseOrNumbers, L"123", false},
        CheckCase{"HanThenDigits", VHAppUtile::inputChineseOrNumbers, kHan + L"1", true},
        CheckCase{"HanLettersLimit", VHAppUtile::inputChineseOrLettersNumberslimit, kHan + L"abc123", true},
        CheckCase{"HanLettersShort", VHAppUtile::inputChineseOrLettersNumberslimit, kHan + L"abc12", false},
        CheckCase{"HanAny", VHAppUtile::inputChineseOrLettersAndNumbersNum, kHan, true},
        CheckCase{"HanAtLeastOne", VHAppUtile::inputChineseOrLettersOrNumbersNum, kHan, false},
        CheckCase{"HanOnly", VHAppUtile::onlyInputChineseCharacters, kHan + L"\u9FA5", true},
        CheckCase{"HanOutsideBlock", VHAppUtile::onlyInputChineseCharacters, L"\u9FA6", false},
        CheckCase{"Capitals", VHAppUtile::onlyInputACapital, L"ABC", true},
        CheckCase{"CapitalsMixed", VHAppUtile::onlyInputACapital, L"AbC", false},
        CheckCase{"Lower", VHAppUtile::onlyInputLowercaseLetter, L"abc", true},
        CheckCase{"Letters", VHAppUtile::InputCapitalAndLowercaseLetter, L"aB", true},
        CheckCase{"LettersDigits", VHAppUtile::inputLettersOrNumbers, L"a1", true},
        CheckCase{"IntBlanksAround", VHAppUtile::isPureInt, L"  42 \n", true},
        CheckCase{"IntSplit", VHAppUtile::isPureInt, L"4 2", false},
        CheckCase{"IntDecimal", VHAppUtile::isPureInt, L"4.2", false},
        CheckCase{"IntSigned", VHAppUtile::isPureInt, L"-7", true},
        CheckCase{"IntHuge", VHAppUtile::isPureInt, L"99999999999", true},
        CheckCase{"IntEmpty", VHAppUtile::isPureInt, L"", false},
        CheckCase{"FloatDecimal", VHAppUtile::isPureFloat, L"4.2", true},
        CheckCase{"FloatExponent", VHAppUtile::isPureFloat, L"-1e3", true},
        CheckCase{"FloatPointOnly", VHAppUtile::isPureFloat, L".", false},
        CheckCase{"FloatTwoPoints", VHAppUtile::isPureFloat, L"1.2.", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The value changes with the clock, so only its form is checked: 14 characters, each of them a
// digit.
TEST(AppUtileTest, TimeStampHasFourteenDigits) {
    const std::string stamp = VHAppUtile::getDataYMDString();
    ASSERT_EQ(stamp.size(), 14u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
}

TEST(AppUtileTest, JsonTextBothWays) {
    auto empty = VHAppUtile::convertJsonDataToDictionary(std::string("{}"));
    ASSERT_TRUE(cJSON_IsObject(empty.get()));
    // cJSON keeps members as a linked list, so an empty object has a null child pointer. It is a
    // valid result, unlike the null returned for broken text.
    EXPECT_EQ(empty->child, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(VHAppUtile::convertJsonDataToDictionary(std::string("{")), nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("+[VHAppUtile convertJsonDataToDictionary:],json解析失败："), std::string::npos);
    // Missing input gives null just as unreadable input does, so a caller has one failure to test
    // for.
    EXPECT_EQ(VHAppUtile::convertJsonDataToDictionary(std::nullopt), nullptr);

    auto qr = VHAppUtile::convertJsonDataToDictionary(std::string(R"({"sn":"A1","name":"ZQ","model":"Z"})"));
    const auto text = VHAppUtile::convertDictionaryToJsonData(qr.get());
    ASSERT_TRUE(text);
    // A line break shows that the text is printed in the formatted style, not on a single line.
    EXPECT_NE(text->find('\n'), std::string::npos);
    auto back = VHAppUtile::convertJsonDataToDictionary(*text);
    // The parsed trees are compared instead of the texts, because the printed form has other white
    // space than the source. The last argument makes key names case-sensitive.
    EXPECT_TRUE(cJSON_Compare(back.get(), qr.get(), true));
    // JSON has no way to write infinity, so the conversion must refuse the whole object rather
    // than return altered text.
    cJSON_AddNumberToObject(qr.get(), "bad", std::numeric_limits<double>::infinity());
    EXPECT_EQ(VHAppUtile::convertDictionaryToJsonData(qr.get()), std::nullopt);
}

TEST(AppUtileTest, PackagedFontsByNameWithoutCase) {
    zq::test::TempDataRoot root;
    const std::filesystem::path fonts = root.path() / "NFonts";
    std::filesystem::create_directories(fonts);
    // The copy gets an upper-case extension, yet it is found by its bare name below. The test
    // needs the DejaVu font at this system path; copy_file throws if it is not there.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "Monaco_Yahei.TTF");
    // This file can be found by name but not loaded as a font. The result is null, the same as for
    // a name that does not exist.
    std::ofstream(fonts / "broken.ttf") << "not a font";
    platform::SetResourceFolder(root.path().string());
    auto font = VHAppUtile::fontFromBundle("Monaco_Yahei", 24.0);
    ASSERT_NE(font, nullptr);
    // x_ppem is FreeType's horizontal pixels per em, so it shows that the requested size 24 was
    // really set on the face.
    EXPECT_EQ(font->face()->size->metrics.x_ppem, 24);
    EXPECT_EQ(VHAppUtile::fontFromBundle("missing", 12.0), nullptr);
    EXPECT_EQ(VHAppUtile::fontFromBundle("broken", 12.0), nullptr);
    // The resource folder is process-wide and must not keep pointing at this test's temporary
    // folder.
    platform::SetResourceFolder("");
}

}  // namespace
