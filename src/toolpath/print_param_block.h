#pragma once
// The 156-byte print-parameter block of a task: 39 little-endian words, floats except the
// four raft line spacings. The first task of a job supplies the job's temperatures,
// per-role speeds and the raft settings.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kPrintParamBlockSize = 156;

struct PrintParamBlock {
    float m_fTemperature[4];         // 0-3: extruder 1, extruder 2, platform, first-layer boost
    float m_fSpeedScale;             // 4
    float m_fExtrusionScale;         // 5
    float m_fRoleSpeed[3];           // 6-8 (mm/s)
    float m_fRoleAccel[3];           // 9-11 (mm/s²)
    float m_fRoleExtrusion[3];       // 12-14
    float m_fRoleTempOffset[3];      // 15-17
    float m_fStartTempOffset;        // 18: extruder-1 offset added at job start
    float m_fFillExtrusion;          // 19: multiplier of kind-200 loops
    float m_fCarried;                // 20
    float m_fRetractLength;          // 21
    float m_fReserved[2];            // 22-23
    float m_fModelAboveSupport;      // 24
    float m_fRaftLayerThick;         // 25
    float m_fRaftPathWidth;          // 26
    std::int32_t m_nRaftSpacing[4];  // 27-30, in path widths
    float m_fRaftExtrusion[4];       // 31-34
    float m_fRaftSpeed[4];           // 35-38

    void ToBytes(std::uint8_t* out) const;
    static PrintParamBlock FromBytes(const std::uint8_t* in);
    bool operator==(const PrintParamBlock& other) const;
};

static_assert(sizeof(PrintParamBlock) == kPrintParamBlockSize);

void DefaultPrintParams(PrintParamBlock& block);

// Word i (0 to 38) of the block read or written as a float; words 27-30 hold integers.
float GetParamWord(const PrintParamBlock& block, int i);
void SetParamWord(PrintParamBlock& block, int i, float value);
