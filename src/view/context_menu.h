#pragma once
// The 3D view's context menu as a plain item list. A right click builds a TRRightMenu for the
// scene as it stands (selection, modes, flags); the window turns the list into its own menu
// widget through the installed ContextMenuPresenter and, when the user picks an item, hands
// it back with ChooseItemWithTag. The menu forwards the item to its delegate, the GL view,
// which runs the scene command (view/gl_view_context_menu.cpp).
//
// Threads: the menu is built, shown and chosen from on the main thread. Copies and
// voxelizations run on the menu's worker thread, one after the other.

#include <memory>
#include <string>
#include <vector>

class WorkerThreadHandle;

// Item tags. The copy counts are not consecutive: 100, 101, 102 copy once, twice, three
// times, 113 to 117 four to eight times.
enum ContextMenuTag : int {
    kMenuTagNone = 0,
    kMenuTagCopy1 = 100,
    kMenuTagCopy2 = 101,
    kMenuTagCopy3 = 102,
    kMenuTagDelete = 103,
    kMenuTagDeleteAll = 104,
    kMenuTagSelectAll = 105,
    kMenuTagUnselectAll = 106,
    kMenuTagInitializeView = 108,
    kMenuTagRotateByModelsCenter = 109,
    kMenuTagProperty = 110,
    kMenuTagMerge = 111,
    kMenuTagCopy4 = 113,
    kMenuTagCopy5 = 114,
    kMenuTagCopy6 = 115,
    kMenuTagCopy7 = 116,
    kMenuTagCopy8 = 117,
    kMenuTagCopyCustom = 118,
    kMenuTagEdit = 119,
    kMenuTagVoxelization = 120,
};

// The copy count of a fixed copy item (1 to 8); 0 for any other tag.
int CopyCountForTag(int tag);

struct TRMenuItem {
    // What choosing the item calls on the menu: nothing (the "Copy" item, separators),
    // rightAction or copyModel.
    enum class Action { kNone, kRightAction, kCopyModel };

    std::wstring title;  // translated
    int tag = kMenuTagNone;
    Action action = Action::kNone;
    bool enabled = true;
    bool checked = false;  // the check mark
    bool hidden = false;
    bool separator = false;
    // The "Copy" item's submenu, titled "copyMenu"; empty for every other item.
    std::wstring submenuTitle;
    std::vector<std::shared_ptr<TRMenuItem>> submenu;
};

class TRRightMenuDelegate {
public:
    virtual ~TRRightMenuDelegate() = default;
    virtual void rightActionWithItem(TRMenuItem& item) = 0;
    virtual void copyModelWithItem(TRMenuItem& item) = 0;
};

class TRRightMenu {
public:
    // Builds the items the scene allows now; `on` is the check mark of "Rotate By Models
    // Center". No items in align-to-base mode, in the relief view, in an empty scene, in the
    // print view, or without a selection while slicing.
    static std::shared_ptr<TRRightMenu> initWithMF_Checked(bool on);

    // An item with the translated title, action rightAction and the tag, appended.
    std::shared_ptr<TRMenuItem> createMenuItemsWithText(const std::wstring& text, int tag, bool enable);
    // The "Copy" item with its submenu of the nine copy items (each enabled), appended.
    void createMenuCopyItemsWithText(bool enable);
    void createSperateItem();
    // Shows or hides every item of arrayMenuItem.
    void showEnlargeAndReduce();
    void hiddenEnlargeAndReduce();

    // Forward the item to the delegate; nothing without one.
    void rightAction(TRMenuItem& item);
    void copyModel(TRMenuItem& item);
    // The window's answer to a pick: the enabled item with the tag, in the menu or its
    // submenu, goes to its action. False when no such item exists (nothing is done).
    bool ChooseItemWithTag(int tag);

    const std::vector<std::shared_ptr<TRMenuItem>>& Items() const { return m_items; }
    int numberOfItems() const { return static_cast<int>(m_items.size()); }
    // The item of the tag in the menu or its submenu, or null.
    std::shared_ptr<TRMenuItem> itemWithTag(int tag) const;

    std::weak_ptr<TRRightMenuDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<TRRightMenuDelegate> delegate) { m_delegate = std::move(delegate); }
    std::vector<std::shared_ptr<TRMenuItem>>& arrayMenuItem() { return m_arrayMenuItem; }
    void setArrayMenuItem(std::vector<std::shared_ptr<TRMenuItem>> items) {
        m_arrayMenuItem = std::move(items);
    }

private:
    TRRightMenu() = default;
    void BuildItems(bool on);

    std::vector<std::shared_ptr<TRMenuItem>> m_items;
    std::weak_ptr<TRRightMenuDelegate> m_delegate;
    // Created empty; the builder does not fill it.
    std::vector<std::shared_ptr<TRMenuItem>> m_arrayMenuItem;
};

// Shows a menu for the window. The presenter keeps the menu alive while it is shown.
class ContextMenuPresenter {
public:
    virtual ~ContextMenuPresenter() = default;
    // Main thread: pops the menu up with its first item at the view point (view pixels, y
    // counted from the bottom of the view).
    virtual void PopUp(std::shared_ptr<TRRightMenu> menu, int x, int y) = 0;
};

void SetContextMenuPresenter(std::shared_ptr<ContextMenuPresenter> presenter);
std::shared_ptr<ContextMenuPresenter> GetContextMenuPresenter();

// The menu's worker: each copy or voxelization starts a thread that first waits for the one
// before, so two menu commands never change the scene at once. The shutdown joins it.
extern WorkerThreadHandle& ContextMenuThread;
// Thread bodies: the scene operation with the dialog's value.
void CopySelectedModelsThread(int count);
void VoxelizeSelectedModelsThread(float size);
