/*
 * Turns a TRRightMenu into GTK menu widgets and pops them up at a point of the view. PopUp
 * replaces the previous widget tree, BuildMenu recurses through submenus, and activating an entry
 * leads back to the menu through its tag. The presenter holds the menu strongly, while the entries
 * hold it weakly.
 */
#include "shell/gtk/context_menu_gtk.h"

#include "common/text_conversions.h"

namespace {

struct Pick {
    std::weak_ptr<TRRightMenu> menu;
    int tag;
};

// The lock fails once the menu is gone, and the activation is then ignored.
void OnActivate(GtkMenuItem*, gpointer data) {
    const auto* pick = static_cast<Pick*>(data);
    if (auto menu = pick->menu.lock()) menu->ChooseItemWithTag(pick->tag);
}

// GLib runs this when the handler's closure goes, so each Pick lives exactly as long as its
// connection.
void DeletePick(gpointer data, GClosure*) {
    delete static_cast<Pick*>(data);
}

GtkWidget* BuildMenu(const std::vector<std::shared_ptr<TRMenuItem>>& items,
                     const std::shared_ptr<TRRightMenu>& menu) {
    GtkWidget* shell = gtk_menu_new();
    for (const auto& item : items) {
        if (item->hidden) continue;
        GtkWidget* entry = nullptr;
        if (item->separator) {
            entry = gtk_separator_menu_item_new();
        } else {
            const std::string title = WStringToString(item->title);
            if (item->checked) {
                entry = gtk_check_menu_item_new_with_label(title.c_str());
                // Setting the check mark emits "activate" itself, so it has to come before the
                // handler is connected; otherwise building the menu would choose the item.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), TRUE);
            } else {
                entry = gtk_menu_item_new_with_label(title.c_str());
            }
            gtk_widget_set_sensitive(entry, item->enabled);
            if (!item->submenu.empty()) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), BuildMenu(item->submenu, menu));
            } else if (item->action != TRMenuItem::Action::kNone) {
                g_signal_connect_data(entry, "activate", G_CALLBACK(OnActivate), new Pick{menu, item->tag},
                                      DeletePick, GConnectFlags(0));
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), entry);
    }
    gtk_widget_show_all(shell);
    return shell;
}

}  // namespace

GtkContextMenuPresenter::~GtkContextMenuPresenter() {
    if (m_menuWidget) gtk_widget_destroy(m_menuWidget);
}

// In a view 600 high, y = 150 becomes GTK row 450.
void GtkContextMenuPresenter::PopUp(std::shared_ptr<TRRightMenu> menu, int x, int y) {
    if (m_menuWidget) gtk_widget_destroy(m_menuWidget);
    m_menu = std::move(menu);
    m_menuWidget = BuildMenu(m_menu->Items(), m_menu);
    gtk_menu_attach_to_widget(GTK_MENU(m_menuWidget), m_view, nullptr);
    // View points count y from the bottom.
    const GdkRectangle at = {x, gtk_widget_get_allocated_height(m_view) - y, 1, 1};
    GdkWindow* window = gtk_widget_get_window(m_view);
    // An unrealized view has no GdkWindow; the menu is then built but not shown.
    if (window)
        gtk_menu_popup_at_rect(GTK_MENU(m_menuWidget), window, &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
}
