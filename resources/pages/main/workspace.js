// The main page's frame, loaded after its areas: the program's calls that no area needs, the
// keys typed on the page and the start.
(function () {
  'use strict';
  var page = zq.page, $ = page.$, ignore = page.ignore;

  function loading(shown) { return function () { $('popup').hidden = !shown; }; }
  zq.listen('SYNC.showLoading', loading(true));
  zq.listen('SYNC.hideLoading', loading(false));
  zq.listen('Popup.loading', loading(true));
  zq.listen('Popup.Close', loading(false));
  zq.listen('SYNC.lockAll', function (flag) { document.body.classList.toggle('locked', flag === '1'); });
  // Calls the program makes that this page has nothing to show for.
  ['SYNC.closeLeftButton', 'SYNC.axisLightOn', 'SYNC.axisLightOff', 'SYNC.updateTaskList', 'SYNC.Login',
   'SYNC.webToModel', 'SYNC.gotoZQ', 'SYNC.getBranchId', 'Popup.getScaleValue', 'Popup.getBaseType',
   'Color.change', 'UpDialog.setting'].forEach(function (name) { zq.listen(name, ignore); });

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
  page.covers('bar');
  page.covers('hint');
  page.block();
  zq.request('async_get_language', {}).then(function (result) {
    var code = result && result.language ? result.language : 'en';
    $('language').value = code;
    return zq.useLanguage(code);
  }, function () { return zq.useLanguage('en'); }).then(function () {
    page.block();
    page.languageChanged();
    return page.ready();
  }).then(function () {
    return zq.request('async_web_load_finished', {});
  }).then(function () {
    document.body.setAttribute('data-ready', '1');
  }, ignore);
  page.start();
})();
