// The main page's printer area: finding and linking printers, printing and its status.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, state = page.state, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, note = page.note, checked = page.checked, ignore = page.ignore;

  function printerLabel(printer) {
    return zq.decodeText(printer.pname || '') + ' (' + (printer.psn || '') + ')';
  }
  // Shows the printers of one or more list requests, one entry per serial.
  function listPrinters(methods, button, kind) {
    var list = $('printer-list');
    var all = [];
    // The program refuses a link while it searches, so the entries of the last search cannot
    // be linked until this one has answered.
    list.setAttribute('aria-busy', 'true');
    Array.prototype.forEach.call(list.querySelectorAll('button.link'), function (link) { link.disabled = true; });
    var chain = methods.reduce(function (previous, method) {
      return previous.then(function () {
        return zq.request(method, {}).then(function (result) {
          (Array.isArray(result) ? result : []).forEach(function (printer) {
            if (printer && typeof printer === 'object' &&
                !all.some(function (known) { return known.psn === printer.psn; })) all.push(printer);
          });
        });
      });
    }, Promise.resolve());
    act(button, 'Printers', chain).then(function () {
      while (list.firstChild) list.removeChild(list.firstChild);
      if (all.length === 0) {
        var none = document.createElement('li');
        none.textContent = t('No printer found');
        list.appendChild(none);
      }
      all.forEach(function (printer) {
        var item = document.createElement('li');
        var name = document.createElement('span');
        name.textContent = printerLabel(printer);
        var link = document.createElement('button');
        link.textContent = t('Link');
        link.className = 'link';
        link.setAttribute('data-psn', String(printer.psn || ''));
        // A stored printer that did not answer the search cannot be linked now.
        if (printer.ponline === '0') link.disabled = true;
        link.addEventListener('click', function () { linkPrinter(printer, kind, link); });
        item.appendChild(name);
        item.appendChild(link);
        list.appendChild(item);
      });
      list.setAttribute('data-count', String(all.length));
    }, ignore).then(function () { list.removeAttribute('aria-busy'); });
  }
  function linkPrinter(printer, kind, button) {
    var password = zq.check.text($('printer-password').value, 32);
    if (!checked('printer-password', password, 'Password')) return;
    var method = kind === 'usb' ? 'async_connect_usb' : 'async_connect_wifi';
    act(button, 'Link', zq.request(method, {psn: String(printer.psn || ''), pw: password}))
      .then(currentPrinter, ignore);
  }
  function currentPrinter() {
    // The linked printer under its serial: {"<serial>": {"ptype", "pname", "plock", "phavehost"}}.
    return zq.api.async_get_current_printer().then(function (result) {
      var serials = result && typeof result === 'object' ? Object.keys(result) : [];
      var entry = serials.length === 1 && result[serials[0]] && typeof result[serials[0]] === 'object'
                  ? result[serials[0]] : null;
      if (!entry) {
        noPrinter();
        return;
      }
      state.printer = {psn: serials[0], pname: entry.pname, ptype: entry.ptype};
      zq.show($('current-printer'), printerLabel(state.printer) + ' · ' + String(entry.ptype || ''));
      $('current-printer').setAttribute('data-psn', serials[0]);
      $('unlink').disabled = false;
    }, noPrinter);
  }
  function noPrinter() {
    state.printer = null;
    zq.show($('current-printer'), t('No printer linked'));
    $('current-printer').removeAttribute('data-psn');
    $('unlink').disabled = true;
  }
  // The stored printers first: that search also records every printer found, which the
  // network link needs; then the others found on the network.
  on('search-lan', function () {
    listPrinters(['async_getlist_wifi_custom', 'async_getlist_wifi'], $('search-lan'), 'wifi');
  });
  on('search-usb', function () { listPrinters(['async_getlist_usb'], $('search-usb'), 'usb'); });
  on('unlink', function () {
    var usb = state.printer && state.printer.ptype === 'usb';
    // An unlink the user asked for is no lost link.
    state.unlinking = true;
    act($('unlink'), 'Unlink', zq.request(usb ? 'async_disconnect_usb' : 'async_disconnect_wifi', {}))
      .then(noPrinter, ignore).then(function () { state.unlinking = false; });
  });

  // ---- Print ----
  on('print', function () {
    // After a preview the sliced job is sent; otherwise the print slices and sends at once.
    var request = state.sliced ? zq.api.async_print_task({printjobposition: '0'})
                               : zq.api.async_print({printjobposition: '0', preview: '0', loopwidth_userset: ''});
    act($('print'), 'Print', request).then(function () {
      document.body.setAttribute('data-print-started', '1');
    }, ignore);
  });
  on('pause', function () { act($('pause'), 'Pause', zq.fn.CallFunc_Printer_Pause()).catch(ignore); });
  on('resume', function () { act($('resume'), 'Resume', zq.fn.CallFunc_Printer_Resume()).catch(ignore); });
  on('stop', function () {
    act($('stop'), 'Stop', zq.fn.CallFunc_Printer_StopPrinting()).then(function () {
      document.body.setAttribute('data-stopped', '1');
    }, ignore);
  });

  // The status poll: one persistent request whose replies carry what changed.
  function percent(current, total) {
    var c = Number(current), n = Number(total);
    return n > 0 && isFinite(c) ? Math.max(0, Math.min(100, Math.round(100 * c / n))) : 0;
  }
  function onStatus(status) {
    if (!status || typeof status !== 'object') return;
    // Other areas read what concerns them (the picture editor its conversion, the printer sheet its live status).
    document.dispatchEvent(new CustomEvent('zq-status', {detail: status}));
    var job = status.SliceAndSending;
    if (job && typeof job === 'object') {
      // The slice area shows the slicing.
      if (job.LayerIsRuning === '1' || job.LayerIsRuning === '0') {
        var running = job.LayerIsRuning === '1';
        document.dispatchEvent(new CustomEvent('zq-slicing', {
          detail: {running: running, percent: running ? percent(job.Layer_CurLayer, job.Layer_TotalLayer) : 0}
        }));
      }
      if (job.SendIsRuning === '1') {
        var sent = percent(job.Send_CurLayer, job.Send_TotalLayer);
        $('print-progress').value = sent;
        zq.show($('print-detail'), t('Sending') + ' ' + sent + ' %');
        $('print-progress').setAttribute('data-sending', String(sent));
      }
    }
    if (status.PrinterString && typeof status.PrinterString.Str === 'string') {
      zq.show($('printer-status'), status.PrinterString.Str);
    }
    var working = status.PrinterWorking;
    if (working && typeof working === 'object') {
      state.printing = working.IsWorking === '1';
      if (state.printing) {
        // Despite its name the progress byte is the part done.
        var done = Number(working.RemainPercent) || 0;
        $('print-progress').value = Math.max(0, Math.min(100, done));
        zq.show($('print-detail'), t('Layer') + ' ' + String(working.CurLayer) + ' · ' + t('Printing'));
        $('print-progress').setAttribute('data-printing', '1');
      }
    }
    var printer = status.PrinterStatus;
    if (printer && typeof printer === 'object' && printer.PrinterStatus !== undefined) {
      $('printer-status').setAttribute('data-code', String(printer.PrinterStatus));
    }
  }
  function startStatus() {
    zq.api.async_read_printer_status.subscribe({}, onStatus, function (code, result) {
      fail('Status', new zq.RequestFailure('async_read_printer_status', code, result));
    });
  }

  // The printer sheet links through the same steps.
  page.printers = {current: currentPrinter};
  page.covers('printers');
  page.onLanguage(function () { if (!state.printer) noPrinter(); });
  page.onStart(function () {
    currentPrinter();
    startStatus();
  });
})();
