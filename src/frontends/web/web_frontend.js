// The page's side of the web front end (web_frontend.cpp): the canvas, DOM
// key events, WebAudio, the start and end screens. Linked with --js-library;
// no framework. The page (shell.html beside this file) provides the elements by id.
mergeInto(LibraryManager.library, {
  $TW: {
    page: null,       // the whole page's box, black: the picture's letterbox
    canvas: null,     // the screen at its own size, which the compositor scales
    box: '',          // the canvas's place on the page, as last laid out
    outW: 1, outH: 1, // the page's size in device pixels
    events: [],       // input for pump(), oldest first
    wake: null,       // ends the current wait early
    gesture: null,    // set while the start or end screen waits for a user
    keyWanted: false, // set while the show waits for a key: a tap is Enter then
    pendingTap: null, // a tap held back until it cannot be the first of a double tap
    lastTouchMs: -1e9, // when a finger last touched: the click that follows is its
    keyMods: 0,       // the on-screen keyboard's armed Shift (1), Ctrl (2), Alt (4)
    link: '',         // the link to share, or '' on a page from a file
    shareStrip: 0,    // the height the page gives up for the Share button
    countdown: 0,     // the waiting line's timer
    audio: null,      // the AudioContext, once a user gesture allowed one
    audioEnd: 0,      // when the queued sound ends, in audio.currentTime
    sources: null,    // the queued sound's buffer sources, to stop them
    hook: null,       // window.thornwhistle: what tests and benchmarks read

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
      // While the start or end screen waits, a key on a focused control (the
      // file picker, Help, Share) is that control's, as a click on it is.
      if (TW.gesture && TW.isControl(e.target)) return;
      // F5 and F11 stay the browser's (reload, fullscreen); every other key
      // belongs to the show, so that Tab, Backspace, F1, Alt and Ctrl
      // combinations do not move focus, go back or open menus.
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
      }
    },
    showLine: function(id, text) {
      if (id === 'line') TW.stopCountdown();
      var element = document.getElementById(id);
      delete element.dataset.keysText;
      delete element.dataset.touchText;
      element.textContent = text;
      element.hidden = text.length === 0;
    },

    // Touch: a tap is held back for a moment, so that a double tap
    // (fullscreen) is not also two taps. A single tap starts the show, plays
    // it again at its end, or is Enter where the show waits for a key.
    isControl: function(target) {
      return target && target.closest &&
             target.closest('#help, #pc-keys, #share-box, a, button, input, summary') !== null;
    },
    onTap: function(e) {
      var now = performance.now();
      var pending = TW.pendingTap;
      if (pending && now - pending.ms < 350 && Math.abs(e.clientX - pending.x) < 40 &&
          Math.abs(e.clientY - pending.y) < 40) {
        clearTimeout(pending.timer);
        TW.pendingTap = null;
        TW.toggleFullscreen();
        return;
      }
      if (pending) {
        // Too late or too far for a double tap: the first is a tap of its own.
        clearTimeout(pending.timer);
        TW.singleTap();
      }
      TW.pendingTap = {ms: now, x: e.clientX, y: e.clientY, timer: setTimeout(function() {
        TW.pendingTap = null;
        TW.singleTap();
      }, 350)};
    },
    singleTap: function() {
      if (TW.gesture) {
        TW.gesture.done();
      } else if (TW.keyWanted) {
        TW.push({type: 'key', mods: 0, code: 'Enter', key: 'Enter'});
      }
    },
    // The start and end screens speak of taps on a device that is touched.
    setTouch: function(touch) {
      document.documentElement.classList.toggle('touch', touch);
      var line = document.getElementById('line');
      if (line.dataset.touchText !== undefined) {
        line.textContent = touch ? line.dataset.touchText : line.dataset.keysText;
      }
    },
    isTouch: function() {
      return document.documentElement.classList.contains('touch');
    },
    initTouch: function() {
      TW.setTouch(window.matchMedia('(pointer: coarse)').matches);
      window.addEventListener('pointerdown', function(e) {
        if (e.pointerType !== 'touch') return;
        TW.lastTouchMs = performance.now();
        if (!TW.isTouch()) TW.setTouch(true);
      });
      window.addEventListener('pointerup', function(e) {
        if (e.pointerType === 'touch' && !TW.isControl(e.target)) TW.onTap(e);
      });
    },
    fromTouch: function() {
      return performance.now() - TW.lastTouchMs < 800;
    },

    // The on-screen PC keyboard: its buttons name KeyboardEvent codes and
    // go through keyDown as a real key does. Shift, Ctrl and Alt are sticky:
    // they arm the next key and are released by it.
    shiftedDigits: ')!@#$%^&*(',
    initPcKeys: function() {
      var panel = document.getElementById('pc-keys');
      var open = document.getElementById('pc-keys-open');
      var mods = panel.querySelectorAll('button[data-mod]');
      var showMods = function() {
        mods.forEach(function(b) {
          b.setAttribute('aria-pressed', (TW.keyMods & Number(b.dataset.mod)) ? 'true' : 'false');
        });
      };
      var setOpen = function(shown) {
        panel.hidden = !shown;
        TW.keyMods = 0;
        showMods();
        TW.placeShare();
      };
      open.addEventListener('click', function() {
        setOpen(panel.hidden);
        document.getElementById('help').open = false;
      });
      panel.addEventListener('mousedown', function(e) { e.preventDefault(); });
      panel.addEventListener('click', function(e) {
        var button = e.target.closest('button');
        if (!button) return;
        if (button.dataset.close !== undefined) {
          setOpen(false);
        } else if (button.dataset.mod) {
          TW.keyMods ^= Number(button.dataset.mod);
          showMods();
        } else if (button.dataset.code) {
          var code = button.dataset.code;
          var key = button.dataset.key || code;
          if (code.startsWith('Digit') && (TW.keyMods & 1)) {
            key = TW.shiftedDigits[Number(code.slice(5))];
          }
          TW.keyDown(code, key, TW.keyMods, false);
          TW.keyMods = 0;
          showMods();
        }
      });
    },

    // The page's box: what the on-screen keyboard and the share strip leave
    // of the window. The picture is laid out in it and never lies under them.
    layoutPage: function() {
      var panel = document.getElementById('pc-keys');
      var bottom = (panel.hidden ? 0 : panel.offsetHeight) + TW.shareStrip;
      TW.page.style.bottom = bottom > 0 ? bottom + 'px' : '';
    },
    // The link to share in a place of its own: a line under the picture
    // where it fits there, else a Share button in the letterbox at the side,
    // else in a strip the page gives up at its foot. Hidden in fullscreen
    // (the stylesheet), where it takes no strip either.
    placeShare: function() {
      var box = document.getElementById('share-box');
      var panel = document.getElementById('pc-keys');
      var keys_h = panel.hidden ? 0 : panel.offsetHeight;
      TW.shareStrip = 0;
      if (box.dataset.state === undefined || document.fullscreenElement) {
        TW.layoutPage();
        return;
      }
      box.hidden = false;
      var free_w = window.innerWidth, free_h = window.innerHeight - keys_h;
      // The picture's CSS box in that area, 4:3 as large as fits.
      var pic_w = Math.min(free_w, free_h * 4 / 3), pic_h = Math.min(free_h, free_w * 3 / 4);
      var below = (free_h - pic_h) / 2, side = (free_w - pic_w) / 2;
      box.className = 'line';
      box.style.top = Math.ceil(below + pic_h + 6) + 'px';
      box.style.bottom = '';
      if (box.offsetHeight + 12 > below) {
        box.className = 'button';
        box.style.top = '';
        box.style.bottom = (keys_h + 4) + 'px';
        var button = document.getElementById('share-button');
        if (side < button.offsetWidth + 16 && below < button.offsetHeight + 8) {
          TW.shareStrip = button.offsetHeight + 8;
        }
      }
      TW.layoutPage();
    },
    showSharePanel: function() {
      var box = document.getElementById('share-box');
      box.classList.toggle('open');
      if (!TW.link) return;
      // The link stands in the panel whatever these do: a browser may offer
      // neither, or refuse them (at once, or later) without a grant.
      try {
        if (navigator.share) {
          navigator.share({url: TW.link}).catch(function() {});
        } else if (navigator.clipboard && navigator.clipboard.writeText) {
          navigator.clipboard.writeText(TW.link).then(function() {
            document.getElementById('share-copied').hidden = false;
          }, function() {});
        }
      } catch (e) {
        // Refused at once: the panel shows the link all the same.
      }
    },

    // The wait for a show still to come: the begin in the viewer's local
    // time and the time left, set again on every whole second of it.
    two: function(n) { return (n < 10 ? '0' : '') + n; },
    waitText: function(beginMs, nowMs) {
      var begin = new Date(beginMs), now = new Date(nowMs);
      var at = TW.two(begin.getHours()) + ':' + TW.two(begin.getMinutes()) + ':' +
               TW.two(begin.getSeconds());
      if (begin.toDateString() !== now.toDateString()) {
        at = begin.getFullYear() + '-' + TW.two(begin.getMonth() + 1) + '-' +
             TW.two(begin.getDate()) + ' ' + at;
      }
      var left = Math.max(0, Math.ceil((beginMs - nowMs) / 1000));
      var h = Math.floor(left / 3600), m = Math.floor(left / 60) % 60, s = left % 60;
      var rest = h > 0 ? h + ':' + TW.two(m) + ':' + TW.two(s) : m + ':' + TW.two(s);
      return 'The show begins at ' + at + ' - in ' + rest;
    },
    startCountdown: function(beginMs) {
      TW.stopCountdown();
      var line = document.getElementById('line');
      var step = function() {
        var now = Date.now();
        if (now >= beginMs) {
          TW.countdown = 0;
          line.textContent = '';
          line.hidden = true;
          return;
        }
        line.textContent = TW.waitText(beginMs, now);
        line.hidden = false;
        // On to the moment the whole seconds left change.
        var next = (beginMs - now) % 1000;
        TW.countdown = setTimeout(step, (next === 0 ? 1000 : next) + 1);
      };
      step();
    },
    stopCountdown: function() {
      if (TW.countdown) clearTimeout(TW.countdown);
      TW.countdown = 0;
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
      if (!TW.gesture && !TW.fromTouch()) TW.toggleFullscreen();
    });
    window.addEventListener('click', function(e) {
      if (TW.gesture && !TW.fromTouch() && !TW.isControl(e.target)) TW.gesture.done();
    });
    TW.initTouch();
    TW.initPcKeys();
    document.getElementById('share-button').addEventListener('click', TW.showSharePanel);
    window.addEventListener('resize', TW.placeShare);
    document.addEventListener('fullscreenchange', TW.placeShare);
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
    var box = document.getElementById('share-box');
    if (window.location.protocol === 'file:') {
      // A file's path works for nobody else.
      TW.link = '';
      box.dataset.state = 'file';
    } else {
      var link = document.getElementById('share');
      // Own messages travel in the fragment (own_messages.js).
      var hash = window.location.hash.startsWith('#messages=') ? window.location.hash : '';
      TW.link = window.location.href.split('?')[0].split('#')[0] + UTF8ToString(query) + hash;
      link.href = TW.link;
      link.textContent = TW.link;
      box.dataset.state = 'link';
    }
    TW.placeShare();
  },

  // A line that speaks to the device: keys_text with a keyboard, touch_text
  // where the page is touched.
  tw_web_show_device_line__deps: ['$TW'],
  tw_web_show_device_line: function(id, keys_text, touch_text) {
    TW.showLine(UTF8ToString(id), '');
    var element = document.getElementById(UTF8ToString(id));
    element.dataset.keysText = UTF8ToString(keys_text);
    element.dataset.touchText = UTF8ToString(touch_text);
    element.textContent = TW.isTouch() ? element.dataset.touchText : element.dataset.keysText;
    element.hidden = false;
    // A line that asks for a key is real text a keyboard and a screen
    // reader reach.
    element.tabIndex = 0;
    element.focus();
  },

  tw_web_show_wait__deps: ['$TW'],
  tw_web_show_wait: function(begin_epoch_ms) {
    TW.startCountdown(begin_epoch_ms);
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
        element.focus();  // a keyboard and a screen reader land on its text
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
    var canvas = TW.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      // A new size clears the canvas: the caller sends all rows.
      canvas.width = width;
      canvas.height = height;
    }
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    // desynchronized: each frame goes to the compositor without the copy a
    // synchronised canvas makes. The show changes at most once a tick, so
    // there is nothing to tear.
    canvas.getContext('2d', {alpha: false, desynchronized: true})
        .putImageData(new ImageData(pixels, width, height), 0, 0, 0, first_row, width, rows);
    TW.hook.frames++;
    if (TW.hook.firstFrameMs === null) TW.hook.firstFrameMs = performance.now();
  },

  // The canvas's place on the page, the picture's rectangle in device
  // pixels (of out_w x out_h), in CSS pixels in proportion to the page's
  // box. The stylesheet scales it crisp (image-rendering: pixelated).
  tw_web_compose__deps: ['$TW'],
  tw_web_compose: function(out_w, out_h, x, y, w, h) {
    var box = x + ',' + y + ',' + w + ',' + h + ',' + out_w + ',' + out_h;
    if (TW.box === box) return;
    var canvas = TW.canvas;
    var page = TW.page.getBoundingClientRect();
    var sx = page.width / out_w, sy = page.height / out_h;
    canvas.style.left = (x * sx) + 'px';
    canvas.style.top = (y * sy) + 'px';
    canvas.style.width = (w * sx) + 'px';
    canvas.style.height = (h * sy) + 'px';
    TW.box = box;
    TW.placeShare();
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
