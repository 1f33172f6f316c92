// The picture with the CRT look (--crt), drawn by our own shader through an
// OpenGL 2.1 context of SDL's: the screen in a texture of its own size, one
// quad over the picture's rectangle. The GL calls are looked up through SDL,
// so the module links no GL library and a machine without one still runs.
#include <SDL.h>
#include <SDL_opengl.h>

#include "frontends/crt_look.h"
#include "frontends/window/window_drawing.h"

namespace tw {
namespace {

// The GL calls the drawing makes, from SDL_GL_GetProcAddress.
struct GlCalls {
    // The decltype takes only the type from SDL's header prototype and is never evaluated, so no
    // reference to the GL symbol reaches the linker. The later calls use the PFN types from the
    // same header instead.
    decltype(&::glBindTexture) BindTexture = nullptr;
    decltype(&::glClear) Clear = nullptr;
    decltype(&::glClearColor) ClearColor = nullptr;
    decltype(&::glDeleteTextures) DeleteTextures = nullptr;
    decltype(&::glDrawArrays) DrawArrays = nullptr;
    decltype(&::glGenTextures) GenTextures = nullptr;
    decltype(&::glGetError) GetError = nullptr;
    decltype(&::glPixelStorei) PixelStorei = nullptr;
    decltype(&::glTexImage2D) TexImage2D = nullptr;
    decltype(&::glTexParameteri) TexParameteri = nullptr;
    decltype(&::glViewport) Viewport = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLUNIFORM2FPROC Uniform2f = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;

    // The name of the first call that is missing; nullptr when all are there.
    const char* load();
};

// F is deduced from the member passed in, so the cast gives each pointer its own signature. The
// result is stored even when it is null. A GL context must already be current, because some
// platforms can't resolve GL names without one.
template <typename F>
bool look_up(F& call, const char* name) {
    call = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return call != nullptr;
}

const char* GlCalls::load() {
    // The lookups run while this array is initialised, so all the pointers have been tried before
    // the loop reads the first result. A new member of the struct needs a row here too, or it
    // stays null and start() won't notice.
    const std::pair<bool, const char*> found[] = {
        {look_up(BindTexture, "glBindTexture"), "glBindTexture"},
        {look_up(Clear, "glClear"), "glClear"},
        {look_up(ClearColor, "glClearColor"), "glClearColor"},
        {look_up(DeleteTextures, "glDeleteTextures"), "glDeleteTextures"},
        {look_up(DrawArrays, "glDrawArrays"), "glDrawArrays"},
        {look_up(GenTextures, "glGenTextures"), "glGenTextures"},
        {look_up(GetError, "glGetError"), "glGetError"},
        {look_up(PixelStorei, "glPixelStorei"), "glPixelStorei"},
        {look_up(TexImage2D, "glTexImage2D"), "glTexImage2D"},
        {look_up(TexParameteri, "glTexParameteri"), "glTexParameteri"},
        {look_up(Viewport, "glViewport"), "glViewport"},
        {look_up(AttachShader, "glAttachShader"), "glAttachShader"},
        {look_up(BindAttribLocation, "glBindAttribLocation"), "glBindAttribLocation"},
        {look_up(CompileShader, "glCompileShader"), "glCompileShader"},
        {look_up(CreateProgram, "glCreateProgram"), "glCreateProgram"},
        {look_up(CreateShader, "glCreateShader"), "glCreateShader"},
        {look_up(DeleteProgram, "glDeleteProgram"), "glDeleteProgram"},
        {look_up(DeleteShader, "glDeleteShader"), "glDeleteShader"},
        {look_up(EnableVertexAttribArray, "glEnableVertexAttribArray"),
         "glEnableVertexAttribArray"},
        {look_up(GetProgramInfoLog, "glGetProgramInfoLog"), "glGetProgramInfoLog"},
        {look_up(GetProgramiv, "glGetProgramiv"), "glGetProgramiv"},
        {look_up(GetShaderInfoLog, "glGetShaderInfoLog"), "glGetShaderInfoLog"},
        {look_up(GetShaderiv, "glGetShaderiv"), "glGetShaderiv"},
        {look_up(GetUniformLocation, "glGetUniformLocation"), "glGetUniformLocation"},
        {look_up(LinkProgram, "glLinkProgram"), "glLinkProgram"},
        {look_up(ShaderSource, "glShaderSource"), "glShaderSource"},
        {look_up(Uniform1i, "glUniform1i"), "glUniform1i"},
        {look_up(Uniform2f, "glUniform2f"), "glUniform2f"},
        {look_up(UseProgram, "glUseProgram"), "glUseProgram"},
        {look_up(VertexAttribPointer, "glVertexAttribPointer"), "glVertexAttribPointer"},
    };
    // Reports the first gap in table order. One missing call is enough to turn the whole drawing
    // down.
    for (const auto& [ok, name] : found) {
        if (!ok) {
            return name;
        }
    }
    return nullptr;
}

// Corners in clip space, in triangle strip order: points 0, 1, 2 make the lower left triangle and
// 1, 2, 3 the upper right one. The array needs static storage, because GL keeps its address from
// start() and reads it at each draw.
constexpr GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};

// Owns the GL context but not the window, which must outlive it. The pixels wait in screen_ on the
// CPU side, and draw() sends them to the texture. The program, the texture binding and the vertex
// array are set once in start() and stay in force, so anything else that changes this context's
// state would break draw().
class GlDrawing final : public WindowDrawing {
public:
    GlDrawing(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    // GL deletes act on the current context, so this one is made current first and deleted last.
    // The zero checks also cover a failed start(): the ids become non-zero only after load() has
    // found all the calls, so no null pointer is called here.
    ~GlDrawing() override {
        SDL_GL_MakeCurrent(window_, context_);
        if (texture_ != 0) {
            gl_.DeleteTextures(1, &texture_);
        }
        if (program_ != 0) {
            gl_.DeleteProgram(program_);
        }
        SDL_GL_DeleteContext(context_);
    }
    GlDrawing(const GlDrawing&) = delete;
    GlDrawing& operator=(const GlDrawing&) = delete;

    // False with why in `error`.
    bool start(std::string& error);

    // Makes no GL call: it turns the colour indices into 32-bit pixels and leaves the transfer to
    // draw(), so it has no failure to report. The picture stays in screen_ and can be drawn again
    // without another upload.
    bool upload(const Pixels& pixels, const Colours& colours) override {
        screen_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        for (std::size_t i = 0; i < screen_.size(); ++i) {
            screen_[i] = colours[pixels[i]];
        }
        screen_px_ = {kScreenWidth, kScreenHeight};
        return true;
    }
    // Shows whatever screen_ was filled with last. After draw_text() that is the text, until the
    // next upload().
    std::optional<PixelSize> draw_picture() override { return draw(); }
    std::optional<PixelSize> draw_text(const std::vector<std::uint8_t>& lit,
                                       std::uint32_t colour) override {
        // The text shares the buffer with the picture, so the resize changes its shape and
        // screen_px_ must follow before draw() reads both. The row pitch is in bytes, 640 * 4 =
        // 2560, and the OR makes the glyph colour opaque.
        screen_.resize(static_cast<std::size_t>(kTextWidth_px) * kTextHeight_px);
        fill_text_pixels(lit, screen_.data(), kTextWidth_px * 4, 0xFF000000u | colour, 0xFF000000u);
        screen_px_ = {kTextWidth_px, kTextHeight_px};
        return draw();
    }
    void redraw_in_full() override {}  // every present draws it all
    bool recreate() override { return true; }

private:
    GLuint compile(GLenum kind, const std::string& text, std::string& error);
    std::optional<PixelSize> draw();

    SDL_Window* window_;
    SDL_GLContext context_;
    GlCalls gl_;
    GLuint program_ = 0;
    GLuint texture_ = 0;
    // GL ignores a uniform set at location -1, so a name the linked shader doesn't use is skipped
    // without an error.
    GLint source_at_ = -1;
    GLint picture_at_ = -1;
    GLint origin_at_ = -1;
    std::vector<std::uint32_t> screen_;  // 0xFFRRGGBB, as BGRA bytes
    PixelSize screen_px_{};
};

// Returns a shader that the caller must delete, or 0 with the reason in `error`. Zero can stand
// for failure because GL never uses it as the name of a shader.
GLuint GlDrawing::compile(GLenum kind, const std::string& text, std::string& error) {
    const GLuint shader = gl_.CreateShader(kind);
    const GLchar* source = text.c_str();
    // The null length array tells GL that the string ends at its NUL. GL copies the source, so
    // `text` needn't outlive the call.
    gl_.ShaderSource(shader, 1, &source, nullptr);
    gl_.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl_.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // Zero-filled, so an empty log still reads as a valid string. A longer one is cut to 511
        // characters and the terminator.
        char log[512] = {};
        gl_.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("the shader did not compile: ") + log;
        gl_.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Call it once, with the context current, before any drawing. After false the object is only fit
// to be destroyed, and the destructor releases what had been made by then.
bool GlDrawing::start(std::string& error) {
    if (const char* missing = gl_.load()) {
        error = std::string("no ") + missing;
        return false;
    }
    const GLuint vertex = compile(GL_VERTEX_SHADER, crt_vertex_shader(false), error);
    // The fragment shader isn't tried after a vertex failure, so `error` keeps the first reason
    // and one test for 0 covers both cases.
    const GLuint fragment =
        vertex != 0 ? compile(GL_FRAGMENT_SHADER, crt_fragment_shader(false), error) : 0;
    if (fragment == 0) {
        if (vertex != 0) {
            gl_.DeleteShader(vertex);
        }
        return false;
    }
    program_ = gl_.CreateProgram();
    gl_.AttachShader(program_, vertex);
    gl_.AttachShader(program_, fragment);
    // A bound attribute location takes effect only at the next link, so this must come before
    // LinkProgram. Index 0 is the one the vertex array is set up on below.
    gl_.BindAttribLocation(program_, 0, "corner");
    gl_.LinkProgram(program_);
    // An attached shader is only marked for deletion and goes away with the program. Dropping both
    // here, before the link status is read, serves success and failure alike.
    gl_.DeleteShader(vertex);
    gl_.DeleteShader(fragment);
    GLint ok = GL_FALSE;
    gl_.GetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[512] = {};
        gl_.GetProgramInfoLog(program_, sizeof log, nullptr, log);
        error = std::string("the shader did not link: ") + log;
        return false;
    }
    // Uniform calls act on the program in use, so this comes first. The sampler gets unit 0, the
    // unit active by default and so the one the texture is bound to.
    gl_.UseProgram(program_);
    gl_.Uniform1i(gl_.GetUniformLocation(program_, "screen"), 0);
    source_at_ = gl_.GetUniformLocation(program_, "source");
    picture_at_ = gl_.GetUniformLocation(program_, "picture");
    origin_at_ = gl_.GetUniformLocation(program_, "origin");
    gl_.GenTextures(1, &texture_);
    // Stays bound for the life of the context, and draw() relies on that. The filters must be set:
    // the default minifying filter expects mipmaps, and with only level 0 filled the texture would
    // count as incomplete.
    gl_.BindTexture(GL_TEXTURE_2D, texture_);
    // Each source pixel as it is: the shader does all the filtering.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A lookup past an edge gets the edge pixel again instead of one from the opposite side.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With no buffer object bound, the last argument is a plain memory address. Stride 0 means the
    // pairs of floats are tightly packed.
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
    gl_.EnableVertexAttribArray(0);
    // GL holds an error until it is read, so one check at the end covers the calls above.
    if (gl_.GetError() != GL_NO_ERROR) {
        error = "the context refused the texture or the quad";
        return false;
    }
    return true;
}

// Clears, draws and swaps in one go, and returns the size in pixels that it drew for. It sends
// screen_ in full, so it depends on no earlier frame.
std::optional<PixelSize> GlDrawing::draw() {
    int output_w = 0;
    int output_h = 0;
    // This size is in pixels, which on a high-density display can be more than the window's size
    // in screen units.
    SDL_GL_GetDrawableSize(window_, &output_w, &output_h);
    const PixelSize output{output_w, output_h};
    const PixelRect rect = picture_rect(output);
    gl_.Viewport(0, 0, output.w, output.h);
    gl_.ClearColor(0, 0, 0, 1);
    // The clear isn't limited by the viewport, so it blackens the bars around the picture too. It
    // is needed for each frame, as the back buffer's contents are undefined after a swap.
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    // Before the first upload screen_ is empty and the frame stays black, which open_gl_drawing()
    // uses for its first picture. Redefining the texture at each draw also lets its size change
    // between the picture and the text.
    if (rect.w > 0 && rect.h > 0 && !screen_.empty()) {
        // The whole screen each time: 256 KB, against the shader's work a
        // small part.
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, screen_px_.w, screen_px_.h, 0, GL_BGRA,
                       GL_UNSIGNED_BYTE, screen_.data());
        // GL counts rows from the bottom.
        const int bottom = output.h - rect.y - rect.h;
        // For example, a picture 600 high at y 50 in an output 701 high has 701 - 50 - 600 = 51
        // rows below it, so its viewport starts at 51.
        gl_.Viewport(rect.x, bottom, rect.w, rect.h);
        gl_.Uniform2f(source_at_, static_cast<GLfloat>(screen_px_.w),
                      static_cast<GLfloat>(screen_px_.h));
        gl_.Uniform2f(picture_at_, static_cast<GLfloat>(rect.w), static_cast<GLfloat>(rect.h));
        gl_.Uniform2f(origin_at_, static_cast<GLfloat>(rect.x), static_cast<GLfloat>(bottom));
        gl_.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    SDL_GL_SwapWindow(window_);
    return output;
}

}  // namespace

// Returns null with the reason in `error` when the context or anything in start() fails. The
// window itself is left open for the caller.
std::unique_ptr<WindowDrawing> open_gl_drawing(SDL_Window* window, bool vsync, std::string& error) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Creating the context also makes it current, which the swap interval and the lookups in
    // start() depend on.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        error = std::string("no OpenGL 2.1 context (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    // From here the drawing owns the context, so the early return below deletes it as well.
    auto drawing = std::make_unique<GlDrawing>(window, context);
    if (!drawing->start(error)) {
        return nullptr;
    }
    // Black until the show draws: the window shows no stale desktop contents.
    drawing->draw_picture();
    return drawing;
}

}  // namespace tw
