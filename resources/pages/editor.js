// The image-to-relief editor page: its controls send the editor's requests, and the native
// side calls back through Image.init, Image.SetInitialImage, Image.SetReturnBackImage,
// Image.SetImageSize and reverseHover. Every text that comes from the native side goes into
// the document as text only.
(function () {
  'use strict';
  var zq = window.zq;
  var $ = function (id) { return document.getElementById(id); };
  var STEP_NAMES = ['one', 'two', 'three', 'four', 'five'];
  // The step images, oldest first, and which of them the picture shows (-1: the initial one).
  var steps = [];
  var current = -1;

  function say(text) { zq.show($('message'), text); }
  // A refused request, in words.
  function failed(error) { say(zq.reason(error)); }

  function setOpen(open) {
    $('editor').classList.toggle('closed', !open);
    zq.show($('picture-state'), zq.t(open ? 'Picture open' : 'No picture'));
  }

  function number(id, fallback) {
    var value = parseFloat($(id).value);
    return isFinite(value) ? value : fallback;
  }

  // Tools: choosing one sends its settings as they stand.
  function showTool(name) {
    Array.prototype.forEach.call(document.querySelectorAll('.tool'), function (panel) {
      panel.hidden = panel.id !== 'tool-' + name;
    });
    Array.prototype.forEach.call(document.querySelectorAll('[data-tool]'), function (tab) {
      tab.setAttribute('aria-selected', String(tab.getAttribute('data-tool') === name));
    });
    $('move').checked = false;
    if (name === 'pen') {
      zq.api.async_image_pen.send({size: number('pen-size', 5), color: $('pen-color').value,
                                   shape: $('pen-shape').value});
    } else if (name === 'text') {
      zq.api.async_image_text.send({font: $('text-font').value, size: number('text-size', 24),
                                    color: $('text-color').value});
    } else if (name === 'eraser') {
      zq.api.async_image_eraser_setsize.send({size: number('eraser-size', 10)});
    } else if (name === 'cut') {
      zq.api.async_image_cut.send({shape: $('cut-shape').value, style: $('cut-same').checked});
    }
  }

  // The pen's and the text's colours: one list for both choices.
  var COLOURS = [
    {value: 'black', t: 'Black'}, {value: 'white', t: 'White'}, {value: 'red', t: 'Red'},
    {value: 'blue', t: 'Blue'}, {value: 'green', t: 'Green'}, {value: 'yellow', t: 'Yellow'},
    {value: 'cyan', t: 'Cyan'}, {value: 'orange', t: 'Orange'}, {value: 'purple', t: 'Purple'}
  ];
  function fillColours() {
    Array.prototype.forEach.call(document.querySelectorAll('select.colours'), function (select) {
      COLOURS.forEach(function (colour) { select.appendChild(zq.el('option', colour)); });
    });
  }

  function loadFonts() {
    zq.api.async_image_get_font().then(function (result) {
      var select = $('text-font');
      select.textContent = '';
      ((result && result.fonts) || []).forEach(function (name) {
        select.appendChild(zq.el('option', {value: String(name), text: String(name)}));
      });
    }, failed);
  }

  // The relief's heights and base as the program holds them.
  function loadHeights() {
    zq.api.async_image_getheight_modelheight_baseheight().then(function (result) {
      if (!result) return;
      $('base-height').value = String(result.baseheight);
      $('relief-height').value = String(result.modelheight);
    }, failed);
    zq.api.async_image_getbasemodeltype().then(function (result) {
      var type = result ? String(result.type) : '0';
      Array.prototype.forEach.call(document.querySelectorAll('input[name=base]'), function (radio) {
        radio.checked = radio.value === type;
      });
    }, failed);
  }

  // A refused picture leaves the editor as it was; the reason in words. The program names
  // the two reasons it knows; a request that never reached it says why.
  function refused(error) {
    var reason = error && error.result && error.result.reason;
    if (reason === 'too large') say(zq.t('The picture is too large to open (at most 40 million pixels).'));
    else if (reason === 'not a picture') say(zq.t('The file is not a picture that can be opened.'));
    else if (error && error.code === -1) failed(error);
    else say(zq.t('The picture could not be opened.'));
  }
  function opened() {
    setOpen(true);
    say('');
  }
  // From 0 the page starts afresh; from 1 it keeps its tools and settings.
  function openPicture(request, from) {
    request({from: from}).then(opened, refused);
  }

  // Leaving asks whether to keep the relief; only a kept one closes the page here, a dropped
  // one closes through the program.
  function leave(request) {
    request().then(function (result) {
      if (result === true) setOpen(false);
    }, failed);
  }

  // Undo and redo walk the step images; before the oldest lies the initial picture. Going
  // back gives the relief the program's own heights again.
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
    if (index < 0) zq.fn.CallFunc_Img_Initial().catch(failed);
    else zq.api.async_image_back.send({step: STEP_NAMES[index]});
    showSteps();
    loadHeights();
  }

  function commitDrawing() { zq.fn.CallFunc_Img_ImageTo3D().catch(failed); }

  // Convert: the drawing is burnt in, then the relief goes into the scene and the editor
  // closes; neither request is answered, the progress shows until the page starts again.
  function convert() {
    $('convert').disabled = true;
    $('convert-progress').hidden = false;
    zq.show($('convert-state'), zq.t('Converting…'));
    document.body.setAttribute('data-converting', '1');
    commitDrawing();
    zq.api.async_image_save.send();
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
        zq.fn.CallFunc_Img_ImageMove410().catch(failed);
      }
      return;
    }
    var handled = true;
    if (event.key === 'o' && (event.ctrlKey || event.metaKey)) zq.fn.CallFunc_Img_ImageOpen_ZQ().then(opened, refused);
    else if (event.ctrlKey || event.metaKey || event.altKey) handled = false;
    else if (event.key === '+' || event.key === '=') zq.fn.CallFunc_Img_ImageZoomIn().catch(failed);
    else if (event.key === '-') zq.fn.CallFunc_Img_ImageZoomOut().catch(failed);
    else if (event.key === 'Enter') commitDrawing();
    else if (event.key === 'i' || event.key === 'I') zq.fn.CallFunc_Img_ImageReverse().catch(failed);
    else if (event.key === 'Escape') leave(zq.fn.CallFunc_Img_ImageExit);
    else if (event.key === ' ') {
      if (!moving) {
        moving = true;
        zq.fn.CallFunc_Img_ImageMove411().catch(failed);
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
    steps.forEach(function (path, index) {
      row.appendChild(zq.el('button', {'class': 'step', title: String(path), text: String(index + 1),
                                       on: {click: function () { goToStep(index); }}}));
    });
    showSteps();
  }

  // Calls from the native side. window.Image stays the picture constructor.
  var Image = window.Image;
  Image.init = function () {
    convertEnded();
    setSteps([]);
    setOpen(false);
    showTool('');
  };
  // Every opening ends here, from this page or from the main page: the relief settings of
  // the new picture are the program's.
  Image.SetInitialImage = function (path) {
    $('initial').title = String(path);
    setOpen(true);
    loadHeights();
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
    set: function (code) { zq.useLanguage(String(code), ''); }
  };

  // A control's change sends one request with the control's value.
  function onChange(id, send) {
    $(id).addEventListener('change', function () { send(this); });
  }
  function onClick(id, listener) { $(id).addEventListener('click', listener); }

  function wire() {
    onClick('open', function () { openPicture(zq.api.async_image_open, 0); });
    onClick('replace', function () { openPicture(zq.api.async_load_image, 1); });
    onClick('finish', function () { zq.api.async_finish.send(); });
    onClick('exit', function () { leave(zq.api.async_image_exit); });
    onClick('convert', convert);
    onClick('step-undo', function () { if (current >= 0) goToStep(current - 1); });
    onClick('step-redo', function () { if (current < steps.length - 1) goToStep(current + 1); });
    onClick('initial', function () {
      current = -1;
      zq.api.async_image_initial.send();
      showSteps();
      loadHeights();
    });
    document.addEventListener('keydown', onKey);
    document.addEventListener('keyup', onKey);
    Array.prototype.forEach.call(document.querySelectorAll('[data-tool]'), function (tab) {
      tab.addEventListener('click', function () { showTool(tab.getAttribute('data-tool')); });
    });
    onChange('pen-shape', function (input) { zq.api.async_image_pen_setshape.send({shape: input.value}); });
    onChange('pen-color', function (input) { zq.api.async_image_pen_setcolor.send({color: input.value}); });
    onChange('pen-size', function () { zq.api.async_image_pen_setsize.send({size: number('pen-size', 5)}); });
    onChange('text-font', function (input) { zq.api.async_image_text_font.send({font: input.value}); });
    onChange('text-size', function () { zq.api.async_image_text_size.send({size: number('text-size', 24)}); });
    onChange('text-color', function (input) { zq.api.async_image_text_color.send({color: input.value}); });
    onChange('eraser-size', function () { zq.api.async_image_eraser_setsize.send({size: number('eraser-size', 10)}); });
    onChange('cut-shape', function (input) { zq.api.async_image_cut_shape.send({shape: input.value}); });
    onChange('cut-same', function (input) { zq.api.async_image_cut_same_size.send({style: input.checked}); });
    onChange('move', function (input) { zq.api.async_image_move.send({move: input.checked}); });
    onClick('restore-back', function () { zq.api.async_image_restore_back.send(); });
    onClick('to3d', function () { zq.api.async_image_to3d.send(); });
    onClick('lock', function () { zq.api.async_image_lock.send(); });
    onClick('zoomin', function () { zq.api.async_image_zoomin.send(); });
    onClick('zoomout', function () { zq.api.async_image_zoomout.send(); });
    onChange('style', function (input) { zq.api.async_image_style.send({style: input.value}); });
    Array.prototype.forEach.call(document.querySelectorAll('input[name=base]'), function (radio) {
      radio.addEventListener('change', function () {
        if (radio.checked) zq.api.async_image_setbasemodeltype({type: parseInt(radio.value, 10)}).catch(failed);
      });
    });
    onClick('setsize', function () {
      var x = zq.check.number($('size-x').value, 10, 500);
      var y = zq.check.number($('size-y').value, 10, 500);
      if (x === null || y === null) {
        say(zq.t('Width and height must lie between 10 and 500 mm.'));
        return;
      }
      say('');
      zq.api.async_image_setsize.send({x: x, y: y});
    });
    onClick('fit', function () { zq.api.async_image_fit_proportion.send(); });
    onChange('base-height', function () {
      zq.api.async_image_setheight_base.send({height: number('base-height', 0)});
    });
    onChange('relief-height', function () {
      zq.api.async_image_setheight_model.send({height: number('relief-height', 1)});
    });
    onClick('invert', function () { zq.api.async_image_reverse().catch(failed); });
    onClick('show-inverted', function () { zq.api.async_reverse().catch(failed); });
    document.addEventListener('mousedown', function () { zq.api.async_image_mousedown_webview.send(); });
  }

  wire();
  setOpen(false);
  fillColours();
  loadFonts();
  zq.translate(document);
  // The program's language from the start, not only once it changes (Language2d.set).
  zq.api.async_get_language().then(function (result) {
    return zq.useLanguage(result && result.language ? String(result.language) : 'en', '');
  }).then(function () { setOpen(!$('editor').classList.contains('closed')); }, failed);
})();
