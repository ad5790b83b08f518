// The pages' client of the program: every page method and numeric call function the pages
// use is named here once, with the parameters its handler reads. Areas call
//   zq.api.<method>(params)            a request; a promise of its result
//   zq.api.<method>.subscribe(params, each, failed)   a persistent request; returns its cancel
//   zq.api.<method>.send(params)       a request the program does not answer
//   zq.fn.<call function>()            a command of the numeric call-function table
// and never write a method name or an id themselves. A parameter the handler does not read
// is a fault of the page: the request is refused before it is sent.
(function () {
  'use strict';
  var zq = window.zq;

  // Page method -> the parameter keys its handler reads.
  var METHODS = {
    async_ChangeDefaultColor: ['DefaultModelColor'],
    async_ChangeModelColor: ['ModelColor'],
    async_ChangeModelUnit: ['unit'],
    async_OK_preview_support: ['previewSupport_IsRenderAll', 'previewSupport_IsRenderSTL', 'previewSupport_IsSurface', 'previewSupport_angle', 'previewSupport_area', 'previewSupport_layer'],
    async_add_base_model: ['type'],
    async_add_to_custom: ['pname', 'psn', 'ptype_num'],
    async_add_to_custom_ip: ['ip', 'ip1', 'ip2', 'ip3', 'ip4'],
    async_align_model_to_base: [],
    async_ap_check_status_end: [],
    async_ap_check_status_start: [],
    async_axis_lighton: ['nAxis'],
    async_back_algin_state: [],
    async_cal_vertical_xy: ['x1', 'x2'],
    async_cal_vertical_xyz: ['xm1', 'xs1', 'ym1', 'ys1', 'zm1', 'zs1'],
    async_cal_vertical_xz: ['h', 'z'],
    async_calibrate_get_baseplate: [],
    async_calibrate_loadmodel: [],
    async_calibrate_nozzle_auto: [],
    async_calibrate_plat_auto: [],
    async_calibrate_set_baseplate: ['plate'],
    async_calibrate_vertical_get: [],
    async_calibrate_vertical_getxyz: [],
    async_calibrate_vertical_resetxyz: [],
    async_calibrate_vertical_set: ['h', 'x1', 'x2', 'z'],
    async_calibrate_vertical_setxyz: ['xm1', 'xs1', 'ym1', 'ys1', 'zm1', 'zs1'],
    async_call_function: ['ID'],
    async_cancel_back_algin_state: [],
    async_cancel_get_task_list: [],
    async_cancel_model_list: [],
    async_cancle_model_progerss: [],
    async_change_edge_to_normal: ['previewSupport_IsRenderSTL'],
    async_change_normal_to_edge: ['previewSupport_IsRenderSTL'],
    async_change_render_layer_mode: ['previewLayerBegin', 'previewLayerEnd', 'renderLayerMode'],
    async_change_render_task_mode: ['renderLayerMode'],
    async_change_view: ['nView'],
    async_clip_model_plane: ['ClipPlaneIndex', 'IsReverse'],
    async_clip_model_plane_reverse: ['IsReverse'],
    async_clip_plane_position: ['ClipPlanePosition'],
    async_close_clip_plane: [],
    async_connect_usb: ['psn'],
    async_connect_wifi: ['psn', 'pw'],
    async_delete_task: ['nId', 'nStyle'],
    async_disconnect_usb: [],
    async_disconnect_wifi: [],
    async_enter_page_maintain: [],
    async_enter_page_printer_setting: [],
    async_exit_page_maintain: [],
    async_exit_page_printer_setting: [],
    async_exit_preview_layer: [],
    async_exit_preview_support: [],
    async_exit_task_mode: [],
    async_feedback_normal: ['description', 'email', 'picpath1', 'picpath2', 'picpath3', 'sn', 'subject'],
    async_feedback_select_pic: [],
    async_get_autoplace: [],
    async_get_available_preheat: [],
    async_get_banner: [],
    async_get_current_info: [],
    async_get_current_printer: [],
    async_get_language: [],
    async_get_linked_network_info: ['type'],
    async_get_material: [],
    async_get_md5_str: ['str'],
    async_get_model_color: [],
    async_get_nozzleheight: [],
    async_get_os: [],
    async_get_preview_state: [],
    async_get_printer_model: [],
    async_get_privacy: [],
    async_get_privatepw: [],
    async_get_recentfile: [],
    async_get_release_version: [],
    async_get_service_state: [],
    async_get_status: [],
    async_get_task_list: [],
    async_get_video: [],
    async_get_wendlo_nozzle_num: [],
    async_get_wendlo_version: [],
    async_getdir: [],
    async_getlist_ap: [],
    async_getlist_usb: [],
    async_getlist_wifi: [],
    async_getlist_wifi_custom: [],
    async_hide_model_for_support: ['previewSupport_IsVisiable'],
    async_image_get_font: [],
    async_layer_getdefult_param: [],
    async_layer_read_param: [],
    async_layer_save_param: ['bEasyPeel', 'bNoRaft', 'bNoSupport', 'bPreheat', 'bStableSupport', 'bThinWall', 'bUnSolidModel', 'nHeaterOn', 'nSupportAngle', 'nSupportArea', 'nSupportInterval', 'nSupportLayer', 'nSurfAngle', 'nSurfLayer'],
    async_load_recentfile: ['path'],
    async_login_get_autologin: [],
    async_login_load_user: [],
    async_login_save_user: ['name', 'tranid', 'userid'],
    async_login_set_autologin: ['auto'],
    async_material_deleat: ['type'],
    async_material_get_type: [],
    async_material_getinfo_fromserver: ['sn', 'vcode'],
    async_material_save_type: ['Type'],
    async_material_save_type_weight: ['Type', 'Weight'],
    async_model_del_publish: ['mId'],
    async_model_delete: ['mId'],
    async_model_delete_server: ['mId'],
    async_model_delete_submodel: ['mId', 'subId'],
    async_model_download: ['mId', 'subId'],
    async_model_download_cancel: ['mId', 'subId'],
    async_model_favorite: ['mId'],
    async_model_get_category: [],
    async_model_get_info: ['mId'],
    async_model_get_list: ['categoryType', 'freeType', 'listType', 'modelSize', 'pageIndex'],
    async_model_local_get_modellist: ['modelSize', 'pageIndex'],
    async_model_local_get_submodellist: ['mId'],
    async_model_publish: ['categoryType', 'description', 'mId', 'mName'],
    async_model_refresh_submodel_list: ['mId', 'subId'],
    async_modify_task_right: ['nId', 'nStep', 'nStyle'],
    async_move: ['nAxis', 'nMove'],
    async_move_model_to_base: [],
    async_network_get_mode: [],
    async_network_proxy_curl_getenbale: [],
    async_network_proxy_curl_getproxy: [],
    async_network_proxy_curl_setenbale: ['enable'],
    async_network_proxy_curl_setproxy: ['password', 'port', 'url', 'user'],
    async_network_proxy_curl_test: ['password', 'port', 'url', 'user'],
    async_network_set_mode: ['thrift'],
    async_normal_change_angle: ['previewSupport_IsRenderSTL', 'previewSupport_angle', 'previewSupport_area', 'previewSupport_length'],
    async_normal_change_area: ['previewSupport_area'],
    async_normal_change_layer: ['previewSupport_layer'],
    async_normal_choosed_support_model: ['previewSupport_choosedID'],
    async_normal_enable_support_model: ['previewSupport_IsEnable', 'previewSupport_choosedID'],
    async_normal_sort_support_model: ['previewSupport_IsAZ', 'previewSupport_SortType'],
    async_normal_visialbe_support_model: ['previewSupport_IsVisiable', 'previewSupport_choosedID'],
    async_nozzle_get_diameter: [],
    async_nozzle_move_start: ['direction'],
    async_nozzle_move_stop: [],
    async_nozzle_movedown: [],
    async_nozzle_moveto: ['pos'],
    async_nozzle_moveup: [],
    async_nozzle_set_diameter: ['diameter'],
    async_nozzle_setheight_resetcompensation: ['height'],
    async_open_exit: [],
    async_open_start: [],
    async_plat_heat: ['time'],
    async_plat_heat_stop: [],
    async_plat_move: ['base', 'level', 'pos'],
    async_plat_move_manual: ['pos'],
    async_plat_move_manual_stop: [],
    async_plat_read_param: [],
    async_preview_layer: ['previewLayerBegin', 'previewLayerEnd'],
    async_preview_layer_animation: ['previewLayerBegin', 'previewLayerEnd'],
    async_preview_support: [],
    async_print: ['loopwidth_userset', 'preview', 'printjobposition'],
    async_print_email_save_test: ['password', 'port', 'recipient', 'smtpServer', 'test', 'type', 'username'],
    async_print_get_choices: [],
    async_print_get_loopwidth_info: [],
    async_print_get_quality_info: ['layer'],
    async_print_read_param: [],
    async_print_save_param: ['bSleep', 'dLayerThick', 'nFillStyle', 'nPrintQuality', 'nozzle_offset'],
    async_print_task: ['printjobposition'],
    async_print_task_InList: ['nId'],
    async_print_user_select_layerthick: ['layerthick'],
    async_publish_select_image: [],
    async_publish_select_submodel: ['mId'],
    async_publish_submodel: ['mId'],
    async_publish_submodel_cancel: ['mId', 'models'],
    async_publish_upload_image: ['mId', 'mImage'],
    async_qrcode: ['device', 'sn'],
    async_read_printer_info: [],
    async_read_printer_status: [],
    async_remove_from_custom: ['psn'],
    async_render_support_model_all: ['previewSupport_IsAll', 'previewSupport_IsRenderSTL', 'previewSupport_IsSurface'],
    async_render_support_model_stl: ['previewSupport_IsRender', 'previewSupport_IsSurface'],
    async_reprint: ['pos'],
    async_reprint_get_enable_state: [],
    async_reprint_get_printjob_info: [],
    async_reprint_task: ['nId', 'nNO'],
    async_request_access_control: [],
    async_rotate: ['nAngle', 'nAxis'],
    async_save_platlevel: ['pos', 'pos1', 'pos2', 'pos3', 'pos4', 'pos5', 'pos6', 'pos7', 'pos8', 'pos9'],
    async_save_stl: [],
    async_set_absolute_scale_value: ['AbsoluteScaleValue'],
    async_set_ap: ['ap', 'ap_pw'],
    async_set_ap_static: ['ap', 'ap_pw', 'dns', 'gate', 'ip', 'mask'],
    async_set_autoplace: ['autoplace'],
    async_set_basic_model_parameter: ['modelHeight', 'modelLength', 'modelWidth', 'modelslides'],
    async_set_color: ['color'],
    async_set_font_model_parameter: ['fontpath', 'fontstr', 'nAngle', 'nAxis', 'type'],
    async_set_language: ['language'],
    async_set_linked_network_info: ['dns', 'gate', 'ip', 'mask', 'state', 'type'],
    async_set_model_color: ['color'],
    async_set_model_render_mode: ['RenderMode'],
    async_set_name: ['pname'],
    async_set_nozzleheight: ['height'],
    async_set_print_times: ['times'],
    async_set_privacy: ['send'],
    async_set_privatepw: ['private_pw'],
    async_set_suspend_layer: [],
    async_setfocus_disc: ['set'],
    async_suspend_change_angle: ['previewSupport_IsRenderSTL', 'previewSupport_angle', 'previewSupport_area', 'previewSupport_length'],
    async_suspend_change_area: ['previewSupport_area'],
    async_suspend_change_layer: ['previewSupport_layer'],
    async_suspend_choosed_support_model: ['previewSupport_choosedID'],
    async_suspend_enable_support_model: ['previewSupport_IsEnable', 'previewSupport_choosedID'],
    async_suspend_sort_support_model: ['previewSupport_IsAZ', 'previewSupport_SortType'],
    async_suspend_visialbe_support_model: ['previewSupport_IsVisiable', 'previewSupport_choosedID'],
    async_system_get_scheme_version_path: [],
    async_system_send_keepcontrol: [],
    async_system_set_exclusive_mode: ['mode'],
    async_test_net: ['request'],
    async_thrift_bindDevice: ['sn', 'tranId', 'type'],
    async_thrift_checkEmail: ['email'],
    async_thrift_checkLogin: ['tranId'],
    async_thrift_checkUsername: ['username'],
    async_thrift_getMyDeviceList: ['tranId'],
    async_thrift_getOnlineDeviceList: ['devices', 'tranId'],
    async_thrift_getUserInfo: ['tranId', 'userId'],
    async_thrift_login: ['klsFlag', 'password', 'username'],
    async_thrift_logout: ['tranId'],
    async_thrift_register: ['cfmPassword', 'email', 'md5', 'password', 'ts', 'username'],
    async_thrift_resetPassword: ['username'],
    async_thrift_unbindDevice: ['sn', 'tranId'],
    async_update_getcurver: [],
    async_update_getmode: [],
    async_update_getnewver: [],
    async_update_getstate: [],
    async_update_setmode: ['mode'],
    async_upload_cacel: ['index'],
    async_upload_enter: [],
    async_upload_exit: [],
    async_upload_start: ['name'],
    async_user_get_point: ['userId'],
    async_web_load_finished: [],
    async_web_load_params: [],
    async_web_save_params: ['P0', 'P1', 'P2', 'P3', 'P4', 'P5', 'P6', 'P7', 'P8', 'P9'],
    async_zoom: ['fZoom', 'nAxis'],
    async_zoom_active: [],
    cancel_async_model_refresh_submodel_list: []
  };

  // The image editor's requests: their parameters go as one object of plain values, the
  // form the editor's handlers read.
  var EDITOR_METHODS = {
    async_finish: [],
    async_image_back: ['step'],
    async_image_cut: ['shape', 'style'],
    async_image_cut_same_size: ['style'],
    async_image_cut_shape: ['shape'],
    async_image_eraser_setsize: ['size'],
    async_image_exit: [],
    async_image_fit_proportion: [],
    async_image_getbasemodeltype: [],
    async_image_getheight_modelheight_baseheight: [],
    async_image_initial: [],
    async_image_lock: [],
    async_image_mousedown_webview: [],
    async_image_move: ['move'],
    async_image_open: ['from'],
    async_image_pen: ['color', 'shape', 'size'],
    async_image_pen_setcolor: ['color'],
    async_image_pen_setshape: ['shape'],
    async_image_pen_setsize: ['size'],
    async_image_restore_back: [],
    async_image_reverse: [],
    async_image_save: [],
    async_image_setbasemodeltype: ['type'],
    async_image_setheight_base: ['height'],
    async_image_setheight_model: ['height'],
    async_image_setsize: ['x', 'y'],
    async_image_style: ['style'],
    async_image_text: ['color', 'font', 'size'],
    async_image_text_color: ['color'],
    async_image_text_font: ['font'],
    async_image_text_size: ['size'],
    async_image_to3d: [],
    async_image_zoomin: [],
    async_image_zoomout: [],
    async_load_image: ['from'],
    async_reverse: []
  };

  // The call-function table: id and the program's name of the row. The client's name is the
  // program's without its blank; rows that share a name carry their id in it, as the program's
  // log line does.
  var CALL_FUNCTIONS = [
    [2, 'CallFunc_System_Test'],
    [3, 'CallFunc_System_Update'],
    [4, 'CallFunc_System_ClearCatchModel'],
    [5, 'CallFunc_System_ClearCatchOther'],
    [6, 'CallFunc_System_NotifyClose'],
    [7, 'CallFunc_System_ClearSD'],
    [202, 'CallFunc_Printer_StopPrinting'],
    [203, 'CallFunc_Printer_StopPreview'],
    [204, 'CallFunc_Printer_Pause'],
    [205, 'CallFunc_Printer_Resume'],
    [206, 'CallFunc_Printer_PrintExitPage'],
    [207, 'CallFunc_Printer_PrintStartPage'],
    [208, 'CallFunc_Printer_MaterialExtrude'],
    [209, 'CallFunc_Printer_MaterialEvacuate'],
    [210, 'CallFunc_Printer_MaterialStopPuzzle'],
    [211, 'CallFunc_Printer_EnterPageCalibrate'],
    [212, 'CallFunc_Printer_ExitPageCalibrate'],
    [213, 'CallFunc_Printer_InitialPrinter'],
    [214, 'CallFunc_Printer_CalibrateVerticalReset'],
    [215, 'CallFunc_Printer_MaterialImportDefine'],
    [216, 'CallFunc_Printer_MaterialEditDefine'],
    [217, 'CallFunc_R7_PrinterControl'],
    [218, 'CallFunc_R7_PrinterControl'],
    [219, 'CallFunc_R7_PrinterControl'],
    [220, 'CallFunc_Printer_EnterPrinterListPage'],
    [221, 'CallFunc_Printer_EixtPrinterListPage'],
    [222, 'CallFunc_R7_AutoReplace '],
    [223, 'CallFunc_R7_AutoReplace '],
    [224, 'CallFunc_R7_AutoReplace '],
    [225, 'CallFunc_Printer_Print_SaveToTask'],
    [300, 'CallFunc_Graphic_Merge'],
    [301, 'CallFunc_Graphic_BackPreviousStep'],
    [302, 'CallFunc_Graphic_BackInit'],
    [303, 'CallFunc_Graphic_FreeView'],
    [304, 'CallFunc_Graphic_DeleteModel'],
    [305, 'CallFunc_Graphic_Mirror X'],
    [306, 'CallFunc_Graphic_Mirror Y'],
    [307, 'CallFunc_Graphic_Mirror Z'],
    [308, 'CallFunc_Graphic_UnActive'],
    [309, 'CallFunc_Graphic_LoadSTL'],
    [310, 'CallFunc_Graphic_RotateActive'],
    [311, 'CallFunc_Graphic_MoveActive'],
    [312, 'CallFunc_Graphic_Fixed'],
    [313, 'CallFunc_Graphic_Fit'],
    [402, 'CallFunc_Img_Initial'],
    [403, 'CallFunc_Img_ImageOpen_MAIN'],
    [404, 'CallFunc_Img_ImageOpen_ZQ'],
    [405, 'CallFunc_Img_ImageReverse'],
    [406, 'CallFunc_Img_ImageTo3D'],
    [407, 'CallFunc_Img_ImageZoomOut'],
    [408, 'CallFunc_Img_ImageZoomIn'],
    [409, 'CallFunc_Img_ImageExit'],
    [410, 'CallFunc_Img_ImageMove'],
    [411, 'CallFunc_Img_ImageMove']
  ];

  function checkKeys(method, keys, params) {
    Object.keys(params || {}).forEach(function (key) {
      if (keys.indexOf(key) < 0) throw new TypeError(method + ' reads no parameter ' + key);
    });
  }
  // The editor's form: one object of strings, finite numbers and booleans.
  function editorParams(params) {
    var shaped = {};
    Object.keys(params || {}).forEach(function (key) {
      var value = params[key];
      if (typeof value === 'number' && !isFinite(value)) throw new TypeError('parameter ' + key + ' is not a finite number');
      if (typeof value !== 'number' && typeof value !== 'string' && typeof value !== 'boolean')
        throw new TypeError('parameter ' + key + ' is no plain value');
      shaped[key] = value;
    });
    return [shaped];
  }
  function define(method, keys, shape) {
    function shaped(params) {
      checkKeys(method, keys, params);
      return shape(params);
    }
    var request = function (params) {
      return new Promise(function (resolve, reject) {
        var sent;
        try {
          sent = shaped(params);
        } catch (e) {
          reject(new zq.RequestFailure(method, -1, {Result: e.message}));
          return;
        }
        zq.call(method, sent, resolve, function (code, result) { reject(new zq.RequestFailure(method, code, result)); });
      });
    };
    request.subscribe = function (params, each, failed) {
      var key = zq.call(method, shaped(params), each, failed || function () {}, true);
      return function () { zq.cancel(key); };
    };
    request.send = function (params) {
      zq.call(method, shaped(params), function () {}, function () {});
    };
    request.method = method;
    request.keys = keys.slice();
    return request;
  }
  var api = zq.api = {};
  Object.keys(METHODS).forEach(function (method) { api[method] = define(method, METHODS[method], zq.shapeParams); });
  Object.keys(EDITOR_METHODS).forEach(function (method) {
    api[method] = define(method, EDITOR_METHODS[method], editorParams);
  });

  var fn = zq.fn = {};
  var shared = {};
  CALL_FUNCTIONS.forEach(function (row) {
    var name = row[1].replace(/ /g, '');
    shared[name] = (shared[name] || 0) + 1;
  });
  CALL_FUNCTIONS.forEach(function (row) {
    var id = row[0], name = row[1].replace(/ /g, '');
    var call = function () { return api.async_call_function({ID: String(id)}); };
    call.id = id;
    call.programName = row[1];
    fn[shared[name] > 1 ? name + id : name] = call;
  });
})();
