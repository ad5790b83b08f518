/*
 * Runs the open and save panels as GTK 3 file chooser dialogs. RunOpen and RunSave both build the
 * dialog with NewChooser, apply the request's folder and file types, block in gtk_dialog_run and
 * destroy the dialog before returning. An empty optional means that no choice was made; paths come
 * back as wide strings. InstallGtkDialogs hands the two functions to the platform layer and sets
 * the alert service.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include "common/file_name_text.h"
#include "common/text_conversions.h"
#include "platform/file_panel.h"
#include "shell/gtk/gtk_dialogs.h"

namespace {

// "*.[sS][tT][lL]": GTK 3 patterns are case-sensitive, extensions are not.
std::string CaseFreePattern(const std::wstring& extension) {
    // "3mf" becomes "*.3[mM][fF]": ASCII letters get a pair, and a digit is copied as it is.
    std::string pattern = "*.";
    for (const char c : WStringToString(extension)) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            // A pattern character in the extension would change the match, so it becomes "?",
            // which accepts one character of any kind, the literal one included.
            pattern.push_back(c == '*' || c == '?' || c == '[' ? '?' : c);
            continue;
        }
        // Bit 0x20 separates the cases in ASCII: 'S' (0x53) becomes 's' (0x73), and taking 32 off
        // gives 'S' back.
        const char lower = static_cast<char>(c | 0x20);
        pattern += std::string("[") + lower + static_cast<char>(lower - 32) + "]";
    }
    return pattern;
}

void AddFilter(GtkFileChooser* chooser, const std::vector<std::wstring>& types) {
    if (types.empty()) return;
    GtkFileFilter* filter = gtk_file_filter_new();
    for (const std::wstring& type : types) gtk_file_filter_add_pattern(filter, CaseFreePattern(type).c_str());
    gtk_file_chooser_set_filter(chooser, filter);
}

GtkWidget* NewChooser(const std::wstring& message, GtkFileChooserAction action,
                      const std::optional<std::wstring>& prompt, const char* defaultPrompt) {
    const std::string accept = prompt ? WStringToString(*prompt) : std::string(defaultPrompt);
    return gtk_file_chooser_dialog_new(WStringToString(message).c_str(), nullptr, action, "_Cancel",
                                       GTK_RESPONSE_CANCEL, accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
}

// The picture in a white 300 x 300 area.
GtkWidget* PreviewWidget(const std::string& encoded) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(encoded.data()), encoded.size(), nullptr);
    // Closing ends the decoding and has to come before the picture is fetched and the loader
    // released. Data that yields no picture leaves the area plain white.
    gdk_pixbuf_loader_close(loader, nullptr);
    GtkWidget* image = gtk_image_new();
    if (GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader)) {
        const int width = gdk_pixbuf_get_width(picture), height = gdk_pixbuf_get_height(picture);
        // The smaller ratio keeps the whole picture inside: 600 x 200 gives min(0.5, 1.5) = 0.5
        // and so 300 x 100. A smaller picture is enlarged the same way.
        const double scale = std::min(300.0 / width, 300.0 / height);
        // A very flat picture would shrink to nothing: 3000 x 2 scales by 0.1 to a height of 0.2,
        // which is cut to 0 and raised to 1.
        GdkPixbuf* fitted =
            gdk_pixbuf_scale_simple(picture, std::max(1, static_cast<int>(width * scale)),
                                    std::max(1, static_cast<int>(height * scale)), GDK_INTERP_BILINEAR);
        gtk_image_set_from_pixbuf(GTK_IMAGE(image), fitted);
        g_object_unref(fitted);
    }
    // The pixbuf belongs to the loader, so the loader has to last until the scaled copy is made.
    g_object_unref(loader);
    GtkWidget* area = gtk_event_box_new();
    gtk_widget_set_size_request(area, 300, 300);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "* { background-color: #ffffff; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(area), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_container_add(GTK_CONTAINER(area), image);
    gtk_widget_show_all(area);
    return area;
}

std::optional<std::vector<std::wstring>> RunOpen(const platform::OpenPanelRequest& request) {
    // GTK chooses either files or folders in one dialog; a request for both gets the file chooser.
    const GtkFileChooserAction action = request.chooseDirectories && !request.chooseFiles
                                            ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = NewChooser(request.message, action, request.prompt, "_Open");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.multipleSelection);
    gtk_file_chooser_set_create_folders(chooser, request.createDirectories);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!request.startFolder.empty())
        gtk_file_chooser_set_current_folder(chooser, WStringToString(request.startFolder).c_str());
    AddFilter(chooser, request.allowedFileTypes);
    std::optional<std::vector<std::wstring>> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Set before the names are read, so an accepted panel differs from a cancelled one.
        chosen.emplace();
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = files; item; item = item->next) {
            chosen->push_back(FileNameToWString(static_cast<const char*>(item->data)));
            g_free(item->data);
        }
        g_slist_free(files);
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

std::optional<std::wstring> RunSave(const platform::SavePanelRequest& request) {
    GtkWidget* dialog = NewChooser(request.message, GTK_FILE_CHOOSER_ACTION_SAVE, request.prompt, "_Save");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, request.createDirectories);
    if (!request.startFolder.empty())
        gtk_file_chooser_set_current_folder(chooser, WStringToString(request.startFolder).c_str());
    if (!request.nameFieldValue.empty())
        gtk_file_chooser_set_current_name(chooser, WStringToString(request.nameFieldValue).c_str());
    // The filter narrows the files listed; it adds no extension to the name typed.
    AddFilter(chooser, request.allowedFileTypes);
    if (!request.accessoryImage.empty())
        gtk_file_chooser_set_extra_widget(chooser, PreviewWidget(request.accessoryImage));
    std::optional<std::wstring> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // Without a local path the name is null and the result stays empty, as after a cancel.
        if (char* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = FileNameToWString(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

}  // namespace

void InstallGtkDialogs() {
    SetDialogService(std::make_shared<GtkDialogService>());
    platform::SetPanelRunner({&RunOpen, &RunSave});
}
