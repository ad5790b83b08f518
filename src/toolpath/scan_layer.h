#pragma once
// One layer of a print task: ordered extrusion paths of points, with the layer's height,
// time, flags and line lists. A layer read from a task file may leave its paths in the file
// (SCANLAYER_IN_FILE) and read them back on demand; moves made meanwhile are kept as a
// pending placement and applied whenever the points are loaded.
//
// Units: millimetres, seconds, mm/s, °C. Unknown bounds are min 1e10 / max -1e10; an
// unknown start point has x = -1e10.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// An open task file, shared by a task, its copies and their file-kept layers; closed after
// its last user lets go.
using TaskFileRef = std::shared_ptr<std::FILE>;
TaskFileRef MakeTaskFileRef(std::FILE* file);

using LineList = std::vector<std::string>;

inline constexpr float kUnknownLow = 1e10f;
inline constexpr float kUnknownHigh = -1e10f;

// CScanLayer flag bits.
inline constexpr std::int32_t kLayerFlagRaftTask = 0x1;
inline constexpr std::int32_t kLayerFlagModelRaft = 0x10;
inline constexpr std::int32_t kLayerFlagPause = 0x20;
inline constexpr std::int32_t kLayerFlagExported = 0x40;
inline constexpr std::int32_t kLayerFlagFirstOnRaft = 0x80;
inline constexpr std::int32_t kLayerFlagGenerated = 0x100;

struct TaskPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float e = 0.0f;  // extruder distance of the segment that ends here
    float v = 0.0f;  // speed
    std::int32_t nFlag = 0;

    bool operator==(const TaskPoint&) const = default;
};

struct TaskPath {
    std::int32_t m_nKind = 0;
    std::int32_t m_nFlags = 0;
    float m_fHeight = 0.0f;
    float m_fSpeed = 0.0f;
    float m_fAccel = 0.0f;
    std::int32_t m_nMaterialIndex = -1;
    std::int32_t m_nExtruderIndex = -1;
    std::int32_t m_nTemperature = 0;
    float m_fTime = 0.0f;
    float m_fExtrusion = 0.0f;
    std::vector<TaskPoint> m_Points;
    LineList m_LineLists[2];  // before and after the path
    float m_fSpeedFactor = 1.0f;

    bool operator==(const TaskPath&) const = default;
};

using TaskPathList = std::vector<TaskPath>;

// The points and heights of `paths` as CScanLayer::Transform moves them.
void TransformTaskPaths(TaskPathList& paths, const float m[9]);

class CScanLayer {
public:
    enum StoreMode : std::int32_t { SCANLAYER_IN_MEM = 2, SCANLAYER_IN_FILE = 4 };

    CScanLayer() = default;
    ~CScanLayer() = default;
    CScanLayer(const CScanLayer&) = delete;
    CScanLayer& operator=(const CScanLayer&) = delete;

    // A file-kept source gives a copy that shares its file and offset but holds no paths;
    // without `paths` an in-memory source's paths are not copied either.
    void CopyFrom(const CScanLayer& source, bool paths = true);

    // Reads a file-kept layer first; null when that fails.
    TaskPathList* GetPaths();
    void FreePaths();
    // Frees the paths only when they can be read again from the file.
    void ReleasePaths();

    void Offset(const float d[3]);
    // Column-major 3 x 3 (m2 and m5 unused): x' = m0 x + m3 y + m6, y' = m1 x + m4 y + m7,
    // z' = z + m8. Z never mixes into x or y.
    void Transform(const float m[9]);
    void GetBounds(float minCorner[3], float maxCorner[3]);
    void GetStartPoint(TaskPoint& out);
    void SetFileRef(const TaskFileRef& file, std::int64_t offset);

    // Only for layers in memory: scales the extrusion (> 0) and sets the speed (> 0) of
    // every point after the first of every path of at least two points.
    void ModifyFeedSpeed(float extrusionScale, float speed);
    void ModifyTemperature(int temperature);

    bool HasDefaultPlacement() const;
    void ResetBounds();

    float m_fHeight = 0.0f;
    float m_fTime = 0.0f;
    float m_fExtrusion = 0.0f;
    std::int32_t m_nFlags = 0;
    std::int32_t m_nStoreMode = SCANLAYER_IN_MEM;
    // Nozzle-switch lines, lines around the layer, stored-only lines.
    LineList m_LineLists[3];
    TaskPathList m_Paths;
    std::int32_t m_nMaterialIndex = -1;
    std::int32_t m_nNozzleIndex = -1;
    std::int32_t m_nVersion = -1;
    TaskFileRef m_File;
    std::int64_t m_nFileOffset = -1;
    // a, b, -, c, d, -, tx, ty, tz (column-major).
    float m_fPlacement[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    // min x, y, z, max x, y, z.
    float m_fBounds[6] = {kUnknownLow, kUnknownLow, kUnknownLow, kUnknownHigh, kUnknownHigh, kUnknownHigh};
    TaskPoint m_StartPoint{kUnknownHigh, 0, 0, 0, 0, 0};
    float m_fLayerThick = 0.25f;
};
