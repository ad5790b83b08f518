// The picture-to-relief editor driven as a user does, from both pages (the test injects this
// file into the main page and into the editor page; never part of the package). The main
// page is refused a broken and a huge picture, then opens the picture three times; the
// editor page edits it (a stroke as soon as it opens, adjustments, a text, a cut, undo and
// redo), picks one relief shape a round and converts. Every step is a title; the canvas hook
// answers through window.zqTestCanvas.
(function () {
  'use strict';
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click, choose = drive.choose;
  // The relief shapes in the order of the rounds, and the size the page sets for the board.
  // The template and the photo frame come as two models, the relief and its frame.
  // The test may ask for fewer rounds (zqTestReliefRounds, set before this file).
  var ROUNDS = [{base: '0', x: '60', y: '30', models: 1}, {base: '1', models: 2}, {base: '2', models: 2}]
    .slice(0, typeof zqTestReliefRounds === 'number' ? zqTestReliefRounds : 3);

  function attr(name) { return document.body.getAttribute(name); }

  // ---- The main page ----
  function mainRoad() {
    function refusedWith(reason) {
      return until('refused ' + reason, function () { return attr('data-last-reason') === reason; });
    }
    function round(index) {
      document.body.setAttribute('data-editor', '');
      return step('relief:open ' + index)
        .then(function () { click('relief-open'); })
        .then(function () { return until('opened ' + index, function () { return attr('data-editor') === 'open'; }); })
        .then(function () {
          // The status poll may or may not fall into a short conversion: seen is reported.
          var seen = false;
          return until('closed ' + index, function () {
            seen = seen || attr('data-relief-converting') === '1';
            return attr('data-editor') === 'closed';
          }, Infinity).then(function () { return step('relief:progress-seen ' + index + ' ' + (seen ? 1 : 0)); });
        })
        .then(function () { return until('relief in the scene ' + index, drive.models(ROUNDS[index].models)); })
        .then(function () {
          return until('progress gone ' + index, function () { return $('relief-progress').hidden; });
        })
        .then(function () { return step('probe:relief-' + index); })
        .then(function () { return step('models:relief-' + index); })
        .then(function () { click('delete'); })
        .then(function () { return until('deleted ' + index, drive.models(0)); });
    }
    var road = until('ready', drive.ready)
      .then(function () { return step('relief:start'); })
      .then(function () { click('relief-open'); return refusedWith('The file is not a picture that can be opened.'); })
      .then(function () { return step('relief:refused broken'); })
      .then(function () {
        click('relief-open');
        return refusedWith('The picture is too large to open (at most 40 million pixels).');
      })
      .then(function () { return step('relief:refused huge'); });
    ROUNDS.forEach(function (_, index) { road = road.then(function () { return round(index); }); });
    drive.end('relief', road);
  }

  // ---- The editor page ----
  function editorRoad() {
    var opens = 0;
    var canvasLines = [];
    var setInitial = window.Image.SetInitialImage;
    window.Image.SetInitialImage = function (path) {
      opens += 1;
      setInitial(path);
    };
    window.zqTestCanvas = function (line) { canvasLines.push(line); };
    // A canvas request by title (each one different, or the title would not change);
    // resolves with the hook's answer.
    function canvas(request, expected) {
      var before = canvasLines.length;
      return step(request).then(function () {
        return until(request, function () { return canvasLines.length > before; });
      }).then(function () {
        var line = canvasLines[canvasLines.length - 1];
        if (expected && line.indexOf(expected) !== 0) throw new Error(request + ' gave ' + line);
        return line;
      });
    }
    function shot(name) { return canvas('editor-shot:' + name, 'editor-shot ' + name + ' ok'); }
    // The picture lies over the page (the shot's area is in screen pixels, the page at the
    // window's origin) and no control the user can see lies under it.
    function controlsBesidePicture(line) {
      var m = /ok (-?\d+) (-?\d+) (\d+) (\d+)(?: window -?\d+ -?\d+ \d+ \d+)?$/.exec(line);
      var picture = {left: Number(m[1]) - window.screenX, top: Number(m[2]) - window.screenY};
      picture.right = picture.left + Number(m[3]);
      picture.bottom = picture.top + Number(m[4]);
      if (!(picture.right > picture.left && picture.bottom > picture.top && picture.left >= 0 && picture.top >= 0 &&
            picture.right <= window.innerWidth && picture.bottom <= window.innerHeight))
        throw new Error('the picture is not on the page: ' + line);
      var covered = Array.prototype.filter.call(document.querySelectorAll('button, select, input, label, legend, h2, p'),
        function (control) {
          var r = control.getBoundingClientRect();
          return r.width > 0 && r.height > 0 && r.left < picture.right && r.right > picture.left &&
                 r.top < picture.bottom && r.bottom > picture.top;
        });
      if (covered.length) {
        throw new Error('the picture covers ' + covered.map(function (c) {
          return c.id || c.getAttribute('data-t') || c.tagName;
        }).join(', '));
      }
    }
    function atStep(n) { return function () { return attr('data-step') === String(n); }; }
    function key(name, type) {
      document.dispatchEvent(new KeyboardEvent(type || 'keydown', {key: name, bubbles: true}));
    }
    function said(text) { return function () { return $('message').textContent === text; }; }

    function counts(line) {
      var m = /pens (\d+) cuts (\d+)/.exec(line);
      return m ? {pens: Number(m[1]), cuts: Number(m[2])} : {pens: -1, cuts: -1};
    }
    // The first round: every tool once, the drawing applied, undone and redone.
    function edit() {
      var first = null;
      // The pen and its first stroke as soon as the editor shows the picture, before the
      // window may have laid out its canvas: the stroke lands once the user could see it.
      click(document.querySelector('[data-tool=pen]'));
      choose('pen-shape', 'line');
      choose('pen-color', 'red');
      choose('pen-size', '12');
      return canvas('canvas:stroke 0.15 0.35 0.85 0.35', 'canvas stroke pens 1 cuts 0')
        .then(function () { return step('editor:adjust'); })
        .then(function () {
          choose('style', 'Sculpture');
          choose('style', 'Gray');
          click('invert');
          click('invert');
          click('show-inverted');
          click('show-inverted');
        })
        .then(function () {
          click(document.querySelector('[data-tool=text]'));
          if ($('text-font').options.length === 0) throw new Error('no fonts');
          choose('text-font', $('text-font').options[0].value);
          choose('text-size', '40');
          choose('text-color', 'blue');
        })
        .then(function () { return canvas('canvas:text 0.3 0.6 ZQ', 'canvas text entry ZQ'); })
        .then(function () {
          click(document.querySelector('[data-tool=eraser]'));
          choose('eraser-size', '20');
          click(document.querySelector('[data-tool=cut]'));
          choose('cut-shape', 'recthole');
          $('cut-same').checked = true;
          $('cut-same').dispatchEvent(new Event('change', {bubbles: true}));
          $('cut-same').checked = false;
          $('cut-same').dispatchEvent(new Event('change', {bubbles: true}));
        })
        // The first press away from the open text ends it; then a hole drawn and taken back,
        // and the one that stays.
        .then(function () { return canvas('canvas:stroke 0.4 0.7 0.5 0.9', 'canvas stroke '); })
        .then(function (line) {
          first = counts(line);
          if (first.pens !== 2) throw new Error('the text was not recorded: ' + line);
          return canvas('canvas:stroke 0.42 0.72 0.52 0.92', 'canvas stroke ');
        })
        .then(function (line) {
          if (counts(line).cuts !== first.cuts + 1) throw new Error('no hole cut: ' + line);
          click('restore-back');
          return canvas('canvas:stroke 0.82 0.08 0.95 0.3', 'canvas stroke ');
        })
        .then(function (line) {
          if (counts(line).cuts !== first.cuts + 1) throw new Error('the undone hole stayed: ' + line);
        })
        .then(function () { click('to3d'); return until('applied', atStep(0)); })
        .then(function () { return shot('drawn'); })
        .then(controlsBesidePicture)
        .then(function () { click('step-undo'); return until('undone', atStep(-1)); })
        .then(function () { return shot('undone'); })
        .then(function () { click('step-redo'); return until('redone', atStep(0)); })
        .then(function () { return shot('redone'); });
    }
    // The picture moved and zoomed from the controls and the keys; the fit puts it back.
    function viewControls() {
      return step('editor:view').then(function () {
        click('zoomin');
        click('zoomout');
        $('move').checked = true;
        $('move').dispatchEvent(new Event('change', {bubbles: true}));
        $('move').checked = false;
        $('move').dispatchEvent(new Event('change', {bubbles: true}));
        key('+');
        key('-');
        key(' ');
        key(' ', 'keyup');
        key('i');
        key('i');
        key('Enter');
        click('lock');
      });
    }
    // A broken and a huge picture refused inside the open editor, which goes on.
    function refusals() {
      return step('editor:replace broken')
        .then(function () { click('replace'); return until('refused broken', said('The file is not a picture that can be opened.')); })
        .then(function () { return step('editor:open huge'); })
        .then(function () {
          click('open');
          return until('refused huge', said('The picture is too large to open (at most 40 million pixels).'));
        })
        .then(function () { if ($('editor').classList.contains('closed')) throw new Error('editor closed'); });
    }
    function relief(round) {
      return step('editor:base ' + round.base).then(function () {
        var radio = document.querySelector('input[name=base][value="' + round.base + '"]');
        radio.checked = true;
        radio.dispatchEvent(new Event('change', {bubbles: true}));
        if (round.x) {
          click('fit');
          $('size-x').value = round.x;
          $('size-y').value = round.y;
          click('setsize');
          $('base-height').value = '2';
          $('base-height').dispatchEvent(new Event('change', {bubbles: true}));
          $('relief-height').value = '3';
          $('relief-height').dispatchEvent(new Event('change', {bubbles: true}));
        }
      });
    }
    function round(index) {
      var before = opens;
      return step('editor:wait ' + index)
        .then(function () { return until('opened ' + index, function () { return opens > before; }, Infinity); })
        .then(function () { return until('page open ' + index, function () { return !$('editor').classList.contains('closed'); }); })
        // Whichever page opened the picture, the relief's heights show.
        .then(function () {
          return until('heights shown ' + index, function () {
            return $('base-height').value !== '' && $('relief-height').value !== '';
          });
        })
        .then(function () { return index === 0 ? edit() : index === 1 ? viewControls() : refusals(); })
        .then(function () { return relief(ROUNDS[index]); })
        .then(function () { return step('editor:convert ' + index); })
        .then(function () {
          click('convert');
          if ($('convert-progress').hidden || attr('data-converting') !== '1') throw new Error('no progress shown');
          return step('editor:converting ' + index);
        });
    }
    var road = step('editor:start');
    ROUNDS.forEach(function (_, index) { road = road.then(function () { return round(index); }); });
    drive.end('editor', road, function () { return ' | ' + canvasLines.join(' / '); });
  }

  if ($('editor')) editorRoad();
  else mainRoad();
})();
