#pragma once
// Helpers of the model file reader tests: files written into the test's data root, binary STL
// bytes built from triangles, and one file read through a reader into a fresh mesh with what
// the caller checks afterwards.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "geometry/stl_model.h"
#include "model/readers/i_reader.h"
#include "model/readers/reader_factory.h"
#include "support/run_program.h"
#include "support/temp_data_root.h"
#include "toolpath/path_plan.h"

namespace zq::test {

struct ReadOutcome {
    bool ok = false;
    int facets = 0;
    int announced = 0;
    double volume = 0;
};

// One file of a table of cases and what reading it must give.
struct FileCase {
    const char* name;
    std::string text;
    bool ok;
    int facets;
    int announced;
    double volume;
};

inline void ExpectOutcome(const ReadOutcome& outcome, const FileCase& c) {
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.facets, c.facets);
    EXPECT_EQ(outcome.announced, c.announced);
    EXPECT_NEAR(outcome.volume, c.volume, 1e-6);
}

// Names table cases by their `name` field (letters, digits and '_' only).
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// A binary STL written from the format: 80-byte header, u32 count, 50-byte records.
inline std::string BinaryStl(const std::vector<std::array<float, 9>>& triangles) {
    std::string bytes(80, ' ');
    const auto count = static_cast<std::uint32_t>(triangles.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : triangles) {
        const float normal[3] = {0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        bytes.append(reinterpret_cast<const char*>(t.data()), 36);
        bytes.append(2, '\0');
    }
    return bytes;
}

// A task file of one closed rectangular path (0, 0) to (width, depth) per layer, at the
// given heights, with the given upper flag bits (tags); written in version 104.
inline bool WriteRectangleTask(const std::filesystem::path& file, const std::vector<float>& heights,
                               const std::vector<int>& tags, float width, float depth) {
    CPathPlan task;
    for (size_t i = 0; i < heights.size(); ++i) {
        auto layer = std::make_unique<CScanLayer>();
        layer->m_fHeight = heights[i];
        layer->m_nFlags = tags[i] << 16;
        TaskPath path;
        path.m_nKind = 1;
        for (auto [x, y] : {std::pair{0.0f, 0.0f}, {width, 0.0f}, {width, depth}, {0.0f, depth}}) {
            TaskPoint p;
            p.x = x, p.y = y, p.z = heights[i];
            path.m_Points.push_back(p);
        }
        layer->GetPaths()->push_back(path);
        layer->ResetBounds();
        task.m_Layers.push_back(std::move(layer));
    }
    task.UpdateBoundBox();
    task.m_TaskInfo.m_fNozzleDiameter = 0.4f;
    task.m_TaskInfo.m_fLayerThick = 0.2f;
    task.m_TaskInfo.m_nLayerCount = static_cast<int>(heights.size());
    task.m_TaskInfo.AddMaterial(MaterialRecord{}, 1.0f);
    return task.SaveToFile(file.string().c_str(), 0, 104) == 1;
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { InitSystemTempPath(); }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = m_root.path() / name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static ReadOutcome ReadWith(IReader& reader, const std::filesystem::path& path, CSTLModel& mesh) {
        ReadOutcome outcome;
        outcome.ok = reader.Read(std::filesystem::path(path).wstring(), &mesh);
        outcome.facets = mesh.GetFacetCount();
        outcome.announced = mesh.m_nAnnouncedCount;
        outcome.volume = outcome.facets > 0 ? mesh.CalcVolume() : 0.0;
        return outcome;
    }

    // Through the reader that the file's extension selects.
    static ReadOutcome ReadFile(const std::filesystem::path& path) {
        CSTLModel mesh;
        std::unique_ptr<IReader> reader = CreateModelFileReader(GetModelFileType(path.wstring()));
        if (reader == nullptr) return {};
        return ReadWith(*reader, path, mesh);
    }

    ReadOutcome ReadText(const std::string& name, const std::string& text) {
        return ReadFile(Write(name, text));
    }

    TempDataRoot m_root;
};

}  // namespace zq::test
