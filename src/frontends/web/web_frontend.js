// The page's side of the web front end (web_frontend.cpp): the canvas, DOM
// key events, WebAudio, the start and end screens, and the tw_web_* calls
// the C++ side makes. The page's own controls (taps, the on-screen keyboard,
// the share link, the waiting line) are web_controls.js's TWControls, the
// CRT look through WebGL web_crt.js's TWCrt. All are linked with
// --js-library; no framework. The page (shell.html beside
// this file) provides the elements by id.
mergeInto(LibraryManager.library, {
  $TW__deps: ['$TWControls', '$TWCrt'],
  $TW: {
    page: null,       // the whole page's box, black: the picture's letterbox
    canvas: null,     // the screen at its own size, which the compositor scales
    box: '',          // the canvas's place on the page, as last laid out
    outW: 1, outH: 1, // the page's size in device pixels
    events: [],       // input for pump(), oldest first
    wake: null,       // ends the current wait early
    gesture: null,    // set while the start or end screen waits for a user
    keyWanted: false, // set while the show waits for a key: a tap is Enter then
    audio: null,      // the AudioContext, once a user gesture allowed one
    audioEnd: 0,      // when the queued sound ends, in audio.currentTime
    sources: null,    // the queued sound's buffer sources, to stop them
    hook: null,       // window.thornwhistle: what tests and benchmarks read
    place: null,      // the picture's rectangle as last composed

    push: function(event) {
      TW.events.push(event);
      if (TW.wake) TW.wake();
    },
    mods: function(e) {
      return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
             (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
    },
    toggleFullscreen: function() {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function() {});
      } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(function() {});
      }
    },
    startAudio: function() {
      if (TW.audio) return;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        TW.audio = new Context({latencyHint: 'interactive'});
        TW.audio.resume();
      } catch (e) {
        TW.audio = null;
      }
    },
    onKeyDown: function(e) {
      // Tab and the keys of a control reached by it are the page's.
      if (TWControls.pageKey(e)) return;
      // F5 and F11 stay the browser's (reload, fullscreen); every other key
      // belongs to the show, so that Backspace, F1, Alt and Ctrl
      // combinations do not go back or open menus.
      if (e.code !== 'F5' && e.code !== 'F11') e.preventDefault();
      TW.keyDown(e.code, e.key, TW.mods(e), e.repeat);
    },
    // A key by its position (KeyboardEvent.code), from the keyboard or the
    // on-screen one: the start and end screens take it, Alt+Enter is the
    // page's, the rest goes to the show's key table.
    keyDown: function(code, key, mods, repeat) {
      var enter = code === 'Enter' || code === 'NumpadEnter';
      if (TW.gesture) {
        if (TW.gesture.anyKey || enter) TW.gesture.done();
        return;
      }
      if ((mods & 4) && enter) {
        if (!repeat) TW.toggleFullscreen();
        return;
      }
      TW.push({type: 'key', mods: mods, code: code, key: key});
    },
    // The page's size in device pixels: the exact count where the browser
    // tells it, and never less than its CSS size times devicePixelRatio
    // (which is all an emulated or older browser gives).
    layout: function(entries) {
      var box = TW.page.getBoundingClientRect();
      var dpr = window.devicePixelRatio || 1;
      var w = Math.round(box.width * dpr), h = Math.round(box.height * dpr);
      var entry = entries && entries[0];
      if (entry && entry.devicePixelContentBoxSize) {
        w = Math.max(w, entry.devicePixelContentBoxSize[0].inlineSize);
        h = Math.max(h, entry.devicePixelContentBoxSize[0].blockSize);
      }
      if (w !== TW.outW || h !== TW.outH) {
        TW.outW = Math.max(1, w);
        TW.outH = Math.max(1, h);
        TW.push({type: 'redraw'});
        if (TW.gesture) TW.fitCanvas();
      }
    },
    // While the start or end screen waits, no show lays the picture out:
    // the still picture is fitted here, 4:3 as large as fits, in the middle.
    fitCanvas: function() {
      var box = TW.page.getBoundingClientRect();
      var w = Math.min(box.width, box.height * 4 / 3), h = Math.min(box.height, box.width * 3 / 4);
      var style = TW.canvas.style;
      style.left = (box.width - w) / 2 + 'px';
      style.top = (box.height - h) / 2 + 'px';
      style.width = w + 'px';
      style.height = h + 'px';
      TW.box = '';  // the show's next layout is its own again
    },
    // Rows of the screen's colours into the crisp canvas; a new size clears
    // it, so then all rows come.
    putCrisp: function(pixels, width, height, first_row, rows) {
      var canvas = TW.canvas;
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      // desynchronized: each frame goes to the compositor without the copy a
      // synchronised canvas makes. The show changes at most once a tick, so
      // there is nothing to tear.
      canvas.getContext('2d', {alpha: false, desynchronized: true})
          .putImageData(new ImageData(pixels, width, height), 0, 0, 0, first_row, width, rows);
    },
    // The canvases over the picture's rectangle (TW.place), in CSS pixels
    // in proportion to the page's box. The stylesheet scales the crisp one
    // crisp (image-rendering: pixelated); the look's canvas has the
    // rectangle's own device pixels.
    compose: function() {
      var p = TW.place;
      if (!p) return;
      var box = [p.x, p.y, p.w, p.h, p.outW, p.outH, TWCrt.on].join(',');
      if (TW.box === box) return;
      var page = TW.page.getBoundingClientRect();
      var sx = page.width / p.outW, sy = page.height / p.outH;
      var canvases = TWCrt.on ? [TW.canvas, TWCrt.canvas] : [TW.canvas];
      canvases.forEach(function(canvas) {
        canvas.style.left = (p.x * sx) + 'px';
        canvas.style.top = (p.y * sy) + 'px';
        canvas.style.width = (p.w * sx) + 'px';
        canvas.style.height = (p.h * sy) + 'px';
      });
      if (TWCrt.on) {
        TWCrt.canvas.width = Math.max(1, p.w);
        TWCrt.canvas.height = Math.max(1, p.h);
        TWCrt.draw();
      }
      TW.box = box;
      TWControls.placeShare();
    },
    showLine: function(id, text) {
      if (id === 'line') TWControls.stopCountdown();
      var element = document.getElementById(id);
      delete element.dataset.keysText;
      delete element.dataset.touchText;
      element.textContent = text;
      element.hidden = text.length === 0;
      // A text in columns (the parameters' help) keeps its lines and
      // scrolls sideways instead of wrapping them out of line.
      element.classList.toggle('table', /\n  /.test(text));
      TWControls.placeShare();
    },
  },

  tw_web_init__deps: ['$TW', '$FS'],
  tw_web_init: function() {
    TW.sources = new Set();
    TW.page = document.getElementById('page');
    TW.canvas = document.getElementById('screen');
    TW.outW = Math.max(1, Math.round(TW.page.clientWidth * (window.devicePixelRatio || 1)));
    TW.outH = Math.max(1, Math.round(TW.page.clientHeight * (window.devicePixelRatio || 1)));
    var observer = new ResizeObserver(TW.layout);
    try {
      observer.observe(TW.page, {box: 'device-pixel-content-box'});
    } catch (e) {
      observer.observe(TW.page);
    }
    // A change of devicePixelRatio alone (zoom, another monitor) may come
    // without a resize: a media query on the ratio tells of it.
    window.addEventListener('resize', function() { TW.layout(null); });
    var watchRatio = function() {
      var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      query.addEventListener('change', function() {
        TW.layout(null);
        watchRatio();
      }, {once: true});
    };
    watchRatio();
    window.addEventListener('keydown', TW.onKeyDown);
    TW.page.addEventListener('dblclick', function() {
      if (!TW.gesture && !TWControls.fromTouch()) TW.toggleFullscreen();
    });
    window.addEventListener('click', function(e) {
      if (TW.gesture && !TWControls.fromTouch() && !TWControls.isControl(e.target)) {
        TW.gesture.done();
      }
    });
    TWControls.init();
    // The start screen of the markup stood while the program loaded; the
    // program shows it again when it waits for the start.
    document.getElementById('start').hidden = true;
    // A hidden tab's timers are slowed down; on return the show catches up
    // at once instead of at the next slowed timer.
    document.addEventListener('visibilitychange', function() {
      TW.push({type: 'redraw'});
    });
    TW.hook = {
      state: 'loading', keys: [], text: '', spoken: [], frames: 0, samples: 0, firstFrameMs: null,
      audio: function() { return TW.audio ? TW.audio.state : 'none'; },
      file: function(path) {
        try { return Array.from(FS.readFile(path)); } catch (e) { return null; }
      },
      crt: 'off',
      // The look's canvas as it stands, RGBA rows from the top, in base64.
      crtPixels: function() {
        var crt = TWCrt, gl = crt.gl;
        if (!crt.on) return null;
        TWCrt.draw();
        var w = crt.canvas.width, h = crt.canvas.height;
        var rows = new Uint8Array(w * h * 4);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, rows);
        var text = '';
        for (var y = h - 1; y >= 0; y--) {
          var row = rows.subarray(y * w * 4, (y + 1) * w * 4);
          for (var i = 0; i < row.length; i += 8192) {
            text += String.fromCharCode.apply(null, row.subarray(i, i + 8192));
          }
        }
        return {width: w, height: h, rgba: btoa(text)};
      },
    };
    window.thornwhistle = TW.hook;
  },

  tw_web_query__deps: ['$TW'],
  tw_web_query: function() {
    var query = window.location.search;
    var size = lengthBytesUTF8(query) + 1;
    var ptr = _malloc(size);
    stringToUTF8(query, ptr, size);
    return ptr;
  },

  tw_web_set_state__deps: ['$TW'],
  tw_web_set_state: function(state) {
    TW.hook.state = UTF8ToString(state);
  },

  tw_web_show_line__deps: ['$TW'],
  tw_web_show_line: function(id, text) {
    TW.showLine(UTF8ToString(id), UTF8ToString(text));
  },

  tw_web_show_link__deps: ['$TW'],
  tw_web_show_link: function(query) {
    TWControls.showLink(UTF8ToString(query));
  },

  // A line that speaks to the device: keys_text with a keyboard, touch_text
  // where the page is touched.
  tw_web_show_device_line__deps: ['$TW'],
  tw_web_show_device_line: function(id, keys_text, touch_text) {
    TW.showLine(UTF8ToString(id), '');
    var element = document.getElementById(UTF8ToString(id));
    element.dataset.keysText = UTF8ToString(keys_text);
    element.dataset.touchText = UTF8ToString(touch_text);
    element.textContent =
        TWControls.isTouch() ? element.dataset.touchText : element.dataset.keysText;
    element.hidden = false;
    // A line that asks for a key is real text a keyboard and a screen
    // reader reach.
    element.tabIndex = 0;
    element.focus();
    TWControls.placeShare();
  },

  tw_web_show_wait__deps: ['$TW'],
  tw_web_show_wait: function(begin_epoch_ms, on_start_screen) {
    TWControls.startCountdown(begin_epoch_ms, on_start_screen !== 0);
  },

  tw_web_show_ended__deps: ['$TW'],
  tw_web_show_ended: function(begin_epoch_ms) {
    TWControls.showEnded(begin_epoch_ms);
  },

  // The own messages out of the address: the page and its link to share
  // go on with the show's own.
  tw_web_drop_messages__deps: ['$TW'],
  tw_web_drop_messages: function() {
    if (window.location.hash.startsWith('#messages=')) {
      history.replaceState(null, '', window.location.href.split('#')[0]);
    }
  },

  tw_web_set_key_wanted__deps: ['$TW'],
  tw_web_set_key_wanted: function(wanted) {
    TW.keyWanted = wanted !== 0;
  },

  // Waits for a click or a key (any key, or Enter only); with_sound opens
  // the audio output inside that gesture, as browsers require.
  tw_web_wait_for_gesture__deps: ['$TW'],
  tw_web_wait_for_gesture: function(overlay_id, any_key, with_sound) {
    return Asyncify.handleSleep(function(wakeUp) {
      var overlay = UTF8ToString(overlay_id);
      var element = overlay ? document.getElementById(overlay) : null;
      if (element) {
        element.hidden = false;
        // A keyboard and a screen reader land on its button.
        (element.querySelector('button') || element).focus();
      }
      TW.gesture = {
        anyKey: any_key !== 0,
        done: function() {
          TW.gesture = null;
          if (with_sound) TW.startAudio();
          if (element) element.hidden = true;
          TW.events = [];
          wakeUp();
        },
      };
      // A click or key on the start screen while the program still loaded.
      if (element && element.dataset.early) {
        delete element.dataset.early;
        TW.gesture.done();
      }
    });
  },

  tw_web_wait__deps: ['$TW'],
  tw_web_wait: function(timeout_ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (TW.events.length > 0) {
        wakeUp();
        return;
      }
      var timer = 0;
      TW.wake = function() {
        TW.wake = null;
        clearTimeout(timer);
        wakeUp();
      };
      timer = setTimeout(TW.wake, Math.max(0, Math.ceil(timeout_ms)));
    });
  },

  // The next input event into buf: 'K' and "mods\tcode\tkey" for a key, 'R'
  // for a redraw (resize, a tab shown again); 0 when there is none.
  tw_web_next_event__deps: ['$TW'],
  tw_web_next_event: function(buf, size) {
    var event = TW.events.shift();
    if (!event) return 0;
    if (event.type === 'key') {
      stringToUTF8(event.mods + '\t' + event.code + '\t' + event.key, buf, size);
      return 75;  // 'K'
    }
    return 82;  // 'R'
  },

  tw_web_note_key__deps: ['$TW'],
  tw_web_note_key: function(text) {
    TW.hook.keys.push(UTF8ToString(text));
  },

  // The live region keeps the last few texts, so that it never grows
  // through an hour; the hook keeps them all, with their show times.
  tw_web_say__deps: ['$TW'],
  tw_web_say: function(time_s, text, lines) {
    var region = document.getElementById('spoken');
    if (region) {
      var p = document.createElement('p');
      p.textContent = UTF8ToString(text);
      region.appendChild(p);
      while (region.childNodes.length > 12) region.removeChild(region.firstChild);
    }
    TW.hook.spoken.push({t: time_s, text: UTF8ToString(lines)});
  },

  tw_web_note_text__deps: ['$TW'],
  tw_web_note_text: function(text) {
    TW.hook.text = UTF8ToString(text);
  },

  tw_web_output_width__deps: ['$TW'],
  tw_web_output_width: function() { return TW.outW; },
  tw_web_output_height__deps: ['$TW'],
  tw_web_output_height: function() { return TW.outH; },

  // The screen's colours, width x height RGBA, into the canvas: the rows
  // from first_row on that changed. The canvas is the screen at its own
  // size: a GPU process then takes 256 KB a frame instead of a prescaled
  // picture several times that, and the compositor scales it.
  tw_web_upload__deps: ['$TW'],
  tw_web_upload: function(rgba, width, height, first_row, rows) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    var crt = TWCrt;
    if (crt.gl) {
      if (!crt.pixels || crt.sw !== width || crt.sh !== height) {
        crt.pixels = new Uint8Array(width * height * 4);
        crt.sw = width;
        crt.sh = height;
      }
      crt.pixels.set(pixels.subarray(first_row * width * 4, (first_row + rows) * width * 4),
                     first_row * width * 4);
    }
    if (crt.on) {
      TWCrt.draw();
    } else {
      TW.putCrisp(pixels, width, height, first_row, rows);
    }
    TW.hook.frames++;
    if (TW.hook.firstFrameMs === null) TW.hook.firstFrameMs = performance.now();
  },

  // The canvas's place on the page: the picture's rectangle in device
  // pixels of out_w x out_h.
  tw_web_compose__deps: ['$TW'],
  tw_web_compose: function(out_w, out_h, x, y, w, h) {
    TW.place = {outW: out_w, outH: out_h, x: x, y: y, w: w, h: h};
    TW.compose();
  },

  tw_web_has_audio__deps: ['$TW'],
  tw_web_has_audio: function() { return TW.audio ? 1 : 0; },

  // Speaker samples, 48 kHz mono, after those already queued.
  tw_web_play__deps: ['$TW'],
  tw_web_play: function(samples, count) {
    var audio = TW.audio;
    if (!audio || count <= 0) return;
    var buffer = audio.createBuffer(1, count, 48000);
    var channel = buffer.getChannelData(0);
    var first = samples >> 1;
    for (var i = 0; i < count; i++) channel[i] = HEAP16[first + i] / 32768;
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    // A little ahead of now, so that the first samples are not cut.
    var at = Math.max(audio.currentTime + 0.02, TW.audioEnd);
    source.start(at);
    TW.audioEnd = at + count / 48000;
    TW.sources.add(source);
    TW.hook.samples += count;
    source.onended = function() { TW.sources.delete(source); };
  },

  tw_web_stop_sound__deps: ['$TW'],
  tw_web_stop_sound: function() {
    TW.sources.forEach(function(source) { source.stop(); });
    TW.sources.clear();
    TW.audioEnd = 0;
  },

  // A file the show wrote (a shot), offered for download on the page.
  tw_web_offer_file__deps: ['$TW', '$FS'],
  tw_web_offer_file: function(path) {
    var name = UTF8ToString(path);
    var data;
    try { data = FS.readFile(name); } catch (e) { return; }
    var list = document.getElementById('files');
    var link = list.querySelector('a[data-path="' + name + '"]') || document.createElement('a');
    link.dataset.path = name;
    link.href = URL.createObjectURL(new Blob([data], {type: 'image/png'}));
    link.download = name.split('/').pop();
    link.textContent = link.download;
    list.appendChild(link);
    list.hidden = false;
  },
});
