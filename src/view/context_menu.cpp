/*
 * Builds the right-click menu from the state of the scene and routes a picked tag to the menu's
 * delegate. The factory fills the item list once, so a menu shows the selection as it was when
 * built, and a later change needs a new menu. A pick is looked up by tag, checked against the
 * enable states and forwarded according to the item's action. The presenter that displays menus is
 * a shared global behind a lock, and the two thread bodies at the end pass their value on to the
 * model controller.
 */
#include "view/context_menu.h"

#include <mutex>

#include "common/worker_threads.h"
#include "view/gl_sence.h"
#include "view/model_control.h"

// A second name for the same handle, so a wait or join through either name concerns one worker.
WorkerThreadHandle& ContextMenuThread = ViewMenuThreadHandle;

namespace {

struct CopyItem {
    const wchar_t* text;
    int tag;
};

// The first eight entries must stay in order of count, because CopyCountForTag derives the count
// from the position: tag 113 stands at index 3 and gives 4. The custom entry comes last, outside
// that loop, and gives 0.
constexpr CopyItem kCopyItems[] = {
    {L"1 model", kMenuTagCopy1}, {L"2 model", kMenuTagCopy2}, {L"3 model", kMenuTagCopy3},
    {L"4 model", kMenuTagCopy4}, {L"5 model", kMenuTagCopy5}, {L"6 model", kMenuTagCopy6},
    {L"7 model", kMenuTagCopy7}, {L"8 model", kMenuTagCopy8}, {L"custom", kMenuTagCopyCustom},
};

std::mutex g_presenterLock;
std::shared_ptr<ContextMenuPresenter> g_presenter;

std::wstring GraphicText(const wchar_t* text) {
    return CurrentModelControl()->GetGraphicText(text);
}

}  // namespace

int CopyCountForTag(int tag) {
    for (int i = 0; i < 8; ++i) {
        if (kCopyItems[i].tag == tag) return i + 1;
    }
    return 0;
}

std::shared_ptr<TRRightMenu> TRRightMenu::initWithMF_Checked(bool on) {
    // The constructor is private, which std::make_shared cannot reach. The result is non-null even
    // when the scene allows no menu; it then has no items.
    std::shared_ptr<TRRightMenu> menu(new TRRightMenu());
    menu->BuildItems(on);
    return menu;
}

void TRRightMenu::BuildItems(bool on) {
    GLSence* scene = GLSence::instance();
    ModelControl* controller = CurrentModelControl();
    // Each early return leaves the item list empty. An open page suppresses the menu as well.
    if (scene->m_alignToBaseMode || controller->IsPageOpen()) return;
    const int n = controller->GetSelectedModelCount();
    if (scene->m_reliefView) return;
    std::vector<int> ids;
    controller->GetModelIdList(ids);
    const int m = static_cast<int>(ids.size());
    const bool printView = controller->IsPrintView();
    // The slicing flag matters just for the menu without a selection; with models selected the
    // menu is built whatever the flag says.
    const bool noSelection = n == 0 && m > 0 && controller->GetSlicingFlag() == 0 && !printView;
    const bool selection = n > 0 && m > 0 && !printView;
    if (!noSelection && !selection) return;

    // One list of items for both menus; only the enable states differ.
    const bool s = selection;
    createMenuCopyItemsWithText(s);
    createSperateItem();
    createMenuItemsWithText(L"Delete", kMenuTagDelete, s);
    createMenuItemsWithText(L"Delete All", kMenuTagDeleteAll, true);
    createSperateItem();
    createMenuItemsWithText(L"Select All", kMenuTagSelectAll, true);
    createMenuItemsWithText(L"UnSelect All", kMenuTagUnselectAll, s);
    createSperateItem();
    createMenuItemsWithText(L"Initialize View", kMenuTagInitializeView, true);
    createSperateItem();
    // The returned pointer is the item already in the list, so the check mark set here shows in
    // the menu.
    createMenuItemsWithText(L"Rotate By Models Center", kMenuTagRotateByModelsCenter, s)->checked = on;
    createSperateItem();
    // The selection size decides the next items: with two models selected Merge is enabled while
    // Property and Edit are disabled.
    createMenuItemsWithText(L"Property", kMenuTagProperty, s && n == 1);
    createSperateItem();
    createMenuItemsWithText(L"Merge", kMenuTagMerge, s && n >= 2);
    createSperateItem();
    createMenuItemsWithText(L"Edit", kMenuTagEdit, s && n == 1 && controller->IsSelectedBasicModel());
    createSperateItem();
    createMenuItemsWithText(L"Voxelization", kMenuTagVoxelization, s);
}

std::shared_ptr<TRMenuItem> TRRightMenu::createMenuItemsWithText(const std::wstring& text, int tag,
                                                                 bool enable) {
    auto item = std::make_shared<TRMenuItem>();
    item->title = CurrentModelControl()->GetGraphicText(text);
    item->tag = tag;
    item->action = TRMenuItem::Action::kRightAction;
    item->enabled = enable;
    m_items.push_back(item);
    return item;
}

void TRRightMenu::createMenuCopyItemsWithText(bool enable) {
    auto copy = std::make_shared<TRMenuItem>();
    copy->title = GraphicText(L"Copy");
    // The flag goes on the parent alone. The copy items below stay enabled, which is why
    // ChooseItemWithTag has to look at the parent too.
    copy->enabled = enable;
    copy->submenuTitle = L"copyMenu";
    for (const CopyItem& entry : kCopyItems) {
        auto item = std::make_shared<TRMenuItem>();
        item->title = GraphicText(entry.text);
        item->tag = entry.tag;
        item->action = TRMenuItem::Action::kCopyModel;
        copy->submenu.push_back(item);
    }
    m_items.push_back(copy);
}

void TRRightMenu::createSperateItem() {
    auto item = std::make_shared<TRMenuItem>();
    item->separator = true;
    item->enabled = false;
    m_items.push_back(item);
}

void TRRightMenu::showEnlargeAndReduce() {
    for (const auto& item : m_arrayMenuItem) item->hidden = false;
}

void TRRightMenu::hiddenEnlargeAndReduce() {
    for (const auto& item : m_arrayMenuItem) item->hidden = true;
}

void TRRightMenu::rightAction(TRMenuItem& item) {
    // Locking the weak pointer keeps the delegate alive for the length of the call.
    if (const auto target = m_delegate.lock()) target->rightActionWithItem(item);
}

void TRRightMenu::copyModel(TRMenuItem& item) {
    if (const auto target = m_delegate.lock()) target->copyModelWithItem(item);
}

std::shared_ptr<TRMenuItem> TRRightMenu::itemWithTag(int tag) const {
    // The "Copy" item and the separators carry kMenuTagNone, so without this test a search for it
    // would return the "Copy" item.
    if (tag == kMenuTagNone) return nullptr;
    for (const auto& item : m_items) {
        if (item->tag == tag) return item;
        for (const auto& sub : item->submenu) {
            if (sub->tag == tag) return sub;
        }
    }
    return nullptr;
}

bool TRRightMenu::ChooseItemWithTag(int tag) {
    const std::shared_ptr<TRMenuItem> item = itemWithTag(tag);
    if (item == nullptr || !item->enabled || item->hidden) return false;
    // A submenu item is reachable only through its enabled parent.
    for (const auto& parent : m_items) {
        for (const auto& sub : parent->submenu) {
            if (sub == item && !parent->enabled) return false;
        }
    }
    if (item->action == TRMenuItem::Action::kRightAction) {
        rightAction(*item);
    } else if (item->action == TRMenuItem::Action::kCopyModel) {
        copyModel(*item);
    } else {
        return false;
    }
    // True means that the pick was passed on; it is also the result when the delegate no longer
    // exists.
    return true;
}

void SetContextMenuPresenter(std::shared_ptr<ContextMenuPresenter> presenter) {
    std::lock_guard lock(g_presenterLock);
    // If this drops the last reference to the previous presenter, its destructor runs with the
    // lock held and must not call back into these two functions.
    g_presenter = std::move(presenter);
}

std::shared_ptr<ContextMenuPresenter> GetContextMenuPresenter() {
    std::lock_guard lock(g_presenterLock);
    return g_presenter;
}

void CopySelectedModelsThread(int count) {
    CurrentModelControl()->CopySelectedModels(count);
}

void VoxelizeSelectedModelsThread(float size) {
    CurrentModelControl()->VoxelizeSelectedModels(size);
}
