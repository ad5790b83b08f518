/*
 * Runs modal alerts through one shared service and checks the number field while the user types.
 * HRAlert fills an Alert and keeps it by kind; the caller passes it to RunAlertModal, which blocks
 * until a button code comes back, and then reads the typed text from HRAlert. During the run the
 * service calls the alert's textDidChange, which leads back to controlTextDidChange and the limits
 * stored by showEditMessage. The service slot has its own mutex, as does the stop flag of the
 * scripted service, because a stop may come from another thread.
 */
#include "common/alert.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>

#include "common/number_text.h"
#include "common/text_conversions.h"
#include "platform/main_queue.h"

namespace {

// The mutex guards the pointer only; calls on the service itself are made outside it.
struct ServiceState {
    std::mutex mutex;
    std::shared_ptr<DialogService> service;
};

// Allocated once and never destroyed, so the slot stays usable while other static objects are
// being torn down at exit.
ServiceState& Services() {
    static auto* state = new ServiceState();
    return *state;
}

// The leading decimal number of the text, as the platform's text-to-number reading gives it.
double DoubleValue(const std::wstring& text) {
    // Text without a leading number reads as 0, so a limit that holds no number acts as 0 in the
    // decimal check.
    return std::strtod(WStringToString(text).c_str(), nullptr);
}

// Digits only: the value, saturated at the largest int.
int DigitsValue(const std::wstring& digits) {
    long long value = 0;
    for (wchar_t c : digits) {
        value = value * 10 + (c - L'0');
        // Testing after every digit keeps the next multiplication far inside long long.
        // "99999999999" returns 2147483647 at its tenth digit.
        if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

// The largest whole number an integer field takes: the maximum's whole part, none when the
// maximum is no number. A maximum below 0 caps at 0, the least a digits-only field holds.
std::optional<int> IntegerCap(const std::wstring& maximum) {
    // "99.5" gives 99, "-3" gives 0 and "abc" gives none, since strtod then leaves `end` at the
    // start.
    const std::string text = WStringToString(maximum);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value)) return std::nullopt;
    // Must come before the cast: converting a double beyond the int range is undefined.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return value < 0 ? 0 : static_cast<int>(value);
}

void DropLastCharacter(std::wstring& text) {
    if (!text.empty()) text.pop_back();
}

}  // namespace

// Position 0 is the fallback and is not tested. With titles at 0 and 1 the answer is 1, which
// ResultCode turns into 0.
int Alert::LastButtonPosition() const {
    for (int position = 2; position > 0; --position)
        if (buttons[static_cast<size_t>(position)]) return position;
    return 0;
}

// The slot's reference to the previous service is dropped under the lock, so a service's
// destructor must not call back into this pair of functions.
void SetDialogService(std::shared_ptr<DialogService> service) {
    std::lock_guard<std::mutex> lock(Services().mutex);
    Services().service = std::move(service);
}

// Hands out a shared reference, so a caller's service stays alive even if another is installed
// meanwhile.
std::shared_ptr<DialogService> GetDialogService() {
    std::lock_guard<std::mutex> lock(Services().mutex);
    return Services().service;
}

// The local strong reference keeps the service alive for the whole run, while the session's stop
// handler holds a weak one and does nothing once the service is gone.
int RunAlertModal(Alert& alert, platform::ModalToken token) {
    const std::shared_ptr<DialogService> service = GetDialogService();
    if (!service) return Alert::ResultCode(alert.LastButtonPosition());
    if (token == 0) token = platform::NewModalToken();
    const std::weak_ptr<DialogService> weak = service;
    // A refused session means that the token was stopped early: the alert is never shown and its
    // last button counts.
    if (!platform::BeginModalSession(token, [weak, token] {
            if (const auto running = weak.lock()) running->StopModalSession(token);
        }))
        return Alert::ResultCode(alert.LastButtonPosition());
    const int result = service->RunModal(alert);
    // Ends the session only after RunModal has returned, so a stop can still find it while the
    // alert is up.
    platform::EndModalSession(token);
    return result;
}

// The slot shares ownership, so the script stays in use until another service, or null, is set,
// even if the caller drops the result.
std::shared_ptr<ScriptedDialogs> ScriptedDialogs::Install() {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    SetDialogService(dialogs);
    return dialogs;
}

ScriptedDialogs::~ScriptedDialogs() = default;

bool ScriptedDialogs::StopModal() {
    // The session is running (the caller checked): its alert may not have reached its wait yet.
    std::lock_guard<std::mutex> lock(m_stopMutex);
    // The flag remembers a stop that arrives before RunModal waits; a notification alone would be
    // lost.
    m_stopRequested = true;
    m_stopped.notify_all();
    return true;
}

// Takes one answer per alert from the front of the queue, replays its texts and records the
// outcome. An empty queue presses the last button and types nothing.
int ScriptedDialogs::RunModal(Alert& alert) {
    Answer answer;
    if (answers.empty()) {
        answer.button = alert.LastButtonPosition();
    } else {
        answer = std::move(answers.front());
        answers.pop_front();
    }
    if (answer.untilStopped) {
        std::unique_lock<std::mutex> lock(m_stopMutex);
        // Blocks the calling thread, so StopModal has to come from another one. The predicate also
        // covers spurious wake-ups.
        m_stopped.wait(lock, [this] { return m_stopRequested; });
        answer.button = alert.LastButtonPosition();
    }
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        // Cleared for every alert, waiting or not, so that a stop meant for this one does not end
        // the next.
        m_stopRequested = false;
    }
    // Titles and texts are copied before typing; the empty field text and `true` are overwritten
    // below with the final state.
    Shown record{alert.messageText, alert.informativeText, alert.buttons, alert.control, {}, true, {}};
    for (const std::wstring& text : answer.typed) {
        // Each entry replaces the whole field, so typing "12" key by key takes the two entries "1"
        // and "12".
        alert.fieldText = text;
        if (alert.textDidChange) alert.textDidChange(alert);
        record.afterEachChange.emplace_back(alert.fieldText, alert.firstButtonEnabled);
    }
    record.fieldText = alert.fieldText;
    record.firstButtonEnabled = alert.firstButtonEnabled;
    shown.push_back(std::move(record));
    return Alert::ResultCode(answer.button);
}

HRAlert& HRAlert::sharedSingleton() {
    static auto* instance = new HRAlert();
    return *instance;
}

// Common to all the builders: it makes the new alert the one closeAlert looks at. Earlier alerts
// live on while a caller or one of the per-kind members holds them.
std::shared_ptr<Alert> HRAlert::Build(const std::wstring& message, const std::wstring& informative,
                                      const Title& defaultButton, const Title& alternateButton,
                                      const Title& otherButton) {
    m_alert.reset();
    auto alert = std::make_shared<Alert>();
    alert->messageText = message;
    // Shown as it stands: a "%" in it is plain text.
    alert->informativeText = informative;
    alert->buttons = {defaultButton, alternateButton, otherButton};
    m_alert = alert;
    return alert;
}

// The argument count picks the overload: seven give this plain alert, six the combo one.
std::shared_ptr<Alert> HRAlert::WithMessage(const std::wstring& message, const std::wstring& informative,
                                            const Title& defaultButton, const Title& alternateButton,
                                            const Title& otherButton, const Title&, const Title&) {
    return Build(message, informative, defaultButton, alternateButton, otherButton);
}

std::shared_ptr<Alert> HRAlert::WithMessage(const std::wstring& message, const std::wstring& informative,
                                            const Title& defaultButton, const Title& alternateButton,
                                            const Title& otherButton, const Title& defaultValue) {
    auto alert = Build(message, informative, defaultButton, alternateButton, otherButton);
    alert->control = Alert::Control::kComboBox;
    alert->fieldText = defaultValue.value_or(L"1");
    for (int item = 1; item <= 10; ++item) alert->comboItems.push_back(std::to_wstring(item));
    // Kept so that getComboBoxValue can read the choice after the modal run.
    m_comboBox = alert;
    return alert;
}

// The limits and the type are stored once in HRAlert, not per alert, so building another input
// alert also changes the checks of an earlier one that is still in use.
std::shared_ptr<Alert> HRAlert::showEditMessage(const std::wstring& message, const std::wstring& informative,
                                                const Title& defaultButton, const Title& alternateButton,
                                                const Title& otherButton, int8_t inputValueType,
                                                const std::wstring& maxValue, const std::wstring& minValue,
                                                const std::wstring& defaultValue) {
    std::wstring text = informative;
    // Only the decimal type shows its range: minimum "1" and maximum "50" append " (1-50):".
    if (inputValueType == 0) text += L" (" + minValue + L"-" + maxValue + L"):";
    auto alert = Build(message, text, defaultButton, alternateButton, otherButton);
    alert->control = Alert::Control::kEditField;
    alert->fieldText = defaultValue;  // not validated; the first button starts enabled
    alert->textDidChange = [this](Alert& field) { controlTextDidChange(field); };
    m_editTextField = alert;
    m_editMaxValue = maxValue;
    m_editMinValue = minValue;
    m_editValueType = inputValueType;
    return alert;
}

std::shared_ptr<Alert> HRAlert::WithMessageEdit(const std::wstring& message, const std::wstring& informative,
                                                const Title& defaultButton, const Title& alternateButton,
                                                const Title& otherButton, const Title& defaultValue) {
    auto alert = Build(message, informative, defaultButton, alternateButton, otherButton);
    alert->control = Alert::Control::kTextField;
    alert->tag = 888;
    alert->fieldText = defaultValue.value_or(L"");
    m_textField = alert;
    return alert;
}

// Corrects the text in place. The integer type clamps to the maximum, while the decimal type
// leaves an out-of-range number standing and disables the first button instead.
void HRAlert::controlTextDidChange(Alert& field) {
    if (field.control != Alert::Control::kEditField) return;
    std::wstring& text = field.fieldText;
    if (m_editValueType != 0) {
        if (IsDigitText(text)) {
            // Capped at the alert's own maximum (its whole part), not at a fixed 99.
            int value = DigitsValue(text);
            if (const std::optional<int> cap = IntegerCap(m_editMaxValue); cap && value > *cap) value = *cap;
            // Rewriting from the value also drops leading zeros: "007" becomes "7", and "150" with
            // maximum "99.5" becomes "99".
            text = std::to_wstring(value);
        } else {
            DropLastCharacter(text);
        }
        if (!ScansAsWholeNumber(text, false)) text = L"0";
        return;
    }
    // At most three decimals: in "1.2345" four characters follow the point, so the last is dropped
    // and "1.234" stays.
    const size_t point = text.rfind(L'.');
    const bool refused =
        !IsDigitAndPointText(text) || (point != std::wstring::npos && text.size() - point - 1 > 3);
    if (refused) {
        // The button state is not recomputed here; it stays as the previous accepted text left it.
        DropLastCharacter(text);
    } else {
        const double value = DoubleValue(text);
        // The small margin lets a value equal to the minimum pass despite rounding. With limits
        // "1" and "50", "60" stays in the field but cannot be confirmed.
        field.firstButtonEnabled =
            !(DoubleValue(m_editMinValue) > value + 1e-12 || value > DoubleValue(m_editMaxValue));
    }
    if (!ScansAsWholeNumber(text, true)) {
        text.clear();
        field.firstButtonEnabled = false;
    }
}

// Does not look at which button was pressed; callers check the result of RunAlertModal first.
std::optional<std::wstring> HRAlert::getEditTextFileValue() {
    if (!m_editTextField) return std::nullopt;
    std::wstring& text = m_editTextField->fieldText;
    // `text` refers to the alert's own field, so a refused decimal is wiped there too, not just
    // left out of the result.
    if (!m_editTextField->firstButtonEnabled && m_editValueType == 0) text.clear();
    if (IsDigitAndPointText(text)) return text;
    return std::nullopt;
}

// Empty both when no combo alert was built and when its text is empty.
std::wstring HRAlert::getComboBoxValue() const {
    return m_comboBox ? m_comboBox->fieldText : std::wstring();
}

std::wstring HRAlert::getCopyTextFileValue() const {
    return m_textField ? m_textField->fieldText : std::wstring();
}

// Cancel is the last button, so without a service, or with a stopped session, the result is none.
// An empty text confirmed with OK is returned as an empty string.
std::optional<std::wstring> HRAlert::input(const std::wstring& message, const std::wstring& defaultValue) {
    auto alert = WithMessageEdit(message, L"", std::wstring(L"OK"), std::wstring(L"Cancel"), std::nullopt,
                                 defaultValue);
    if (RunAlertModal(*alert) != kAlertFirstButton) return std::nullopt;
    return alert->fieldText;
}

// True means that an alert has been built, not that one was open: m_alert is kept after the run,
// and StopModal's own answer is not passed on.
bool HRAlert::closeAlert() {
    if (!m_alert) return false;
    if (const auto service = GetDialogService()) service->StopModal();
    return true;
}
