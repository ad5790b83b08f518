// The main page's solids: the primitive kinds, the sizes of the selected primitive and the
// text solids with the fonts of the program's font table.
(function () {
  'use strict';
  var page = zq.page, $ = page.$, on = page.on, act = page.act, ignore = page.ignore;

  zq.page.area('primitives', ['models'], function (area) {
    var refuse = area.use('models').refuse;

    // The page's kind index (what async_add_base_model takes) of the text solid.
    var TEXT_KIND = '12';
    // The program's solid type (what Popup.getBaseType names) of the text solid.
    var TEXT_TYPE = '12';
    // Per solid type, what each of the four sizes is (null: the solid does not use it). The
    // names match the labels' data-size-name in the markup.
    var SIZES = {
      1: ['length', 'width', 'height', null],
      2: ['radius', null, null, null],
      3: ['radius', 'height', null, null],
      4: ['radius', 'height', 'sides', null],
      5: ['radius', 'height', null, null],
      6: ['bottom', 'top', 'height', 'sides'],
      7: ['outer', 'inner', null, null],
      8: ['inner', 'outer', 'height', null],
      9: ['length', 'width', 'height', null],
      10: ['length', 'width', 'height', null],
      11: ['inner', 'outer', 'height', 'points']
    };
    var COUNTS = {sides: true, points: true};

    Array.prototype.forEach.call(document.querySelectorAll('button.primitive'), function (button) {
      button.addEventListener('click', function () {
        act(button, 'Add a solid', zq.api.async_add_base_model({type: button.getAttribute('data-kind')})).catch(ignore);
      });
    });

    // ---- Sizes of the selected primitive ----
    var shown = {type: '', values: []};
    // The program tells the selected solid's sizes again after many changes of the scene; a
    // size typed and not applied yet stays as long as the solid's sizes are those shown.
    function showSizes(type, values) {
      var names = SIZES[type];
      var same = !!names && shown.type === String(type) && shown.values.join(',') === values.join(',');
      // The block keeps its room with no solid selected (main/tools.css): greyed and idle.
      $('primitive-sizes').classList.toggle('idle', !names);
      $('primitive-sizes').setAttribute('data-type', names ? String(type) : '');
      Array.prototype.forEach.call($('primitive-sizes').querySelectorAll('input, button'), function (control) {
        control.disabled = !names;
      });
      if (names) shown = {type: String(type), values: values};
      for (var i = 0; i < 4; ++i) {
        var row = document.querySelector('#primitive-sizes [data-size="' + i + '"]');
        row.classList.toggle('unused', !!names && !names[i]);
        // Idle, each row names its first size.
        var name = names ? names[i] : row.querySelector('[data-size-name]').getAttribute('data-size-name');
        Array.prototype.forEach.call(row.querySelectorAll('[data-size-name]'), function (label) {
          label.hidden = label.getAttribute('data-size-name') !== name;
        });
        var field = $('size-' + i);
        if (same && field.hasAttribute('data-typed')) continue;
        field.removeAttribute('data-typed');
        field.value = names && values[i] !== undefined ? values[i] : '';
      }
    }
    [0, 1, 2, 3].forEach(function (i) {
      $('size-' + i).addEventListener('input', function () { $('size-' + i).setAttribute('data-typed', '1'); });
    });
    on('apply-sizes', function () {
      var names = SIZES[shown.type];
      if (!names) return;
      var sent = [];
      for (var i = 0; i < 4; ++i) {
        if (!names[i]) {
          sent.push(Number(shown.values[i]) || 0);
          continue;
        }
        var value = COUNTS[names[i]] ? zq.check.integer($('size-' + i).value, 3, 12)
                                     : zq.check.number($('size-' + i).value, 0.01, 10000);
        if (value === null) {
          return refuse('size-' + i, 'Apply sizes', COUNTS[names[i]] ? 'A count is a whole number from 3 to 12'
                                                                   : 'A size is a number from 0.01 to 10000 mm');
        }
        $('size-' + i).classList.remove('invalid');
        sent.push(value);
      }
      act($('apply-sizes'), 'Apply sizes', zq.api.async_set_basic_model_parameter({
        modelLength: sent[0], modelWidth: sent[1], modelHeight: sent[2], modelslides: sent[3]
      })).catch(ignore);
    });

    // ---- Text solids ----
    function fonts() {
      return zq.api.async_image_get_font().then(function (result) {
        var select = $('solid-font');
        while (select.firstChild) select.removeChild(select.firstChild);
        ((result && result.fonts) || []).forEach(function (name) {
          select.appendChild(zq.el('option', {value: name, text: name}));
        });
        select.setAttribute('data-count', String(select.options.length));
      }, function () { $('solid-font').setAttribute('data-count', '0'); });
    }
    // The text and font to send, or null after the refusal is shown.
    function textAndFont(what) {
      var text = zq.check.text($('solid-text').value.trim(), 100);
      if (text === null) return refuse('solid-text', what, 'The text may have at most 100 characters');
      if (text === '') return refuse('solid-text', what, 'Type the text of the solid first');
      if (!$('solid-font').value) return refuse('solid-font', what, 'No font is installed for text solids');
      $('solid-text').classList.remove('invalid');
      return {fontstr: text, fontpath: $('solid-font').value};
    }
    function setText(button, what, params) {
      return act(button, what, zq.api.async_set_font_model_parameter(params)).then(function () {
        $('solid-text').setAttribute('data-applied', params.fontstr);
      }, ignore);
    }
    // A new text solid comes with the program's own text; once it is the selected solid it
    // gets the typed one.
    var pendingText = null;
    on('add-text', function () {
      var params = textAndFont('Add text solid');
      if (!params) return;
      pendingText = params;
      act($('add-text'), 'Add text solid', zq.api.async_add_base_model({type: TEXT_KIND})).catch(function () {
        pendingText = null;
      });
    });
    on('apply-text', function () {
      var params = textAndFont('Change text');
      if (params) setText($('apply-text'), 'Change text', params);
    });

    // The selected solid ("sizes or text;font", its type, shown) or nothing selected ("").
    zq.listen('Popup.getBaseType', function (parameters, type) {
      type = String(type || '');
      $('apply-text').disabled = type !== TEXT_TYPE;
      if (type === TEXT_TYPE) {
        showSizes('', []);
        var text = String(parameters || ''), split = text.lastIndexOf(';');
        if (pendingText) {
          var params = pendingText;
          pendingText = null;
          setText($('add-text'), 'Add text solid', params);
        } else if (split >= 0) {
          $('solid-text').value = text.slice(0, split);
          if (text.slice(split + 1)) $('solid-font').value = text.slice(split + 1);
        }
        return;
      }
      showSizes(type, String(parameters || '').split(','));
    });

    showSizes('', []);
    page.beforeReady(function () { return fonts().catch(ignore); });
    return {};
  });
})();
