// The main page's supports area: the support editor of the selected model. Entering it
// detects the supports of that model alone (the others are hidden); the user switches single
// supports on and off in the list or by clicking them in the 3D view, shows or hides them,
// filters them by area, detects them again with another overhang angle, sorts the list, and
// either keeps the result for slicing or drops it.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

  // The rows the editor lists: a surface below the area in effect is dropped by that filter
  // (it comes back off and tiny, most at 0.00 mm²) and only counted, not listed; a surface
  // switched off by hand stays listed, as does everything of the edge list.
  zq.supportRows = function (rows, surfaces, area) {
    var listed = [], dropped = 0;
    rows.forEach(function (row) {
      if (surfaces && !row.enabled && row.size < area) ++dropped;
      else listed.push(row);
    });
    return {listed: listed, dropped: dropped};
  };

  zq.page.area('supports', [], function (area) {

    // The two support lists of a model: "normal" under down-facing surfaces (the handlers'
    // list selector 1), "suspend" under hanging edges (0).
    // Each has its own requests.
    var LISTS = {
      normal: {surface: '1', enable: zq.api.async_normal_enable_support_model,
               show: zq.api.async_normal_visialbe_support_model, choose: zq.api.async_normal_choosed_support_model,
               area: zq.api.async_normal_change_area, angle: zq.api.async_normal_change_angle,
               layer: zq.api.async_normal_change_layer, sort: zq.api.async_normal_sort_support_model},
      suspend: {surface: '0', enable: zq.api.async_suspend_enable_support_model,
                show: zq.api.async_suspend_visialbe_support_model, choose: zq.api.async_suspend_choosed_support_model,
                area: zq.api.async_suspend_change_area, angle: zq.api.async_suspend_change_angle,
                layer: zq.api.async_suspend_change_layer, sort: zq.api.async_suspend_sort_support_model}
    };
    // Sort columns of the model's lists; the size column is the area of a surface support and
    // the length of an edge support.
    var SORTS = {number: '1', height: '3', enabled: '5'};

    // area: the smallest area the surfaces were last filtered with.
    var editing = {open: false, list: 'normal', rows: [], chosen: 0, area: 0};

    function list() { return LISTS[editing.list]; }
    function flag(id) { return $(id).checked ? '1' : '0'; }
    function request(name) { return list()[name]; }

    // A row of the program: "number,size,height,enabled,shown".
    function parseRow(text) {
      var fields = String(text).split(',');
      if (fields.length < 5) return null;
      var number = zq.check.integer(fields[0], 1, 1000000);
      if (number === null) return null;
      return {number: number, size: Number(fields[1]) || 0, height: Number(fields[2]) || 0,
              enabled: fields[3] === '1', shown: fields[4] === '1'};
    }
    function takeRows(result) {
      var rows = result && Array.isArray(result.supportviewdata) ? result.supportviewdata : [];
      editing.rows = rows.map(parseRow).filter(function (row) { return row !== null; });
      editing.chosen = 0;
      showRows();
    }
    function findRow(number) {
      for (var i = 0; i < editing.rows.length; ++i) if (editing.rows[i].number === number) return editing.rows[i];
      return null;
    }

    function cell(text) { return zq.el('td', {text: text}); }
    function toggleCell(row, key, titleKey, change) {
      var box = zq.el('input', {type: 'checkbox', checked: row[key], 'class': 'supports-' + key, tTitle: titleKey, on: {
        click: function (event) {
          event.stopPropagation();
          change(row, box.checked, box);
        }
      }});
      return zq.el('td', null, box);
    }
    function showRows() {
      var body = $('supports-rows');
      while (body.firstChild) body.removeChild(body.firstChild);
      var count = 0;
      var surfaces = editing.list === 'normal';
      var shown = zq.supportRows(editing.rows, surfaces, editing.area);
      shown.listed.forEach(function (row) {
        body.appendChild(zq.el('tr', {
          'data-number': String(row.number), 'data-enabled': row.enabled ? '1' : '0', 'data-shown': row.shown ? '1' : '0',
          'class': row.number === editing.chosen ? 'chosen' : null, on: {click: function () { choose(row); }}
        }, [
          cell(String(row.number)), cell(row.size.toFixed(2)), cell(row.height.toFixed(2)),
          toggleCell(row, 'enabled', 'On', enable), toggleCell(row, 'shown', 'Shown', show)
        ]));
      });
      editing.rows.forEach(function (row) { if (row.enabled) ++count; });
      var panel = $('supports-panel');
      panel.setAttribute('data-list', editing.list);
      panel.setAttribute('data-count', String(editing.rows.length));
      panel.setAttribute('data-listed', String(shown.listed.length));
      panel.setAttribute('data-on', String(count));
      var text = t('Supports on') + ': ' + count + ' / ' + shown.listed.length;
      if (shown.dropped > 0) {
        text += ' · ' + t('Surfaces under {area} mm² not listed: {n}').replace('{area}', String(editing.area))
          .replace('{n}', String(shown.dropped));
      }
      zq.show($('supports-count'), text);
      $('supports-size-head').setAttribute('data-t', surfaces ? 'Area (mm²)' : 'Length (mm)');
      zq.show($('supports-size-head'), t(surfaces ? 'Area (mm²)' : 'Length (mm)'));
    }

    // Every request of the editor goes through here: the panel is marked busy while one is out.
    var busy = 0;
    function send(button, what, call, params) {
      var panel = $('supports-panel');
      panel.setAttribute('data-busy', String(++busy));
      return act(button, what, call(params)).then(function (result) {
        panel.setAttribute('data-busy', String(--busy));
        return result;
      }, function (error) {
        panel.setAttribute('data-busy', String(--busy));
        throw error;
      });
    }

    function enable(row, value, box) {
      send(null, 'Switch a support on or off', request('enable'),
           {previewSupport_choosedID: String(row.number), previewSupport_IsEnable: value ? '1' : '0'})
        .then(function () {
          row.enabled = value;
          editing.chosen = row.number;
          showRows();
        }, function () { if (box) box.checked = row.enabled; });
    }
    function show(row, value, box) {
      send(null, 'Show or hide a support', request('show'),
           {previewSupport_choosedID: String(row.number), previewSupport_IsVisiable: value ? '1' : '0'})
        .then(function () {
          row.shown = value;
          showRows();
        }, function () { if (box) box.checked = row.shown; });
    }
    function choose(row) {
      send(null, 'Choose a support', request('choose'), {previewSupport_choosedID: String(row.number)})
        .then(function () {
          editing.chosen = row.number;
          showRows();
        }, ignore);
    }

    // ---- Entering and leaving ----
    function opened(open) {
      editing.open = open;
      $('supports-panel').hidden = !open;
      $('supports-open').disabled = open;
      document.body.setAttribute('data-supports', open ? '1' : '0');
      page.block();
    }
    on('supports-open', function () {
      // The program answers only when one model is selected; with none it would stay silent.
      if (area.get('selected') < 1) return fail('Supports', t('Select one model first'));
      send($('supports-open'), 'Supports', zq.api.async_preview_support, {}).then(function (result) {
        editing.list = 'normal';
        $('supports-list').value = 'normal';
        var view = String((result && result.supportviewdata_state || [''])[0]).split(',');
        var data = String((result && result.supportviewdata_data || [''])[0]).split(',');
        $('supports-mesh').checked = view[0] === '1';
        $('supports-all').checked = view[1] !== '0';
        $('supports-hide-model').checked = false;
        if (data.length === 3) {
          $('supports-layer').value = String(parseInt(data[0], 10) || 0);
          $('supports-angle').value = String(Number(data[1]));
          $('supports-area').value = String(Number(data[2]));
        }
        editing.area = data.length === 3 && Number(data[2]) >= 0 ? Number(data[2]) : 3;
        takeRows(result);
        opened(true);
        note('Supports');
      }, ignore);
    });
    // The six settings the model keeps for slicing; null when one is not acceptable.
    function settings() {
      var angle = zq.check.number($('supports-angle').value, 0, 90);
      if (!checked('supports-angle', angle, 'Overhang angle (°)')) return null;
      var smallest = zq.check.number($('supports-area').value, 0, 1000000);
      if (!checked('supports-area', smallest, 'Smallest area (mm²)')) return null;
      var layer = zq.check.integer($('supports-layer').value, 0, 100);
      if (!checked('supports-layer', layer, 'Support layers')) return null;
      return {previewSupport_IsRenderSTL: flag('supports-mesh'), previewSupport_IsRenderAll: flag('supports-all'),
              previewSupport_IsSurface: list().surface, previewSupport_layer: String(layer),
              previewSupport_angle: String(angle), previewSupport_area: String(smallest)};
    }
    on('supports-keep', function () {
      var params = settings();
      if (!params) return;
      send($('supports-keep'), 'Keep supports', zq.api.async_OK_preview_support, params).then(function () {
        opened(false);
        note('Supports kept for slicing');
      }, ignore);
    });
    on('supports-drop', function () {
      send($('supports-drop'), 'Drop supports', zq.api.async_exit_preview_support, {}).then(function () {
        opened(false);
        editing.rows = [];
        showRows();
        note('Supports dropped');
      }, ignore);
    });

    // ---- The lists and their display ----
    $('supports-list').addEventListener('change', function () {
      var target = $('supports-list').value === 'suspend' ? 'suspend' : 'normal';
      var change = target === 'suspend' ? zq.api.async_change_normal_to_edge : zq.api.async_change_edge_to_normal;
      send(null, 'Supports under', change, {previewSupport_IsRenderSTL: flag('supports-mesh')}).then(function (result) {
        editing.list = target;
        takeRows(result);
      }, function () { $('supports-list').value = editing.list; });
    });
    $('supports-mesh').addEventListener('change', function () {
      var box = $('supports-mesh');
      send(null, 'Show the support structures', zq.api.async_render_support_model_stl,
           {previewSupport_IsRender: flag('supports-mesh'), previewSupport_IsSurface: list().surface})
        .catch(function () { box.checked = !box.checked; });
    });
    $('supports-all').addEventListener('change', function () {
      var box = $('supports-all');
      send(null, 'Show all supports', zq.api.async_render_support_model_all,
           {previewSupport_IsAll: flag('supports-all'), previewSupport_IsSurface: list().surface,
            previewSupport_IsRenderSTL: flag('supports-mesh')})
        .then(function () {
          editing.rows.forEach(function (row) { row.shown = box.checked; });
          showRows();
        }, function () { box.checked = !box.checked; });
    });
    $('supports-hide-model').addEventListener('change', function () {
      var box = $('supports-hide-model');
      send(null, 'Hide the model', zq.api.async_hide_model_for_support, {previewSupport_IsVisiable: flag('supports-hide-model')})
        .catch(function () { box.checked = !box.checked; });
    });

    on('supports-detect', function () {
      var angle = zq.check.number($('supports-angle').value, 0, 90);
      if (!checked('supports-angle', angle, 'Overhang angle (°)')) return;
      var smallest = zq.check.number($('supports-area').value, 0, 1000000);
      if (!checked('supports-area', smallest, 'Smallest area (mm²)')) return;
      var length = zq.check.number($('supports-length').value, 0, 10000);
      if (!checked('supports-length', length, 'Smallest edge length (mm)')) return;
      send($('supports-detect'), 'Detect again', request('angle'),
           {previewSupport_angle: String(angle), previewSupport_area: String(smallest),
            previewSupport_length: String(length), previewSupport_IsRenderSTL: flag('supports-mesh')})
        .then(function (result) {
          editing.area = smallest;
          takeRows(result);
        }, ignore);
    });
    on('supports-filter', function () {
      var smallest = zq.check.number($('supports-area').value, 0, 1000000);
      if (!checked('supports-area', smallest, 'Smallest area (mm²)')) return;
      send($('supports-filter'), 'Filter by area', request('area'), {previewSupport_area: String(smallest)})
        .then(function (result) {
          editing.area = smallest;
          takeRows(result);
        }, ignore);
    });
    on('supports-layer-apply', function () {
      var layer = zq.check.integer($('supports-layer').value, 0, 100);
      if (!checked('supports-layer', layer, 'Support layers')) return;
      // The program takes the layers without an answer; only a refusal comes back.
      request('layer')({previewSupport_layer: String(layer)}).catch(function (error) {
        fail('Support layers', error);
      });
      $('supports-layer').setAttribute('data-sent', String(layer));
    });
    on('supports-sort-apply', function () {
      var choice = $('supports-sort').value;
      var column = choice === 'size' ? (editing.list === 'normal' ? '2' : '4') : SORTS[choice] || '1';
      send($('supports-sort-apply'), 'Sort', request('sort'),
           {previewSupport_IsAZ: $('supports-order').value === '0' ? '0' : '1', previewSupport_SortType: column})
        .then(function (result) {
          var chosen = editing.chosen;
          takeRows(result);
          editing.chosen = chosen;
          showRows();
        }, ignore);
    });

    // A click in the 3D view while editing: the program names the support under the pointer
    // (its number in its list, 0 for none); that support is switched on or off.
    zq.listen('SYNC.getBranchId', function (branch) {
      if (!editing.open) return;
      var number = zq.check.integer(branch, 0, 1000000);
      $('supports-panel').setAttribute('data-picked', String(number === null ? 0 : number));
      var row = number ? findRow(number) : null;
      if (row) enable(row, !row.enabled, null);
    });
    // Slicing starts from the kept supports; the editor closes if the model goes away.
    area.on('models', function (models) {
      if (editing.open && models === 0) opened(false);
    });

    page.covers('supports-panel');
    page.onLanguage(showRows);
    showRows();
    return {};
  });
})();
