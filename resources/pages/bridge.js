// The page side of the native bridge: requests go out through window.Application and their
// replies come back through window.jsonrpcQuery.success / failure, percent-encoded JSON
// texts of the form {"result": value}.
(function () {
  'use strict';
  var pending = {};
  var next = 1;

  // Percent-escapes to bytes, the bytes read as UTF-8 with U+FFFD for whatever is none:
  // one stray byte must not make the whole reply unreadable.
  function percentDecode(text) {
    try {
      return decodeURIComponent(text);
    } catch (e) {
      var bytes = [];
      for (var i = 0; i < text.length; i++) {
        var c = text.charCodeAt(i);
        if (c === 37 && /^[0-9a-fA-F]{2}$/.test(text.substr(i + 1, 2))) {
          bytes.push(parseInt(text.substr(i + 1, 2), 16));
          i += 2;
        } else if (c < 128) {
          bytes.push(c);
        } else {
          var point = text.codePointAt(i);
          var encoded = new TextEncoder().encode(String.fromCodePoint(point));
          for (var k = 0; k < encoded.length; k++) bytes.push(encoded[k]);
          if (point > 0xFFFF) i++;
        }
      }
      return new TextDecoder('utf-8').decode(new Uint8Array(bytes));
    }
  }

  function decode(message) {
    try {
      return JSON.parse(percentDecode(String(message))).result;
    } catch (e) {
      return null;
    }
  }

  window.jsonrpcQuery = {
    success: function (key, message) {
      var entry = pending[key];
      if (!entry) return;
      if (!entry.persistent) delete pending[key];
      entry.ok(decode(message));
    },
    failure: function (key, code, message) {
      var entry = pending[key];
      if (!entry) return;
      delete pending[key];
      entry.fail(code, decode(message));
    }
  };

  // params: an object whose values are arrays, as the handlers read them.
  window.zq = {
    call: function (method, params, ok, fail, persistent) {
      var key = 'cb' + (next++);
      var done = ok || function () {};
      var failed = fail || function () {};
      if (!window.Application) {
        failed(-1, 'no native bridge');
        return key;
      }
      pending[key] = {ok: done, fail: failed, persistent: !!persistent};
      var request = JSON.stringify({jsonrpc: '2.0', protocol: 'zq', method: method, params: params || {}, id: key});
      window.Application.cefQueryOSX({request: request, persistent: !!persistent, cb_key: key});
      return key;
    },
    cancel: function (key) {
      delete pending[key];
      if (window.Application) window.Application.cefQueryCancelOSX(key);
    },
    // Tells the 3D view which part of the window the element covers.
    block: function (index, element) {
      var r = element.getBoundingClientRect();
      window.zq.call('async_set_mouse_block_region', {
        index: [String(index)], x: [String(Math.round(r.left))], y: [String(Math.round(r.top))],
        width: [String(Math.round(r.width))], height: [String(Math.round(r.height))]
      });
    },
    // Puts a reply text into the document as text, never as markup.
    show: function (element, text) {
      element.textContent = String(text);
    }
  };
})();
