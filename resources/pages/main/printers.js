// The main page's printer area: the one way to find, link and unlink a printer and to know
// which one is linked (the side panel and the printer sheet both use it), printing and its status.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, on = page.on, act = page.act;
  var fail = page.fail, checked = page.checked, ignore = page.ignore;

  zq.page.area('printers', [], function (area) {
    // printer: the linked one, {psn, pname, ptype}, or null.
    area.owns('printer', null);
    area.owns('printing', false);
    // An unlink the user asked for is no lost link.
    area.owns('unlinking', false);
    area.owns('printerModel', '');
    // The program refuses a link while it lists printers: every list shown waits meanwhile.
    area.owns('searching', false);

    function text(item, name) {
      return item && typeof item === 'object' && item[name] !== undefined && item[name] !== null ? String(item[name]) : '';
    }
    function label(printer) {
      return zq.decodeText(text(printer, 'pname')) + ' (' + text(printer, 'psn') + ')';
    }

    // ---- Searching, linking, unlinking ----
    // The stored printers first: that search also records every printer found, which the
    // network link needs; then the others found on the network.
    var LISTS = {
      usb: [zq.api.async_getlist_usb],
      wifi: [zq.api.async_getlist_wifi_custom, zq.api.async_getlist_wifi],
      custom: [zq.api.async_getlist_wifi_custom]
    };
    var searches = 0;
    // The printers of the lists of `kind` ("usb", "wifi", "custom"), one entry per serial.
    function search(kind) {
      var all = [];
      searches += 1;
      area.set('searching', true);
      var chain = LISTS[kind].reduce(function (previous, list) {
        return previous.then(function () {
          return list().then(function (result) {
            (Array.isArray(result) ? result : []).forEach(function (printer) {
              if (printer && typeof printer === 'object' &&
                  !all.some(function (known) { return known.psn === printer.psn; })) all.push(printer);
            });
          });
        });
      }, Promise.resolve());
      function done() {
        searches -= 1;
        if (searches === 0) area.set('searching', false);
      }
      return chain.then(function () {
        done();
        return all;
      }, function (error) {
        done();
        throw error;
      });
    }
    // Links `printer` of a list of `kind` with the password in `field`; the promise holds
    // whether it was linked (a refused password field sends nothing).
    function link(printer, kind, field, button) {
      var password = zq.check.text(field.value, 32);
      if (!checked(field.id, password, 'Password')) return Promise.resolve(false);
      var psn = text(printer, 'psn');
      var request = kind === 'usb' ? zq.api.async_connect_usb({psn: psn})
                                   : zq.api.async_connect_wifi({psn: psn, pw: password});
      return act(button, 'Link', request).then(function () {
        return current().then(function () { return true; });
      }, function () { return false; });
    }
    function unlink(button) {
      var printer = area.get('printer');
      var request = printer && printer.ptype === 'usb' ? zq.api.async_disconnect_usb : zq.api.async_disconnect_wifi;
      area.set('unlinking', true);
      return act(button, 'Unlink', request()).then(function () { area.set('printer', null); }, ignore)
        .then(function () { area.set('unlinking', false); });
    }
    // Re-reads the linked printer: {"<serial>": {"ptype", "pname", "plock", "phavehost"}}.
    function current() {
      return zq.api.async_get_current_printer().then(function (result) {
        var serials = result && typeof result === 'object' ? Object.keys(result) : [];
        var entry = serials.length === 1 && result[serials[0]] && typeof result[serials[0]] === 'object'
                    ? result[serials[0]] : null;
        area.set('printer', entry ? {psn: serials[0], pname: entry.pname, ptype: entry.ptype} : null);
      }, function () { area.set('printer', null); });
    }
    // The check of a control that needs a linked printer.
    function linked() {
      if (area.get('printer')) return true;
      fail('Printer', t('No printer linked'));
      return false;
    }

    // ---- The side panel ----
    var list = $('printer-list');
    // The program's page keys of its printer models, by the names of its model table.
    var MODEL_NAMES = {
      zq: 'ZQ Alto', zq2: 'ZQ Alto 2', zq3: 'ZQ Alto 3', petit: 'ZQ Petit', petit2: 'ZQ Petit 2',
      crate: 'ZQ Crate', 'crate+': 'ZQ Crate+', lumra: 'Lumra', ZQ430: 'ZQ430', r7: 'R7', zq420: 'ZQ420'
    };
    // Before a link the program slices for the printer it knew last (or its built-in one).
    function showSliceFor(shown) {
      return zq.api.async_get_printer_model().then(function (reply) {
        var name = MODEL_NAMES[text(reply, 'model')];
        if (!name || area.get('printer')) return;
        zq.showWords(shown, function () { return t('No printer linked') + ' · ' + t('Slicing for') + ' ' + name; });
        shown.setAttribute('data-slice-for', name);
      }, ignore);
    }
    function showCurrent(printer) {
      var shown = $('current-printer');
      shown.removeAttribute('data-slice-for');
      if (printer) {
        zq.showWords(shown, function () { return label(printer) + ' · ' + text(printer, 'ptype'); });
        shown.setAttribute('data-psn', printer.psn);
      } else {
        zq.showWords(shown, function () { return t('No printer linked'); });
        shown.removeAttribute('data-psn');
        showSliceFor(shown);
      }
      $('unlink').disabled = !printer;
    }
    area.on('printer', showCurrent);
    // The entries of the last search wait for the new one.
    area.on('searching', function (searching) {
      if (searching) {
        list.setAttribute('aria-busy', 'true');
        Array.prototype.forEach.call(list.querySelectorAll('button.link'), function (b) { b.disabled = true; });
      } else {
        list.removeAttribute('aria-busy');
      }
    });
    function showList(printers, kind) {
      while (list.firstChild) list.removeChild(list.firstChild);
      if (printers.length === 0) list.appendChild(zq.el('li', {t: 'No printer found'}));
      printers.forEach(function (printer) {
        var linkButton = zq.el('button', {
          'class': 'link', 'data-psn': text(printer, 'psn'), t: 'Link',
          // A stored printer that did not answer the search cannot be linked now.
          disabled: text(printer, 'ponline') === '0',
          on: {click: function () { link(printer, kind, $('printer-password'), linkButton); }}
        });
        list.appendChild(zq.el('li', {}, [zq.el('span', {text: label(printer)}), linkButton]));
      });
      list.setAttribute('data-count', String(printers.length));
    }
    function searchFrom(button, kind) {
      act(button, 'Printers', search(kind)).then(function (printers) { showList(printers, kind); }, ignore);
    }
    on('search-lan', function () { searchFrom($('search-lan'), 'wifi'); });
    on('search-usb', function () { searchFrom($('search-usb'), 'usb'); });
    on('unlink', function () { unlink($('unlink')); });

    // ---- Print ----
    // The print line while a job goes to the printer; `sent` says it got all of it.
    function showSending(sent) {
      var progress = $('print-progress');
      if (sent === null) {
        progress.value = 0;
        progress.removeAttribute('data-sending');
        zq.showWords($('print-detail'), function () { return ''; });
      } else if (sent === 'sent') {
        progress.value = 100;
        progress.setAttribute('data-sending', 'sent');
        zq.showWords($('print-detail'), function () { return t('Sent to the printer'); });
      } else {
        progress.value = sent;
        progress.setAttribute('data-sending', String(sent));
        zq.showWords($('print-detail'), function () { return t('Sending') + ' ' + sent + ' %'; });
      }
    }
    on('print', function () {
      // After a preview the sliced job is sent, and the answer comes once the printer has it;
      // otherwise the print slices and sends at once, and the program says how the sending
      // ended in a message of its own.
      var preview = !!area.get('sliced');
      var request = preview ? zq.api.async_print_task({printjobposition: '0'})
                            : zq.api.async_print({printjobposition: '0', preview: '0', loopwidth_userset: ''});
      $('print-progress').removeAttribute('data-sending');
      act($('print'), 'Print', request).then(function () {
        if (preview && !area.get('printing')) showSending('sent');
        document.body.setAttribute('data-print-started', '1');
      }, function (error) {
        // Not "Sending 40 %" beside the refusal.
        if (!area.get('printing')) showSending(null);
        ignore(error);
      });
    });
    on('pause', function () { act($('pause'), 'Pause', zq.fn.CallFunc_Printer_Pause()).catch(ignore); });
    on('resume', function () { act($('resume'), 'Resume', zq.fn.CallFunc_Printer_Resume()).catch(ignore); });
    on('stop', function () {
      act($('stop'), 'Stop', zq.fn.CallFunc_Printer_StopPrinting()).then(function () {
        document.body.setAttribute('data-stopped', '1');
      }, ignore);
    });

    // The status poll: one persistent request whose replies carry what changed.
    function percent(currentPart, total) {
      var c = Number(currentPart), n = Number(total);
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
        var shown = $('print-progress').getAttribute('data-sending');
        if (job.SendIsRuning === '1' && shown !== 'sent') {
          showSending(percent(job.Send_CurLayer, job.Send_TotalLayer));
        } else if (job.SendIsRuning === '0' && shown !== null && shown !== 'sent' && !area.get('printing')) {
          // The sending ended: its last share is no longer true (the answer or the
          // program's message says how it ended).
          showSending(null);
        }
      }
      if (status.PrinterString && typeof status.PrinterString.Str === 'string') {
        zq.show($('printer-status'), status.PrinterString.Str);
      }
      var printer = status.PrinterStatus;
      if (printer && typeof printer === 'object' && printer.PrinterStatus !== undefined) {
        $('printer-status').setAttribute('data-code', String(printer.PrinterStatus));
      }
      var working = status.PrinterWorking;
      if (working && typeof working === 'object') {
        area.set('printing', working.IsWorking === '1');
        if (area.get('printing')) {
          // Despite its name the progress byte is the part done. The program reports the
          // work of a paused job too (status 3).
          var done = Number(working.RemainPercent) || 0;
          var paused = $('printer-status').getAttribute('data-code') === '3';
          $('print-progress').value = Math.max(0, Math.min(100, done));
          var layer = String(working.CurLayer);
          zq.showWords($('print-detail'), function () { return t('Layer') + ' ' + layer + ' · ' + t(paused ? 'Paused' : 'Printing'); });
          $('print-progress').setAttribute('data-printing', paused ? 'paused' : '1');
        } else if (!(job && job.SendIsRuning === '1')) {
          // The job ended (finished, stopped or lost): its layer and progress are no longer true.
          $('print-progress').value = 0;
          zq.showWords($('print-detail'), function () { return ''; });
          $('print-progress').removeAttribute('data-printing');
        }
      }
    }

    page.covers('printers');
    page.onLanguage(function () { showCurrent(area.get('printer')); });
    page.onStart(function () {
      showCurrent(null);
      current();
      var poll = zq.api.async_read_printer_status;
      poll.subscribe({}, onStatus, function (code, result) { fail('Status', new zq.RequestFailure(poll.method, code, result)); });
    });

    // A job as the person knows it: the printer names an uploaded job by its task file, which
    // is the model's name with ".tsk" and the task's number ("cube.tsk0" of cube.stl).
    function jobName(name) { return zq.decodeText(String(name)).replace(/\.tsk\d*$/i, ''); }

    return {search: search, link: link, unlink: unlink, current: current, linked: linked, label: label,
            jobName: jobName,
            // The model key the sheet read of the linked printer (its QR code names it).
            setModel: function (model) { area.set('printerModel', model); }};
  });
})();