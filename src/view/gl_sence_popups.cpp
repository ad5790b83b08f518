// The scene's popups on the main page: the model information, the parameters of a selected
// primitive and the size of the selection. Texts are gathered under the registry lock; the
// page calls run after it is released, because they wait for the main thread, which takes
// that lock to draw.

#include <algorithm>
#include <string>
#include <vector>

#include "common/page_script.h"
#include "common/string_printf.h"
#include "common/text_conversions.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "view/font_table.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"

namespace {

constexpr int kMainPage = 1;

const wchar_t* const kInfoLabels[6] = {L"Filepath: ", L"Size: ",   L"Min-Size: ",
                                       L"Max-Size: ", L"Volume: ", L"Facet Number: "};

// "%-6.3f " of cubic centimetres; past 11 characters the cubic-metre form.
std::wstring VolumeText(double cubicMillimetres) {
    // One decimetre cubed, 1,000,000 mm3, gives "1000.000 " with 9 characters and stays in cm3.
    // The switch comes at a million cm3: "1000000.000 " has 12 characters, so 1e9 mm3 is shown as
    // 1.000 in m3.
    const std::string cm3 = StringPrintf("%-6.3f ", cubicMillimetres / 1000.0);
    if (cm3.size() > 11) return WStringPrintf("%-6.3f m3", cubicMillimetres / 1e9);
    return StringToWString(cm3 + "cm3");
}

// The parameter text of a text solid: its font value shown as the font's name.
std::wstring TextSolidParameter(const std::wstring& parameter) {
    // The last semicolon splits, so semicolons typed into the text stay in the head: "a;b;F" gives
    // "a;b" and "F". Without a semicolon the whole parameter is the head and the value is empty.
    const size_t split = parameter.rfind(L';');
    const std::wstring head = split == std::wstring::npos ? parameter : parameter.substr(0, split);
    std::wstring value = split == std::wstring::npos ? std::wstring() : parameter.substr(split + 1);
    const FontTableMap fonts = GetFontTable();
    if (value.empty()) {
        // With no stored font value the first table entry's name stands in; if the table is empty
        // too, the result just ends in a semicolon.
        if (!fonts.empty()) value = fonts.begin()->first;
    } else {
        // The table is keyed by the shown name, so finding a name by its value takes a linear
        // search. A value that is not in the table is passed on unchanged.
        const auto it =
            std::find_if(fonts.begin(), fonts.end(), [&](const auto& e) { return e.second == value; });
        if (it != fonts.end()) value = it->first;
    }
    return head + L";" + value;
}

}  // namespace

void GLSence::PushModelInfo(int id, bool force) {
    if (m_modelController == nullptr) return;
    // These modes suppress the popup even when force is set.
    if (m_gizmo->m_clipMode || m_gizmo->m_planeMode || m_alignToBaseMode) return;
    std::wstring info, name;
    bool task = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_modelController->RegistryLock());
        Model* model = m_modelController->FindModel(id);
        if (model == nullptr) return;
        task = model->m_nKind == kModelPrintTask;
    }
    if (task) {
        if (force || m_showModelInfo) m_modelController->ShowModelInfo(id);
        return;
    }
    {
        // The lock was released after the kind was read, so a pointer from that block may be
        // stale. The id is looked up again, and the model may be gone by now.
        std::lock_guard<std::recursive_mutex> lock(m_modelController->RegistryLock());
        Model* model = m_modelController->FindModel(id);
        if (model == nullptr) return;
        const CBoundBox3D box = m_modelController->GetModelBoundBox(id);
        const CPoint3D& lo = box.m_ptMin;
        const CPoint3D& hi = box.m_ptMax;
        const std::wstring size =
            WStringPrintf("  %-8.3f X %-8.3f X %-8.3f", hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
        const std::wstring lower = WStringPrintf("( %-8.3f , %-8.3f , %-8.3f)", lo.x, lo.y, lo.z);
        const std::wstring upper = WStringPrintf("( %-8.3f , %-8.3f , %-8.3f)", hi.x, hi.y, hi.z);
        // The volume, facet and label members are refreshed even when the popup is off and nothing
        // is sent to the page.
        m_volumeText = VolumeText(model->m_dVolume);
        m_facetText = WStringPrintf("%d", model->m_nFacetNum);
        for (int i = 0; i < 6; ++i) m_infoLabels[i] = m_modelController->GetGraphicText(kInfoLabels[i]);
        // The order must match kInfoLabels, because the loop below pairs label and value by index.
        const std::wstring values[6] = {L"FAKE NAME", size, lower, upper, m_volumeText, m_facetText};
        for (int i = 0; i < 6; ++i) {
            if (i > 0) info += L"|";
            // The page gets one string of twelve fields, label|value|label|value and so on, with
            // no bar at either end.
            info += m_infoLabels[i] + L"|" + values[i];
        }
        name = StringToWString(UrlEncodeW(model->m_strFileName));
    }
    if (force || m_showModelInfo)
        RunJSFunc(kMainPage, std::wstring(L"Popup.showModelInfo"), info, name, L"5");
}

// Switching on needs a selected model (id 0 means none); otherwise the flag falls back to false.
// Switching off sends nothing to the page: it only stops later refreshes from sending.
void GLSence::ShowModelInfo(bool on) {
    m_showModelInfo = on;
    const int id = m_modelController != nullptr ? m_modelController->GetSelectedModelId() : 0;
    if (on && id != 0) {
        PushModelInfo(id, true);
    } else {
        m_showModelInfo = false;
    }
}

void GLSence::RefreshModelInfo() {
    if (m_modelController == nullptr) return;
    PushModelInfo(m_modelController->GetSelectedModelId(), false);
}

void GLSence::UpdateBaseTypePopup(bool show) {
    if (m_layerPreviewMode || m_supportEditMode || m_alignToBaseMode) return;
    bool suitable = false;
    std::wstring parameters;
    int type = 0;
    if (m_modelController != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(m_modelController->RegistryLock());
        std::vector<int> selected;
        m_modelController->GetSelectedIds(selected);
        Model* model = m_modelController->FindModel(m_modelController->GetSelectedModelId());
        // Exactly one selected model qualifies; with several, the page gets the empty call even if
        // the current one is a primitive.
        if (model != nullptr && model->m_nKind == kModelPrimitive && selected.size() == 1) {
            suitable = true;
            type = model->m_nPrimitiveType;
            // A primitive that is not a TModel still counts as suitable: its type is sent with
            // empty parameters.
            if (auto* t = dynamic_cast<TModel*>(model)) {
                if (type == kPrimitiveText) {
                    parameters = TextSolidParameter(t->m_strPrimitiveText);
                } else {
                    for (int i = 0; i < 4; ++i) {
                        if (i > 0) parameters += L",";
                        parameters += FloatToWString(t->m_fPrimitiveParams[i]);
                    }
                }
            }
        }
    }
    const std::wstring function = L"Popup.getBaseType";
    if (suitable) {
        RunJSFunc(kMainPage, function, parameters, IntToWString(type), show ? L"1" : L"0");
    } else {
        // Three empty strings mean that there is no suitable primitive. That differs from show
        // being false, which still sends the parameters and type, with "0" as the last argument.
        RunJSFunc(kMainPage, function, L"", L"", L"");
    }
}

void GLSence::UpdateScalePopup() {
    if (!m_gizmo->m_scaleMode) return;
    double size[3] = {0, 0, 0};
    if (m_modelController != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(m_modelController->RegistryLock());
        std::vector<int> ids;
        m_modelController->GetSelectedIds(ids);
        // With nothing selected the size stays zero, and the page receives "0.000" three times.
        if (!ids.empty()) {
            const CBoundBox3D box = m_modelController->GetSelectionBoundBox();
            size[0] = box.m_ptMax.x - box.m_ptMin.x;
            size[1] = box.m_ptMax.y - box.m_ptMin.y;
            size[2] = box.m_ptMax.z - box.m_ptMin.z;
        }
    }
    for (int a = 0; a < 3; ++a) m_selectionSize[a] = static_cast<float>(size[a]);
    RunJSFunc(kMainPage, std::wstring(L"Popup.getScaleValue"), WStringPrintf("%.3f", size[0]),
              WStringPrintf("%.3f", size[1]), WStringPrintf("%.3f", size[2]));
}

// Takes the scene mutex, not the registry lock. Only the first entry with this id is removed, null
// entries are skipped, and the ViewData itself is not freed here.
void GLSence::RemoveFromDrawList(int renderId) {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    const auto it = std::find_if(m_drawList.begin(), m_drawList.end(), [renderId](const ViewData* v) {
        return v != nullptr && v->m_id == renderId;
    });
    if (it != m_drawList.end()) m_drawList.erase(it);
}
