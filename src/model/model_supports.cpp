// The support preview of a model: choosing, enabling, showing and listing the support
// items that BuildSupportViewData made. Each item shows either its marked region or its
// support mesh; a disabled item never shows its support mesh.
//
// Render part flags used: m_visible, m_highlighted, m_useKindColour (the enabled look:
// drawn grey when clear) and m_tinted (marks a support part).

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "common/text_conversions.h"
#include "geometry/feature_surface.h"
#include "geometry/vertex_record.h"
#include "model/model.h"

namespace {

// Last sort of a support list, shared by every model (the page keeps one sort state).
std::atomic<int> LastSupportSortColumn{1};
std::atomic<bool> LastSupportSortAscending{true};

void SetVisible(DataModel* part, bool visible) {
    if (part != nullptr) part->m_visible = visible;
}

void SetEnabledLook(DataModel* part, bool enabled) {
    if (part != nullptr) part->m_useKindColour = enabled;
}

// Mesh shown and region hidden, or the other way round.
void ShowMeshOrRegion(SupportItem& item, bool mesh) {
    SetVisible(item.meshView, mesh);
    SetVisible(item.regionView, !mesh);
}

void HideBoth(SupportItem& item) {
    SetVisible(item.meshView, false);
    SetVisible(item.regionView, false);
}

DataModel* CurrentPart(const SupportItem& item) {
    return item.showMesh ? item.meshView : item.regionView;
}

}  // namespace

bool SupportItemEnabled(const SupportItem& item) {
    if (item.surface != nullptr) return (item.surface->m_nState & kSurfaceEnabled) != 0;
    if (item.edge != nullptr) return (item.edge->m_nFlags & kFeatureEdgeEnabled) != 0;
    return false;
}

namespace {

// The chosen list and the other one. Rows are the items in key order: the page's index is
// the 0-based position, its row number the position + 1. For a mesh model the keys of each
// list are contiguous, so this is its key (surface list) or its key minus the number of
// surface items (edge list); a group's keys have gaps, where only positions work.
struct SupportLists {
    SupportItemMap& chosen;
    SupportItemMap& other;
};

SupportLists Lists(Model& m, bool surfaceList) {
    if (surfaceList) return {m.m_surfaceSupports, m.m_edgeSupports};
    return {m.m_edgeSupports, m.m_surfaceSupports};
}

// Key of the row at 0-based position `index`; -1 when there is none.
int KeyAt(const SupportItemMap& map, int index) {
    if (index < 0 || index >= static_cast<int>(map.size())) return -1;
    return std::next(map.begin(), index)->first;
}

SupportItem* FindItem(Model& m, int index, bool surfaceList) {
    SupportItemMap& map = Lists(m, surfaceList).chosen;
    const int key = KeyAt(map, index);
    return key < 0 ? nullptr : map.at(key);
}

template <class Fn>
void ForEachItem(SupportItemMap& map, Fn fn) {
    for (auto& entry : map) {
        if (entry.second != nullptr) fn(*entry.second);
    }
}

// Every item of the other list hidden, showing its mesh or region next time as `showMesh`.
void HideOtherList(SupportItemMap& other, bool showMesh) {
    ForEachItem(other, [showMesh](SupportItem& item) {
        HideBoth(item);
        item.showMesh = showMesh;
    });
}

}  // namespace

void CopySupportItems(const SupportItemMap& from, SupportItemMap& target, int offset) {
    for (const auto& [key, item] : from) {
        item->id = key + offset;
        target[key + offset] = item;
    }
}

void Model::DestroySupportItems() {
    for (SupportItemMap* map : {&m_surfaceSupports, &m_edgeSupports}) {
        for (auto& entry : *map) delete entry.second;
        map->clear();
    }
}

void Model::DeleteSupports() {
    ClearSupportSurfaces();
    ClearSupportMeshes();
    ClearSupportEdges();
    DestroySupportItems();
}

void Model::ChooseSupport(int index, bool surfaceList) {
    SupportLists lists = Lists(*this, surfaceList);
    const int key = KeyAt(lists.chosen, index);
    for (auto& [itemKey, item] : lists.chosen) {
        if (item == nullptr) continue;
        DataModel* part = CurrentPart(*item);
        if (itemKey == key) {
            if (part != nullptr) part->m_highlighted = 1, part->m_visible = 1, part->m_useKindColour = 1;
            continue;
        }
        const bool enabled = SupportItemEnabled(*item);
        if (part != nullptr) part->m_highlighted = 0;
        SetEnabledLook(part, enabled);
        if (enabled && item->showMesh) {
            SetVisible(item->meshView, item->shown);
        } else {
            if (item->showMesh) SetVisible(item->meshView, false);
            SetVisible(item->regionView, item->shown);
        }
    }
}

void Model::EnableSupport(int index, bool enable, bool surfaceList) {
    SupportItem* item = FindItem(*this, index, surfaceList);
    if (item == nullptr) return;
    if (item->surface != nullptr) {
        if (enable)
            item->surface->m_nState |= kSurfaceEnabled;
        else
            item->surface->m_nState &= ~kSurfaceEnabled;
    } else if (item->edge != nullptr) {
        if (enable)
            item->edge->m_nFlags |= kFeatureEdgeEnabled;
        else
            item->edge->m_nFlags &= ~kFeatureEdgeEnabled;
    }
    item->switchedOff = enable ? 0 : 1;
    if (!enable) ShowMeshOrRegion(*item, false);
    SetEnabledLook(item->meshView, enable);
    SetEnabledLook(item->regionView, enable);
}

void Model::SetSupportVisible(int index, bool visible, bool surfaceList) {
    SupportItem* item = FindItem(*this, index, surfaceList);
    if (item == nullptr) return;
    SetVisible(CurrentPart(*item), visible);
    item->shown = visible;
}

void Model::RenderSupports(bool showMesh, bool surfaceList, bool display) {
    SupportLists lists = Lists(*this, surfaceList);
    ForEachItem(lists.chosen, [&](SupportItem& item) {
        if (!display || !item.shown)
            HideBoth(item);
        else
            ShowMeshOrRegion(item, showMesh && SupportItemEnabled(item));
        item.showMesh = showMesh;
    });
    if (display) ForEachItem(lists.other, HideBoth);
}

void Model::SwitchSupportList(bool surfaceList, bool showMesh) {
    SupportLists lists = Lists(*this, surfaceList);
    ForEachItem(lists.chosen, [showMesh](SupportItem& item) {
        const bool enabled = item.meshView != nullptr && item.meshView->m_useKindColour;
        if (enabled && showMesh) {
            SetVisible(item.meshView, item.shown);
        } else {
            if (showMesh) SetVisible(item.meshView, false);
            SetVisible(item.regionView, item.shown);
        }
        item.showMesh = showMesh;
    });
    HideOtherList(lists.other, showMesh);
}

void Model::HideAllSupports() {
    for (SupportItemMap* map : {&m_surfaceSupports, &m_edgeSupports}) {
        ForEachItem(*map, [](SupportItem& item) {
            HideBoth(item);
            item.shown = 0;
        });
    }
}

void Model::ApplySupportDisplay() {
    for (SupportItemMap* map : {&m_surfaceSupports, &m_edgeSupports}) {
        ForEachItem(*map, [this](SupportItem& item) {
            if (!SupportItemEnabled(item)) {
                HideBoth(item);
                item.shown = 0;
            } else {
                ShowMeshOrRegion(item, m_bIsRenderSTL != 0);
            }
        });
    }
}

void Model::ShowSupports(bool show) {
    ForEachItem(m_bIsSurface ? m_surfaceSupports : m_edgeSupports, [show](SupportItem& item) {
        if (show && item.shown)
            ShowMeshOrRegion(item, SupportItemEnabled(item));
        else
            HideBoth(item);
    });
}

void Model::RenderAllSupports(bool show, bool showMesh, bool surfaceList) {
    SupportLists lists = Lists(*this, surfaceList);
    ForEachItem(lists.chosen, [show, showMesh](SupportItem& item) {
        if (show)
            ShowMeshOrRegion(item, showMesh && SupportItemEnabled(item));
        else
            HideBoth(item);
        item.showMesh = showMesh;
        item.shown = show;
    });
    HideOtherList(lists.other, showMesh);
}

void Model::FilterSupportsByArea(float area) {
    FilterSupportSurfaces(area);
    for (SupportItemMap* map : {&m_surfaceSupports, &m_edgeSupports}) {
        ForEachItem(*map, [](SupportItem& item) {
            // The filter enables every surface it keeps; one switched off by hand stays off.
            if (item.switchedOff && item.surface != nullptr) item.surface->m_nState &= ~kSurfaceEnabled;
            const bool enabled = SupportItemEnabled(item);
            SetEnabledLook(item.meshView, enabled);
            SetEnabledLook(item.regionView, enabled);
        });
    }
}

namespace {

std::wstring SupportRow(const SupportItem& item, int row, bool surfaceList) {
    return IntToWString(row) + L"," + FloatToWString(surfaceList ? item.area : item.length) + L"," +
           FloatToWString(item.lowestZ) + L"," + BoolToWString(SupportItemEnabled(item)) + L"," +
           BoolToWString(item.shown != 0);
}

// The value an item sorts by in `column`; the key for columns that do not apply.
float SortValue(const SupportItem& item, int key, int column, bool surfaceList) {
    if (column == 3) return item.lowestZ;
    if (surfaceList && column == 2) return item.area;
    if (!surfaceList && column == 4) return item.length;
    return static_cast<float>(key);
}

}  // namespace

void Model::GetSupportList(std::vector<std::wstring>& rows, bool surfaceList) {
    SupportLists lists = Lists(*this, surfaceList);
    rows.assign(lists.chosen.size(), std::wstring());
    int r = 0;
    for (const auto& [key, item] : lists.chosen) {
        if (item != nullptr) rows[r] = SupportRow(*item, r + 1, surfaceList);
        ++r;
    }
}

void Model::GetSupportListSorted(int column, bool surfaceList, bool ascending,
                                 std::vector<std::wstring>& rows) {
    SupportLists lists = Lists(*this, surfaceList);
    const int lastColumn = LastSupportSortColumn.load();
    const bool lastAscending = LastSupportSortAscending.load();
    struct Entry {
        float value;
        int row;
        const SupportItem* item;
    };
    std::vector<Entry> order;
    int row = 0;
    for (const auto& [key, item] : lists.chosen) {
        ++row;
        if (item == nullptr) continue;
        float value;
        if (column == 5) {
            value = SortValue(*item, key, lastColumn, surfaceList);
            const bool enabled = SupportItemEnabled(*item);
            if (enabled != lastAscending) value += 1000000.0f;
        } else {
            value = SortValue(*item, key, column, surfaceList);
        }
        order.push_back({value, row, item});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Entry& a, const Entry& b) { return a.value < b.value; });
    rows.clear();
    for (const Entry& e : order) rows.push_back(SupportRow(*e.item, e.row, surfaceList));
    if (!ascending) std::reverse(rows.begin(), rows.end());
    if (column != 5) {
        LastSupportSortColumn.store(column);
        LastSupportSortAscending.store(ascending);
    } else if (!lastAscending) {
        std::reverse(rows.begin(), rows.end());
    }
}

int Model::FindSupportId(const DataModel* part) const {
    if (part == nullptr) return 0;
    for (const SupportItemMap* map : {&m_surfaceSupports, &m_edgeSupports}) {
        int row = 0;
        for (const auto& [key, item] : *map) {
            ++row;
            if (item != nullptr && (item->meshView == part || item->regionView == part)) return row;
        }
    }
    return 0;
}
