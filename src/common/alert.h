#pragma once
// The program's modal alerts. An `Alert` holds what one alert shows (message, informative
// text, up to three buttons, an optional control under the text) and the live state of its
// control; `HRAlert` builds alerts and validates the number field while the user types; a
// `DialogService` shows an alert modally on the main thread and reports the button as the
// alert result code: 1 for the first button, 0 for the second, -1 for the third. The
// window installs the GTK service; tests install ScriptedDialogs; without a service every
// alert ends at once as if the user had pressed its last button.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/modal_session.h"

inline constexpr int kAlertFirstButton = 1;
inline constexpr int kAlertSecondButton = 0;
inline constexpr int kAlertThirdButton = -1;

// Every accessory control is this size, at the origin.
inline constexpr int kAlertControlWidth = 200;
inline constexpr int kAlertControlHeight = 24;

class Alert {
public:
    enum class Control { kNone, kComboBox, kTextField, kEditField };

    std::wstring messageText;
    std::wstring informativeText;
    // First, second and third button; an absent title shows no button.
    std::array<std::optional<std::wstring>, 3> buttons;
    Control control = Control::kNone;
    std::vector<std::wstring> comboItems;
    int tag = 0;

    // The control's text and the first button's state, kept by the service as the user
    // types; after every change of the text the service calls textDidChange (when set)
    // and shows the text and state again.
    std::wstring fieldText;
    bool firstButtonEnabled = true;
    std::function<void(Alert&)> textDidChange;

    // The result code of the button at position 0, 1 or 2.
    static int ResultCode(int position) { return 1 - position; }
    // The position of the last button shown (what Escape presses); 0 without buttons.
    int LastButtonPosition() const;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Main thread; returns the result code of the pressed button.
    virtual int RunModal(Alert& alert) = 0;
    // Ends the running alert as if its last button was pressed; false when none runs.
    virtual bool StopModal() { return false; }
    // Any thread: ends the alert of that session if it is still the running one.
    virtual void StopModalSession(platform::ModalToken token) {
        if (platform::RunningModalToken() == token) StopModal();
    }
};

void SetDialogService(std::shared_ptr<DialogService> service);
std::shared_ptr<DialogService> GetDialogService();
// Runs the alert with the installed service, or ends it at once without one. Main thread.
// The alert runs as the modal session of `token` (0: a fresh one); a token stopped before
// the alert opens ends it at once, as if its last button was pressed.
int RunAlertModal(Alert& alert, platform::ModalToken token = 0);

// While it lives, alerts are answered from `answers` (button position 0 to 2, and the texts
// typed one after another into the control first, each followed by the change check) and
// every alert shown is recorded as it stood when its button was pressed.
class ScriptedDialogs : public DialogService {
public:
    struct Answer {
        int button = 0;
        std::vector<std::wstring> typed{};
        // The alert stays open until its session is stopped (then its last button counts).
        bool untilStopped = false;
    };
    struct Shown {
        std::wstring messageText;
        std::wstring informativeText;
        std::array<std::optional<std::wstring>, 3> buttons;
        Alert::Control control;
        std::wstring fieldText;
        bool firstButtonEnabled;
        // The field after each typed text, with the first button's state.
        std::vector<std::pair<std::wstring, bool>> afterEachChange;
    };

    static std::shared_ptr<ScriptedDialogs> Install();
    ~ScriptedDialogs() override;
    int RunModal(Alert& alert) override;
    // Any thread.
    bool StopModal() override;

    std::deque<Answer> answers;
    std::vector<Shown> shown;

private:
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
    bool m_stopRequested = false;
};

class HRAlert {
public:
    static HRAlert& sharedSingleton();

    using Title = std::optional<std::wstring>;

    // A plain alert; the tips image and style colour are accepted and not used.
    std::shared_ptr<Alert> WithMessage(const std::wstring& message, const std::wstring& informative,
                                       const Title& defaultButton, const Title& alternateButton,
                                       const Title& otherButton, const Title& tipsImageName,
                                       const Title& styleColor);
    // A combo alert: text `defaultValue` (else "1"), items "1" to "10".
    std::shared_ptr<Alert> WithMessage(const std::wstring& message, const std::wstring& informative,
                                       const Title& defaultButton, const Title& alternateButton,
                                       const Title& otherButton, const Title& defaultValue);
    // The number input alert; `inputValueType` non-zero asks for an integer.
    std::shared_ptr<Alert> showEditMessage(const std::wstring& message, const std::wstring& informative,
                                           const Title& defaultButton, const Title& alternateButton,
                                           const Title& otherButton, int8_t inputValueType,
                                           const std::wstring& maxValue, const std::wstring& minValue,
                                           const std::wstring& defaultValue);
    // A plain text field (tag 888).
    std::shared_ptr<Alert> WithMessageEdit(const std::wstring& message, const std::wstring& informative,
                                           const Title& defaultButton, const Title& alternateButton,
                                           const Title& otherButton, const Title& defaultValue);

    // The accepted text of the last input alert, or none.
    std::optional<std::wstring> getEditTextFileValue();
    std::wstring getComboBoxValue() const;
    std::wstring getCopyTextFileValue() const;
    // An "OK"/"Cancel" alert with a text field, run at once; the text on OK, else none.
    std::optional<std::wstring> input(const std::wstring& message, const std::wstring& defaultValue);
    bool closeAlert();
    // The validation of the input alert's field after every change.
    void controlTextDidChange(Alert& field);

    int8_t editValueType() const { return m_editValueType; }
    // The last alert of each kind with a control.
    const std::shared_ptr<Alert>& comboBox() const { return m_comboBox; }
    const std::shared_ptr<Alert>& textField() const { return m_textField; }
    const std::shared_ptr<Alert>& editTextField() const { return m_editTextField; }
    const std::shared_ptr<Alert>& alert() const { return m_alert; }
    const std::wstring& editMaxValue() const { return m_editMaxValue; }
    const std::wstring& editMinValue() const { return m_editMinValue; }

private:
    std::shared_ptr<Alert> Build(const std::wstring& message, const std::wstring& informative,
                                 const Title& defaultButton, const Title& alternateButton,
                                 const Title& otherButton);

    int8_t m_editValueType = 0;
    std::shared_ptr<Alert> m_comboBox;
    std::shared_ptr<Alert> m_textField;
    std::shared_ptr<Alert> m_alert;
    std::wstring m_editMaxValue;
    std::wstring m_editMinValue;
    std::shared_ptr<Alert> m_editTextField;
};
