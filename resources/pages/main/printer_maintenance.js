// The printer sheet's maintenance, calibration and settings panes: moving the platform and
// the nozzle, filament, heating, the nozzle-height probes and the levelling, the axis
// corrections, the build plate, the nozzle diameter and the SD card: the one place of the
// printer's motion, filament, homing and calibration controls. Each pane holds the printer's
// control access while it is shown (the program takes it on entering and gives it back on
// leaving), so another program cannot move the printer under the user's hands.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, act = page.act, fail = page.fail;
  var ignore = page.ignore, checked = page.checked;
  var el = zq.el;

  zq.page.area('printer_maintenance', ['printers', 'sheets'], function (area) {
    var sheetPane = area.use('sheets').sheetPane;
    function printer() { return area.get('printer'); }

    // ---- Building the panes ----
    function button(id, key) { return el('button', {id: id, type: 'button', t: key}); }
    function field(id, key, value, size) {
      return el('label', {}, [el('span', {t: key}),
                              el('input', {id: id, type: 'text', value: value || '', size: String(size || 6)})]);
    }
    function out(id) { return el('output', {id: id}); }
    function group(key, children) {
      return el('div', {'class': 'maint-group'}, [el('h3', {t: key})].concat(children));
    }
    function row(children) { return el('div', {'class': 'row'}, children); }
    // A pane's controls in one fieldset, switched off while no printer is linked.
    function paneBody(section, id, groups) {
      var none = el('p', {id: id + '-none', 'class': 'hint', t: 'Link a printer first'});
      var body = el('fieldset', {id: id + '-controls', 'class': 'maint-controls'}, groups);
      section.appendChild(none);
      section.appendChild(body);
      return body;
    }
    function show(id, text) { zq.show($(id), String(text)); }
    function number(id, min, max, what) {
      var value = zq.check.number($(id).value, min, max);
      return checked(id, value, what) ? value : null;
    }

    // ---- Control access while a pane is shown ----
    // `enter` returns a promise; `leave` runs once the sheet shows another pane or closes.
    var sessions = {};
    function session(id, enter, leave) { sessions[id] = {enter: enter, leave: leave, open: false}; }
    // Gives back the access of every open pane but `shown`, before another pane takes it: a
    // release after the new request would leave a network printer without it.
    function leaveOthers(shown) {
      Object.keys(sessions).forEach(function (id) {
        var entry = sessions[id];
        if (!entry.open || shown === 'device:' + id) return;
        entry.open = false;
        $('pane-' + id).setAttribute('data-session', 'left');
        entry.leave().catch(ignore);
      });
    }
    function enterPane(id, section) {
      leaveOthers('device:' + id);
      var entry = sessions[id];
      var linked = !!printer();
      $(id + '-none').hidden = linked;
      $(id + '-controls').disabled = !linked;
      section.setAttribute('data-session', linked ? 'entering' : 'none');
      if (!linked || entry.open) {
        if (entry.open) section.setAttribute('data-session', 'open');
        return;
      }
      entry.open = true;
      entry.enter().then(function () {
        section.setAttribute('data-session', 'open');
      }, function (error) {
        // Refused: another program controls the printer; the pane stays for reading.
        section.setAttribute('data-session', 'refused');
        fail('Printer access', error);
      });
    }
    // The sheet closed or another sheet shown.
    new MutationObserver(function () {
      leaveOthers(document.body.getAttribute('data-sheet') || '');
    }).observe(document.body, {attributes: true, attributeFilter: ['data-sheet']});

    // ---- Maintenance ----
    var points = [];
    for (var i = 1; i <= 9; ++i) {
      points.push(el('button', {id: 'plat-point-' + i, type: 'button', 'class': 'plat-point', 'data-pos': String(i),
                                'aria-pressed': i === 5 ? 'true' : 'false', text: String(i)}));
    }
    var maintain = sheetPane('device', 'maintain', 'Maintenance', function (section) {
      enterPane('maintain', section);
      if (printer()) {
        readDiameter();
        readAutoReplace();
      }
    });
    paneBody(maintain, 'maintain', [
      el('p', {'class': 'maint-now'}, [el('span', {t: 'Nozzle height'}), ' ', out('maint-height'), ' mm']),
      group('Platform', [
        el('div', {id: 'plat-points', 'class': 'plat-points', role: 'group'}, points),
        row([field('plat-level', 'Height (mm)', '10'), button('plat-move', 'Move to the point')]),
        row([button('plat-manual', 'Move by hand'), button('plat-manual-stop', 'Stop')])
      ]),
      group('Nozzle', [
        row([field('nozzle-to', 'Height (mm)', '10'), button('nozzle-moveto', 'Move to height')]),
        row([button('nozzle-up', 'One step up'), button('nozzle-down', 'One step down')]),
        row([button('nozzle-hold-up', 'Hold to raise'), button('nozzle-hold-down', 'Hold to lower')])
      ]),
      group('Filament', [
        row([button('filament-load', 'Load filament'), button('filament-unload', 'Unload filament'),
             button('filament-stop', 'Stop')]),
        el('p', {id: 'filament-state', 'class': 'hint'})
      ]),
      group('Printer', [
        row([button('printer-home', 'Home the printer')]),
        // The R7's own platform, door and filament changer; other printers refuse them.
        el('h4', {t: 'R7 printer'}),
        row([button('r7-platform-reset', 'Reset the platform'), button('r7-platform-change', 'Change the platform'),
             button('r7-side-door', 'Open the side door')]),
        el('label', {}, [el('input', {id: 'r7-auto-replace', type: 'checkbox'}), ' ',
                         el('span', {t: 'Replace the filament automatically'})])
      ]),
      group('Heating', [
        row([field('heat-minutes', 'Minutes', '10', 4), button('heat-plate', 'Heat the platform'),
             button('heat-stop', 'Stop heating')]),
        el('p', {id: 'heat-state', 'class': 'hint'})
      ])
    ]);
    session('maintain', zq.api.async_enter_page_maintain, zq.api.async_exit_page_maintain);

    function selectedPoint() {
      var pressed = document.querySelector('#plat-points [aria-pressed="true"]');
      return pressed ? pressed.getAttribute('data-pos') : '5';
    }
    points.forEach(function (point) {
      point.addEventListener('click', function () {
        points.forEach(function (other) { other.setAttribute('aria-pressed', String(other === point)); });
      });
    });
    function showHeight(result, member) {
      if (result && typeof result[member] === 'string') show('maint-height', result[member]);
      return result;
    }
    page.on('plat-move', function () {
      var level = number('plat-level', 0, 1000, 'Move to the point');
      if (level === null) return;
      act($('plat-move'), 'Move to the point',
          zq.api.async_plat_move({pos: selectedPoint(), level: String(level), base: '0'}))
        .then(function (result) { showHeight(result, 'curheight'); }, ignore);
    });
    page.on('plat-manual', function () {
      act($('plat-manual'), 'Move by hand', zq.api.async_plat_move_manual({pos: selectedPoint()}))
        .then(function (result) { showHeight(result, 'curheight'); }, ignore);
    });
    page.on('plat-manual-stop', function () {
      act($('plat-manual-stop'), 'Stop', zq.api.async_plat_move_manual_stop()).catch(ignore);
    });
    page.on('nozzle-moveto', function () {
      var height = number('nozzle-to', 0, 1000, 'Move to height');
      if (height === null) return;
      act($('nozzle-moveto'), 'Move to height', zq.api.async_nozzle_moveto({pos: String(height)}))
        .then(function (result) { showHeight(result, 'pos'); }, ignore);
    });
    function step(id, request, key) {
      page.on(id, function () {
        act($(id), key, request()).then(function (result) { showHeight(result, 'pos'); }, ignore);
      });
    }
    step('nozzle-up', zq.api.async_nozzle_moveup, 'One step up');
    step('nozzle-down', zq.api.async_nozzle_movedown, 'One step down');

    // Held buttons: the move goes on while the button is held; its replies carry the height,
    // its error reply is its end.
    var holding = null;
    function holdStart(id, direction) {
      if (holding || $(id).disabled) return;
      holding = id;
      $(id).setAttribute('data-holding', '1');
      zq.api.async_nozzle_move_start.subscribe({direction: direction}, function (result) {
        showHeight(result, 'curheight');
      }, function () {
        $(id).removeAttribute('data-holding');
      });
    }
    function holdEnd() {
      if (!holding) return;
      var id = holding;
      holding = null;
      act(null, 'Nozzle', zq.api.async_nozzle_move_stop()).then(function (result) {
        showHeight(result, 'curheight');
        $(id).removeAttribute('data-holding');
        $(id).setAttribute('data-held', String(Number($(id).getAttribute('data-held') || 0) + 1));
      }, ignore);
    }
    [['nozzle-hold-up', 'up'], ['nozzle-hold-down', 'down']].forEach(function (entry) {
      var target = $(entry[0]);
      target.addEventListener('pointerdown', function () { holdStart(entry[0], entry[1]); });
      target.addEventListener('keydown', function (event) {
        if ((event.key === ' ' || event.key === 'Enter') && !event.repeat) holdStart(entry[0], entry[1]);
      });
      ['pointerup', 'pointerleave', 'pointercancel', 'keyup', 'blur'].forEach(function (name) {
        target.addEventListener(name, holdEnd);
      });
    });

    // Filament: the printer heats the nozzle to the material's temperature, then runs its own
    // program; the reply comes when it is done or stopped.
    function filament(id, call, key, busyKey) {
      page.on(id, function () {
        show('filament-state', t(busyKey));
        $('filament-state').setAttribute('data-state', 'running');
        act($(id), key, call()).then(function () {
          show('filament-state', t('Done'));
          $('filament-state').setAttribute('data-state', id + ' done');
        }, function () {
          show('filament-state', '');
          $('filament-state').setAttribute('data-state', id + ' failed');
        });
      });
    }
    filament('filament-load', zq.fn.CallFunc_Printer_MaterialExtrude, 'Load filament',
             'Heating the nozzle and loading the filament');
    filament('filament-unload', zq.fn.CallFunc_Printer_MaterialEvacuate, 'Unload filament',
             'Heating the nozzle and unloading the filament');
    page.on('filament-stop', function () {
      act($('filament-stop'), 'Stop', zq.fn.CallFunc_Printer_MaterialStopPuzzle()).catch(ignore);
    });
    // The printer moves its axes to their ends; the reply comes once it is idle again.
    page.on('printer-home', function () {
      act($('printer-home'), 'Home the printer', zq.fn.CallFunc_Printer_InitialPrinter()).then(function () {
        page.note('Done');
      }, ignore);
    });

    [['r7-platform-reset', zq.fn.CallFunc_R7_PrinterControl217, 'Reset the platform'],
     ['r7-platform-change', zq.fn.CallFunc_R7_PrinterControl218, 'Change the platform'],
     ['r7-side-door', zq.fn.CallFunc_R7_PrinterControl219, 'Open the side door']].forEach(function (entry) {
      page.on(entry[0], function () {
        act($(entry[0]), entry[2], entry[1]()).then(function () { page.note('Done'); }, ignore);
      });
    });
    function readAutoReplace() {
      zq.fn.CallFunc_R7_AutoReplace224().then(function (result) {
        $('r7-auto-replace').checked = !!result && result.autoreplace === '1';
      }, ignore);
    }
    $('r7-auto-replace').addEventListener('change', function () {
      var on = $('r7-auto-replace').checked;
      act($('r7-auto-replace'), 'Replace the filament automatically',
          (on ? zq.fn.CallFunc_R7_AutoReplace222 : zq.fn.CallFunc_R7_AutoReplace223)()).catch(function () {
        $('r7-auto-replace').checked = !on;
      });
    });

    page.on('heat-plate', function () {
      var minutes = zq.check.integer($('heat-minutes').value, 0, 600);
      if (!checked('heat-minutes', minutes, 'Heat the platform')) return;
      act($('heat-plate'), 'Heat the platform', zq.api.async_plat_heat({time: String(minutes)})).then(function () {
        show('heat-state', t('The platform is heating'));
        $('heat-state').setAttribute('data-state', 'heating');
      }, ignore);
    });
    page.on('heat-stop', function () {
      act($('heat-stop'), 'Stop heating', zq.api.async_plat_heat_stop()).then(function () {
        show('heat-state', t('Heating stopped'));
        $('heat-state').setAttribute('data-state', 'stopped');
      }, ignore);
    });

    // ---- Calibration ----
    var levelInputs = [];
    for (var k = 1; k <= 9; ++k) {
      levelInputs.push(el('input', {id: 'cal-pos' + k, type: 'text', size: '5', 'aria-label': t('Point') + ' ' + k}));
    }
    var calibrate = sheetPane('device', 'calibrate', 'Calibration', function (section) {
      enterPane('calibrate', section);
      if (printer()) readCalibration();
    });
    paneBody(calibrate, 'calibrate', [
      group('Nozzle height', [
        el('p', {}, [el('span', {t: 'Stored'}), ' ', out('cal-setheight'), ' · ', el('span', {t: 'Now'}), ' ',
                     out('cal-curheight'), ' · ', el('span', {t: 'Highest'}), ' ', out('cal-maxheight')]),
        row([button('cal-nozzle-auto', 'Measure the nozzle height')]),
        row([field('cal-height', 'Nozzle height (mm)', ''), button('cal-height-save', 'Save'),
             button('cal-height-reset', 'Save and reset the compensation')])
      ]),
      group('Platform levelling', [
        el('div', {id: 'cal-levels', 'class': 'plat-points'}, levelInputs),
        row([button('cal-plat-auto', 'Level the platform'), button('cal-levels-save', 'Save the levels')])
      ]),
      el('p', {id: 'cal-step', 'class': 'maint-step', role: 'status'}),
      row([button('cal-loadmodel', 'Load the calibration model')])
    ]);
    session('calibrate', zq.fn.CallFunc_Printer_EnterPageCalibrate, zq.fn.CallFunc_Printer_ExitPageCalibrate);

    function fill(result, pairs) {
      pairs.forEach(function (pair) {
        if (result && typeof result[pair[1]] === 'string') show(pair[0], result[pair[1]]);
      });
    }
    function readLevels() {
      return zq.api.async_plat_read_param().then(function (result) {
        levelInputs.forEach(function (input, index) {
          var value = result && result['pos' + (index + 1)];
          input.value = typeof value === 'string' ? value : '';
        });
        $('cal-levels').setAttribute('data-levels', levelInputs.map(function (input) { return input.value; }).join(' '));
      });
    }
    function readCalibration() {
      act(null, 'Calibration', zq.api.async_get_nozzleheight().then(function (result) {
        fill(result, [['cal-setheight', 'height'], ['cal-curheight', 'curheight'], ['cal-maxheight', 'maxheight']]);
        if (result && typeof result.height === 'string') $('cal-height').value = result.height;
        return readLevels();
      })).catch(ignore);
    }
    // A step that moves the printer: asked first, then the step's words while it runs and its
    // result or its failure after.
    function calibrationStep(id, key, question, running, run) {
      page.on(id, function () {
        page.ask(t(question), [['yes', t('Start'), function () {
          show('cal-step', t(running));
          $('cal-step').setAttribute('data-state', id + ' running');
          act($(id), key, run()).then(function (text) {
            show('cal-step', text);
            $('cal-step').setAttribute('data-state', id + ' done');
          }, function (error) {
            show('cal-step', t(key) + ': ' + zq.reason(error));
            $('cal-step').setAttribute('data-state', id + ' failed');
          });
        }], ['no', t('Cancel')]]);
      });
    }
    function heights(result) {
      fill(result, [['cal-setheight', 'setheight'], ['cal-curheight', 'curheight']]);
      var text = t('Nozzle height') + ': ' + String(result && result.setheight) + ' mm';
      if (result && result.selectbaseplate === '1') text += ' · ' + t('Choose the build plate you use');
      return text;
    }
    calibrationStep('cal-nozzle-auto', 'Measure the nozzle height',
                    'Clear the platform. The platform rises until it touches the nozzle probe.',
                    'Measuring the nozzle height', function () {
                      return zq.api.async_calibrate_nozzle_auto().then(function (result) {
                        if (result && typeof result.setheight === 'string') $('cal-height').value = result.setheight;
                        return heights(result);
                      });
                    });
    calibrationStep('cal-plat-auto', 'Level the platform',
                    'Clear the platform. The nozzle probes nine points of the platform.',
                    'Levelling the platform', function () {
                      return zq.api.async_calibrate_plat_auto().then(function (result) {
                        var text = heights(result);
                        return readLevels().then(function () { return t('Platform levelled') + ' · ' + text; });
                      });
                    });
    // The program tells each point of the nine as the printer reports its touch.
    zq.listen('SYNC.platLevelPoint', function (point, count) {
      if ($('cal-step').getAttribute('data-state') !== 'cal-plat-auto running') return;
      show('cal-step', t('Levelling the platform') + ' · ' +
                       t('point {n} of {count}').replace('{n}', String(point)).replace('{count}', String(count)));
    });
    function saveHeight(id, request) {
      page.on(id, function () {
        var height = number('cal-height', 0, 1000, 'Nozzle height (mm)');
        if (height === null) return;
        act($(id), 'Nozzle height (mm)', request({height: String(height)})).then(readCalibration, ignore);
      });
    }
    saveHeight('cal-height-save', zq.api.async_set_nozzleheight);
    saveHeight('cal-height-reset', zq.api.async_nozzle_setheight_resetcompensation);
    page.on('cal-levels-save', function () {
      var params = {};
      for (var n = 0; n < 9; ++n) {
        var value = zq.check.number(levelInputs[n].value, -20, 20);
        if (!checked(levelInputs[n].id, value, 'Save the levels')) return;
        params['pos' + (n + 1)] = String(value);
      }
      act($('cal-levels-save'), 'Save the levels', zq.api.async_save_platlevel(params)).then(readLevels, ignore);
    });
    page.on('cal-loadmodel', function () {
      act($('cal-loadmodel'), 'Load the calibration model', zq.api.async_calibrate_loadmodel()).catch(ignore);
    });

    // ---- Printer settings ----
    var settings = sheetPane('device', 'printer-setting', 'Printer settings', function (section) {
      enterPane('printer-setting', section);
      if (printer()) readSettings();
    });
    // One axis's set and measured lengths ("xs1" and "xm1").
    function pair(axis) {
      return row([el('b', {text: axis.toUpperCase()}), field(axis + 's1', 'Set value', '100'),
                  field(axis + 'm1', 'Measured', '')]);
    }
    paneBody(settings, 'printer-setting', [
      group('Nozzle diameter', [
        row([el('select', {id: 'nozzle-diameter', 'aria-label': t('Nozzle diameter')}),
             button('nozzle-diameter-set', 'Use this nozzle')])
      ]),
      group('Build plate', [
        row([el('select', {id: 'baseplate', 'aria-label': t('Build plate')}), button('baseplate-set', 'Use this plate')])
      ]),
      group('Squareness', [
        el('p', {'class': 'hint', t: 'Print the calibration model and measure it.'}),
        row([field('vertical-x1', 'Diagonal 1', ''), field('vertical-x2', 'Diagonal 2', '')]),
        row([field('vertical-z', 'Offset', ''), field('vertical-h', 'Height', '')]),
        el('p', {}, ['XY ', out('vertical-xy'), '° · XZ ', out('vertical-xz'), '°']),
        row([button('vertical-calc', 'Calculate'), button('vertical-save', 'Save'), button('vertical-reset', 'Reset')])
      ]),
      group('Axis scale', [
        pair('x'), pair('y'), pair('z'),
        el('p', {}, [out('scale-x'), ' · ', out('scale-y'), ' · ', out('scale-z')]),
        row([button('scale-calc', 'Calculate'), button('scale-save', 'Save'), button('scale-reset', 'Reset')])
      ]),
      group('SD card', [row([button('sd-clear', 'Clear the SD card')])])
    ]);
    session('printer-setting', zq.api.async_enter_page_printer_setting, zq.api.async_exit_page_printer_setting);

    function options(select, entries) {
      while (select.firstChild) select.removeChild(select.firstChild);
      entries.forEach(function (entry) { select.appendChild(el('option', {value: entry[0], text: entry[1]})); });
    }
    // "0.4|0.4|0.6": the nozzle's diameter, then the ones the material's print sets offer.
    function readDiameter() {
      return zq.api.async_nozzle_get_diameter().then(function (result) {
        var parts = String(result && result.diameter || '').split('|').filter(function (p) { return p !== ''; });
        var offered = [];
        parts.forEach(function (p) { if (offered.indexOf(p) < 0) offered.push(p); });
        options($('nozzle-diameter'), offered.map(function (d) { return [d, d + ' mm']; }));
        if (parts.length) $('nozzle-diameter').value = parts[0];
      }).catch(ignore);
    }
    function readPlates() {
      return zq.api.async_calibrate_get_baseplate().then(function (result) {
        var list = result && Array.isArray(result.all) ? result.all : [];
        options($('baseplate'), list.map(function (plate, index) {
          var id = plate && plate.index !== undefined ? String(plate.index) : String(index + 1);
          return [id, zq.decodeText(String(plate && plate.name || id))];
        }));
        if (result && result.plate_index !== undefined) $('baseplate').value = String(result.plate_index);
      }).catch(ignore);
    }
    function readCorrections() {
      return Promise.all([
        zq.api.async_calibrate_vertical_get().then(function (result) {
          fill(result, [['vertical-xy', 'xy'], ['vertical-xz', 'xz']]);
        }),
        zq.api.async_calibrate_vertical_getxyz().then(function (result) {
          fill(result, [['scale-x', 'x'], ['scale-y', 'y'], ['scale-z', 'z']]);
        })
      ]).catch(ignore);
    }
    function readSettings() {
      readDiameter();
      readPlates();
      readCorrections();
    }
    page.on('nozzle-diameter-set', function () {
      var diameter = zq.check.number($('nozzle-diameter').value, 0.05, 2);
      if (!checked('nozzle-diameter', diameter, 'Use this nozzle')) return;
      // An older printer forgets its stored jobs when the nozzle changes.
      page.ask(t('Change the nozzle diameter? An older printer forgets the jobs it keeps.'), [['yes', t('Change'), function () {
        act($('nozzle-diameter-set'), 'Use this nozzle',
            zq.api.async_nozzle_set_diameter({diameter: String(diameter)})).then(readDiameter, ignore);
      }], ['no', t('Cancel')]]);
    });
    page.on('baseplate-set', function () {
      act($('baseplate-set'), 'Use this plate', zq.api.async_calibrate_set_baseplate({plate: $('baseplate').value}))
        .then(readPlates, ignore);
    });
    function lengths(keys, ids, what) {
      var params = {};
      for (var n = 0; n < keys.length; ++n) {
        var value = zq.check.number($(ids[n]).value, -10000, 10000);
        if (!checked(ids[n], value, what)) return null;
        params[keys[n]] = String(value);
      }
      return params;
    }
    var verticalIds = ['vertical-x1', 'vertical-x2', 'vertical-z', 'vertical-h'];
    page.on('vertical-calc', function () {
      var p = lengths(['x1', 'x2', 'z', 'h'], verticalIds, 'Squareness');
      if (!p) return;
      act($('vertical-calc'), 'Squareness', Promise.all([
        zq.api.async_cal_vertical_xy({x1: p.x1, x2: p.x2}),
        zq.api.async_cal_vertical_xz({z: p.z, h: p.h})
      ])).then(function (results) {
        fill(results[0], [['vertical-xy', 'xy']]);
        fill(results[1], [['vertical-xz', 'xz']]);
      }, ignore);
    });
    page.on('vertical-save', function () {
      var p = lengths(['x1', 'x2', 'z', 'h'], verticalIds, 'Squareness');
      if (p) act($('vertical-save'), 'Squareness', zq.api.async_calibrate_vertical_set(p)).then(readCorrections, ignore);
    });
    page.on('vertical-reset', function () {
      act($('vertical-reset'), 'Squareness', zq.fn.CallFunc_Printer_CalibrateVerticalReset()).then(readCorrections, ignore);
    });
    var scaleKeys = ['xs1', 'xm1', 'ys1', 'ym1', 'zs1', 'zm1'];
    page.on('scale-calc', function () {
      var p = lengths(scaleKeys, scaleKeys, 'Axis scale');
      if (!p) return;
      act($('scale-calc'), 'Axis scale', zq.api.async_cal_vertical_xyz(p)).then(function (result) {
        fill(result, [['scale-x', 'x'], ['scale-y', 'y'], ['scale-z', 'z']]);
      }, ignore);
    });
    page.on('scale-save', function () {
      var p = lengths(scaleKeys, scaleKeys, 'Axis scale');
      if (p) act($('scale-save'), 'Axis scale', zq.api.async_calibrate_vertical_setxyz(p)).then(readCorrections, ignore);
    });
    page.on('scale-reset', function () {
      act($('scale-reset'), 'Axis scale', zq.api.async_calibrate_vertical_resetxyz()).then(readCorrections, ignore);
    });
    // The program asks "Clear SD?" itself and tells how it went.
    page.on('sd-clear', function () {
      act($('sd-clear'), 'Clear the SD card', zq.fn.CallFunc_System_ClearSD()).catch(ignore);
    });

    // The program's own notes of these pages ("Delete all printjob slot" after a change that
    // makes an older printer forget its stored jobs).
    zq.listen('SYNC.promptMessageCustom', function (text) {
      page.toast(String(text), '', t('Printer'));
      document.body.setAttribute('data-printer-note', String(text));
    });
  });
})();
