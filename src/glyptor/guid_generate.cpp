/*
 * Returns fixed empty results, keeps no state and touches no argument.
 */
#include "guid_generate.h"

char* GuidGenerate::GetUUID() {
    static char empty[1] = {0};
    return empty;
}

unsigned int GuidGenerate::CreateSerial(unsigned char*, unsigned int) {
    return 0;
}

void GuidGenerate::GetCurTime(ClockStruc*) {}
