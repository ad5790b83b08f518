// Injected into the main page by the words window test only: the page's words as a person
// sees them after slicing a model, in Thai in the theme the test chose, then after choosing
// Russian in the preferences. Reports through the page title ("title words:<step> ...";
// "shot:sliced" takes the screenshot the test reads).
(function () {
  'use strict';
  var $ = drive.$, title = drive.step, until = drive.until, press = drive.press;
  // Thai vowel and tone marks: drawn above or below the consonant before them.
  var MARKS = /[\u0E31\u0E34-\u0E3A\u0E47-\u0E4E]/g;
  function box(element) {
    var r = element.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map(Math.round).join(' ');
  }
  // The width of a text as the element's font sets it.
  function textWidth(element, text) {
    var probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;left:0;top:0;white-space:pre;visibility:hidden';
    probe.textContent = text;
    element.appendChild(probe);
    var width = probe.getBoundingClientRect().width;
    element.removeChild(probe);
    return width;
  }
  function texts() {
    return [$('status'), $('slice-result'), $('model-detail')].map(function (e) { return e.textContent; }).join('|');
  }

  drive.end('words', until('ready', drive.ready).then(function () {
    return until('opened', drive.models(1));
  }).then(function () {
    return press('slice');
  }).then(function () {
    return until('sliced', drive.sliced, 90000);
  }).then(function () {
    return until('estimate', function () { return $('slice-result').textContent !== ''; });
  }).then(function () {
    // The Slice button's Thai word, as set with its marks and without them.
    var slice = $('slice'), text = slice.textContent;
    return title('words:font ' + getComputedStyle(slice).fontFamily + '|' + text + '|' +
                 textWidth(slice, text).toFixed(1) + '|' + textWidth(slice, text.replace(MARKS, '')).toFixed(1));
  }).then(function () {
    return title('words:boxes ' + [$('slice'), $('slice-result')].map(box).join('|'));
  }).then(function () {
    return drive.shot('sliced');
  }).then(function () {
    return press('preferences-open');
  }).then(function () {
    return until('preferences', function () { return !$('preferences').hidden; });
  }).then(function () {
    drive.choose('language', 'ru');
    return until('russian', function () { return zq.language() === 'ru' && $('open').textContent === 'Открыть'; });
  }).then(function () {
    return title('words:russian ' + texts());
  }));
})();
