/*
 * Supplies the default print set, the tolerant ordering of print sets and the mapping from a model
 * code to its family code. The ordering goes through ToleranceSide, so measured sizes that differ
 * by rounding still tie and the next key decides.
 */
#include "toolpath/print_set.h"

#include <cmath>

void InitPrintSet(VH_MAT_PRINTSET& s) {
    s.p1 = -1;
    s.p2 = 0.4f;
    s.p3 = 0.2f;
    s.p4 = 0;
    s.p5 = 1.0f;
    s.p11[0] = s.p11[1] = s.p11[2] = 0.5f;
    s.p12[0] = 30.0f;
    s.p12[1] = 40.0f;
    s.p12[2] = 50.0f;
    s.p13[0] = s.p13[1] = s.p13[2] = 1.0f;
    s.p6 = 210;
    s.p7 = 220;
    s.p8 = 50;
    s.p14[0] = s.p14[1] = s.p14[2] = 0;
    s.p9 = 20;
    s.p10 = 10;
    s.p15[0] = 1000.0f;
    s.p15[1] = 1500.0f;
    s.p15[2] = 2000.0f;
    s.p16 = 0.2f;
    s.p17 = 150.0f;
    s.p18 = 0.1f;
    s.p19 = 30.0f;
    s.p20 = 0.8f;
    s.p21 = 0.8f;
    s.p22 = 1.5f;
    s.p23 = 0.25f;
    s.p24 = 0.6f;
    s.p25 = 1.2f;
    s.p28 = 15.0f;
    s.p26 = 1;
    s.p27 = 0.02f;
}

bool WithinTolerance(float a, float b, double tolerance) {
    const float diff = a - b;
    // The limit itself is excluded here, whereas ToleranceSide counts a difference of exactly the
    // tolerance as equal.
    return std::fabs(static_cast<double>(diff)) < tolerance;
}

int ToleranceSide(float a, float b, double tolerance) {
    const double diff = static_cast<double>(a - b);
    if (diff < -tolerance) return -1;
    if (diff > tolerance) return 1;
    return 0;
}

bool PrintSetLess(const VH_MAT_PRINTSET& a, const VH_MAT_PRINTSET& b) {
    if (a.p1 != b.p1) return a.p1 < b.p1;
    // Nozzles of 0.400 and 0.408 tie, so the layer thickness decides; 0.40 and 0.60 are settled
    // here.
    if (int c = ToleranceSide(a.p2, b.p2, kNozzleTolerance)) return c < 0;
    if (int c = ToleranceSide(a.p3, b.p3, kLayerTolerance)) return c < 0;
    return a.p4 < b.p4;
}

const std::map<int, int>& PrinterCodeFamilyMap() {
    // Built once, on the first call; later calls return the same map.
    static const std::map<int, int> map = [] {
        std::map<int, int> m;
        for (int code : {10001, 10002, 10006, 10102}) m[code] = 10102;
        for (int code : {10007, 10008, 10107, 10108, 10109, 10110}) m[code] = 10110;
        for (int code : {10003, 10005, 10103, 10104}) m[code] = 10104;
        for (int code : {10004, 10105}) m[code] = 10105;
        for (int code = 10111; code <= 10120; ++code) m[code] = code;
        return m;
    }();
    return map;
}

int PrinterCodeFamily(int modelCode) {
    const auto& map = PrinterCodeFamilyMap();
    auto it = map.find(modelCode);
    // 10007 gives 10110, while a code without an entry, such as 10050, comes back unchanged.
    return it == map.end() ? modelCode : it->second;
}
