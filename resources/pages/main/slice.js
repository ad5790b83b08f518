// The main page's slice area: the print settings and the layer settings of the printer in
// use, Slice with its progress and cancel, and the layer preview (slider, print time and
// material, the colour legend, save task file, print the slice, exit).
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

  zq.page.area('slice', [], function (area) {

    var NUMBER_KEYS = ['nSurfAngle', 'nSurfLayer', 'nSupportLayer', 'nSupportAngle', 'nSupportInterval', 'nSupportArea'];
    var FLAG_KEYS = ['bStableSupport', 'nHeaterOn', 'bUnSolidModel', 'bNoRaft', 'bNoSupport', 'bThinWall', 'bPreheat',
                     'bEasyPeel'];

    area.owns('sliced', false);
    area.owns('slicing', false);
    area.owns('layers', 0);
    area.owns('pauses', []);
    area.owns('plateModels', 0);

    // ---- The choices the program accepts ----
    // Read at the start; the markup repeats none of them. The page's words for the names the
    // program gives its fill styles and qualities. The fill names are the program's own and
    // do not say how full a style prints ("Solid" is a sparse one, "Fill_1" the solid one):
    // the words say what the slicer does with each, from the bare outline to the full inside.
    var CHOICE_KEYS = {Shell: 'Shell', Surface: 'Outer wall only', Fill_12: 'Very sparse', Solid: 'Sparse',
                       Loose: 'Medium', Hollow: 'Strong', 'Big Hole': 'Dense', Fill_1: 'Solid',
                       NORMAL: 'Normal', FINE: 'Fine', FAST: 'Fast', TURBO: 'Turbo'};
    var choices = {fill: '', quality: '', offset: null};
    var namedOptions = [];  // what shows each named option in the page's language
    // An option of a named choice, with the share of the inside it fills where the program
    // gives one ("Sparse (17 %)"); a name the page has no words for shows as what it is and
    // its number ("Fill 9").
    function namedOption(entry, kindKey) {
      var option = zq.el('option', {value: entry.value});
      var share = zq.check.integer(String(entry.share), 0, 100);
      function show() {
        var words = CHOICE_KEYS[entry.name] ? t(CHOICE_KEYS[entry.name]) : t(kindKey) + ' ' + entry.value;
        option.textContent = share === null ? words : words + ' (' + share + ' %)';
      }
      show();
      namedOptions.push(show);
      return option;
    }
    page.onLanguage(function () { namedOptions.forEach(function (show) { show(); }); });
    function showChoices(result) {
      namedOptions = [];
      var layer = result.layer || {};
      NUMBER_KEYS.forEach(function (key) {
        fillSelect($(key), (layer[key] || []).map(function (value) {
          return [value, zq.el('option', {value: value, text: value})];
        }));
      });
      [['fill', result.nFillStyle, 'Fill'], ['quality', result.nPrintQuality, 'Quality']].forEach(function (entry) {
        var list = entry[1] || {};
        fillSelect($(entry[0]), (list.values || []).map(function (choice) {
          return [choice.value, namedOption(choice, entry[2])];
        }), list.preset);
        choices[entry[0]] = list.preset || '';
      });
      var offset = result.nozzle_offset || {};
      var min = Number(offset.min), max = Number(offset.max);
      choices.offset = isFinite(min) && isFinite(max) && min <= max ? {min: min, max: max} : null;
      showOffsetRange();
      document.body.setAttribute('data-print-choices', '1');
    }
    function showOffsetRange() {
      var range = choices.offset;
      $('nozzle-offset').title = range ? t('From {min} to {max} mm').replace('{min}', range.min).replace('{max}', range.max)
                                       : '';
    }
    page.onLanguage(showOffsetRange);

    // ---- Print settings ----
    // `options` is a list of [value, option]; the value `current` is chosen when it is among them.
    function fillSelect(select, options, current) {
      select.textContent = '';
      options.forEach(function (entry) { select.appendChild(entry[1]); });
      var values = options.map(function (entry) { return entry[0]; });
      if (current !== undefined && values.indexOf(String(current)) >= 0) select.value = String(current);
    }
    function showPrintParams(result) {
      // "0.00" is the list the program gives when the material offers no thickness.
      var list = String(result.layer || '').split('|').filter(function (v) { return v && v !== '0.00'; });
      if (list.indexOf(result.dLayerThick) < 0 && result.dLayerThick) list.unshift(result.dLayerThick);
      var select = $('layer-thick');
      fillSelect(select, list.map(function (value) {
        return [value, zq.el('option', {value: value, text: value + ' mm'})];
      }));
      select.value = result.dLayerThick || list[0] || '';
      $('quality').value = result.nPrintQuality || choices.quality;
      $('fill').value = result.nFillStyle || choices.fill;
      $('nozzle-offset').value = result.nozzle_offset || '0';
      area.set('plateModels', Number(result.nModelCount) || 0);
      document.body.setAttribute('data-print-params', '1');
      return result;
    }
    function readPrintParams() { return zq.api.async_print_read_param().then(showPrintParams); }
    // Print settings read elsewhere (the printer sheet's materials) are shown here too; a print
    // set chosen there has the thicknesses of the material now in use read again, the set's
    // thickness and quality shown and stored for the next slice.
    function usePrintSet(layer, quality) {
      return readPrintParams().then(function () {
        var select = $('layer-thick');
        if (!Array.prototype.some.call(select.options, function (option) { return option.value === layer; })) {
          throw new Error(t('Not offered by the material'));
        }
        select.value = layer;
        $('quality').value = quality;
        markStale();
        var params = printParams();
        if (!params) throw new Error(t('Not offered by the material'));
        return saveParams(params);
      });
    }
    function showLayerParams(result) {
      NUMBER_KEYS.forEach(function (key) {
        if (result[key] !== undefined) $(key).value = String(result[key]);
      });
      FLAG_KEYS.forEach(function (key) { $(key).checked = result[key] === '1'; });
      return result;
    }
    function readLayerParams() { return zq.api.async_layer_read_param().then(showLayerParams); }

    // The values of the fields, checked; null (the field marked) when one is not acceptable.
    function printParams() {
      if (!checked('layer-thick', offeredThickness(), 'Layer thickness')) return null;
      var range = choices.offset || {min: 0, max: 0};
      var offset = zq.check.number($('nozzle-offset').value, range.min, range.max);
      if (!checked('nozzle-offset', offset, 'Nozzle height offset (mm)')) return null;
      var width = $('path-width').value.trim();
      if (width !== '' && !checked('path-width', zq.check.number(width, 0.1, 2), 'Path width (mm)')) return null;
      return {
        print: {nPrintQuality: $('quality').value, dLayerThick: $('layer-thick').value, nFillStyle: $('fill').value,
                bSleep: '0', nozzle_offset: String(offset)},
        width: width
      };
    }
    // The chosen layer thickness as a number when it is one the material offers, else null.
    function offeredThickness() {
      var select = $('layer-thick'), value = select.value;
      var offered = Array.prototype.some.call(select.options, function (option) { return option.value === value; });
      return offered ? zq.check.number(value, 0, Infinity) : null;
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
    // The estimate shown is that of the settings sliced: once one changes it is marked out of
    // date until the plate is sliced again.
    function markStale() {
      if (!$('slice-result').hasAttribute('data-time')) return;
      $('slice-result').setAttribute('data-stale', '1');
      $('slice-stale').hidden = false;
    }
    function clearStale() {
      $('slice-result').removeAttribute('data-stale');
      $('slice-stale').hidden = true;
    }
    $('path-width').addEventListener('change', markStale);
    // A changed setting is stored at once, so that what the page shows is what is sliced.
    ['layer-thick', 'quality', 'fill'].concat(NUMBER_KEYS, FLAG_KEYS).forEach(function (id) {
      $(id).addEventListener('change', function () {
        markStale();
        var params = printParams();
        if (params) act(null, 'Print settings', saveParams(params)).catch(ignore);
      });
    });
    // The models that would not fit with the chosen layer thickness turn red at once; the
    // program does not answer this one.
    $('layer-thick').addEventListener('change', function () {
      var layer = offeredThickness();
      if (layer !== null) zq.api.async_print_user_select_layerthick.send({layerthick: String(layer)});
    });
    on('layer-defaults', function () {
      act($('layer-defaults'), 'Default settings', zq.api.async_layer_getdefult_param().then(function (result) {
        showLayerParams(result);
        markStale();
        return zq.api.async_layer_save_param(layerParams());
      })).then(function () { note('Default settings'); }, ignore);
    });

    // ---- Slicing ----
    // The statuses of this area that tell of the slice on the plate.
    var SLICE_NOTES = ['Sliced', 'Slicing', 'Slicing cancelled', 'All layers shown', 'Task file saved',
                       'Pause before layer', 'The pause is removed'];
    function slicing(running) {
      area.set('slicing', running);
      $('slice-cancel').hidden = !running;
      $('slice-progress').hidden = !running;
      if (running) document.body.setAttribute('data-slicing', '1');
      else document.body.removeAttribute('data-slicing');
    }
    function leavePreview() {
      stopPlaying();
      area.set('sliced', false);
      $('preview').hidden = true;
      document.body.removeAttribute('data-sliced');
      $('layer').removeAttribute('data-shown');
    }
    on('slice', function () {
      var params = printParams();
      if (!params) return;
      leavePreview();
      zq.showWords($('slice-result'), function () { return ''; });
      $('slice-result').removeAttribute('data-time');
      $('slice-result').removeAttribute('data-material');
      clearStale();
      // The program checks the plate itself; a refusal's reason comes with its reply.
      act($('slice'), 'Slice', saveParams(params).then(function () {
        return zq.api.async_print({printjobposition: '0', preview: '1', loopwidth_userset: params.width});
      })).then(function () {
        slicing(true);
        $('slice-progress').value = 0;
        note('Slicing', '…');
      }, ignore);
    });
    on('slice-cancel', function () {
      act($('slice-cancel'), 'Cancel', zq.fn.CallFunc_Printer_StopPreview()).then(function () {
        slicing(false);
        note('Slicing cancelled');
      }, ignore);
    });
    // The status poll reports the slicing's progress (main/printers.js passes it on).
    document.addEventListener('zq-slicing', function (event) {
      var detail = event.detail || {};
      if (detail.running) {
        $('slice-progress').value = detail.percent;
      } else if (area.get('slicing') && !area.get('sliced')) {
        slicing(false);
      }
    });

    // ---- Preview ----
    // The slider's value is the index of the top layer shown (0 the first layer); the page
    // names layers from 1, as the task file counts them.
    var pauses = [];
    function setPauses(list) {
      pauses = list;
      area.set('pauses', list.slice());
    }
    // A control's text that follows the language: the key stays with it.
    function label(element, key) {
      element.setAttribute('data-t', key);
      zq.show(element, t(key));
    }
    function topLayer() { return Math.max(0, area.get('layers') - 1); }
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
      var paused = pauses.indexOf(currentLayer()) >= 0;
      label($('pause-layer'), paused ? 'Remove the pause at this layer' : 'Pause at this layer');
      $('pause-layer').setAttribute('data-paused', paused ? '1' : '0');
      Array.prototype.forEach.call($('pause-list').children, function (item) {
        item.classList.toggle('current', Number(item.getAttribute('data-layer')) === currentLayer());
      });
    }
    function showPauses() {
      var list = $('pause-list');
      list.textContent = '';
      pauses.forEach(function (k) {
        var remove = zq.el('button', {t: 'Remove', on: {click: function () { togglePause(k, remove); }}});
        list.appendChild(zq.el('li', {'data-layer': String(k)}, [
          zq.el('span', {text: t('Pause before layer') + ' ' + (k + 1)}),
          remove
        ]));
      });
      $('pause-none').hidden = pauses.length > 0;
      $('preview').setAttribute('data-pauses', pauses.map(function (k) { return k + 1; }).join(','));
      showPauseButton();
    }
    function togglePause(k, button) {
      stopPlaying();
      return act(button, 'Pause', requestLayer(k).then(function () {
        return zq.api.async_set_suspend_layer();
      })).then(function () {
        var at = pauses.indexOf(k);
        var changed = at >= 0 ? pauses.filter(function (layer) { return layer !== k; }) : pauses.concat([k]);
        setPauses(changed.sort(function (a, b) { return a - b; }));
        showPauses();
        if (at >= 0) note('The pause is removed');
        else note('Pause before layer', ' ' + (k + 1));
      }, ignore);
    }
    on('pause-layer', function () { togglePause(currentLayer(), $('pause-layer')); });

    // The layer animation: one layer more each step, from the bottom (or from the layer shown)
    // up to the top, where it stops. The next step waits for the program's answer and then for
    // the offered `animationStep` (a timer of ANIMATION_STEP_MS; a test steps it itself).
    var ANIMATION_STEP_MS = 120;
    var offered = {
      showPrintParams: showPrintParams,
      usePrintSet: usePrintSet,
      animationStep: function (next) { setTimeout(next, ANIMATION_STEP_MS); }
    };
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
          note('All layers shown');
          return;
        }
        offered.animationStep(function () { playFrom(run, k + 1); });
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
      if (!area.get('sliced') || area.get('layers') < 1) return;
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
        note(saved > 0 ? 'Task file saved' : 'Not saved');
      }, ignore);
    });
    on('print-preview', function () {
      if (!area.get('printer')) {
        fail('Print this slice', t('No printer is linked'));
        return;
      }
      act($('print-preview'), 'Print this slice', zq.api.async_print_task({printjobposition: '1'}))
        .then(function () { note('Sent to the printer'); }, ignore);
    });
    Array.prototype.forEach.call(document.querySelectorAll('#legend li'), function (item) {
      item.querySelector('i').style.background = 'rgb(' + item.getAttribute('data-rgb') + ')';
    });

    // What the program tells the page of the slice.
    function showSliced(kept) {
      area.set('sliced', true);
      setPauses(kept);
      showPauses();
      slicing(false);
      $('preview').hidden = false;
      document.body.setAttribute('data-sliced', '1');
    }
    zq.listen('SYNC.showPrint', function () {
      // A new slicing has tasks of its own, without the pauses of the earlier one.
      showSliced([]);
      note('Sliced');
    });
    // Whole seconds; the material as the program rounds it for showing (tenths of a gram below
    // 10 g), its whole grams where it gives no such text.
    function showTimeAndWeight(time, material, shown) {
      var seconds = Math.max(0, Number(time) || 0);
      var grams = /^\d+(\.\d)?$/.test(String(shown)) ? String(shown) : String(Math.max(0, Math.floor(Number(material) || 0)));
      zq.showWords($('slice-result'), function () {
        return t('Print time') + ': ' + Math.floor(seconds / 3600) + ' ' + t('h') + ' ' + Math.floor(seconds % 3600 / 60) +
               ' ' + t('min') + ' · ' + t('Material') + ': ' + grams + ' ' + t('g');
      });
      clearStale();
      $('slice-result').setAttribute('data-time', String(seconds));
      $('slice-result').setAttribute('data-material', String(grams));
    }
    zq.listen('SYNC.getTimeAndWeight', showTimeAndWeight);
    function showPreviewCount(count) {
      area.set('layers', Math.max(0, Number(count) || 0));
      $('layer').max = String(topLayer());
      zq.show($('layer-count'), String(area.get('layers')));
      // A new slice is shown as its layers at once, all of them, not as the model.
      if (area.get('layers') > 0) showLayer(topLayer());
      else showLayerNumber(topLayer());
    }
    zq.listen('SYNC.getPreviewCount', showPreviewCount);
    // The page loaded again over a preview (its process had ended): shown as it was, with the
    // pauses the sliced tasks keep (the program counts layers from 1).
    function restorePreview(result) {
      if (!result || result.preview !== '1') return;
      var kept = String(result.pauses || '').split(',').map(function (text) {
        return zq.check.integer(text, 1, 1000000);
      }).filter(function (number) { return number !== null; }).map(function (number) { return number - 1; });
      showSliced(kept);
      showTimeAndWeight(result.time, result.material, result.grams);
      showPreviewCount(result.layers);
    }

    page.onLanguage(showPauses);

    // A plate emptied of its models has no slice left: its preview, estimate and "Sliced"
    // go with them (a status another area wrote since stays).
    area.on('models', function (count) {
      if (count > 0) return;
      stopPlaying();
      if (area.get('sliced')) leavePreview();
      zq.show($('slice-result'), '');
      $('slice-result').removeAttribute('data-time');
      $('slice-result').removeAttribute('data-material');
      if (SLICE_NOTES.some(function (key) { return $('status').textContent.indexOf(t(key)) === 0; })) note();
    });

    // The records are shown once the choices they are shown in are there.
    var chosen = null;
    page.onStart(function () {
      chosen = zq.api.async_print_get_choices().then(showChoices);
      chosen.then(function () {
        readPrintParams().catch(ignore);
        readLayerParams().catch(ignore);
      }, function (error) { fail('Print settings', error); });
      zq.api.async_get_preview_state().then(restorePreview, ignore);
    });
    page.beforeReady(function () { return chosen.catch(ignore); });
    return offered;
  });
})();
