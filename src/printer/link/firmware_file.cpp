/*
 * Reads a firmware file into fixed-size blocks and writes such blocks out again as a full file and
 * a shorter release file. Reading skips the text part, then takes the binary blocks in file order,
 * with the port tables in one of two layouts. Writing goes in two calls: WriteText creates both
 * files and picks the release name, then WriteData appends the same binary part to both. The
 * information block stays raw bytes, from which the accessors decode single fields at fixed
 * offsets.
 */
#include "printer/link/firmware_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/le_codec.h"

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The deleter runs only for a non-null pointer, so a failed open needs nothing but a test for
// null.
File Open(const std::string& path, const char* mode) {
    return File(std::fopen(path.c_str(), mode), &std::fclose);
}

bool ReadExact(std::FILE* f, void* into, size_t bytes) {
    return std::fread(into, 1, bytes, f) == bytes;
}

// Skips pieces of at most 127 bytes (each ending after a line feed) up to and including the
// first one holding "DATASTART"; false when there is none.
bool SkipTextPart(std::FILE* f) {
    char piece[128];
    while (std::fgets(piece, sizeof piece, f) != nullptr)
        if (std::strstr(piece, "DATASTART") != nullptr) return true;
    return false;
}

void WriteAll(std::FILE* f, const void* data, size_t bytes) {
    std::fwrite(data, 1, bytes, f);
}

void WriteLiteral(std::FILE* f, const char* text) {
    WriteAll(f, text, std::strlen(text));
}

}  // namespace

std::string FirmwareReleaseName(const std::string& outputFile, int year, int month0, int day) {
    // The tag goes in front of the last four characters, and its numbers are not padded: "rom.bin"
    // on 5 March 2024 (month0 is 2) gives "rom_R_2425.bin". A name shorter than four characters
    // gets the tag in front.
    const size_t cut = outputFile.size() >= 4 ? outputFile.size() - 4 : 0;
    return outputFile.substr(0, cut) + "_R_" + std::to_string(year % 100) + std::to_string(month0) +
           std::to_string(day) + outputFile.substr(cut);
}

FMCFile::FMCFile() {
    for (auto& program : m_Program)
        for (ProgCmd& slot : program) ProgCmd::Randomize(slot);
}

float FMCFile::SoftwareVersion() const {
    return zq::le::GetF32(PrintInfo + 16);
}

int32_t FMCFile::SystemType() const {
    return zq::le::GetI32(PrintInfo + 4);
}

int32_t FMCFile::PrintSetCount() const {
    return zq::le::GetI32(PrintInfo + 144);
}

// A slot with code -1 ends the program, so records behind the first such slot are not counted; a
// program without one has all 64.
int FMCFile::ProgramLength(int p) const {
    int n = 0;
    while (n < kFirmwareProgramSlots && m_Program[p][n].m_nCode != -1) ++n;
    return n;
}

// The members are filled while reading, so after false the object may hold a mix of old and new
// blocks and should not be used.
bool FMCFile::ReadData(const std::string& path) {
    File f = Open(path, "rb");
    if (!f || !SkipTextPart(f.get())) return false;
    uint8_t marker[8];
    // These eight bytes are either the marker with its counts or already the first port record;
    // which one shows only after reading them.
    if (!ReadExact(f.get(), m_MotorParam, sizeof m_MotorParam) || !ReadExact(f.get(), marker, 8))
        return false;
    const bool hasMarker = zq::le::GetU32(marker) == kFirmwarePortMarker;
    uint8_t scratch[192];
    if (hasMarker) {
        const uint32_t counts = zq::le::GetU32(marker + 4);
        // Counts of 0x160A, for example, mean 22 out ports and 10 in ports.
        m_OutPortNum = static_cast<int32_t>(counts >> 8);
        m_InPortNum = static_cast<int32_t>(counts & 0xFF);
        // The tables hold 100 records each; a larger count is a damaged file.
        if (m_OutPortNum > kFirmwareMaxPorts || m_InPortNum > kFirmwareMaxPorts) return false;
        if (!ReadExact(f.get(), m_OutPort, static_cast<size_t>(m_OutPortNum) * kFirmwarePortRecordBytes) ||
            !ReadExact(f.get(), m_InPort, static_cast<size_t>(m_InPortNum) * kFirmwarePortRecordBytes))
            return false;
    } else {
        // Without a marker the eight bytes belong to the port tables, so they go back to the front
        // and the other 184 are read behind them. How to divide them has to wait for the version,
        // which comes later in the file.
        std::memcpy(scratch, marker, 8);
        if (!ReadExact(f.get(), scratch + 8, sizeof scratch - 8)) return false;
    }
    if (!ReadExact(f.get(), m_HeaterParam, sizeof m_HeaterParam) ||
        !ReadExact(f.get(), PrintInfo, sizeof PrintInfo))
        return false;
    uint8_t program[kFirmwarePrograms * kFirmwareProgramSlots * kProgCmdSize];
    if (!ReadExact(f.get(), program, sizeof program)) return false;
    // A program takes 64 slots of 20 bytes, 1280 in all: slot 3 of program 2 starts at byte 2620.
    for (int p = 0; p < kFirmwarePrograms; ++p)
        for (int s = 0; s < kFirmwareProgramSlots; ++s)
            m_Program[p][s] = ProgCmd::FromBytes(program + 1280 * p + 20 * s);
    // Ten sets are what the block can hold: 148 bytes and 10 times 136 make exactly its 1508.
    // WriteRomParams relies on this check when it copies the sets.
    const int32_t sets = PrintSetCount();
    if (sets < 0 || sets > kFirmwareMaxPrintSets) return false;
    const double version = SoftwareVersion();
    if (hasMarker) return version > 6.051;
    // Both divisions cover the same 192 bytes: 14 + 10 and 12 + 12 are each 24 records of 8 bytes.
    m_OutPortNum = version > 6.051 ? 14 : 12;
    m_InPortNum = version > 6.051 ? 10 : 12;
    std::memcpy(m_OutPort, scratch, static_cast<size_t>(m_OutPortNum) * kFirmwarePortRecordBytes);
    std::memcpy(m_InPort, scratch + m_OutPortNum * kFirmwarePortRecordBytes,
                static_cast<size_t>(m_InPortNum) * kFirmwarePortRecordBytes);
    return true;
}

// Must run before WriteData, which appends to these files and uses the release name set here. It
// replaces existing files and empties the program table, so programs read earlier are lost.
bool FMCFile::WriteText(const std::string& systemVarFile, const std::string& programFile,
                        const std::string& outputFile) {
    File vars = Open(systemVarFile, "rb");
    File programs = Open(programFile, "rb");
    File out = Open(outputFile, "wb");
    if (!vars || !programs || !out) return false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_ReleaseFileName = FirmwareReleaseName(outputFile, local.tm_year + 1900, local.tm_mon, local.tm_mday);
    File release = Open(m_ReleaseFileName, "wb");
    if (!release) return false;
    const std::string varLine = "System var file:" + systemVarFile + "\r\n";
    const std::string programLine = "Program file:" + programFile + "\r\n";
    WriteAll(out.get(), varLine.data(), varLine.size());
    WriteAll(out.get(), programLine.data(), programLine.size());
    WriteAll(release.get(), programLine.data(), programLine.size());
    WriteLiteral(out.get(), "*** System var initial Section ***\n\r");
    char piece[128];
    while (std::fgets(piece, sizeof piece, vars.get()) != nullptr) {
        WriteLiteral(out.get(), piece);
        WriteLiteral(out.get(), "\r\n");
    }
    WriteLiteral(out.get(), "\n\r\n\r*** Program Section ***\n\r");
    vars.reset();
    for (auto& program : m_Program)
        for (ProgCmd& slot : program) slot.m_nCode = -1;
    // The program text is carried no further than its end mark; the slots stay empty.
    while (std::fgets(piece, sizeof piece, programs.get()) != nullptr)
        if (std::strstr(piece, "PROGEND") != nullptr) break;
    programs.reset();
    // The line feed must be the last byte of the text: SkipTextPart reads through it, and the next
    // byte is taken as the first motor parameter.
    WriteLiteral(out.get(), "\n\rDATASTART\n");
    WriteLiteral(release.get(), "\n\rDATASTART\n");
    return true;
}

// Opened for appending, so the text part stays; calling this twice would put a second binary part
// behind the first.
bool FMCFile::WriteData(const std::string& outputFile) {
    File out = Open(outputFile, "ab");
    if (!out) return false;
    File release = Open(m_ReleaseFileName, "ab");
    if (!release) return false;
    for (std::FILE* f : {out.get(), release.get()}) {
        WriteAll(f, m_MotorParam, sizeof m_MotorParam);
        // Without the marker ReadData expects exactly 192 bytes of port records and derives their
        // division from the version.
        if (m_OutPortNum > 14) {
            uint8_t marker[8];
            zq::le::PutU32(marker, kFirmwarePortMarker);
            zq::le::PutU32(marker + 4,
                           (static_cast<uint32_t>(m_OutPortNum) << 8) + static_cast<uint32_t>(m_InPortNum));
            WriteAll(f, marker, 8);
        }
        WriteAll(f, m_OutPort, static_cast<size_t>(m_OutPortNum) * kFirmwarePortRecordBytes);
        WriteAll(f, m_InPort, static_cast<size_t>(m_InPortNum) * kFirmwarePortRecordBytes);
        WriteAll(f, m_HeaterParam, sizeof m_HeaterParam);
        WriteAll(f, PrintInfo, sizeof PrintInfo);
        uint8_t record[kProgCmdSize];
        for (const auto& program : m_Program)
            for (const ProgCmd& slot : program) {
                slot.ToBytes(record);
                WriteAll(f, record, sizeof record);
            }
    }
    return true;
}
