// The main page's way into the picture-to-relief editor: a picture chosen in the open panel
// opens the editor page over the left half of the window; while the relief is handed to the
// scene the area shows the conversion, and the editor's closing is noted.
(function () {
  'use strict';
  var t = zq.t;
  var page = zq.page, $ = page.$, on = page.on, fail = page.fail, note = page.note;

  zq.page.area('relief', [], function () {
    function converting(running) {
      $('relief-progress').hidden = !running;
      document.body.setAttribute('data-relief-converting', running ? '1' : '0');
    }

    // A cancelled panel is no failure; a refused file is said in words.
    on('relief-open', function () {
      zq.fn.CallFunc_Img_ImageOpen_MAIN().then(function () {
        document.body.setAttribute('data-editor', 'open');
      }, function (error) {
        var reason = error && error.result && error.result.reason;
        if (reason === 'too large') fail('Picture to relief', t('The picture is too large to open (at most 40 million pixels).'));
        else if (reason === 'not a picture') fail('Picture to relief', t('The file is not a picture that can be opened.'));
      });
    });

    document.addEventListener('zq-status', function (event) {
      var saved = event.detail && event.detail.ImageSave;
      if (saved && typeof saved === 'object') converting(saved.ImgIsSave === '1');
    });
    zq.listen('SYNC.imageWindowClose', function () {
      converting(false);
      document.body.setAttribute('data-editor', 'closed');
      note('The editor has closed');
    });
    return {};
  });
})();
