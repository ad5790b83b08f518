#pragma once
// ImageModel: the editor's bridge to the relief library. It owns the one relief engine of the
// program, opens the picture, keeps the editor's settings in the engine, applies drawn and
// cut masks and runs the pipeline that turns the picture into relief triangles. It builds
// no model itself: the scene reads the triangles after a run and makes the relief model.
//
// Pictures cross this interface as cv::Mat (an empty matrix stands for "no picture");
// IplImage pointers it returns belong to the engine.
//
// Threads: the bridge has no lock of its own, only its creation is guarded. Callers keep
// pipeline runs, edits and setting changes from overlapping, and copy GetSurface before the
// next run starts.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "glyptor/image_process.h"

// The delegate through which the engine fills a triangle vector; it has no state.
class SurfaceDelegate : public IVSufaceDelegate {
public:
    // Empties the vector and releases its storage.
    void ClearSurfaces(std::vector<Surface>& surfaces) override;
    void AddSurface(std::vector<Surface>& surfaces, const Surface& surface) override;
};

class ImageModel {
public:
    // The one bridge of the process, made on first use and never destroyed.
    static ImageModel* shareInstance();

    ImageModel();
    ~ImageModel();
    ImageModel(const ImageModel&) = delete;
    ImageModel& operator=(const ImageModel&) = delete;

    // Opens the picture file for editing: the path is remembered (also when the file is no
    // picture), the file is kept for reversing and the engine opens it. The engine's input
    // image (sharing its pixels), or an empty matrix when the engine could not open it.
    cv::Mat OpenImage(const std::string& path);
    std::wstring GetImagePath() const { return m_Path; }
    // The engine's input image, or null.
    IplImage* processGetInputImage();
    // Width and height of the input image in pixels; (0, 0) without a picture.
    cv::Size2d GetInputImageSize();

    void imageProcess_SetShape(int shape);
    int imageProcess_GetShape();
    // Printer area of the engine, in this order: min x, min y, width, height.
    void SetPrinterSize(int minX, int minY, int width, int height);

    // Applies the masks (either may be null) at the picture's origin as one edit and reruns
    // the pipeline into GetSurface; x and y are accepted and not used. The grid size of the
    // bridge is handed to the engine and not copied back. Returns the triangle step's result.
    bool processDrawOnImageWithDrawMask(const IplImage* drawMask, const IplImage* cutMask, int x, int y,
                                        IplImage* output);
    // Runs every pipeline step (a failing step does not stop the ones after it) into
    // GetSurface and copies the engine's grid size.
    void Process();
    // Triangles of the last run or edit; callers copy them.
    std::vector<Surface>& GetSurface() { return m_surface; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    float get_InputImageWidth() const { return static_cast<float>(imageProcess.m_nWidth); }
    float get_InputImageHeight() const { return static_cast<float>(imageProcess.m_nHeight); }

    // Kept only for the colour theme and the shutdown sequence.
    void set_nBackgroundColor(int colour) { m_nBackgroundColor = colour; }
    void set_bStopTransform(bool stop) { m_bStopTransform = stop; }

    // Style, margins, model size, base and model heights, template shapes, reversing, step
    // backs and the full pipeline with its result come with the editor's settings pages.

    // Declared first so that it is destroyed last.
    CImageProcess imageProcess;
    SurfaceDelegate surfaceDelegate;

private:
    cv::Mat m_Image;
    std::vector<Surface> m_surface;
    std::wstring m_Path;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBackgroundColor = 0;
    bool m_bStopTransform = false;
};
