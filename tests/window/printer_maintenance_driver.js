// Injected into the main page by the printer maintenance window tests only (never part of the
// package): links the emulated printer, opens the printer sheet's maintenance or calibration
// pane and works its controls as a user does, reporting each step through the page title.
// The test puts its choices in front of this script as `var ROAD = {...};`:
// {printer: "<serial>", kind: "maintain" | "calibrate", drops: n (calibrate: the printer goes
// away during the first n of the probe and the levelling; the road links again after each),
// dropIn: "probe" | "level" (calibrate: only that step loses the printer)}.
(function () {
  'use strict';
  var road = window.ROAD || {};
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click, type = drive.type;
  var LONG = Infinity;  // the test's own wait decides
  function text(id) { return $(id).textContent; }
  function stateOf(id) { return $(id).getAttribute('data-state') || ''; }

  function openPane(id) {
    if (!document.body.getAttribute('data-sheet')) click('device-open');
    click('tab-' + id);
    return until(id + '-open', function () { return $('pane-' + id).getAttribute('data-session') === 'open'; });
  }
  // Runs a control and waits until it can be used again (its request answered).
  function run(id) {
    click(id);
    return until(id + '-answered', function () { return !$(id).disabled; }, LONG);
  }

  // Held until the shown height moves, then let go. A move that finds the printer busy (the
  // status poll holding it) does not start: let go and press again, as a user would.
  function hold(id, tries) {
    var before = text('maint-height');
    var held = Number($(id).getAttribute('data-held') || 0);
    $(id).dispatchEvent(new PointerEvent('pointerdown', {bubbles: true}));
    var moved = until('raising', function () { return text('maint-height') !== before; }, 5000);
    function letGo(result) {
      $(id).dispatchEvent(new PointerEvent('pointerup', {bubbles: true}));
      return until('held', function () { return Number($(id).getAttribute('data-held') || 0) > held; })
        .then(function () { return result; });
    }
    return moved.then(function () { return letGo(true); }, function () { return letGo(false); }).then(function (ok) {
      if (ok) return null;
      if (tries <= 1) throw new Error('raising');
      return hold(id, tries - 1);
    });
  }

  function maintain() {
    return openPane('maintain').then(function () {
      return step('step:open');
    }).then(function () {
      click('plat-point-1');
      type('plat-level', '30');
      return run('plat-move');
    }).then(function () {
      return step('step:plat ' + text('maint-height'));
    }).then(function () {
      type('nozzle-to', '50');
      return run('nozzle-moveto');
    }).then(function () {
      return step('step:nozzle-to ' + text('maint-height'));
    }).then(function () {
      return run('nozzle-up');
    }).then(function () {
      return step('step:nozzle-up ' + text('maint-height'));
    }).then(function () {
      return hold('nozzle-hold-up', 5);
    }).then(function () {
      return step('step:held ' + text('maint-height'));
    }).then(function () {
      // Load and unload with the real pointer, as a person presses them.
      return drive.press('filament-load');
    }).then(function () {
      return until('loaded', function () { return /^filament-load (done|failed)$/.test(stateOf('filament-state')); }, LONG);
    }).then(function () {
      return step('step:' + stateOf('filament-state') + ' ' + text('filament-state'));
    }).then(function () {
      return drive.press('filament-unload');
    }).then(function () {
      return until('unloaded', function () { return /^filament-unload (done|failed)$/.test(stateOf('filament-state')); }, LONG);
    }).then(function () {
      return step('step:' + stateOf('filament-state'));
    }).then(function () {
      type('heat-minutes', '5');
      return run('heat-plate');
    }).then(function () {
      return step('step:heat ' + stateOf('heat-state') + ' ' + text('heat-state'));
    }).then(function () {
      return run('heat-stop');
    }).then(function () {
      return step('step:heat ' + stateOf('heat-state') + ' ' + text('heat-state'));
    }).then(function () {
      click('sheet-device-close');
      return until('left', function () { return $('pane-maintain').getAttribute('data-session') === 'left'; });
    }).then(function () {
      return step('step:left');
    });
  }

  // A calibration step: asked, confirmed, then its result or its failure in words.
  function calibration(id) {
    click(id);
    return until(id + '-asked', function () { return !$('notice').hidden; }).then(function () {
      click(document.querySelector('#notice-buttons button[data-answer="yes"]'));
      return until(id + '-ended', function () { return /(done|failed)$/.test(stateOf('cal-step')); }, LONG);
    }).then(function () {
      return step('step:' + stateOf('cal-step') + ' | ' + text('cal-step'));
    });
  }
  // After a failed step the printer is linked again and the pane opened again.
  function again(after) {
    if (!road.drops || (road.dropIn && road.dropIn !== after)) return Promise.resolve();
    road.drops -= 1;
    click('sheet-device-close');
    $('cal-levels').removeAttribute('data-levels');
    return drive.link(road.printer).then(function () { return openPane('calibrate'); }).then(function () {
      return until('levels read', function () { return $('cal-levels').hasAttribute('data-levels'); });
    }).then(function () {
      return step('step:linked again');
    });
  }
  function calibrate() {
    return openPane('calibrate').then(function () {
      return until('heights', function () { return text('cal-setheight') !== ''; });
    }).then(function () {
      return step('step:open ' + text('cal-setheight'));
    }).then(function () {
      return calibration('cal-nozzle-auto');
    }).then(function () {
      return step('step:height ' + text('cal-setheight') + ' ' + $('cal-height').value);
    }).then(function () {
      return again('probe');
    }).then(function () {
      return calibration('cal-plat-auto');
    }).then(function () {
      return step('step:levels ' + $('cal-levels').getAttribute('data-levels'));
    }).then(function () {
      return again('level');
    }).then(function () {
      // Usable after all: the levels are read from the printer once more.
      return run('cal-levels-save');
    }).then(function () {
      return step('step:usable ' + $('cal-levels').getAttribute('data-levels'));
    });
  }

  drive.end('road', until('ready', drive.ready).then(function () { return drive.link(road.printer); }).then(function () {
    return step('step:linked');
  }).then(road.kind === 'calibrate' ? calibrate : maintain), function () {
    return ' | ' + (document.body.getAttribute('data-last-reason') || '');
  });
})();
