#pragma once
// Running a G-code file on an older printer: the file is compiled with the motion-program
// compiler from the printer's current position and either stored in an SD job slot and run
// from there (mode 1) or streamed into the program buffer and run at once (mode 0).

#include <string>

struct PrinterInfo;

// 1 done (any mode but 0 and 1 only compiles), 0 a send failed or the printer never became
// idle, -1 the file cannot be opened, -2 it holds no command. step (when given) follows the
// work: 0, 2 read, 4 compiled, then the send's percent.
int LoadRunGCodeProgram(const PrinterInfo& printer, const std::string& path, int mode, int slot, int* step);
