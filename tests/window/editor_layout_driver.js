// The image editor's layout as a user meets it (the test injects this file into the main page
// and into the editor page; never part of the package). The main page takes the theme the
// test asks for (zqTestLayout, set before this file) and opens a picture; the editor page
// waits for the relief's heights, zooms the picture far beyond its frame with the real
// pointer, resizes the window when asked, and then holds the window's report of where the
// picture shows against the boxes of its own controls; last it fits the picture, applies a
// stroke and chooses the template shape with the pointer. Every step is a title; the
// program's answers come through window.zqTestCanvas.
(function () {
  'use strict';
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click, choose = drive.choose;
  var LAYOUT = zqTestLayout;

  function box(element) {
    var r = element.getBoundingClientRect();
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
  }
  function integers(r) {
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)].join(' ');
  }

  // ---- The main page ----
  function mainRoad() {
    var road = until('ready', drive.ready).then(function () {
      if (document.body.getAttribute('data-theme') === LAYOUT.theme) return null;
      choose('theme', LAYOUT.theme);
      return until('theme ' + LAYOUT.theme, function () { return document.body.getAttribute('data-theme') === LAYOUT.theme; });
    }).then(function () {
      return step('layout:main-bar ' + integers(box($('bar'))));
    }).then(function () {
      click('relief-open');
      return until('opened', function () { return document.body.getAttribute('data-editor') === 'open'; });
    });
    drive.end('layout-main', road);
  }

  // ---- The editor page ----
  function editorRoad() {
    var opens = 0;
    var lines = [];
    var setInitial = window.Image.SetInitialImage;
    window.Image.SetInitialImage = function (path) {
      opens += 1;
      setInitial(path);
    };
    window.zqTestCanvas = function (line) { lines.push(line); };
    // A request to the window by title; resolves with the first answer that starts with `answer`.
    function ask(request, answer) {
      var before = lines.length;
      return step(request).then(function () {
        return until(request, function () {
          for (var i = before; i < lines.length; ++i) if (lines[i].indexOf(answer) === 0) return lines[i];
          return null;
        });
      });
    }
    function boxes(line, name) {
      var m = new RegExp(' ' + name + ' (-?\\d+) (-?\\d+) (\\d+) (\\d+)').exec(line);
      if (!m) throw new Error('no ' + name + ' in ' + line);
      var r = {left: Number(m[1]), top: Number(m[2]), width: Number(m[3]), height: Number(m[4])};
      r.right = r.left + r.width;
      r.bottom = r.top + r.height;
      return r;
    }
    function overlaps(a, b) { return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top; }

    // The window's picture against the page's controls, in the page's own pixels. What is
    // wrong is kept for the end of the road: the controls and the screenshot still follow,
    // so that the test sees the fault on the screen as well.
    var wrong = [];
    function checkLayout(line) {
      var page = boxes(line, 'page');
      var toPage = function (r) {
        return {left: r.left - page.left, top: r.top - page.top, right: r.right - page.left,
                bottom: r.bottom - page.top, width: r.width, height: r.height};
      };
      var frame = toPage(boxes(line, 'frame')), shown = toPage(boxes(line, 'shown'));
      if (!(shown.width > 0 && shown.height > 0)) throw new Error('no picture shown: ' + line);
      var hole = box($('picture-area'));
      // The frame is the page's picture area, give or take the rounding of either side.
      if (frame.left < hole.left - 2 || frame.top < hole.top - 2 || frame.right > hole.right + 2 ||
          frame.bottom > hole.bottom + 2)
        wrong.push('the frame ' + integers(frame) + ' leaves the picture area ' + integers(hole));
      var covered = Array.prototype.filter.call(
        document.querySelectorAll('button, select, input, label, legend, h2, p, fieldset, .panel'),
        function (control) {
          var r = box(control);
          return r.width > 0 && r.height > 0 && overlaps(r, shown);
        });
      if (covered.length) {
        wrong.push('the picture ' + integers(shown) + ' covers ' + covered.map(function (c) {
          return (c.id || c.getAttribute('data-t') || c.tagName) + ' ' + integers(box(c));
        }).join(', '));
      }
      return page;
    }
    // The controls whose pixels the test looks at, in the window's pixels: "<id> x y w h ...".
    function report(name, ids, page) {
      return step('layout:' + name + ' ' + ids.map(function (id) {
        var r = box($(id));
        return id + ' ' + integers({left: r.left + page.left, top: r.top + page.top, width: r.width, height: r.height});
      }).join(' '));
    }

    var page = null;
    var road = until('opened', function () { return opens > 0; }, Infinity)
      .then(function () { return until('page open', function () { return !$('editor').classList.contains('closed'); }); })
      .then(function () {
        return until('heights shown', function () {
          return $('base-height').value !== '' && $('relief-height').value !== '';
        });
      })
      .then(function () { return step('layout:heights ' + $('base-height').value + ' ' + $('relief-height').value); })
      .then(function () {
        return until('theme reached the editor', function () {
          return document.body.getAttribute('data-colour') === LAYOUT.theme;
        });
      })
      // The window gave the page its frame at the opening; the page takes that size a moment
      // later. A press aimed at the layout before would land beside its control.
      .then(function () { return ask('editor-layout', 'editor-layout '); })
      .then(function (line) {
        var frame = boxes(line, 'page');
        return until('page laid out at its frame', function () {
          return window.innerWidth === frame.width && window.innerHeight === frame.height;
        });
      })
      .then(function () { return drive.press(document.querySelector('[data-tool=pen]')); })
      .then(function () {
        // Far beyond the frame: each step is 2 %.
        var zoom = Promise.resolve();
        for (var i = 0; i < 40; ++i) zoom = zoom.then(function () { return drive.press('zoomin'); });
        return zoom;
      })
      .then(function () {
        if (!LAYOUT.resize) return null;
        return ask('window-size:' + LAYOUT.width + ' ' + LAYOUT.height, 'window-size ' + LAYOUT.width).then(function () {
          return until('page resized', function () { return window.innerWidth === LAYOUT.width / 2; });
        });
      })
      .then(function () { return ask('editor-layout', 'editor-layout '); })
      .then(function (line) { page = checkLayout(line); })
      .then(function () { return report('controls', ['to3d', 'pen-shape', 'style', 'base-height', 'convert', 'zoomin', 'exit'], page); })
      .then(function () { return report('lists', ['pen-shape', 'pen-color', 'style'], page); })
      .then(function () { return ask('editor-shot:layout', 'editor-shot layout ok'); })
      .then(function () { if (wrong.length) throw new Error(wrong.join('; ')); })
      // The controls under the real pointer: the picture fitted again, a stroke applied to
      // the relief, the template shape chosen; each seen in the program's answer.
      .then(function () { return drive.press('lock'); })
      // Fitted again, the picture view fills its frame once more (zoomed it reached far past
      // it) and draws the picture scaled into it; the draw view lies over the picture as
      // drawn: the square, as high as the frame, in the frame's middle.
      .then(function () { return ask('editor-layout', 'editor-layout '); })
      .then(function (line) {
        var frame = boxes(line, 'frame'), shown = boxes(line, 'shown');
        if (shown.left !== frame.left || shown.top !== frame.top || shown.width !== frame.width ||
            shown.height !== frame.height)
          throw new Error('the picture view was not put back at its frame: ' + line);
        function fitted(shot) {
          var m = / ok (-?\d+) (-?\d+) (\d+) (\d+) window (-?\d+) (-?\d+) /.exec(shot);
          if (!m) throw new Error('no draw view in ' + shot);
          var x = Number(m[1]) - Number(m[5]), y = Number(m[2]) - Number(m[6]);
          var w = Number(m[3]), h = Number(m[4]);
          var side = Math.min(frame.width, frame.height);
          return Math.abs(w - side) <= 2 && Math.abs(h - side) <= 2 &&
              Math.abs(x + w / 2 - (frame.left + frame.width / 2)) <= 2 &&
              Math.abs(y + h / 2 - (frame.top + frame.height / 2)) <= 2;
        }
        // The draw view follows the fit on the program's next pass: under load an answer
        // can still show it zoomed, so it is asked again a bounded number of times.
        function askFitted(tries) {
          return ask('editor-shot:fitted', 'editor-shot fitted ok').then(function (shot) {
            if (fitted(shot)) return shot;
            if (tries <= 1)
              throw new Error('the square picture was not fitted into its frame again: ' + line + ' / ' + shot);
            return drive.painted().then(function () { return askFitted(tries - 1); });
          });
        }
        return askFitted(50);
      })
      .then(function () { return ask('canvas:stroke 0.2 0.4 0.8 0.4', 'canvas stroke pens 1'); })
      .then(function () { return drive.press('to3d'); })
      .then(function () { return until('applied', function () { return document.body.getAttribute('data-step') === '0'; }); })
      .then(function () { return drive.press(document.querySelector('input[name=base][value="1"]')); })
      .then(function () {
        return until('template chosen', function () { return document.querySelector('input[name=base][value="1"]').checked; });
      })
      .then(function () { return zq.api.async_image_getbasemodeltype(); })
      .then(function (result) {
        if (!result || String(result.type) !== '1') throw new Error('the shape is ' + JSON.stringify(result));
        return step('layout:pressed');
      });
    drive.end('layout', road, function () { return ' | ' + lines.join(' / '); });
  }

  if ($('editor')) editorRoad();
  else mainRoad();
})();
