// Injected into the main page by the emulator program's window test only (never part of the
// package): finds the network printer of the emulator that runs beside the program and links
// it, then finds its USB printer, reporting each step through the page title. The test puts
// its choices in front as `var ROAD = {lan: "<serial>", usb: "<serial>"};`.
(function () {
  'use strict';
  var road = window.ROAD || {};
  var $ = drive.$, step = drive.step, until = drive.until;

  drive.end('emulator', until('ready', drive.ready).then(function () {
    return drive.link(road.lan, 20);
  }).then(function () {
    return step('step:linked ' + $('current-printer').getAttribute('data-psn'));
  }).then(function () {
    drive.click('search-usb');
    return until('usb-listed', drive.listed(road.usb), 30000);
  }).then(function () {
    return step('step:usb-listed ' + road.usb);
  }));
})();
