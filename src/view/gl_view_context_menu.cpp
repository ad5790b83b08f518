// The GL view as the context menu's delegate: each chosen item runs its scene command on the
// main thread; copies and voxelizations go to the menu's worker thread.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cwchar>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "common/log.h"
#include "common/modal_dialogs.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"

namespace {

constexpr int kButtonsYesNo = 4;
constexpr int kButtonsOkCancel = 1;
constexpr int kDialogFirstButton = 1;
constexpr int kValueInteger = 0;
constexpr int kValueFloat = 1;
constexpr int kCustomCopyDefault = 10;
// The dialog shows its bounds with three decimals: a value that matches a shown bound is
// taken as that bound.
constexpr float kShownBoundTolerance = 0.0005f;

// The whole text as a number (surrounding blanks allowed); none otherwise.
std::optional<long> ParseInteger(const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but never clears it, so an old ERANGE would make a good number
    // look out of range.
    errno = 0;
    const long value = std::wcstol(begin, &end, 10);
    // No digits at all, or a number too large for long, gives none.
    if (end == begin || errno == ERANGE) return std::nullopt;
    while (*end == L' ' || *end == L'\t') ++end;
    // Anything but blanks after the number rejects the whole text: " 12 " gives 12, while "12a"
    // and "12.5" give none.
    if (*end != L'\0') return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const float value = std::wcstof(begin, &end);
    // wcstof also accepts "inf" and "nan" and returns infinity on overflow; the finite check turns
    // all of these away, so errno is not needed here.
    if (end == begin || !std::isfinite(value)) return std::nullopt;
    while (*end == L' ' || *end == L'\t') ++end;
    if (*end != L'\0') return std::nullopt;
    return value;
}

void StartCopyThread(int count) {
    // The count is captured by value, because the job may run after this function has returned.
    ContextMenuThread.StartAfter([count] { CopySelectedModelsThread(count); });
}

}  // namespace

std::shared_ptr<TRRightMenu> GLView::MakeContextMenu() {
    std::shared_ptr<TRRightMenu> menu = TRRightMenu::initWithMF_Checked(m_bIsChecked);
    if (menu->numberOfItems() == 0) return nullptr;
    // The menu gets only a weak pointer to the view as its delegate, so an open menu does not
    // extend the view's life.
    menu->setDelegate(weak_from_this());
    return menu;
}

// Refused and cancelled commands leave the switch with break rather than return, so that the
// redraw request at the end is made for every item.
void GLView::rightActionWithItem(TRMenuItem& item) {
    ModelControl* controller = CurrentModelControl();
    GLSence* scene = GLSence::instance();
    switch (item.tag) {
        case kMenuTagDelete:
            controller->DeleteSelectedModels();
            break;
        case kMenuTagDeleteAll:
            // Any answer but the first button, whatever it is, keeps the models.
            if (ShowMessageBox(TranslateText(L"    Delete All Models?"), TranslateText(L"warning!"),
                               kButtonsYesNo, L"", L"", L"") == kDialogFirstButton)
                controller->DeleteAllModels();
            break;
        case kMenuTagSelectAll:
            controller->SelectAllModels();
            scene->UpdateScalePopup();
            scene->UpdateClipPlane();
            scene->UpdateGizmoPosition();
            // Copied last, so the gizmo takes the selection centre as the update calls above leave
            // it.
            if (scene->Gizmo() != nullptr)
                scene->Gizmo()->m_centre = glm::vec3(scene->m_selectionCentre[0], scene->m_selectionCentre[1],
                                                     scene->m_selectionCentre[2]);
            break;
        case kMenuTagUnselectAll:
            controller->ClearSelection();
            scene->UpdateGizmoPosition();
            break;
        case kMenuTagInitializeView:
            scene->SetHomeView();
            scene->FitCameraToScene();
            scene->ComputeFitZoom();
            break;
        case kMenuTagRotateByModelsCenter:
            // The item and the scene both get the negated old value, so the member may flip only
            // after them. MakeContextMenu reads the member for the next menu's check mark.
            item.checked = !m_bIsChecked;
            scene->FitCameraToScene();
            scene->SetRotateAroundSelection(!m_bIsChecked);
            m_bIsChecked = !m_bIsChecked;
            break;
        case kMenuTagProperty:
            controller->SendModelInfoToPage();
            break;
        case kMenuTagMerge:
            controller->MergeSelectedModels();
            break;
        case kMenuTagEdit:
            scene->UpdateBaseTypePopup(true);
            break;
        case kMenuTagVoxelization: {
            float lowest = 0.0f, highest = 0.0f;
            // Without a valid range no dialog is shown.
            if (!controller->VoxelSizeRange(lowest, highest)) break;
            // The suggested size is half the upper bound, but at most 5: an upper bound of 6
            // suggests 3, one of 40 suggests 5.
            const float d = std::min(5.0f, 0.5f * highest);
            std::wstring text;
            const int answer = ShowInputValueDialog(
                text, controller->GetGraphicText(L"Voxel Size"), controller->GetGraphicText(L"Voxelization"),
                kValueFloat, FloatToWString(d), kButtonsOkCancel, lowest, highest, L"", L"", L"");
            if (answer != kDialogFirstButton || text.empty()) break;
            const std::optional<float> size = ParseFloat(text);
            if (!size) break;
            // A size outside the bounds the dialog showed is refused, not voxelized.
            if (*size < lowest - kShownBoundTolerance || *size > highest + kShownBoundTolerance) {
                WriteLogFormat("Voxelization: size %g outside %g to %g refused", static_cast<double>(*size),
                               static_cast<double>(lowest), static_cast<double>(highest));
                break;
            }
            // The tolerance lets in values slightly outside, and the clamp moves them onto the
            // real bound. With a lowest size of 0.12345 shown as 0.123, typing 0.123 is accepted
            // and becomes 0.12345.
            const float cell = std::clamp(*size, lowest, highest);
            ContextMenuThread.StartAfter([cell] { VoxelizeSelectedModelsThread(cell); });
            break;
        }
        default:
            break;
    }
    setNeedsDisplay(true);
}

void GLView::copyModelWithItem(TRMenuItem& item) {
    if (item.tag == kMenuTagCopyCustom) {
        ModelControl* controller = CurrentModelControl();
        std::wstring text;
        const int answer = ShowInputValueDialog(
            text, controller->GetGraphicText(L"Copy Number: "), controller->GetGraphicText(L"Copy Model"),
            kValueInteger, std::to_wstring(kCustomCopyDefault), kButtonsOkCancel, 1.0f,
            static_cast<float>(ModelControl::kMaxCopyCount), L"", L"", L"");
        int count = 0;
        if (answer == kDialogFirstButton && !text.empty()) {
            // The value stays a long until its range is checked; narrowed to int first, a huge
            // number could wrap into the allowed range.
            const std::optional<long> value = ParseInteger(text);
            // A count outside the bounds the dialog showed is refused: no copy is started.
            if (value && (*value < 1 || *value > ModelControl::kMaxCopyCount)) {
                WriteLogFormat("Copy Model: count %ld outside 1 to %d refused", *value,
                               ModelControl::kMaxCopyCount);
                // A number out of range, such as 0, ends here without a thread, whereas unreadable
                // text such as "abc" goes on with a count of 0.
                setNeedsDisplay(true);
                return;
            }
            if (value) count = static_cast<int>(*value);
        }
        // An empty, cancelled or unreadable answer still starts the thread, which copies nothing.
        StartCopyThread(count);
    } else if (const int count = CopyCountForTag(item.tag); count > 0) {
        // The fixed copy items carry their count in the tag; a tag that yields no positive count
        // only causes the redraw.
        StartCopyThread(count);
    }
    setNeedsDisplay(true);
}
