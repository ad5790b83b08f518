// The main page: the program's controls over the 3D view. Every control is one request of
// the page protocol; the program's own events arrive as SYNC.* and Popup.* calls. Reply
// texts are shown as text only (zq.show / textContent), never parsed as markup.
(function () {
  'use strict';
  var t = zq.t;
  function $(id) { return document.getElementById(id); }

  // What the page knows of the program's state.
  var state = {models: 0, selected: 0, sliced: false, layers: 0, printer: null, printing: false};

  // One place for failures: the message line in the bar, also exposed as data for tests.
  function fail(what, error) {
    var text = t(what) + ': ' + (error && error.toString ? error.toString() : t('Failed'));
    zq.show($('message'), text);
    document.body.setAttribute('data-last-failure', what);
  }
  function note(text) {
    zq.show($('message'), '');
    zq.show($('status'), text);
  }
  // Runs one request; the control is disabled while it is out so it is not sent twice.
  function act(button, what, promise) {
    if (button) button.disabled = true;
    return promise.then(function (result) {
      if (button) button.disabled = false;
      zq.show($('message'), '');
      return result;
    }, function (error) {
      if (button) button.disabled = false;
      fail(what, error);
      throw error;
    });
  }
  function ignore() {}
  function on(id, handler) { $(id).addEventListener('click', handler); }
  function checked(id, value, what) {
    if (value === null) {
      fail(what, t('Not a number in range'));
      $(id).classList.add('invalid');
      return false;
    }
    $(id).classList.remove('invalid');
    return true;
  }

  // A field marked as refused is unmarked once it is edited again.
  document.addEventListener('input', function (event) {
    if (event.target && event.target.classList) event.target.classList.remove('invalid');
  });

  // The parts of the window the page covers take no mouse input in the 3D view.
  function block() {
    zq.block(0, $('bar'));
    zq.block(1, $('tools'));
    zq.block(2, $('printers'));
    zq.block(3, $('hint'));
  }
  window.addEventListener('resize', block);

  // ---- Models ----
  function showModels() {
    if (state.models === 0) {
      zq.show($('model-info'), t('No model'));
    } else {
      zq.show($('model-info'), t('Models') + ': ' + state.models + ' · ' + t('selected') + ': ' + state.selected);
    }
    $('model-info').setAttribute('data-count', String(state.models));
    $('model-info').setAttribute('data-selected', String(state.selected));
  }
  // Opening answers only for printer files; models arrive through SYNC.model.
  on('open', function () { zq.callFunction(309).catch(function (error) { fail('Open', error); }); });
  on('arrange', function () { act($('arrange'), 'Arrange', zq.callFunction(313)).catch(ignore); });
  on('delete', function () { act($('delete'), 'Delete', zq.callFunction(304)).catch(ignore); });
  on('undo', function () { act(null, 'Undo', zq.callFunction(301)).catch(ignore); });
  on('repair', function () { act($('repair'), 'Repair', zq.callFunction(312)).catch(ignore); });
  [['mirror-x', 305], ['mirror-y', 306], ['mirror-z', 307]].forEach(function (entry) {
    on(entry[0], function () { act($(entry[0]), 'Mirror', zq.callFunction(entry[1])).catch(ignore); });
  });

  // ---- Transform by values ----
  function axis() { return $('axis').value; }
  on('move', function () {
    var value = zq.check.number($('move-value').value, -1000, 1000);
    if (!checked('move-value', value, 'Move (mm)')) return;
    act($('move'), 'Move (mm)', zq.request('async_move', {nAxis: axis(), nMove: value})).catch(ignore);
  });
  on('rotate', function () {
    var value = zq.check.number($('rotate-value').value, -360, 360);
    if (!checked('rotate-value', value, 'Rotate (°)')) return;
    act($('rotate'), 'Rotate (°)', zq.request('async_rotate', {nAxis: axis(), nAngle: value})).catch(ignore);
  });
  on('scale', function () {
    var value = zq.check.number($('scale-value').value, 0.01, 100);
    if (!checked('scale-value', value, 'Scale (factor)')) return;
    act($('scale'), 'Scale (factor)', zq.request('async_zoom', {nAxis: '3', fZoom: value})).catch(ignore);
  });

  // ---- View ----
  Array.prototype.forEach.call(document.querySelectorAll('button.view'), function (button) {
    button.addEventListener('click', function () {
      act(button, 'View', zq.request('async_change_view', {nView: button.getAttribute('data-view')})).catch(ignore);
    });
  });
  on('apply-colour', function () {
    var colour = zq.check.colour($('colour').value);
    if (!checked('colour', colour, 'Colour')) return;
    act($('apply-colour'), 'Colour', zq.request('async_ChangeModelColor', {ModelColor: colour})).catch(ignore);
  });

  // ---- Slice and preview ----
  function readPrintParams() {
    return zq.request('async_print_read_param', {}).then(function (result) {
      var select = $('layer-thick');
      while (select.firstChild) select.removeChild(select.firstChild);
      String(result.layer || '').split('|').forEach(function (value) {
        if (!value) return;
        var option = document.createElement('option');
        option.value = value;
        option.textContent = value + ' mm';
        select.appendChild(option);
      });
      if (result.dLayerThick) select.value = result.dLayerThick;
      $('quality').value = result.nPrintQuality || '0';
      $('fill').value = result.nFillStyle || '0';
      return result;
    });
  }
  function savePrintParams() {
    var layer = zq.check.number($('layer-thick').value || '0.2', 0.05, 1);
    if (!checked('layer-thick', layer, 'Layer thickness')) return Promise.reject(new Error('layer thickness'));
    return zq.request('async_print_save_param', {
      nPrintQuality: $('quality').value, dLayerThick: $('layer-thick').value || '0.2',
      nFillStyle: $('fill').value, bSleep: '0', nozzle_offset: '0'
    });
  }
  on('slice', function () {
    state.sliced = false;
    $('preview').hidden = true;
    zq.show($('slice-result'), '');
    document.body.removeAttribute('data-sliced');
    act($('slice'), 'Slice', savePrintParams().then(function () {
      return zq.request('async_print', {printjobposition: '0', preview: '1', loopwidth_userset: ''});
    })).then(function () {
      $('slice-progress').hidden = false;
      note(t('Slicing'));
    }, ignore);
  });
  function showLayer(k) {
    zq.show($('layer-number'), String(k));
    return act(null, 'Layer', zq.request('async_preview_layer', {previewLayerBegin: '0', previewLayerEnd: String(k)}))
      .then(function () { $('layer').setAttribute('data-shown', String(k)); }, ignore);
  }
  $('layer').addEventListener('input', function () {
    var k = zq.check.integer($('layer').value, 0, state.layers);
    if (k !== null) showLayer(k);
  });
  on('exit-preview', function () {
    act($('exit-preview'), 'Exit preview', zq.request('async_exit_preview_layer', {})).then(function () {
      $('preview').hidden = true;
    }, ignore);
  });
  on('save-task', function () { act($('save-task'), 'Save task file', zq.callFunction(225)).catch(ignore); });

  // ---- Printers ----
  function printerLabel(printer) {
    return zq.decodeText(printer.pname || '') + ' (' + (printer.psn || '') + ')';
  }
  // Shows the printers of one or more list requests, one entry per serial.
  function listPrinters(methods, button, kind) {
    var list = $('printer-list');
    var all = [];
    var chain = methods.reduce(function (previous, method) {
      return previous.then(function () {
        return zq.request(method, {}).then(function (result) {
          (Array.isArray(result) ? result : []).forEach(function (printer) {
            if (printer && typeof printer === 'object' &&
                !all.some(function (known) { return known.psn === printer.psn; })) all.push(printer);
          });
        });
      });
    }, Promise.resolve());
    act(button, 'Printers', chain).then(function () {
      while (list.firstChild) list.removeChild(list.firstChild);
      if (all.length === 0) {
        var none = document.createElement('li');
        none.textContent = t('No printer found');
        list.appendChild(none);
      }
      all.forEach(function (printer) {
        var item = document.createElement('li');
        var name = document.createElement('span');
        name.textContent = printerLabel(printer);
        var link = document.createElement('button');
        link.textContent = t('Link');
        link.className = 'link';
        link.setAttribute('data-psn', String(printer.psn || ''));
        // A stored printer that did not answer the search cannot be linked now.
        if (printer.ponline === '0') link.disabled = true;
        link.addEventListener('click', function () { linkPrinter(printer, kind, link); });
        item.appendChild(name);
        item.appendChild(link);
        list.appendChild(item);
      });
      list.setAttribute('data-count', String(all.length));
    }, ignore);
  }
  function linkPrinter(printer, kind, button) {
    var password = zq.check.text($('printer-password').value, 32);
    if (!checked('printer-password', password, 'Password')) return;
    var method = kind === 'usb' ? 'async_connect_usb' : 'async_connect_wifi';
    act(button, 'Link', zq.request(method, {psn: String(printer.psn || ''), pw: password}))
      .then(currentPrinter, ignore);
  }
  function currentPrinter() {
    // The linked printer under its serial: {"<serial>": {"ptype", "pname", "plock", "phavehost"}}.
    return zq.request('async_get_current_printer', {}).then(function (result) {
      var serials = result && typeof result === 'object' ? Object.keys(result) : [];
      var entry = serials.length === 1 && result[serials[0]] && typeof result[serials[0]] === 'object'
                  ? result[serials[0]] : null;
      if (!entry) {
        noPrinter();
        return;
      }
      state.printer = {psn: serials[0], pname: entry.pname, ptype: entry.ptype};
      zq.show($('current-printer'), printerLabel(state.printer) + ' · ' + String(entry.ptype || ''));
      $('current-printer').setAttribute('data-psn', serials[0]);
      $('unlink').disabled = false;
    }, noPrinter);
  }
  function noPrinter() {
    state.printer = null;
    zq.show($('current-printer'), t('No printer linked'));
    $('current-printer').removeAttribute('data-psn');
    $('unlink').disabled = true;
  }
  // The stored printers first: that search also records every printer found, which the
  // network link needs; then the others found on the network.
  on('search-lan', function () {
    listPrinters(['async_getlist_wifi_custom', 'async_getlist_wifi'], $('search-lan'), 'wifi');
  });
  on('search-usb', function () { listPrinters(['async_getlist_usb'], $('search-usb'), 'usb'); });
  on('unlink', function () {
    var usb = state.printer && state.printer.ptype === 'usb';
    act($('unlink'), 'Unlink', zq.request(usb ? 'async_disconnect_usb' : 'async_disconnect_wifi', {}))
      .then(noPrinter, ignore);
  });

  // ---- Print ----
  on('print', function () {
    // After a preview the sliced job is sent; otherwise the print slices and sends at once.
    var request = state.sliced ? zq.request('async_print_task', {printjobposition: '0'})
                               : zq.request('async_print', {printjobposition: '0', preview: '0', loopwidth_userset: ''});
    act($('print'), 'Print', request).then(function () {
      document.body.setAttribute('data-print-started', '1');
    }, ignore);
  });
  on('pause', function () { act($('pause'), 'Pause', zq.callFunction(204)).catch(ignore); });
  on('resume', function () { act($('resume'), 'Resume', zq.callFunction(205)).catch(ignore); });
  on('stop', function () {
    act($('stop'), 'Stop', zq.callFunction(202)).then(function () {
      document.body.setAttribute('data-stopped', '1');
    }, ignore);
  });

  // The status poll: one persistent request whose replies carry what changed.
  function percent(current, total) {
    var c = Number(current), n = Number(total);
    return n > 0 && isFinite(c) ? Math.max(0, Math.min(100, Math.round(100 * c / n))) : 0;
  }
  function onStatus(status) {
    if (!status || typeof status !== 'object') return;
    var job = status.SliceAndSending;
    if (job && typeof job === 'object') {
      if (job.LayerIsRuning === '1') {
        $('slice-progress').hidden = false;
        $('slice-progress').value = percent(job.Layer_CurLayer, job.Layer_TotalLayer);
      } else if (job.LayerIsRuning === '0') {
        $('slice-progress').hidden = true;
      }
      if (job.SendIsRuning === '1') {
        var sent = percent(job.Send_CurLayer, job.Send_TotalLayer);
        $('print-progress').value = sent;
        zq.show($('print-detail'), t('Sending') + ' ' + sent + ' %');
        $('print-progress').setAttribute('data-sending', String(sent));
      }
    }
    if (status.PrinterString && typeof status.PrinterString.Str === 'string') {
      zq.show($('printer-status'), status.PrinterString.Str);
    }
    var working = status.PrinterWorking;
    if (working && typeof working === 'object') {
      state.printing = working.IsWorking === '1';
      if (state.printing) {
        var done = 100 - (Number(working.RemainPercent) || 0);
        $('print-progress').value = Math.max(0, Math.min(100, done));
        zq.show($('print-detail'), t('Layer') + ' ' + String(working.CurLayer) + ' · ' + t('Printing'));
        $('print-progress').setAttribute('data-printing', '1');
      }
    }
    var printer = status.PrinterStatus;
    if (printer && typeof printer === 'object' && printer.PrinterStatus !== undefined) {
      $('printer-status').setAttribute('data-code', String(printer.PrinterStatus));
    }
  }
  function startStatus() {
    zq.subscribe('async_read_printer_status', {}, onStatus, function (code, result) {
      fail('Status', new zq.RequestFailure('async_read_printer_status', code, result));
    });
  }

  // ---- Settings ----
  $('language').addEventListener('change', function () {
    var code = $('language').value;
    act(null, 'Language', zq.request('async_set_language', {language: code}))
      .then(function () { return zq.useLanguage(code); }, ignore).then(function () {
        showModels();
        showServices();
        if (!state.printer) noPrinter();
      });
  });
  $('units').addEventListener('change', function () {
    act(null, 'Units', zq.request('async_ChangeModelUnit', {unit: $('units').value})).catch(ignore);
  });
  $('proxy-enable').addEventListener('change', function () {
    act(null, 'Proxy', zq.request('async_network_proxy_curl_setenbale', {enable: $('proxy-enable').checked}))
      .catch(ignore);
  });
  on('proxy-save', function () {
    var host = zq.check.host($('proxy-host').value);
    if (!checked('proxy-host', host, 'Host')) return;
    var port = zq.check.integer($('proxy-port').value, 1, 65535);
    if (!checked('proxy-port', port, 'Port')) return;
    // The page has no user field: the stored user goes back, and with it the stored password.
    var user = $('proxy-host').getAttribute('data-user') || '';
    act($('proxy-save'), 'Proxy', zq.request('async_network_proxy_curl_setproxy', {url: host, port: port, user: user, password: ''}))
      .then(function () { $('proxy-save').setAttribute('data-saved', host + ':' + port); }, ignore);
  });
  function readSettings() {
    zq.request('async_network_proxy_curl_getenbale', {}).then(function (result) {
      $('proxy-enable').checked = result && result.enable === '1';
    }, ignore);
    zq.request('async_network_proxy_curl_getproxy', {}).then(function (result) {
      if (!result) return;
      $('proxy-host').value = result.url || '';
      $('proxy-port').value = result.port || '';
      $('proxy-host').setAttribute('data-user', result.user || '');
      $('proxy-host').setAttribute('data-read', '1');
    }, ignore);
  }

  // ---- The maker's online services: unavailable where this installation has no address ----
  var SERVICES = [['cloud', 'Cloud'], ['store', 'Model store'], ['update', 'Updates'], ['feedback', 'Feedback']];
  var serviceState = null;
  function showServices() {
    var list = $('service-list');
    list.textContent = '';
    SERVICES.forEach(function (entry) {
      var available = !!serviceState && serviceState[entry[0]] === '1';
      var item = document.createElement('li');
      item.setAttribute('data-service', entry[0]);
      item.setAttribute('data-available', available ? '1' : '0');
      item.textContent = t(entry[1]) + ': ' + t(available ? 'Available' : 'Not set up in this installation');
      list.appendChild(item);
    });
  }
  function readServices() {
    return zq.request('async_get_service_state', {}).then(function (result) {
      serviceState = result || null;
      showServices();
    }, showServices);
  }

  // ---- What the program calls on the page ----
  var SYNC = window.SYNC = window.SYNC || {};
  SYNC.model = function (hasModels, selected, count, selectedCount) {
    state.models = Number(count) || 0;
    state.selected = Number(selectedCount) || 0;
    showModels();
  };
  SYNC.canReturnBackAStep = function (flag) { $('undo').disabled = flag !== '1'; };
  SYNC.showPrint = function () {
    state.sliced = true;
    $('slice-progress').hidden = true;
    $('preview').hidden = false;
    document.body.setAttribute('data-sliced', '1');
    note(t('Slice'));
  };
  SYNC.getTimeAndWeight = function (time, material) {
    var seconds = Number(time) || 0;
    var text = t('Print time') + ': ' + Math.floor(seconds / 3600) + ' h ' + Math.floor(seconds % 3600 / 60) +
               ' min · ' + t('Material') + ': ' + (Number(material) || 0) + ' g';
    zq.show($('slice-result'), text);
  };
  SYNC.getPreviewCount = function (count) {
    state.layers = Math.max(0, Number(count) || 0);
    $('layer').max = String(state.layers);
    $('layer').value = String(state.layers);
    zq.show($('layer-count'), String(state.layers));
    zq.show($('layer-number'), String(state.layers));
  };
  SYNC.showLoading = function () { $('popup').hidden = false; };
  SYNC.hideLoading = function () { $('popup').hidden = true; };
  SYNC.lockAll = function (flag) { document.body.classList.toggle('locked', flag === '1'); };
  SYNC.closeLeftButton = function () {};
  SYNC.axisLightOn = function () {};
  SYNC.axisLightOff = function () {};
  SYNC.inputPouVal = function (text) { zq.show($('model-detail'), text); };
  SYNC.updateTaskList = function () {};
  SYNC.Login = function () {};
  SYNC.webToModel = function () {};
  SYNC.gotoZQ = function () {};
  SYNC.getBranchId = function () {};
  var Popup = window.Popup = window.Popup || {};
  Popup.loading = function () { $('popup').hidden = false; };
  Popup.Close = function () { $('popup').hidden = true; };
  // "label|value|label|value..." of the selected model.
  Popup.showModelInfo = function (info) {
    var parts = String(info).split('|');
    var lines = [];
    for (var i = 0; i + 1 < parts.length; i += 2) lines.push(parts[i] + parts[i + 1]);
    zq.show($('model-detail'), lines.join(' · '));
  };
  Popup.hideModelPou = function () { zq.show($('model-detail'), ''); };
  Popup.getScaleValue = function () {};
  Popup.getBaseType = function () {};
  window.Color = window.Color || {change: function () {}};
  window.UpDialog = window.UpDialog || {setting: function () {}};

  // ---- Keys typed on the page move the camera or the selected models ----
  var names = {ArrowRight: 'Right_Button_Down', ArrowLeft: 'Left_Button_Down', ArrowDown: 'Down_Button_Down',
               ArrowUp: 'Up_Button_Down', Delete: 'Delete_Down', Backspace: 'Delete_Down'};
  function typing(event) {
    var tag = event.target && event.target.tagName;
    return tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA';
  }
  document.addEventListener('keydown', function (event) {
    if (!window.Application || typing(event)) return;
    if (event.key === 'Shift') return Application.KeyDownOC('Shift_Down');
    if (event.key === 'Control' || event.key === 'Meta') return Application.KeyDownOC('Command_Down');
    var name = names[event.key];
    if (!name) return;
    if (event.shiftKey && name.indexOf('_Button_Down') > 0) name = 'Shift_' + name;
    Application.KeyDownOC(name);
    event.preventDefault();
  });
  document.addEventListener('keyup', function (event) {
    if (!window.Application) return;
    if (event.key === 'Shift') Application.KeyUPOC('Shift_UP');
    if (event.key === 'Control' || event.key === 'Meta') Application.KeyUPOC('Command_UP');
  });

  // ---- Start ----
  block();
  showModels();
  zq.request('async_get_language', {}).then(function (result) {
    var code = result && result.language ? result.language : 'en';
    $('language').value = code;
    return zq.useLanguage(code);
  }, function () { return zq.useLanguage('en'); }).then(function () {
    block();
    showModels();
    return readServices();
  }).then(function () {
    return zq.request('async_web_load_finished', {});
  }).then(function () {
    document.body.setAttribute('data-ready', '1');
  }, ignore);
  readPrintParams().catch(ignore);
  currentPrinter();
  readSettings();
  startStatus();
})();
