#pragma once
// The native side of a page: one handler object per page view, whose operations the page
// calls by name through the page bridge ("async_get_language" runs the operation
// "async_get_language:rpcInfo:"). Every operation takes the request's reply channel and the
// parsed request, runs on the main thread and either answers at once, hands the answer to
// one worker thread of its own, or (where the page wants none) does not answer. The object
// keeps no state beyond its page view: what the handlers change lives in the controllers.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/callback_manager.h"

namespace platform {
class PageView;
}
namespace cv {
class Mat;
}

class BrowserCallbackAsycn : public RpcHandlerObject,
                             public std::enable_shared_from_this<BrowserCallbackAsycn> {
public:
    BrowserCallbackAsycn();

    // The page this object serves.
    platform::PageView* webView = nullptr;

    // The main page's registration: every name of the method table to this object, the
    // status poll and the print preview with their cancel operations. Run once, on the
    // main page's object only; the object must be owned by a shared_ptr.
    void InitFunction(XCallbackManager& manager = XCallbackManager::shareInstance());
    // The 140 names of the method table, in registration order.
    static const std::vector<std::string>& RegisteredMethodNames();
    // The 3D view under the page draws again.
    void freshwindow();

    // Update, privacy, network and feedback.
    bool async_update_getcurver(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_update_getnewver(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_update_getmode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_update_setmode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_update_getstate(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_privacy(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_privacy(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_test_net(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_network_set_mode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_network_get_mode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_network_proxy_curl_getenbale(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_network_proxy_curl_setenbale(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_network_proxy_curl_getproxy(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_network_proxy_curl_setproxy(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_network_proxy_curl_test(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_feedback_normal(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_feedback_select_pic(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Cloud account.
    bool async_thrift_register(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_login(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_logout(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_getOnlineDeviceList(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_getMyDeviceList(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_resetPassword(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_checkUsername(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_checkEmail(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_unbindDevice(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_bindDevice(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_checkLogin(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_thrift_getUserInfo(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_login_save_user(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_login_load_user(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_login_set_autologin(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_login_get_autologin(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Page-loaded start-up and preferences.
    bool async_web_load_finished(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_mouse_block_region(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_setfocus_disc(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_os(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    // Which of the maker's services this installation has an address for: "1" or "0" for
    // "cloud", "store", "update" and "feedback".
    bool async_get_service_state(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_language(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_language(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_color(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_release_version(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_getdir(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_system_get_scheme_version_path(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request);
    bool async_get_recentfile(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_load_recentfile(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_autoplace(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_autoplace(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_web_save_params(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_web_load_params(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_model_color(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_model_color(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_showmsg(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_md5_str(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_ChangeModelUnit(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_open_start(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_open_exit(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_status(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Printer information and printer modes.
    bool async_get_printer_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_available_preheat(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_wendlo_nozzle_num(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_wendlo_version(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_print_times(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_system_set_exclusive_mode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_system_send_keepcontrol(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_qrcode(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Scene requests.
    bool async_cancle_model_progerss(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_system_font_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_change_modle_info_position(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_advance_print_page_enter(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Scene edits: typed transforms, primitives, views, colours, the clip plane, the print
    // page, the layer preview, the task view and saving.
    bool async_rotate(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_zoom(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_zoom_active(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_move(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_absolute_scale_value(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_move_model_to_base(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_basic_model_parameter(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_font_model_parameter(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_add_base_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_change_view(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_axis_lighton(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_ChangeModelColor(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_ChangeDefaultColor(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_model_render_mode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_clip_model_plane(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_clip_model_plane_reverse(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_clip_plane_position(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_close_clip_plane(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_advance_print_page_exit(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_current_layer_height(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_align_model_to_base(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_back_algin_state(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_cancel_back_algin_state(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_preview_layer(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_preview_layer_animation(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_exit_preview_layer(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_change_render_layer_mode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_change_render_task_mode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_exit_task_mode(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_save_stl(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Print options and the sliced-layer preview.
    bool async_print_user_select_layerthick(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_suspend_layer(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_preview_state(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // The numeric call-function table.
    bool async_call_function(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Printer list and link.
    bool async_getlist_usb(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_getlist_wifi(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_getlist_wifi_custom(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_getlist_ap(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_add_to_custom(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_add_to_custom_ip(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_remove_from_custom(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_connect_usb(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_connect_wifi(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_disconnect_usb(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_disconnect_wifi(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_current_printer(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_current_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Printer status poll.
    bool async_read_printer_status(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    static void cancel_async_read_printer_status();
    bool async_read_printer_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Printer network settings.
    bool async_print_email_save_test(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_ap(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_ap_static(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_ap_check_status_start(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_ap_check_status_end(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_name(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_privatepw(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_privatepw(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_linked_network_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_linked_network_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Printer control access.
    bool async_request_access_control(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Printer calibration.
    bool async_calibrate_nozzle_auto(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_plat_auto(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_save_platlevel(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_set_nozzleheight(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_setheight_resetcompensation(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request);
    bool async_get_nozzleheight(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_cal_vertical_xy(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_cal_vertical_xz(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_cal_vertical_xyz(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_vertical_set(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_vertical_setxyz(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_vertical_get(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_vertical_getxyz(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_vertical_resetxyz(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_get_baseplate(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_set_baseplate(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_calibrate_loadmodel(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Print requests.
    bool async_layer_read_param(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_layer_getdefult_param(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_print_get_choices(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_layer_save_param(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_print_read_param(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_print_save_param(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_print(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_print_task(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_reprint(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_reprint_get_printjob_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_reprint_get_enable_state(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Print options and the job list.
    bool async_print_get_loopwidth_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_print_get_quality_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_task_list(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_cancel_get_task_list(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_delete_task(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_reprint_task(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_modify_task_right(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_print_task_InList(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Motion, material and heating on the maintenance pages.
    bool async_plat_move(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_plat_move_manual(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_plat_move_manual_stop(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_plat_read_param(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_moveto(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_moveup(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_movedown(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_material_save_type(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_material_deleat(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_material_get_type(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_material_modify_type(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_material_getinfo_fromserver(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_plat_heat(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_plat_heat_stop(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // The maintenance and printer settings pages.
    bool async_enter_page_maintain(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_exit_page_maintain(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_enter_page_printer_setting(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_exit_page_printer_setting(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_material_save_type_weight(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_move_start(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_move_stop(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_set_diameter(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_nozzle_get_diameter(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_material(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Support editing.
    bool async_preview_support(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_OK_preview_support(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_exit_preview_support(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_normal_enable_support_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_suspend_enable_support_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_normal_visialbe_support_model(const BrowserCallbackRef& callback,
                                             const RpcRequestRef& request);
    bool async_suspend_visialbe_support_model(const BrowserCallbackRef& callback,
                                              const RpcRequestRef& request);
    bool async_normal_choosed_support_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_suspend_choosed_support_model(const BrowserCallbackRef& callback,
                                             const RpcRequestRef& request);
    bool async_normal_change_area(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_suspend_change_area(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_normal_change_angle(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_suspend_change_angle(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_normal_change_layer(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_suspend_change_layer(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_normal_sort_support_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_suspend_sort_support_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_change_normal_to_edge(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_change_edge_to_normal(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_render_support_model_stl(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_render_support_model_all(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_hide_model_for_support(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // Image editor: opening a picture.
    bool async_image_open(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_load_image(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    // Image editor: pen, text, eraser and cut tools, the font list.
    bool async_image_pen(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_pen_setshape(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_pen_setcolor(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_pen_setsize(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_eraser_setsize(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_text(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_text_font(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_text_size(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_text_color(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_cut(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_cut_shape(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_cut_same_size(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_get_font(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    // Image editor: moving and zooming the picture, the pointer.
    bool async_image_lock(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_zoomin(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_zoomout(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_move(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_mousedown_webview(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_restore_back(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_zooming(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_restore_saveimage(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool image_setbackenable(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_setheight_modelheight_baseheight(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request);
    // Image editor: going back, and the relief settings.
    bool async_image_back(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_initial(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_style(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_setsize(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_fit_proportion(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_setheight_base(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_setheight_model(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_getheight_modelheight_baseheight(const BrowserCallbackRef& callback,
                                                      const RpcRequestRef& request);
    bool async_image_setbasemodeltype(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_getbasemodeltype(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_reverse(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_reverse(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    // Image editor: the commit of the drawing and leaving the editor.
    bool async_image_to3d(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_exit(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_image_save(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_finish(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    // The preview refresh every change of the picture or of a relief setting runs.
    void gl_getImageModelData();
    // The relief to the scene as a model, the editor staying open.
    void gl_saveImageModelData();
    // "Image.SetReturnBackImage(...)" with the back-step pictures.
    void SendStepList();
    // The commit of the drawn strokes; true after a commit, false when nothing was drawn.
    bool CommitDrawing(bool logWhenEmpty);
    // Keep the relief, or drop it, and close the editor; the answer goes to `callback`.
    void backAndSaveMode(const BrowserCallbackRef& callback);
    void backDontSaveMode(const BrowserCallbackRef& callback);
    // The keep, discard or stay question; every answer goes to `callback`.
    void ImageExitDialog(const BrowserCallbackRef& callback);
    // After the picture was replaced: flags, page size line and preview.
    void imageProcessfresh();
    // Opens a picture without a panel; only a picture the user chose this run or one of the
    // recent-image store's own files (anything else is refused and logged).
    bool loadLocalStepImageWithImagePath(const std::string& path);
    // The editor image view shows the picture ("changImage").
    void callViewControllerImageChangWithImage(const cv::Mat& picture);
    // The open of "async_image_open" and of the call functions 403 and 404; `sendInit`
    // sends "Image.init();" first. Answers on `callback`.
    void OpenPictureFromPanel(const BrowserCallbackRef& callback, bool sendInit);
    // The steps of "async_image_initial"; false when the store has no initial picture.
    bool BackToInitialPicture();
    // Canvas shown, an open text entry committed, move mode as given.
    void SetPictureMoveMode(bool move);
    // The model store: browsing, downloads and the local library.
    bool async_get_banner(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_get_video(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_get_category(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_get_list(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_cancel_model_list(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_get_info(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_favorite(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_user_get_point(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_download(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_download_cancel(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_refresh_submodel_list(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool cancel_async_model_refresh_submodel_list(const BrowserCallbackRef& callback,
                                                  const RpcRequestRef& request);
    bool async_model_delete(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_delete_submodel(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_delete_server(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_local_get_modellist(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_local_get_submodellist(const BrowserCallbackRef& callback, const RpcRequestRef& request);

    // The model store: uploads and publishing.
    bool async_upload_enter(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_upload_start(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_upload_cacel(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_upload_exit(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_publish(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_model_del_publish(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_publish_upload_image(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_publish_select_image(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_publish_select_submodel(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_publish_submodel(const BrowserCallbackRef& callback, const RpcRequestRef& request);
    bool async_publish_submodel_cancel(const BrowserCallbackRef& callback, const RpcRequestRef& request);

private:
    void DefineStoreHandlers();
    void DefineStoreLibraryHandlers();
    void DefineStorePublishHandlers();
    void DefineSettingsHandlers();
    void DefineAccountHandlers();
    void DefinePreferenceHandlers();
    void DefinePrinterInfoHandlers();
    void DefineSceneHandlers();
    void DefineCallFunctionHandlers();

    void DefinePrinterListHandlers();
    void DefinePrinterStatusHandlers();
    void DefinePrinterNetHandlers();
    void DefinePrinterCallHandlers();
    void DefinePrintRequestHandlers();
    void DefineCalibrationHandlers();
    void DefineTaskListHandlers();
    void DefineSupportEditHandlers();
    void DefineMotionMaterialHandlers();
    void DefineMaintenancePageHandlers();

    void DefineSceneEditHandlers();
    void DefineImageEditorHandlers();
    void DefineReliefConversionHandlers();
};

// The handler object that dispatched the last numeric call function; the scene and editor
// call functions reach their page through it. Replaced on every call, never cleared.
std::shared_ptr<BrowserCallbackAsycn> CurrentCallFunctionHandler();
void SetCurrentCallFunctionHandler(std::shared_ptr<BrowserCallbackAsycn> handler);

// The short pauses of the handlers; tests set them to zero.
struct PageHandlerPauses {
    // Before the settings dialog event of the page-loaded start-up.
    std::chrono::milliseconds settingsDialog{100};
    // Before a recent file is queued for loading, after the page got its answer.
    std::chrono::milliseconds recentFileLoad{100};
};
PageHandlerPauses& GetPageHandlerPauses();
