#include "printer/printer_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/le_codec.h"
#include "printer/link/link_commands.h"
#include "printer/link/link_transport.h"

using zq::le::GetF32;
using zq::le::GetI32;
using zq::le::PutF32;
using zq::le::PutI32;

namespace {

double GetF64(const uint8_t* p) {
    const uint64_t low = zq::le::GetU32(p);
    const uint64_t high = zq::le::GetU32(p + 4);
    return std::bit_cast<double>(low | (high << 32));
}

void PutF64(uint8_t* p, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    zq::le::PutU32(p, static_cast<uint32_t>(bits));
    zq::le::PutU32(p + 4, static_cast<uint32_t>(bits >> 32));
}

int ClampSetCount(int32_t count) {
    return count < 0 ? 0 : (count > kPrinterParamSetCount ? kPrinterParamSetCount : count);
}

// A text of at most `source` bytes, copied up to its NUL into a 64-byte field, terminated.
void CopyText(char (&field)[64], const uint8_t* text, size_t source) {
    const size_t n = strnlen(reinterpret_cast<const char*>(text), std::min<size_t>(source, 63));
    std::memcpy(field, text, n);
    field[n] = 0;
}

void ApplyValue17Rule(PrinterParamSet& set) {
    if (set.m_dValues[0] > 100) set.m_dValues[17] *= 10;
}

void ReadGeometry(const uint8_t* nine, PrinterInfo& record) {
    double* fields[9] = {&record.m_dPlateXMin,       &record.m_dPlateXMax,       &record.m_dPlateYMin,
                         &record.m_dPlateYMax,       &record.m_dNozzleMaxHeight, &record.m_dStepsPerUnit[0],
                         &record.m_dStepsPerUnit[1], &record.m_dStepsPerUnit[2], &record.m_dStepsPerUnit[3]};
    for (int i = 0; i < 9; ++i) *fields[i] = GetF32(nine + 4 * i);
}

void ReadIdentity(const uint8_t* p, PrinterInfo& record) {
    record.m_nInfoVersion = GetF32(p);
    record.m_nSystemType = GetI32(p + 4);
    record.m_nNozzleNum = GetI32(p + 8);
    record.m_nHardwareVer = GetI32(p + 12);
    record.m_SoftwareVer = GetF32(p + 16);
    std::snprintf(record.m_strSystemSN, sizeof record.m_strSystemSN, "%d", GetI32(p + 20));
    record.m_nNozzleType = GetI32(p + 24);
}

int ReadNext(uint8_t* reply, int capacity, int& length) {
    std::memset(reply, 0, static_cast<size_t>(capacity));
    length = capacity;
    return SendCmdGetResponse(nullptr, reply, 0, length);
}

// The older form: one reply per piece of the record, each read without a request.
int ReadOlderInformation(PrinterInfo& record) {
    uint8_t reply[2048];
    int length = 0;
    LinkPause(&PrinterLinkTimings::infoReplyPause);
    if (ReadNext(reply, sizeof reply, length) != 1) return 0;
    ReadIdentity(reply, record);
    record.m_nNozzleNum = record.m_nNozzleType % 100;
    if (record.m_nNozzleNum == 0) record.m_nNozzleNum = 1;
    LinkPause(&PrinterLinkTimings::infoReplyPause);
    if (ReadNext(reply, sizeof reply, length) != 1) return 0;
    CopyText(record.m_strModelName, reply, static_cast<size_t>(length));
    if (ReadNext(reply, sizeof reply, length) != 1) return 0;
    ReadGeometry(reply, record);
    record.m_nParamSetCount = ClampSetCount(GetI32(reply + 52));
    if (ReadNext(reply, sizeof reply, length) != 1) return 0;
    for (int i = 0; i < record.m_nParamSetCount; ++i) {
        PrinterParamSet& set = record.m_ParamSets[i];
        CopyText(set.m_szName, reply, static_cast<size_t>(length));
        for (int half = 0; half < 2; ++half) {
            if (ReadNext(reply, sizeof reply, length) != 1) return 0;
            for (int v = 0; v < 15; ++v) set.m_dValues[15 * half + v] = GetF32(reply + 4 * v);
        }
        ApplyValue17Rule(set);
        if (ReadNext(reply, sizeof reply, length) != 1) return 0;
    }
    return 1;
}

int ReadInformationBlock(PrinterInfo& record) {
    if (GetWifiMode() != 0) {
        const uint8_t request[2] = {'R', 0x00};
        uint8_t block[kInformationBlockSize] = {};
        int length = kInformationBlockSize;
        if (SendCmdGetResponse(request, block, 2, length) != 1) return 0;
        ConvertPrinterInfoBlock(block, record);
        return 1;
    }
    const uint8_t request[4] = {'R', 'w', 0xA6, 0x5B};
    uint8_t reply[2048] = {};
    int length = sizeof reply;
    if (SendCmdGetResponse(request, reply, 4, length) != 1) return 0;
    if (length >= kInformationBlockSize) {
        ConvertPrinterInfoBlock(reply, record);
        return 1;
    }
    if (length > 20) return 0;
    return ReadOlderInformation(record);
}

bool ReadBlock(int block, int length, uint8_t* out) {
    std::memset(out, 0, 60);
    return ReadDataBlock(block, length, out) == 1;
}

void WriteBlock(int block, const uint8_t* data, int length) {
    WriteDataBlock(block, length, data);
}

// Tagged blocks: the tag, then the values, all doubles or all singles, zeros to the length.
void WriteDoubles(int block, double tag, const double* values, int count, int length) {
    uint8_t b[60] = {};
    PutF64(b, tag);
    for (int i = 0; i < count; ++i) PutF64(b + 8 + 8 * i, values[i]);
    WriteBlock(block, b, length);
}

void WriteFloats(int block, float tag, const double* values, int count, int length) {
    uint8_t b[60] = {};
    PutF32(b, tag);
    for (int i = 0; i < count; ++i) PutF32(b + 4 + 4 * i, static_cast<float>(values[i]));
    WriteBlock(block, b, length);
}

// False when the read failed; values become the block's singles when its tag matches, else 0.
bool ReadFloats(int block, int length, float tag, double* values, int count) {
    uint8_t b[60];
    if (!ReadBlock(block, length, b)) return false;
    const bool present = GetF32(b) == tag;
    for (int i = 0; i < count; ++i) values[i] = present ? GetF32(b + 4 + 4 * i) : 0;
    return true;
}

double VariableThousandth(int n) {
    int32_t value = 0;
    if (ReadSysVarInt(n, value) != 1) value = 0;
    return value / 1000.0;
}

}  // namespace

void ClampPrinterOffsets(PrinterInfo& record) {
    for (double& offset : record.m_dOffsets)
        if (std::isnan(offset) || offset < -0.05 || offset > 0.05) offset = 0;
}

void ConvertPrinterInfoBlock(const uint8_t* block, PrinterInfo& record) {
    ReadIdentity(block, record);
    CopyText(record.m_strModelName, block + 28, 64);
    ReadGeometry(block + 92, record);
    // The printer's count is not trusted beyond the ten sets the record holds.
    record.m_nParamSetCount = ClampSetCount(GetI32(block + 144));
    for (int i = 0; i < record.m_nParamSetCount; ++i) {
        const uint8_t* source = block + 148 + 136 * i;
        PrinterParamSet& set = record.m_ParamSets[i];
        CopyText(set.m_szName, source, 16);
        for (int v = 0; v < 30; ++v) set.m_dValues[v] = GetF32(source + 16 + 4 * v);
        ApplyValue17Rule(set);
    }
}

int ReadAxisPosition(int axis, int32_t& raw) {
    const uint8_t request[2] = {'p', static_cast<uint8_t>('0' + axis)};
    uint8_t reply[2048] = {};
    int length = sizeof reply;
    if (SendCmdGetResponse(request, reply, 2, length) != 1 || length < 5) return 0;
    raw = GetI32(reply + length - 5);
    return 1;
}

int GetPrinterInfo(PrinterInfo& record) {
    record.m_nFirmwareVer = GetFirmwareNumber();
    if (record.m_nFirmwareVer == 0) return 0;
    record.m_bFirmwareAbove500 = record.m_nFirmwareVer > 500 ? 1 : 0;
    record.m_bFirmwareAbove320 = record.m_nFirmwareVer > 320 ? 1 : 0;
    SetLinkFirmware(record.m_nFirmwareVer, record.m_bFirmwareAbove320, record.m_bFirmwareAbove500);
    if (ReadInformationBlock(record) != 1) return 0;

    int32_t var75 = 0;
    if (ReadSysVarInt(75, var75) != 1) var75 = 0;
    record.m_nVar75 = var75 == 0 ? 20000000 : var75;
    record.m_dVar42 = std::trunc(VariableThousandth(42));
    record.m_dVar43 = VariableThousandth(43);
    record.m_dVar54 = VariableThousandth(54);

    uint8_t b[60];
    if (!ReadBlock(12, 32, b)) return -1;
    const bool has12 = GetF64(b) == 123460;
    record.m_dCartridge1A = has12 ? GetF64(b + 8) : 0;
    record.m_dCartridge1B = has12 ? GetF64(b + 16) : 0;
    record.m_dCartridge1Total = has12 ? GetF64(b + 24) : 0;

    if (!ReadBlock(15, 28, b)) return -1;
    const bool has15 = GetF32(b) == 123457;
    record.m_dCartridge2A = has15 ? GetF32(b + 4) : 0;
    record.m_dCartridge2B = has15 ? GetF32(b + 8) : 0;
    record.m_dCartridge2Total = has15 ? GetF32(b + 12) : 0;
    record.m_nMaterialId = has15 ? GetI32(b + 16) : 0;
    record.m_nMaterialInfo1 = has15 ? GetI32(b + 20) : 0;
    record.m_nMaterialInfo2 = has15 ? GetI32(b + 24) : 0;

    if (!ReadBlock(10, 24, b)) return -1;
    const double tag10 = GetF64(b);
    record.m_dNozzleHeight = (tag10 == 123456 || tag10 == 123457) ? GetF64(b + 8) : 0;
    record.m_dNozzleHeight2 = tag10 == 123457 ? GetF64(b + 16) : 0;

    if (!ReadBlock(41, 16, b)) return -1;
    if (GetF64(b) == 123456) record.m_dNozzleHeight2 = GetF64(b + 8);

    if (!ReadBlock(40, 16, b)) return -1;
    const double diameter = GetF64(b) == 123456 ? GetF64(b + 8) : 0;
    record.m_dNozzleDiameter = (diameter >= 0.05 && diameter <= 2) ? diameter : 0.4;

    if (!ReadFloats(16, 40, 123456, record.m_dPlatformLevel, 9)) return -1;

    std::memset(record.m_dOffsets, 0, sizeof record.m_dOffsets);
    if (!ReadBlock(11, 56, b)) return -1;
    if (GetF64(b) == 123457)
        for (int i = 0; i < 6; ++i) record.m_dOffsets[i] = GetF64(b + 8 + 8 * i);
    ClampPrinterOffsets(record);

    if (!ReadFloats(14, 32, 123457, record.m_dBlock14, 7)) return -1;

    if (!ReadBlock(17, 40, b)) return -1;
    std::memset(record.m_wszPrinterName, 0, sizeof record.m_wszPrinterName);
    const int32_t tag17 = GetI32(b);
    if (tag17 == 123457) {
        for (int i = 0; i < 16; ++i) record.m_wszPrinterName[i] = zq::le::GetU16(b + 4 + 2 * i);
    } else if (tag17 == 123456) {
        const size_t n = strnlen(reinterpret_cast<const char*>(b + 4), 32);
        uint8_t bytes[32] = {};
        std::memcpy(bytes, b + 4, n);
        for (int i = 0; i < 16; ++i) record.m_wszPrinterName[i] = zq::le::GetU16(bytes + 2 * i);
    }
    if ((record.m_wszPrinterName[0] & 0xFF) == 0) {
        const size_t n = strnlen(record.m_strSystemSN, 16);
        for (size_t i = 0; i < n; ++i)
            record.m_wszPrinterName[i] = static_cast<uint8_t>(record.m_strSystemSN[i]);
    }

    if (record.m_nFirmwareVer >= 351) {
        uint8_t m[kCartridgeRecordSize] = {};
        GetCurMaterialOnPrinter(m);
        auto M = [&](int i) { return GetI32(m + 4 * i); };
        record.m_dCartridge1Total = M(0) / 1000000.0;
        record.m_dCartridge1A = (M(5) + M(4)) / 1000000.0;
        record.m_dCartridge1B = M(5) / 1000000.0;
        record.m_dCartridge2Total = M(1) / 1000000.0;
        record.m_dCartridge2A = (M(9) + M(8)) / 1000000.0;
        record.m_dCartridge2B = M(9) / 1000000.0;
    }
    SetLinkPrinterInfo(record);
    return 1;
}

int SavePrinterInfoToSD(PrinterInfo& record) {
    const double cartridge1[3] = {record.m_dCartridge1A, record.m_dCartridge1B, record.m_dCartridge1Total};
    WriteDoubles(12, 123460, cartridge1, 3, 32);

    uint8_t b[60] = {};
    PutF32(b, 123457);
    PutF32(b + 4, static_cast<float>(record.m_dCartridge2A));
    PutF32(b + 8, static_cast<float>(record.m_dCartridge2B));
    PutF32(b + 12, static_cast<float>(record.m_dCartridge2Total));
    PutI32(b + 16, record.m_nMaterialId);
    PutI32(b + 20, record.m_nMaterialInfo1);
    PutI32(b + 24, record.m_nMaterialInfo2);
    WriteBlock(15, b, 28);

    WriteDoubles(10, 123456, &record.m_dNozzleHeight, 1, 16);
    WriteDoubles(41, 123456, &record.m_dNozzleHeight2, 1, 16);
    WriteFloats(16, 123456, record.m_dPlatformLevel, 9, 40);
    WriteDoubles(40, 123456, &record.m_dNozzleDiameter, 1, 16);
    ClampPrinterOffsets(record);
    WriteDoubles(11, 123457, record.m_dOffsets, 6, 56);
    WriteFloats(14, 123457, record.m_dBlock14, 7, 32);

    std::memset(b, 0, sizeof b);
    PutI32(b, 123457);
    for (int i = 0; i < 16; ++i) zq::le::PutU16(b + 4 + 2 * i, record.m_wszPrinterName[i]);
    WriteBlock(17, b, 40);

    struct Material {
        uint8_t index, nozzle, platform;
        const char* name;
    };
    static const Material kMaterials[4] = {
        {0, 135, 45, "ABS"}, {1, 105, 25, "PLA"}, {2, 137, 45, "ABS+"}, {3, 115, 20, "TPU"}};
    std::memset(b, 0, sizeof b);
    PutI32(b, 4);
    for (int i = 0; i < 4; ++i) {
        uint8_t* entry = b + 4 + 8 * i;
        entry[0] = kMaterials[i].index;
        entry[1] = kMaterials[i].nozzle;
        entry[2] = kMaterials[i].platform;
        std::memcpy(entry + 3, kMaterials[i].name, std::strlen(kMaterials[i].name));
    }
    WriteBlock(18, b, 60);
    return 1;
}

int GetCurMaterialOnPrinter(uint8_t (&record)[kCartridgeRecordSize]) {
    if (LinkFirmwareNumber() < 351) return -1;
    uint8_t request[50] = {'r', 0x02};
    std::memset(record, 0, sizeof record);
    int length = kCartridgeRecordSize;
    if (SendCmdGetResponse(request, record, 50, length) != 1 || length != kCartridgeRecordSize) return -1;
    return GetI32(record) + GetI32(record + 4);
}

int GetPrinterStatus(PrinterStatusBlock& block) {
    block.m_nStatusCode = 0xFF;
    if (GetWifiMode() != 0) {
        uint8_t request[64] = {'r', 0x01};
        int length = static_cast<int>(sizeof block);
        return SendCmdGetResponse(request, reinterpret_cast<uint8_t*>(&block), 64, length) == 1 ? 1 : 0;
    }
    int32_t v = 0;
    if (ReadSysVarInt(0, v) == 1) block.m_nSystemState = static_cast<uint8_t>(v);
    if (ReadSysVarInt(16, v) != 1) return 0;
    block.m_nStatusCode = static_cast<uint8_t>(v);
    if (ReadSysVarInt(10, v) == 1) block.m_nLayer = static_cast<int16_t>(v);
    float f = 0;
    if (ReadSysVarFloat(11, f) == 1) block.m_nHeight10 = static_cast<int16_t>(f * 10);
    int32_t remaining = 0;
    int32_t percent = 0;
    const bool hasRemaining = ReadSysVarInt(77, remaining) == 1;
    if (ReadSysVarInt(76, percent) == 1 && hasRemaining) block.m_nTimeAndPercent = remaining * 256 + percent;
    for (int i = 0; i < 4; ++i)
        if (ReadSysVarFloat(6 + i, f) == 1) block.m_nTemperature50[i] = static_cast<int16_t>(f * 50);
    block.m_nHeaterBits = 0;
    for (int i = 0; i < 3; ++i)
        if (ReadSysVarInt(20 + i, v) == 1 && v != 0) block.m_nHeaterBits |= static_cast<uint8_t>(1 << i);

    const PrinterInfo record = GetLinkPrinterInfo();
    WriteSysVarInt(148, 999);
    for (int i = 0; i < 4; ++i) {
        uint8_t state = block.m_nAxisState[i];
        if (ReadSysVarInt(2 + i, v) == 1) state = static_cast<uint8_t>((state & ~0x07) | (v & 7));
        if (ReadSysVarInt(24 + i, v) == 1)
            state = static_cast<uint8_t>((state & ~0x08) | (v != 0 ? 0x08 : 0));
        if (ReadSysVarInt(38 + i, v) == 1)
            state = static_cast<uint8_t>((state & ~0x10) | (v != 0 ? 0x10 : 0));
        if (ReadSysVarInt(34 + i, v) == 1)
            state = static_cast<uint8_t>((state & ~0x20) | (v != 0 ? 0x20 : 0));
        if (ReadSysVarInt(30 + i, v) == 1) state = static_cast<uint8_t>((state & 0x3F) | ((v & 3) << 6));
        block.m_nAxisState[i] = state;
        int32_t raw = 0;
        if (ReadAxisPosition(i, raw) != 1) raw = 0;
        block.m_fAxisPosition[i] = static_cast<float>(raw / record.m_dStepsPerUnit[i]);
    }
    WriteSysVarInt(148, 0);
    const int numbers[4] = {94, 95, 86, 87};
    int32_t values[4] = {block.m_nVar94, block.m_nVar95, block.m_nVar86, block.m_nVar87};
    for (int i = 0; i < 4; ++i) ReadSysVarInt(numbers[i], values[i]);
    block.m_nVar94 = values[0];
    block.m_nVar95 = values[1];
    block.m_nVar86 = values[2];
    block.m_nVar87 = values[3];
    std::memset(block.m_Tail, 0xFF, sizeof block.m_Tail);
    return 1;
}
