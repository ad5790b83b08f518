// The account sheet and the maker's services: log in, register, the account with its
// printers, updates, the usage-data consent, the network, feedback with pictures, the
// program's own upkeep, and the news on the start view. A feature whose service this
// installation is not set up for says so and sends nothing.
zq.page.area('account', ['sheets', 'settings'], function (area) {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, act = page.act, ignore = page.ignore;
  var sheets = area.use('sheets'), settings = area.use('settings');
  var sheetPane = sheets.sheetPane;

  // ---- The pane's repeated shapes: every text goes through its key ----
  function field(box, id, key, type) {
    var input = zq.el('input', {id: id, type: type || 'text', size: '22', autocomplete: 'off'});
    box.appendChild(zq.el('div', {'class': 'row'}, [zq.el('label', {'for': id, t: key}), input]));
    return input;
  }
  function buttonIn(box, id, key) {
    return box.appendChild(zq.el('button', {id: id, type: 'button', t: key}));
  }
  function row(box) {
    return box.appendChild(zq.el('div', {'class': 'row'}));
  }
  // A check box with its label's key, in a row of its own.
  function checkBox(box, id, key) {
    var input = zq.el('input', {id: id, type: 'checkbox'});
    row(box).appendChild(zq.el('label', {}, [input, zq.el('span', {t: key})]));
    return input;
  }
  // The line of a pane that says why it cannot be used here.
  function unavailableLine(box, id) {
    return box.appendChild(zq.el('p', {id: id, 'class': 'unavailable', role: 'note', hidden: true}));
  }

  // The service's own reply to a cloud call: {"return": "<the service's JSON text>"}.
  function serviceReply(result) {
    var text = result && typeof result['return'] === 'string' ? result['return'] : '';
    try {
      var parsed = JSON.parse(text);
      return parsed && typeof parsed === 'object' ? parsed : {};
    } catch (e) {
      return {};
    }
  }
  function serviceAccepted(reply) { return String(reply.result) === '0'; }
  // The service's own words when it refuses, or ours.
  function serviceRefusal(reply, key) {
    return typeof reply.msg === 'string' && reply.msg ? reply.msg : t(key);
  }
  function member(reply, names) {
    for (var i = 0; i < names.length; ++i) {
      var value = reply[names[i]];
      if (typeof value === 'string' || typeof value === 'number') return String(value);
    }
    return '';
  }

  // ---- Which services are set up (read by the preferences at the start) ----
  // Why a pane cannot be used here, in words.
  function unavailableText(name) {
    if (name === 'update') return t('The update service is not set up in this installation.');
    if (name === 'feedback') return t('The feedback service is not set up in this installation.');
    return t('The online account service is not set up in this installation.');
  }
  function available(name) { return settings.serviceAvailable(name); }
  // Shows the reason on `line` when the service `name` is not set up; true when it is.
  function markUnavailable(line, name) {
    var ready = available(name);
    line.hidden = ready;
    zq.show(line, ready ? '' : unavailableText(name));
    return ready;
  }

  var sheet = sheets.sheet('account', 'Account');
  function show(element, text) { zq.show(element, text); }

  // ---- Log in and register ----
  var login = sheetPane('account', 'account-login', 'Log in', function () {
    showAccount();
    confirmSession();
  });
  var loginOff = unavailableLine(login, 'account-unavailable');
  var loginForm = zq.el('div', {id: 'login-form'});
  login.appendChild(loginForm);
  loginForm.appendChild(zq.el('h3', {t: 'Log in'}));
  var loginName = field(loginForm, 'login-name', 'User name or e-mail');
  var loginPassword = field(loginForm, 'login-password', 'Password', 'password');
  var keep = checkBox(loginForm, 'login-keep', 'Log in automatically at the next start');
  var loginButtons = row(loginForm);
  var loginGo = buttonIn(loginButtons, 'login-go', 'Log in');
  var resetGo = buttonIn(loginButtons, 'password-reset', 'Forgot password');

  loginForm.appendChild(zq.el('h3', {t: 'Register'}));
  var regName = field(loginForm, 'register-name', 'User name');
  var regEmail = field(loginForm, 'register-email', 'E-mail');
  var regPassword = field(loginForm, 'register-password', 'Password', 'password');
  var regConfirm = field(loginForm, 'register-confirm', 'Repeat the password', 'password');
  var regGo = buttonIn(row(loginForm), 'register-go', 'Register');
  var loginState = zq.el('p', {id: 'login-state', role: 'status'});
  login.appendChild(loginState);

  // ---- The account ----
  var mine = zq.el('div', {id: 'account-details'});
  mine.hidden = true;
  login.appendChild(mine);
  mine.appendChild(zq.el('h3', {t: 'My account'}));
  var mineName = zq.el('p', {id: 'account-name'});
  var mineEmail = zq.el('p', {id: 'account-email'});
  mine.appendChild(mineName);
  mine.appendChild(mineEmail);
  mine.appendChild(zq.el('h3', {t: 'My printers'}));
  var devices = zq.el('ul', {id: 'account-devices'});
  mine.appendChild(devices);
  var bindSerial = field(mine, 'bind-serial', 'Serial number');
  var bindRow = row(mine);
  var bindGo = buttonIn(bindRow, 'bind-go', 'Add this printer');
  var onlineGo = buttonIn(bindRow, 'devices-online', 'Which are online');
  var logoutGo = buttonIn(row(mine), 'logout-go', 'Log out');

  // Who is logged in: the ids the service gave, never the password.
  var user = {name: '', userid: '', tranid: ''};
  function loggedIn() { return !!user.tranid; }

  function showAccount() {
    var ready = markUnavailable(loginOff, 'cloud');
    loginForm.hidden = !ready || loggedIn();
    mine.hidden = !ready || !loggedIn();
    document.body.setAttribute('data-account', !ready ? 'unavailable' : loggedIn() ? 'in' : 'out');
    if (ready && loggedIn()) show(mineName, t('Logged in as') + ' ' + user.name);
  }

  // A session the service no longer knows ends here too.
  function confirmSession() {
    if (!available('cloud') || !loggedIn()) return;
    var tranid = user.tranid;
    zq.api.async_thrift_checkLogin({tranId: tranid}).then(function (result) {
      if (user.tranid !== tranid || serviceAccepted(serviceReply(result))) return;
      saveUser('', '', '').then(function () {
        show(loginState, t('The login has ended. Log in again.'));
        showAccount();
      }, ignore);
    }, ignore);  // not reachable now: the session stays as it is
  }

  // The stored name and the automatic-login choice fill the form; the program itself logs
  // in automatically and tells the page (SYNC.Login).
  function readStoredUser() {
    zq.api.async_login_get_autologin().then(function (result) {
      keep.checked = !!result && result.auto === '1';
    }, ignore);
    zq.api.async_login_load_user().then(function (result) {
      if (result && result.name && !loginName.value) loginName.value = String(result.name);
    }, ignore);
  }

  function saveUser(name, userid, tranid) {
    user = {name: name, userid: userid, tranid: tranid};
    return zq.api.async_login_save_user({name: name, userid: userid, tranid: tranid});
  }

  // A user name the service takes: letters, digits, "_", "." and "-", 3 to 32 of them.
  function checkName(text) {
    var value = String(text).trim();
    return /^[A-Za-z0-9_.-]{3,32}$/.test(value) ? value : null;
  }
  function checkEmail(text) {
    var value = String(text).trim();
    return value.length <= 254 && /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value) ? value : null;
  }
  function refuse(id, what, reason) {
    $(id).classList.add('invalid');
    page.fail(what, t(reason));
  }

  function readDetails() {
    if (!loggedIn()) return Promise.resolve();
    show(mineEmail, '');
    var details = zq.api.async_thrift_getUserInfo({userId: user.userid, tranId: user.tranid})
      .then(function (result) {
        show(mineEmail, t('E-mail') + ': ' + (result && result.email ? result.email : '-'));
        mineEmail.setAttribute('data-read', '1');
      }, function () {
        show(mineEmail, t('E-mail') + ': ' + t('Not known'));
        mineEmail.setAttribute('data-read', '0');
      });
    return Promise.all([details, readDevices()]);
  }

  function deviceList(reply) {
    var list = reply.list || reply.devices || reply.data || [];
    return Array.isArray(list) ? list : [];
  }
  function readDevices() {
    return zq.api.async_thrift_getMyDeviceList({tranId: user.tranid}).then(function (result) {
      showDevices(deviceList(serviceReply(result)));
    }, function () { showDevices([]); });
  }
  function showDevices(list) {
    devices.textContent = '';
    devices.setAttribute('data-count', String(list.length));
    if (!list.length) {
      devices.appendChild(zq.el('li', {'class': 'empty', t: 'No printers in this account'}));
      return;
    }
    list.forEach(function (device) {
      var sn = member(device || {}, ['sn', 'SN', 'serial']);
      var remove = zq.el('button', {type: 'button', 'data-unbind': sn, t: 'Remove'});
      remove.addEventListener('click', function () {
        act(remove, 'Remove', zq.api.async_thrift_unbindDevice({tranId: user.tranid, sn: sn}))
          .then(function (result) {
            var reply = serviceReply(result);
            if (!serviceAccepted(reply)) return page.fail('Remove', serviceRefusal(reply, 'The service refused this.'));
            return readDevices();
          }).catch(ignore);
      });
      devices.appendChild(zq.el('li', {'data-sn': sn}, [
        zq.el('span', {text: (member(device || {}, ['name', 'deviceName']) || sn) + ' (' + sn + ')'}),
        zq.el('span', {'class': 'device-online'}),
        remove
      ]));
    });
  }

  loginGo.addEventListener('click', function () {
    if (!available('cloud')) return showAccount();
    var name = loginName.value.trim();
    if (!name) return refuse('login-name', 'Log in', 'Enter your user name.');
    if (!loginPassword.value) return refuse('login-password', 'Log in', 'Enter your password.');
    var password = loginPassword.value;
    // The password leaves the field as soon as it is sent.
    loginPassword.value = '';
    var stay = keep.checked;
    act(loginGo, 'Log in', zq.api.async_thrift_login({username: name, password: password, klsFlag: stay ? '1' : '0'}))
      .then(function (result) {
        var reply = serviceReply(result);
        var tranid = member(reply, ['tranId', 'tranID']);
        var userid = member(reply, ['userId', 'userID', 'id']);
        if (!serviceAccepted(reply) || !tranid) {
          page.fail('Log in', serviceRefusal(reply, 'The user name or the password is wrong.'));
          return null;
        }
        return saveUser(member(reply, ['username', 'userName']) || name, userid, tranid).then(function () {
          return zq.api.async_login_set_autologin({auto: stay ? '1' : '0'});
        }).then(function () {
          show(loginState, t('Logged in.'));
          showAccount();
          return readDetails();
        });
      }).catch(ignore);
  });

  resetGo.addEventListener('click', function () {
    if (!available('cloud')) return showAccount();
    var name = loginName.value.trim();
    if (!name) return refuse('login-name', 'Forgot password', 'Enter your user name.');
    act(resetGo, 'Forgot password', zq.api.async_thrift_resetPassword({username: name})).then(function (result) {
      var reply = serviceReply(result);
      if (!serviceAccepted(reply)) return page.fail('Forgot password', serviceRefusal(reply, 'The service refused this.'));
      show(loginState, t('A mail to set a new password is on its way.'));
    }).catch(ignore);
  });

  // The name and the address are asked of the service before the account is made.
  function free(request, params) {
    return request(params).then(function (result) { return serviceReply(result); });
  }
  regGo.addEventListener('click', function () {
    if (!available('cloud')) return showAccount();
    var name = checkName(regName.value);
    if (name === null) return refuse('register-name', 'Register', 'A user name has 3 to 32 letters, digits, dots, dashes or underscores.');
    var email = checkEmail(regEmail.value);
    if (email === null) return refuse('register-email', 'Register', 'This is not an e-mail address.');
    if (regPassword.value.length < 6) return refuse('register-password', 'Register', 'A password has at least 6 characters.');
    if (regPassword.value !== regConfirm.value) return refuse('register-confirm', 'Register', 'The two passwords differ.');
    var password = regPassword.value, confirm = regConfirm.value;
    var ts = String(Math.floor(Date.now() / 1000));
    var run = free(zq.api.async_thrift_checkUsername, {username: name}).then(function (reply) {
      if (!serviceAccepted(reply)) throw serviceRefusal(reply, 'This user name is taken.');
      return free(zq.api.async_thrift_checkEmail, {email: email});
    }).then(function (reply) {
      if (!serviceAccepted(reply)) throw serviceRefusal(reply, 'This e-mail address is taken.');
      return zq.api.async_get_md5_str({str: name + email + ts});
    }).then(function (digest) {
      regPassword.value = '';
      regConfirm.value = '';
      return zq.api.async_thrift_register({username: name, email: email, password: password,
                                                 cfmPassword: confirm, ts: ts, md5: digest.md5 || ''});
    }).then(function (result) {
      var reply = serviceReply(result);
      if (!serviceAccepted(reply)) throw serviceRefusal(reply, 'The service refused this.');
      loginName.value = name;
      show(loginState, t('Registered. You can log in now.'));
    });
    act(regGo, 'Register', run).catch(ignore);
  });

  bindGo.addEventListener('click', function () {
    var sn = bindSerial.value.trim();
    if (!/^[A-Za-z0-9_-]{4,64}$/.test(sn)) return refuse('bind-serial', 'Add this printer', 'This is not a serial number.');
    act(bindGo, 'Add this printer', zq.api.async_thrift_bindDevice({tranId: user.tranid, sn: sn, type: '0'}))
      .then(function (result) {
        var reply = serviceReply(result);
        if (!serviceAccepted(reply)) return page.fail('Add this printer', serviceRefusal(reply, 'The service refused this.'));
        bindSerial.value = '';
        return readDevices();
      }).catch(ignore);
  });

  onlineGo.addEventListener('click', function () {
    var items = Array.prototype.slice.call(devices.querySelectorAll('li[data-sn]'));
    var serials = items.map(function (item) { return item.getAttribute('data-sn'); }).join(',');
    act(onlineGo, 'Which are online', zq.api.async_thrift_getOnlineDeviceList({devices: serials, tranId: user.tranid}))
      .then(function (result) {
        var online = deviceList(serviceReply(result)).map(function (d) { return member(d || {}, ['sn', 'SN']) || String(d); });
        items.forEach(function (item) {
          var on = online.indexOf(item.getAttribute('data-sn')) >= 0;
          item.setAttribute('data-online', on ? '1' : '0');
          show(item.querySelector('.device-online'), ' ' + t(on ? 'Online' : 'Offline') + ' ');
        });
      }).catch(ignore);
  });

  logoutGo.addEventListener('click', function () {
    var tranid = user.tranid;
    // Logged out here whatever the service answers: the stored ids are gone.
    var run = zq.api.async_thrift_logout({tranId: tranid}).catch(ignore).then(function () {
      return saveUser('', '', '');
    }).then(function () {
      return zq.api.async_login_set_autologin({auto: '0'});
    });
    act(logoutGo, 'Log out', run).then(function () {
      show(loginState, t('Logged out.'));
      showAccount();
    }, ignore);
  });

  // A login made by the program (the automatic one, or a link of the program's own scheme).
  zq.listen('SYNC.Login', function (userid, tranid, name) {
    user = {name: String(name || ''), userid: String(userid || ''), tranid: String(tranid || '')};
    showAccount();
    readDetails();
  });

  // ---- Updates ----
  var updates = sheetPane('account', 'account-update', 'Updates', function () { readUpdates(); });
  var updateOff = unavailableLine(updates, 'update-unavailable');
  var current = zq.el('p', {id: 'update-current'});
  updates.appendChild(current);
  var modeRow = row(updates);
  modeRow.appendChild(zq.el('label', {'for': 'update-mode', t: 'Updates'}));
  var mode = zq.el('select', {id: 'update-mode'});
  mode.appendChild(zq.el('option', {value: 'auto', t: 'Automatic'}));
  mode.appendChild(zq.el('option', {value: 'man', t: 'Ask me'}));
  modeRow.appendChild(mode);
  var checkRow = row(updates);
  var checkGo = buttonIn(checkRow, 'update-check', 'Check for updates');
  var updateGo = buttonIn(checkRow, 'update-go', 'Update now');
  updateGo.hidden = true;
  var offer = zq.el('p', {id: 'update-offer', role: 'status'});
  updates.appendChild(offer);

  function readUpdates() {
    var ready = markUnavailable(updateOff, 'update');
    checkGo.disabled = !ready;
    mode.disabled = !ready;
    zq.api.async_update_getcurver().then(function (result) {
      show(current, t('This version') + ': ' + (result && result.curver ? result.curver : '-'));
      current.setAttribute('data-version', result && result.curver ? result.curver : '');
    }, ignore);
    if (!ready) return;
    zq.api.async_update_getmode().then(function (result) {
      mode.value = result && result.mode === 'man' ? 'man' : 'auto';
    }, ignore);
  }
  mode.addEventListener('change', function () {
    act(null, 'Updates', zq.api.async_update_setmode({mode: mode.value})).catch(ignore);
  });
  checkGo.addEventListener('click', function () {
    if (!available('update')) return readUpdates();
    updateGo.hidden = true;
    var run = Promise.all([zq.api.async_update_getnewver(), zq.api.async_update_getstate()]);
    act(checkGo, 'Check for updates', run).then(function (r) {
      var newer = r[0] && r[0].newver ? String(r[0].newver) : '';
      var ready = r[1] && r[1].state === '1';
      var offered = newer && newer !== current.getAttribute('data-version');
      offer.setAttribute('data-offer', offered ? newer : '');
      updateGo.hidden = !offered;
      show(offer, offered ? t('A new version is ready') + ': ' + newer + (ready ? '' : ' …')
                          : t('This is the latest version.'));
    }, ignore);
  });
  updateGo.addEventListener('click', function () {
    act(updateGo, 'Update now', zq.fn.CallFunc_System_Update()).then(function () { show(offer, t('Updating…')); }, ignore);
  });

  // ---- Privacy ----
  var privacy = sheetPane('account', 'account-privacy', 'Privacy', function () { readPrivacy(); });
  var privacyOff = unavailableLine(privacy, 'privacy-unavailable');
  privacy.appendChild(zq.el('p', {'class': 'explain',
    t: 'With your consent the program sends anonymous data on how it is used to the maker. Nothing is sent without it.'}));
  var consent = checkBox(privacy, 'privacy-send', 'Send anonymous usage data');
  function readPrivacy() {
    var ready = markUnavailable(privacyOff, 'cloud');
    consent.disabled = !ready;
    if (!ready) return;
    zq.api.async_get_privacy().then(function (result) {
      consent.checked = !!result && result.send === '1';
    }, ignore);
  }
  consent.addEventListener('change', function () {
    var wanted = consent.checked;
    act(consent, 'Privacy', zq.api.async_set_privacy({send: wanted})).catch(function () {
      consent.checked = !wanted;
    });
  });

  // ---- Network: the cloud connection, its test and the proxy's ----
  var network = sheetPane('account', 'account-network', 'Network', function () { readNetwork(); });
  var networkOff = unavailableLine(network, 'network-unavailable');
  var rpc = checkBox(network, 'network-rpc', 'Use the direct connection to the cloud service');
  var testRow = row(network);
  var testGo = buttonIn(testRow, 'network-test', 'Test the connection');
  var proxyGo = buttonIn(testRow, 'proxy-test', 'Test the proxy');
  var testState = zq.el('p', {id: 'network-state', role: 'status'});
  network.appendChild(testState);
  function readNetwork() {
    var ready = markUnavailable(networkOff, 'cloud');
    rpc.disabled = !ready;
    testGo.disabled = !ready;
    zq.api.async_network_get_mode().then(function (result) {
      rpc.checked = !!result && result.thrift === '1';
    }, ignore);
  }
  rpc.addEventListener('change', function () {
    act(null, 'Network', zq.api.async_network_set_mode({thrift: rpc.checked ? '1' : '0'})).catch(ignore);
  });
  testGo.addEventListener('click', function () {
    if (!available('cloud')) return readNetwork();
    act(testGo, 'Test the connection', zq.api.async_test_net({request: settings.serviceAddress()}))
      .then(function (result) {
        var ok = !!result && result.receive === 'true';
        testState.setAttribute('data-test', ok ? '1' : '0');
        show(testState, t(ok ? 'The service answers.' : 'The service does not answer.'));
      }, ignore);
  });
  proxyGo.addEventListener('click', function () {
    // The proxy of the preferences, with its stored password.
    var host = zq.check.host($('proxy-host').value);
    var port = zq.check.integer($('proxy-port').value, 1, 65535);
    if (host === null || port === null) return page.fail('Test the proxy', t('Set the proxy in the preferences first.'));
    act(proxyGo, 'Test the proxy', zq.api.async_network_proxy_curl_test({url: host, port: port, user: $('proxy-host').getAttribute('data-user') || '', password: ''}))
      .then(function (result) {
        var answers = !!result && result.test === '1';
        show(testState, t(answers ? 'The proxy answers.' : 'The proxy does not answer.'));
      }, ignore);
  });

  // ---- Feedback ----
  var feedback = sheetPane('account', 'account-feedback', 'Feedback', function () { readFeedback(); });
  var feedbackOff = unavailableLine(feedback, 'feedback-unavailable');
  var feedbackForm = zq.el('div', {id: 'feedback-form'});
  feedback.appendChild(feedbackForm);
  var subject = field(feedbackForm, 'feedback-subject', 'Subject');
  var descriptionRow = row(feedbackForm);
  descriptionRow.appendChild(zq.el('label', {'for': 'feedback-description', t: 'What happened'}));
  var description = zq.el('textarea', {id: 'feedback-description', rows: '4', cols: '40'});
  descriptionRow.appendChild(description);
  var email = field(feedbackForm, 'feedback-email', 'E-mail');
  var serial = field(feedbackForm, 'feedback-sn', 'Serial number');
  var pictures = [];
  var pictureList = zq.el('ul', {id: 'feedback-pictures'});
  var pictureRow = row(feedbackForm);
  var pictureGo = buttonIn(pictureRow, 'feedback-picture', 'Add a picture');
  feedbackForm.appendChild(pictureList);
  var sendGo = buttonIn(row(feedbackForm), 'feedback-send', 'Send');
  var feedbackState = zq.el('p', {id: 'feedback-state', role: 'status'});
  feedback.appendChild(feedbackState);
  function readFeedback() {
    var ready = markUnavailable(feedbackOff, 'feedback');
    feedbackForm.hidden = !ready;
  }
  function showPictures() {
    pictureList.textContent = '';
    pictureList.setAttribute('data-count', String(pictures.length));
    pictures.forEach(function (path, index) {
      var remove = zq.el('button', {type: 'button', t: 'Remove', on: {click: function () {
        pictures.splice(index, 1);
        showPictures();
      }}});
      pictureList.appendChild(zq.el('li', {}, [zq.el('span', {text: String(path).split('/').pop()}), remove]));
    });
    pictureGo.disabled = pictures.length >= 3;
  }
  pictureGo.addEventListener('click', function () {
    zq.api.async_feedback_select_pic().then(function (result) {
      var path = result && result.pic;
      if (typeof path === 'string' && path && pictures.length < 3) pictures.push(path);
      showPictures();
    }, ignore);  // no picture chosen
  });
  sendGo.addEventListener('click', function () {
    if (!available('feedback')) return readFeedback();
    var what = zq.check.text(subject.value.trim(), 200);
    if (!what) return refuse('feedback-subject', 'Feedback', 'Give the ticket a subject.');
    if (!description.value.trim()) return refuse('feedback-description', 'Feedback', 'Say what happened.');
    var address = email.value.trim();
    if (address && checkEmail(address) === null) return refuse('feedback-email', 'Feedback', 'This is not an e-mail address.');
    act(sendGo, 'Feedback', zq.api.async_feedback_normal({
      subject: what, description: description.value, email: address, sn: serial.value.trim(),
      picpath1: pictures[0] || '', picpath2: pictures[1] || '', picpath3: pictures[2] || ''
    })).then(function () {
      subject.value = '';
      description.value = '';
      pictures = [];
      showPictures();
      feedbackState.setAttribute('data-sent', '1');
      show(feedbackState, t('Thank you: the ticket was sent.'));
    }, ignore);
  });
  showPictures();

  // ---- The program's upkeep: the printer's test mail, caches and notices ----
  var upkeep = sheetPane('account', 'account-upkeep', 'Upkeep');
  function upkeepButton(id, key, call) {
    var button = buttonIn(row(upkeep), id, key);
    button.addEventListener('click', function () {
      act(button, key, call()).then(function () { page.toast(t('Done')); }, ignore);
    });
  }
  upkeepButton('upkeep-mail', "Send the printer's test mail", zq.fn.CallFunc_System_Test);
  upkeepButton('upkeep-models', 'Clear the downloaded models', zq.fn.CallFunc_System_ClearCatchModel);
  upkeepButton('upkeep-cache', 'Clear the other caches', zq.fn.CallFunc_System_ClearCatchOther);
  upkeepButton('upkeep-notices', 'Close the notices', zq.fn.CallFunc_System_NotifyClose);

  // ---- The bar's account button: it opens the sheet either way (the panes say which
  // services are not set up) and says in words when the account's service is not set up ----
  function openAccount() { sheet.show(); }
  page.on('account', openAccount);
  function showButton() {
    var ready = available('cloud');
    $('account').setAttribute('data-state', ready ? 'available' : 'unavailable');
    zq.show($('account-text'), ready ? t('Account') : t('Account: not set up'));
    $('account').title = ready ? t('Account') : t('The online account service is not set up in this installation.');
  }

  // ---- News on the start view: banners and videos, each with its picture's name ----
  var banners = zq.el('ul', {id: 'start-banners'});
  var videos = zq.el('ul', {id: 'start-videos'});
  var newsOff = zq.el('p', {id: 'news-unavailable', 'class': 'unavailable'});
  var news = zq.el('section', {id: 'start-news', hidden: true}, [zq.el('h3', {t: 'News'}), banners, videos, newsOff]);
  document.body.insertBefore(news, $('notice'));
  page.covers('start-news');

  function showList(box, list, kind) {
    var banner = kind === 'banner';
    box.textContent = '';
    (Array.isArray(list) ? list : []).forEach(function (entry) {
      if (!entry || typeof entry !== 'object') return;
      var picture = zq.decodeText(entry.path || '');
      var holder = zq.el('span', {'class': 'news-picture'});
      zq.showPicture(holder, picture, banner ? 'News picture' : 'Video picture');
      var link = zq.el('a', {rel: 'noreferrer', href: /^https:\/\//.test(String(entry.url || '')) ? String(entry.url) : null,
                             text: entry.title ? String(entry.title) : t(banner ? 'News' : 'Video')});
      box.appendChild(zq.el('li', {'data-kind': kind, 'data-picture': String(picture).split('/').pop()}, [holder, link]));
    });
    box.setAttribute('data-count', String(box.children.length));
  }
  var hasModels = false;
  function showNews() {
    news.hidden = hasModels || sheets.sheetOpen();
    var ready = markUnavailable(newsOff, 'cloud');
    page.block();
  }
  function readNews() {
    if (!available('cloud')) {
      showList(banners, [], 'banner');
      showList(videos, [], 'video');
      showNews();
      return Promise.resolve();
    }
    return Promise.all([
      zq.api.async_get_banner().then(function (list) { showList(banners, list, 'banner'); }, ignore),
      zq.api.async_get_video().then(function (list) { showList(videos, list, 'video'); }, ignore)
    ]).then(showNews);
  }
  // The lists arrive from the service after the start: read again whenever the account
  // sheet is closed over the start view.
  $('sheet-account-close').addEventListener('click', function () { readNews().catch(ignore); });
  zq.listen('SYNC.model', function (models) {
    hasModels = models === true || models === 'true' || models === 1 || models === '1';
    showNews();
  });

  // The services are known once the preferences have read them.
  settings.onServices(function () {
    showButton();
    showAccount();
    if (available('cloud')) readStoredUser();
    readNews();
    // A pane opened before the services were known shows itself again.
    var shown = sheet.panes[sheet.current];
    if (!sheet.element.hidden && shown && shown.shown) shown.shown(shown.section);
  });
  page.onLanguage(function () {
    showButton();
    showAccount();
    showPictures();
    showNews();
  });

  return {openAccount: openAccount};
});
