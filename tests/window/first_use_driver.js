// Injected into the main page by the first-use window tests only (never part of the package):
// does what a new user does on the page and reports through the page title, which the
// program's test hook writes to the report ("title step:...", "title probe:..."). The test
// puts its choice in front of this script as `var FIRST = {...};`.
(function () {
  'use strict';
  var first = window.FIRST || {};
  var $ = drive.$, pause = drive.pause, step = drive.step, until = drive.until, click = drive.click;
  function attr(name) { return $('model-info').getAttribute(name); }
  var models = drive.models;
  function selection() { return 'selected ' + attr('data-count') + ' ' + attr('data-selected'); }

  // Slices a plate the slicer cannot slice (no material), then waits for the file the test
  // hands over after the failure.
  function failedSlice() {
    return until('opened', models(1)).then(function () {
      click('slice');
      return until('slice-sent', function () { return !$('slice').disabled; });
    }).then(function () {
      return step('step:slicing');
    }).then(function () {
      return until('second', models(2), 40000);
    }).then(function () {
      return step('probe:second');
    }).then(function () {
      document.title = 'shot:second';
      return pause(2500);
    });
  }

  // Slices the plate and stays in the layer preview while the test hands a file over.
  function previewHandOver() {
    return until('opened', models(1)).then(function () {
      click('slice');
      return until('sliced', drive.sliced, 60000);
    }).then(function () {
      return step('step:preview');
    }).then(function () {
      return pause(first.wait || 8000);
    });
  }

  // The count of selected models the page shows: two loaded together, then one more opened
  // on its own (a new load selects only what it loaded).
  function selectionCount() {
    return until('two', models(2)).then(function () {
      // The page may show the first model's selection before the second's has come.
      return until('two-selected', function () { return attr('data-selected') === '2'; }, 5000)
        .catch(function () { return null; });
    }).then(function () {
      return step('step:' + selection());
    }).then(function () {
      click('open');
      return until('three', models(3));
    }).then(function () {
      return until('one-selected', function () { return attr('data-selected') === '1'; }, 5000)
        .catch(function () { return null; });
    }).then(function () {
      return step('step:' + selection());
    });
  }

  // A file that ends early (pressed open, or given on the command line): its model opens,
  // and the page says what is missing, in the bar's message and in a note over the view
  // that nothing covers.
  function incomplete() {
    var opened = first.press ? drive.press('open') : Promise.resolve();
    return opened.then(function () {
      return until('opened', models(1));
    }).then(function () {
      return until('warned', function () { return document.body.getAttribute('data-model-incomplete'); });
    }).then(function () {
      var note = document.querySelector('#toasts .toast.warning');
      var box = note && note.getBoundingClientRect();
      var top = box && document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      var seen = note && top && (top === note || note.contains(top));
      return step('step:note ' + (seen ? note.textContent : note ? 'covered' : '-'));
    }).then(function () {
      return step('step:message ' + $('message').textContent);
    });
  }

  function emptyPlate() {
    document.title = 'shot:empty';
    return pause(2500);
  }

  // Waits for what the test hands over or gives on the command line.
  function idle() {
    return step('step:ready').then(function () { return pause(first.wait || 8000); });
  }
  function open() {
    click('open');
    return pause(first.wait || 8000);
  }

  var roads = {failedSlice: failedSlice, previewHandOver: previewHandOver, selectionCount: selectionCount,
               emptyPlate: emptyPlate, idle: idle, open: open, incomplete: incomplete};
  drive.end('first', until('ready', drive.ready).then(function () {
    return roads[first.road]();
  }));
})();
