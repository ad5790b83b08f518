// Injected into the main page by the USB printer window test only (never part of the
// package): links the emulated printer over USB from the printer panel, runs a firmware
// file from the printer files tab, records every progress value the page shows, and reports
// each step through the page title. With `ROAD.relink` it then unlinks, searches again and
// links anew. The test puts its choices in front as `var ROAD = {...};`.
(function () {
  'use strict';
  var road = window.ROAD || {};
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click;
  var seen = [];

  // The program's next status reply: its poll only answers while no link or search holds the
  // printer.
  function nextStatus() {
    var answered = false;
    document.addEventListener('zq-status', function () { answered = true; }, {once: true});
    return until('status', function () { return answered; }, 30000);
  }

  // Searches the USB printers and links the test's one from the list that search gave; a link
  // refused while the program is still busy with the printer (its own link of a printer just
  // plugged in) is tried again, as a person would, once the program answers its status again.
  function linkUsb(tries) {
    tries = tries === undefined ? 5 : tries;
    document.body.removeAttribute('data-last-failure');
    click('search-usb');
    return until('listed', drive.listed(road.printer), 30000).then(function (button) {
      click(button);
      return until('linked', function () {
        return $('current-printer').getAttribute('data-psn') === road.printer ||
               document.body.getAttribute('data-last-failure') === 'Link';
      }, 30000);
    }).then(function () {
      if ($('current-printer').getAttribute('data-psn') === road.printer) return null;
      if (tries <= 1) throw new Error('linked');
      return nextStatus().then(function () { return linkUsb(tries - 1); });
    });
  }

  function update() {
    click('device-open');
    click('tab-printer-files');
    // Every value the bar takes, as a person watching it would see them.
    new MutationObserver(function () {
      var bar = $('rom-progress');
      var value = String(bar.value) + (bar.getAttribute('data-stage') === 'running' ? '' : ':' + bar.getAttribute('data-stage'));
      if (seen[seen.length - 1] !== value) seen.push(value);
    }).observe($('rom-progress-text'), {childList: true, characterData: true, subtree: true});
    click('printer-file');
    return until('updated', function () {
      var stage = $('rom-progress').getAttribute('data-stage');
      return stage === 'done' || stage === 'failed' || document.body.getAttribute('data-last-failure') === 'Printer files';
    }, 120000).then(function () {
      if (!$('rom-progress').hasAttribute('data-stage')) throw new Error('refused');
      return until('answered', function () {
        return !$('printer-file').disabled;
      }, 30000);
    }).then(function () {
      return step('step:progress ' + seen.join(' '));
    }).then(function () {
      return step('step:words ' + $('rom-progress-text').textContent);
    });
  }

  function relink() {
    click('sheet-device-close');
    return until('closed', function () { return !document.body.hasAttribute('data-sheet'); }).then(function () {
      if (!$('unlink').disabled) click('unlink');
      // An unlink of a printer that is gone may fail; the search below links it anew either way.
      return until('unlinked', function () {
        return !$('current-printer').hasAttribute('data-psn') || document.body.getAttribute('data-last-failure') === 'Unlink';
      }, 30000);
    }).then(function () { return linkUsb(); }).then(function () {
      return step('step:relinked');
    });
  }

  function usable() {
    if (document.body.hasAttribute('data-sheet')) click('sheet-device-close');
    return until('closed', function () { return !document.body.hasAttribute('data-sheet'); }).then(function () {
      click($('view-panel').querySelector('button.view[data-view="top"]'));
      return step('step:usable');
    });
  }

  // What a person reads of the linked printer: its status, the information tab, and Load
  // filament on the maintenance tab with its outcome in words.
  function look() {
    return nextStatus().then(function () {
      return until('status shown', function () { return $('printer-status').hasAttribute('data-code'); });
    }).then(function () {
      return step('step:status ' + $('printer-status').textContent);
    }).then(function () {
      click('device-open');
      click('tab-printer-info');
      return until('information', function () { return $('pane-printer-info').getAttribute('data-read') === '1'; });
    }).then(function () {
      return step('step:info ' + ['info-model', 'info-height', 'info-module'].map(function (id) {
        return $(id).textContent;
      }).join('|'));
    }).then(function () {
      click('tab-maintain');
      document.body.removeAttribute('data-last-reason');
      click('filament-load');
      return until('filament', function () {
        return / (done|failed)$/.test($('filament-state').getAttribute('data-state') || '');
      }, 60000);
    }).then(function () {
      return step('step:filament ' + $('filament-state').getAttribute('data-state') + '|' +
                  (document.body.getAttribute('data-last-reason') || ''));
    });
  }

  drive.end('usb', until('ready', drive.ready).then(function () { return linkUsb(); }).then(function () {
    return step('step:linked');
  }).then(function () {
    return road.look ? look() : update();
  }).then(function () {
    return road.relink ? relink() : null;
  }).then(usable), function () {
    return ' | progress ' + seen.join(' ');
  });
})();
