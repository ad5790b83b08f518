// Injected into the main page by the printer sheet's window test only (never part of the
// package): finds and links the emulated printer from the sheet's list with its password,
// reads its information, changes its network settings, prints the opened cube and works the
// live status pane; or loses the link in the middle of the print and links again. Each step
// is reported through the page title; the test puts its choices in front as `var ROAD = {...};`.
(function () {
  'use strict';
  var road = window.ROAD || {};
  var $ = drive.$, step = drive.step, until = drive.until, click = drive.click;
  function attr(id, name) { return $(id).getAttribute(name); }
  function failed(what) { return document.body.getAttribute('data-last-failure') === what; }
  function tab(id) {
    click('tab-' + id);
    return until('tab ' + id, function () { return document.body.getAttribute('data-sheet') === 'device:' + id; });
  }
  function clearFailure() { document.body.removeAttribute('data-last-failure'); }

  // Links with the password; a refused link is reported and ends the road.
  function linkWith(button, password) {
    drive.type('link-password', password);
    clearFailure();
    click(button);
    return until('linked', function () {
      return failed('Link') || (attr('current-printer', 'data-psn') === road.printer &&
                                $('link-current-serial').textContent === road.printer);
    }, 30000).then(function () {
      if (!failed('Link')) return null;
      return step('step:link-refused ' + $('message').textContent).then(function () {
        throw new Error('link refused');
      });
    });
  }
  function link(password, wrong) {
    return tab('printer-list').then(function () {
      click('link-search-lan');
      // The list of this search: the button is back once it answered.
      return until('listed', function () {
        return !$('link-search-lan').disabled &&
               document.querySelector('#link-list li[data-psn="' + road.printer + '"] button.link:not([disabled])');
      }, 30000);
    }).then(function (button) {
      if (!wrong) return button;
      // A wrong password first: refused in words, nothing linked.
      clearFailure();
      drive.type('link-password', wrong);
      click(button);
      return until('refused', function () { return failed('Link'); }, 30000).then(function () {
        return step('step:refused ' + (attr('current-printer', 'data-psn') || 'none') + ' | ' +
                    $('message').textContent);
      }).then(function () { return button; });
    }).then(function (button) {
      return linkWith(button, password);
    }).then(function () {
      return step('step:linked ' + $('link-current-name').textContent + ' | password field "' +
                  $('link-password').value + '"');
    });
  }

  function information() {
    return tab('printer-info').then(function () {
      return until('information', function () { return $('info-module').textContent !== '-'; }, 30000);
    }).then(function () {
      return step('step:info serial ' + $('info-serial').textContent + ' firmware ' + $('info-firmware').textContent +
                  ' nozzles ' + $('info-nozzles').textContent + ' model ' + $('info-model').textContent +
                  ' module ' + $('info-module').textContent);
    });
  }

  // Whether `secret` is anywhere in the page: its markup or a field's value.
  function inPage(secret) {
    return document.documentElement.outerHTML.indexOf(secret) >= 0 ||
           Array.prototype.some.call(document.querySelectorAll('input'), function (input) {
             return input.value.indexOf(secret) >= 0;
           });
  }
  function network() {
    return tab('printer-network').then(function () {
      return step('step:access ' + $('net-pw-state').textContent);
    }).then(function () {
      // Too long for the printer: refused on the page, nothing sent.
      clearFailure();
      drive.type('net-pw', '123456789');
      click('net-pw-set');
      return until('long password', function () { return failed('Access password'); });
    }).then(function () {
      return step('step:access-long ' + $('message').textContent);
    }).then(function () {
      $('net-kind').value = '1';
      click('net-if-read');
      return until('interface read', function () { return attr('pane-printer-network', 'data-if-read') === '1'; });
    }).then(function () {
      return step('step:interface ' + $('net-if-ssid').textContent + ' ' + $('net-if-ip').value);
    }).then(function () {
      // A bad address is refused on the page.
      clearFailure();
      $('net-if-fixed').checked = true;
      drive.type('net-if-ip', '127.0.0.300');
      click('net-if-set');
      return until('bad address', function () { return failed('Address'); });
    }).then(function () {
      drive.type('net-if-ip', road.address);
      drive.type('net-if-mask', '255.255.255.0');
      drive.type('net-if-gate', '127.0.0.1');
      drive.type('net-if-dns', '127.0.0.1');
      click('net-if-set');
      return until('interface set', function () { return attr('pane-printer-network', 'data-if-set') === '1'; },
                   30000);
    }).then(function () {
      return step('step:interface-set');
    }).then(function () {
      // The e-mail settings as the printer keeps them; its stored password stays there.
      click('net-mail-read');
      return until('mail read', function () { return $('net-mail-server').value !== ''; }, 30000);
    }).then(function () {
      return step('step:mail-read ' + $('net-mail-server').value + ' ' + $('net-mail-port').value + ' ' +
                  $('net-mail-recipient').value + ' | in page ' + (inPage(road.mailSecret) ? 'yes' : 'no'));
    }).then(function () {
      drive.type('net-mail-recipient', road.recipient);
      drive.type('net-mail-password', road.newSecret);
      click('net-mail-save');
      // The save is answered: the page says how it went.
      return until('mail saved', function () { return attr('pane-printer-network', 'data-mail-saved'); });
    }).then(function () {
      return step('step:mail-saved ' + attr('pane-printer-network', 'data-mail-saved') + ' ' + $('status').textContent +
                  ' | in page ' + (inPage(road.newSecret) ? 'yes' : 'no'));
    });
  }

  // The user's own list: a bad octet refused on the page, the printer added by its address,
  // listed with Remove, removed.
  function ownList() {
    clearFailure();
    ['127', '0', '0', '256'].forEach(function (v, i) { drive.type('link-ip' + (i + 1), v); });
    click('link-add-ip');
    return until('bad octet', function () { return failed('Address'); }).then(function () {
      drive.type('link-ip4', '2');
      click('link-add-ip');
      return until('in my printers', function () {
        return $('link-list').getAttribute('data-kind') === 'custom' && !$('link-search-custom').disabled &&
               document.querySelector('#link-list li[data-psn="' + road.printer + '"] button.remove');
      }, 30000);
    }).then(function (remove) {
      return step('step:own-added ' + $('link-list').getAttribute('data-count')).then(function () {
        click(remove);
        return until('removed', function () {
          return !document.querySelector('#link-list li[data-psn="' + road.printer + '"]');
        });
      });
    }).then(function () {
      click('link-search-custom');
      return until('my printers again', function () {
        return !$('link-search-custom').disabled && $('link-list').getAttribute('data-kind') === 'custom';
      });
    }).then(function () {
      return step('step:own-removed ' + $('link-list').getAttribute('data-count'));
    });
  }

  function accessPoints() {
    click('link-search-ap');
    return until('access points', function () { return attr('link-ap-list', 'data-count') !== null; }, 30000)
      .then(function () {
        var names = Array.prototype.map.call($('link-ap-list').children, function (item) { return item.textContent; });
        return step('step:aps ' + names.join(','));
      });
  }

  function print() {
    click('sheet-device-close');
    click('open');
    return until('opened', drive.models(1)).then(function () {
      click('print');
      return until('print-answered', function () {
        return document.body.getAttribute('data-print-started') === '1' || failed('Print');
      }, 90000);
    }).then(function () {
      if (failed('Print')) throw new Error('print refused: ' + $('message').textContent);
      return step('step:print-sent');
    }).then(function () {
      click('device-open');
      click('tab-printer-status');
      return until('working', function () {
        return attr('pane-printer-status', 'data-working') === '1' && attr('live-progress', 'data-percent') === '40';
      }, 60000);
    }).then(function () {
      return step('step:watch1 ' + live());
    });
  }
  function live() {
    return 'percent ' + attr('live-progress', 'data-percent') + ' nozzle ' + $('live-nozzle').textContent +
           ' plate ' + $('live-bed').textContent + ' left ' + $('live-left').textContent + ' job ' +
           $('live-job').textContent + ' samples ' + attr('live-chart', 'data-samples') + ' state ' +
           attr('live-state', 'data-code');
  }
  // The side panel's status and print line.
  function panel() { return $('printer-status').textContent + ' | ' + $('print-detail').textContent; }
  function code(value) { return function () { return attr('live-state', 'data-code') === value; }; }

  function watchAndControl() {
    // The test moves the print on once it saw the first report.
    return until('moved on', function () {
      return attr('live-progress', 'data-percent') === '60' && $('live-nozzle').textContent === '215.0';
    }, 60000).then(function () {
      return step('step:watch2 ' + live());
    }).then(function () {
      // The live pane as the README shows it.
      return drive.shot('printer-sheet');
    }).then(function () {
      click('live-pause');
      return until('paused', code('3'), 60000);
    }).then(function () {
      return step('step:paused ' + panel());
    }).then(function () {
      click('live-resume');
      return until('resumed', code('2'), 60000);
    }).then(function () {
      return step('step:resumed ' + panel());
    }).then(function () {
      click('live-stop');
      return until('stopped', function () {
        return attr('pane-printer-status', 'data-working') === '0' && attr('live-state', 'data-code') === '1';
      }, 60000);
    }).then(function () {
      return step('step:stopped ' + panel());
    });
  }

  function loseAndLinkAgain() {
    return until('lost', function () { return attr('pane-printer-status', 'data-lost') === '1'; }, 90000)
      .then(function () {
        return step('step:lost ' + $('message').textContent);
      }).then(function () {
        // Still usable: the panes answer, the slice area answers.
        return tab('printer-info');
      }).then(function () {
        clearFailure();
        click('info-read');
        return until('refused without printer', function () { return failed('Printer'); });
      }).then(function () {
        return step('step:usable');
      }).then(function () {
        return link(road.password);
      }).then(function () {
        return step('step:relinked');
      });
  }

  drive.end('link', until('ready', drive.ready).then(function () {
    click('device-open');
    return link(road.password, road.wrong);
  }).then(function () {
    return road.lose ? null : accessPoints();
  }).then(function () {
    return road.lose ? null : ownList();
  }).then(function () {
    return road.lose ? null : information();
  }).then(function () {
    return road.lose ? null : network();
  }).then(print).then(function () {
    return road.lose ? loseAndLinkAgain() : watchAndControl();
  }), function () {
    return ' | sheet ' + document.body.getAttribute('data-sheet') + ' | live ' + live();
  });
})();
