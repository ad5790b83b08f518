#pragma once
// The shape generator: turns the engine's height grid into the triangles of one relief
// shape and streams each one to the caller's delegate; it keeps no mesh of its own.
//
// Grids are q[row][column], N rows by M columns. Lengths are model units, angles degrees
// with pi taken as 3.14159. Faces are wound counter-clockwise seen from outside the solid
// (see relief_types.h for the stored normal). A drawer whose sizes make no ring, no cell
// or a division by zero emits nothing.

#include <opencv2/core/types_c.h>

#include <vector>

#include "glyptor/glyptor_export.h"
#include "glyptor/relief_types.h"

// Exported: the application writes the shape parameters of the engine's shape processor.
class GLYPTOR_API CShap {
public:
    CShap();
    virtual ~CShap();
};

class GLYPTOR_API shapeProcess : public CShap {
public:
    shapeProcess();
    ~shapeProcess() override;

    int N;  // grid rows
    int M;  // grid columns
    // Curve coefficients: k1..k4 shape profile 7, k5..k10 profile 4 of the other shape.
    double k1, k2, k3, k4, k5, k6, k7, k8, k9, k10;
    // Four shape parameters the editor sets; no shape of the library reads them.
    double threePra1 = 0, threePra2 = 0, threePra3 = 0, threePra4 = 0;

    void setImageSize(int columns, int rows);

    // Emission: the quadrilateral a-b-c-d as (a, b, c) and (a, c, d); one triangle.
    void drawSlice(const CvPoint3D32f& a, const CvPoint3D32f& b, const CvPoint3D32f& c, const CvPoint3D32f& d,
                   std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);
    void drawSliceCylinderBottom(const CvPoint3D32f& a, const CvPoint3D32f& b, const CvPoint3D32f& c,
                                 std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);

    // Revolved shapes.
    int drawCylinder(float radius, float length, float slice, float baseHeight, float reliefHeight,
                     double** q, IVSufaceDelegate* delegate, std::vector<Surface>& surfaces);
    void getCyLinderPointMatrix(float radius, float length, float slice, std::vector<CvPoint3D32f>& outer,
                                std::vector<CvPoint3D32f>& inner, float baseHeight, float reliefHeight,
                                double** q);
    int drawOtherShape(float radius, float length, float slice, int profile, float baseHeight,
                       float reliefHeight, double** q, IVSufaceDelegate* delegate,
                       std::vector<Surface>& surfaces, bool imageIn);
    void getCuredPointMatrix(float radius, float length, float slice, std::vector<CvPoint3D32f>& outer,
                             std::vector<CvPoint3D32f>& inner, int profile, float baseHeight,
                             float reliefHeight, double** q, bool imageIn);
    void getCurvedPoint(float radius, float y, float angle, float d, float length, CvPoint3D32f& outer,
                        CvPoint3D32f& inner, int profile, float baseHeight, float reliefHeight, bool imageIn);
    int drawCone(float width, float length, float depth, float slice, float mr, float mt, float ml, float mb,
                 float baseHeight, float reliefHeight, double** q, IVSufaceDelegate* delegate,
                 std::vector<Surface>& surfaces);
    void getConePointMatrixInside(float width, float depth, float length, float slice, float mr, float mt,
                                  float ml, float mb, std::vector<CvPoint3D32f>& rim,
                                  std::vector<CvPoint3D32f>& relief, float baseHeight, float reliefHeight,
                                  double** q);
    void getConePointMatrixOutside(float width, float depth, float length, float slice, float mr, float mt,
                                   float ml, float mb, std::vector<CvPoint3D32f>& rim,
                                   std::vector<CvPoint3D32f>& relief, float baseHeight, float reliefHeight,
                                   double** q);
    int drawSphere(float radius, float step, int rows, int columns, double** q, IVSufaceDelegate* delegate,
                   std::vector<Surface>& surfaces);
    bool getPointMatrix(float radius, float step, int rows, int columns, double** q,
                        std::vector<CvPoint3D32f>& points);
    void getBallPoint(float radius, float polar, float azimuth, float height, CvPoint3D32f& out);
    void getCylinderPoint(float radius, float y, float angle, float height, CvPoint3D32f& out);

    // Flat-walled shapes.
    int drawSquare(float w, float l, float d, float slice, float baseHeight, float reliefHeight, double** q,
                   IVSufaceDelegate* delegate, std::vector<Surface>& surfaces, bool imageIn);
    int drawSquareOut(float w, float l, float d, float slice, float baseHeight, float reliefHeight,
                      double** q, IVSufaceDelegate* delegate, std::vector<Surface>& surfaces);
    int drawSquareIn(float w, float l, float d, float slice, float baseHeight, float reliefHeight, double** q,
                     IVSufaceDelegate* delegate, std::vector<Surface>& surfaces);
    int drawSquareLight(float w, float l, float d, float slice, float baseHeight, float reliefHeight,
                        double** q, float mr, float mt, float ml, float mb, IVSufaceDelegate* delegate,
                        std::vector<Surface>& surfaces, bool imageIn);
    int drawSquareLightOut(float w, float l, float d, float slice, float baseHeight, float reliefHeight,
                           double** q, float mr, float mt, float ml, float mb, IVSufaceDelegate* delegate,
                           std::vector<Surface>& surfaces);
    int drawSquareSolid(float w, float l, float d, float slice, float baseHeight, float reliefHeight,
                        double** q, float mr, float mt, float ml, float mb, IVSufaceDelegate* delegate,
                        std::vector<Surface>& surfaces, bool imageIn);
    int Square2Model(int** cells, int rows, int columns, bool basePlate, bool invert, double& w, double& h,
                     float baseHeight, float reliefHeight, float cellSize, IVSufaceDelegate* delegate,
                     std::vector<Surface>& surfaces);

    // Board and text shapes.
    int drawBoard(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1, double** q,
                  IVSufaceDelegate* delegate, std::vector<Surface>& surfaces);
    void AddBottomSurfaces(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1, double** q,
                           std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);
    int drawTEXT(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1, double** q,
                 IVSufaceDelegate* delegate, std::vector<Surface>& surfaces);
    void AddBottomSurfacesTEXT(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1,
                               double** q, std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);
    void AddSideSurfacesTEXT(ShapeParameter** par, float w, float l, int r0, int c0, int r1, int c1,
                             double** q, std::vector<Surface>& surfaces, IVSufaceDelegate* delegate);
    bool JudgeTheSurfaceIn(double a, double b, double c);
    bool JudgeTheSurface(double a, double b, double c);
};
