// Injected into the main page by the supports window test only (never part of the package):
// opens the support editor on the model the program was started with, works through it the
// way a user does and reports each step through the page title. "supports:<tag>" makes the
// program report the selected model's supports; "support:click <n>" has it click support n
// in the 3D view.
(function () {
  'use strict';
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click;
  function panel(name) { return $('supports-panel').getAttribute(name); }
  function idle() { return panel('data-busy') === '0'; }
  function row(n) { return document.querySelector('#supports-rows tr[data-number="' + n + '"]'); }
  function rows() {
    return Array.prototype.map.call(document.querySelectorAll('#supports-rows tr'), function (tr) {
      return tr.getAttribute('data-number') + ':' + tr.children[1].textContent + ':' +
             tr.getAttribute('data-enabled') + tr.getAttribute('data-shown');
    }).join(' ');
  }
  function tick(id, value) {
    var box = $(id);
    if (box.checked !== value) click(box);
    return until(id, idle);
  }
  function probe(tag) { return step('supports:' + tag); }
  // The number of the surface support of about `area` mm² (0 when there is none).
  function sized(area) {
    var found = 0;
    Array.prototype.forEach.call(document.querySelectorAll('#supports-rows tr'), function (tr) {
      if (Math.abs(Number(tr.children[1].textContent) - area) < 1) found = Number(tr.getAttribute('data-number'));
    });
    return found;
  }
  function enabled(n, value) { return function () { return idle() && row(n).getAttribute('data-enabled') === value; }; }

  function ready() {
    return until('ready', drive.ready, 60000);
  }
  // Loaded and selected: the program selects a model it has just loaded, and refuses the
  // support editor until then.
  function models(n) {
    return until('models', function () {
      return drive.models(n)() && $('model-info').getAttribute('data-selected') === String(n);
    }, 60000);
  }
  function enter() {
    click('supports-open');
    return until('entered', function () { return !$('supports-panel').hidden && idle(); }, 60000);
  }
  function showList(name) {
    drive.choose('supports-list', name);
    return until('list ' + name, function () { return idle() && panel('data-list') === name; });
  }
  function order() {
    return Array.prototype.map.call(document.querySelectorAll('#supports-rows tr'), function (tr) {
      return tr.children[1].textContent;
    }).join(' ');
  }

  // The other controls: refused with no model, then the list switch, sorting, showing, the
  // support layers, and dropping the supports.
  function others() {
    return ready().then(function () {
      click('supports-open');
      return until('refused', function () { return document.body.getAttribute('data-last-failure') === 'Supports'; });
    }).then(function () {
      return step('step:no-model ' + $('message').textContent + ' | ' + $('supports-panel').hidden);
    }).then(function () {
      click('open');
      return models(1);
    }).then(enter).then(function () {
      return probe('entered');
    }).then(function () {
      $('supports-sort').value = 'size';
      $('supports-order').value = '0';
      click('supports-sort-apply');
      return until('sorted', idle);
    }).then(function () {
      return step('step:sorted ' + order());
    }).then(function () {
      return showList('suspend');
    }).then(function () {
      return step('step:edges ' + panel('data-count') + ' ' + $('supports-size-head').textContent);
    }).then(function () {
      return showList('normal');
    }).then(function () {
      return step('step:surfaces ' + panel('data-count'));
    }).then(function () {
      return tick('supports-all', false);
    }).then(function () {
      return probe('none-shown');
    }).then(function () {
      return tick('supports-all', true);
    }).then(function () {
      // One support hidden from its row.
      click(row(sized(90)).querySelector('input.supports-shown'));
      return until('row-hidden', function () { return idle() && row(sized(90)).getAttribute('data-shown') === '0'; });
    }).then(function () {
      return probe('one-hidden');
    }).then(function () {
      $('supports-layer').value = 'x';
      click('supports-layer-apply');
      return until('layer-checked', function () { return $('supports-layer').classList.contains('invalid'); });
    }).then(function () {
      $('supports-layer').value = '5';
      click('supports-layer-apply');
      // No answer comes for the layers: the answer to a request sent after them says they
      // were handled.
      click(row(sized(50)));
      return until('chosen', function () { return idle() && row(sized(50)).className === 'chosen'; });
    }).then(function () {
      return probe('layers');
    }).then(function () {
      click('supports-drop');
      return until('dropped', function () { return $('supports-panel').hidden && idle(); });
    }).then(function () {
      return probe('dropped');
    });
  }

  var wide = 0, narrow = 0;
  function road() {
    return ready().then(function () {
      return models(1);
    }).then(function () {
      return step('step:start');
    }).then(function () {
      return probe('before');
    }).then(enter).then(function () {
      return step('step:entered ' + rows());
    }).then(function () {
      return probe('entered');
    }).then(function () {
      wide = sized(90);
      narrow = sized(50);
      if (!wide || !narrow) throw new Error('ledges');
      // Filtering by an area between the two ledges': both hang in the air, neither goes off.
      $('supports-area').value = '70';
      click('supports-filter');
      return until('filtered', idle);
    }).then(function () {
      return step('step:filtered ' + rows());
    }).then(function () {
      return probe('filtered');
    }).then(function () {
      $('supports-area').value = '3';
      click('supports-filter');
      return until('unfiltered', function () { return idle() && panel('data-on') === panel('data-count'); });
    }).then(function () {
      // Not a number: checked on the page, nothing is sent.
      $('supports-angle').value = '1e400';
      click('supports-detect');
      return until('angle-checked', function () { return $('supports-angle').classList.contains('invalid'); });
    }).then(function () {
      return step('step:refused ' + $('message').textContent);
    }).then(function () {
      drive.type('supports-angle', '40');
      click('supports-detect');
      return until('detected', function () { return idle() && sized(90) && sized(50); });
    }).then(function () {
      wide = sized(90);
      narrow = sized(50);
    }).then(function () {
      return step('step:detected ' + rows());
    }).then(function () {
      // By hand in the 3D view: the narrow ledge's support off, on again, and off for good.
      return step('support:click ' + narrow);
    }).then(function () {
      return until('removed', enabled(narrow, '0'));
    }).then(function () {
      return step('step:removed ' + panel('data-picked') + ' ' + rows());
    }).then(function () {
      return probe('removed');
    }).then(function () {
      return step('support:click ' + narrow);
    }).then(function () {
      return until('added', enabled(narrow, '1'));
    }).then(function () {
      return probe('added');
    }).then(function () {
      return step('support:click ' + narrow);
    }).then(function () {
      return until('removed-again', enabled(narrow, '0'));
    }).then(function () {
      // The preview: the supports as structures, then the model hidden and shown again.
      return tick('supports-mesh', true);
    }).then(function () {
      return probe('structures');
    }).then(function () {
      return tick('supports-hide-model', true);
    }).then(function () {
      return probe('model-hidden');
    }).then(function () {
      return tick('supports-hide-model', false);
    }).then(function () {
      click('supports-keep');
      return until('kept', function () { return $('supports-panel').hidden; });
    }).then(function () {
      return step('step:kept ' + wide + ' ' + narrow);
    }).then(function () {
      return probe('kept');
    }).then(function () {
      click('slice');
      return until('sliced', function () { return document.body.getAttribute('data-sliced') === '1'; }, 120000);
    }).then(function () {
      click('save-task');
      return until('saved', function () { return !$('save-task').disabled; });
    }).then(function () {
      return step('step:saved');
    });
  }

  drive.end('road', window.ROAD && window.ROAD.others ? others() : road(), function () { return ' | ' + rows(); });
})();
