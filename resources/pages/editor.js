// The image-to-relief editor page: its controls send the editor's requests, and the native
// side calls back through Image.init, Image.SetInitialImage, Image.SetReturnBackImage,
// Image.SetImageSize and reverseHover. Every text that comes from the native side goes into
// the document as text only.
(function () {
  'use strict';
  var zq = window.zq;
  var $ = function (id) { return document.getElementById(id); };
  var STEP_NAMES = ['one', 'two', 'three', 'four', 'five'];
  var COLOURS = ['black', 'white', 'red', 'blue', 'green', 'yellow', 'cyan', 'orange', 'purple'];
  var tool = null;
  // The step images, oldest first, and which of them the picture shows (-1: the initial one).
  var steps = [];
  var current = -1;

  // Editor requests carry one parameter object as the first element of "params".
  function send(method, params, ok, fail) {
    zq.call(method, [params === undefined ? {} : params], ok, fail);
  }

  function t(key) { return zq.t ? zq.t(key) : key; }

  function say(text) { zq.show($('message'), text); }

  function setOpen(open) {
    $('editor').classList.toggle('closed', !open);
    zq.show($('picture-state'), t(open ? 'Picture open' : 'No picture'));
  }

  function number(id, fallback) {
    var value = parseFloat($(id).value);
    return isFinite(value) ? value : fallback;
  }

  // Tools.
  function showTool(name) {
    tool = name;
    Array.prototype.forEach.call(document.querySelectorAll('.tool'), function (panel) {
      panel.hidden = panel.id !== 'tool-' + name;
    });
    Array.prototype.forEach.call(document.querySelectorAll('[data-tool]'), function (tab) {
      tab.setAttribute('aria-selected', String(tab.getAttribute('data-tool') === name));
    });
    $('move').checked = false;
    if (name === 'pen') {
      send('async_image_pen', {size: number('pen-size', 5), color: $('pen-color').value, shape: $('pen-shape').value});
    } else if (name === 'text') {
      send('async_image_text', {font: $('text-font').value, size: number('text-size', 24), color: $('text-color').value});
    } else if (name === 'eraser') {
      send('async_image_eraser_setsize', {size: number('eraser-size', 10)});
    } else if (name === 'cut') {
      send('async_image_cut', {shape: $('cut-shape').value, style: $('cut-same').checked});
    }
  }

  function fillColours() {
    Array.prototype.forEach.call(document.querySelectorAll('select.colours'), function (select) {
      COLOURS.forEach(function (name) {
        var option = document.createElement('option');
        option.value = name;
        option.textContent = t(name.charAt(0).toUpperCase() + name.slice(1));
        select.appendChild(option);
      });
    });
  }

  function loadFonts() {
    send('async_image_get_font', {}, function (result) {
      var select = $('text-font');
      select.textContent = '';
      ((result && result.fonts) || []).forEach(function (name) {
        var option = document.createElement('option');
        option.value = String(name);
        option.textContent = String(name);
        select.appendChild(option);
      });
    });
  }

  function loadHeights() {
    send('async_image_getheight_modelheight_baseheight', {}, function (result) {
      if (!result) return;
      $('base-height').value = String(result.baseheight);
      $('relief-height').value = String(result.modelheight);
    });
    send('async_image_getbasemodeltype', {}, function (result) {
      var type = result ? String(result.type) : '0';
      Array.prototype.forEach.call(document.querySelectorAll('input[name=base]'), function (radio) {
        radio.checked = radio.value === type;
      });
    });
  }

  // A refused picture leaves the editor as it was; the reason in words.
  function refused(code, result) {
    var reason = result && result.reason;
    if (reason === 'too large') say(t('The picture is too large to open (at most 40 million pixels).'));
    else if (reason === 'not a picture') say(t('The file is not a picture that can be opened.'));
    else say(t('The picture could not be opened.'));
  }
  function opened() {
    setOpen(true);
    say('');
    loadHeights();
  }
  // From 0 the page starts afresh; from 1 it keeps its tools and settings.
  function openPicture(method, from) {
    send(method, {from: from}, opened, refused);
  }
  function openByKey() {
    zq.fn.CallFunc_Img_ImageOpen_ZQ().then(opened, function (error) { refused(error.code, error.result); });
  }

  // Undo and redo walk the step images; before the oldest lies the initial picture.
  function showSteps() {
    $('step-undo').disabled = current < 0;
    $('step-redo').disabled = current >= steps.length - 1;
    Array.prototype.forEach.call($('steps').querySelectorAll('.step'), function (button, index) {
      button.setAttribute('aria-current', String(index === current));
    });
    $('initial').setAttribute('aria-current', String(current < 0));
    document.body.setAttribute('data-step', String(current));
  }
  function goToStep(index) {
    current = index;
    if (index < 0) zq.fn.CallFunc_Img_Initial().catch(function () {});
    else send('async_image_back', {step: STEP_NAMES[index]});
    showSteps();
  }

  function commitDrawing() { zq.fn.CallFunc_Img_ImageTo3D().catch(function () {}); }

  // Convert: the drawing is burnt in, then the relief goes into the scene and the editor
  // closes; neither request is answered, the progress shows until the page starts again.
  function convert() {
    $('convert').disabled = true;
    $('convert-progress').hidden = false;
    zq.show($('convert-state'), t('Converting…'));
    document.body.setAttribute('data-converting', '1');
    commitDrawing();
    send('async_image_save');
  }
  function convertEnded() {
    $('convert').disabled = false;
    $('convert-progress').hidden = true;
    zq.show($('convert-state'), '');
    document.body.setAttribute('data-converting', '0');
  }

  // Keys of the picture area, unless a field has them.
  var moving = false;
  function onKey(event) {
    var target = event.target;
    if (target && /^(INPUT|SELECT|TEXTAREA)$/.test(target.tagName) && event.key !== 'Escape') return;
    if (event.type === 'keyup') {
      if (event.key === ' ' && moving) {
        moving = false;
        zq.fn.CallFunc_Img_ImageMove410().catch(function () {});
      }
      return;
    }
    var handled = true;
    if (event.key === 'o' && (event.ctrlKey || event.metaKey)) openByKey();
    else if (event.ctrlKey || event.metaKey || event.altKey) handled = false;
    else if (event.key === '+' || event.key === '=') zq.fn.CallFunc_Img_ImageZoomIn().catch(function () {});
    else if (event.key === '-') zq.fn.CallFunc_Img_ImageZoomOut().catch(function () {});
    else if (event.key === 'Enter') commitDrawing();
    else if (event.key === 'i' || event.key === 'I') zq.fn.CallFunc_Img_ImageReverse().catch(function () {});
    else if (event.key === 'Escape') zq.fn.CallFunc_Img_ImageExit().catch(function () {});
    else if (event.key === ' ') {
      if (!moving) {
        moving = true;
        zq.fn.CallFunc_Img_ImageMove411().catch(function () {});
      }
    } else handled = false;
    if (handled) event.preventDefault();
  }

  // Steps: one button per saved step image, oldest first.
  function setSteps(paths) {
    steps = paths.slice(0, STEP_NAMES.length);
    current = steps.length - 1;
    var row = $('steps');
    Array.prototype.slice.call(row.querySelectorAll('.step')).forEach(function (button) { row.removeChild(button); });
    paths.slice(0, STEP_NAMES.length).forEach(function (path, index) {
      var button = document.createElement('button');
      button.className = 'step';
      button.textContent = String(index + 1);
      button.title = String(path);
      button.addEventListener('click', function () { goToStep(index); });
      row.appendChild(button);
    });
    showSteps();
  }

  // Calls from the native side. window.Image stays the picture constructor.
  var Image = window.Image;
  Image.init = function () {
    convertEnded();
    setSteps([]);
    setOpen(false);
    tool = null;
    showTool('');
  };
  Image.SetInitialImage = function (path) {
    $('initial').title = String(path);
    setOpen(true);
  };
  Image.SetReturnBackImage = function (list) {
    setSteps(list && Array.isArray(list.path) ? list.path : []);
  };
  Image.SetImageSize = function (width, height) {
    $('size-x').value = String(parseInt(width, 10) || '');
    $('size-y').value = String(parseInt(height, 10) || '');
  };
  window.reverseHover = function () {
    Array.prototype.forEach.call(document.querySelectorAll(':hover'), function (element) { element.blur && element.blur(); });
  };
  window.Color = window.Color || {change: function (name) { document.body.setAttribute('data-colour', String(name)); }};
  window.Language2d = window.Language2d || {
    set: function (code) { if (zq.useLanguage) zq.useLanguage(String(code), ''); }
  };

  function wire() {
    $('open').addEventListener('click', function () { openPicture('async_image_open', 0); });
    $('replace').addEventListener('click', function () { openPicture('async_load_image', 1); });
    $('finish').addEventListener('click', function () { send('async_finish'); });
    $('convert').addEventListener('click', convert);
    $('step-undo').addEventListener('click', function () { if (current >= 0) goToStep(current - 1); });
    $('step-redo').addEventListener('click', function () { if (current < steps.length - 1) goToStep(current + 1); });
    $('show-inverted').addEventListener('click', function () { send('async_reverse'); });
    document.addEventListener('keydown', onKey);
    document.addEventListener('keyup', onKey);
    $('exit').addEventListener('click', function () {
      send('async_image_exit', {}, function (result) {
        if (result === true) setOpen(false);
      });
    });
    Array.prototype.forEach.call(document.querySelectorAll('[data-tool]'), function (tab) {
      tab.addEventListener('click', function () { showTool(tab.getAttribute('data-tool')); });
    });
    $('pen-shape').addEventListener('change', function () { send('async_image_pen_setshape', {shape: this.value}); });
    $('pen-color').addEventListener('change', function () { send('async_image_pen_setcolor', {color: this.value}); });
    $('pen-size').addEventListener('change', function () { send('async_image_pen_setsize', {size: number('pen-size', 5)}); });
    $('text-font').addEventListener('change', function () { send('async_image_text_font', {font: this.value}); });
    $('text-size').addEventListener('change', function () { send('async_image_text_size', {size: number('text-size', 24)}); });
    $('text-color').addEventListener('change', function () { send('async_image_text_color', {color: this.value}); });
    $('eraser-size').addEventListener('change', function () { send('async_image_eraser_setsize', {size: number('eraser-size', 10)}); });
    $('cut-shape').addEventListener('change', function () { send('async_image_cut_shape', {shape: this.value}); });
    $('cut-same').addEventListener('change', function () { send('async_image_cut_same_size', {style: this.checked}); });
    $('restore-back').addEventListener('click', function () { send('async_image_restore_back'); });
    $('to3d').addEventListener('click', function () { send('async_image_to3d'); });
    $('move').addEventListener('change', function () { send('async_image_move', {move: this.checked}); });
    $('lock').addEventListener('click', function () { send('async_image_lock'); });
    $('zoomin').addEventListener('click', function () { send('async_image_zoomin'); });
    $('zoomout').addEventListener('click', function () { send('async_image_zoomout'); });
    $('initial').addEventListener('click', function () {
      current = -1;
      send('async_image_initial');
      showSteps();
    });
    $('style').addEventListener('change', function () { send('async_image_style', {style: this.value}); });
    Array.prototype.forEach.call(document.querySelectorAll('input[name=base]'), function (radio) {
      radio.addEventListener('change', function () {
        if (radio.checked) send('async_image_setbasemodeltype', {type: parseInt(radio.value, 10)});
      });
    });
    $('setsize').addEventListener('click', function () {
      var x = zq.check ? zq.check.number($('size-x').value, 10, 500) : number('size-x', null);
      var y = zq.check ? zq.check.number($('size-y').value, 10, 500) : number('size-y', null);
      if (x === null || y === null) {
        say(t('Width and height must lie between 10 and 500 mm.'));
        return;
      }
      say('');
      send('async_image_setsize', {x: Number(x), y: Number(y)});
    });
    $('fit').addEventListener('click', function () { send('async_image_fit_proportion'); });
    $('base-height').addEventListener('change', function () {
      send('async_image_setheight_base', {height: number('base-height', 0)});
    });
    $('relief-height').addEventListener('change', function () {
      send('async_image_setheight_model', {height: number('relief-height', 1)});
    });
    $('invert').addEventListener('click', function () { send('async_image_reverse'); });
    document.addEventListener('mousedown', function () { send('async_image_mousedown_webview'); });
  }

  fillColours();
  wire();
  setOpen(false);
  loadFonts();
  if (zq.translate) zq.translate(document);
})();
