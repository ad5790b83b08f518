#pragma once
// The scene renderer: one process-wide object owning what the 3D view draws beside the models'
// own render data (camera, print volume, gizmo, orientation cube, label fonts), the draw list
// of the models' render entries, the display switches and the 4-sample frame buffer.
//
// It observes every scene model: Update keeps the draw list in step with the change kinds.
// Notifications arrive on worker threads (load and primitive workers) while the main thread
// draws, so every walk or change of the draw list holds m_sceneMutex.
//
// GL work happens only inside Draw and the picking passes, on the thread whose context is
// current; construction makes no GL call.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "common/once_singleton.h"
#include "geometry/geometry_types.h"
#include "model/model.h"
#include "view/overlays/text_renderer.h"
#include "view/redraw_target.h"

class CSceneCamera;
class CPlatformRenderer;
class CSceneGizmo;
class CViewCube;
class ModelControl;
class ViewData;

// The rotation that turns direction `from` onto direction `to` (both normalised first);
// opposite directions give the half turn about x x from.
glm::mat3 RotateFromTo(glm::vec3 from, glm::vec3 to);

class GLSence : public OnceSingleton<GLSence>, public Obersever {
    friend class OnceSingleton<GLSence>;

public:
    ~GLSence() override;

    void Update(Obersverable* source) override;

    void SetModelController(ModelControl* controller);
    ModelControl* GetModelController() const { return m_modelController; }
    void SetPlatformExtent(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax);
    CBoundBox3D GetPrintVolumeBox() const;

    // The view that shows the scene; redraw requests before it is set are lost.
    void SetView(std::shared_ptr<ViewRedrawTarget> view);
    std::shared_ptr<ViewRedrawTarget> GetView() const;
    void RequestRedraw() const;

    // Fonts of the labels: the three families live in the "NFonts" resource folder.
    void LoadFontChinese();
    void LoadFontKorean();
    void LoadFontThai();
    // The language switch: picks the font set (language 7 Korean, 8 Thai, else the default),
    // releases every font, loads the set's one and hands it to the gizmo. False when it did
    // not load (no label font then).
    bool SetCurrentLanguage(int language);
    void UpdateLabelFontSize();
    static float LabelPixelSizeFor(int windowWidth);

    // A copy of the draw list (for tests and the picking passes).
    std::vector<ViewData*> DrawListSnapshot() const;
    void ClearDrawList();

    // The frame (main thread, context current). Blits the multisampled frame onto the frame
    // buffer that was bound when Draw began (the window's, or the offscreen host's).
    void Draw(int width, int height);
    void SetUpMultiSample(int width, int height);
    void DeleteFrameBuffer();
    // The view's context was replaced: the frame buffer names belonged to the old one, so
    // they are forgotten (not deleted) and the next frame makes new ones.
    void ContextChanged();

    // The manipulation in progress of a selected entry (identity while nothing is dragged).
    glm::mat4 GetDragPreviewMatrix(const ViewData* entry) const;
    // Hides the rotate, scale, move, height-plane and clip gizmos.
    void HideGizmo();
    // Keeps m_selectionCentre at the centre of the selected models' boxes.
    void UpdateGizmoPosition();

    // Pick rays and window projection (gl_sence_pick_ray.cpp); window points have y up.
    bool ComputePickRay(int x, int y);
    bool ComputeGizmoPickRay(int x, int y);
    void RayHitZPlane(const int point[2], double& x, double& y, double z, float nearPlane) const;
    void RayHitXPlane(const int point[2], double x, double& y, double& z, float nearPlane) const;
    void RayHitYPlane(const int point[2], double& x, double y, double& z, float nearPlane) const;
    void ProjectPoint(int out[2], float nearPlane, double x, double y, double z) const;
    bool ProjectToWindow(int out[2], const float modelView[16], const float projection[16], double x,
                         double y, double z) const;
    // The plane an axis move is dragged on: of the two axis planes holding the axis through
    // (cx, cy, cz), the one that faces the viewer more. Fills the start point; answers true
    // for the first plane of the axis (z for x and y, x for z).
    int ChooseDragPlaneX(const int point[2], double& x, double& y, double& z, float nearPlane, double cx,
                         double cy, double cz);
    int ChooseDragPlaneY(const int point[2], double& x, double& y, double& z, float nearPlane, double cx,
                         double cy, double cz);
    int ChooseDragPlaneZ(const int point[2], double& x, double& y, double& z, float nearPlane, double cx,
                         double cy, double cz);
    // The mouse point on the plane chosen when the drag began.
    void DragPointOnXAxisPlane(const int point[2], bool choice, double& x, double& y, double& z,
                               float nearPlane, double cx, double cy, double cz) const;
    void DragPointOnYAxisPlane(const int point[2], bool choice, double& x, double& y, double& z,
                               float nearPlane, double cx, double cy, double cz) const;
    void DragPointOnZAxisPlane(const int point[2], bool choice, double& x, double& y, double& z,
                               float nearPlane, double cx, double cy, double cz) const;
    // Start of a drag on gizmo handle `handle` (0 to 6) at the window point.
    void BeginHandleDrag(int handle, const int point[2]);
    void BeginDragX(const int point[2]);
    void BeginDragY(const int point[2]);
    void BeginDragZ(const int point[2]);

    // Camera moves of the mouse (gl_sence_camera_moves.cpp).
    void RotateCamera(float a, float b, float c);
    void PanCamera(float dx, float dy, float dz);
    void ZoomCamera(float sx, float sy, float sz);
    // Zooms towards the scene point under the window point (about the rotation centre when
    // no ray can be made).
    void ZoomCameraAtPoint(int x, int y, float sx, float sy, float sz);
    void RotateViewCube(float a, float b, float c);
    // Projects the orbit centre into m_pivotOnScreen; true when the point lies in the central
    // region of the view, where a left drag orbits rather than rolls.
    bool UpdatePivotOnScreen(int x, int y);
    // Zooms in until the entry's box fills min(H / 2, 500) pixels; the factor applied.
    float ZoomToModel(const ViewData* entry);
    void DoubleClickZoom();
    // The cube item last picked: a face turns the view to its preset, an arrow by 90 degrees.
    void ApplyViewCubePick();
    void CubeFaceFront();
    void CubeFaceBack();
    void CubeFaceLeft();
    void CubeFaceRight();
    void CubeFaceTop();
    void CubeFaceBottom();
    void CubeArrowLeft();
    void CubeArrowRight();
    void CubeArrowUp();
    void CubeArrowDown();
    // Waits for a running cube turn to end (shutdown, tests).
    void WaitForAnimation();
    // Sleeps between animation frames; tests give one that does not wait.
    void SetAnimationSleep(std::function<void(int milliseconds)> sleep);

    // Camera presets, fitting, centring and animations (gl_sence_camera_presets.cpp).
    // Preset views 1 front to 6 bottom and 7 home: animated while m_animateViews is on,
    // dropped while an animation runs.
    void SetHomeView();
    void SetFrontView();
    void SetBackView();
    void SetLeftView();
    void SetRightView();
    void SetTopView();
    void SetBottomView();
    void StartViewAnimation(int view);
    // Home view fitted to the print volume.
    void ResetCamera();
    // Fits to the print volume and the visible models (the print volume alone in the relief
    // view).
    void FitCameraToScene();
    void FitCameraToPrintVolume();
    // Centre on the print volume and every model, or on the selected visible models; the eye
    // distance is kept.
    void CentreViewOnScene();
    void CentreViewOnSelection();
    void CenterCameraOnPlate();
    void ComputeFitZoom();
    void SetRotateAroundSelection(bool on);
    // The camera's rotation centre; its pending transform is reset.
    void SetCameraTarget(float x, float y, float z);
    // The fall, squash and recovery of a new model, on the caller's thread (34 frames).
    void PlayDropAnimation(ViewData* entry);
    // One animation pause, through the sleep tests inject.
    void SleepAnimationFrame(int milliseconds) const;
    glm::vec3 PrintVolumeCentre() const;

    // The gizmo drag (gl_sence_gizmo_drag.cpp): one step from the previous drag point, and
    // the release that applies it to the selected models.
    void DragGizmo(const int cur[2], const int prev[2]);
    void DragMove(const int cur[2], const int prev[2]);
    void DragHeightPlane(const int cur[2], const int prev[2]);
    void CommitGizmoDrag();
    // Moves every selected model by (dx, dy, dz), one undo step each under one number.
    void MoveSelectedModels(float dx, float dy, float dz);
    void BeginRingDrag(const int point[2]);

    // Gizmo kinds, ring, scale and clip drag steps and numeric transforms
    // (gl_sence_gizmo_transform.cpp).
    void ActivateRotateGizmo();
    void ActivateScaleGizmo();
    void ActivateMoveGizmo();
    void ActivatePlaneGizmo();
    void HideGizmoHighlight();
    // m_selectionSizeClass: 1 when a selected model is thinner than 0.5, 2 when one is wider
    // than 9999.99, else 0; kept without a selection.
    void ClassifySelectionSize();
    void DragRotateRing(const int cur[2], const int prev[2]);
    void DragScale(const int cur[2], const int prev[2]);
    void DragClipFrame(const int cur[2], const int prev[2]);
    // m_dragAngle: the right-handed angle about the axis from the press to the current point,
    // in [0, 360); unchanged when a ray misses the ring plane.
    void RingAngle(const int cur[2], const int prev[2], int axis);
    // The angle of an edge-on ring from the mouse motion along m_ringScreenRef.
    void ScreenRingAngle(const int cur[2]);
    float ScaleFactor(const int cur[2], int axis) const;
    void ClipRingAngle(const int cur[2], int axis);
    float ClipArrowDistance(const int cur[2], const int prev[2], int axis);
    // Rotate (degrees) about the selection's centre, or scale within 0.5 to 10000 units per
    // extent, every selected model; one undo step each under one number. A model that stood on
    // the plate floor is set down on it again after the turn.
    void RotateSelectedModels(float ax, float ay, float az);
    void ScaleSelectedModels(float sx, float sy, float sz);
    // Scales about the bottom centre of the box, with no undo step (selection snapshots).
    void ScaleModelUniform(ViewData& entry, const CBoundBox3D& box, float s);
    void ScaleSelectedUniform(const CBoundBox3D& box, float s);

    // Clip plane, render mode, align-to-base and the layer preview (gl_sence_clip_preview.cpp,
    // gl_sence_align_base.cpp). Main thread, except ReleaseLayerPreviewBuffers and
    // ClearLayerPreviewViews, which hand their GL work to the main thread.
    void SetClipPlane(bool on, int axis);
    void UpdateClipPlane();
    void ReverseClipPlane(bool reversed);
    void SetClipPlanePosition(float position);
    // Tells the page where the clip frame stands along its axis ("SYNC.inputPouVal").
    void PushClipPlanePosition();
    // 0 wireframe, 1 solid, 2 solid with wireframe, 3 transparent; hidden entries keep theirs.
    void SetRenderMode(int mode);
    void SetAlignToBaseMode(bool on);
    // Turns the first selected entry with a picked face so that the face lies on the plate.
    void AlignPickedFaceToBase();
    // Puts every selected model down on the plate, one undo group.
    void MoveSelectionToBase();
    void SetPreviewLayerRange(int first, int last);
    void ResetPreviewLayerRange();
    void RebuildLayerPreviewViews();
    void ReleaseLayerPreviewBuffers();
    void ClearLayerPreviewViews();
    void BuildTaskModelViews();
    void ExitLayerPreview();
    // The largest layer-preview record count ("SYNC.getPreviewCount").
    void PushPreviewCount();
    int GetPreviewLayerCount();

    // Picking, the rubber band and snapshots (gl_sence_picking.cpp; main thread, context
    // current). Model picks answer the render id, -1 for none; the others the hit count.
    int PickModelBySelectBuffer(int x, int y);
    int PickModelByRay(int x, int y);
    // Models through their layer-preview lines (hidden models too).
    int PickModelByLayerPreview(int x, int y);
    // Align-to-base hover: marks the nearest model under the mouse for face picking.
    int PickAlignFace(int x, int y);
    int PickViewCube(int x, int y);
    // Puts the orientation cube into the view's lower right corner, left of the page's panels
    // there; again whenever the window's size or the page's covered areas change.
    void PlaceViewCube();
    int PickGizmoHandle(int x, int y);
    unsigned LastGizmoPickName() const { return m_lastGizmoPickName; }
    // The nearest hit's name becomes the gizmo's active handle; no hit leaves it.
    void ApplyGizmoPick(int hits, unsigned nearestName);
    void SetSelectRect(int x1, int y1, int x2, int y2);
    void CollectModelsInRect(std::vector<int>& ids);
    void ProjectBoxToScreen(const CBoundBox3D& box, int lo[2], int hi[2]);
    // m_snapshotRect around a projected rectangle: square, at least 200 pixels, clear of
    // the top twentieth of the view.
    void ComputeSnapshotRectFrom(const int lo[2], const int hi[2]);
    // The rectangle around the selection as it is seen now.
    void ComputeSnapshotRect();
    // The rectangle around one model as the home view fitted to it shows it.
    void ProjectBoxForSnapshot(const ViewData& entry, int lo[2], int hi[2]);
    void SetSnapshotRectForModel(const ViewData& entry);
    void SaveSnapshot();
    // The pixels of m_snapshotRect as a 32-bit BMP; false when nothing could be written.
    bool WriteFramebufferImage(const std::wstring& path);

    // Page popups of the selection (gl_sence_popups.cpp): model information, primitive
    // parameters and the selection size, each through the main page's popup functions.
    void PushModelInfo(int id, bool force);
    // Stores the switch; on with a selection pushes the selected model's information forced.
    void ShowModelInfo(bool on);
    void RefreshModelInfo();
    void UpdateBaseTypePopup(bool show);
    void UpdateScalePopup();
    // Removes the first draw-list entry with the render id; nothing when absent.
    void RemoveFromDrawList(int renderId);

    // Appends a model's render data that is not registered (a publish export's panorama).
    void AddToDrawList(ViewData* entry);
    // The gizmo's axis highlight (gl_sence_axis_highlight.cpp): flips m_axisHighlight.
    // Switched on while the scale handles show, the axis colours come back from the gizmo's
    // saved ones; in every other case all three take the plain axis colour.
    void ToggleAxisHighlight();
    bool m_axisHighlight = false;
    // The texts of the last model information pushed: volume, facets and the six labels.
    std::wstring m_volumeText;
    std::wstring m_facetText;
    std::wstring m_infoLabels[6];

    CSceneCamera* Camera() const { return m_camera; }
    CSceneGizmo* Gizmo() const { return m_gizmo; }
    CViewCube* ViewCube() const { return m_viewCube; }
    CPlatformRenderer* PlatformRenderer() const { return m_platformRenderer; }

    bool m_showPlatform = true;
    bool m_showFootprints = true;
    bool m_showGizmo = true;
    bool m_arrangeOnAdd = true;
    bool m_showModelInfo = false;
    bool m_drawGroup4 = false;
    bool m_drawGroup1 = false;
    bool m_drawGroup2 = false;
    bool m_drawGroup3 = false;
    bool m_showLayerPreview = false;
    std::atomic<bool> m_reliefView{false};
    bool m_showOutlines = true;
    bool m_animateViews = true;
    bool m_drawSurfaces = true;
    bool m_heightMarkerMode = false;
    bool m_showRubberBand = false;
    std::atomic<bool> m_supportEditMode{false};
    bool m_layerPreviewMode = false;
    bool m_autoFitCamera = true;
    float m_platformMin[3] = {6.0f, -262.0f, 0.0f};
    float m_platformMax[3] = {213.0f, -3.0f, 210.0f};
    float m_sceneOffset[3] = {-109.5f, 132.5f, -105.0f};
    float m_viewMatrix[16];
    int m_colourScheme = 0;
    float m_plateDepth = -0.8f;
    bool m_alignToBaseMode = false;
    // Set by the scene's workers (a new solid keeps the render mode), read by every frame.
    std::atomic<bool> m_transparentMode{false};
    int m_renderMode = 1;
    int m_savedRenderMode = 1;
    double m_dragStart[3] = {0, 0, 0};
    double m_dragStartY = 0.0;
    double m_dragAngle = 0.0;
    bool m_dragPlaneFlag = false;
    int m_pressPoint[2] = {0, 0};
    int m_ringScreenRef[2] = {0, 0};
    float m_selectionCentre[3] = {0, 0, 0};
    float m_pendingMove[3] = {0, 0, 0};
    float m_pendingRotation[3] = {0, 0, 0};
    float m_pendingScale[3] = {1, 1, 1};
    float m_fitZoom = 0.22f;
    int m_selectionSizeClass = 0;
    bool m_uniformScale = false;
    bool m_rotateAroundSelection = true;
    bool m_clipPlaneOn = false;
    bool m_clipReversed = false;
    CBoundBox3D m_clipBox;
    int m_clipAxis = 0;
    bool m_alignPageMode = false;
    unsigned m_colourRenderbuffer = 0;
    unsigned m_depthRenderbuffer = 0;
    unsigned m_frameBuffer = 0;
    bool m_frameBufferReady = false;
    int m_frameBufferSize[2] = {-1, -1};
    GLTextRenderer* m_currentFont = nullptr;
    GLTextRenderer m_fontDefault;
    GLTextRenderer m_fontKorean;
    GLTextRenderer m_fontThai;
    int m_fontSet = 0;
    float m_labelPixelSize = 12.32f;
    int m_windowSize[2] = {800, 600};
    int m_rubberBand[4] = {0, 0, 0, 0};
    float m_pickRay[6] = {0, 0, 0, 0, 0, 0};
    int m_pivotOnScreen[2] = {0, 0};
    float m_selectionSize[3] = {0, 0, 0};
    // Written by the animation threads while the main thread draws and picks.
    std::atomic<bool> m_viewTurning{false};
    std::atomic<bool> m_animationRunning{false};
    std::wstring m_snapshotPath;
    int m_snapshotRect[4] = {0, 0, 0, 0};
    float m_dragMatrixA[16];
    float m_dragMatrixB[16];

private:
    GLSence();

    void LoadFont(GLTextRenderer& font, const char* file);
    void DrawModelsForSelection(bool layerPreview);
    glm::mat4 PlaneProjection(float nearPlane) const;
    bool UnProject(const glm::mat4& projection, int x, int y, double nearPoint[3], double farPoint[3]) const;
    void RayHitPlane(const int point[2], int axis, double plane, double& a, double& b, float nearPlane) const;
    int ChooseDragPlane(int first, int second, const int point[2], double p[3], float nearPlane,
                        const double c[3]) const;
    int PickModelThroughSelection(int x, int y, bool layerPreview);
    void ProjectCorners(const glm::vec3& boxLo, const glm::vec3& boxHi, const float view[16],
                        const float projection[16], int lo[2], int hi[2]) const;
    void AppendEntry(ViewData* entry);

    // Frame passes (gl_sence_frame.cpp).
    void DrawScene();
    void DrawSceneContent();
    void DrawModels();
    void DrawModelsClipped();
    void ComputeClipPlane(double plane[4]);
    void DrawOutlineStep(ViewData* entry, bool selected, bool useMutexFreePass);
    void DrawPlatform();
    void DrawFootprints();
    void DrawRubberBand();
    void DrawReliefView();
    void DrawReliefModels();
    void DrawGizmoPass();
    glm::mat4 ComputeGizmoViewMatrix();
    void DrawGizmo(int mode);
    void DrawGizmoLabels();
    void DrawClipPlane(int mode);
    void DrawViewCube();
    void SetupSceneLighting();
    void EndSceneLighting();
    void SetupSupportLights();
    void SetupOverlayLighting();
    void EndOverlayLighting();
    void SetupReliefLighting();
    void EndReliefLighting();
    void SetClearColour();
    int SelectedCount() const;
    std::vector<ViewData*> SelectedEntries() const;
    void CentreOnStoredBoxes(const std::vector<ViewData*>& entries);
    int MoveOffset(const int cur[2], int axis) const;
    void MoveOffsetXY(const int cur[2], int& dx, int& dy) const;

    void CubeFace(int view, int faceIndex);
    void CubeArrow(float a, float b, float c, float ca, float cb, float cc);
    void StartCubeTurn();
    void CubeTurnThread(glm::vec3 centre);

    // Camera presets (gl_sence_camera_presets.cpp).
    void SetPresetView(int view);
    void ViewAnimationThread(CSceneCamera* camera);
    void SetSceneOffsetTo(const glm::vec3& centre);
    void CentreCameraOn(const glm::vec3& centre);
    float FitSize(const CBoundBox3D& box) const;
    CBoundBox3D SceneBox(bool visibleOnly) const;

    // Gizmo transforms (gl_sence_gizmo_transform.cpp).
    void DisplayRefresh();
    glm::vec3 SelectionCentre() const;
    void OrbitForDrag(const int cur[2], const int prev[2]);
    // A clip-frame direction in scene coordinates (through the frame at the press).
    glm::vec3 FromClipFrame(const glm::vec3& v) const;
    static void ScaleModelMeasures(Model* model, float sx, float sy, float sz);
    // The entry's pending move, rotation and scale back at rest once folded into its matrix.
    static void RestPendingTransform(ViewData& entry);
    double AxisDragDistance(const int cur[2], int axis) const;

    unsigned m_lastGizmoPickName = 0;
    std::thread m_animationThread;
    std::function<void(int)> m_animationSleep;
    CSceneCamera* m_camera = nullptr;
    CPlatformRenderer* m_platformRenderer = nullptr;
    CSceneGizmo* m_gizmo = nullptr;
    CViewCube* m_viewCube = nullptr;
    ModelControl* m_modelController = nullptr;

    mutable std::mutex m_sceneMutex;  // the draw list
    std::vector<ViewData*> m_drawList;
    mutable std::mutex m_viewMutex;
    std::shared_ptr<ViewRedrawTarget> m_view;
};

// Every model's render data is rebuilt on its next frame; the scale popup is refreshed.
void InvalidateModelViews();

// The hit of the ray from origin along direction with the plane through point with the
// normal; a parallel ray hits at its origin when that lies less than 0.001 in front.
bool IntersectRayPlane(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& point,
                       const glm::vec3& normal, glm::vec3& hit);
