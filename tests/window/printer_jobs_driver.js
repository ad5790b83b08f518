// Injected into the main page by the printer jobs window test only (never part of the
// package): links the emulated printer, opens the printer sheet's job list, reprints and
// deletes a job, refuses a copy count out of range, reads the material list, has a firmware
// file refused over the network link, and reports each
// step through the page title. The test puts its choices in front as `var ROAD = {...};`.
(function () {
  'use strict';
  var road = window.ROAD || {};
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click;
  function row(id) { return $('job-list').querySelector('li[data-job="' + id + '"]'); }
  function count(id) { return Number($(id).getAttribute('data-count')); }

  function link() {
    return drive.link(road.printer).then(function () { return step('step:linked'); });
  }

  function jobs() {
    click('device-open');
    click('tab-jobs');
    return until('job-listed', function () { return row(road.job) && count('job-list') === 1; }, 30000).then(function () {
      return step('step:listed ' + row(road.job).querySelector('.name').textContent);
    }).then(function () {
      // What the material offers at 0.2 mm layers.
      drive.type('job-layer', '0.2');
      click('job-options');
      return until('options', function () { return $('job-loopwidth').textContent && !$('job-options').disabled; });
    }).then(function () {
      return step('step:options ' + $('job-loopwidth').textContent + ' | ' + $('job-qualities').textContent);
    }).then(function () {
      drive.type('job-copies', String(road.copies));
      var reprint = row(road.job).querySelector('button.reprint');
      click(reprint);
      return until('reprinted', function () { return reprint.getAttribute('data-done') === '1' && count('job-list') === 2; }, 30000);
    }).then(function () {
      return step('step:reprinted ' + count('job-list'));
    }).then(function () {
      // Out of range: marked on the page, nothing is sent.
      drive.type('job-copies', '0');
      click(row(road.job).querySelector('button.reprint'));
      return until('copies-checked', function () { return $('job-copies').classList.contains('invalid'); });
    }).then(function () {
      return step('step:refused ' + document.body.getAttribute('data-last-reason'));
    }).then(function () {
      click(row(road.job).querySelector('button.delete'));
      return until('deleted', function () { return !row(road.job) && count('job-list') === 1; }, 30000);
    }).then(function () {
      var left = $('job-list').querySelector('li[data-job]');
      return step('step:deleted left ' + left.getAttribute('data-job') + ' ' + left.querySelector('.copies').textContent);
    });
  }

  // The printer refuses control access: the reprint fails on the page, in words.
  function refusedReprint() {
    click('device-open');
    click('tab-jobs');
    return until('job-listed', function () { return row(road.job); }, 30000).then(function () {
      click(row(road.job).querySelector('button.reprint'));
      return until('reprint-failed', function () { return document.body.getAttribute('data-last-failure') === 'Reprint'; }, 60000);
    }).then(function () {
      return step('step:reprint-failed ' + $('message').textContent + ' | jobs ' + count('job-list'));
    });
  }

  // A firmware file over the network link: the program refuses it, the page says why.
  function firmware() {
    click('device-open');
    click('tab-printer-files');
    click('printer-file');
    return until('firmware-answered', function () {
      return document.body.getAttribute('data-last-failure') === 'Printer files' ||
             $('printer-file-state').getAttribute('data-done') === '1';
    }, 60000).then(function () {
      return step('step:firmware ' + ($('printer-file-state').getAttribute('data-done') === '1' ? 'done' : $('message').textContent));
    });
  }

  function materials() {
    click('tab-materials');
    return until('materials', function () { return count('material-list') > 0; }, 30000).then(function () {
      var names = Array.prototype.map.call($('material-list').querySelectorAll('li .name'), function (name) {
        return name.textContent;
      });
      return step('step:materials ' + names.join(' | ') + ' current ' + $('material-current').getAttribute('data-type'));
    });
  }

  function usable() {
    click('sheet-device-close');
    return until('closed', function () { return !document.body.hasAttribute('data-sheet'); }).then(function () {
      click($('view-panel').querySelector('button.view[data-view="top"]'));
      return step('step:usable');
    });
  }

  drive.end('jobs', until('ready', drive.ready).then(link).then(function () {
    if (road.firmware) return firmware();
    return road.refused ? refusedReprint() : jobs().then(materials);
  }).then(usable), function () {
    return ' | jobs ' + $('job-list').getAttribute('data-count') + ' updates ' + $('job-list').getAttribute('data-updates');
  });
})();
