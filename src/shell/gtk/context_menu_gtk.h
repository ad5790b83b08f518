#pragma once
// The 3D view's context menu as a GTK menu, popped up over the view at the right click.

#include <gtk/gtk.h>

#include <memory>

#include "view/context_menu.h"

class GtkContextMenuPresenter : public ContextMenuPresenter {
public:
    // `view`: the widget the view's points refer to (the 3D view's drawing area).
    explicit GtkContextMenuPresenter(GtkWidget* view) : m_view(view) {}
    ~GtkContextMenuPresenter() override;
    void PopUp(std::shared_ptr<TRRightMenu> menu, int x, int y) override;

private:
    GtkWidget* m_view;
    GtkWidget* m_menuWidget = nullptr;
    // Kept while its GTK menu may still answer.
    std::shared_ptr<TRRightMenu> m_menu;
};
