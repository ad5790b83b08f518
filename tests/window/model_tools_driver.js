// Injected into the main page by the model tools window test only (never part of the
// package): uses the models area's controls as a user does and reports each step through the
// page title; "models:<tag>" titles make the program report its scene ("models <tag> ...").
(function () {
  'use strict';
  function $(id) { return document.getElementById(id); }
  function pause(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  // Each title is a separate report line: give the program a moment to see every change.
  function step(text) {
    document.title = text;
    return pause(150);
  }
  function until(name, condition, ms) {
    var deadline = Date.now() + (ms || 30000);
    return new Promise(function (resolve, reject) {
      (function poll() {
        var value = false;
        try { value = condition(); } catch (e) { value = false; }
        if (value) return resolve(value);
        if (Date.now() > deadline) return reject(new Error(name));
        setTimeout(poll, 50);
      })();
    });
  }
  function click(element) {
    if (typeof element === 'string') element = $(element);
    element.dispatchEvent(new MouseEvent('click', {bubbles: true}));
  }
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
          return !$('primitive-sizes').hidden && type !== '' && type !== before;
        });
      });
      chain = then(chain, function () {
        var rows = document.querySelectorAll('#primitive-sizes [data-size]:not([hidden])').length;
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
      $('solid-text').value = 'Hi';
      $('solid-text').dispatchEvent(new Event('input', {bubbles: true}));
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
        var select = $('render-mode');
        select.value = mode;
        select.dispatchEvent(new Event('change', {bubbles: true}));
        return until('render ' + mode, function () { return select.getAttribute('data-shown') === mode; });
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

  until('ready', function () { return attr('data-ready') === '1'; }, 60000).then(function () {
    return step('models:start');
  }).then(kinds).then(sizes).then(textSolid).then(colour).then(scaleZero).then(repair).then(saveAndOpen).then(clip)
    .then(align).then(renderModes).then(function () {
      document.title = 'tools:done';
    }, function (error) {
      document.title = 'tools:failed ' + error.message + ' | ' + $('message').textContent;
    });
})();
