// The main page's models area: the model list, the transform by values and the view.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, state = page.state, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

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

  // What the program tells the page of its models.
  zq.listen('SYNC.model', function (hasModels, selected, count, selectedCount) {
    state.models = Number(count) || 0;
    state.selected = Number(selectedCount) || 0;
    showModels();
  });
  zq.listen('SYNC.canReturnBackAStep', function (flag) { $('undo').disabled = flag !== '1'; });
  zq.listen('SYNC.inputPouVal', function (text) { zq.show($('model-detail'), text); });
  // "label|value|label|value..." of the selected model.
  zq.listen('Popup.showModelInfo', function (info) {
    var parts = String(info).split('|');
    var lines = [];
    for (var i = 0; i + 1 < parts.length; i += 2) lines.push(parts[i] + parts[i + 1]);
    zq.show($('model-detail'), lines.join(' · '));
  });
  zq.listen('Popup.hideModelPou', function () { zq.show($('model-detail'), ''); });

  page.covers('tools');
  page.onLanguage(showModels);
  showModels();
})();
