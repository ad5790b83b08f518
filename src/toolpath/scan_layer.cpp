/*
 * Keeps a layer's points, bounds and start point in step while the layer is moved, whether its
 * paths sit in memory or in the task file. A move changes the points now loaded and, for a
 * file-kept layer, also the pending placement that later reads depend on. Bounds and start point
 * are caches: their x value alone tells whether they are known, and they are worked out when asked
 * for.
 */
#include "toolpath/scan_layer.h"

#include <algorithm>

#include "platform/zq_assert.h"
#include "toolpath/task_file.h"

// A shared_ptr made from a null pointer and a deleter still calls the deleter, and fclose must not
// be given null, hence the test.
TaskFileRef MakeTaskFileRef(std::FILE* file) {
    return TaskFileRef(file, [](std::FILE* f) {
        if (f != nullptr) std::fclose(f);
    });
}

void CScanLayer::CopyFrom(const CScanLayer& s, bool paths) {
    m_fHeight = s.m_fHeight;
    m_fTime = s.m_fTime;
    m_fExtrusion = s.m_fExtrusion;
    m_nFlags = s.m_nFlags;
    m_nStoreMode = s.m_nStoreMode;
    m_nMaterialIndex = s.m_nMaterialIndex;
    m_nNozzleIndex = s.m_nNozzleIndex;
    m_nVersion = s.m_nVersion;
    std::copy(std::begin(s.m_fBounds), std::end(s.m_fBounds), m_fBounds);
    m_StartPoint = s.m_StartPoint;
    std::copy(std::begin(s.m_fPlacement), std::end(s.m_fPlacement), m_fPlacement);
    m_fLayerThick = s.m_fLayerThick;
    for (int i = 0; i < 3; ++i) m_LineLists[i] = s.m_LineLists[i];
    // A file-kept copy can fetch its paths through the shared file and offset, so whatever the
    // target held before is cleared.
    if (s.m_nStoreMode == SCANLAYER_IN_FILE) {
        m_File = s.m_File;
        m_nFileOffset = s.m_nFileOffset;
        m_Paths.clear();
    } else if (paths) {
        m_Paths = s.m_Paths;
    }
}

TaskPathList* CScanLayer::GetPaths() {
    if (m_nStoreMode == SCANLAYER_IN_FILE && ReadPathFromFile(*this, 0) != 1) return nullptr;
    return &m_Paths;
}

void CScanLayer::FreePaths() {
    m_Paths.clear();
    m_Paths.shrink_to_fit();
}

void CScanLayer::ReleasePaths() {
    if (m_nStoreMode != SCANLAYER_IN_MEM) FreePaths();
}

void CScanLayer::Offset(const float d[3]) {
    if (m_nStoreMode == SCANLAYER_IN_FILE) {
        for (int i = 0; i < 3; ++i) m_fPlacement[6 + i] += d[i];
    }
    // Unknown bounds must keep their exact marks, since the test for unknown compares with 1e10
    // and a shifted mark could pass for a real value.
    if (m_fBounds[0] < kUnknownLow) {
        for (int i = 0; i < 3; ++i) {
            m_fBounds[i] += d[i];
            m_fBounds[3 + i] += d[i];
        }
    }
    if (m_StartPoint.x > kUnknownHigh) {
        m_StartPoint.x += d[0];
        m_StartPoint.y += d[1];
        m_StartPoint.z += d[2];
    }
    for (auto& path : m_Paths) {
        for (auto& p : path.m_Points) {
            p.x += d[0];
            p.y += d[1];
            p.z += d[2];
        }
    }
}

void CScanLayer::Transform(const float m[9]) {
    if (m_nStoreMode == SCANLAYER_IN_FILE) {
        float* t = m_fPlacement;
        // The old values are read out first because the new ones overwrite them. The result is the
        // old placement followed by m: a pending move of (10, 0) and then a quarter turn about the
        // origin (m1 = 1, m3 = -1, m0 = m4 = 0) give tx = 0, ty = 10.
        const float a = t[0], b = t[1], c = t[3], d = t[4], tx = t[6], ty = t[7];
        t[0] = m[0] * a + m[3] * b;
        t[1] = m[1] * a + m[4] * b;
        t[3] = m[0] * c + m[3] * d;
        t[4] = m[1] * c + m[4] * d;
        t[6] = m[0] * tx + m[3] * ty + m[6];
        t[7] = m[1] * tx + m[4] * ty + m[7];
        t[8] += m[8];
    }
    // A turned box is not the box of the turned points: a line from (0, 0) to (10, 10) turned by
    // 45 degrees lies along one axis, while its turned box is wide on both. So both caches are
    // dropped, not moved.
    ResetBounds();
    m_StartPoint.x = kUnknownHigh;
    TransformTaskPaths(m_Paths, m);
    m_fHeight += m[8];
}

void TransformTaskPaths(TaskPathList& paths, const float m[9]) {
    for (auto& path : paths) {
        for (auto& p : path.m_Points) {
            const float x = p.x;
            const float y = p.y;
            p.x = m[0] * x + m[3] * y + m[6];
            p.y = m[1] * x + m[4] * y + m[7];
            p.z += m[8];
        }
        path.m_fHeight += m[8];
    }
}

void CScanLayer::GetBounds(float minCorner[3], float maxCorner[3]) {
    if (m_fBounds[0] >= kUnknownLow) {
        const bool fromFile = m_nStoreMode == SCANLAYER_IN_FILE;
        if (!fromFile || ReadPathFromFile(*this, 0) == 1) {
            float b[6] = {kUnknownLow, kUnknownLow, kUnknownLow, kUnknownHigh, kUnknownHigh, kUnknownHigh};
            for (const auto& path : m_Paths) {
                for (const auto& p : path.m_Points) {
                    b[0] = std::min(b[0], p.x);
                    b[1] = std::min(b[1], p.y);
                    b[3] = std::max(b[3], p.x);
                    b[4] = std::max(b[4], p.y);
                }
                // The z range comes from the path heights, not from the points' z. A layer without
                // paths keeps the unknown marks and is measured again at the next call.
                b[2] = std::min(b[2], path.m_fHeight);
                b[5] = std::max(b[5], path.m_fHeight);
            }
            std::copy(std::begin(b), std::end(b), m_fBounds);
            if (fromFile) ReleasePaths();
        }
    }
    for (int i = 0; i < 3; ++i) {
        minCorner[i] = m_fBounds[i];
        maxCorner[i] = m_fBounds[3 + i];
    }
}

void CScanLayer::GetStartPoint(TaskPoint& out) {
    if (m_StartPoint.x <= kUnknownHigh && m_nStoreMode == SCANLAYER_IN_FILE &&
        ReadPathFromFile(*this, 0) == 1) {
        // The reader sets the start point from the first path.
        ReleasePaths();
    } else if (m_StartPoint.x <= kUnknownHigh && !m_Paths.empty() && !m_Paths.front().m_Points.empty()) {
        m_StartPoint = m_Paths.front().m_Points.front();
    }
    out = m_StartPoint;
}

void CScanLayer::SetFileRef(const TaskFileRef& file, std::int64_t offset) {
    m_File = file;
    m_nFileOffset = offset;
}

void CScanLayer::ModifyFeedSpeed(float extrusionScale, float speed) {
    ZQ_ASSERT_NAMED("ModifyFeedSpeed", m_nStoreMode == CScanLayer::SCANLAYER_IN_MEM);
    for (auto& path : m_Paths) {
        if (path.m_Points.size() < 2) continue;
        if (speed > 0) path.m_fSpeed = speed;
        // Starts at 1 because e belongs to the segment that ends at a point, and the first point
        // ends none.
        for (std::size_t i = 1; i < path.m_Points.size(); ++i) {
            if (extrusionScale > 0) path.m_Points[i].e *= extrusionScale;
            if (speed > 0) path.m_Points[i].v = speed;
        }
    }
}

void CScanLayer::ModifyTemperature(int temperature) {
    ZQ_ASSERT_NAMED("ModifyTemperature", m_nStoreMode == CScanLayer::SCANLAYER_IN_MEM);
    for (auto& path : m_Paths) path.m_nTemperature = temperature;
}

bool CScanLayer::HasDefaultPlacement() const {
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    // Compared exactly, so a placement that was moved and moved back with a rounding error no
    // longer counts as default.
    return std::equal(std::begin(m_fPlacement), std::end(m_fPlacement), kIdentity);
}

void CScanLayer::ResetBounds() {
    for (int i = 0; i < 3; ++i) {
        m_fBounds[i] = kUnknownLow;
        m_fBounds[3 + i] = kUnknownHigh;
    }
}
