// The main page's slice area: the print settings and the layer settings of the printer in
// use, Slice with its progress and cancel, and the layer preview (slider, print time and
// material, the colour legend, save task file, print the slice, exit).
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, state = page.state, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

  var NUMBER_KEYS = ['nSurfAngle', 'nSurfLayer', 'nSupportLayer', 'nSupportAngle', 'nSupportInterval', 'nSupportArea'];
  var FLAG_KEYS = ['bStableSupport', 'nHeaterOn', 'bUnSolidModel', 'bNoRaft', 'bNoSupport', 'bThinWall', 'bPreheat',
                   'bEasyPeel'];

  // ---- Print settings ----
  function fillSelect(select, values, current) {
    while (select.firstChild) select.removeChild(select.firstChild);
    values.forEach(function (value) {
      var option = document.createElement('option');
      option.value = value;
      option.textContent = value;
      select.appendChild(option);
    });
    if (current !== undefined && values.indexOf(String(current)) >= 0) select.value = String(current);
  }
  function showPrintParams(result) {
    // "0.00" is the list the program gives when the material offers no thickness.
    var list = String(result.layer || '').split('|').filter(function (v) { return v && v !== '0.00'; });
    if (list.indexOf(result.dLayerThick) < 0 && result.dLayerThick) list.unshift(result.dLayerThick);
    var select = $('layer-thick');
    while (select.firstChild) select.removeChild(select.firstChild);
    list.forEach(function (value) {
      var option = document.createElement('option');
      option.value = value;
      option.textContent = value + ' mm';
      select.appendChild(option);
    });
    select.value = result.dLayerThick || list[0] || '';
    $('quality').value = result.nPrintQuality || '0';
    $('fill').value = result.nFillStyle || '4';
    $('nozzle-offset').value = result.nozzle_offset || '0';
    state.plateModels = Number(result.nModelCount) || 0;
    document.body.setAttribute('data-print-params', '1');
    return result;
  }
  function readPrintParams() { return zq.api.async_print_read_param().then(showPrintParams); }
  // Print settings read elsewhere (the printer sheet's materials) are shown here too; a print
  // set chosen there has the thicknesses of the material now in use read again, the set's
  // thickness and quality shown and stored for the next slice.
  page.showPrintParams = showPrintParams;
  page.usePrintSet = function (layer, quality) {
    return readPrintParams().then(function () {
      var select = $('layer-thick');
      if (!Array.prototype.some.call(select.options, function (option) { return option.value === layer; })) {
        throw new Error(t('Not offered by the material'));
      }
      select.value = layer;
      $('quality').value = quality;
      var params = printParams();
      if (!params) throw new Error(t('Not offered by the material'));
      return saveParams(params);
    });
  };
  function showLayerParams(result) {
    NUMBER_KEYS.forEach(function (key) {
      fillSelect($(key), $(key).getAttribute('data-values').split(' '), result[key]);
    });
    FLAG_KEYS.forEach(function (key) { $(key).checked = result[key] === '1'; });
    return result;
  }
  function readLayerParams() { return zq.api.async_layer_read_param().then(showLayerParams); }

  // The values of the fields, checked; null (the field marked) when one is not acceptable.
  function printParams() {
    var layer = zq.check.number($('layer-thick').value, 0.01, 2);
    if (!checked('layer-thick', layer, 'Layer thickness')) return null;
    var offset = zq.check.number($('nozzle-offset').value, -1, 1);
    if (!checked('nozzle-offset', offset, 'Nozzle height offset (mm)')) return null;
    var width = $('path-width').value.trim();
    if (width !== '' && !checked('path-width', zq.check.number(width, 0.1, 2), 'Path width (mm)')) return null;
    return {
      print: {nPrintQuality: $('quality').value, dLayerThick: $('layer-thick').value, nFillStyle: $('fill').value,
              bSleep: '0', nozzle_offset: String(offset)},
      width: width
    };
  }
  function layerParams() {
    var params = {};
    NUMBER_KEYS.forEach(function (key) { params[key] = $(key).value; });
    FLAG_KEYS.forEach(function (key) { params[key] = $(key).checked; });
    return params;
  }
  function saveParams(params) {
    return zq.api.async_print_save_param(params.print).then(function () {
      return zq.api.async_layer_save_param(layerParams());
    });
  }
  // A changed setting is stored at once, so that what the page shows is what is sliced.
  ['layer-thick', 'quality', 'fill'].concat(NUMBER_KEYS, FLAG_KEYS).forEach(function (id) {
    $(id).addEventListener('change', function () {
      var params = printParams();
      if (params) act(null, 'Print settings', saveParams(params)).catch(ignore);
    });
  });
  // The models that would not fit with the chosen layer thickness turn red at once; the
  // program does not answer this one.
  $('layer-thick').addEventListener('change', function () {
    var layer = zq.check.number($('layer-thick').value, 0.01, 2);
    if (layer !== null) zq.call('async_print_user_select_layerthick', zq.shapeParams({layerthick: String(layer)}), ignore, ignore);
  });
  on('layer-defaults', function () {
    act($('layer-defaults'), 'Default settings', zq.api.async_layer_getdefult_param().then(function (result) {
      showLayerParams(result);
      return zq.api.async_layer_save_param(layerParams());
    })).then(function () { note(t('Default settings')); }, ignore);
  });

  // ---- Slicing ----
  function slicing(running) {
    state.slicing = running;
    $('slice-cancel').hidden = !running;
    $('slice-progress').hidden = !running;
    if (running) document.body.setAttribute('data-slicing', '1');
    else document.body.removeAttribute('data-slicing');
  }
  function leavePreview() {
    stopPlaying();
    state.sliced = false;
    $('preview').hidden = true;
    document.body.removeAttribute('data-sliced');
    $('layer').removeAttribute('data-shown');
  }
  on('slice', function () {
    var params = printParams();
    if (!params) return;
    leavePreview();
    zq.show($('slice-result'), '');
    $('slice-result').removeAttribute('data-time');
    $('slice-result').removeAttribute('data-material');
    // The program checks the plate itself; a refusal's reason comes with its reply.
    act($('slice'), 'Slice', saveParams(params).then(function () {
      return zq.api.async_print({printjobposition: '0', preview: '1', loopwidth_userset: params.width});
    })).then(function () {
      slicing(true);
      $('slice-progress').value = 0;
      note(t('Slicing') + '…');
    }, ignore);
  });
  on('slice-cancel', function () {
    act($('slice-cancel'), 'Cancel', zq.fn.CallFunc_Printer_StopPreview()).then(function () {
      slicing(false);
      note(t('Slicing cancelled'));
    }, ignore);
  });
  // The status poll reports the slicing's progress (main/printers.js passes it on).
  document.addEventListener('zq-slicing', function (event) {
    var detail = event.detail || {};
    if (detail.running) {
      $('slice-progress').value = detail.percent;
    } else if (state.slicing && !state.sliced) {
      slicing(false);
    }
  });

  // ---- Preview ----
  // The slider's value is the index of the top layer shown (0 the first layer); the page
  // names layers from 1, as the task file counts them.
  state.pauses = [];
  // A control's text that follows the language: the key stays with it.
  function label(element, key) {
    element.setAttribute('data-t', key);
    zq.show(element, t(key));
  }
  function topLayer() { return Math.max(0, state.layers - 1); }
  function showLayerNumber(k) {
    zq.show($('layer-number'), String(k + 1));
    $('layer').value = String(k);
    showPauseButton();
  }
  // The preview from the bottom up to layer k; the slider's mark follows once it is shown.
  function requestLayer(k) {
    showLayerNumber(k);
    return zq.api.async_preview_layer({previewLayerBegin: '0', previewLayerEnd: String(k)})
      .then(function () { $('layer').setAttribute('data-shown', String(k)); });
  }
  function showLayer(k) { return act(null, 'Layer', requestLayer(k)).then(null, ignore); }
  $('layer').addEventListener('input', function () {
    var k = zq.check.integer($('layer').value, 0, topLayer());
    stopPlaying();
    if (k !== null) showLayer(k);
  });

  // Pauses of the print: the program switches the pause at its current preview layer, so
  // the layer is shown first; the page lists them, a new slicing empties the list, and a page
  // loaded again over the preview gets them from the program, whose tasks keep them.
  function currentLayer() { return zq.check.integer($('layer').value, 0, topLayer()) || 0; }
  function showPauseButton() {
    var paused = state.pauses.indexOf(currentLayer()) >= 0;
    label($('pause-layer'), paused ? 'Remove the pause at this layer' : 'Pause at this layer');
    $('pause-layer').setAttribute('data-paused', paused ? '1' : '0');
    Array.prototype.forEach.call($('pause-list').children, function (item) {
      item.classList.toggle('current', Number(item.getAttribute('data-layer')) === currentLayer());
    });
  }
  function showPauses() {
    var list = $('pause-list');
    list.textContent = '';
    state.pauses.forEach(function (k) {
      var item = document.createElement('li');
      item.setAttribute('data-layer', String(k));
      var text = document.createElement('span');
      text.textContent = t('Pause before layer') + ' ' + (k + 1);
      var remove = document.createElement('button');
      remove.textContent = t('Remove');
      remove.addEventListener('click', function () { togglePause(k, remove); });
      item.appendChild(text);
      item.appendChild(remove);
      list.appendChild(item);
    });
    $('pause-none').hidden = state.pauses.length > 0;
    $('preview').setAttribute('data-pauses', state.pauses.map(function (k) { return k + 1; }).join(','));
    showPauseButton();
  }
  function togglePause(k, button) {
    stopPlaying();
    return act(button, 'Pause', requestLayer(k).then(function () {
      return zq.api.async_set_suspend_layer();
    })).then(function () {
      var at = state.pauses.indexOf(k);
      if (at >= 0) state.pauses.splice(at, 1);
      else state.pauses.push(k);
      state.pauses.sort(function (a, b) { return a - b; });
      showPauses();
      note(at >= 0 ? t('The pause is removed') : t('Pause before layer') + ' ' + (k + 1));
    }, ignore);
  }
  on('pause-layer', function () { togglePause(currentLayer(), $('pause-layer')); });

  // The layer animation: one layer more each step, from the bottom (or from the layer shown)
  // up to the top, where it stops. The next step waits for the program's answer and then for
  // `page.animationStep` (a timer; a test steps it itself).
  page.animationStep = function (next) { setTimeout(next, 120); };
  var playing = null;
  function showPlaying(on) {
    label($('play-layers'), on ? 'Stop' : 'Play the layers');
    $('play-progress').hidden = !on;
    if (on) $('preview').setAttribute('data-playing', '1');
    else $('preview').removeAttribute('data-playing');
  }
  function stopPlaying() {
    if (!playing) return;
    playing = null;
    showPlaying(false);
  }
  function playFrom(run, k) {
    if (playing !== run) return;
    showLayerNumber(k);
    $('play-progress').value = k;
    zq.api.async_preview_layer_animation({previewLayerBegin: '0', previewLayerEnd: String(k)}).then(function () {
      if (playing !== run) return;
      $('layer').setAttribute('data-shown', String(k));
      $('preview').setAttribute('data-played', String(k));
      if (k >= topLayer()) {
        stopPlaying();
        note(t('All layers shown'));
        return;
      }
      page.animationStep(function () { playFrom(run, k + 1); });
    }, function (error) {
      if (playing !== run) return;
      stopPlaying();
      fail('Play the layers', error);
    });
  }
  on('play-layers', function () {
    if (playing) {
      stopPlaying();
      return;
    }
    if (!state.sliced || state.layers < 1) return;
    playing = {};
    $('play-progress').max = topLayer();
    $('preview').removeAttribute('data-played');
    showPlaying(true);
    var start = currentLayer() >= topLayer() ? 0 : currentLayer();
    playFrom(playing, start);
  });

  on('exit-preview', function () {
    act($('exit-preview'), 'Exit preview', zq.api.async_exit_preview_layer()).then(leavePreview, ignore);
  });
  on('save-task', function () {
    act($('save-task'), 'Save task file', zq.fn.CallFunc_Printer_Print_SaveToTask()).then(function (result) {
      var saved = Number(result && result.saved) || 0;
      $('save-task').setAttribute('data-saved', String(saved));
      note(saved > 0 ? t('Task file saved') : t('Not saved'));
    }, ignore);
  });
  on('print-preview', function () {
    if (!state.printer) {
      fail('Print this slice', t('No printer is linked'));
      return;
    }
    act($('print-preview'), 'Print this slice', zq.api.async_print_task({printjobposition: '1'}))
      .then(function () { note(t('Sent to the printer')); }, ignore);
  });
  Array.prototype.forEach.call(document.querySelectorAll('#legend li'), function (item) {
    item.querySelector('i').style.background = 'rgb(' + item.getAttribute('data-rgb') + ')';
  });

  // What the program tells the page of the slice.
  function showSliced(pauses) {
    state.sliced = true;
    state.pauses = pauses;
    showPauses();
    slicing(false);
    $('preview').hidden = false;
    document.body.setAttribute('data-sliced', '1');
  }
  zq.listen('SYNC.showPrint', function () {
    // A new slicing has tasks of its own, without the pauses of the earlier one.
    showSliced([]);
    note(t('Sliced'));
  });
  // Whole seconds; the material as the program rounds it for showing (tenths of a gram below
  // 10 g), its whole grams where it gives no such text.
  function showTimeAndWeight(time, material, shown) {
    var seconds = Math.max(0, Number(time) || 0);
    var grams = /^\d+(\.\d)?$/.test(String(shown)) ? String(shown) : String(Math.max(0, Math.floor(Number(material) || 0)));
    var text = t('Print time') + ': ' + Math.floor(seconds / 3600) + ' h ' + Math.floor(seconds % 3600 / 60) +
               ' min · ' + t('Material') + ': ' + grams + ' g';
    zq.show($('slice-result'), text);
    $('slice-result').setAttribute('data-time', String(seconds));
    $('slice-result').setAttribute('data-material', String(grams));
  }
  zq.listen('SYNC.getTimeAndWeight', showTimeAndWeight);
  function showPreviewCount(count) {
    state.layers = Math.max(0, Number(count) || 0);
    $('layer').max = String(topLayer());
    zq.show($('layer-count'), String(state.layers));
    // A new slice is shown as its layers at once, all of them, not as the model.
    if (state.layers > 0) showLayer(topLayer());
    else showLayerNumber(topLayer());
  }
  zq.listen('SYNC.getPreviewCount', showPreviewCount);
  // The page loaded again over a preview (its process had ended): shown as it was, with the
  // pauses the sliced tasks keep (the program counts layers from 1).
  function restorePreview(result) {
    if (!result || result.preview !== '1') return;
    var pauses = String(result.pauses || '').split(',').map(function (text) {
      return zq.check.integer(text, 1, 1000000);
    }).filter(function (number) { return number !== null; }).map(function (number) { return number - 1; });
    showSliced(pauses);
    showTimeAndWeight(result.time, result.material, result.grams);
    showPreviewCount(result.layers);
  }

  page.onLanguage(showPauses);

  page.onStart(function () {
    readPrintParams().catch(ignore);
    readLayerParams().catch(ignore);
    zq.api.async_get_preview_state().then(restorePreview, ignore);
  });
})();
