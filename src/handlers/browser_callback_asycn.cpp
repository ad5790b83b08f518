#include "handlers/browser_callback_asycn.h"

#include <mutex>

#include "view/gl_sence.h"

namespace {

std::mutex g_currentMutex;
std::shared_ptr<BrowserCallbackAsycn> g_current;

}  // namespace

BrowserCallbackAsycn::BrowserCallbackAsycn() {
    DefineSettingsHandlers();
    DefineAccountHandlers();
    DefinePreferenceHandlers();
    DefinePrinterInfoHandlers();
    DefineSceneHandlers();
    DefineCallFunctionHandlers();

    DefinePrinterListHandlers();
    DefinePrinterStatusHandlers();
    DefinePrinterNetHandlers();
    DefinePrinterCallHandlers();
    DefinePrintRequestHandlers();
    DefineCalibrationHandlers();
    DefineTaskListHandlers();

    DefineSupportEditHandlers();
    DefineMotionMaterialHandlers();
    DefineMaintenancePageHandlers();

    DefineSceneEditHandlers();
    DefineImageEditorHandlers();
    DefineReliefConversionHandlers();

    DefineStoreHandlers();
    DefineStoreLibraryHandlers();
    DefineStorePublishHandlers();
}

const std::vector<std::string>& BrowserCallbackAsycn::RegisteredMethodNames() {
    static const std::vector<std::string> names = {
        "async_test",
        "async_load_image",
        "show_image_view",
        "async_finish",
        "async_ddto3d",
        "async_reverse",
        "async_image_save",
        "async_image_pen",
        "async_image_pen_setsize",
        "async_image_pen_setcolor",
        "async_image_pen_setshape",
        "async_image_eraser_setsize",
        "async_image_cut",
        "async_image_cut_shape",
        "async_image_cut_same_size",
        "async_image_text_font",
        "async_image_get_font",
        "async_image_text_size",
        "async_image_get_size",
        "async_image_text_color",
        "async_image_text",
        "async_image_setbasemodeltype",
        "async_image_getbasemodeltype",
        "async_image_setheight_modelheight_baseheight",
        "async_image_fit_proportion",
        "async_image_open",
        "async_image_reverse",
        "async_image_to3d",
        "async_image_style",
        "async_image_setheight_model",
        "async_image_setheight_base",
        "async_image_setsize",
        "async_image_lock",
        "async_image_zoomin",
        "async_image_zoomout",
        "async_image_zooming",
        "async_image_move",
        "async_image_exit",
        "async_image_initial",
        "async_image_back",
        "image_setbackenable",
        "async_image_restore_back",
        "async_image_restore_saveimage",
        "async_merge",
        "async_save_stl",
        "async_rotate",
        "async_zoom",
        "async_move",
        "async_rotate_active",
        "async_zoom_active",
        "async_move_active",
        "async_fit",
        "async_fixed",
        "async_back_previous_step",
        "async_back_init",
        "async_change_view",
        "async_delete_model",
        "async_free_view",
        "async_mirror",
        "async_to_mm",
        "async_to_inch",
        "async_unactive",
        "async_axis_lighton",
        "async_read_printer_status",
        "async_read_printer_info",
        "async_initial_printer",
        "async_stop_printing",
        "async_plat_move",
        "async_pause",
        "async_resume",
        "async_plat_read_param",
        "async_nozzle_moveto",
        "async_nozzle_moveup",
        "async_nozzle_movedown",
        "async_material_extrude",
        "async_material_evacuate",
        "async_material_stop_puzzle",
        "async_material_save_param",
        "async_material_get_type",
        "async_layer_read_param",
        "async_layer_getdefult_param",
        "async_layer_save_param",
        "async_print",
        "async_reprint",
        "async_print_read_param",
        "async_print_save_param",
        "async_exit_page",
        "async_set_name",
        "async_calibrate_nozzle_auto",
        "async_calibrate_plat_auto",
        "async_print_save_param_customize",
        "async_print_read_param_customize",
        "async_print_exit_page",
        "async_print_start_page",
        "async_save_nozzleheight_platlevel",
        "async_set_nozzleheight",
        "async_set_leveling",
        "async_enter_page_calibrate",
        "async_nozzle_move_start",
        "async_nozzle_move_stop",
        "async_stop_preview",
        "async_print_preview",
        "async_reprint_set_printjob_position",
        "async_reprint_get_printjob_info",
        "async_reprint_get_enable_state",
        "async_set_mouse_block_region",
        "async_get_language",
        "async_set_language",
        "async_setfocus_disc",
        "async_set_color",
        "async_getdir",
        "async_loadmodel",
        "async_init_color",
        "async_get_autoplace",
        "async_set_autoplace",
        "async_test_net",
        "async_get_recentfile",
        "async_load_recentfile",
        "async_set_privacy",
        "async_get_privacy",
        "async_get_status",
        "async_getlist_wifi",
        "async_getlist_usb",
        "async_getlist_ap",
        "async_connect_usb",
        "async_connect_wifi",
        "async_set_ap",
        "async_set_privatepw",
        "async_get_privatepw",
        "async_get_current_printer",
        "async_get_current_info",
        "async_get_ap",
        "async_disconnect_usb",
        "async_disconnect_wifi",
        "async_update_getver",
        "async_update_getmode",
        "async_update_setmode",
        "async_update",
        "async_web_load_finished",
        "async_ChangeModelColor",
    };
    return names;
}

void BrowserCallbackAsycn::InitFunction(XCallbackManager& manager) {
    const std::shared_ptr<BrowserCallbackAsycn> self = shared_from_this();
    for (const std::string& name : RegisteredMethodNames()) {
        if (name == "async_read_printer_status") {
            manager.add(name, self, name, "cancel_async_read_printer_status");
        } else if (name == "async_print_preview") {
            manager.add(name, self, name, "cancel_async_print_preview");
        } else {
            manager.add(name, self, name);
        }
    }
}

void BrowserCallbackAsycn::freshwindow() {
    GLSence::instance()->RequestRedraw();
}

std::shared_ptr<BrowserCallbackAsycn> CurrentCallFunctionHandler() {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    return g_current;
}

void SetCurrentCallFunctionHandler(std::shared_ptr<BrowserCallbackAsycn> handler) {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current = std::move(handler);
}

PageHandlerPauses& GetPageHandlerPauses() {
    static PageHandlerPauses pauses;
    return pauses;
}
