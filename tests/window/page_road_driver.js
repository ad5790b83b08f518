// Injected into the main page by the window tests only (never part of the package): clicks
// the page's controls the way a user does and reports each step through the page title,
// which the program's test hook writes to the report ("title step:...", "title probe:...").
// The test puts its choices in front of this script as `var ROAD = {...};`.
(function () {
  'use strict';
  var road = window.ROAD || {};
  var $ = drive.$, pause = drive.pause, step = drive.step, until = drive.until, click = drive.click;
  function attr(id, name) { return $(id).getAttribute(name); }
  var models = drive.models;

  function openBroken() {
    click('open');
    // The program refuses the file: no model arrives; slicing an empty plate is refused and
    // the page shows the handler's failure.
    return pause(1500).then(function () {
      return until('broken-models', models(0), 2000);
    }).then(function () {
      return step('probe:broken');
    }).then(function () {
      click('slice');
      return until('slice-refused', function () { return document.body.getAttribute('data-last-failure') === 'Slice'; });
    }).then(function () {
      return step('step:refused ' + $('message').textContent);
    });
  }

  function openAndSlice() {
    click('open');
    return until('opened', models(1)).then(function () {
      return step('probe:opened');
    }).then(function () {
      $('axis').value = '0';
      $('move-value').value = '10';
      click('move');
      return until('moved', function () { return !$('move').disabled; });
    }).then(function () {
      return step('probe:moved');
    }).then(function () {
      // Not a number: checked on the page, nothing is sent.
      $('move-value').value = '1e400';
      click('move');
      return until('move-checked', function () { return $('move-value').classList.contains('invalid'); });
    }).then(function () {
      return step('probe:unchecked');
    }).then(function () {
      drive.type('move-value', '10');
      click('arrange');
      return until('arranged', function () { return !$('arrange').disabled; });
    }).then(function () {
      return step('probe:arranged');
    }).then(function () {
      // The model on the plate before slicing, as the README shows it.
      return drive.shot('workspace');
    }).then(function () {
      click('slice');
      return until('sliced', drive.sliced, 60000);
    }).then(drive.middleLayer).then(function (k) {
      return step('step:preview ' + k + ' of ' + $('layer-count').textContent);
    }).then(function () {
      return step('probe:preview');
    }).then(function () {
      return drive.shot('sliced');
    });
  }

  // The printer first, as a user does: the slicer then works for it.
  function link() {
    return drive.link(road.printer).then(function () { return step('step:linked'); });
  }

  function print() {
    return Promise.resolve().then(function () {
      click('print');
      return until('print-answered', function () {
        return document.body.getAttribute('data-print-started') === '1' ||
               document.body.getAttribute('data-last-failure') === 'Print';
      }, 60000);
    }).then(function () {
      if (document.body.getAttribute('data-last-failure') === 'Print') {
        return step('step:print-failed ' + $('message').textContent + ' | ' + $('print-detail').textContent);
      }
      return step('step:print-sent ' + $('print-detail').textContent).then(function () {
        if (road.vanish) return null;
        return until('progress', function () { return $('print-progress').getAttribute('data-printing') === '1'; }, 30000)
          .then(function () { return step('step:progress ' + $('print-detail').textContent); })
          .then(function () {
            click('stop');
            return until('stopped', function () {
              return document.body.getAttribute('data-stopped') === '1' ||
                     document.body.getAttribute('data-last-failure') === 'Stop';
            });
          }).then(function () {
            return step(document.body.getAttribute('data-stopped') === '1' ? 'step:stopped' : 'step:stop-failed');
          });
      });
    });
  }

  function usable() {
    // Still usable: a view preset and the preview's exit answer.
    click($('view-panel').querySelector('button.view[data-view="top"]'));
    return pause(200).then(function () {
      click('exit-preview');
      return until('exit-preview', function () { return $('preview').hidden; });
    }).then(function () { return step('step:usable'); });
  }

  drive.end('road', until('ready', drive.ready).then(function () {
    return step('probe:start');
  }).then(function () {
    return road.printer ? link() : null;
  }).then(function () {
    return road.brokenFirst ? openBroken() : null;
  }).then(openAndSlice).then(function () {
    return road.printer ? print() : null;
  }).then(function () {
    return road.printer ? usable() : null;
  }), function () {
    return ' | status ' + $('printer-status').textContent + ' code ' + attr('printer-status', 'data-code') +
           ' detail ' + $('print-detail').textContent;
  });
})();
