#include <cstdlib>

#include "cloud/back_service.h"
#include "platform/bundle.h"
#include "printjob/print_config.h"
#include "printjob/print_config_values.h"
#include "relief_editor/image_model.h"
#include "scene/model_controller.h"
#include "scene/scene_services.h"
#include "shell/gtk/app_delegate.h"
#include "shell/program_entry.h"
#include "shell/startup_worker.h"
#include "view/data_model_renderer.h"
#include "view/gl_sence.h"

int main(int argc, char** argv) {
    // Before anything reads the printer configuration through the lower folders.
    InstallPrintConfigValues();
    // A package laid out elsewhere (and the window tests) name the resource folder.
    if (const char* resources = std::getenv("ZQSTUDIO_RESOURCE_FOLDER"))
        platform::SetResourceFolder(resources);
    InstallSceneServices();
    // Render data deletes its GL buffers through the view.
    InstallRenderBufferDeleter();

    StartupServices services = GetStartupServices();
    services.initScene = [] {
        ModelController::instance()->InitScene();
        // What the printer configuration asks of the scene once it is up.
        PrintConfigServices scene = CPrintConfig::instance()->Services();
        scene.sceneSlicing = [] { return ModelController::instance()->GetSlicingFlag() != 0; };
        scene.viewInSpecialMode = [] {
            const GLSence* view = GLSence::instance();
            return view->m_supportEditMode || view->m_layerPreviewMode || view->m_alignToBaseMode;
        };
        scene.clearOverlayFlags = [] {
            GLSence* view = GLSence::instance();
            view->m_drawGroup1 = view->m_drawGroup2 = view->m_drawGroup3 = view->m_drawGroup4 = false;
        };
        scene.load3DModel = [](const std::wstring& path) { ModelController::instance()->Load3DModel(path); };
        CPrintConfig::instance()->SetServices(std::move(scene));
        // What a model load tells the statistics and the recent-file list.
        ModelController::instance()->SetLoadServices(
            {[] { BackService::instance().AddCount("c_m_load"); },
             [](const std::wstring& path) { CPrintConfig::instance()->AddRecentFile(path, true); }});
    };
    services.changePlaneSize = [](float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) {
        ModelController::instance()->ChangePlaneSize(xmin, ymin, zmin, xmax, ymax, zmax);
    };
    services.setAutoArrange = [](bool on) { ModelController::instance()->m_autoArrange = on; };
    services.startStatusThread = StartStatusThread;
    services.startStartupWorker = StartStartupWorker;
    services.runApplication = RunGtkApplication;
    SetStartupServices(std::move(services));

    // The status thread pushes the scene state to the page through the status snapshot.
    StartupThreadServices threadServices = GetStartupThreadServices();
    threadServices.updateGraphStatus = [] { CPrintConfig::instance()->UpdateGraphStatus(); };
    threadServices.stopReliefConversion = [] { ImageModel::shareInstance()->set_bStopTransform(true); };
    SetStartupThreadServices(std::move(threadServices));
    return ZqStudioMain(argc, argv);
}
