/*
 * Drives the view's right-click menu from scene state to command result. A test places cubes, lets
 * the view build a menu, chooses an item by tag and reads the outcome from the controller, the
 * scripted dialogs, the sent scripts or the redraw count. Commands may use the global
 * ContextMenuThread and the main queue, so results are read after the worker is joined and the
 * queue pumped. Dialog answers have to be queued before the item is chosen, because the dialog
 * comes up while the command runs. The presenter and the worker are shared by the whole process,
 * so the fixture resets them between tests.
 */
#include "view/context_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/alert.h"
#include "common/mouse_block_region.h"
#include "common/worker_threads.h"
#include "geometry/stl_model.h"
#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "support/scene_models.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"
#include "view/gl_view_host.h"

namespace {

using zq::test::AddPlacedCube;

// A host without a context: the menu commands only ask it for redraws.
class MenuHost : public GLViewHost {
public:
    int Width() const override { return 400; }
    // The right-click test relies on this height: a click at y 280 lies 300 - 280 = 20 below the
    // top edge.
    int Height() const override { return 300; }
    bool MakeCurrent() override { return false; }
    void BindTarget() override {}
    void Present() override {}
    void ScheduleRedraw() override { ++redraws; }
    int redraws = 0;
};

// Stands in for the window that would show the menu. Entry i of both vectors belongs to the same
// pop-up, and holding the menu by shared_ptr lets a test inspect it after the click has returned.
class RecordingPresenter : public ContextMenuPresenter {
public:
    void PopUp(std::shared_ptr<TRRightMenu> menu, int x, int y) override {
        shown.push_back(std::move(menu));
        points.emplace_back(x, y);
    }
    std::vector<std::shared_ptr<TRRightMenu>> shown;
    std::vector<std::pair<int, int>> points;
};

// Gives each test a view on a context-free host, scripted dialogs and a scene with the special
// modes off, so that a test switches on just the state it is about.
class ContextMenuTest : public zq::test::ScenePageTest {
protected:
    void SetUp() override {
        // Has to come first: the lines below already write through m_scene and m_controller.
        ScenePageTest::SetUp();
        m_scene->m_animateViews = false;
        m_scene->m_alignToBaseMode = false;
        m_scene->m_reliefView = false;
        m_controller->m_printView = false;
        m_controller->SetSlicingFlag(0);
        m_view = std::make_shared<GLView>(&m_host);
        m_dialogs = ScriptedDialogs::Install();
    }
    void TearDown() override {
        // The worker is joined before anything else goes, since a copy still running would
        // otherwise work on the scene while it is being taken down.
        ContextMenuThread.Join();
        m_dialogs.reset();
        // The presenter is global; without this a recorder installed by one test would still
        // receive the menus of the next.
        SetContextMenuPresenter(nullptr);
        m_controller->SetSlicingFlag(0);
        ScenePageTest::TearDown();
    }

    // Adds a cube with an edge of 10 whose low x side is at x, so Cube(20, ...) spans 20 to 30 and
    // Cube(40, ...) spans 40 to 50 without touching it. The kind is set after placing, and it
    // decides whether the menu enables "Edit".
    TModel* Cube(float x, bool selected, int kind = kModelPrimitive) {
        TModel* model = AddPlacedCube(*m_controller, 10.0f, x, -100.0f, 0.0f, selected);
        model->m_nKind = kind;
        model->BuildPickTrees();
        m_controller->UpdateModelBounds(model);
        return model;
    }
    // Counts the entries of the controller's id list. A merged group is one entry, however many
    // cubes went into it.
    int ModelCount() {
        std::vector<int> ids;
        m_controller->GetModelIdList(ids);
        return static_cast<int>(ids.size());
    }
    // Builds a new menu from the present scene state on every call, so a menu fetched earlier
    // doesn't show later changes of the selection. The result is null when the state offers no
    // items.
    std::shared_ptr<TRRightMenu> Menu() { return m_view->MakeContextMenu(); }
    // Runs the item as the window would and waits for the menu's worker.
    void Choose(int tag) {
        auto menu = Menu();
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on with an unchanged scene.
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->ChooseItemWithTag(tag)) << tag;
        // Joined before pumping, so that work the thread hands to the main queue is already there
        // when the queue is run.
        ContextMenuThread.Join();
        platform::MainQueue::Pump();
    }

    // Declared before m_view because the view keeps a plain pointer to it: members are destroyed
    // in reverse order, so the view goes first.
    MenuHost m_host;
    std::shared_ptr<GLView> m_view;
    std::shared_ptr<ScriptedDialogs> m_dialogs;
};

// --- Items by scene state -----------------------------------------------------------------

enum class Scene {
    kEmpty,
    kNoSelection,
    kOnePrimitive,
    kOneFile,
    kTwo,
    kTaskModel,
    kAlign,
    kRelief,
    kPrintView,
    kSlicingNoSelection,
    kSlicingSelection
};

struct MenuCase {
    // Becomes the suffix of the test name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* name;
    Scene scene;
    // Enabled tags; a null list means the menu has no items.
    std::vector<int> enabled;
};

// The real item reports tag 0, which the layout table also uses for separators. The separate value
// -1 lets the enabled lists name "Copy" unambiguously.
constexpr int kCopyParent = -1;  // the "Copy" item, which has no tag

const std::vector<int> kNoSelectionEnabled = {kMenuTagDeleteAll, kMenuTagSelectAll, kMenuTagInitializeView};
// Enabled whenever something is selected. The cases add the rest: "Property" for a single model,
// "Merge" for two, "Edit" for a single primitive.
const std::vector<int> kSelectionCommon = {kCopyParent,
                                           kMenuTagDelete,
                                           kMenuTagDeleteAll,
                                           kMenuTagSelectAll,
                                           kMenuTagUnselectAll,
                                           kMenuTagInitializeView,
                                           kMenuTagRotateByModelsCenter,
                                           kMenuTagVoxelization};

// Takes the list by value, so the shared constant is left as it is. With(kSelectionCommon,
// {kMenuTagMerge}) gives the 8 common tags plus one, 9 in all.
std::vector<int> With(std::vector<int> tags, std::initializer_list<int> more) {
    tags.insert(tags.end(), more);
    return tags;
}

class ContextMenuItems : public ContextMenuTest, public ::testing::WithParamInterface<MenuCase> {
protected:
    // Applies one state on top of the defaults from SetUp(), which is why each case touches only
    // what differs.
    void Arrange(Scene scene) {
        switch (scene) {
            case Scene::kEmpty:
                break;
            case Scene::kNoSelection:
                Cube(20, false);
                Cube(40, false);
                break;
            case Scene::kOnePrimitive:
                Cube(20, true);
                // The unselected neighbour shows that "Property" and "Edit" depend on the number
                // of selected models, not on how many the scene holds.
                Cube(40, false);
                break;
            case Scene::kOneFile:
                Cube(20, true, kModelFromFile);
                break;
            case Scene::kTwo:
                Cube(20, true);
                Cube(40, true);
                break;
            case Scene::kTaskModel:
                Cube(20, true, kModelPrintTask);
                break;
            case Scene::kAlign:
                // In this and the next two cases a model is selected, so the empty menu they
                // expect can come only from the mode flag and not from a missing selection.
                Cube(20, true);
                m_scene->m_alignToBaseMode = true;
                break;
            case Scene::kRelief:
                Cube(20, true);
                m_scene->m_reliefView = true;
                break;
            case Scene::kPrintView:
                Cube(20, true);
                m_controller->m_printView = true;
                break;
            // Slicing alone empties the menu only without a selection; with a selected primitive
            // the items match those of kOnePrimitive.
            case Scene::kSlicingNoSelection:
                Cube(20, false);
                m_controller->SetSlicingFlag(1);
                break;
            case Scene::kSlicingSelection:
                Cube(20, true);
                m_controller->SetSlicingFlag(1);
                break;
        }
    }
    // Clears the three mode flags itself, as the base TearDown() resets only the slicing flag.
    void TearDown() override {
        m_scene->m_alignToBaseMode = false;
        m_scene->m_reliefView = false;
        m_controller->m_printView = false;
        ContextMenuTest::TearDown();
    }
};

TEST_P(ContextMenuItems, OffersTheItemsOfTheSceneState) {
    Arrange(GetParam().scene);
    const auto menu = TRRightMenu::initWithMF_Checked(true);
    // The two entry points report "nothing to offer" differently: the menu built directly exists
    // with 0 items, while the view returns null.
    if (GetParam().enabled.empty()) {
        EXPECT_EQ(menu->numberOfItems(), 0);
        EXPECT_EQ(m_view->MakeContextMenu(), nullptr);
        return;
    }
    // Both menus list the same items in the same order.
    const std::vector<std::pair<const wchar_t*, int>> layout = {
        {L"Copy", kCopyParent},
        {nullptr, 0},
        {L"Delete", kMenuTagDelete},
        {L"Delete All", kMenuTagDeleteAll},
        {nullptr, 0},
        {L"Select All", kMenuTagSelectAll},
        {L"UnSelect All", kMenuTagUnselectAll},
        {nullptr, 0},
        {L"Initialize View", kMenuTagInitializeView},
        {nullptr, 0},
        {L"Rotate By Models Center", kMenuTagRotateByModelsCenter},
        {nullptr, 0},
        {L"Property", kMenuTagProperty},
        {nullptr, 0},
        {L"Merge", kMenuTagMerge},
        {nullptr, 0},
        {L"Edit", kMenuTagEdit},
        {nullptr, 0},
        {L"Voxelization", kMenuTagVoxelization},
    };
    // Stops here on a mismatch, because the loop indexes the menu by the size of the layout.
    ASSERT_EQ(menu->numberOfItems(), static_cast<int>(layout.size()));
    for (size_t i = 0; i < layout.size(); ++i) {
        const TRMenuItem& item = *menu->Items()[i];
        SCOPED_TRACE(i);
        if (layout[i].first == nullptr) {
            EXPECT_TRUE(item.separator);
            continue;
        }
        EXPECT_FALSE(item.separator);
        EXPECT_EQ(item.title, layout[i].first);
        const int tag = layout[i].second;
        EXPECT_EQ(item.tag, tag == kCopyParent ? 0 : tag);
        const auto& on = GetParam().enabled;
        // Checks both directions: a listed tag must be enabled and an unlisted one disabled.
        // "Copy" is looked up as -1, not by its real tag 0.
        EXPECT_EQ(item.enabled, std::find(on.begin(), on.end(), tag) != on.end()) << layout[i].first;
        // The check mark doesn't depend on the item being enabled: in the NoSelection case the
        // rotate item is disabled and still checked.
        EXPECT_EQ(item.checked, tag == kMenuTagRotateByModelsCenter);
    }
}

// The last argument names each test after its case, for example
// OffersTheItemsOfTheSceneState/EmptyScene.
INSTANTIATE_TEST_SUITE_P(
    States, ContextMenuItems,
    ::testing::Values(MenuCase{"EmptyScene", Scene::kEmpty, {}},
                      MenuCase{"NoSelection", Scene::kNoSelection, kNoSelectionEnabled},
                      MenuCase{"OnePrimitive", Scene::kOnePrimitive,
                               With(kSelectionCommon, {kMenuTagProperty, kMenuTagEdit})},
                      MenuCase{"OneModelFile", Scene::kOneFile, With(kSelectionCommon, {kMenuTagProperty})},
                      MenuCase{"TwoSelected", Scene::kTwo, With(kSelectionCommon, {kMenuTagMerge})},
                      MenuCase{"TaskModelSelected", Scene::kTaskModel,
                               With(kSelectionCommon, {kMenuTagProperty})},
                      MenuCase{"AlignToBase", Scene::kAlign, {}}, MenuCase{"ReliefView", Scene::kRelief, {}},
                      MenuCase{"PrintView", Scene::kPrintView, {}},
                      MenuCase{"SlicingWithoutSelection", Scene::kSlicingNoSelection, {}},
                      MenuCase{"SlicingWithSelection", Scene::kSlicingSelection,
                               With(kSelectionCommon, {kMenuTagProperty, kMenuTagEdit})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextMenuTest, CopySubmenuHoldsTheNineCopyItemsWithTheirTags) {
    Cube(20, true);
    const auto menu = Menu();
    ASSERT_NE(menu, nullptr);
    const TRMenuItem& copy = *menu->Items()[0];
    EXPECT_EQ(copy.submenuTitle, L"copyMenu");
    // The tags aren't consecutive: they jump from 102 to 113 between "3 model" and "4 model", so a
    // count can't be worked out as tag - 99.
    const std::vector<std::pair<const wchar_t*, int>> expected = {
        {L"1 model", 100}, {L"2 model", 101}, {L"3 model", 102}, {L"4 model", 113}, {L"5 model", 114},
        {L"6 model", 115}, {L"7 model", 116}, {L"8 model", 117}, {L"custom", 118}};
    ASSERT_EQ(copy.submenu.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(copy.submenu[i]->title, expected[i].first);
        EXPECT_EQ(copy.submenu[i]->tag, expected[i].second);
        EXPECT_EQ(copy.submenu[i]->action, TRMenuItem::Action::kCopyModel);
        EXPECT_TRUE(copy.submenu[i]->enabled);
    }
    // The 0 belongs to "custom": its tag carries no count, and the number comes from the dialog.
    const int counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(CopyCountForTag(expected[i].second), counts[i]);
    EXPECT_TRUE(menu->arrayMenuItem().empty());
}

TEST_F(ContextMenuTest, UncheckedFlagShowsNoCheckMark) {
    Cube(20, true);
    // Set before the menu is built, since the view's flag is read at that moment.
    m_view->m_bIsChecked = false;
    const auto menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->itemWithTag(kMenuTagRotateByModelsCenter)->checked);
}

TEST_F(ContextMenuTest, DisabledItemsAndMenusWithoutDelegateDoNothing) {
    Cube(20, false);
    auto menu = Menu();
    ASSERT_NE(menu, nullptr);
    // "Copy" is disabled without a selection, so are its submenu items.
    EXPECT_FALSE(menu->ChooseItemWithTag(kMenuTagDelete));
    EXPECT_FALSE(menu->ChooseItemWithTag(kMenuTagCopy2));
    EXPECT_FALSE(ContextMenuThread.Joinable());
    // Built without a view, so it has no delegate. "Select All" is enabled because a model exists,
    // and choosing it returns true, yet nothing gets selected: the return value says the item
    // could be chosen, not that a command ran.
    auto orphan = TRRightMenu::initWithMF_Checked(true);
    EXPECT_TRUE(orphan->ChooseItemWithTag(kMenuTagSelectAll));
    EXPECT_EQ(m_controller->GetSelectedModelCount(), 0);
    EXPECT_EQ(m_host.redraws, 0);
}

TEST_F(ContextMenuTest, HiddenItemsOfTheArrayAreNotChosen) {
    Cube(20, true);
    auto menu = Menu();
    ASSERT_NE(menu, nullptr);
    // Hiding and showing act on the items in this array, which starts out empty. It shares the
    // item with the menu, so the hidden flag is visible through itemWithTag() as well.
    menu->arrayMenuItem().push_back(menu->itemWithTag(kMenuTagDelete));
    menu->hiddenEnlargeAndReduce();
    EXPECT_TRUE(menu->itemWithTag(kMenuTagDelete)->hidden);
    EXPECT_FALSE(menu->ChooseItemWithTag(kMenuTagDelete));
    menu->showEnlargeAndReduce();
    EXPECT_FALSE(menu->itemWithTag(kMenuTagDelete)->hidden);
}

// --- The right click ---------------------------------------------------------------------

TEST_F(ContextMenuTest, RightClickPopsTheMenuUpAtThePointUnlessDraggedSlicingOrBlocked) {
    auto presenter = std::make_shared<RecordingPresenter>();
    SetContextMenuPresenter(presenter);
    Cube(20, true);
    m_view->rightMouseDown(50, 60);
    m_view->rightMouseUp(50, 60);
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->points[0], std::make_pair(50, 60));
    // The delegate is a weak reference; it is alive here because the fixture still holds the view.
    EXPECT_FALSE(presenter->shown[0]->delegate().expired());

    m_view->rightMouseDown(50, 60);
    // Moving 20 to the right between press and release makes this a drag, and the release then
    // shows no menu.
    m_view->rightMouseDragged(70, 60);
    m_view->rightMouseUp(70, 60);
    EXPECT_EQ(presenter->shown.size(), 1u);
    // The drag flag is cleared by the release: the next click shows the menu again.
    m_view->rightMouseUp(70, 60);
    EXPECT_EQ(presenter->shown.size(), 2u);

    // A primitive is selected, so a menu could be built in this state; it is the click handler
    // that holds it back during slicing.
    m_controller->SetSlicingFlag(1);
    m_view->rightMouseUp(70, 60);
    EXPECT_EQ(presenter->shown.size(), 2u);
    m_controller->SetSlicingFlag(0);

    // A page covers the top-left corner (its regions count y from the top).
    SetMouseBlockRegion(1, 0, 0, 100, 100);
    // The click counts y from the bottom: 280 of 300 is 20 from the top, so the point (20, 20)
    // falls inside the 100 by 100 region.
    m_view->rightMouseUp(20, 280);
    EXPECT_EQ(presenter->shown.size(), 2u);
    // The region is set through a free function and would outlast the fixture; an empty one no
    // longer covers clicks in later tests.
    SetMouseBlockRegion(1, 0, 0, 0, 0);
}

TEST_F(ContextMenuTest, EmptySceneShowsNoMenu) {
    auto presenter = std::make_shared<RecordingPresenter>();
    SetContextMenuPresenter(presenter);
    m_view->rightMouseUp(50, 60);
    EXPECT_TRUE(presenter->shown.empty());
}

// --- Commands ----------------------------------------------------------------------------

TEST_F(ContextMenuTest, DeleteRemovesTheSelectedModels) {
    Cube(20, true);
    TModel* kept = Cube(40, false);
    Choose(kMenuTagDelete);
    std::vector<int> ids;
    m_controller->GetModelIdList(ids);
    // Comparing the whole list proves both that the selected cube is gone and that the other one
    // survived.
    EXPECT_EQ(ids, std::vector<int>{static_cast<int>(kept->m_nId)});
    EXPECT_GT(m_host.redraws, 0);
}

TEST_F(ContextMenuTest, DeleteAllAsksFirstAndDeletesOnYes) {
    Cube(20, true);
    Cube(40, false);
    // The first member is the index of the pressed button, here 0 for YES and 1 for NO; the second
    // holds the typed texts.
    m_dialogs->answers.push_back({1, {}});  // NO
    Choose(kMenuTagDeleteAll);
    EXPECT_EQ(ModelCount(), 2);
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    // Both texts go through the translation table (untranslated ones are marked).
    EXPECT_NE(m_dialogs->shown[0].messageText.find(L"warning!"), std::wstring::npos);
    EXPECT_NE(m_dialogs->shown[0].informativeText.find(L"    Delete All Models?"), std::wstring::npos);
    m_dialogs->answers.push_back({0, {}});  // YES
    Choose(kMenuTagDeleteAll);
    EXPECT_EQ(ModelCount(), 0);
}

TEST_F(ContextMenuTest, SelectAllAndUnselectAll) {
    Cube(20, false);
    Cube(40, false);
    Choose(kMenuTagSelectAll);
    EXPECT_EQ(m_controller->GetSelectedModelCount(), 2);
    // The gizmo stands at the centre of the two cubes: x from 20 to 50.
    EXPECT_NEAR(m_scene->m_selectionCentre[0], 35.0f, 1e-3f);
    Choose(kMenuTagUnselectAll);
    EXPECT_EQ(m_controller->GetSelectedModelCount(), 0);
}

TEST_F(ContextMenuTest, RotateByModelsCenterToggles) {
    // One choice must change three places together: the view's flag, the check mark of the menu in
    // hand and the scene's rotation mode. The second menu shows that the flag also carries over to
    // menus built later.
    Cube(20, true);
    ASSERT_TRUE(m_view->m_bIsChecked);
    auto menu = Menu();
    ASSERT_TRUE(menu->ChooseItemWithTag(kMenuTagRotateByModelsCenter));
    EXPECT_FALSE(m_view->m_bIsChecked);
    EXPECT_FALSE(menu->itemWithTag(kMenuTagRotateByModelsCenter)->checked);
    EXPECT_FALSE(m_scene->m_rotateAroundSelection);
    menu = Menu();
    EXPECT_FALSE(menu->itemWithTag(kMenuTagRotateByModelsCenter)->checked);
    ASSERT_TRUE(menu->ChooseItemWithTag(kMenuTagRotateByModelsCenter));
    EXPECT_TRUE(m_view->m_bIsChecked);
    EXPECT_TRUE(menu->itemWithTag(kMenuTagRotateByModelsCenter)->checked);
    EXPECT_TRUE(m_scene->m_rotateAroundSelection);
}

TEST_F(ContextMenuTest, PropertySendsTheModelInformation) {
    Cube(20, true);
    // Takes the scripts sent while the cube was set up out of the way, so that the search below
    // sees those of the command.
    Scripts();
    Choose(kMenuTagProperty);
    const auto scripts = Scripts();
    // Looks for one matching script among all that were sent, so additional ones or a different
    // order don't matter.
    EXPECT_TRUE(std::any_of(scripts.begin(), scripts.end(), [](const std::string& s) {
        return s.find("SYNC.modelInfo") != std::string::npos;
    }));
}

TEST_F(ContextMenuTest, MergeMakesOneGroupOfTheSelection) {
    Cube(20, true);
    Cube(40, true);
    Choose(kMenuTagMerge);
    std::vector<int> ids;
    m_controller->GetModelIdList(ids);
    // Two cubes went in and one id is left; the check also guards the access to ids[0].
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(m_controller->FindModel(ids[0])->m_nKind, kModelGroup);
}

TEST_F(ContextMenuTest, EditShowsThePrimitiveParameters) {
    Cube(20, true);
    Scripts();
    Choose(kMenuTagEdit);
    const auto scripts = Scripts();
    EXPECT_TRUE(std::any_of(scripts.begin(), scripts.end(), [](const std::string& s) {
        return s.find("Popup.getBaseType") != std::string::npos;
    }));
}

TEST_F(ContextMenuTest, InitializeViewFitsTheScene) {
    Cube(20, true);
    // A negative zoom can't result from a fit, so a positive value afterwards proves that the
    // command computed a new one.
    m_scene->m_fitZoom = -1.0f;
    Choose(kMenuTagInitializeView);
    EXPECT_GT(m_scene->m_fitZoom, 0.0f);
}

// --- Copies ------------------------------------------------------------------------------

struct CopyCase {
    const char* name;
    int tag;
    int button;  // of the custom dialog
    // An empty list leaves the field at its default of 10, while a list holding an empty string
    // clears the field.
    std::vector<std::wstring> typed;
    // Models added to the scene, not the total.
    int copies;
    // Whether the copy thread starts; the dialog itself turns an emptied field into "0",
    // which is refused, so that case may go either way.
    enum Thread { kStarted, kNotStarted, kEither } thread;
};

class ContextMenuCopies : public ContextMenuTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(ContextMenuCopies, CopiesTheSelection) {
    Cube(20, true);
    const CopyCase& c = GetParam();
    // Only the custom item opens a dialog, so the other cases queue no answer.
    if (c.tag == kMenuTagCopyCustom) m_dialogs->answers.push_back({c.button, c.typed});
    auto menu = Menu();
    // Choose() doesn't fit here: it joins the worker, and whether one was started has to be read
    // before that.
    ASSERT_TRUE(menu->ChooseItemWithTag(c.tag));
    if (c.thread != CopyCase::kEither) {
        EXPECT_EQ(ContextMenuThread.Joinable(), c.thread == CopyCase::kStarted);
    }
    ContextMenuThread.Join();
    platform::MainQueue::Pump();
    // The original stays, so CustomDefault ends with 1 + 10 = 11 models.
    EXPECT_EQ(ModelCount(), 1 + c.copies);
    if (c.tag == kMenuTagCopyCustom) {
        ASSERT_EQ(m_dialogs->shown.size(), 1u);
        EXPECT_EQ(m_dialogs->shown[0].messageText, L"Copy Model");
        EXPECT_EQ(m_dialogs->shown[0].informativeText, L"Copy Number: ");
        // The singleton keeps the bounds of the last dialog, so they can still be read after it
        // has closed.
        EXPECT_EQ(HRAlert::sharedSingleton().editMinValue(), L"1.000");
        EXPECT_EQ(HRAlert::sharedSingleton().editMaxValue(), L"99.000");
        if (c.typed.empty()) {
            EXPECT_EQ(m_dialogs->shown[0].fieldText, L"10");
        }
    }
}

// Cancelling and typing 0 both add nothing but get there differently: after a cancel the copy
// thread still starts and makes no copies, whereas a typed 0 is refused before any thread exists.
INSTANTIATE_TEST_SUITE_P(
    Counts, ContextMenuCopies,
    ::testing::Values(CopyCase{"One", kMenuTagCopy1, 0, {}, 1, CopyCase::kStarted},
                      CopyCase{"Three", kMenuTagCopy3, 0, {}, 3, CopyCase::kStarted},
                      CopyCase{"Four", kMenuTagCopy4, 0, {}, 4, CopyCase::kStarted},
                      CopyCase{"CustomDefault", kMenuTagCopyCustom, 0, {}, 10, CopyCase::kStarted},
                      CopyCase{"CustomTyped", kMenuTagCopyCustom, 0, {L"2"}, 2, CopyCase::kStarted},
                      CopyCase{"CustomCancelled", kMenuTagCopyCustom, 1, {L"5"}, 0, CopyCase::kStarted},
                      CopyCase{"CustomEmpty", kMenuTagCopyCustom, 0, {L""}, 0, CopyCase::kEither},
                      CopyCase{"CustomZeroRefused", kMenuTagCopyCustom, 0, {L"0"}, 0, CopyCase::kNotStarted}),
    [](const auto& info) { return std::string(info.param.name); });

// Both items are chosen before any join, so the second request arrives while the first may still
// be running. The first turns 1 model into 2 and leaves only its copy selected; the second adds 2
// copies of that one, giving 4. Had the original stayed selected too, the total would be 6.
TEST_F(ContextMenuTest, CopiesOfTwoRequestsRunOneAfterTheOther) {
    Cube(20, true);
    auto menu = Menu();
    ASSERT_TRUE(menu->ChooseItemWithTag(kMenuTagCopy1));
    ASSERT_TRUE(menu->ChooseItemWithTag(kMenuTagCopy2));
    ContextMenuThread.Join();
    platform::MainQueue::Pump();
    // The second request copies what the first one left selected (its last copy).
    EXPECT_EQ(ModelCount(), 4);
}

// --- Voxelization ------------------------------------------------------------------------

struct VoxelDialogCase {
    const char* name;
    // The upper bound follows this edge in both cases: 0.6 gives 0.600 and 40 gives 40.000. The
    // default may coincide with the lower bound, as 0.3 does for the small cube.
    float edge;
    const wchar_t* defaultText;
    const wchar_t* minText;
    const wchar_t* maxText;
    const wchar_t* informative;
};

class ContextMenuVoxelDialog : public ContextMenuTest,
                               public ::testing::WithParamInterface<VoxelDialogCase> {};

TEST_P(ContextMenuVoxelDialog, OffersTheDefaultAndBoundsOfTheSelection) {
    const VoxelDialogCase& c = GetParam();
    // Placed directly, because Cube() always uses an edge of 10.
    TModel* model = AddPlacedCube(*m_controller, c.edge, 0.0f, -100.0f, 0.0f, true);
    (void)model;
    // Cancelling is enough: the dialog's texts are recorded when it is shown, and no voxels have
    // to be computed.
    m_dialogs->answers.push_back({1, {}});  // CANCEL
    Choose(kMenuTagVoxelization);
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].messageText, L"Voxelization");
    EXPECT_EQ(m_dialogs->shown[0].informativeText, c.informative);
    EXPECT_EQ(m_dialogs->shown[0].fieldText, c.defaultText);
    EXPECT_EQ(HRAlert::sharedSingleton().editMinValue(), c.minText);
    EXPECT_EQ(HRAlert::sharedSingleton().editMaxValue(), c.maxText);
    EXPECT_FALSE(ContextMenuThread.Joinable());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ContextMenuVoxelDialog,
                         ::testing::Values(VoxelDialogCase{"Small", 0.6f, L"0.3", L"0.300", L"0.600",
                                                           L"Voxel Size (0.300-0.600):"},
                                           VoxelDialogCase{"Wide", 40.0f, L"5", L"1.000", L"40.000",
                                                           L"Voxel Size (1.000-40.000):"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextMenuTest, VoxelizationReplacesTheSelectionWithVoxels) {
    TModel* model = Cube(20, true);
    m_dialogs->answers.push_back({0, {L"2"}});
    Choose(kMenuTagVoxelization);
    std::vector<int> ids;
    m_controller->GetModelIdList(ids);
    ASSERT_EQ(ids.size(), 1u);
    // The voxels are a new model with an id of its own, not the old one with its mesh exchanged.
    EXPECT_NE(ids[0], static_cast<int>(model->m_nId));
    auto* voxels = dynamic_cast<TModel*>(m_controller->FindModel(ids[0]));
    ASSERT_NE(voxels, nullptr);
    EXPECT_EQ(voxels->m_strFileName, L"Voxelizated Model.zq3");
    // Whole 2 mm cells around the 10 mm cube.
    const CBoundBox3D box = voxels->GetTransformedBoundBox(nullptr);
    // The grid needn't line up with the cube's faces, so each side may be off by up to one 2 mm
    // cell.
    EXPECT_NEAR(box.m_ptMin.x, 20.0, 2.0 + 1e-3);
    EXPECT_NEAR(box.m_ptMax.x, 30.0, 2.0 + 1e-3);
    // The width must be a whole number of cells: 10 mm would be 5 and 12 mm would be 6, while 11
    // mm would give 5.5 and fail.
    const double cells = (box.m_ptMax.x - box.m_ptMin.x) / 2.0;
    EXPECT_NEAR(cells, std::round(cells), 1e-3);
}

TEST_F(ContextMenuTest, VoxelSizesOutsideTheShownBoundsAreRefused) {
    TModel* model = Cube(20, true);
    const int facets = model->m_nFacetNum;
    // For a cube of edge 10, 100 is larger than the model, 0.2 is below even the 0.300 allowed for
    // the 0.6 cube, and "abc" is no number. Each is confirmed with button 0, so the refusal comes
    // from the value and not from a cancel.
    for (const wchar_t* typed : {L"100", L"0.2", L"abc"}) {
        m_dialogs->answers.push_back({0, {typed}});
        Choose(kMenuTagVoxelization);
        EXPECT_FALSE(ContextMenuThread.Joinable()) << typed;
    }
    ASSERT_EQ(ModelCount(), 1);
    // The same id with the same facet count shows that the original model is still there and
    // wasn't rebuilt.
    EXPECT_EQ(m_controller->FindModel(static_cast<int>(model->m_nId))->m_nFacetNum, facets);
}

}  // namespace
