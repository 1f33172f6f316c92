// The CRT look of --crt in the page (crt_look.cpp gives the shaders): a
// WebGL canvas over the crisp one, drawn from the screen's colours that
// web_frontend.js's tw_web_upload keeps here, and the switch in Help.
// Linked with --js-library beside web_frontend.js.
mergeInto(LibraryManager.library, {
  $TWCrt__deps: ['$TW'],
  $TWCrt: {
    on: false,     // the look shows (the switch, or ?crt)
    gl: null,      // its WebGL context; null where the browser has none
    canvas: null,  // its canvas over the crisp one, at the picture's device pixels
    program: null,
    pixels: null,  // the screen's colours, sw x sh RGBA, kept so that either
    sw: 0,         // canvas can be drawn again
    sh: 0,
    // The look's shaders (crt_look.cpp) into a program on the look's canvas;
    // false where there is no WebGL or it cannot run them.
    start: function(vertexText, fragmentText) {
      var crt = TWCrt;
      crt.canvas = document.getElementById('screen-crt');
      var gl = null;
      try {
        gl = crt.canvas.getContext('webgl', {alpha: false, antialias: false, depth: false,
                                             stencil: false, premultipliedAlpha: false});
      } catch (e) {
        gl = null;
      }
      if (!gl) return false;
      var compile = function(kind, text) {
        var shader = gl.createShader(kind);
        gl.shaderSource(shader, text);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
          console.log('the CRT look did not compile: ' + gl.getShaderInfoLog(shader));
          return null;
        }
        return shader;
      };
      var vertex = compile(gl.VERTEX_SHADER, vertexText);
      var fragment = vertex && compile(gl.FRAGMENT_SHADER, fragmentText);
      if (!fragment) return false;
      var program = gl.createProgram();
      gl.attachShader(program, vertex);
      gl.attachShader(program, fragment);
      gl.bindAttribLocation(program, 0, 'corner');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return false;
      gl.useProgram(program);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]),
                    gl.STATIC_DRAW);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      gl.enableVertexAttribArray(0);
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      // Each source pixel as it is: the shader does all the filtering.
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.uniform1i(gl.getUniformLocation(program, 'screen'), 0);
      crt.gl = gl;
      crt.program = program;
      return true;
    },
    draw: function() {
      var crt = TWCrt, gl = crt.gl;
      if (!crt.on || !crt.pixels) return;
      var w = crt.canvas.width, h = crt.canvas.height;
      gl.viewport(0, 0, w, h);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, crt.sw, crt.sh, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                    crt.pixels);
      gl.uniform2f(gl.getUniformLocation(crt.program, 'source'), crt.sw, crt.sh);
      gl.uniform2f(gl.getUniformLocation(crt.program, 'picture'), w, h);
      gl.uniform2f(gl.getUniformLocation(crt.program, 'origin'), 0, 0);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },
    // The switch in Help, and ?crt at the start.
    show: function(on) {
      var crt = TWCrt;
      crt.on = on && crt.gl !== null;
      crt.canvas.hidden = !crt.on;
      if (!crt.on && crt.pixels) {
        // The crisp canvas was left as it stood while the look showed.
        TW.putCrisp(new Uint8ClampedArray(crt.pixels.buffer), crt.sw, crt.sh, 0, crt.sh);
      }
      TW.compose();
      if (crt.on) TWCrt.draw();
      TW.hook.crt = crt.on ? 'on' : crt.gl ? 'off' : 'none';
    },
  },

  // The CRT look: on from the start or not, and its shaders. Without WebGL
  // the switch in Help says so and the picture stays crisp.
  tw_web_set_crt__deps: ['$TWCrt'],
  tw_web_set_crt: function(on, vertex_shader, fragment_shader) {
    // A show run again on the same page finds the look as it was made.
    var started = TWCrt.gl !== null ||
                  TWCrt.start(UTF8ToString(vertex_shader), UTF8ToString(fragment_shader));
    var control = document.getElementById('crt-switch');
    if (control) {
      // Again, the switch keeps what the user made of it.
      if (!control.dataset.wired) {
        control.dataset.wired = '1';
        control.checked = started && on !== 0;
        control.addEventListener('change', function() { TWCrt.show(control.checked); });
      }
      control.disabled = !started;
      on = control.checked ? 1 : 0;
    }
    var none = document.getElementById('crt-none');
    if (none) none.hidden = started;
    TWCrt.show(on !== 0);
  },
});
