#pragma once
// Reading one of the printer's stored programs back, record by record, over the printer link.

#include "toolpath/prog_cmd.h"

inline constexpr int kRomProgramSlots = 64;

// Program n into table; the records copied (64 when all were). The first failed exchange or a
// record whose code is not positive ends the read, and that slot's code becomes -1.
int GetRomProg(int n, ProgCmd (&table)[kRomProgramSlots]);
