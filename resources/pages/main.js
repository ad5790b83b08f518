(function () {
  'use strict';
  var status = document.getElementById('status');
  zq.block(0, document.getElementById('bar'));
  zq.block(1, document.getElementById('hint'));
  zq.call('async_get_language', {}, function (result) {
    zq.show(status, 'Language: ' + (result && result.language ? result.language : '?'));
  });
  zq.call('async_web_load_finished', {});

  // Keys typed on the page move the camera or the selected models.
  var names = {ArrowRight: 'Right_Button_Down', ArrowLeft: 'Left_Button_Down', ArrowDown: 'Down_Button_Down',
               ArrowUp: 'Up_Button_Down', Delete: 'Delete_Down', Backspace: 'Delete_Down'};
  document.addEventListener('keydown', function (event) {
    if (!window.Application) return;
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
})();
