/*
 * Runs an alert as a modal GTK dialog and turns the response that ended it into a result code.
 * RunModal builds the widgets, blocks in gtk_dialog_run and goes on once a button, the window's
 * close or StopModal ends the loop. While it runs, edits go through OnTextChanged, which keeps the
 * alert's fieldText, the entry and the first button in step. m_running is set just for the length
 * of that loop, and StopModal reads it to tell whether there is a dialog to end.
 */
#include <gtk/gtk.h>

#include <string>

#include "common/text_conversions.h"
#include "platform/main_queue.h"
#include "shell/gtk/gtk_dialogs.h"

namespace {

// Response ids of the three button positions (GTK keeps the negative ones for itself).
constexpr int kResponseBase = 1000;

// Lives on RunModal's stack and is handed to the signal as a raw pointer, so the handler has to be
// disconnected before RunModal returns.
struct EditBinding {
    Alert* alert;
    GtkDialog* dialog;
    gulong handler = 0;
};

void ShowFirstButtonState(const EditBinding& binding) {
    gtk_dialog_set_response_sensitive(binding.dialog, kResponseBase, binding.alert->firstButtonEnabled);
}

void OnTextChanged(GtkEditable* editable, gpointer data) {
    auto* binding = static_cast<EditBinding*>(data);
    Alert& alert = *binding->alert;
    alert.fieldText = StringToWString(gtk_entry_get_text(GTK_ENTRY(editable)));
    // The callback gets the alert by reference and may rewrite fieldText or firstButtonEnabled,
    // which is why both are read after it.
    if (alert.textDidChange) alert.textDidChange(alert);
    const std::string shown = WStringToString(alert.fieldText);
    // Text the callback left alone is not set again, as that would lose the cursor position.
    if (shown != gtk_entry_get_text(GTK_ENTRY(editable))) {
        // gtk_entry_set_text emits "changed", which would enter this handler again from inside
        // itself.
        g_signal_handler_block(editable, binding->handler);
        gtk_entry_set_text(GTK_ENTRY(editable), shown.c_str());
        gtk_editable_set_position(editable, -1);
        g_signal_handler_unblock(editable, binding->handler);
    }
    ShowFirstButtonState(*binding);
}

GtkWidget* TextLabel(const std::wstring& text, bool headline) {
    // Plain text, never markup: a "%" or "<" shows as it stands.
    GtkWidget* label = gtk_label_new(WStringToString(text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    if (headline) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        gtk_label_set_attributes(GTK_LABEL(label), attributes);
        pango_attr_list_unref(attributes);
    }
    return label;
}

}  // namespace

int GtkDialogService::RunModal(Alert& alert) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_title(GTK_WINDOW(dialog), "");
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_set_spacing(GTK_BOX(content), 8);
    gtk_container_set_border_width(GTK_CONTAINER(content), 12);
    gtk_box_pack_start(GTK_BOX(content), TextLabel(alert.messageText, true), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), TextLabel(alert.informativeText, false), FALSE, FALSE, 0);

    // The first button sits rightmost, as the default.
    for (int position = 2; position >= 0; --position) {
        const auto& title = alert.buttons[static_cast<size_t>(position)];
        if (title)
            gtk_dialog_add_button(GTK_DIALOG(dialog), WStringToString(*title).c_str(),
                                  kResponseBase + position);
    }
    if (alert.buttons[0]) gtk_dialog_set_default_response(GTK_DIALOG(dialog), kResponseBase);

    GtkWidget* entry = nullptr;
    if (alert.control == Alert::Control::kComboBox) {
        GtkWidget* combo = gtk_combo_box_text_new_with_entry();
        for (const std::wstring& item : alert.comboItems)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), WStringToString(item).c_str());
        entry = gtk_bin_get_child(GTK_BIN(combo));
        gtk_widget_set_size_request(combo, kAlertControlWidth, kAlertControlHeight);
        gtk_box_pack_start(GTK_BOX(content), combo, FALSE, FALSE, 0);
    } else if (alert.control != Alert::Control::kNone) {
        entry = gtk_entry_new();
        gtk_widget_set_size_request(entry, kAlertControlWidth, kAlertControlHeight);
        gtk_box_pack_start(GTK_BOX(content), entry, FALSE, FALSE, 0);
    }
    EditBinding binding{&alert, GTK_DIALOG(dialog)};
    if (entry) {
        // Filled before the handler is connected, so the starting text does not count as an edit.
        gtk_entry_set_text(GTK_ENTRY(entry), WStringToString(alert.fieldText).c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        binding.handler = g_signal_connect(entry, "changed", G_CALLBACK(OnTextChanged), &binding);
        gtk_widget_grab_focus(entry);
    }
    ShowFirstButtonState(binding);

    gtk_widget_show_all(dialog);
    m_running = dialog;
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    m_running = nullptr;
    if (entry) {
        g_signal_handler_disconnect(entry, binding.handler);
        // The text is taken while the entry still exists; destroying the dialog destroys it too.
        alert.fieldText = StringToWString(gtk_entry_get_text(GTK_ENTRY(entry)));
    }
    gtk_widget_destroy(dialog);

    // Response 1002 gives position 2. Closing the window gives GTK_RESPONSE_DELETE_EVENT (-4),
    // hence position -1004, and counts as the last button.
    const int position = response - kResponseBase;
    if (position >= 0 && position <= 2) return Alert::ResultCode(position);
    return Alert::ResultCode(alert.LastButtonPosition());
}

bool GtkDialogService::StopModal() {
    if (m_running == nullptr) return false;
    // Makes gtk_dialog_run return as if the window had been closed, so RunModal answers with the
    // last button's code.
    gtk_dialog_response(GTK_DIALOG(m_running), GTK_RESPONSE_DELETE_EVENT);
    return true;
}

void GtkDialogService::StopModalSession(platform::ModalToken token) {
    platform::MainQueue::Post([this, token] {
        // The session may have ended, or another begun, before this task runs; a token that no
        // longer matches leaves the current dialog open.
        if (platform::RunningModalToken() == token) StopModal();
    });
}
