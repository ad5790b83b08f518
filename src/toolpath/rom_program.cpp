/*
 * Asks the printer for one record per slot with a three-byte request, 'L', n + 0x50 and the slot
 * index, and decodes each answer from a freshly zeroed 64-byte buffer.
 */
#include "toolpath/rom_program.h"

#include <cstring>

#include "toolpath/printer_link.h"

int GetRomProg(int n, ProgCmd (&table)[kRomProgramSlots]) {
    for (int i = 0; i < kRomProgramSlots; ++i) {
        const uint8_t request[3] = {'L', static_cast<uint8_t>(n + 0x50), static_cast<uint8_t>(i)};
        uint8_t reply[64] = {};
        int length = 64;
        const bool ok = ActivePrinterLink().SendRawCmd(request, reply, 3, length) == 1;
        table[i] = ProgCmd::FromBytes(reply);
        if (!ok || table[i].m_nCode <= 0) {
            table[i].m_nCode = -1;
            return i;
        }
    }
    return kRomProgramSlots;
}
