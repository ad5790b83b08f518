/*
 * Builds the store update prompt as a fixed-position GTK window from the texts and application
 * data a controller holds, and passes button clicks back to that controller.
 * InstallGtkUpdatePrompt registers Present, and the window is built when the registered function
 * is called. Window and controller reach each other through plain pointers, so the controller must
 * outlive the window. Either side can end the prompt: onClose destroys the window, and the
 * window's destroy signal clears onClose before it calls close.
 */
#include "shell/gtk/app_store_update_window.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/bundle.h"
#include "shell/app_store_update.h"
#include "shell/gtk/window_test_hook.h"

namespace {

// Places a widget by its frame, whose origin is the bottom left of the window.
void Place(GtkFixed* fixed, GtkWidget* widget, const ASUFrame& frame) {
    // A size request is a minimum, so a widget whose content needs more room grows past its frame.
    gtk_widget_set_size_request(widget, frame.width, frame.height);
    // GtkFixed counts y from the top, so the frame is turned over: in a window 400 high, a frame
    // at y 20 and 30 high goes to 400 - 20 - 30 = 350.
    gtk_fixed_put(fixed, widget, frame.x, AppStoreUpdateLayout::kHeight - frame.y - frame.height);
}

void AddCss(GtkWidget* widget, const std::string& css) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    // The provider joins this one widget's style context, so bare selectors such as "button" or
    // "label" do not reach other widgets. A button's own label still takes inherited properties
    // from it, such as colour and font.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference by now, so the local one is given up.
    g_object_unref(provider);
}

GtkWidget* Label(const std::string& text, const char* css, float xalign) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    gtk_label_set_selectable(GTK_LABEL(label), FALSE);
    AddCss(label, std::string("label {") + css + "}");
    return label;
}

// The flat buttons of the prompt.
GtkWidget* ASUButton(const std::optional<std::string>& title, const char* backgroundColorAndTitleColor,
                     float xalign, void (*clicked)(GtkButton*, gpointer),
                     AppStoreUpdateWindowController* controller) {
    // Without a title the button has no child, which the label test below allows for.
    GtkWidget* button = title ? gtk_button_new_with_label(title->c_str()) : gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(button)); GTK_IS_LABEL(child))
        gtk_label_set_xalign(GTK_LABEL(child), xalign);
    // Themes often paint buttons with a background image, which would cover the background colour
    // unless it is removed.
    AddCss(
        button,
        std::string("button {border-radius: 3px; border: none; box-shadow: none; background-image: none;") +
            backgroundColorAndTitleColor + "}");
    g_signal_connect(button, "clicked", G_CALLBACK(clicked), controller);
    // A widget has no GdkWindow to carry a cursor until it is realized, hence the signal instead
    // of a call here.
    g_signal_connect(button, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         GdkCursor* hand =
                             gdk_cursor_new_from_name(gtk_widget_get_display(widget), "pointer");
                         gdk_window_set_cursor(gtk_widget_get_window(widget), hand);
                         if (hand) g_object_unref(hand);
                     }),
                     nullptr);
    return button;
}

void Present(AppStoreUpdateWindowController& controller) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), AppStoreUpdateLayout::kWidth,
                                AppStoreUpdateLayout::kHeight);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_title(GTK_WINDOW(window), "");
    AddCss(window, "window {background-color: white;}");
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);

    const AppStoreUpdateAppObject& app = controller.appObj();
    const std::string iconPath = platform::ResourceFolder() + "/" + app.appIcon + ".png";
    GtkWidget* ivIcon = gtk_image_new();
    // The icon is stretched to 96 by 96 whatever its proportions; if the file cannot be loaded,
    // the image stays empty and the prompt still opens.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(iconPath.c_str(), 96, 96, FALSE, nullptr)) {
        gtk_image_set_from_pixbuf(GTK_IMAGE(ivIcon), pixbuf);
        g_object_unref(pixbuf);
    }
    Place(GTK_FIXED(fixed), ivIcon, AppStoreUpdateLayout::icon);
    // Ends with a semicolon because the callers append a font declaration to it.
    const char* grey = "color: rgb(80,80,80); background-color: transparent;";
    GtkWidget* lbName =
        Label(controller.nameText(), (std::string(grey) + "font: 300 22px 'Helvetica Neue';").c_str(), 0.5f);
    Place(GTK_FIXED(fixed), lbName, AppStoreUpdateLayout::name);
    GtkWidget* lbVersion =
        Label(controller.versionLabelText(),
              "color: rgb(80,80,80); background-color: rgb(238,238,238); border-radius: 10px;"
              "font: 14px 'Helvetica Neue';",
              0.5f);
    Place(GTK_FIXED(fixed), lbVersion, AppStoreUpdateLayout::version);
    GtkWidget* lbReleaseNotes = Label(controller.releaseNotesLabelText(),
                                      (std::string(grey) + "font: 13px 'Helvetica Neue';").c_str(), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(lbReleaseNotes), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(lbReleaseNotes), TRUE);
    // Breaking at any character keeps long text without spaces inside the width. The limit of
    // eight lines below takes effect only together with wrapping and ellipsizing, so all three
    // settings belong together.
    gtk_label_set_line_wrap_mode(GTK_LABEL(lbReleaseNotes), PANGO_WRAP_CHAR);
    gtk_label_set_ellipsize(GTK_LABEL(lbReleaseNotes), PANGO_ELLIPSIZE_END);
    gtk_label_set_lines(GTK_LABEL(lbReleaseNotes), 8);
    Place(GTK_FIXED(fixed), lbReleaseNotes, AppStoreUpdateLayout::releaseNotes);

    const AppStoreUpdateUIConfigure& texts = controller.texts();
    AppStoreUpdateWindowController* self = &controller;
    GtkWidget* btnUpdate;
    GtkWidget* btnSkip;
    GtkWidget* btnLater;
    // The click handlers capture nothing, so the plus sign can turn them into plain function
    // pointers; the controller travels as the signal's user data.
    Place(GTK_FIXED(fixed),
          btnUpdate = ASUButton(
              texts.updateButtonTitle,
              "background-color: rgb(77,180,243); color: white; font: 500 20px 'Helvetica Neue';", 0.5f,
              +[](GtkButton*, gpointer c) {
                  static_cast<AppStoreUpdateWindowController*>(c)->updateButton_click();
              },
              self),
          AppStoreUpdateLayout::update);
    Place(GTK_FIXED(fixed),
          btnSkip = ASUButton(
              texts.skipButtonTitle,
              "background-color: transparent; color: lightgrey; font: 14px HelveticaNeue;", 0.0f,
              +[](GtkButton*, gpointer c) {
                  static_cast<AppStoreUpdateWindowController*>(c)->skipButton_click();
              },
              self),
          AppStoreUpdateLayout::skip);
    Place(GTK_FIXED(fixed),
          btnLater = ASUButton(
              texts.laterButtonTitle,
              "background-color: transparent; color: lightgrey; font: 14px HelveticaNeue;", 1.0f,
              +[](GtkButton*, gpointer c) {
                  static_cast<AppStoreUpdateWindowController*>(c)->laterButton_click();
              },
              self),
          AppStoreUpdateLayout::later);

    (void)btnUpdate;
    (void)btnSkip;
    (void)btnLater;
    // The close button reports nothing; the controller only forgets its window.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer c) {
                         // Cleared first, so that close() finds no callback that would destroy
                         // this window a second time.
                         static_cast<AppStoreUpdateWindowController*>(c)->onClose = nullptr;
                         static_cast<AppStoreUpdateWindowController*>(c)->close();
                     }),
                     self);
    // The captured pointer stays usable because the destroy handler above drops this callback when
    // the window goes.
    controller.onClose = [window] { gtk_widget_destroy(window); };
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    window_test::Report("update-prompt " + controller.appObj().latestVersion.value_or(""));
}

}  // namespace

void InstallGtkUpdatePrompt() {
    SetAppStoreUpdatePresenter(Present);
}
