/*
 * Moves the parameter block between its in-memory form and little-endian bytes, fills in its
 * defaults and gives access to single words. Everything works on raw memory, so the order of the
 * members is the word order on the wire. Equality also compares raw bits, which makes 0.0 and -0.0
 * differ.
 */
#include "toolpath/print_param_block.h"

#include <cstring>

#include "common/le_codec.h"

namespace {
constexpr int kWords = 39;
}  // namespace

void PrintParamBlock::ToBytes(std::uint8_t* out) const {
    // Every word is 4 bytes (the struct has no padding), so the words go out in order.
    std::uint32_t words[kWords];
    std::memcpy(words, this, sizeof words);
    for (int i = 0; i < kWords; ++i) zq::le::PutU32(out + 4 * i, words[i]);
}

PrintParamBlock PrintParamBlock::FromBytes(const std::uint8_t* in) {
    std::uint32_t words[kWords];
    for (int i = 0; i < kWords; ++i) words[i] = zq::le::GetU32(in + 4 * i);
    PrintParamBlock block;
    std::memcpy(&block, words, sizeof words);
    return block;
}

bool PrintParamBlock::operator==(const PrintParamBlock& other) const {
    // Bitwise, so that a block read back compares equal even where it holds NaN.
    return std::memcmp(this, &other, sizeof *this) == 0;
}

void DefaultPrintParams(PrintParamBlock& b) {
    // Clears the reserved words too, which no line below sets; without this, blocks with the same
    // settings could compare unequal.
    std::memset(&b, 0, sizeof b);
    for (int i = 0; i < 4; ++i) b.m_fTemperature[i] = -123.0f;
    b.m_fSpeedScale = 0.0f;
    b.m_fExtrusionScale = 0.0f;
    for (int i = 0; i < 3; ++i) {
        b.m_fRoleSpeed[i] = -10.0f;
        b.m_fRoleAccel[i] = -10.0f;
        b.m_fRoleExtrusion[i] = -1.0f;
        b.m_fRoleTempOffset[i] = -100.0f;
    }
    b.m_fStartTempOffset = 0.0f;
    b.m_fFillExtrusion = -1.0f;
    b.m_fCarried = -1.0f;
    b.m_fRetractLength = 1000.0f;
    b.m_fModelAboveSupport = 0.0f;
    b.m_fRaftLayerThick = -1.0f;
    b.m_fRaftPathWidth = -1.0f;
    for (int i = 0; i < 4; ++i) {
        b.m_nRaftSpacing[i] = 1;
        b.m_fRaftExtrusion[i] = 1.0f;
        b.m_fRaftSpeed[i] = 50.0f;
    }
}

// Copies bits without converting them: a raft spacing of 1 (word 27) reads as about 1.4e-45, and
// writing 1.0f there stores the integer 1065353216.
float GetParamWord(const PrintParamBlock& block, int i) {
    float value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + 4 * i, sizeof value);
    return value;
}

void SetParamWord(PrintParamBlock& block, int i, float value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&block) + 4 * i, &value, sizeof value);
}
