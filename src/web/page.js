// The page: the PC's screen on a canvas, its keyboard, the run's controls, and the calculator.
// The program's run (veldranox.js, built from run.cpp) calls into Module.page.
'use strict';

(function () {
  var screen = document.getElementById('screen');
  var screenContext = screen.getContext('2d');
  var scaling = document.getElementById('scaling');
  // The display's picture at its own size (VGA text 720x400); the canvas on the page shows it.
  var picture = document.createElement('canvas');
  var pictureContext = picture.getContext('2d');
  var shownOnce = false; // the program has shown a picture that page_scaled can scale
  window.veldranoxPicture = picture; // for the tests: the picture before it is scaled

  // Sharp scaling: the canvas at the screen's own pixels, drawn by the program's side
  // (page_scaled, as the window scales): the picture enlarged by the next whole factor, each pixel
  // a block, then scaled linearly to the canvas, so every column is equally wide and only the
  // edges mix. Nearest: the canvas holds the picture itself, and the browser stretches it
  // pixelated.
  function present() {
    var sharp = scaling.value === 'sharp';
    var width = picture.width, height = picture.height;
    screen.style.width = screen.style.height = screen.style.marginLeft = screen.style.marginTop = '';
    if (sharp) {
      // A whole number of the screen's pixels, on whole pixels: nothing resamples the canvas.
      var ratio = window.devicePixelRatio || 1;
      var natural = screen.getBoundingClientRect();
      width = Math.max(1, Math.floor(natural.width * ratio));
      height = Math.max(1, Math.floor(natural.height * ratio));
      screen.style.width = width / ratio + 'px';
      screen.style.height = height / ratio + 'px';
      // Moved by its margins (a transform would have the browser resample it) onto whole pixels.
      var placed = screen.getBoundingClientRect();
      var box = screen.parentNode.getBoundingClientRect();
      var style = getComputedStyle(screen.parentNode);
      var inside = box.left + parseFloat(style.paddingLeft) + parseFloat(style.borderLeftWidth);
      screen.style.marginLeft = Math.round(placed.left * ratio) / ratio - inside + 'px';
      screen.style.marginTop = Math.round(placed.top * ratio) / ratio - placed.top + 'px';
    }
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    screen.classList.toggle('sharp', sharp);
    if (sharp && shownOnce) {
      var at = Module._page_scaled(width, height);
      var pixels = new Uint8ClampedArray(Module.HEAPU8.subarray(at, at + width * height * 4));
      screenContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    } else {
      screenContext.drawImage(picture, 0, 0);
    }
  }
  scaling.addEventListener('change', present);
  // The monitor's box is sized by the page alone; the canvas follows it.
  if (window.ResizeObserver) new ResizeObserver(present).observe(screen.parentNode);
  var screenText = document.getElementById('screen-text');
  var status = document.getElementById('status');

  // The page's events for the run, as run.cpp numbers them.
  var KEY_DOWN = 1, KEY_UP = 2, FOCUS_LOST = 3, RUN_AGAIN = 4, TOUCH_KEY = 5;

  var pending = null; // the run's wait: its timer and how to end it

  // The run goes on in a task of its own, never inside the event's handler: events that come
  // together reach it together.
  function wake() {
    if (!pending) return;
    var wakeUp = pending.wakeUp;
    clearTimeout(pending.timer);
    pending = null;
    setTimeout(wakeUp, 0);
  }

  function send(kind, code, modifiers) {
    page.events.push({ kind: kind, code: code || '', modifiers: modifiers || 0 });
    wake();
  }

  // For the tests and the status line: where the run is.
  window.veldranoxState = { run: 0, waits: 0, looks: 0, ended: false, exitCode: -1, textMode: true };

  var page = {
    events: [],
    sleep: function (milliseconds, wakeUp) {
      if (page.events.length) {
        setTimeout(wakeUp, 0);
        return;
      }
      pending = { wakeUp: wakeUp, timer: setTimeout(function () {
        pending = null;
        wakeUp();
      }, milliseconds) };
    },
    options: function () {
      var args = ['--fpu', document.querySelector('input[name=fpu]:checked').value,
        '--dos', document.getElementById('dos').value];
      if (document.getElementById('no87').checked) args.push('--env', 'NO87=1');
      return args.join('\n');
    },
    show: function (rgba, width, height) {
      if (picture.width !== width || picture.height !== height) {
        picture.width = width;
        picture.height = height;
      }
      pictureContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
      shownOnce = true;
      present();
    },
    screenText: function (text, textMode) {
      screenText.textContent = textMode ? text : 'A graphics screen: the chip chart.';
    },
    state: function (run, waits, looks, ended, exitCode, textMode) {
      var s = window.veldranoxState;
      var wasEnded = s.ended && s.run === run;
      if (s.run !== run) status.textContent = 'Running.';
      s.run = run;
      s.waits = waits;
      s.looks = looks;
      s.ended = ended;
      s.exitCode = exitCode;
      s.textMode = textMode;
      if (ended && !wasEnded) {
        status.textContent = 'The program has ended (exit code ' + exitCode +
          '). Its last screen stays; "Run again" starts it anew.';
      }
    },
    refused: function (message) {
      status.textContent = 'The PC could not be set up (' + message + '): the default PC runs.';
    },
  };

  function modifiers(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.getModifierState && event.getModifierState('CapsLock') ? 8 : 0) |
      (event.getModifierState && event.getModifierState('NumLock') ? 16 : 0);
  }

  function pcKey(event) {
    // Tab keeps moving the focus, and the system key's combinations stay the browser's.
    if (event.code === 'Tab' || (event.metaKey && !/^Meta/.test(event.code))) return false;
    return Module.calledRun && codeKnown(event.code);
  }

  function codeKnown(code) {
    return withStrings([code], function (p) { return Module._page_key_known(p[0]) !== 0; });
  }

  screen.addEventListener('keydown', function (event) {
    if (!pcKey(event)) return;
    event.preventDefault();
    if (event.repeat) return; // the PC's repeat comes from its own keyboard, in run.cpp
    send(KEY_DOWN, event.code, modifiers(event));
  });
  screen.addEventListener('keyup', function (event) {
    if (!pcKey(event)) return;
    event.preventDefault();
    send(KEY_UP, event.code, modifiers(event));
  });
  screen.addEventListener('blur', function () { send(FOCUS_LOST); });
  screen.addEventListener('pointerdown', function () { screen.focus(); });

  document.getElementById('press-key').addEventListener('click', function () {
    send(TOUCH_KEY);
  });
  document.getElementById('machine').addEventListener('submit', function (event) {
    event.preventDefault();
    status.textContent = 'Running.';
    send(RUN_AGAIN);
    screen.focus();
  });

  // Strings into the program's memory for the length of one call.
  function withStrings(texts, call) {
    var top = Module.stackSave();
    try {
      var pointers = texts.map(function (text) {
        var size = Module.lengthBytesUTF8(text) + 1;
        var pointer = Module.stackAlloc(size);
        Module.stringToUTF8(text, pointer, size);
        return pointer;
      });
      return call(pointers);
    } finally {
      Module.stackRestore(top);
    }
  }

  // The calculator.
  var form = document.getElementById('divide');
  var fields = { dividend: document.getElementById('dividend'), divisor: document.getElementById('divisor'),
    control: document.getElementById('control') };
  var choices = ['control', 'precision', 'rounding'].map(function (id) { return document.getElementById(id); });
  var quotients = document.getElementById('quotients');
  var table = document.getElementById('table');
  var stepList = document.getElementById('steps');
  var traceHeading = document.getElementById('trace-heading');
  var traceEnding = document.getElementById('trace-ending');
  var digitTable = null;

  function setMessage(name, message) {
    var field = fields[name];
    document.getElementById(name + '-message').textContent = message;
    if (message) field.setAttribute('aria-invalid', 'true');
    else field.removeAttribute('aria-invalid');
  }

  var LONGEST_NUMBER = 100; // characters: more is no number anyone means

  // The control word box shows the whole word the division runs under: the chosen masks with
  // the precision and rounding boxes' fields (1332h at 53 bits, rounding up, is 1A32h). Choosing
  // a word puts its own precision and rounding back in their boxes.
  var PRECISION_FIELDS = { '24': 0, '53': 2, '64': 3 };
  var ROUNDING_FIELDS = { nearest: 0, down: 1, up: 2, zero: 3 };
  var control = choices[0], precision = choices[1], rounding = choices[2];

  function hex4(word) { return ('000' + word.toString(16).toUpperCase()).slice(-4); }

  function showControlWords() {
    Array.prototype.forEach.call(control.options, function (option) {
      var base = parseInt(option.value, 16);
      var word = (base & ~0x0F00) | PRECISION_FIELDS[precision.value] << 8 |
        ROUNDING_FIELDS[rounding.value] << 10;
      option.textContent = hex4(word) + 'h, ' + option.dataset.masks + ' (' +
        option.dataset.origin + (word === base ? '' : ', its masks') + ')';
    });
  }

  function takeControlWord() {
    var base = parseInt(control.value, 16);
    precision.value = { 0: '24', 2: '53', 3: '64' }[base >> 8 & 3] || '64';
    rounding.value = ['nearest', 'down', 'up', 'zero'][base >> 10 & 3];
    showControlWords();
  }

  control.addEventListener('change', takeControlWord);
  precision.addEventListener('change', showControlWords);
  rounding.addEventListener('change', showControlWords);

  function divide() {
    showControlWords();
    setMessage('dividend', '');
    setMessage('divisor', '');
    setMessage('control', '');
    var texts = [fields.dividend.value.trim(), fields.divisor.value.trim()];
    var tooLong = ['dividend', 'divisor'].filter(function (name, i) {
      return texts[i].length > LONGEST_NUMBER;
    });
    var answer = tooLong.length ? { ok: false, field: tooLong[0], message: 'The ' + tooLong[0] +
      ' is longer than ' + LONGEST_NUMBER + ' characters.' } :
      JSON.parse(withStrings(texts.concat(choices.map(function (c) { return c.value; })),
        function (p) {
          return Module.UTF8ToString(Module._calculator_divide(p[0], p[1], p[2], p[3], p[4]));
        }));
    if (!answer.ok) {
      setMessage(answer.field, answer.message);
      quotients.textContent = '';
      drawTable(null);
      fields[answer.field].focus();
      return;
    }
    quotients.textContent = answer.lines;
    drawTable(answer);
  }

  form.addEventListener('submit', function (event) {
    event.preventDefault();
    divide();
  });
  Array.prototype.forEach.call(document.querySelectorAll('button.pair'), function (button) {
    button.addEventListener('click', function () {
      fields.dividend.value = button.dataset.dividend;
      fields.divisor.value = button.dataset.divisor;
      divide();
    });
  });

  // The quotient digit table, by divisor column (1.dddd) and estimate row (eighths, top row
  // first). The divisor's column is drawn wide, STEP_WIDTH pixels for each of the division's
  // STEPS steps, which go through it left to right.
  var TOP_ROW = 45, BOTTOM_ROW = -46, ROW_HEIGHT = 6, COLUMN_WIDTH = 24, STEP_WIDTH = 5, STEPS = 34;
  var LEFT = 36, TOP = 8;
  var DIGIT_COLOURS = { '2': '#c62828', '1': '#f4a25d', '0': '#eeeeee', '-1': '#7aa7e8', '-2': '#2a48c0' };

  function columnX(column, wide) {
    var x = LEFT;
    for (var c = 0; c < column; ++c) x += c === wide ? STEPS * STEP_WIDTH : COLUMN_WIDTH;
    return x;
  }

  function rowY(row) { return TOP + (TOP_ROW - row) * ROW_HEIGHT; }

  function drawTable(answer) {
    if (!digitTable) {
      digitTable = JSON.parse(Module.UTF8ToString(Module._calculator_table()));
    }
    var wide = answer && answer.rows ? answer.column : -1;
    var ctx = table.getContext('2d');
    table.width = columnX(16, wide) + 8;
    table.height = rowY(BOTTOM_ROW) + ROW_HEIGHT + 40;
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, table.width, table.height);
    for (var column = 0; column < 16; ++column) {
      var x = columnX(column, wide);
      var width = column === wide ? STEPS * STEP_WIDTH : COLUMN_WIDTH;
      for (var row = BOTTOM_ROW; row <= TOP_ROW; ++row) {
        var index = row + 64;
        if (!digitTable.reachable[column][index]) continue;
        var correct = digitTable.correct[column][index];
        var flawed = digitTable.flawed[column][index];
        ctx.globalAlpha = column === wide ? 0.5 : 1; // the steps stand out on their column
        ctx.fillStyle = DIGIT_COLOURS[String(flawed)];
        ctx.fillRect(x, rowY(row), width, ROW_HEIGHT);
        ctx.globalAlpha = 1;
        if (correct !== flawed) { // a missing cell: 0 on the flawed chip
          ctx.fillStyle = '#ffe600';
          ctx.fillRect(x, rowY(row), width, ROW_HEIGHT);
          ctx.strokeStyle = '#000000';
          ctx.lineWidth = 1;
          ctx.strokeRect(x + 0.5, rowY(row) + 0.5, width - 1, ROW_HEIGHT - 1);
        }
      }
    }
    ctx.fillStyle = '#000000';
    ctx.font = '10px monospace';
    for (var r = -40; r <= 40; r += 8) ctx.fillText((r > 0 ? '+' : '') + r / 8, 4, rowY(r) + 5);
    for (var c = 0; c < 16; ++c) {
      ctx.save();
      ctx.translate(columnX(c, wide) + (c === wide ? STEPS / 2 * STEP_WIDTH : COLUMN_WIDTH / 2) + 3,
        rowY(BOTTOM_ROW) + ROW_HEIGHT + 4);
      ctx.rotate(Math.PI / 2);
      ctx.fillText(c.toString(2).padStart(4, '0'), 0, 0);
      ctx.restore();
    }

    stepList.textContent = '';
    traceHeading.textContent = answer && answer.heading ? answer.heading : '';
    traceEnding.textContent = answer && answer.ending ? answer.ending : '';
    if (!answer || !answer.rows) return;
    var x0 = columnX(wide, wide);
    function centre(k) {
      return [x0 + k * STEP_WIDTH + STEP_WIDTH / 2, rowY(answer.rows[k]) + ROW_HEIGHT / 2];
    }
    ctx.strokeStyle = '#000000';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (var k = 0; k < answer.rows.length; ++k) {
      var p = centre(k);
      if (k === 0) ctx.moveTo(p[0], p[1]);
      else ctx.lineTo(p[0], p[1]);
    }
    ctx.stroke();
    for (k = 0; k < answer.rows.length; ++k) {
      p = centre(k);
      ctx.fillStyle = '#000000';
      ctx.fillRect(p[0] - 2, p[1] - 2, 4, 4);
      var item = document.createElement('li');
      item.textContent = answer.steps[k];
      if (k === answer.bad_step) {
        ctx.strokeStyle = '#d00000';
        ctx.lineWidth = 2;
        ctx.beginPath();
        ctx.arc(p[0], p[1], 8, 0, 2 * Math.PI);
        ctx.stroke();
        ctx.fillStyle = '#d00000';
        ctx.font = 'bold 11px sans-serif';
        ctx.fillText('step ' + k, p[0] + 10, p[1] - 8);
        item.className = 'bad-step';
      }
      stepList.appendChild(item);
    }
  }

  if (location.protocol === 'file:') {
    status.textContent = 'This page needs a web server: browsers do not load its .wasm from a ' +
      'file. In its folder run python3 -m http.server 8000 --bind 127.0.0.1 and open ' +
      'http://127.0.0.1:8000/.';
  }

  var Module = window.Module = {
    page: page,
    onAbort: function (what) {
      status.textContent = 'The program stopped: ' + what;
    },
    onRuntimeInitialized: function () {
      document.body.classList.add('ready');
      Array.prototype.forEach.call(document.querySelectorAll('[data-needs-program]'),
        function (element) { element.disabled = false; });
      drawTable(null);
      // A visitor's first key goes to the program; Tab leaves the screen.
      screen.focus({ preventScroll: true });
    },
  };
})();
