/*
 * Shows the program's modal alerts and turns the button that closed them into a return value. Each
 * dialog prepares its titles and texts on the calling thread, then gives RunOnMain a function that
 * sets up the shared alert builder. RunOnMain does the building, the modal run and any reading of
 * controls as one block on the main thread. The lambdas capture locals by reference, which holds
 * because the caller waits until that block has finished.
 */
#include "common/modal_dialogs.h"

#include <array>
#include <functional>
#include <optional>

#include "common/alert.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "platform/main_queue.h"
#include "platform/workspace.h"

namespace {

using Titles = std::array<std::optional<std::wstring>, 3>;

// The titles of a button set; none for a type outside 0 to 8.
std::optional<Titles> ButtonSet(int type, const std::wstring& text1, const std::wstring& text2,
                                const std::wstring& text3) {
    // Only the built-in titles are translated; text1 to text3 are shown as the caller gives them.
    auto t = [](const wchar_t* key) { return std::optional<std::wstring>(TranslateText(key)); };
    switch (type) {
        case 0:
            return Titles{t(L"OK"), std::nullopt, std::nullopt};
        case 1:
            return Titles{t(L"OK"), t(L"CANCEL"), std::nullopt};
        case 2:
            return Titles{t(L"ABORT"), t(L"RETRY"), t(L"IGNORE")};
        case 3:
            return Titles{t(L"YES"), t(L"NO"), t(L"CANCEL")};
        case 4:
            return Titles{t(L"YES"), t(L"NO"), std::nullopt};
        case 5:
            return Titles{t(L"RETRY"), t(L"CANCEL"), std::nullopt};
        case 6:
            // An empty text1 is still a title here; only nullopt marks a button that the set does
            // not have.
            return Titles{text1, std::nullopt, std::nullopt};
        case 7:
            return Titles{text1, text2, std::nullopt};
        case 8:
            return Titles{text1, text2, text3};
        default:
            return std::nullopt;
    }
}

// Builds and runs the alert on the main thread (the caller waits); `after` reads the
// builder's controls there too. Returns the result cell. The alert runs under the calling
// thread's modal token, if it has one.
int RunOnMain(int cell, const std::function<std::shared_ptr<Alert>(HRAlert&)>& build,
              const std::function<void(HRAlert&)>& after = {}) {
    // Read before the switch to the main thread: inside the block the lookup would concern the
    // main thread, not the caller.
    const platform::ModalToken token = platform::ScopedModalToken();
    platform::MainQueue::RunSync([&] {
        // The builder is one shared object, so set-up, run and reading back stay in one block;
        // split up, a dialog from another thread could change it in between.
        HRAlert& builder = HRAlert::sharedSingleton();
        // When build returns null no alert runs, and cell keeps the value the caller passed in.
        if (std::shared_ptr<Alert> alert = build(builder)) cell = RunAlertModal(*alert, token);
        // Runs even when build returned null and nothing was shown.
        if (after) after(builder);
    });
    return cell;
}

// Every cell that is neither the third nor the second button's counts as the first, including a
// value that belongs to no button.
int ButtonResult(int cell) {
    if (cell == kAlertThirdButton) return 3;
    if (cell == kAlertSecondButton) return 2;
    return 1;
}

}  // namespace

int ShowErrorMessage(int code, int depth) {
    CErrorCode* errors = CErrorCode::instance();
    // A negative depth is raised to 0 before the cast, since -1 as unsigned would ask for a chain
    // of 4294967295 codes.
    const std::wstring message = errors->GetErrorMessage(code) + L"\r" +
                                 errors->GetErrorChain(static_cast<unsigned>(depth < 0 ? 0 : depth));
    const std::wstring informative = TranslateText(L"ERROR");
    const std::wstring ok = TranslateText(L"OK");
    // With a single button the result tells nothing, so the cell is dropped.
    RunOnMain(0, [&](HRAlert& builder) {
        return builder.WithMessage(message, informative, ok, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
    });
    return 1;
}

int ShowMessageBox(const std::wstring& informative, const std::wstring& message, int type,
                   const std::wstring& text1, const std::wstring& text2, const std::wstring& text3) {
    const auto titles = ButtonSet(type, text1, text2, text3);
    // The starting cell is the answer for a type without a button set: build returns null, the
    // cell stays as it is and ButtonResult makes it 3.
    const int cell = RunOnMain(kAlertThirdButton, [&](HRAlert& builder) -> std::shared_ptr<Alert> {
        if (!titles) return nullptr;
        // The builder takes message before informative, the reverse of this function's own
        // parameters; both are strings, so a swap would still compile.
        return builder.WithMessage(message, informative, (*titles)[0], (*titles)[1], (*titles)[2],
                                   std::nullopt, std::nullopt);
    });
    return ButtonResult(cell);
}

int ShowMessageWithLink(const std::wstring& informative, const std::wstring& message,
                        const std::wstring& url) {
    const std::wstring ok = TranslateText(L"OK");
    const int cell = RunOnMain(0, [&](HRAlert& builder) {
        return builder.WithMessage(message, informative, ok, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt);
    });
    // Runs on the calling thread once the alert is closed; an alert that ended with any other cell
    // leaves the link unopened.
    if (cell == kAlertFirstButton) platform::OpenWithDefaultHandler(WStringToString(url));
    return 1;
}

int ShowComboBoxDialog(std::wstring& value, const std::wstring& informative, const std::wstring& message,
                       int type, const std::wstring& text1, const std::wstring& text2,
                       const std::wstring& text3) {
    const auto titles = ButtonSet(type, text1, text2, text3);
    // Filled on the main thread while this thread waits, so it needs no lock.
    std::wstring chosen;
    const int cell = RunOnMain(
        0,
        [&](HRAlert& builder) -> std::shared_ptr<Alert> {
            // The lambda spells out its return type because nullptr and the builder's pointer
            // would not deduce to one type.
            if (!titles) return nullptr;
            return builder.WithMessage(message, informative, (*titles)[0], (*titles)[1], (*titles)[2],
                                       std::nullopt);
        },
        [&](HRAlert& builder) { chosen = builder.getComboBoxValue(); });
    // The caller's old text is replaced after a cancel too, so only the return value tells the
    // buttons apart.
    value = chosen;
    return ButtonResult(cell);
}

int ShowInputValueDialog(std::wstring& value, const std::wstring& informative, const std::wstring& message,
                         int kind, const std::wstring& defaultText, int type, float minimum, float maximum,
                         const std::wstring& text1, const std::wstring& text2, const std::wstring& text3) {
    const auto titles = ButtonSet(type, text1, text2, text3);
    // The bounds reach the builder as text with three decimals: 0.5 becomes "0.500", and 0.0004 is
    // rounded to "0.000".
    const std::wstring minText = StringToWString(FormatString("%.3f", static_cast<double>(minimum)));
    const std::wstring maxText = StringToWString(FormatString("%.3f", static_cast<double>(maximum)));
    // The builder's input type is non-zero for an integer field.
    const int8_t inputType = kind == 0 ? 1 : 0;
    std::optional<std::wstring> accepted;
    const int cell = RunOnMain(
        0,
        [&](HRAlert& builder) -> std::shared_ptr<Alert> {
            if (!titles) return nullptr;
            // The upper bound goes in before the lower one, and the compiler would not notice an
            // exchange of the two texts.
            return builder.showEditMessage(message, informative, (*titles)[0], (*titles)[1], (*titles)[2],
                                           inputType, maxText, minText, defaultText);
        },
        [&](HRAlert& builder) {
            // Without a button set no field was built for this call, so none is read and value
            // ends up empty.
            if (titles) accepted = builder.getEditTextFileValue();
        });
    value = accepted.value_or(std::wstring());
    return ButtonResult(cell);
}
