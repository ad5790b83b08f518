// The main page's models area: the model list and the selected models' tools (operations,
// saving, the transform by values, the handles), the view (presets, render modes, colours),
// the section view, align to plate and the sliced view's display.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

  zq.page.area('models', [], function (area) {

    area.owns('models', 0);
    area.owns('selected', 0);

    function showModels() {
      var models = area.get('models'), selected = area.get('selected');
      if (models === 0) {
        zq.show($('model-info'), t('No model'));
      } else {
        zq.show($('model-info'), t('Models') + ': ' + models + ' · ' + t('selected') + ': ' + selected);
      }
      $('model-info').setAttribute('data-count', String(models));
      $('model-info').setAttribute('data-selected', String(selected));
    }
    // A request the page itself refuses: the reason in the bar, the field marked.
    function refuse(id, what, reason) {
      if (id) $(id).classList.add('invalid');
      fail(what, t(reason));
      return false;
    }
    function needsSelection(what) {
      return area.get('selected') > 0 || refuse(null, what, 'Select a model first');
    }

    // Opening answers only for printer files; models arrive through SYNC.model.
    on('open', function () { zq.fn.CallFunc_Graphic_LoadSTL().catch(function (error) { fail('Open', error); }); });
    // Models that do not fit on the plate are set down beside it and drawn in red; the page
    // names them. The Arrange answer lists them; copies made from the view's menu are told.
    function offPlate(what, names) {
      var list = (Array.isArray(names) ? names : []).map(String);
      document.body.setAttribute('data-off-plate', list.join('\n'));
      if (list.length === 0) return;
      var text = what === 'Copy' ? t('These copies do not fit on the plate and were set down beside it, in red:')
                                 : t('These models do not fit on the plate and were set down beside it, in red:');
      fail(what, text + ' ' + list.join(', '));
    }
    on('arrange', function () {
      act($('arrange'), 'Arrange', zq.fn.CallFunc_Graphic_Fit()).then(function (result) {
        offPlate('Arrange', result && result.offPlate);
      }, ignore);
    });
    zq.listen('SYNC.modelsOffPlate', function (what, names) {
      var list = [];
      try {
        list = JSON.parse(String(names));
      } catch (e) {
        // Not a list: nothing to name.
      }
      offPlate(what === 'copy' ? 'Copy' : 'Arrange', list);
    });
    on('delete', function () { act($('delete'), 'Delete', zq.fn.CallFunc_Graphic_DeleteModel()).catch(ignore); });
    on('undo', function () {
      act(null, 'Undo', zq.fn.CallFunc_Graphic_BackPreviousStep()).then(function () {
        document.body.setAttribute('data-undone', String(Number(document.body.getAttribute('data-undone') || 0) + 1));
      }, ignore);
    });
    on('reset', function () { act($('reset'), 'Reset', zq.fn.CallFunc_Graphic_BackInit()).catch(ignore); });
    on('merge', function () {
      if (!needsSelection('Merge / split')) return;
      act($('merge'), 'Merge / split', zq.fn.CallFunc_Graphic_Merge()).catch(ignore);
    });
    // The repair answers when it has finished; a second one is not started meanwhile.
    on('repair', function () {
      if (!needsSelection('Repair')) return;
      note('Repairing…');
      act($('repair'), 'Repair', zq.fn.CallFunc_Graphic_Fixed()).then(function () {
        note('Repair finished');
        document.body.setAttribute('data-repaired', String(Number(document.body.getAttribute('data-repaired') || 0) + 1));
      }, ignore);
    });
    [['mirror-x', zq.fn.CallFunc_Graphic_MirrorX], ['mirror-y', zq.fn.CallFunc_Graphic_MirrorY],
     ['mirror-z', zq.fn.CallFunc_Graphic_MirrorZ]].forEach(function (entry) {
      on(entry[0], function () { act($(entry[0]), 'Mirror', entry[1]()).catch(ignore); });
    });
    // The save answers once the file is written.
    on('save-model', function () {
      if (!needsSelection('Save model')) return;
      note('Saving…');
      act($('save-model'), 'Save model', zq.api.async_save_stl()).then(function () {
        note('Model saved');
        document.body.setAttribute('data-saved', String(Number(document.body.getAttribute('data-saved') || 0) + 1));
      }, function () { note(); });
    });
    on('cancel-operation', function () {
      act($('cancel-operation'), 'Stop', zq.api.async_cancle_model_progerss()).catch(ignore);
    });
    // A model operation running (loading, repair) can be stopped.
    function busy(shown) { return function () { $('cancel-operation').hidden = !shown; }; }
    zq.listen('SYNC.showLoading', busy(true));
    zq.listen('SYNC.hideLoading', busy(false));

    // ---- Transform by values ----
    function axis() { return $('axis').value; }
    on('move', function () {
      var value = zq.check.number($('move-value').value, -1000, 1000);
      if (!checked('move-value', value, 'Move (mm)')) return;
      act($('move'), 'Move (mm)', zq.api.async_move({nAxis: axis(), nMove: value})).catch(ignore);
    });
    on('rotate', function () {
      var value = zq.check.number($('rotate-value').value, -360, 360);
      if (!checked('rotate-value', value, 'Rotate (°)')) return;
      act($('rotate'), 'Rotate (°)', zq.api.async_rotate({nAxis: axis(), nAngle: value})).catch(ignore);
    });
    on('scale', function () {
      var value = zq.check.number($('scale-value').value, 0.01, 100);
      if (value === null) return refuse('scale-value', 'Scale (factor)', 'A scale factor is a number from 0.01 to 100');
      $('scale-value').classList.remove('invalid');
      act($('scale'), 'Scale (factor)', zq.api.async_zoom({nAxis: $('scale-axis').value, fZoom: value})).catch(ignore);
    });
    // "x,y,z,m": the sizes and which of them sets the proportions (0: none kept).
    // Keeping the proportions from one axis needs only that axis's size: the program takes
    // its factor for all three and reads the other two only as numbers.
    on('set-size', function () {
      var ids = ['size-x', 'size-y', 'size-z'], keep = Number($('size-keep').value);
      var from = keep >= 1 && keep <= 3 ? keep - 1 : -1;
      var sizes = ids.map(function (id, i) {
        return from < 0 || i === from ? zq.check.number($(id).value, 0.5, 10000) : 0;
      });
      for (var i = 0; i < 3; ++i) {
        if (sizes[i] === null) return refuse(ids[i], 'Size (mm)', 'A size is a number from 0.5 to 10000 mm');
      }
      if (from >= 0) sizes = [sizes[from], sizes[from], sizes[from]];
      ids.forEach(function (id) { $(id).classList.remove('invalid'); });
      if (!needsSelection('Size (mm)')) return;
      var text = sizes.join(',') + ',' + $('size-keep').value;
      act($('set-size'), 'Size (mm)', zq.api.async_set_absolute_scale_value({AbsoluteScaleValue: text})).catch(ignore);
    });
    // The scale handles push the selection's sizes ("x*y*z" and more).
    zq.listen('Popup.getScaleValue', function (x, y, z) {
      [[x, 'size-x'], [y, 'size-y'], [z, 'size-z']].forEach(function (entry) {
        var value = parseFloat(entry[0]);
        if (isFinite(value)) $(entry[1]).value = String(Math.round(value * 100) / 100);
      });
    });
    [['move-handle', zq.fn.CallFunc_Graphic_MoveActive], ['rotate-handle', zq.fn.CallFunc_Graphic_RotateActive],
     ['hide-handle', zq.fn.CallFunc_Graphic_UnActive]].forEach(function (entry) {
      on(entry[0], function () { act($(entry[0]), 'Handles', entry[1]()).catch(ignore); });
    });
    on('scale-handle', function () {
      act($('scale-handle'), 'Handles', zq.api.async_zoom_active()).catch(ignore);
    });
    on('to-plate', function () {
      act($('to-plate'), 'Lay on plate', zq.api.async_move_model_to_base()).catch(ignore);
    });

    // ---- Align to plate: a click on a face in the 3D view lays it on the plate ----
    function aligning(on) {
      $('align').hidden = on;
      $('align-done').hidden = !on;
      $('align-cancel').hidden = !on;
      document.body.setAttribute('data-align', on ? '1' : '0');
    }
    on('align', function () {
      if (area.get('models') === 0) return refuse(null, 'Align to plate', 'Open or add a model first');
      act($('align'), 'Align to plate', zq.api.async_align_model_to_base()).then(function () {
        aligning(true);
        note('Click the face that is to lie on the plate');
      }, ignore);
    });
    on('align-done', function () {
      act($('align-done'), 'Align to plate', zq.api.async_back_algin_state()).then(function () {
        aligning(false);
        note();
      }, ignore);
    });
    on('align-cancel', function () {
      act($('align-cancel'), 'Align to plate', zq.api.async_cancel_back_algin_state()).then(function () {
        aligning(false);
        note();
      }, ignore);
    });

    // ---- View ----
    Array.prototype.forEach.call(document.querySelectorAll('button.view'), function (button) {
      button.addEventListener('click', function () {
        act(button, 'View', zq.api.async_change_view({nView: button.getAttribute('data-view')})).catch(ignore);
      });
    });
    on('free-view', function () { act($('free-view'), 'Reset view', zq.fn.CallFunc_Graphic_FreeView()).catch(ignore); });
    $('render-mode').addEventListener('change', function () {
      var select = $('render-mode'), mode = select.value;
      act(select, 'Show models as', zq.api.async_set_model_render_mode({RenderMode: mode})).then(function () {
        select.setAttribute('data-shown', mode);
      }, ignore);
    });
    on('apply-axis-light', function () {
      act($('apply-axis-light'), 'Highlight axis', zq.api.async_axis_lighton({nAxis: $('axis-light').value})).catch(ignore);
    });
    // `request(colour)` sends the checked colour of the field `input`.
    function colourControl(button, input, what, request) {
      on(button, function () {
        var colour = zq.check.colour($(input).value);
        if (!checked(input, colour, what)) return;
        act($(button), what, request(colour)).catch(ignore);
      });
    }
    colourControl('apply-colour', 'colour', 'Colour', function (colour) {
      return zq.api.async_ChangeModelColor({ModelColor: colour});
    });
    colourControl('apply-default-colour', 'default-colour', 'Colour of new models', function (colour) {
      return zq.api.async_ChangeDefaultColor({DefaultModelColor: colour});
    });

    // ---- Section view ----
    function clipping(on) {
      $('close-clip').disabled = !on;
      $('apply-clip-position').disabled = !on;
      document.body.setAttribute('data-clip', on ? $('clip-axis').value : '');
    }
    function reversed() { return $('clip-reverse').checked ? '1' : '0'; }
    on('clip', function () {
      if (area.get('models') === 0) return refuse(null, 'Section view', 'Open or add a model first');
      var params = {ClipPlaneIndex: $('clip-axis').value, IsReverse: reversed()};
      act($('clip'), 'Section view', zq.api.async_clip_model_plane(params)).then(function () {
        clipping(true);
      }, ignore);
    });
    $('clip-reverse').addEventListener('change', function () {
      if ($('close-clip').disabled) return;
      act(null, 'Section view', zq.api.async_clip_model_plane_reverse({IsReverse: reversed()})).catch(ignore);
    });
    on('apply-clip-position', function () {
      var value = zq.check.number($('clip-position').value, -10000, 10000);
      if (!checked('clip-position', value, 'Position (mm)')) return;
      act($('apply-clip-position'), 'Position (mm)',
          zq.api.async_clip_plane_position({ClipPlanePosition: value})).catch(ignore);
    });
    on('close-clip', function () {
      act($('close-clip'), 'Section view', zq.api.async_close_clip_plane()).then(function () {
        clipping(false);
        zq.show($('clip-value'), '');
      }, ignore);
    });

    // ---- The sliced view's display: these requests are never answered ----
    $('layer-outline').addEventListener('change', function () {
      var last = Math.max(0, Number($('layer') ? $('layer').value : 0) || 0);
      zq.api.async_change_render_layer_mode.send(
        {renderLayerMode: $('layer-outline').checked ? '2' : '1', previewLayerBegin: '0', previewLayerEnd: String(last)});
    });
    on('task-view', function () { zq.api.async_change_render_task_mode.send({renderLayerMode: '3'}); });
    on('exit-task-view', function () { zq.api.async_exit_task_mode.send({}); });

    // The model line: every text of it goes through here, so that a new language builds the
    // line now shown, not an earlier one.
    function showDetail(build) { zq.showWords($('model-detail'), build); }
    function showDetailText(text) { showDetail(function () { return text; }); }

    // What the program tells the page of its models.
    zq.listen('SYNC.model', function (hasModels, selected, count, selectedCount) {
      area.set('models', Number(count) || 0);
      area.set('selected', Number(selectedCount) || 0);
      // With nothing selected the program sends no measures: the line shows none.
      if (selected !== '1') {
        showDetailText('');
        $('model-detail').removeAttribute('data-name');
        $('model-detail').removeAttribute('data-size');
      }
      showModels();
    });
    zq.listen('SYNC.canReturnBackAStep', function (flag) { $('undo').disabled = flag !== '1'; });
    // The section view's plane position, the other uses of this push show it as the detail.
    zq.listen('SYNC.inputPouVal', function (text) {
      if (!$('close-clip').disabled) zq.show($('clip-value'), text);
      else showDetailText(text);
    });
    // The file name of a model's path as the program sends it (UTF-8, percent-encoded).
    function fileName(encoded) {
      var path = String(encoded || '');
      try {
        path = decodeURIComponent(path);
      } catch (e) {
        // A broken escape: the name as it came.
      }
      return path.slice(path.lastIndexOf('/') + 1);
    }
    function trimmed(value) { return String(value === undefined ? '' : value).trim(); }
    // "label|value|label|value..." of the selected model; the program leaves the first value
    // (the file's) to the page, which takes it from the path.
    zq.listen('Popup.showModelInfo', function (info, path) {
      var parts = String(info).split('|');
      if (parts.length > 1 && path) parts[1] = fileName(path);
      var lines = [];
      for (var i = 0; i + 1 < parts.length; i += 2) lines.push(parts[i] + parts[i + 1]);
      showDetailText(lines.join(' · '));
    });
    // The measures of the model now selected, pushed on every change of it.
    zq.listen('SYNC.modelInfo', function (info) {
      info = info || {};
      var size = [info.Sizex, info.Sizey, info.Sizez].map(trimmed);
      var low = [info.minPosx, info.minPosy, info.minPosz].map(trimmed);
      var high = [info.maxPosx, info.maxPosy, info.maxPosz].map(trimmed);
      showDetail(function () {
        return [
          fileName(info.name),
          t('Size') + ': ' + size.join(' × ') + ' ' + t('mm'),
          t('Corners') + ': (' + low.join(', ') + ') – (' + high.join(', ') + ')',
          t('Volume') + ': ' + trimmed(info.volume).replace(/\s+/g, ' '),
          t('Facets') + ': ' + trimmed(info.facetNum)
        ].join(' · ');
      });
      $('model-detail').setAttribute('data-name', fileName(info.name));
      $('model-detail').setAttribute('data-size', size.join(','));
      // The size fields start from the selected model's sizes.
      [['size-x', 0], ['size-y', 1], ['size-z', 2]].forEach(function (entry) {
        var value = parseFloat(size[entry[1]]);
        if (isFinite(value) && document.activeElement !== $(entry[0])) {
          $(entry[0]).value = String(Math.round(value * 100) / 100);
        }
      });
    });
    zq.listen('Popup.hideModelPou', function () { showDetailText(''); });

    page.covers('tools');
    page.onLanguage(showModels);
    showModels();
    return {refuse: refuse, needsSelection: needsSelection};
  });
})();
