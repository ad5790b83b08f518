#pragma once
// ImageModel: the editor's bridge to the relief library. It owns the one relief engine of the
// program, opens the picture, keeps the editor's settings in the engine, applies drawn and
// cut masks as edits, steps back through the engine's edit history and runs the pipeline
// that turns the picture into relief triangles. It builds no model itself: the scene reads
// the triangles after a run and makes the relief model.
//
// Pictures cross this interface as cv::Mat (an empty matrix stands for "no picture"); every
// matrix returned is the caller's own copy. IplImage pointers it returns belong to the engine.
//
// Threads: the page thread, the relief-keeping worker and the preview tasks all use the
// bridge, so every operation holds the bridge's lock and the engine is only reached under it.
// GetSurface hands out a copy. processGetInputImage is the one way around the lock: its
// pointer stays valid until the next open, edit or step back, which the page thread alone
// makes, so only the page thread may use it.

#include <opencv2/core.hpp>

#include <mutex>
#include <optional>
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

    // --- Lifetime and picture.
    // Opens the picture file for editing: the path is remembered and the file kept for
    // reversing (both also when the file is no picture), and the engine opens it, dropping
    // the previous picture and history. A copy of the engine's input image, or an empty
    // matrix when the engine could not open the file.
    cv::Mat OpenImage(const std::string& path);
    std::wstring GetImagePath() const;
    // The engine's input image, or null (page thread only, see above).
    IplImage* processGetInputImage();
    // Width and height of the input image in pixels; (0, 0) without a picture.
    cv::Size2d GetInputImageSize();
    // A copy of the image's pixels; empty for a null image.
    cv::Mat getImageFromeIplImage(const IplImage* image) const;
    // The picture kept for reversing becomes a copy of this one.
    void saveClipWithImage(const cv::Mat& picture);
    // Toggles the engine's invert flag. When it was set: the kept picture; else the kept
    // picture's grey values inverted (255 - v). Empty when no picture is kept.
    cv::Mat Reverse();
    bool getImageModel_Reverse() const;

    // --- Settings; each takes effect at the next pipeline run.
    // "Gray" (exactly) selects style 0, any other text style 2; none changes nothing.
    void set_imageStyle(const std::optional<std::string>& style);
    void imageProcess_SetShape(int shape);
    int imageProcess_GetShape();
    // The fixed printer area, margins, image-in flag and model size of the template (3) and
    // photo-frame (7) shapes; any other shape changes nothing.
    void setImageToModelWithShap(int shape);
    // Printer area of the engine, in this order: min x, min y, width, height.
    void SetPrinterSize(int minX, int minY, int width, int height);
    void imageProcess_setMarginWithRight(int right, int top, int left, int bottom);
    void imageProcess_SetImageInorOut(bool in);
    // Height first, then width: the engine gets (width, height, depth).
    void imageprocees_SetModelSize(float height, float width, float depth);
    double getModelSizeWith();
    double getModelSizeHeight();
    double getModelSizeDepth();
    // The model size fitted to the picture's content; the engine keeps it as the model size.
    cv::Size2d getRelativeImageModelSize();
    void SetBaseAndModelHeight(float baseHeight, float modelHeight);
    float getBaseHeight() const;
    float getModelHeight() const;
    // The plain relief's size, remembered while a template shape is chosen.
    void setLast_modeSizeWidth(float width, float height, float depth);
    float modeSizeWidth_last() const;
    float modeSizeHeight_last() const;
    float modeSizeDepth_last() const;
    void setModeSizeWidth_last(float value);
    void setModeSizeHeight_last(float value);
    void setModeSizeDepth_last(float value);
    // The four parameters of the shape processor, in argument order.
    void imageprocess_Shape7ParametersWith(double x1, double x2, double x3, double x4);
    // Kept only, for the colour theme and the shutdown sequence.
    void set_nBackgroundColor(int colour);
    int nBackgroundColor() const;
    void set_bStopTransform(bool stop);
    bool bStopTransform() const;

    // --- Edits and pipeline.
    // Applies the masks (either may be null) at the picture's origin as one edit and reruns
    // the pipeline into the triangles; x and y are accepted and not used. The grid size of
    // the bridge is handed to the engine and not copied back. The masks and the output
    // (which receives the edited picture) must have the input image's size and channels.
    bool processDrawOnImageWithDrawMask(const IplImage* drawMask, const IplImage* cutMask, int x, int y,
                                        IplImage* output);
    // The editor's base and model heights (shared state), then edit state `step` (0 the
    // oldest of at most five); a step outside the history changes nothing else.
    void processTurnToSpecificalStep(int step);
    // The picture and mask as they were when opened.
    void processBackToInitial();
    // Runs every pipeline step (a failing step does not stop the ones after it) into the
    // triangles and copies the engine's grid size.
    void Process();
    // A copy of the triangles of the last run or edit.
    std::vector<Surface> GetSurface() const;
    // Process and the copy of its triangles in one hold of the lock, so that no other run
    // can come between them.
    std::vector<Surface> ProcessAndGetSurface();
    int GetWidth() const;
    int GetHeight() const;
    float get_InputImageWidth() const;
    float get_InputImageHeight() const;
    // The whole pipeline into a list of its own (the triangles stay), logged by its result;
    // a copy of the input image, or empty (after the log line) without a picture.
    cv::Mat imageProcess_image2thereD();
    // The whole pipeline as nine floats per triangle (three vertices, no normal); on a
    // failing run the vector keeps its contents.
    void imageprocees_GetModelSurface(std::vector<float>& out);

    // Runs `work` on the engine under the bridge's lock (tests and settings the bridge has no
    // operation for).
    template <class Work>
    auto WithEngine(Work&& work) {
        std::lock_guard<std::mutex> guard(m_mutex);
        return work(imageProcess);
    }

private:
    void SetPrinterSizeLocked(int minX, int minY, int width, int height);
    void SetMarginLocked(int right, int top, int left, int bottom);
    void SetModelSizeLocked(float height, float width, float depth);
    void ProcessLocked();
    int RunWholePipeline(std::vector<Surface>& surfaces);

    mutable std::mutex m_mutex;
    // Declared first so that it is destroyed last.
    CImageProcess imageProcess;
    SurfaceDelegate surfaceDelegate;
    cv::Mat m_Image;
    std::vector<Surface> m_surface;
    std::wstring m_Path;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBackgroundColor = 0;
    bool m_bStopTransform = false;
    float m_modeSizeWidth_last = 0;
    float m_modeSizeHeight_last = 0;
    float m_modeSizeDepth_last = 0;
};
