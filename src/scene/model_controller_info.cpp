// Model information for the main page: the measures panel of the selected model and the
// popup with the print task of a sliced or task model. Texts are made under the registry
// lock; the page is called after it is released (the call waits for the main thread).

#include <cstdint>
#include <numeric>
#include <string>

#include "common/encoding.h"
#include "common/page_script.h"
#include "common/string_printf.h"
#include "common/text_conversions.h"
#include "model/view_data.h"
#include "printjob/print_config.h"
#include "scene/model_controller.h"
#include "toolpath/path_plan.h"

namespace {

constexpr int kMainPage = 1;

// The user name field: UTF-16 little endian up to its first zero unit or its end. A pair
// cut by the field's end is dropped with its first half.
std::string UserNameText(const std::uint8_t (&field)[kTaskNameSize]) {
    constexpr std::size_t kUnits = kTaskNameSize / 2;
    std::uint16_t units[kUnits + 1] = {};
    std::size_t count = 0;
    while (count < kUnits) {
        const auto unit = static_cast<std::uint16_t>(field[2 * count] | (field[2 * count + 1] << 8));
        if (unit == 0) break;
        units[count++] = unit;
    }
    if (count > 0 && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) units[--count] = 0;
    char utf8[4 * kUnits + 1] = {};
    const unsigned bytes = Utf16ToUtf8(units, utf8);
    return std::string(utf8, bytes);
}

// A C-string field read to its bound may end inside a character: the broken tail goes.
std::string WholeCharacters(std::string text) {
    while (!text.empty() && StringToWString(text).empty()) text.pop_back();
    return text;
}

// "%-8.3f" of the value in the small unit while that text has at most 11 characters, else
// of the value in the large unit.
std::string MeasureText(double value, double small, const char* smallUnit, double large,
                        const char* largeUnit) {
    const std::string text = StringPrintf("%-8.3f", value / small);
    if (text.size() <= 11) return text + smallUnit;
    return StringPrintf("%-8.3f", value / large) + largeUnit;
}

}  // namespace

void ModelController::SendModelInfoToPage() {
    std::string script;
    {
        std::lock_guard<std::recursive_mutex> lock(m_registryLock);
        const int id = GetSelectedModelId();
        Model* model = FindModel(id);
        if (model == nullptr) return;
        const CBoundBox3D box = GetModelBoundBox(id);
        const CPoint3D& lo = box.m_ptMin;
        const CPoint3D& hi = box.m_ptMax;
        const std::uint32_t colour = model->m_viewData != nullptr ? model->m_viewData->m_baseColour : 0;
        const std::pair<const char*, std::string> entries[] = {
            {"name", UrlEncodeW(model->m_strFileName)},
            {"maxPosx", StringPrintf("%-8.3f", hi.x)},
            {"maxPosy", StringPrintf("%-8.3f", hi.y)},
            {"maxPosz", StringPrintf("%-8.3f", hi.z)},
            {"minPosx", StringPrintf("%-8.3f ", lo.x)},
            {"minPosy", StringPrintf("%-8.3f ", lo.y)},
            {"minPosz", StringPrintf("%-8.3f ", lo.z)},
            {"Sizex", StringPrintf("%-8.3f", hi.x - lo.x)},
            {"Sizey", StringPrintf("%-8.3f", hi.y - lo.y)},
            {"Sizez", StringPrintf("%-8.3f", hi.z - lo.z)},
            {"volume", MeasureText(model->m_dVolume, 1000.0, " cm3", 1e9, " m3")},
            {"area", MeasureText(model->m_dArea, 100.0, " cm2", 1e6, " m2")},
            {"facetNum", StringPrintf("%d", model->m_nFacetNum)},
            {"vetexNum", StringPrintf("%d", model->m_nVertexNum)},
            {"unit", model->m_nUnit == 2 ? "inch" : "mm"},
            {"modelcolor",
             StringPrintf("%d,%d,%d", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF)},
        };
        script = "SYNC.modelInfo({";
        bool first = true;
        for (const auto& [key, value] : entries) {
            if (!first) script += ",";
            first = false;
            script += JsStringLiteral(std::string(key)) + ":" + JsStringLiteral(value);
        }
        script += "});";
    }
    RunJSScript(kMainPage, script);
}

int ModelController::GetModelInfoText(Model* model, std::wstring& info, std::wstring& path) {
    if (model == nullptr || model->m_pTask == nullptr) return 0;
    const TaskInfo& task = model->m_pTask->m_TaskInfo;
    path = StringToWString(UrlEncodeW(model->m_strFileName));

    const std::wstring user = StringToWString(UserNameText(task.m_UserName));
    std::wstring types;
    for (std::int32_t code : task.m_PrinterModels) {
        std::string display;
        CPrintConfig::instance()->GetModelDisplayNameOfType(code, display);
        if (!types.empty()) types += L" / ";
        types += StringToWString(display);
    }
    const std::wstring diameter = WStringPrintf("%-8.2f mm", task.m_fNozzleDiameter);
    const std::wstring thickness = WStringPrintf("%-8.2f mm", task.m_fLayerThick);
    const float* b = task.m_fBounds;
    const std::wstring size =
        WStringPrintf("%-8.2f X %-8.2f X %-8.2f (mm)", b[1] - b[0], b[3] - b[2], b[5] - b[4]);
    const std::string material =
        task.m_Materials.empty() ? std::string() : WholeCharacters(task.m_Materials.front().GetName());
    const float weight = std::accumulate(task.m_MaterialAmounts.begin(), task.m_MaterialAmounts.end(), 0.0f);
    const int seconds = static_cast<int>(task.m_fPrintTime);
    const std::wstring materialText =
        WStringPrintf(" %s ( %.1f g,  %2dh %2dm )", material.c_str(), weight,
                      static_cast<int>(task.m_fPrintTime / 3600.0f), seconds % 3600 / 60);

    const wchar_t* const labels[7] = {L"TSKFileName: ", L"TSKUserName: ", L"TSKTypeName: ", L"TSKDIAMTER: ",
                                      L"TSKTHICK: ",    L"TSKSIZE: ",     L"TSKMATERIAL: "};
    const std::wstring values[6] = {user, types, diameter, thickness, size, materialText};
    info = GetGraphicText(labels[0]) + L"|FAKE NAME";
    for (int i = 0; i < 6; ++i) info += L"|" + GetGraphicText(labels[i + 1]) + L"|" + values[i];
    return 1;
}

void ModelController::ShowModelInfo(int id) {
    std::wstring info, path;
    bool found = false;
    ForEachModel([&](Model* model) {
        if (static_cast<int>(model->m_nId) == id && GetModelInfoText(model, info, path) == 1) found = true;
    });
    if (found) RunJSFunc(kMainPage, std::wstring(L"Popup.showModelInfo"), info, path, L"5");
}
