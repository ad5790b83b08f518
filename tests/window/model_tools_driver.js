// Injected into the main page by the model tools window test only (never part of the
// package): uses the models area's controls as a user does and reports each step through the
// page title; "models:<tag>" titles make the program report its scene ("models <tag> ...").
(function () {
  'use strict';
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click;
  function count() { return Number($('model-info').getAttribute('data-count')); }
  function idle(id) { return function () { return !$(id).disabled; }; }
  function attr(name) { return document.body.getAttribute(name); }
  // Waits until the page shows a refusal of `what` and reports its text.
  function refused(what, tag) {
    return until('refused ' + what, function () {
      return attr('data-last-failure') === what && $('message').textContent !== '';
    }).then(function () { return step('step:refused ' + tag + ' ' + $('message').textContent); });
  }
  function then(chain, work) { return chain.then(work); }

  function kinds() {
    var chain = Promise.resolve();
    var before = '';
    Array.prototype.forEach.call(document.querySelectorAll('button.primitive'), function (button, index) {
      chain = then(chain, function () {
        before = $('primitive-sizes').getAttribute('data-type') || '';
        click(button);
        return until('kind ' + (index + 1), function () { return count() === index + 1; });
      });
      chain = then(chain, function () {
        // The selected new solid's sizes are offered for editing (each kind is another type).
        return until('sizes ' + (index + 1), function () {
          var type = $('primitive-sizes').getAttribute('data-type') || '';
          return !$('primitive-sizes').classList.contains('idle') && type !== '' && type !== before;
        });
      });
      chain = then(chain, function () {
        var rows = document.querySelectorAll('#primitive-sizes [data-size]:not(.unused)').length;
        return step('step:kind ' + button.getAttribute('data-kind') + ' type ' +
                    $('primitive-sizes').getAttribute('data-type') + ' rows ' + rows);
      });
    });
    return chain.then(function () { return step('models:kinds'); });
  }

  // The last solid added (the star) gets a height of 7 mm ...
  function sizes() {
    $('size-2').value = '7';
    click('apply-sizes');
    return until('sized', idle('apply-sizes')).then(function () {
      return step('models:sized');
    }).then(function () {
      // ... and takes it back.
      return until('undo offered', idle('undo'));
    }).then(function () {
      click('undo');
      return until('undone', function () { return attr('data-undone') === '1'; });
    }).then(function () {
      return step('models:undone');
    }).then(function () {
      // Sizes typed again are applied again.
      $('size-2').value = '9';
      click('apply-sizes');
      return until('sized again', idle('apply-sizes'));
    }).then(function () {
      return step('models:sized-again');
    }).then(function () {
      // Ctrl+Shift+Z is no undo: the page neither takes the chord nor presses Undo.
      return until('undo offered again', idle('undo'));
    }).then(function () {
      var presses = 0;
      function pressed() { ++presses; }
      $('undo').addEventListener('click', pressed);
      var passed = document.dispatchEvent(new KeyboardEvent('keydown', {
        key: 'Z', code: 'KeyZ', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true
      }));
      $('undo').removeEventListener('click', pressed);
      return step('step:redo-chord ' + presses + ' ' + (passed ? 'passed' : 'taken'));
    }).then(function () {
      // Proportions kept from X: the X size alone is enough.
      $('size-x').value = '40';
      $('size-y').value = '';
      $('size-z').value = '';
      drive.choose('size-keep', '1');
      document.body.removeAttribute('data-last-failure');
      click('set-size');
      return until('kept', function () {
        if (attr('data-last-failure')) throw new Error('refused: ' + $('message').textContent);
        return idle('set-size')() && $('model-detail').getAttribute('data-size') !== null &&
               parseFloat($('model-detail').getAttribute('data-size')) === 40;
      });
    }).then(function () {
      return step('step:model-line ' + $('model-detail').getAttribute('data-size'));
    }).then(function () {
      return step('models:kept');
    });
  }

  function textSolid() {
    // Refusals are shown in the page's language.
    return zq.useLanguage('de').then(function () {
      $('solid-text').value = '  ';
      click('add-text');
      return refused('Add text solid', 'text');
    }).then(function () {
      return step('models:no-text');
    }).then(function () {
      drive.type('solid-text', 'Hi');
      click('add-text');
      return until('text solid', function () {
        return count() === 12 && $('solid-text').getAttribute('data-applied') === 'Hi';
      });
    }).then(function () {
      return step('step:text font ' + $('solid-font').value + ' of ' + $('solid-font').getAttribute('data-count') +
                  ' change ' + ($('apply-text').disabled ? 'off' : 'on'));
    }).then(function () {
      return step('models:text');
    });
  }

  // The selected text solid in red.
  function colour() {
    $('colour').value = '#ff0000';
    click('apply-colour');
    return until('coloured', idle('apply-colour')).then(function () { return step('models:coloured'); });
  }

  function scaleZero() {
    $('scale-value').value = '0';
    click('scale');
    return refused('Scale (factor)', 'scale').then(function () {
      return step('step:scale-field ' + ($('scale-value').classList.contains('invalid') ? 'marked' : 'unmarked'));
    }).then(function () {
      return step('models:scale0');
    });
  }

  function saveAndOpen() {
    click('save-model');
    return until('saved', function () { return attr('data-saved') === '1'; }, 60000).then(function () {
      return step('step:saved ' + $('status').textContent);
    }).then(function () {
      click('open');
      return until('reopened', function () { return count() === 13; }, 60000);
    }).then(function () {
      return until('model line', function () { return !!$('model-detail').getAttribute('data-name'); });
    }).then(function () {
      return step('step:opened-line ' + $('model-detail').getAttribute('data-name') + ' | ' +
                  $('model-detail').getAttribute('data-size'));
    }).then(function () {
      return step('models:reopened');
    });
  }

  function clip() {
    $('clip-axis').value = '2';
    click('clip');
    return until('clipped', function () { return attr('data-clip') === '2' && !$('close-clip').disabled; })
      .then(function () { return step('models:clipped'); })
      .then(function () {
        $('clip-position').value = '5';
        click('apply-clip-position');
        return until('clip position', idle('apply-clip-position'));
      }).then(function () {
        click('close-clip');
        return until('clip closed', function () { return attr('data-clip') === '' && $('close-clip').disabled; });
      }).then(function () { return step('models:unclipped'); });
  }

  function align() {
    click('align');
    return until('aligning', function () { return attr('data-align') === '1' && !$('align-done').hidden; })
      .then(function () { return step('models:aligning'); })
      .then(function () {
        click('align-done');
        return until('aligned', function () { return attr('data-align') === '0' && !$('align').hidden; });
      }).then(function () { return step('models:aligned'); });
  }

  function renderModes() {
    var chain = Promise.resolve();
    ['1', '2', '3', '0'].forEach(function (mode) {
      chain = then(chain, function () {
        drive.choose('render-mode', mode);
        return until('render ' + mode, function () { return $('render-mode').getAttribute('data-shown') === mode; });
      });
      chain = then(chain, function () { return step('models:render' + mode); });
    });
    return chain;
  }

  function repair() {
    click('repair');
    return until('repaired', function () { return attr('data-repaired') === '1'; }, 60000).then(function () {
      return step('step:repaired ' + $('status').textContent);
    });
  }

  drive.end('tools', until('ready', drive.ready, 60000).then(function () {
    return step('models:start');
  }).then(kinds).then(sizes).then(textSolid).then(colour).then(scaleZero).then(repair).then(saveAndOpen).then(clip)
    .then(align).then(renderModes));
})();
