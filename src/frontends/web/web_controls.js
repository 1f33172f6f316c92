// The page's own controls, beside the show's picture: taps on a touch
// screen, the on-screen PC keyboard, the link to share and its place, and
// the waiting line's countdown. Linked with --js-library next to
// web_frontend.js, whose TW depends on TWControls; a control's input goes
// on through TW's keyDown and push as a real key's does.
mergeInto(LibraryManager.library, {
  $TWControls__deps: ['$TW'],
  $TWControls: {
    pendingTap: null, // a tap held back until it cannot be the first of a double tap
    lastTouchMs: -1e9, // when a finger last touched: the click that follows is its
    keyMods: 0,       // the on-screen keyboard's armed Shift (1), Ctrl (2), Alt (4)
    link: '',         // the link to share, or '' on a page from a file
    shareStrip: 0,    // the height the page gives up for the Share button
    countdown: 0,     // the waiting line's timer
    keysFocus: true,  // the focus moved by the keyboard (Tab) since a pointer last came down

    init: function() {
      TWControls.initTouch();
      TWControls.initPcKeys();
      document.getElementById('share-button').addEventListener('click', TWControls.showSharePanel);
      window.addEventListener('resize', TWControls.placeShare);
      document.addEventListener('fullscreenchange', TWControls.placeShare);
      window.addEventListener('pointerdown', function() { TWControls.keysFocus = false; }, true);
      // Whoever changes a line (the program, the messages' own script, the
      // countdown), the foot is laid out again.
      new MutationObserver(TWControls.placeShare).observe(document.getElementById('lines'), {
        subtree: true, childList: true, characterData: true, attributes: true,
        attributeFilter: ['hidden'],
      });
    },

    // Tab and Shift+Tab move between the page's controls, as on any page;
    // the show takes neither. A control the keyboard went to keeps the keys,
    // so that Enter and Space work it, until Esc takes the keyboard back to
    // the show. A control that was clicked during the show leaves the keys
    // to the show (a browser's :focus-visible cannot tell: a key makes it
    // so); on the start and end screens it keeps them, as a click on it
    // would.
    pageKey: function(e) {
      if (e.code === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) {
        TWControls.keysFocus = true;
        return true;
      }
      if (!TWControls.isControl(e.target)) return false;
      if (!TWControls.keysFocus && !TW.gesture) {
        e.target.blur();
        return false;
      }
      if (e.code === 'Escape') {
        e.preventDefault();
        TWControls.backToShow();
      }
      return true;
    },
    // The keyboard back on the show: on the start screen's button while it
    // stands, else on the picture; Help closes.
    backToShow: function() {
      document.getElementById('help').open = false;
      var start = document.getElementById('start');
      if (!start.hidden) {
        document.getElementById('start-button').focus();
      } else {
        TW.page.focus();
      }
    },

    // Touch: a tap is held back for a moment, so that a double tap
    // (fullscreen) is not also two taps. A single tap starts the show, plays
    // it again at its end, or is Enter where the show waits for a key.
    isControl: function(target) {
      return target && target.closest && target.closest('#start') === null &&
             target.closest('#help, #pc-keys, #share-box, a, button, input, summary') !== null;
    },
    onTap: function(e) {
      var now = performance.now();
      var pending = TWControls.pendingTap;
      if (pending && now - pending.ms < 350 && Math.abs(e.clientX - pending.x) < 40 &&
          Math.abs(e.clientY - pending.y) < 40) {
        clearTimeout(pending.timer);
        TWControls.pendingTap = null;
        TW.toggleFullscreen();
        return;
      }
      if (pending) {
        // Too late or too far for a double tap: the first is a tap of its own.
        clearTimeout(pending.timer);
        TWControls.singleTap();
      }
      TWControls.pendingTap = {ms: now, x: e.clientX, y: e.clientY, timer: setTimeout(function() {
        TWControls.pendingTap = null;
        TWControls.singleTap();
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
      TWControls.setTouch(window.matchMedia('(pointer: coarse)').matches);
      window.addEventListener('pointerdown', function(e) {
        if (e.pointerType !== 'touch') return;
        TWControls.lastTouchMs = performance.now();
        if (!TWControls.isTouch()) TWControls.setTouch(true);
      });
      window.addEventListener('pointerup', function(e) {
        if (e.pointerType === 'touch' && !TWControls.isControl(e.target)) TWControls.onTap(e);
      });
    },
    fromTouch: function() {
      return performance.now() - TWControls.lastTouchMs < 800;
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
          var armed = (TWControls.keyMods & Number(b.dataset.mod)) !== 0;
          b.setAttribute('aria-pressed', armed ? 'true' : 'false');
        });
      };
      var setOpen = function(shown) {
        panel.hidden = !shown;
        TWControls.keyMods = 0;
        showMods();
        TWControls.placeShare();
      };
      open.addEventListener('click', function(e) {
        setOpen(panel.hidden);
        document.getElementById('help').open = false;
        // Opened from the keyboard (a click of no pointer), the keyboard
        // goes on in it.
        if (!panel.hidden && e.detail === 0) panel.querySelector('button').focus();
      });
      panel.addEventListener('mousedown', function(e) { e.preventDefault(); });
      panel.addEventListener('click', function(e) {
        var button = e.target.closest('button');
        if (!button) return;
        if (button.dataset.close !== undefined) {
          setOpen(false);
          if (e.detail === 0) TWControls.backToShow();
        } else if (button.dataset.mod) {
          TWControls.keyMods ^= Number(button.dataset.mod);
          showMods();
        } else if (button.dataset.code) {
          var code = button.dataset.code;
          var key = button.dataset.key || code;
          if (code.startsWith('Digit') && (TWControls.keyMods & 1)) {
            key = TWControls.shiftedDigits[Number(code.slice(5))];
          }
          TW.keyDown(code, key, TWControls.keyMods, false);
          TWControls.keyMods = 0;
          showMods();
        }
      });
    },

    // The page's box: what the on-screen keyboard, the lines and the share
    // strip leave of the window. The picture is laid out in it and never
    // lies under them.
    layoutPage: function(bottom) {
      TW.page.style.bottom = bottom > 0 ? bottom + 'px' : '';
    },
    // What stands at the foot, from the bottom up: the on-screen keyboard,
    // the lines (in the letterbox under the picture where they fit there,
    // else in a strip the page gives up), and the link to share: a line
    // under the picture where it fits, else a Share button in the letterbox
    // at the side, else in a strip of its own. The link is hidden in
    // fullscreen (the stylesheet), where it takes no strip either. Help
    // ends above them all and scrolls inside what is left.
    placeShare: function() {
      var box = document.getElementById('share-box');
      var panel = document.getElementById('pc-keys');
      var lines = document.getElementById('lines');
      var keys_h = panel.hidden ? 0 : panel.offsetHeight;
      lines.style.bottom = keys_h + 'px';
      lines.style.setProperty('--free-h', (window.innerHeight - keys_h) + 'px');
      var shown = Array.prototype.some.call(lines.children, function(p) { return !p.hidden; });
      var lines_h = shown ? lines.offsetHeight : 0;
      lines.querySelectorAll('p').forEach(function(p) {
        // A line that scrolls is reached by the keyboard too.
        if (!p.hidden && (p.scrollHeight > p.clientHeight + 1 ||
                          p.scrollWidth > p.clientWidth + 1)) {
          p.tabIndex = 0;
        }
      });
      var free_w = window.innerWidth, free_h = window.innerHeight - keys_h;
      // The picture's CSS box in an area, 4:3 as large as fits.
      var below_in = function(area_h) {
        return (area_h - Math.min(area_h, free_w * 3 / 4)) / 2;
      };
      var lines_strip = lines_h > below_in(free_h) ? lines_h : 0;
      // The foot taken from here on: the keyboard and the lines.
      var foot = keys_h + (lines_strip > 0 ? lines_strip : lines_h);
      free_h -= lines_strip;
      var help = document.getElementById('help');
      help.style.maxHeight = Math.max(40, window.innerHeight - foot - 12) + 'px';
      TWControls.shareStrip = 0;
      if (box.dataset.state === undefined || document.fullscreenElement) {
        TWControls.layoutPage(keys_h + lines_strip);
        return;
      }
      box.hidden = false;
      var pic_w = Math.min(free_w, free_h * 4 / 3), pic_h = Math.min(free_h, free_w * 3 / 4);
      var below = (free_h - pic_h) / 2, side = (free_w - pic_w) / 2;
      // The room under the picture that the lines leave.
      var room = below - (lines_strip > 0 ? 0 : lines_h);
      box.className = 'line';
      box.style.top = Math.ceil(below + pic_h + 6) + 'px';
      box.style.bottom = '';
      if (box.offsetHeight + 12 > room) {
        box.className = 'button';
        box.style.top = '';
        box.style.bottom = (foot + 4) + 'px';
        var button = document.getElementById('share-button');
        if (side < button.offsetWidth + 16 && room < button.offsetHeight + 8) {
          TWControls.shareStrip = button.offsetHeight + 8;
        }
      }
      TWControls.layoutPage(keys_h + lines_strip + TWControls.shareStrip);
    },
    // The link to this show (query: its settings), or none on a page from
    // a file, whose path works for nobody else.
    showLink: function(query) {
      var box = document.getElementById('share-box');
      if (window.location.protocol === 'file:') {
        TWControls.link = '';
        box.dataset.state = 'file';
      } else {
        var link = document.getElementById('share');
        // Own messages travel in the fragment (own_messages.js).
        var hash = window.location.hash.startsWith('#messages=') ? window.location.hash : '';
        TWControls.link = window.location.href.split('?')[0].split('#')[0] + query + hash;
        link.href = TWControls.link;
        link.textContent = TWControls.link;
        box.dataset.state = 'link';
      }
      TWControls.placeShare();
    },
    showSharePanel: function() {
      var box = document.getElementById('share-box');
      box.classList.toggle('open');
      if (!TWControls.link) return;
      // The link stands in the panel whatever these do: a browser may offer
      // neither, or refuse them (at once, or later) without a grant.
      try {
        if (navigator.share) {
          navigator.share({url: TWControls.link}).catch(function() {});
        } else if (navigator.clipboard && navigator.clipboard.writeText) {
          navigator.clipboard.writeText(TWControls.link).then(function() {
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
      var at = TWControls.two(begin.getHours()) + ':' + TWControls.two(begin.getMinutes()) + ':' +
               TWControls.two(begin.getSeconds());
      if (begin.toDateString() !== now.toDateString()) {
        at = begin.getFullYear() + '-' + TWControls.two(begin.getMonth() + 1) + '-' +
             TWControls.two(begin.getDate()) + ' ' + at;
      }
      var left = Math.max(0, Math.ceil((beginMs - nowMs) / 1000));
      var h = Math.floor(left / 3600), m = Math.floor(left / 60) % 60, s = left % 60;
      var two = TWControls.two;
      var rest = h > 0 ? h + ':' + two(m) + ':' + two(s) : m + ':' + two(s);
      return 'The show begins at ' + at + ' - in ' + rest;
    },
    // On the start screen the begin is said once (a status, which a screen
    // reader speaks) and the time left counts beside it, unspoken.
    startCountdown: function(beginMs, onStart) {
      TWControls.stopCountdown();
      var line = document.getElementById('line');
      var note = document.getElementById('start-note');
      if (onStart) {
        var said = document.createElement('span');
        var left = document.createElement('span');
        left.setAttribute('aria-hidden', 'true');
        note.replaceChildren(said, left);
      }
      var step = function() {
        var now = Date.now();
        var text = TWControls.waitText(beginMs, now);
        if (onStart) {
          var at = text.split(' - ');
          // Begun while the start screen stands: the start joins it.
          if (now >= beginMs) at[0] = at[0].replace('begins at', 'began at');
          if (said.textContent !== at[0]) said.textContent = at[0];
          left.textContent = now >= beginMs ? '' : ' - ' + at[1];
        }
        if (now >= beginMs) {
          TWControls.countdown = 0;
          line.textContent = '';
          line.hidden = true;
          TWControls.placeShare();
          return;
        }
        if (!onStart) {
          var appears = line.hidden;
          line.textContent = text;
          line.hidden = false;
          if (appears) TWControls.placeShare();
        }
        // On to the moment the whole seconds left change.
        var next = (beginMs - now) % 1000;
        TWControls.countdown = setTimeout(step, (next === 0 ? 1000 : next) + 1);
      };
      // The start screen is shown right after this call: the status gets
      // its text once it stands, so that it is spoken.
      if (onStart) {
        TWControls.countdown = setTimeout(step, 0);
      } else {
        step();
      }
    },
    // The start screen of an old link: when its show ended, and what the
    // start now gives.
    showEnded: function(beginMs) {
      var text = TWControls.waitText(beginMs, Date.now()).split(' - ')[0];
      document.getElementById('start-note').textContent =
          text.replace('The show begins at', 'The show at this link began at') +
          ' and has ended. Start it to watch the whole show from its beginning.';
    },
    stopCountdown: function() {
      if (TWControls.countdown) clearTimeout(TWControls.countdown);
      TWControls.countdown = 0;
    },
  },
});
