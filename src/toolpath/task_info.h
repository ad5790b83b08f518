#pragma once
// The information block that opens every print task, every print job and both of their
// files: identity, layer summary, bounds, target printers and the material slots.
// Material records and nozzle offsets have fixed byte layouts (ToBytes / FromBytes, little
// endian); the block itself is written by CPathPlan::WriteTaskInfo.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t kMaterialRecordSize = 60;
inline constexpr std::size_t kNozzleOffsetSize = 24;
inline constexpr std::size_t kTaskNameSize = 64;

// TaskInfo flag bits.
inline constexpr std::int32_t kTaskFlagSupportSecondExtruder = 0x20;
inline constexpr std::int32_t kTaskFlagOnRaft = 0x10000;
inline constexpr std::int32_t kTaskFlagEndProgram6 = 0x20000;
inline constexpr std::int32_t kTaskFlagForSender = 0x40000;
inline constexpr std::int32_t kTaskExportMark = 0x123456;

struct MaterialRecord {
    char m_szName[24] = {};  // NUL-terminated within the 24 bytes when it is shorter
    std::int32_t m_nMaterialId = 0;
    std::int32_t m_nNozzleTemp = 0;
    std::int32_t m_nPlatformTemp = 0;
    std::int32_t m_nColor = 0;
    float m_fScale[3] = {0.0f, 0.0f, 0.0f};  // x, y, z scale corrections
    float m_fCarried = 0.0f;
    float m_fDensity = 0.0f;

    // The name up to its NUL, never past the 24 bytes.
    std::string GetName() const;
    void SetName(const std::string& name);

    void ToBytes(std::uint8_t* out) const;
    static MaterialRecord FromBytes(const std::uint8_t* in);
    bool operator==(const MaterialRecord&) const = default;
};

struct NozzleOffset {
    float m_fOffset[3] = {0.0f, 0.0f, 0.0f};  // x, y, z
    std::int32_t m_nReserved[3] = {0, 0, 0};

    void ToBytes(std::uint8_t* out) const;
    static NozzleOffset FromBytes(const std::uint8_t* in);
    bool operator==(const NozzleOffset&) const = default;
};

struct TaskInfo {
    std::int32_t m_nVersion = 104;
    // Caller-provided bytes (UTF-16 code units from the exporter), stored as they are.
    std::uint8_t m_TaskName[kTaskNameSize] = {};
    std::uint8_t m_UserName[kTaskNameSize] = {};
    std::int32_t m_nReserved = 0;
    std::int32_t m_nPlacement[2] = {0, 0};
    std::int32_t m_nExportMark = 0;
    std::int32_t m_nFlags = 0;
    std::int32_t m_nLayerCount = 0;
    float m_fLayerThick = 0.0f;
    float m_fPathWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fPrintTime = 0.0f;
    float m_fNozzleDiameter = 0.0f;
    float m_fBounds[6] = {0, 0, 0, 0, 0, 0};  // min x, max x, min y, max y, min z, max z
    std::vector<std::int32_t> m_FirstPrinterList;
    std::vector<std::int32_t> m_PrinterModels;
    // The three per-material vectors always have equal length.
    std::vector<MaterialRecord> m_Materials;
    std::vector<float> m_MaterialAmounts;
    std::vector<NozzleOffset> m_NozzleOffsets;

    // Bits 20-23; 0 means one nozzle.
    int GetNozzleCount() const;
    // Appends one material slot with its amount and nozzle offset.
    void AddMaterial(const MaterialRecord& material, float amount, const NozzleOffset& offset = {});

    bool operator==(const TaskInfo&) const = default;
};

void CopyTaskJobInfo(TaskInfo& target, const TaskInfo& source);
