// Injected into the main page by the slice and preview window test only: Slice on an empty
// plate, then open a cube and slice it again and again with another layer thickness, quality
// and fill, preview a layer, save the task file and leave the preview. Each step is reported
// through the page title ("step:...", and "probe:..." / "print:..." for the program's state).
(function () {
  'use strict';
  var $ = drive.$, pause = drive.pause, step = drive.step, until = drive.until, click = drive.click;
  var choose = drive.choose;
  function failed() { return document.body.getAttribute('data-last-failure'); }

  function refuseEmpty() {
    click('slice');
    return until('empty-refused', function () { return failed() === 'Slice'; }).then(function () {
      return step('step:refused ' + $('message').textContent);
    });
  }
  function open() {
    click('open');
    return until('opened', function () {
      return zq.page.state.models === 1 || $('model-info').getAttribute('data-count') === '1';
    }, 60000).then(function () { return step('probe:opened'); });
  }
  // One slicing with the settings as they are; reports the page's time and material.
  function slice(tag) {
    document.body.removeAttribute('data-last-failure');
    click('slice');
    return until('sliced-' + tag, function () {
      if (failed()) throw new Error('slice failed');
      return document.body.getAttribute('data-sliced') === '1' && $('slice-result').hasAttribute('data-time');
    }, 120000).then(function () {
      return step('step:time ' + tag + ' ' + $('slice-result').getAttribute('data-time') + ' ' +
                  $('slice-result').getAttribute('data-material') + ' | ' + $('slice-result').textContent);
    }).then(function () { return step('print:' + tag); });
  }
  function preview() {
    var k = 0;
    return drive.middleLayer()
      .then(function (layer) {
        k = layer;
        return step('probe:preview');
      }).then(function () {
        var entries = Array.prototype.map.call(document.querySelectorAll('#legend li'), function (item) {
          var shown = item.offsetParent !== null && item.querySelector('span').textContent !== '';
          return (shown ? '1' : '0') + '/' + item.getAttribute('data-rgb') + '/' + item.getAttribute('data-kinds');
        });
        return step('step:legend ' + k + ' ' + entries.join(';'));
      }).then(function () {
        // A picture of the preview for the report; the page stays as it is meanwhile.
        document.title = 'shot:preview';
        return pause(2500);
      });
  }
  function save() {
    click('save-task');
    return until('saved', function () { return $('save-task').hasAttribute('data-saved') || failed(); })
      .then(function () {
        return step('step:saved ' + $('save-task').getAttribute('data-saved') + ' ' + $('status').textContent);
      });
  }
  function exit() {
    click('exit-preview');
    return until('exited', function () { return $('preview').hidden; }).then(function () {
      return step('probe:exited');
    });
  }

  drive.end('road', until('ready', function () {
    return drive.ready() && document.body.getAttribute('data-print-params') === '1';
  }, 60000).then(function () {
    return step('probe:start');
  }).then(refuseEmpty).then(open).then(function () {
    choose('layer-thick', '0.2');
    choose('quality', '0');
    choose('fill', '4');
    return slice('base');
  }).then(function () {
    choose('layer-thick', '0.3');
    return slice('layer');
  }).then(function () {
    choose('quality', '1');
    return slice('quality');
  }).then(function () {
    choose('fill', '6');
    choose('nSupportAngle', '45');
    return slice('fill');
  }).then(preview).then(save).then(exit));
})();
