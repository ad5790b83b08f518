#pragma once
// Identifier helpers that produce nothing; kept because the engine's interface has them.

struct ClockStruc {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class GuidGenerate {
public:
    char* GetUUID();
    unsigned int CreateSerial(unsigned char* buffer, unsigned int length);
    void GetCurTime(ClockStruc* time);
};
