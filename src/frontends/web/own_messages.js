// The page's own messages: a message source or message file chosen in the
// Help panel or dropped on the page travels in the address's fragment,
// #messages= and the file deflated and in base64url, so that the link to
// share carries it and no server sees it. Before the program starts, the
// fragment's file is unpacked into the page's file system, where the program
// finds it (messages.txt) and tells a source from a message file as the
// desktop's --messages does. Linked with --pre-js, in functions of its own.
(function() {
  var LIMIT_BYTES = 65536;  // of the file, before it is deflated
  var KEY = 'messages=';
  var FILE = '/messages.txt';

  function showMessagesLine(text) {
    var line = document.getElementById('messages-line');
    line.textContent = text;
    line.hidden = text.length === 0;
  }

  function toBase64url(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  // Throws on anything that is not base64url. The padding that other
  // encoders leave on (one or two "=", or "%3D" where a link was escaped)
  // is taken off first.
  function fromBase64url(text) {
    text = text.replace(/(=|%3D){1,2}$/i, '');
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
    var binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // All of a stream's chunks as one array; past `limit` bytes it fails, so
  // that a small fragment cannot inflate into a flood.
  async function collect(stream, limit) {
    var reader = stream.getReader();
    var chunks = [], length = 0;
    for (;;) {
      var step = await reader.read();
      if (step.done) break;
      length += step.value.length;
      if (length > limit) {
        reader.cancel();
        var error = new Error('larger than ' + limit + ' bytes');
        error.tooLarge = true;
        throw error;
      }
      chunks.push(step.value);
    }
    var bytes = new Uint8Array(length), at = 0;
    chunks.forEach(function(chunk) { bytes.set(chunk, at); at += chunk.length; });
    return bytes;
  }

  function through(bytes, transform) {
    return new Blob([bytes]).stream().pipeThrough(transform);
  }

  async function packMessages(bytes) {
    return toBase64url(await collect(through(bytes, new CompressionStream('deflate')), Infinity));
  }

  async function unpackMessages(text) {
    var packed = fromBase64url(text);
    return collect(through(packed, new DecompressionStream('deflate')), LIMIT_BYTES);
  }

  function fragmentMessages() {
    var hash = window.location.hash;
    return hash.startsWith('#' + KEY) ? hash.substring(1 + KEY.length) : null;
  }

  // A file of the user's: into the fragment, and the page starts again with it.
  async function useMessagesFile(file) {
    if (!file) return;
    if (file.size > LIMIT_BYTES) {
      showMessagesLine(file.name + ' is ' + file.size + ' bytes; a link carries at most 64 KB ' +
                       '(65536 bytes) of messages');
      return;
    }
    if (typeof CompressionStream === 'undefined') {
      showMessagesLine('This browser cannot pack messages into a link (no CompressionStream)');
      return;
    }
    try {
      var bytes = new Uint8Array(await file.arrayBuffer());
      // A file the show cannot take stays out of the address: its errors
      // stand on the page, which goes on as it was.
      var errors = checkMessages(file.name, bytes);
      if (errors) {
        showMessagesLine(errors);
        return;
      }
      var url = window.location.href.split('#')[0] + '#' + KEY + (await packMessages(bytes));
    } catch (e) {
      showMessagesLine(file.name + ' cannot be read: ' + e.message);
      return;
    }
    history.replaceState(null, '', url);
    window.location.reload();
  }

  // The program's own reading of a messages file (web_main.cpp): its error
  // lines, or '' when the show can take it.
  function checkMessages(name, bytes) {
    var size = lengthBytesUTF8(name) + 1;
    var namePtr = _malloc(size);
    var bytesPtr = _malloc(Math.max(1, bytes.length));
    stringToUTF8(name, namePtr, size);
    HEAPU8.set(bytes, bytesPtr);
    var textPtr = _tw_page_check_messages(namePtr, bytesPtr, bytes.length);
    var text = UTF8ToString(textPtr);
    _free(textPtr);
    _free(bytesPtr);
    _free(namePtr);
    return text;
  }

  function wireMessagesInput() {
    var input = document.getElementById('messages-file');
    // A click or key there is the picker's, not the start screen's: the
    // page's click and key handlers leave controls alone (TWControls.isControl).
    input.addEventListener('change', function() { useMessagesFile(input.files[0]); });
    window.addEventListener('dragover', function(e) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    });
    window.addEventListener('drop', function(e) {
      e.preventDefault();
      if (e.dataTransfer.files.length > 0) useMessagesFile(e.dataTransfer.files[0]);
    });
  }

  function dropFragmentMessages(line) {
    showMessagesLine(line);
    history.replaceState(null, '', window.location.href.split('#')[0]);
  }

  // The fragment's file into the file system before main runs; a damaged
  // fragment (or one this browser cannot inflate) leaves the built-in
  // messages, says so in one line and is taken out of the address, so that
  // the link to share does not pass it on.
  function unpackBeforeMain() {
    var packed = fragmentMessages();
    if (packed === null) return;
    if (typeof DecompressionStream === 'undefined') {
      dropFragmentMessages('This browser cannot read the messages in this link; the show has ' +
                           'its own messages instead');
      return;
    }
    addRunDependency('own-messages');
    unpackMessages(packed).then(function(bytes) {
      FS.writeFile(FILE, bytes);
    }, function(error) {
      dropFragmentMessages(
          error && error.tooLarge
              ? 'The messages in this link are larger than the 64 KB (65536 bytes) a link may ' +
                    'carry; the show has its own messages instead'
              : 'The messages in this link are damaged; the show has its own messages instead');
    }).finally(function() {
      removeRunDependency('own-messages');
    });
  }

  // Other messages in the address (a link followed from this page, the
  // fragment edited) are read only as the page starts.
  function reloadOnOtherMessages() {
    var loaded = fragmentMessages();
    window.addEventListener('hashchange', function() {
      if (fragmentMessages() !== loaded) window.location.reload();
    });
  }

  wireMessagesInput();
  reloadOnOtherMessages();
  Module['preRun'] = [].concat(Module['preRun'] || [], [unpackBeforeMain]);
})();
