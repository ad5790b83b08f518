// Injected into the main page by the arrange window test only (never part of the package):
// in Russian, adds every kind of solid with its default sizes (more than the plate holds),
// presses Arrange with the pointer as a user does and reports what the page says
// ("title arrange:<step> ...");
// "placed:<tag>" titles make the program report where each model lies and how it is drawn.
(function () {
  'use strict';
  var $ = drive.$, step = drive.step, until = drive.until, press = drive.press;
  function count() { return Number($('model-info').getAttribute('data-count')); }
  function offPlate() { return document.body.getAttribute('data-off-plate'); }

  function kinds() {
    var chain = Promise.resolve();
    Array.prototype.forEach.call(document.querySelectorAll('button.primitive'), function (button, index) {
      chain = chain.then(function () {
        return press(button);
      }).then(function () {
        return until('kind ' + (index + 1), function () { return count() === index + 1; }, 60000);
      });
    });
    return chain.then(function () { return step('placed:added'); });
  }

  function arrange() {
    document.body.removeAttribute('data-off-plate');
    return press('arrange').then(function () {
      return until('arranged', function () { return offPlate() !== null && !$('arrange').disabled; }, 60000);
    }).then(function () {
      return step('arrange:words ' + $('message').textContent + '|' + offPlate().split('\n').join(';'));
    }).then(function () {
      return step('placed:arranged');
    });
  }

  drive.end('arrange', until('ready', drive.ready, 60000).then(function () {
    return zq.useLanguage('ru');
  }).then(kinds).then(arrange));
})();
