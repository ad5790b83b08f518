// Injected into the main page by the person road test only (never part of the package): the
// models area and Slice worked with the real pointer and keys, as a person does; each step
// is reported through the page title ("person:<tag>"; "models:<tag>" has the program report
// its scene as well).
(function () {
  'use strict';
  var $ = drive.$, step = drive.step, until = drive.until;
  function selected(n) { return function () { return $('model-info').getAttribute('data-selected') === String(n); }; }
  function attr(name) { return document.body.getAttribute(name); }
  function report(tag) { return step('models:' + tag).then(function () { return step('person:' + tag); }); }

  // A click selects a model alone, Ctrl+click adds one to the selection and takes a selected
  // one out again: [model, modifiers, selected after, tag].
  var clicks = [[0, '', 1, 'one'], [1, 'ctrl', 2, 'two'], [0, 'ctrl', 1, 'second'], [1, 'ctrl', 0, 'none']];
  function selection() {
    return clicks.reduce(function (chain, click) {
      return chain.then(function () {
        return drive.pressModel(click[0], click[1]);
      }).then(function () {
        return until('selected after ' + click[3], selected(click[2]));
      }).then(function () {
        return report(click[3]);
      });
    }, Promise.resolve());
  }

  // Slice with nothing selected: refused in words, nothing sliced.
  function sliceNothing() {
    document.body.removeAttribute('data-last-failure');
    return drive.press('slice').then(function () {
      return until('slice refused', function () { return attr('data-last-failure') && $('message').textContent !== ''; });
    }).then(function () {
      return step('person:slice-refused ' + (attr('data-sliced') === '1' ? 'sliced' : 'not-sliced') + ' | ' +
                  $('message').textContent);
    });
  }

  // Delete by key, undo by Ctrl+Z, and Ctrl+Shift+Z is no undo.
  function keys() {
    var undone = function () { return Number(attr('data-undone') || 0); };
    var before = 0;
    return drive.pressModel(1).then(function () {
      return until('second selected', selected(1));
    }).then(function () {
      return drive.keys('Delete');
    }).then(function () {
      return until('deleted', drive.models(1));
    }).then(function () {
      return report('deleted');
    }).then(function () {
      before = undone();
      return drive.keys('ctrl+z');
    }).then(function () {
      return until('undone', function () { return drive.models(2)() && undone() === before + 1; });
    }).then(function () {
      return report('undone');
    }).then(function () {
      return drive.keys('ctrl+shift+z');
    }).then(function () {
      // The undo would have answered by now: a step more than the one above.
      return drive.pause(1500);
    }).then(function () {
      return step('person:redo-chord ' + (undone() - before) + ' models ' + $('model-info').getAttribute('data-count'));
    });
  }

  // A second file opened with Ctrl+O: the model line names it and gives its measures.
  function openSecond() {
    return drive.pressBeside().then(function () {
      return drive.keys('ctrl+o');
    }).then(function () {
      return until('opened', drive.models(3), 60000);
    }).then(function () {
      return until('model line', function () { return $('model-detail').getAttribute('data-name') === 'tall box.stl'; });
    }).then(function () {
      return step('person:line ' + $('model-detail').getAttribute('data-name') + ' | ' +
                  $('model-detail').getAttribute('data-size') + ' | ' + $('model-detail').textContent);
    });
  }

  // A typed turn of a text solid: the value typed into the field by keys, Apply clicked.
  function textTurn() {
    var count = 0;
    return drive.typeKeys('Hi', 'solid-text').then(function () {
      return drive.press('add-text');
    }).then(function () {
      return until('text solid', drive.models(4), 60000);
    }).then(function () {
      return report('added');
    }).then(function () {
      return drive.typeKeys('90', 'rotate-value');
    }).then(function () {
      drive.choose('axis', '0');
      count = Number(attr('data-undone') || 0);
      return drive.press('rotate');
    }).then(function () {
      return until('turned', function () { return !$('rotate').disabled; });
    }).then(function () {
      return drive.pause(300);
    }).then(function () {
      return report('turned');
    });
  }

  // A cube solid's length typed and applied, then typed and applied again.
  function solidSizes() {
    function sized(value) {
      return function () { return ($('model-detail').getAttribute('data-size') || '').split(',')[0] === value; };
    }
    return drive.press(document.querySelector('button.primitive[data-kind="1"]')).then(function () {
      return until('cube solid', drive.models(5), 60000);
    }).then(function () {
      return until('sizes offered', function () { return !$('primitive-sizes').hidden; });
    }).then(function () {
      return drive.typeKeys('30', 'size-0');
    }).then(function () {
      return drive.press('apply-sizes');
    }).then(function () {
      return until('sized 30', sized('30.000'));
    }).then(function () {
      return step('person:apply-state ' + ($('apply-sizes').disabled ? 'disabled' : 'enabled'));
    }).then(function () {
      // The program shows the applied size in the field; typing before that lands in a field
      // the refresh then overwrites.
      return until('field shows 30', function () { return Number($('size-0').value) === 30; });
    }).then(function () {
      return drive.typeKeys('40', 'size-0');
    }).then(function () {
      return drive.press('apply-sizes');
    }).then(function () {
      return until('sized 40', sized('40.000'));
    }).then(function () {
      return step('person:sized ' + $('model-detail').getAttribute('data-size'));
    });
  }

  drive.end('person', until('ready', drive.ready, 60000).then(function () {
    return until('two models', drive.models(2), 60000);
  }).then(selection).then(sliceNothing).then(keys).then(openSecond).then(textTurn).then(solidSizes), function () {
    // What the size fields and the model line held when a step gave up.
    return ' field ' + $('size-0').value + (($('size-0').hasAttribute('data-typed')) ? ' typed' : '') +
           ' apply ' + ($('apply-sizes').disabled ? 'disabled' : 'enabled') +
           ' line ' + $('model-detail').getAttribute('data-size');
  });
})();
