/*
 * Holds a model as a triangle mesh or as a print task and carries it between files, measures and
 * render data. Mesh files come in through a reader chosen by file type or through the shared host
 * file reader, and are then measured, prepared and bounded; a task file becomes a path plan.
 * Transforms rewrite the vertices or the plan's layers and fall back on the view matrix when the
 * caller passes none. Mesh render data is a separate copy that has to be rebuilt after the mesh
 * changes. Facet marks are shared scratch space, which the methods here set back to zero after
 * use.
 */
#include "model/t_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "common/encoding.h"
#include "common/local_config.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "geometry/mesh_file_io.h"
#include "geometry/stl_file.h"
#include "model/printer_values.h"
#include "model/readers/mesh_file_reader.h"
#include "model/readers/reader_factory.h"
#include "platform/zq_assert.h"
#include "toolpath/model_services.h"
#include "toolpath/path_plan.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_model.h"

namespace {

constexpr double kSceneVertexTolerance = 1e-6;
constexpr int kSceneSupportLayers = 3;
constexpr int kColourHeaderLength = 4096;
constexpr char kStlExportHeader[] = "generate by Vornhelm, Halden";
// cos 15 degrees: facets further off the vertex normal get their own render vertex.
constexpr float kSmoothLimit = 0.9659258f;

float RoundToFloat(double value) {
    return static_cast<float>(value);
}

void WidenMatrix(const float in[16], double out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = in[i];
}

// The given matrix, or the render data's model matrix widened when there is none.
void MatrixOrModelMatrix(const double* matrix, const float modelMatrix[16], double out[16]) {
    if (matrix != nullptr)
        std::memcpy(out, matrix, 16 * sizeof(double));
    else
        WidenMatrix(modelMatrix, out);
}

// The path with the extension of its last component replaced; a last component without an
// extension leaves the path as it is.
std::wstring ReplaceExtension(const std::wstring& path, const wchar_t* extension) {
    std::wstring base, old;
    SplitFileName(path, base, old);
    if (old.empty()) return path;
    // Only the extension's own characters are cut, so the dot stays and the new extension is
    // passed without one: with "stl" split off, "part.stl" becomes "part.zq3".
    return path.substr(0, path.size() - old.size()) + extension;
}

// Visits surface by surface, each in index order. FillIndexed and FillFlat number facets by this
// order, so fn must not add, remove or move facets during the walk.
template <class Fn>
void ForEachMeshFacet(CSTLModel& mesh, Fn fn) {
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        CFeatureSurface* surface = mesh.m_Surfaces[s];
        for (int i = 0; i < surface->GetSize(); ++i) fn((*surface)[i]);
    }
}

// Pre-order walk of the vertex tree: a node, its higher subtree, then its lower one.
template <class Fn>
void WalkVerticesHigherFirst(const CVertexTree& tree, Fn fn) {
    // Each step pops one node and pushes at most two, so the stack grows by no more than one entry
    // per tree level and the maximum depth is enough room. The lower child is pushed first so that
    // the higher one is popped first.
    tagVertexNode* stack[kVertexTreeMaxDepth];
    int top = 0;
    if (tree.m_pRoot != nullptr) stack[top++] = tree.m_pRoot;
    while (top > 0) {
        tagVertexNode* node = stack[--top];
        if (node->m_nLower != 0) stack[top++] = tree.Lower(node);
        if (node->m_nHigher != 0) stack[top++] = tree.Higher(node);
        fn(node);
    }
}

float Dot(const vec3f& a, const vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The facet normals around v weighted by their corner angles at v, made unit length (zero
// when they cancel); facets that use v twice are left out.
vec3f SmoothedVertexNormal(const tagVertexNode* v, const vec3f& p) {
    // Weighting by angle makes the result independent of how a flat face is cut into triangles: at
    // a cube corner, a face split by its diagonal adds two 45 degree shares, the same as an
    // unsplit face adds with one of 90.
    vec3f sum(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < v->m_nFacets; ++i) {
        const CFacet* f = v->m_ppFacets[i];
        const tagVertexNode* others[2];
        int o = 0;
        for (const tagVertexNode* c : f->m_pVertex)
            if (c != v && o < 2) others[o++] = c;
        // A facet with v at two corners yields only one other vertex, so it has no angle at v.
        if (o < 2) continue;
        const vec3f e1(static_cast<float>(others[0]->x) - p.x, static_cast<float>(others[0]->y) - p.y,
                       static_cast<float>(others[0]->z) - p.z);
        const vec3f e2(static_cast<float>(others[1]->x) - p.x, static_cast<float>(others[1]->y) - p.y,
                       static_cast<float>(others[1]->z) - p.z);
        const float lengths = std::sqrt(Dot(e1, e1)) * std::sqrt(Dot(e2, e2));
        // An edge of zero length gives cosine 1, hence angle 0 and no weight. The clamp is needed
        // because rounding can push the quotient just past 1, where acos returns NaN.
        float cosine = lengths > 0.0f ? Dot(e1, e2) / lengths : 1.0f;
        cosine = std::clamp(cosine, -1.0f, 1.0f);
        const float angle = std::acos(cosine);
        sum.x += f->m_Normal.x * angle;
        sum.y += f->m_Normal.y * angle;
        sum.z += f->m_Normal.z * angle;
    }
    const float length = std::sqrt(Dot(sum, sum));
    return length > 0.0f ? vec3f(sum.x / length, sum.y / length, sum.z / length) : sum;
}

// Whether a facet of v other than its first lies further than 15 degrees off n: such a
// facet gets a render vertex of its own at v.
bool HasCreaseFacet(const tagVertexNode* v, const vec3f& n) {
    // The first facet is left out because it uses the vertex's own render vertex, whose normal
    // FillIndexed adapts to it.
    for (int i = 1; i < v->m_nFacets; ++i)
        if (Dot(v->m_ppFacets[i]->m_Normal, n) < kSmoothLimit) return true;
    return false;
}

}  // namespace

std::string MakeColourHeader(std::uint32_t colour) {
    // The buffer is zero-filled and returned whole, so the header has its full fixed length
    // whatever the text needs. The lowest byte is red: 0x0000FF gives "1.000000 0.000000
    // 0.000000".
    char text[kColourHeaderLength] = {};
    std::snprintf(text, sizeof text, "CSM5.0 TColor %f %f %f", (colour & 0xFF) / 255.0,
                  ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
    return std::string(text, sizeof text);
}

bool ParseColourHeader(const char* header, size_t length, std::uint32_t& colour) {
    // A bounded copy: the header need not hold a zero byte within its length.
    const std::string text(header, strnlen(header, std::min<size_t>(length, kColourHeaderLength)));
    const size_t at = text.find("TColor");
    if (at == std::string::npos) return false;
    float r = 0, g = 0, b = 0;
    // The %*s skips the word TColor itself; all three numbers must follow, otherwise colour is
    // left untouched.
    if (std::sscanf(text.c_str() + at, "%*s %f %f %f", &r, &g, &b) != 3) return false;
    // Rounded, not truncated: the six decimals of the writer put about half of the byte
    // values just below their product, so truncation would lose one on every save.
    auto byte = [](float v) {
        // Byte value 2 is written as 0.007843, and 0.007843 * 255 is 1.99997: rounding restores 2
        // where truncation would give 1.
        const double product = static_cast<double>(v) * 255.0;
        // The negated comparison also catches NaN, which compares false with everything, and keeps
        // lround within range. Values above 1 are wrapped by the mask, not clamped: 1.5 gives 383,
        // which becomes 127.
        if (!(std::fabs(product) < 2147483647.0)) return 0u;
        return static_cast<std::uint32_t>(std::lround(product)) & 0xFF;
    };
    colour = byte(r) | byte(g) << 8 | byte(b) << 16 | 0xFF000000u;
    return true;
}

CSTLModel* TModel::NewMesh(int supportLayers) {
    auto* mesh = new CSTLModel();
    mesh->m_VertexTree.m_dTolerance = kSceneVertexTolerance;
    mesh->m_nSupportLayers = supportLayers;
    return mesh;
}

TModel::TModel() : m_pMesh(NewMesh(kSceneSupportLayers)) {}

TModel::TModel(const TModel& source) : Model() {
    // A copied print task still gets an empty mesh, because methods such as RefreshBounds and
    // GetTransformedBoundBox dereference m_pMesh without testing it.
    if (source.m_nKind == kModelPrintTask) {
        m_pMesh = NewMesh(kSceneSupportLayers);
        m_nKind = kModelPrintTask;
        if (source.m_pTask != nullptr) {
            m_pTask = new CPathPlan();
            m_pTask->CopyFrom(*source.m_pTask);
            float lo[3], hi[3];
            CPathPlan::GetLayersBounds(m_pTask->m_Layers, lo, hi);
            m_boundBox = CBoundBox3D(CPoint3D(lo[0], lo[1], lo[2]), CPoint3D(hi[0], hi[1], hi[2]));
        }
        m_strFileName = source.m_strFileName;
        m_strDisplayPath = source.m_strDisplayPath;
        m_strShortName = source.m_strShortName;
        return;
    }
    // Only the last dot counts: "a.b.stl" becomes "a.b.zq3", and a name without a dot becomes
    // "error.zq3". The result goes into all three name fields, so the copy does not keep the
    // source's folder.
    const size_t dot = source.m_strShortName.rfind(L'.');
    const std::wstring name =
        dot == std::wstring::npos ? L"error.zq3" : source.m_strShortName.substr(0, dot) + L".zq3";
    m_pMesh = NewMesh(source.m_pMesh->m_nSupportLayers);
    m_pMesh->AppendModel(*source.m_pMesh);
    m_pMesh->m_nAnnouncedCount = source.m_pMesh->m_nAnnouncedCount;
    m_strFileName = m_strDisplayPath = m_strShortName = name;
    m_dVolume = source.m_dVolume;
    m_dArea = source.m_dArea;
    m_pMesh->PrepareSurfaces();
}

TModel::~TModel() {
    delete m_pMesh;
}

Model* TModel::Clone() {
    auto* copy = new TModel(*this);
    // A task copy already has its box from the layers; RefreshBounds would replace it with the box
    // of its empty mesh.
    if (copy->m_nKind != kModelPrintTask) {
        copy->RefreshBounds();
        copy->BackupMeasures();
    }
    return copy;
}

bool TModel::CreateReaderAndRead(const std::wstring& path, CSTLModel* mesh) {
    const ModelFileType type = GetModelFileType(path);
    if (type == kModelFileUnknown) return false;
    std::unique_ptr<IReader> reader = CreateModelFileReader(type);
    if (!reader) return false;
    const bool read = reader->Read(path, mesh);
    // A file that parses but yields no facets counts as a failed read.
    return read && mesh->GetFacetCount() > 0;
}

bool TModel::OpenFile(const std::wstring& path) {
    m_strFileName = path;
    BuildDisplayNames();
    const bool read = CreateReaderAndRead(path, m_pMesh);
    if (read) {
        // An opened mesh is read from, not added to: the tree's lookups for new corners go
        // (an insertion would build them again).
        m_pMesh->m_VertexTree.ReleaseLookups();
        MeasureMesh(true);
        m_pMesh->PrepareSurfaces();
        RefreshBounds();
        std::uint32_t colour;
        // A header without a colour is normal for other formats; the view data then keeps the
        // colours it has.
        if (ParseColourHeader(m_pMesh->m_szHeader, sizeof m_pMesh->m_szHeader, colour)) {
            m_viewData->m_colour = colour;
            m_viewData->m_baseColour = colour;
        }
    }
    // Kind and names are set even when the read failed, so the return value is the only sign of
    // failure here.
    m_nKind = kModelFromFile;
    return read;
}

void TModel::MeasureMesh(bool saved) {
    double area = 0.0;
    // Both measures are rounded to single precision before they are stored. With saved set they
    // also become the saved pair, which later calls with false leave alone.
    m_dVolume = RoundToFloat(m_pMesh->CalcVolumeAndArea(area));
    m_dArea = RoundToFloat(area);
    if (saved) {
        m_dSavedVolume = m_dVolume;
        m_dSavedArea = m_dArea;
    }
}

bool TModel::SaveToFile(std::wstring& path) {
    return WriteNativeFile(path, *m_pMesh, m_viewData->m_baseColour);
}

bool TModel::WriteNativeFile(std::wstring& path, CSTLModel& mesh, std::uint32_t colour) {
    // The caller's path is changed in place, so afterwards it names the file that was really
    // written.
    path = ReplaceExtension(path, L"zq3");
    const std::string utf8 = WStringToString(path);
    const std::string header = MakeColourHeader(colour);
    return mesh.WriteCSM(1, utf8.c_str(), 1, header.data(), kColourHeaderLength) != 0;
}

bool TModel::ReadFromHostFile(const std::wstring& path) {
    CMeshFileReader* reader = CMeshFileReader::instance();
    if (!reader->ReadModelFile(path)) {
        std::cout << "ReadFromHostFile"
                  << "() Fail to read model file !" << std::endl;
        return false;
    }
    const std::vector<CHostMeshFacet> facets = reader->m_facets;
    const std::vector<CHostMeshVertex> vertexes = reader->m_vertexes;
    WriteLogA("facets_size: ", std::to_string(facets.size()));
    WriteLogA("vertexes_size: ", std::to_string(vertexes.size()));
    m_strFileName = path;
    BuildDisplayNames();
    AddHostMeshFacets(*m_pMesh, facets, vertexes);
    reader->ClearModelInfo();
    MeasureMesh(false);
    char number[32];
    std::snprintf(number, sizeof number, "%g", m_dVolume);
    WriteLogA("model m_dVolume: ", number);
    std::snprintf(number, sizeof number, "%g", m_dArea);
    WriteLogA("model m_dArea: ", number);
    // Together with the call of MeasureMesh(false) above this has the effect of MeasureMesh(true).
    m_dSavedVolume = m_dVolume;
    m_dSavedArea = m_dArea;
    m_pMesh->PrepareSurfaces();
    RefreshBounds();
    m_nKind = kModelFromFile;
    return true;
}

bool TModel::ExportBinarySTL(std::wstring& path, CSTLModel& mesh) {
    path = ReplaceExtension(path, L"stl");
    const std::string utf8 = WStringToString(path);
    const auto file = mesh_io::OpenReplacement(utf8.c_str());
    if (!file) return false;
    mesh_io::Writer out(file->Stream());
    out.PaddedText(kStlExportHeader, 80);
    // Binary STL is an 80 byte header, a 32 bit count and 50 bytes per facet, so a cube of 12
    // facets takes 684 bytes. The count comes before the records and must equal the number of
    // facets the walk below visits.
    out.U32(static_cast<std::uint32_t>(mesh.GetFacetCount()));
    ForEachMeshFacet(mesh, [&out](const CFacet* f) { WriteBinaryFacet(out, *f, 0x2020); });
    // Commit is reached only if Finish succeeded, so a failed write is never committed over the
    // target.
    return out.Finish() && file->Commit();
}

bool TModel::LoadTaskFile(const std::wstring& path) {
    m_nKind = kModelPrintTask;
    m_strFileName = path;
    BuildDisplayNames();
    // The former task is gone even if the new file cannot be loaded; m_pTask is then null, which
    // TransformTask and GetTransformedBoundBox test for.
    delete m_pTask;
    m_pTask = new CPathPlan();
    const std::string utf8 = WStringToString(path);
    if (m_pTask->LoadTaskFile(utf8.c_str(), 0, nullptr, nullptr) == 1) {
        float lo[3], hi[3];
        CPathPlan::GetLayersBounds(m_pTask->m_Layers, lo, hi);
        m_boundBox = CBoundBox3D(CPoint3D(lo[0], lo[1], lo[2]), CPoint3D(hi[0], hi[1], hi[2]));
        m_nVertexNum = m_nFacetNum = 0;
        return true;
    }
    delete m_pTask;
    m_pTask = nullptr;
    return false;
}

void TModel::TransformTask(const float* record) {
    if (m_pTask == nullptr) return;
    float r[9];
    if (record != nullptr) {
        std::memcpy(r, record, sizeof r);
    } else {
        const float* m = m_viewData->m_matrix;
        // The matrix is column-major: elements 0, 1, 4 and 5 are its x-y part and 12 to 14 the
        // translation. The other elements are dropped, so a tilt or a z scale does not reach the
        // layers.
        const float fromMatrix[9] = {m[0], m[1], 0.0f, m[4], m[5], 0.0f, m[12], m[13], m[14]};
        std::memcpy(r, fromMatrix, sizeof r);
        // The movement now goes into the layers themselves; if the view matrix kept it, it would
        // be applied a second time on display.
        ResetViewMatrices();
    }
    CPathPlan::MoveLayers(m_pTask->m_Layers, r);
    m_pTask->UpdateBoundBox();
    CreatePathViewData();
}

void TModel::RefreshBounds() {
    // Box and counts are stored copies that follow the mesh only when this is called.
    // ApplyTransform, AdoptMesh and RepairMesh do so; ApplyMatrix and AppendModelFrom do not.
    m_boundBox = m_pMesh->m_VertexTree.GetTransformedBox(nullptr);
    m_nVertexNum = m_pMesh->m_VertexTree.m_nCount;
    m_nFacetNum = m_pMesh->GetFacetCount();
}

double TModel::ComputeArea(const double* matrix) {
    double m[16];
    MatrixOrModelMatrix(matrix, m_viewData->m_matrix, m);
    auto map = [&m](const tagVertexNode* v) {
        // Coordinates are narrowed to float before and after the matrix, and the sum is kept in
        // float too. The mesh itself is not moved, but m_dArea is overwritten with the transformed
        // area.
        const double x = RoundToFloat(v->x), y = RoundToFloat(v->y), z = RoundToFloat(v->z);
        return vec3f(RoundToFloat(m[0] * x + m[4] * y + m[8] * z + m[12]),
                     RoundToFloat(m[1] * x + m[5] * y + m[9] * z + m[13]),
                     RoundToFloat(m[2] * x + m[6] * y + m[10] * z + m[14]));
    };
    float area = 0.0f;
    ForEachMeshFacet(*m_pMesh, [&](const CFacet* f) {
        const vec3f a = map(f->m_pVertex[0]), b = map(f->m_pVertex[1]), c = map(f->m_pVertex[2]);
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        // The area is half the length of the cross product: legs of 3 and 4 along x and y give (0,
        // 0, 12) and so 6.
        const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
        area += 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
    });
    m_dArea = area;
    return m_dArea;
}

void TModel::BackupMeasures() {
    m_dSavedVolume = m_dVolume;
    m_dSavedArea = m_dArea;
}

CBoundBox3D TModel::GetTransformedBoundBox(const double* matrix) {
    double m[16];
    MatrixOrModelMatrix(matrix, m_viewData->m_matrix, m);
    // The mesh takes precedence; the task's layers count only when the mesh has no vertices. With
    // neither, the default box is returned.
    if (m_pMesh->m_VertexTree.m_nCount > 0) return m_pMesh->m_VertexTree.GetTransformedBox(m);
    CBoundBox3D box;
    if (m_pTask != nullptr) {
        float lo[3], hi[3];
        CPathPlan::GetLayersBounds(m_pTask->m_Layers, lo, hi);
        // Four of the eight corners are enough while the matrix does not mix z with x and y: they
        // cover all four x-y combinations and both heights. Under a tilt the box could come out
        // too small.
        const double corners[4][3] = {
            {lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, {lo[0], hi[1], lo[2]}, {hi[0], lo[1], hi[2]}};
        for (const auto& c : corners)
            GrowBoundBox(box, CPoint3D(m[0] * c[0] + m[4] * c[1] + m[8] * c[2] + m[12],
                                       m[1] * c[0] + m[5] * c[1] + m[9] * c[2] + m[13],
                                       m[2] * c[0] + m[6] * c[1] + m[10] * c[2] + m[14]));
    }
    return box;
}

CBoundBox3D TModel::GetBoundBox() {
    // This is the vertex tree's own box, not the stored m_boundBox.
    return m_pMesh->m_VertexTree.m_Box;
}

void TModel::ApplyTransform(const double* matrix) {
    double m[16];
    MatrixOrModelMatrix(matrix, m_viewData->m_matrix, m);
    m_pMesh->Transform(m);
    // Mirroring reverses the winding of the facets, so they are flipped to face outwards again.
    // The flag comes from the view data even when the caller passes a matrix of its own.
    if (m_viewData->m_mirrored) m_pMesh->FlipFacets();
    MeasureMesh(false);
    RefreshBounds();
}

void TModel::ApplyMatrix(const float matrix[16], const bool& flip) {
    double m[16];
    WidenMatrix(matrix, m);
    m_pMesh->Transform(m);
    MeasureMesh(false);
    if (flip) m_pMesh->FlipFacets();
}

void TModel::ResetTransform() {
    float identity[16];
    SetIdentityMatrix(identity);
    m_viewData->TransformFlagged(identity);
}

void TModel::ResetViewMatrices() {
    for (int i = 0; i < 3; ++i) {
        m_viewData->m_rotation[i] = 0.0f;
        m_viewData->m_translation[i] = 0.0f;
        m_viewData->m_scale[i] = 1.0f;
    }
    IdentityViewDataMatrices();
}

void TModel::ClearMirrorFlag() {
    m_viewData->m_mirrored = 0;
}

void TModel::FlipFacets() {
    m_pMesh->FlipFacets();
}

void TModel::AppendMeshTo(CSTLModel& mesh) {
    mesh.AppendModel(*m_pMesh);
    mesh.m_nAnnouncedCount += m_pMesh->m_nAnnouncedCount;
}

void TModel::AppendModelFrom(TModel& other) {
    m_pMesh->AppendModel(*other.m_pMesh);
    m_pMesh->m_nAnnouncedCount += other.m_pMesh->m_nAnnouncedCount;
    // The measures are added, not recomputed, so the sums are only as current as both models'
    // values were before.
    m_dVolume += other.m_dVolume;
    m_dArea += other.m_dArea;
}

void TModel::RepairMesh() {
    int progress = 0;
    RepairModel(*m_pMesh, &progress);
    RefreshBounds();
}

std::unique_ptr<CSTLModel> TModel::CopyMesh() const {
    // Unlike the copy constructor this keeps path, header and file type, so the copy can stand in
    // for the original mesh. The surfaces are not prepared here.
    std::unique_ptr<CSTLModel> copy(NewMesh(m_pMesh->m_nSupportLayers));
    copy->AppendModel(*m_pMesh);
    copy->SetPath(m_pMesh->m_szPath);
    std::copy(std::begin(m_pMesh->m_szHeader), std::end(m_pMesh->m_szHeader), copy->m_szHeader);
    copy->m_nFileType = m_pMesh->m_nFileType;
    copy->m_nAnnouncedCount = m_pMesh->m_nAnnouncedCount;
    return copy;
}

std::unique_ptr<CSTLModel> TModel::AdoptMesh(std::unique_ptr<CSTLModel> mesh) {
    std::unique_ptr<CSTLModel> old(m_pMesh);
    // The model takes ownership of the new mesh, which must not be null because RefreshBounds uses
    // it at once. The old mesh goes to the caller and dies with the returned pointer; entries of
    // m_edgeList still point into it until BuildEdgeList runs again.
    m_pMesh = mesh.release();
    RefreshBounds();
    return old;
}

void TModel::SuspendOperation() {
    m_pMesh->m_bAbortRead = 1;
    m_pMesh->m_bAbortAll = 1;
}

void TModel::ResumeOperation() {
    // Only m_bAbortAll is cleared; m_bAbortRead, which SuspendOperation sets as well, keeps its
    // value.
    m_pMesh->m_bAbortAll = 0;
}

void TModel::FillOutline(DataModel* entity, CSTLModel& mesh) {
    // Numbering starts at 0 and no point is shared, so the entity's line lists must be empty on
    // entry; the callers clear them or pass a new entity.
    std::uint32_t point = 0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        CVertexList& pairs = mesh.m_Surfaces[s]->m_BoundaryPairs;
        for (auto* node = pairs.GetHeadPosition(); node != nullptr; node = node->pNext) {
            const tagVertexNode* v = node->data;
            entity->m_lineVertices.insert(
                entity->m_lineVertices.end(),
                {static_cast<float>(v->x), static_cast<float>(v->y), static_cast<float>(v->z)});
            entity->m_lineIndices.push_back(point++);
        }
    }
}

void TModel::FillIndexed(DataModel* entity, CSTLModel& mesh, bool lines) {
    const int vertexCount = mesh.m_VertexTree.m_nCount;
    entity->Resize(vertexCount, mesh.GetFacetCount());
    int k = 0;
    ForEachMeshFacet(mesh, [&](CFacet* f) {
        // The mark remembers the facet's running number, so that the crease pass can find the
        // facet's index slots again from a vertex.
        f->m_nMark = k;
        for (int j = 0; j < 3; ++j) {
            const auto n = static_cast<std::uint32_t>(f->m_pVertex[j]->m_nNumber);
            entity->m_indices[3 * k + j] = n;
            // The mirrored list holds the same corners in reverse, since mirroring turns the
            // winding round: 5, 6, 7 becomes 7, 6, 5.
            entity->m_mirroredIndices[3 * k + 2 - j] = n;
        }
        ++k;
    });
    auto put = [](std::vector<float>& list, size_t at, float x, float y, float z) {
        list[3 * at] = x, list[3 * at + 1] = y, list[3 * at + 2] = z;
    };
    // Each vertex's own render vertex depends on that vertex alone: the node blocks are swept
    // in memory order. Only the extra render vertices at creases are numbered in tree order,
    // so the tree is walked for them alone, and only when there are any.
    std::vector<std::uint8_t> creased;
    mesh.m_VertexTree.ForEachStored([&](tagVertexNode* v) {
        if (v->m_nFacets <= 0) return;
        const vec3f p(*v);
        const vec3f n = SmoothedVertexNormal(v, p);
        if (HasCreaseFacet(v, n)) {
            // Allocated at the first crease only, so an empty list means that the tree walk can be
            // skipped.
            if (creased.empty()) creased.assign(static_cast<size_t>(vertexCount), 0);
            creased[static_cast<size_t>(v->m_nNumber)] = 1;
        }
        const CFacet* first = v->m_ppFacets[0];
        // The first facet always keeps this render vertex, so where it lies beyond the limit its
        // own normal is used instead of the smoothed one.
        const vec3f normal = Dot(first->m_Normal, n) < kSmoothLimit ? first->m_Normal : n;
        put(entity->m_normals, v->m_nNumber, normal.x, normal.y, normal.z);
        put(entity->m_vertices, v->m_nNumber, p.x, p.y, p.z);
    });
    if (!creased.empty()) {
        WalkVerticesHigherFirst(mesh.m_VertexTree, [&](tagVertexNode* v) {
            if (creased[static_cast<size_t>(v->m_nNumber)] == 0) return;
            const vec3f p(*v);
            const vec3f n = SmoothedVertexNormal(v, p);
            for (int i = 1; i < v->m_nFacets; ++i) {
                const CFacet* f = v->m_ppFacets[i];
                if (Dot(f->m_Normal, n) >= kSmoothLimit) continue;
                // Extra vertices are numbered after the mesh's own. A cube with 8 shared corners
                // and 12 facets has 36 facet corners, all beyond the limit: 8 first facets use the
                // own vertices, the other 28 corners get extras 8 to 35.
                const auto added = static_cast<std::uint32_t>(entity->m_vertices.size() / 3);
                entity->m_vertices.insert(entity->m_vertices.end(), {p.x, p.y, p.z});
                entity->m_normals.insert(entity->m_normals.end(),
                                         {f->m_Normal.x, f->m_Normal.y, f->m_Normal.z});
                for (int j = 0; j < 3; ++j)
                    if (f->m_pVertex[j] == v) {
                        entity->m_indices[3 * f->m_nMark + j] = added;
                        entity->m_mirroredIndices[3 * f->m_nMark + 2 - j] = added;
                    }
            }
        });
    }
    if (lines) FillOutline(entity, mesh);
    // The running numbers must not survive, because BuildEdgeList takes a mark of 1 for a facet it
    // has already visited.
    ClearFacetMarks(mesh);
}

void TModel::FillFlat(DataModel* entity, CSTLModel& mesh) {
    const int facets = mesh.GetFacetCount();
    entity->Resize(3 * facets, facets);
    std::uint32_t k = 0;
    ForEachMeshFacet(mesh, [&](const CFacet* f) {
        for (int j = 0; j < 3; ++j) {
            const tagVertexNode* v = f->m_pVertex[j];
            // Corners are not shared, so each facet can carry its own normal on all three. Facet 2
            // fills vertices 6, 7, 8 and has the mirrored indices 8, 7, 6.
            const size_t at = 3 * (3 * k + j);
            entity->m_vertices[at] = static_cast<float>(v->x);
            entity->m_vertices[at + 1] = static_cast<float>(v->y);
            entity->m_vertices[at + 2] = static_cast<float>(v->z);
            entity->m_normals[at] = f->m_Normal.x;
            entity->m_normals[at + 1] = f->m_Normal.y;
            entity->m_normals[at + 2] = f->m_Normal.z;
            entity->m_indices[3 * k + j] = 3 * k + j;
            entity->m_mirroredIndices[3 * k + j] = 3 * k + 2 - j;
        }
        ++k;
    });
    FillOutline(entity, mesh);
}

void TModel::CreateViewData() {
    DataModel* entity = m_viewData->FirstDataModel();
    const bool created = entity == nullptr;
    if (created) entity = new DataModel();
    entity->m_lineVertices.clear();
    entity->m_lineIndices.clear();
    FillIndexed(entity, *m_pMesh, true);
    // A new entity joins the list only after it has been filled; an existing one is refilled in
    // place.
    if (created) m_viewData->m_dataModels.push_back(entity);
    entity->BuildEdgeIndices();
}

void TModel::CreateViewDataCompact() {
    ZQ_ASSERT_NAMED("CreateViewDataCompact", m_viewData->GetDataModelSize() < 2);
    CreateViewData();
}

void TModel::PrepareViewData() {
    // An entity must exist before the path branch, which dereferences FirstDataModel without a
    // test.
    if (m_viewData->GetDataModelSize() == 0) m_viewData->m_dataModels.push_back(new DataModel());
    if (m_nKind == kModelPrintTask) {
        CreatePathViewData();
        DataModel* entity = m_viewData->FirstDataModel();
        std::lock_guard<std::mutex> lock(entity->m_mutex);
        entity->m_previewCount = static_cast<int>(entity->m_lineRecords.size());
        entity->m_previewFirst = 0;
        // The preview range is inclusive: 10 records give 0 to 9, and no records give a last index
        // of -1.
        entity->m_previewLast = entity->m_previewCount - 1;
        entity->m_isPathPreview = 1;
    } else {
        CreateViewDataCompact();
    }
}

void TModel::CreateFlatViewData() {
    DataModel* entity = m_viewData->FirstDataModel();
    const bool created = entity == nullptr;
    if (created) entity = new DataModel();
    entity->m_lineVertices.clear();
    entity->m_lineIndices.clear();
    FillFlat(entity, *m_pMesh);
    if (created) m_viewData->m_dataModels.push_back(entity);
}

void TModel::AppendFlatViewData() {
    // A new entity is added on each call, so once there are two the assertion in
    // CreateViewDataCompact no longer holds.
    auto* entity = new DataModel();
    FillFlat(entity, *m_pMesh);
    m_viewData->m_dataModels.push_back(entity);
}

void TModel::CreateMeshViewData(DataModel* entity, CSTLModel& mesh) {
    FillIndexed(entity, mesh, false);
}

void TModel::BuildPickTrees() {
    m_viewData->BuildAABBTrees();
}

void TModel::FreePickTrees() {
    m_viewData->DestroyAABBTrees();
}

void TModel::BuildEdgeList() {
    m_edgeList.clear();
    ForEachMeshFacet(*m_pMesh, [this](CFacet* f) {
        for (int j = 0; j < 3; ++j) {
            tagVertexNode* a = f->m_pVertex[j];
            tagVertexNode* b = f->m_pVertex[(j + 1) % 3];
            CFacet* across = f->GetAdjacentFacet(a, b);
            // An edge is listed by whichever of its facets is visited first; the neighbour then
            // finds mark 1 and skips it. Two facets sharing one edge give 3 + 2 = 5 entries.
            // Border edges have no neighbour and are stored with a null one.
            if (across == nullptr || across->m_nMark != 1) m_edgeList.push_back(TModelEdge{a, b, across, f});
        }
        f->m_nMark = 1;
    });
    ClearFacetMarks(*m_pMesh);
}

void TModel::ClearFacetMarks(CSTLModel& mesh) {
    ForEachMeshFacet(mesh, [](CFacet* f) { f->m_nMark = 0; });
}

int TModel::Slice(SliceProgress& progress, const CBoundBox2D* plate) {
    const int sliced = SliceModel(*m_pMesh, nullptr, m_sliceParam, progress, plate);
    // Any other result is handed back unchanged and nothing is exported.
    if (sliced != kSliceModelDone) return sliced;
    // The user name is the job owner's, as UTF-16 code units.
    std::uint8_t user[kTaskNameRecordLength];
    PutUtf16Field(PrinterValuesInUse().GetJobName(), user, sizeof user);
    return ExportTask(user);
}
