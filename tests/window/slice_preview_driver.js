// Injected into the main page by the slice and preview window test only: the fill choices as
// listed in Japanese and in English, Slice on an empty plate, then open a cube and slice it
// again and again with another layer thickness, quality and fill (the estimate marked out of
// date after each change until the next slice), preview a layer, pause the print at two layers and take one pause back, load the
// page again (it is injected anew, the address's fragment tells it where the road stands), play the
// layers to the top and stop a second play, save the task file and leave the preview. Each
// step is reported through the page title ("step:...", and "probe:..." / "print:..." for the
// program's state). The animation's timer is replaced: the driver takes each step itself.
(function () {
  'use strict';
  var $ = drive.$, pause = drive.pause, step = drive.step, until = drive.until, click = drive.click;
  var choose = drive.choose;
  function failed() { return document.body.getAttribute('data-last-failure'); }

  function refuseEmpty() {
    click('slice');
    return until('empty-refused', function () { return failed() === 'Slice'; }).then(function () {
      return step('step:refused ' + $('message').textContent);
    });
  }
  function open() {
    click('open');
    return until('opened', function () {
      return zq.page.shared.get('models') === 1 || $('model-info').getAttribute('data-count') === '1';
    }, 60000).then(function () { return step('probe:opened'); });
  }
  // One slicing with the settings as they are; reports the page's time and material.
  function slice(tag) {
    document.body.removeAttribute('data-last-failure');
    click('slice');
    return until('sliced-' + tag, function () {
      if (failed()) throw new Error('slice failed');
      return document.body.getAttribute('data-sliced') === '1' && $('slice-result').hasAttribute('data-time');
    }, 120000).then(function () {
      return step('step:time ' + tag + ' ' + $('slice-result').getAttribute('data-time') + ' ' +
                  $('slice-result').getAttribute('data-material') + ' | ' + $('slice-result').textContent);
    }).then(function () { return stale(tag); }).then(function () { return step('print:' + tag); });
  }
  // Whether the estimate shown is marked out of date: "step:stale <tag> <marked> <note shown> | <note>".
  function stale(tag) {
    return step('step:stale ' + tag + ' ' + $('slice-result').hasAttribute('data-stale') + ' ' +
                !$('slice-stale').hidden + ' | ' + $('slice-stale').textContent);
  }
  // A setting chosen after slicing as a person chooses it: a click on its label (which
  // focuses the list without opening it), then the down arrow until `value` is chosen. The
  // mark is looked at once the list holds it.
  function change(id, value, tag) {
    var label = document.querySelector('label[for="' + id + '"]');
    function down() {
      var at = $(id).selectedIndex;
      if ($(id).value === value) return null;
      if (at >= $(id).options.length - 1) throw new Error('no ' + value + ' below in ' + id);
      return drive.keys('Down').then(function () {
        return until('down-' + id, function () { return $(id).selectedIndex !== at; });
      }).then(down);
    }
    return drive.press(label).then(down).then(function () { return stale(tag); });
  }
  // The fill choices as listed in a language: "step:fills <code> <text>|<text>...".
  function fills(code) {
    choose('language', code);
    // The list follows the language once the language's table is there (English has none) and
    // the first choice reads in its words.
    return until('language-' + code, function () {
      var word = zq.t('Shell');
      return zq.language() === code && (code === 'en' || word !== 'Shell') &&
             $('fill').options[0].textContent.indexOf(word + ' (') === 0;
    }).then(function () {
      var texts = Array.prototype.map.call($('fill').options, function (option) { return option.textContent; });
      return step('step:fills ' + code + ' ' + texts.join('|'));
    });
  }
  function preview() {
    var k = 0;
    return drive.middleLayer()
      .then(function (layer) {
        k = layer;
        return step('probe:preview');
      }).then(function () {
        var entries = Array.prototype.map.call(document.querySelectorAll('#legend li'), function (item) {
          var shown = item.offsetParent !== null && item.querySelector('span').textContent !== '';
          return (shown ? '1' : '0') + '/' + item.getAttribute('data-rgb') + '/' + item.getAttribute('data-kinds');
        });
        return step('step:legend ' + k + ' ' + entries.join(';'));
      }).then(function () {
        // A picture of the preview for the report; the page stays as it is meanwhile.
        document.title = 'shot:preview';
        return pause(2500);
      });
  }
  function showAt(k) {
    $('layer').value = String(k);
    $('layer').dispatchEvent(new Event('input', {bubbles: true}));
    return until('shown-' + k, function () { return $('layer').getAttribute('data-shown') === String(k); });
  }
  function pauses() { return $('preview').getAttribute('data-pauses'); }
  function listed() {
    return Array.prototype.map.call($('pause-list').children, function (item) {
      return item.getAttribute('data-layer');
    }).join(',');
  }
  // A pause at the layer shown, one at a lower layer, then the lower one removed from the list.
  function pauseLayers() {
    var k = Number($('layer').getAttribute('data-shown'));
    var low = Math.max(1, Math.floor(k / 2));
    click('pause-layer');
    return until('paused-top', function () { return pauses() === String(k + 1); }).then(function () {
      return showAt(low);
    }).then(function () {
      click('pause-layer');
      return until('paused-two', function () { return pauses() === (low + 1) + ',' + (k + 1); });
    }).then(function () {
      return step('step:paused-two ' + pauses() + ' ' + listed() + ' ' + $('pause-none').hidden + ' ' +
                  $('pause-layer').getAttribute('data-paused') + ' | ' + $('pause-layer').textContent);
    }).then(function () { return step('print:paused-two'); }).then(function () {
      return showAt(k);
    }).then(function () {
      $('pause-list').querySelector('li[data-layer="' + low + '"] button')
        .dispatchEvent(new MouseEvent('click', {bubbles: true}));
      return until('paused-one', function () { return pauses() === String(k + 1); });
    }).then(function () {
      return step('step:paused-one ' + k + ' ' + low + ' ' + pauses() + ' ' + listed() + ' ' +
                  $('layer').getAttribute('data-shown') + ' ' + $('pause-layer').getAttribute('data-paused'));
    }).then(function () { return step('print:paused-one'); });
  }

  // The animation's steps, taken by hand: each is there once the program answered a frame.
  // The slice area paces the animation with a timer of 120 ms; while it plays, that timer is
  // the driver's.
  var nextStep = null;
  var pageTimer = window.setTimeout;
  window.setTimeout = function (work, delay) {
    if (delay === 120 && playing()) {
      nextStep = work;
      return 0;
    }
    return pageTimer.apply(window, arguments);
  };
  function played() { return $('preview').getAttribute('data-played'); }
  function playing() { return $('preview').getAttribute('data-playing') === '1'; }
  function playToTheTop() {
    var top = Number($('layer-count').textContent) - 1;
    var frames = [];
    return showAt(top - 3).then(function () {
      nextStep = null;
      click('play-layers');
      var label = $('play-layers').textContent, progress = !$('play-progress').hidden;
      function frame() {
        return until('frame', function () { return nextStep || !playing(); }).then(function () {
          frames.push(played() + '/' + $('play-progress').value);
          if (!playing()) return null;
          var next = nextStep;
          nextStep = null;
          next();
          return frame();
        });
      }
      return frame().then(function () {
        return step('step:played ' + top + ' ' + frames.join(',') + ' ' + $('layer').getAttribute('data-shown') +
                    ' ' + $('play-progress').hidden + ' ' + progress + ' | ' + label + ' | ' + $('play-layers').textContent);
      });
    }).then(function () { return step('probe:played'); });
  }
  // From the top a play starts at the bottom; Stop after its first frame ends it there, and
  // the step the timer still holds does nothing.
  function playAndStop() {
    nextStep = null;
    click('play-layers');
    return until('first-frame', function () { return nextStep; }).then(function () {
      click('play-layers');
      var stopped = !playing();
      var held = nextStep;
      nextStep = null;
      held();
      return step('step:stopped ' + stopped + ' ' + played() + ' ' + $('layer').getAttribute('data-shown') + ' ' +
                  (nextStep === null) + ' ' + playing());
    }).then(function () { return step('probe:stopped'); });
  }

  function save() {
    click('save-task');
    return until('saved', function () { return $('save-task').hasAttribute('data-saved') || failed(); })
      .then(function () {
        return step('step:saved ' + $('save-task').getAttribute('data-saved') + ' ' + $('status').textContent);
      });
  }
  function exit() {
    click('exit-preview');
    return until('exited', function () { return $('preview').hidden; }).then(function () {
      return step('probe:exited');
    });
  }

  // The page loaded again over the preview: the preview and its pause are there again. The
  // page's address keeps the mark through the reload (WebKit does not keep window.name
  // across it for the program's pages).
  var RELOADED = '#slice-road-reloaded';
  function reload() {
    location.hash = RELOADED;
    return step('step:reloading').then(function () {
      location.reload();
      return new Promise(function () {});
    });
  }
  function restored() {
    return until('restored', function () {
      return drive.ready() && document.body.getAttribute('data-sliced') === '1' && $('layer').hasAttribute('data-shown');
    }, 60000).then(function () {
      return step('step:reloaded ' + pauses() + ' ' + listed() + ' ' + $('pause-none').hidden + ' ' +
                  $('slice-result').getAttribute('data-material') + ' ' + $('layer-count').textContent + ' ' +
                  $('layer').getAttribute('data-shown'));
    });
  }
  if (location.hash === RELOADED) {
    history.replaceState(null, '', location.pathname + location.search);
    drive.end('road', restored().then(playToTheTop).then(playAndStop).then(save).then(exit));
    return;
  }

  drive.end('road', until('ready', function () {
    return drive.ready() && document.body.getAttribute('data-print-params') === '1';
  }, 60000).then(function () {
    return step('probe:start');
  }).then(function () {
    return fills('jp');
  }).then(function () {
    return fills('en');
  }).then(refuseEmpty).then(open).then(function () {
    choose('layer-thick', '0.2');
    choose('quality', '0');
    choose('fill', '4');
    return slice('base');
  }).then(function () {
    return change('layer-thick', '0.3', 'changed-layer');
  }).then(function () {
    return slice('layer');
  }).then(function () {
    choose('quality', '1');
    return slice('quality');
  }).then(function () {
    return change('fill', '6', 'changed-fill');
  }).then(function () {
    choose('nSupportAngle', '45');
    return slice('fill');
  }).then(preview).then(pauseLayers).then(reload));
})();
