#pragma once
// A small print set for the export and print-job tests: two walls, 0.2 mm layers, 210/215 °C,
// one speed per path kind.

#include "toolpath/print_set.h"

namespace zq::test {

inline VH_MAT_PRINTSET SampleTaskPrintSet(float nozzle = 0.4f) {
    VH_MAT_PRINTSET p;
    InitPrintSet(p);
    p.p2 = nozzle;
    p.p3 = 0.2f;
    p.p5 = 1.0f;
    p.p6 = 210;
    p.p7 = 215;
    p.p9 = 2;
    p.p10 = 50;
    for (int i = 0; i < 3; ++i) {
        p.p11[i] = 0.4f;
        p.p12[i] = 40.0f + 10.0f * i;
        p.p13[i] = 0.05f;
        p.p14[i] = i;
        p.p15[i] = 1000.0f;
    }
    p.p21 = 1.0f;
    p.p22 = 2.0f;
    p.p23 = 0.3f;
    p.p24 = 0.6f;
    p.p25 = 1.0f;
    p.p28 = 10.0f;
    return p;
}

}  // namespace zq::test
