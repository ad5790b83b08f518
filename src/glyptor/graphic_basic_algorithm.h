#pragma once
// The facet normal every relief triangle goes through.

class GraphicBasicAlgorithm {
public:
    // out = normalised (p2 - p1) x (p1 - p3), i.e. minus the right-hand normal: for a
    // triangle counter-clockwise seen from +z it points to -z. Components and the squared
    // length are taken in single precision; a degenerate triangle leaves out untouched.
    static void CaculateVectorNormal(const double* p1, const double* p2, const double* p3, double* out);
};
