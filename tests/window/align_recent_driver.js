// Injected into the test page by the window tests only (never part of the package): once the
// page's own steps are done ("shot"), one step of the test's choice, `var STEP = {...};`
// put in front of this script by the test, reported through the page title.
//   {step: 'align'}           align mode on once a model is in the scene, then "face:click"
//   {step: 'open', count: n}  "models:<n>" once n models are in the scene
//   {step: 'recent'}          "recent:<path>|<path>..." of the page's recent-file list
(function () {
  'use strict';
  var step = window.STEP || {};
  var models = 0;
  var SYNC = window.SYNC = window.SYNC || {};
  // The program pushes the scene's model count whenever it changes.
  SYNC.model = function (hasModels, selected, count) { models = Number(count); };
  function title(text) { document.title = text; }
  // No deadline: the test's own wait decides.
  function until(condition, then) { drive.until('', condition, Infinity).then(then); }
  function failed(code) { title('failure:' + code); }
  until(function () { return document.title === 'shot'; }, function () {
    if (step.step === 'align') {
      until(function () { return models >= 1; }, function () {
        zq.call('async_align_model_to_base', {}, function () { title('face:click'); }, failed);
      });
    } else if (step.step === 'open') {
      until(function () { return models >= step.count; }, function () { title('models:' + models); });
    } else if (step.step === 'recent') {
      zq.call('async_get_recentfile', {}, function (result) {
        var paths = (Array.isArray(result) ? result : []).map(function (entry) {
          return decodeURIComponent(entry.path);
        });
        title('recent:' + paths.join('|'));
      }, failed);
    }
  });
})();
