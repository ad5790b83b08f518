#pragma once
// The binary task file ("tsk", versions 102 to 104): little-endian words, no magic number,
// read front to back. In order: the information block, the 156 parameter bytes, from 103
// on the start and end line lists, the layers, from 103 on the auxiliary layers. Heights
// and raw point coordinates go through a value transform keyed on the record counts;
// version 104 stores the points of a path quantised to 16 bits against the path's range.
//
// The task-level entry points are CPathPlan::SaveToFile / LoadTaskFile / ReadTaskFile.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "toolpath/scan_layer.h"

inline constexpr int kTaskFileVersionFirst = 102;
inline constexpr int kTaskFileVersionLines = 103;  // nozzle offsets, line lists, auxiliary layers
inline constexpr int kTaskFileVersionPacked = 104;
inline constexpr int kTaskFileVersionCurrent = 104;

inline constexpr std::size_t kLayerHeaderSize = 28;
inline constexpr std::size_t kPathHeaderSize = 44;
inline constexpr std::size_t kRawPointSize = 24;
inline constexpr std::size_t kPackedPointSize = 13;
inline constexpr std::size_t kPointRangeSize = 32;
inline constexpr std::size_t kPointRunLength = 256;
inline constexpr int kLineMaxLength = 127;

// Results of SaveToTaskFile.
inline constexpr int kSaveLayerOk = 0;
inline constexpr int kSaveLayerUnreadable = -1;  // a file-kept layer could not be read back
inline constexpr int kSaveLayerHeader = -2;
inline constexpr int kSaveLayerPathHeader = -3;
inline constexpr int kSaveLayerFlagTooWide = -4;  // version 104 holds 8 flag bits
inline constexpr int kSaveLayerWrite = -5;        // points or line lists not written

// 0 written; -1 a write failed; -3 a line longer than 127 bytes (nothing written).
int WriteLineList(std::FILE* file, const LineList& lines);
// 0 read (a negative count is an empty list); -1 count unreadable, -2 a length unreadable,
// -3 a length outside 0..127, -4 the bytes unreadable. The list is emptied first. The
// readers stop at a failed list: the file is then left inside it, and what follows would
// be read out of step.
int ReadLineList(std::FILE* file, LineList& lines);

// Reads the layer record at the layer's file offset into the layer; 1 or 0.
int ReadPathFromFile(CScanLayer& layer, int headerOnly);
int SaveToTaskFile(CScanLayer& layer, std::FILE* file, int version);

// The value transform: (float)(sin(n) + 2) on writing, (float)(1 / (sin(n) + 2)) on reading.
float SinFactor(int n);
float CosFactor(int n);
float SinInverse(int n);
float CosInverse(int n);

// Version-104 point coding of one path: the 32-byte range record then 13 bytes a point.
struct PointRange {
    float m_fMin[4];    // x, y, z, speed
    float m_fScale[4];  // (largest - smallest) / 65000
    float m_fMax[4];    // not stored; the writer quantises against it
};
PointRange ComputePointRange(const std::vector<TaskPoint>& points);
void EncodePackedPoint(const TaskPoint& p, const PointRange& range, std::uint8_t* out);
TaskPoint DecodePackedPoint(const std::uint8_t* in, const PointRange& range);
void EncodePointRange(const PointRange& range, std::uint8_t* out);
PointRange DecodePointRange(const std::uint8_t* in);
