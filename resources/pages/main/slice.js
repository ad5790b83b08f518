// The main page's slice area: print settings, slicing and the layer preview.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, state = page.state, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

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

  // What the program tells the page of the slice.
  zq.listen('SYNC.showPrint', function () {
    state.sliced = true;
    $('slice-progress').hidden = true;
    $('preview').hidden = false;
    document.body.setAttribute('data-sliced', '1');
    note(t('Slice'));
  });
  zq.listen('SYNC.getTimeAndWeight', function (time, material) {
    var seconds = Number(time) || 0;
    var text = t('Print time') + ': ' + Math.floor(seconds / 3600) + ' h ' + Math.floor(seconds % 3600 / 60) +
               ' min · ' + t('Material') + ': ' + (Number(material) || 0) + ' g';
    zq.show($('slice-result'), text);
  });
  zq.listen('SYNC.getPreviewCount', function (count) {
    state.layers = Math.max(0, Number(count) || 0);
    $('layer').max = String(state.layers);
    $('layer').value = String(state.layers);
    zq.show($('layer-count'), String(state.layers));
    zq.show($('layer-number'), String(state.layers));
  });

  page.onStart(function () { readPrintParams().catch(ignore); });
})();
