#pragma once
// Writing a firmware file into a classic printer over USB: the parameters are erased, then
// the information block, the print sets, the motor, port and heater blocks go through the
// printer's update buffer in pieces of at most 60 bytes and are saved block by block; then
// the programs are erased and stored one by one from packets of 3 records.

#include <functional>
#include <list>
#include <string>

#include "printer/link/firmware_file.h"

inline constexpr int MAXCMDINONELINE = 72;

// Percent of the update's steps done: each saved update block and each stored program is one.
using RomUpdateProgress = std::function<void(int percent)>;

// 1 updated; 0 network link, or a write step failed; -1 the file cannot be read; -2 the file
// does not fit the connected printer. progress is called on the calling thread.
int UpdateROM(const std::string& path, const RomUpdateProgress& progress = {});
bool WriteUpdateBuf(const uint8_t* data, int n);
bool SaveUpdateBuf(int block);
bool WriteIOPortBufs(const FMCFile& file);
bool WriteRomParams(const FMCFile& file);
bool WriteRomPrograms(const FMCFile& file);
bool SendProgCmdsAtOnce(std::list<ProgCmd>& records);
// Out ports a printer of this firmware number has: 12, 14 or 22.
int ExpectedOutPorts(int32_t firmware);
