/*
 * Packs material slots and nozzle offsets into fixed little-endian records and reads them back,
 * field by field, so the file layout does not depend on how the compiler pads the structs. Writer
 * and reader of a record use the same offsets and must change together.
 */
#include "toolpath/task_info.h"

#include <cstring>

#include "common/hex_codecs.h"
#include "common/le_codec.h"

using namespace zq::le;

// A record read by FromBytes may fill all 24 bytes without a NUL, so the length search is bounded.
std::string MaterialRecord::GetName() const {
    return std::string(m_szName, strnlen(m_szName, sizeof m_szName));
}

// Clearing first leaves no tail of a longer old name, which ToBytes would write and operator==
// would compare.
void MaterialRecord::SetName(const std::string& name) {
    std::memset(m_szName, 0, sizeof m_szName);
    // Cut on a character boundary so that the stored name stays valid UTF-8.
    const std::string fit = TruncateUtf8String(name, static_cast<int>(sizeof m_szName - 1));
    std::memcpy(m_szName, fit.data(), fit.size());
}

// Needs 60 writable bytes: name 0-23, four integers 24-39, scales 40-51, two floats 52-59.
void MaterialRecord::ToBytes(std::uint8_t* out) const {
    std::memcpy(out, m_szName, sizeof m_szName);
    PutI32(out + 24, m_nMaterialId);
    PutI32(out + 28, m_nNozzleTemp);
    PutI32(out + 32, m_nPlatformTemp);
    PutI32(out + 36, m_nColor);
    for (int i = 0; i < 3; ++i) PutF32(out + 40 + 4 * i, m_fScale[i]);
    PutF32(out + 52, m_fCarried);
    PutF32(out + 56, m_fDensity);
}

MaterialRecord MaterialRecord::FromBytes(const std::uint8_t* in) {
    MaterialRecord m;
    std::memcpy(m.m_szName, in, sizeof m.m_szName);
    m.m_nMaterialId = GetI32(in + 24);
    m.m_nNozzleTemp = GetI32(in + 28);
    m.m_nPlatformTemp = GetI32(in + 32);
    m.m_nColor = GetI32(in + 36);
    for (int i = 0; i < 3; ++i) m.m_fScale[i] = GetF32(in + 40 + 4 * i);
    m.m_fCarried = GetF32(in + 52);
    m.m_fDensity = GetF32(in + 56);
    return m;
}

void NozzleOffset::ToBytes(std::uint8_t* out) const {
    for (int i = 0; i < 3; ++i) PutF32(out + 4 * i, m_fOffset[i]);
    for (int i = 0; i < 3; ++i) PutI32(out + 12 + 4 * i, m_nReserved[i]);
}

NozzleOffset NozzleOffset::FromBytes(const std::uint8_t* in) {
    NozzleOffset n;
    for (int i = 0; i < 3; ++i) n.m_fOffset[i] = GetF32(in + 4 * i);
    for (int i = 0; i < 3; ++i) n.m_nReserved[i] = GetI32(in + 12 + 4 * i);
    return n;
}

// Flags 0x200000 give 2; the mask drops the higher bits, sign included.
int TaskInfo::GetNozzleCount() const {
    const int n = (m_nFlags >> 20) & 0xF;
    return n == 0 ? 1 : n;
}

void TaskInfo::AddMaterial(const MaterialRecord& material, float amount, const NozzleOffset& offset) {
    m_Materials.push_back(material);
    m_MaterialAmounts.push_back(amount);
    m_NozzleOffsets.push_back(offset);
}

void CopyTaskJobInfo(TaskInfo& target, const TaskInfo& source) {
    target = source;
}
