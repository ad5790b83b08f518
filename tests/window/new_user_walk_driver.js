// Injected into the main page by the new-user walk only (never part of the package): a person's
// first session on a fresh install, with the real pointer and keys: the language chosen in the
// preferences, a model opened with Ctrl+O, selected with a click and sliced, then the light
// theme chosen. Pictures are taken in both themes ("shot:<tag>"). The test puts the language in
// front of this script as `var WALK = {language: '<code>'};`. Reports "walk:<step> ...".
(function () {
  'use strict';
  var walk = window.WALK || {};
  var $ = drive.$, step = drive.step, until = drive.until;
  function status() { return $('status').textContent + ' | ' + $('slice-result').textContent; }

  // The preferences opened with the gear and closed with Escape; the selects are set as the
  // page hears a choice (a select's own list is a menu of the toolkit's, outside the page).
  function preferences(id, value, done) {
    return drive.press('preferences-open').then(function () {
      return until('preferences', function () { return !$('preferences').hidden; });
    }).then(function () {
      drive.choose(id, value);
      return until(id + ' ' + value, done, 30000);
    }).then(function () {
      return drive.keys('Escape');
    }).then(function () {
      return until('preferences closed', function () { return $('preferences').hidden; });
    });
  }

  drive.end('walk', until('ready', drive.ready, 60000).then(function () {
    return preferences('language', walk.language, function () { return zq.language() === walk.language; });
  }).then(function () {
    return drive.shot('start-dark');
  }).then(function () {
    return drive.keys('ctrl+o');
  }).then(function () {
    return until('opened', drive.models(1), 60000);
  }).then(function () {
    return drive.pressModel(0);
  }).then(function () {
    return until('selected', function () { return $('model-info').getAttribute('data-selected') === '1'; });
  }).then(function () {
    return drive.shot('model-dark');
  }).then(function () {
    return drive.press('slice');
  }).then(function () {
    return until('sliced', drive.sliced, 180000);
  }).then(function () {
    return step('walk:sliced ' + status());
  }).then(function () {
    return drive.shot('sliced-dark');
  }).then(function () {
    return preferences('theme', 'color-two', function () { return document.body.getAttribute('data-theme') === 'color-two'; });
  }).then(function () {
    return drive.shot('sliced-light');
  }));
})();
