/*
 * Holds what models have in common: identity, names, render data, the toolpath preview and the
 * export of a sliced model as a task. ExportTask replaces the model's task plan, and
 * CreatePathViewData later turns that plan into line records on the first render part, grouping
 * layers by the upper half of their flags. Records are built without a lock and appended under the
 * part's mutex, while clearing the old preview runs on the main queue. The segment functions are
 * separate helpers that write corner points for a path segment into a buffer the caller provides.
 */
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/encoding.h"
#include "common/file_name_text.h"
#include "common/file_operations.h"
#include "common/local_config.h"
#include "common/text_conversions.h"
#include "model/printer_values.h"
#include "platform/main_queue.h"
#include "toolpath/path_plan.h"
#include "toolpath/printer_info.h"
#include "toolpath/task_export.h"

// Read anew for each line record, so a change takes effect in records built afterwards; existing
// ones keep their look until the preview is rebuilt.
std::atomic<int> RenderLayerMode{kInitialRenderLayerMode};

namespace {

std::atomic<std::uint32_t> ModelIdCounter{0};

// Longer than 20 characters: the first 8, "...." and the last 8.
std::wstring ShortenPart(const std::wstring& text) {
    if (text.size() <= 20) return text;
    return text.substr(0, 8) + L"...." + text.substr(text.size() - 8);
}

}  // namespace

// Gives 0 as long as no model has been created.
std::uint32_t LastModelId() {
    return ModelIdCounter.load();
}

Model::Model() {
    // fetch_add returns the old value, so the first model gets 1. Being atomic, it gives different
    // ids to models created on different threads.
    m_nId = ModelIdCounter.fetch_add(1) + 1;
    m_viewData = new ViewData();
    m_viewData->m_id = static_cast<int>(m_nId);
}

Model::~Model() {
    delete m_viewData;
    m_viewData = nullptr;
    m_nVertexNum = m_nFacetNum = 0;
    m_nId = 0;
    ChangeKind = 0;
    // Items still in the maps belong to this model. Items handed to a group are not deleted here,
    // provided the maps were cleared after the hand-over.
    for (auto& entry : m_surfaceSupports) delete entry.second;
    for (auto& entry : m_edgeSupports) delete entry.second;
    m_surfaceSupports.clear();
    m_edgeSupports.clear();
    delete m_pTask;
    m_pTask = nullptr;
}

void Model::Notify() {
    for (Obersever* observer : m_observers) observer->Update(this);
}

// The drive always comes back empty. The dot is looked for in the name alone, so one in a folder
// name does not count: "/a.b/part.v2.zq3" gives "/a.b/", "part.v2" and ".zq3". The slash stays
// with the folder and the dot with the extension, so the pieces joined give the path again.
void Model::SplitModelPath(const std::wstring& path, std::wstring& drive, std::wstring& folder,
                           std::wstring& stem, std::wstring& extension) {
    drive.clear();
    const size_t slash = path.rfind(L'/');
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    folder = path.substr(0, nameStart);
    const std::wstring name = path.substr(nameStart);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) {
        stem = name;
        extension.clear();
    } else {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
}

// Also changes m_strFileName itself when it has no extension, so the stored name and the shown
// names agree.
void Model::BuildDisplayNames() {
    std::wstring drive, folder, stem, extension;
    SplitModelPath(m_strFileName, drive, folder, stem, extension);
    if (extension.empty()) {
        extension = L".zq3";
        m_strFileName += L".zq3";
    }
    folder = ShortenPart(folder);
    stem = ShortenPart(stem);
    // Shown to the user: a name that is not UTF-8 shows its stray bytes replaced.
    m_strShortName = DisplayText(stem + extension);
    m_strDisplayPath = DisplayText(folder + stem + extension);
    // Folder and stem are at most 20 characters each by now. With ".zq3" that can make 44, which
    // is cut to 30 + 4 + 8 = 42.
    if (m_strDisplayPath.size() > 40)
        m_strDisplayPath =
            m_strDisplayPath.substr(0, 30) + L"...." + m_strDisplayPath.substr(m_strDisplayPath.size() - 8);
}

void Model::IdentityViewDataMatrices() {
    SetIdentityMatrix(m_viewData->m_matrix);
    for (DataModel* part : m_viewData->m_dataModels)
        if (part != nullptr) SetIdentityMatrix(part->m_matrix);
}

// This and the helpers below act on the first render part alone and do nothing when there is none.
// Buffers and records are dropped by separate calls, so clearing a preview completely takes both.
void Model::DeletePreviewBuffers() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->DeleteGroup1Buffers();
}
void Model::DeleteGroup2Buffers() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->DeleteGroup2Buffers();
}
void Model::DeleteGroup3Buffers() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->DeleteGroup3Buffers();
}
void Model::DeleteGroup4Buffers() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->DeleteGroup4Buffers();
}
void Model::DeletePathPreviewBuffers() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->DeleteLayerPreviewBuffers();
}
void Model::ClearPreviewRecords() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->ClearGroup1();
}
void Model::ClearGroup2Records() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->ClearGroup2();
}
void Model::ClearGroup3Records() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->ClearGroup3();
}
void Model::ClearGroup4Records() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->ClearGroup4();
}
void Model::ClearPathPreviewRecords() {
    if (DataModel* r = m_viewData->FirstDataModel()) r->ClearLayerPreview();
}

namespace {

struct SegmentFrame {
    float ax, ay, az;  // a
    float dx, dy, dz;  // b - a
    float px, py, pz;  // (d.y, -d.x, d.z) / |d|
};

// a and b must differ: with a length of 0 the divisions yield no usable direction. For a level
// segment p is the unit vector across it, so from (0,0,0) to (10,0,0) it is (0,-1,0).
SegmentFrame MakeFrame(const CPoint3D& a, const CPoint3D& b) {
    SegmentFrame f;
    f.ax = static_cast<float>(a.x), f.ay = static_cast<float>(a.y), f.az = static_cast<float>(a.z);
    f.dx = static_cast<float>(b.x) - f.ax;
    f.dy = static_cast<float>(b.y) - f.ay;
    f.dz = static_cast<float>(b.z) - f.az;
    const float length = std::sqrt(f.dx * f.dx + f.dy * f.dy + f.dz * f.dz);
    f.px = f.dy / length, f.py = -f.dx / length, f.pz = f.dz / length;
    return f;
}

// a + s p + (0, 0, lift), plus d when `moved`.
void PutPoint(float*& out, const SegmentFrame& f, float s, float lift, bool moved) {
    const float m = moved ? 1.0f : 0.0f;
    *out++ = f.ax + s * f.px + m * f.dx;
    *out++ = f.ay + s * f.py + m * f.dy;
    *out++ = f.az + s * f.pz + lift + m * f.dz;
}

}  // namespace

// Writes 4 points, 12 floats, without moving the caller's pointer. From (0,0,0) to (10,0,0) with w
// = 2 they are (0,-1,0), (0,1,0), (10,-1,0), (10,1,0).
void Model::SegmentQuad(const CPoint3D& a, const CPoint3D& b, float /*h*/, float w, float** out) {
    const SegmentFrame f = MakeFrame(a, b);
    float* o = *out;
    PutPoint(o, f, w / 2, 0.0f, false);
    PutPoint(o, f, -w / 2, 0.0f, false);
    PutPoint(o, f, w / 2, 0.0f, true);
    PutPoint(o, f, -w / 2, 0.0f, true);
}

// Writes 8 points, 24 floats: a ring of side, top, side, bottom at a, then the same ring at b. The
// caller's pointer stays where it was.
void Model::SegmentDiamond(const CPoint3D& a, const CPoint3D& b, float h, float w, float** out) {
    const SegmentFrame f = MakeFrame(a, b);
    float* o = *out;
    for (int moved = 0; moved < 2; ++moved) {
        PutPoint(o, f, w / 2, 0.0f, moved);
        PutPoint(o, f, 0.0f, h / 2, moved);
        PutPoint(o, f, -w / 2, 0.0f, moved);
        PutPoint(o, f, 0.0f, -h / 2, moved);
    }
}

void Model::SegmentPrism(const CPoint3D& a, const CPoint3D& b, float h, float w, float** out) {
    const SegmentFrame f = MakeFrame(a, b);
    // For w = 4 and h = 2, r1 is 1.5 and r2 is 1, so the ring runs through (1.5, 0.5), (1, 1),
    // (-1, 1), (-1.5, 0.5) and back along the underside. With h greater than w, r2 turns negative
    // and the top and bottom edges change direction. Two rings of 8 points need 48 floats.
    const float r1 = w / 2 - h / 4, r2 = (w - h) / 2;
    const float s[8] = {r1, r2, -r2, -r1, -r1, -r2, r2, r1};
    const float lift[8] = {h / 4, h / 2, h / 2, h / 4, -h / 4, -h / 2, -h / 2, -h / 4};
    float* o = *out;
    for (int moved = 0; moved < 2; ++moved)
        for (int i = 0; i < 8; ++i) PutPoint(o, f, s[i], lift[i], moved);
}

namespace {

// Layers drawn as one record. The path pointers are borrowed from the task, which must stay
// unchanged until the record is built.
struct PathGroup {
    std::vector<const TaskPath*> paths;
    std::int32_t flags = 0;
    float height = 0.0f;
};

constexpr bool IsClosedContour(const TaskPath& path) {
    return (path.m_nKind & 0x3) != 0;
}
constexpr bool Marked(const TaskPoint& point) {
    return (point.nFlag & 0x2) != 0;
}

void PathColour(const TaskPath& path, std::uint8_t rgb[3]) {
    LayerPreviewPathColour(path.m_nKind, rgb);
}

// One line record for a group, or false when its paths hold no point.
bool BuildLayerRecord(const PathGroup& group, bool outlineMode, LineRecord& record) {
    size_t points = 0;
    for (const TaskPath* path : group.paths) points += path->m_Points.size();
    if (points == 0) return false;
    record.lineWidth = 1.0f;
    record.flags = group.flags;
    auto addVertex = [&](const TaskPoint& p, const std::uint8_t rgb[3]) {
        // Positions take three floats per vertex, so size / 3 - 1 is the index of the vertex just
        // added.
        record.vertices.insert(record.vertices.end(), {p.x, p.y, group.height});
        record.colours.insert(record.colours.end(), {rgb[0], rgb[1], rgb[2]});
        return static_cast<std::uint32_t>(record.vertices.size() / 3 - 1);
    };
    auto addSegment = [&](std::uint32_t from, std::uint32_t to) {
        record.indices.insert(record.indices.end(), {from, to});
    };
    static constexpr std::uint8_t kMarkedColour[3] = {79, 211, 30};
    for (const TaskPath* path : group.paths) {
        const std::vector<TaskPoint>& pts = path->m_Points;
        if (pts.empty()) continue;
        std::uint8_t colour[3];
        PathColour(*path, colour);
        const bool closed = IsClosedContour(*path);
        // The two ends of the closing line. Without marked points they are the first and the last
        // point.
        size_t start = 0, end = pts.size() - 1;
        std::uint32_t previous = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const std::uint32_t current = addVertex(pts[i], Marked(pts[i]) ? kMarkedColour : colour);
            if (i > 0) {
                const bool changed = Marked(pts[i - 1]) != Marked(pts[i]);
                // A segment to be hidden is drawn from a vertex to itself, so a path of n points
                // adds n - 1 segments whatever is hidden. Outline mode hides open paths entirely
                // and, in closed ones, whatever touches a marked point; the other mode hides just
                // the steps between marked and unmarked points of closed paths.
                bool collapse;
                if (outlineMode)
                    collapse = !closed || Marked(pts[i]) || changed;
                else
                    collapse = closed && changed;
                addSegment(previous, collapse ? previous : current);
                // Narrows the closing line to a run of unmarked points. With points 0 and 5 of six
                // marked, point 1 sets both ends to 1 and point 5 moves the end to 4, so the line
                // joins 1 and 4.
                if (closed && changed) {
                    if (Marked(pts[i]))
                        end = i - 1;
                    else
                        start = end = i;
                }
            }
            previous = current;
        }
        if (closed) {
            // Colours belong to vertices, so the end points are added again in the closing colour
            // instead of reusing those of the path.
            const std::uint32_t s = addVertex(pts[start], kLayerPreviewClosingColour);
            const std::uint32_t e = addVertex(pts[end], kLayerPreviewClosingColour);
            addSegment(s, e);
        }
    }
    record.segmentCount = static_cast<int>(record.indices.size() / 2);
    return true;
}

}  // namespace

void LayerPreviewPathColour(std::int32_t kind, std::uint8_t rgb[3]) {
    // By the kind's lowest of its four low bits.
    static constexpr std::uint8_t kColours[5][3] = {
        {30, 120, 242}, {56, 145, 191}, {79, 211, 30}, {224, 209, 25}, {30, 120, 242}};
    // Row 4 is used when none of the four bits is set. Kind 6 has bits 1 and 2 set, so the search
    // stops at row 1.
    int row = 4;
    for (int bit = 0; bit < 4; ++bit)
        if (kind & (1 << bit)) {
            row = bit;
            break;
        }
    for (int c = 0; c < 3; ++c) rgb[c] = kColours[row][c];
}

void Model::AddPathLayerRecord(DataModel* r, const std::vector<const TaskPath*>& paths, std::int32_t flags,
                               float height) {
    PathGroup group{paths, flags, height};
    LineRecord record;
    if (!BuildLayerRecord(group, RenderLayerMode.load(std::memory_order_relaxed) == kRenderLayerOutline,
                          record))
        return;
    // Taken only after the record is complete, which keeps the locked part short. Each record gets
    // a buffer entry in the same step, so the two lists stay aligned by index.
    std::lock_guard<std::mutex> lock(r->m_mutex);
    r->m_lineRecords.push_back(std::move(record));
    r->m_lineBuffers.emplace_back();
}

// Only neighbouring layers with the same key are joined. Flags 0x00010002 and 0x00010004 share key
// 1 and give one record with flags 0x00010006, drawn at the height of the later layer.
void Model::AddTaskPathRecords(DataModel* r, CPathPlan& task) {
    std::int32_t key = -1;
    PathGroup group;
    for (const auto& layer : task.m_Layers) {
        const std::int32_t layerKey = layer->m_nFlags >> 16;
        if (layerKey != key) {
            // On the first change of key the group is still empty, and an empty group adds no
            // record.
            AddPathLayerRecord(r, group.paths, group.flags, group.height);
            group = PathGroup{};
            key = layerKey;
        }
        if (const TaskPathList* paths = layer->GetPaths())
            for (const TaskPath& path : *paths) group.paths.push_back(&path);
        group.flags |= layer->m_nFlags;
        group.height = layer->m_fHeight;
    }
    // The loop writes a group only when the next key appears, so the last one is written here.
    AddPathLayerRecord(r, group.paths, group.flags, group.height);
}

void Model::CreatePathViewData() {
    DataModel* r = m_viewData->FirstDataModel();
    if (r == nullptr) return;
    // Runs before the task is checked, so an old preview disappears even when there is nothing new
    // to show.
    platform::MainQueue::RunSync([r] {
        r->ClearLayerPreview();
        r->DeleteLayerPreviewBuffers();
    });
    if (m_pTask == nullptr || m_pTask->m_Layers.empty()) return;
    AddTaskPathRecords(r, *m_pTask);
    // Locked only now because AddPathLayerRecord locks the same mutex for each record, and a
    // std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(r->m_mutex);
    r->m_previewCount = static_cast<int>(r->m_lineRecords.size());
}

// The length is in bytes. The field is zeroed first, so a short or empty text is padded with
// zeros, but a text that fills the field has no terminator. In 8 bytes, a text of 6 units keeps
// its first 4. Each unit is stored low byte first.
void PutUtf16Field(const std::string& utf8, std::uint8_t* destination, int length) {
    std::memset(destination, 0, static_cast<std::size_t>(length));
    const unsigned units = Utf8ToUtf16(utf8.c_str(), nullptr);
    if (units == 0) return;
    std::vector<std::uint16_t> text(units + 1);
    Utf8ToUtf16(utf8.c_str(), text.data());
    unsigned fit = std::min<unsigned>(units, static_cast<unsigned>(length / 2));
    // A name cut by the field's end loses a whole character, never half of a pair.
    if (fit > 0 && fit < units && text[fit - 1] >= 0xD800 && text[fit - 1] <= 0xDBFF) --fit;
    for (unsigned i = 0; i < fit; ++i) {
        destination[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        destination[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

// The field is cut at its end, so an overlong stem costs the name its extension.
void Model::MakeTaskName(std::uint8_t* destination, int length) {
    std::wstring stem, extension;
    SplitFileName(m_strFileName, stem, extension);
    PutUtf16Field(WStringToString(stem + L".tsk"), destination, length);
}

int Model::ExportTask(const std::uint8_t* userName) {
    // The print settings are bound by the print-parameter store before a slice; without
    // them there is nothing to export with.
    if (m_pPrinterInfo == nullptr || m_pMaterial == nullptr || m_pPrintSet == nullptr) return -1;
    // Reached only with the settings bound, so the early return leaves the previous task in place.
    // From here on the old plan is gone, even if the export fails.
    delete m_pTask;
    m_pTask = new CPathPlan;
    // Has to precede the export, so that the start point and the raft speed match the model's
    // present box and settings.
    ComputeTaskStart();
    std::uint8_t taskName[kTaskNameSize];
    MakeTaskName(taskName, sizeof taskName);
    const int result =
        PrintModelToTask_V2(*m_pPrinterInfo, m_nMaterialCount, *m_pMaterial, *m_pPrintSet, m_printOptions,
                            static_cast<ExportProgress*>(m_pJobBuffer), nullptr, taskName, userName, m_pTask);
    if (result == kExportDone) return 1;
    return result == kExportNothingSliced ? kExportNothingSliced : -1;
}

void Model::ComputeTaskStart() {
    const double x = LayerStartX, y = LayerStartY;
    switch (LayerStartMode) {
        case 0:
            LayerStartPoint.x = x, LayerStartPoint.y = y;
            break;
        case 1:
            // The offset is added to the centre of the box: with LayerStartX 5 and a box from 20
            // to 60 in x, the start is at 45.
            LayerStartPoint.x = x + (m_boundBox.m_ptMin.x + m_boundBox.m_ptMax.x) / 2;
            LayerStartPoint.y = y + (m_boundBox.m_ptMin.y + m_boundBox.m_ptMax.y) / 2;
            break;
        case 2:
            LayerStartPoint.x = x + m_boundBox.m_ptMin.x;
            LayerStartPoint.y = y + m_boundBox.m_ptMin.y;
            break;
        case 3: {
            // The status poll may replace the record meanwhile: work on a copy.
            const PrinterInfo info = PrinterValuesInUse().PrinterInfoCopy();
            LayerStartPoint.x = x + (info.m_dPlateXMin + info.m_dPlateXMax) / 2;
            LayerStartPoint.y = y + (info.m_dPlateYMin + info.m_dPlateYMax) / 2;
            break;
        }
        default:
            // An unknown mode ignores the x and y offsets; z is still set below, as in the other
            // modes.
            LayerStartPoint.x = LayerStartPoint.y = -1e10;
    }
    LayerStartPoint.z = LayerStartZ;
    // Turns a percentage into a factor, 50 into 0.5. At 0 or below, and from 100 up, the factor
    // keeps the value it had.
    if (NoRaftSpeedScale > 0 && NoRaftSpeedScale < 100) FirstRaftLayerSpeedScale = NoRaftSpeedScale * 0.01;
}
