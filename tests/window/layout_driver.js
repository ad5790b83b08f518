// Injected into the main page by the layout window test only (never part of the package): at
// each window size the test names, the page's panels as the DOM lays them out, with an empty
// plate, a model selected, the plate sliced, and every model deleted; then the statuses the
// page shows. Each report is a title "lay:<what> ..."; "size:<w>x<h>" has the program resize
// its window, "shot:<tag>" takes a screenshot.
(function () {
  'use strict';
  var road = window.ROAD || {};
  var $ = drive.$, title = drive.step, until = drive.until, click = drive.click;
  // The boxes that must lie inside the window, between the top bar and the hint bar.
  var PANELS = ['tools', 'printers', 'supports-panel', 'start-news'];
  // Controls whose place in their panel must not move with the selection.
  var STEADY = ['model-info', 'model-detail', 'arrange', 'primitive-sizes', 'add-text', 'apply-text', 'set-size', 'to-plate', 'supports-open', 'slice', 'print'];

  function box(id) {
    var r = $(id).getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)].join(',');
  }
  // "<id> <left>,<top>,<right>,<bottom>" of every panel shown, the bars first.
  function panels() {
    var shown = PANELS.filter(function (id) { return $(id) && $(id).getClientRects().length > 0; });
    return ['bar', 'hint'].concat(shown).map(function (id) { return id + ' ' + box(id); }).join(' | ');
  }
  // "<id> more <0|1> bar <px>" of the scrolling panels shown: whether it holds more than it
  // shows, and the width its scroll bar takes (0 for a bar drawn only while scrolling).
  var SCROLLING = ['tools', 'slice-panel', 'supports-panel'];
  function scrolls() {
    return SCROLLING.filter(function (id) { return $(id).getClientRects().length > 0; }).map(function (id) {
      var panel = $(id), style = getComputedStyle(panel);
      var borders = parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth);
      return id + ' more ' + (panel.scrollHeight > panel.clientHeight ? 1 : 0) + ' bar ' +
             Math.round(panel.offsetWidth - panel.clientWidth - borders);
    }).join(' | ');
  }
  // "<id> <top in its panel>" of the steady controls.
  function places() {
    return STEADY.map(function (id) {
      var control = $(id), panel = control.closest('aside');
      return id + ' ' + Math.round(control.getBoundingClientRect().top - panel.getBoundingClientRect().top +
                                   panel.scrollTop);
    }).join(' | ');
  }
  function resize(size) {
    var width = size[0], height = size[1];
    document.title = 'size:' + width + 'x' + height;
    return until('resized ' + width, function () {
      return window.innerWidth === width && window.innerHeight === height;
    }).then(drive.painted);
  }
  // At every size: the panels, the steady controls and a screenshot.
  function measure(state) {
    return (road.sizes || []).reduce(function (previous, size) {
      return previous.then(function () { return resize(size); }).then(function () {
        return title('lay:panels ' + state + ' ' + size[0] + 'x' + size[1] + ' ' + window.innerWidth + 'x' +
                     window.innerHeight + ' | ' + panels());
      }).then(function () {
        return title('lay:scrolls ' + state + ' ' + size[0] + 'x' + size[1] + ' | ' + scrolls());
      }).then(function () {
        return title('lay:places ' + state + ' ' + size[0] + 'x' + size[1] + ' | ' + places());
      }).then(function () {
        return drive.shot(state + '-' + size[0]);
      });
    }, Promise.resolve());
  }
  function statuses(state) {
    return title('lay:statuses ' + state + ' | status "' + $('status').textContent + '" | result "' +
                 $('slice-result').textContent + '" | preview ' + ($('preview').hidden ? 'hidden' : 'shown') +
                 ' | news ' + ($('start-news').hidden ? 'hidden' : 'shown'));
  }

  drive.end('lay', until('ready', drive.ready).then(function () {
    return measure('empty');
  }).then(function () {
    return statuses('empty');
  }).then(function () {
    click('open');
    return until('opened', function () {
      return drive.models(1)() && $('model-info').getAttribute('data-selected') === '1' &&
             $('model-detail').textContent !== '';
    }, 60000);
  }).then(function () {
    return measure('selected');
  }).then(function () {
    return statuses('selected');
  }).then(function () {
    // The support editor over the left column, then left again without supports.
    click('supports-open');
    return until('supports', function () {
      return !$('supports-panel').hidden && $('supports-panel').getAttribute('data-busy') === '0';
    }, 60000);
  }).then(function () {
    return measure('supports');
  }).then(function () {
    click('supports-drop');
    return until('supports dropped', function () {
      return $('supports-panel').hidden && $('supports-panel').getAttribute('data-busy') === '0';
    }, 60000);
  }).then(function () {
    document.body.removeAttribute('data-last-failure');
    click('slice');
    return until('sliced', function () {
      if (document.body.getAttribute('data-last-failure') === 'Slice') throw new Error('slice refused');
      return drive.sliced();
    }, 120000);
  }).then(function () {
    return until('estimate', function () { return $('slice-result').hasAttribute('data-time'); });
  }).then(function () {
    return measure('sliced');
  }).then(function () {
    return statuses('sliced');
  }).then(function () {
    click('delete');
    return until('deleted', drive.models(0), 60000);
  }).then(function () {
    return statuses('deleted');
  }));
})();
