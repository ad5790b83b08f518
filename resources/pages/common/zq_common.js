// Shared page script of the program's pages, on top of bridge.js (which it needs first):
// requests as promises with their parameters checked and shaped as the handlers read them,
// the one escape helper, input checks and the page's translation table.
(function () {
  'use strict';
  var zq = window.zq;

  // A reply failure: the handler's code and what it answered ({"Result": "ERROR"} mostly).
  function RequestFailure(method, code, result) {
    this.method = method;
    this.code = code;
    this.result = result;
  }
  // What the user reads: the reason in words, never the code.
  RequestFailure.prototype.toString = function () { return zq.reason(this); };
  zq.RequestFailure = RequestFailure;

  // A failure in words. The program sends the reason in its language (the page's, as the
  // language is set for both) where it knows one; a text left untranslated ("[!]-401") or a
  // bare code is never shown.
  zq.reason = function (error) {
    var result = error && error.result;
    var reason = result && typeof result === 'object' && typeof result.Reason === 'string' ? result.Reason : '';
    if (reason && reason.indexOf('[!]') !== 0) return reason;
    if (error instanceof RequestFailure) {
      if (error.code === -1 && result && result.Result !== 'ERROR') {
        return zq.t(window.Application ? 'A value of this request is not acceptable.' : 'The program cannot be reached.');
      }
      return zq.t('The program refused this request.');
    }
    return zq.t('Failed');
  };

  // Every value goes as text in a one-element array; an array value is sent element by
  // element. Only strings, finite numbers and booleans are accepted.
  function shapeParams(params) {
    var shaped = {};
    Object.keys(params || {}).forEach(function (key) {
      var values = Array.isArray(params[key]) ? params[key] : [params[key]];
      shaped[key] = values.map(function (value) {
        if (typeof value === 'boolean') return value ? '1' : '0';
        if (typeof value === 'number') {
          if (!isFinite(value)) throw new TypeError('parameter ' + key + ' is not a finite number');
          return String(value);
        }
        if (typeof value !== 'string') throw new TypeError('parameter ' + key + ' is no text');
        return value;
      });
    });
    return shaped;
  }
  zq.shapeParams = shapeParams;

  // One request; resolves with the reply's result, rejects with a RequestFailure.
  zq.request = function (method, params) {
    return new Promise(function (resolve, reject) {
      var shaped;
      try {
        shaped = shapeParams(params);
      } catch (e) {
        reject(new RequestFailure(method, -1, {Result: e.message}));
        return;
      }
      zq.call(method, shaped, resolve, function (code, result) { reject(new RequestFailure(method, code, result)); });
    });
  };


  // A persistent request: `each` gets every reply; the returned function cancels it.
  zq.subscribe = function (method, params, each, failed) {
    var key = zq.call(method, shapeParams(params), each, failed || function () {}, true);
    return function () { zq.cancel(key); };
  };

  // The single escape for the rare place that needs markup text; the pages otherwise set
  // textContent (zq.show) and never parse reply texts as HTML.
  zq.escape = function (text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c];
    });
  };

  // Reply texts that the handlers percent-encode (printer names); undecodable stays as sent.
  zq.decodeText = function (text) {
    try {
      return decodeURIComponent(String(text));
    } catch (e) {
      return String(text);
    }
  };

  // The page-scheme URL of a picture the program keeps in its data folder (the store's picture
  // cache, the start view's banner and video pictures), null for any other path. Only a
  // convenience: the program checks every such URL again before it answers it.
  var PICTURE_FOLDERS = [
    ['cache', /\/Vornhelm\/Temp\/Cache\/([^\/\\]+)$/],
    ['banner', /\/Vornhelm\/Data\/Banner\/([^\/\\]+)$/],
    ['video', /\/Vornhelm\/Data\/Video\/([^\/\\]+)$/]
  ];
  zq.pictureUrl = function (path) {
    var text = String(path === undefined || path === null ? '' : path);
    if (text.indexOf('\0') >= 0) return null;
    for (var i = 0; i < PICTURE_FOLDERS.length; i++) {
      var found = PICTURE_FOLDERS[i][1].exec(text);
      if (found && /^.+\.(png|jpe?g|bmp|gif|webp)$/i.test(found[1]))
        return 'vornhelm://pictures/' + PICTURE_FOLDERS[i][0] + '/' + encodeURIComponent(found[1]);
    }
    return null;
  };
  // Shows the kept picture `path` inside `holder` (the drawn placeholder) with the translated
  // alt text of `altKey`; the placeholder alone stays when there is none or it fails to load.
  // holder's data-picture tells which: "none", "loading", "shown" or "failed".
  zq.showPicture = function (holder, path, altKey) {
    var url = zq.pictureUrl(path);
    var shown = holder.querySelector('img');
    if (shown && url && shown.getAttribute('src') === url) return;
    if (shown) holder.removeChild(shown);
    holder.setAttribute('data-picture', url ? 'loading' : 'none');
    if (!url) return;
    var img = document.createElement('img');
    img.setAttribute('data-t-alt', altKey);
    img.alt = zq.t(altKey);
    img.addEventListener('load', function () { holder.setAttribute('data-picture', 'shown'); });
    img.addEventListener('error', function () {
      if (img.parentNode === holder) holder.removeChild(img);
      holder.setAttribute('data-picture', 'failed');
    });
    img.src = url;
    holder.appendChild(img);
  };

  // The one DOM builder of the pages: zq.el(tag, attributes, children).
  //   t: a translation key, shown as the element's text and kept in data-t so that a change
  //      of language translates it again; text: a text shown as it stands (reply texts);
  //   tTitle / tPlaceholder / tAlt: translated tooltip, placeholder and alt text;
  //   on: {event: listener}; hidden, disabled, checked, selected, value: properties;
  //   any other name is set as an attribute (false, null and undefined leave it out).
  // children: nodes or texts (a text becomes a text node, never markup); null is skipped.
  var PROPERTIES = ['hidden', 'disabled', 'checked', 'selected', 'value'];
  zq.el = function (tag, attributes, children) {
    var element = document.createElement(tag);
    var given = attributes || {};
    Object.keys(given).forEach(function (name) {
      var value = given[name];
      if (value === undefined || value === null || value === false && PROPERTIES.indexOf(name) < 0) return;
      if (name === 't') {
        element.setAttribute('data-t', value);
        element.textContent = zq.t(value);
      } else if (name === 'text') {
        element.textContent = String(value);
      } else if (name === 'tTitle' || name === 'tPlaceholder' || name === 'tAlt') {
        var member = name.slice(1).toLowerCase();
        element.setAttribute('data-t-' + member, value);
        element[member] = zq.t(value);
      } else if (name === 'on') {
        Object.keys(value).forEach(function (event) { element.addEventListener(event, value[event]); });
      } else if (PROPERTIES.indexOf(name) >= 0) {
        element[name] = value;
      } else {
        element.setAttribute(name, value === true ? '' : String(value));
      }
    });
    var list = children === undefined || children === null ? [] : Array.isArray(children) ? children : [children];
    list.forEach(function (child) {
      if (child === null || child === undefined) return;
      element.appendChild(typeof child === 'string' || typeof child === 'number' ? document.createTextNode(String(child)) : child);
    });
    return element;
  };

  // Input checks: each returns the value to send, or null when the input is not acceptable.
  zq.check = {
    // A decimal number within [min, max], written plainly ("12", "-0.5"; no exponent, no hex).
    number: function (text, min, max) {
      var t = String(text).trim();
      if (!/^[-+]?(\d+(\.\d*)?|\.\d+)$/.test(t)) return null;
      var value = Number(t);
      if (!isFinite(value) || value < min || value > max) return null;
      return value;
    },
    integer: function (text, min, max) {
      var t = String(text).trim();
      if (!/^[-+]?\d+$/.test(t)) return null;
      var value = Number(t);
      return value >= min && value <= max ? value : null;
    },
    // Text of at most `max` characters without control characters.
    text: function (text, max) {
      var t = String(text);
      if (t.length > max || /[\u0000-\u001f\u007f]/.test(t)) return null;
      return t;
    },
    // "#rrggbb" (a colour input's value) as the handlers' "r,g,b".
    colour: function (text) {
      var m = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(String(text));
      if (!m) return null;
      return [m[1], m[2], m[3]].map(function (h) { return String(parseInt(h, 16)); }).join(',');
    },
    // A host name or dotted address, as a proxy or printer address may be.
    host: function (text) {
      var t = String(text).trim();
      return /^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$/.test(t) ? t : null;
    }
  };

  // What the program calls on a page ("SYNC.model", "Popup.showModelInfo"): several parts of
  // a page may listen to one call, each gets the call's arguments in the order they listened.
  var listeners = {};
  zq.listen = function (name, listener) {
    var dot = name.indexOf('.');
    var space = name.slice(0, dot), member = name.slice(dot + 1);
    if (!listeners[name]) {
      listeners[name] = [];
      var target = window[space] = window[space] || {};
      target[member] = function () {
        var args = arguments;
        listeners[name].forEach(function (each) { each.apply(null, args); });
      };
    }
    listeners[name].push(listener);
  };

  // Translation: page tables in common/lang/<code>.js register themselves here; missing
  // keys show the English text, which is the key itself.
  var tables = {};
  var language = 'en';
  zq.registerTexts = function (code, table) { tables[code] = table; };
  zq.t = function (key) {
    var table = tables[language];
    return table && typeof table[key] === 'string' && table[key] ? table[key] : key;
  };
  zq.language = function () { return language; };
  // A text built of keys and values (a status, an estimate, the model line): shown now and
  // built again whenever the page is translated, as the data-t texts are.
  // A plain text shown later takes the element back from its words, or a change of language
  // would bring the old words back.
  var worded = [];
  var showText = zq.show;
  zq.show = function (element, text) {
    element.zqWords = null;
    showText(element, text);
  };
  zq.showWords = function (element, build) {
    showText(element, build());
    element.zqWords = build;
    if (worded.indexOf(element) < 0) worded.push(element);
  };
  // Every element with data-t gets the translated text of its key (as text); elements with
  // data-t-title the translated tooltip, data-t-alt a picture's alt text.
  zq.translate = function (root) {
    var scope = root || document;
    // Texts of elements no longer in the page are let go.
    worded = worded.filter(function (element) { return element.isConnected !== false && element.zqWords; });
    worded.forEach(function (element) {
      if (!root || root.contains(element)) showText(element, element.zqWords());
    });
    Array.prototype.forEach.call(scope.querySelectorAll('[data-t]'), function (element) {
      element.textContent = zq.t(element.getAttribute('data-t'));
    });
    Array.prototype.forEach.call(scope.querySelectorAll('[data-t-title]'), function (element) {
      element.title = zq.t(element.getAttribute('data-t-title'));
    });
    Array.prototype.forEach.call(scope.querySelectorAll('[data-t-alt]'), function (element) {
      element.alt = zq.t(element.getAttribute('data-t-alt'));
    });
    Array.prototype.forEach.call(scope.querySelectorAll('[data-t-placeholder]'), function (element) {
      element.placeholder = zq.t(element.getAttribute('data-t-placeholder'));
    });
  };
  // Loads the page table of a language code ("en", "de", ...) and translates the page.
  zq.useLanguage = function (code, base) {
    return new Promise(function (resolve) {
      var safe = /^[a-z]{2}$/.test(code) ? code : 'en';
      language = safe;
      if (safe === 'en' || tables[safe]) {
        zq.translate();
        resolve(safe);
        return;
      }
      var script = document.createElement('script');
      script.src = (base || '') + 'common/lang/' + safe + '.js';
      // A language without a page table stays in English.
      script.onload = script.onerror = function () {
        zq.translate();
        resolve(safe);
      };
      document.head.appendChild(script);
    });
  };
})();
