// Injected into the main page by the material import window test only (never part of the
// package): links the emulated printer, whose spool is of a material the program does not
// know yet, imports that material's file in the printer sheet's Materials tab, has the same
// file refused the second time, chooses one of the new material's print sets, slices a model
// with it, deletes the new material once the printer holds the first one again, and has a
// broken file refused. Each step is reported through the page title;
// the open panel's answers come in that order (material file, the same again, model, broken).
(function () {
  'use strict';
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click;
  function count(id) { return Number($(id).getAttribute('data-count')); }
  function row(type) { return $('material-list').querySelector('li[data-type="' + type + '"]'); }
  function types() {
    return Array.prototype.map.call($('material-list').querySelectorAll('li[data-type]'), function (item) {
      return item.getAttribute('data-type');
    }).join(',');
  }
  function deletable() {
    return Array.prototype.filter.call($('material-list').querySelectorAll('li[data-type]'), function (item) {
      return item.querySelector('button.delete');
    }).map(function (item) { return item.getAttribute('data-type'); }).join(',');
  }
  function current() { return $('material-current').getAttribute('data-type'); }
  function openMaterials() {
    click('device-open');
    click('tab-materials');
    return until('materials', function () { return count('material-list') > 0 && !$('material-import').disabled; });
  }
  function closeSheet() {
    click('sheet-device-close');
    return until('closed', function () { return !document.body.hasAttribute('data-sheet'); });
  }
  // One import; resolves once the page has told what came in ("<n>" or "refused").
  function importFile(tag) {
    document.body.removeAttribute('data-last-failure');
    click('material-import');
    return until('imported-' + tag, function () {
      return !$('material-import').disabled && $('material-import-state').getAttribute('data-imported');
    }, 30000).then(function () {
      var report = $('material-import-state');
      var failed = document.body.getAttribute('data-last-failure') ? $('message').textContent : '-';
      return step('step:' + tag + ' ' + report.getAttribute('data-imported') + ' ' + report.textContent +
                  ' | types ' + types() + ' | deletable ' + deletable() + ' | message ' + failed);
    });
  }
  function use(type) {
    click(row(type).querySelector('button.use'));
    return until('used-' + type, function () {
      return current() === String(type) && row(type).className === 'current' && count('material-sets') > 0;
    }, 30000);
  }
  function sets() {
    return Array.prototype.map.call($('material-sets').querySelectorAll('li[data-layer]'), function (item) {
      return item.getAttribute('data-layer') + '/' + item.getAttribute('data-quality');
    }).join(',');
  }
  function chooseSet(layer, quality) {
    var selector = 'li[data-layer="' + layer + '"][data-quality="' + quality + '"]';
    click($('material-sets').querySelector(selector + ' button.use'));
    return until('set-chosen', function () {
      var item = $('material-sets').querySelector(selector);
      return item && item.className === 'current';
    }, 30000);
  }
  function slice() {
    click('open');
    return until('opened', drive.models(1), 60000).then(function () {
      document.body.removeAttribute('data-last-failure');
      click('slice');
      return until('sliced', function () {
        if (document.body.getAttribute('data-last-failure')) throw new Error('slice failed');
        return drive.sliced();
      }, 120000);
    }).then(function () { return step('print:imported'); });
  }

  drive.end('import', until('ready', drive.ready).then(function () {
    return drive.link('700');
  }).then(openMaterials).then(function () {
    return step('step:before types ' + types() + ' | current ' + current());
  }).then(function () {
    return importFile('imported');
  }).then(function () {
    return importFile('again');
  }).then(function () {
    // The printer holds a spool of the new material: in use once it is known.
    return until('sets', function () { return current() === '7' && count('material-sets') > 0; }, 30000);
  }).then(function () {
    return step('step:sets ' + sets() + ' | current ' + current());
  }).then(function () {
    return chooseSet('0.25', '1');
  }).then(function () {
    return step('step:chosen ' + $('layer-thick').value + ' ' + $('quality').value);
  }).then(closeSheet).then(slice).then(openMaterials).then(function () {
    // The test puts the first material's spool back in the printer; the tab is shown again
    // now and then until it says so.
    var polls = 0;
    return until('back-to-1', function () {
      polls += 1;
      if (polls % 20 === 0) click('tab-materials');
      return current() === '1' && row(7) && row(7).querySelector('button.delete');
    }, 60000);
  }).then(function () {
    click(row(7).querySelector('button.delete'));
    return until('deleted', function () { return !row(7); }, 30000);
  }).then(function () {
    return step('step:deleted types ' + types() + ' | current ' + current());
  }).then(function () {
    return importFile('broken');
  }).then(closeSheet), function () {
    return ' | types ' + types() + ' | import ' + $('material-import-state').textContent;
  });
})();
