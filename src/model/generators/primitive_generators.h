#pragma once
// The primitive solids by type number (see i_generator.h). Each holds its default sizes;
// their meanings, in the order of the size array:
//   cube: length x, width y, height z            sphere: radius
//   cylinder: radius, height                     prism: radius, height, sides (3..12)
//   cone: base radius, height                    pyramid: base radius, top radius, height, sides
//   torus: outer radius, inner radius            tube: inner radius, outer radius, height
//   roof, wedge: length x, width y, height       star: inner radius, outer radius, height, points
// Points are computed in single precision and widened, except for the torus and the
// frustum's top ring.

#include "model/generators/i_generator.h"

class CubeGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"cube.zq3"; }
    float m_fDefaults[3] = {80.0f, 80.0f, 80.0f};
};

class SphereGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"Sphere.zq3"; }
    float m_fDefaults[1] = {50.0f};
};

class CylinderGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"cylinder.zq3"; }
    float m_fDefaults[2] = {40.0f, 100.0f};

protected:
    // Side, bottom and top triangles of an N-sided cylinder.
    static void Build(float radius, float height, int segments, CSTLModel& mesh);
};

class PrismGenerator : public CylinderGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"prism.zq3"; }
    float m_fPrismDefaults[3] = {40.0f, 100.0f, 6.0f};
};

class ConeGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"cone.zq3"; }
    float m_fDefaults[2] = {40.0f, 100.0f};
};

class PyramidGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"pyramid.zq3"; }
    float m_fDefaults[4] = {40.0f, 0.0f, 40.0f, 3.0f};
};

class TorusGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"Torus.zq3"; }
    // Held, but the solid without sizes is built from centre radius 40 and tube radius 10.
    float m_fDefaults[2] = {40.0f, 10.0f};
};

class TubeGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"tube.zq3"; }
    float m_fDefaults[3] = {20.0f, 40.0f, 40.0f};
};

class RoofGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"roof.zq3"; }
    float m_fDefaults[3] = {100.0f, 100.0f, 80.0f};
};

class WedgeGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"wedge.zq3"; }
    float m_fDefaults[3] = {100.0f, 100.0f, 80.0f};
};

class StarGenerator : public IGenerator {
public:
    bool Generate(const void* sizes, CSTLModel* mesh) override;
    std::wstring DefaultFileName() override { return L"star.zq3"; }
    float m_fDefaults[4] = {30.0f, 50.0f, 15.0f, 5.0f};
};
