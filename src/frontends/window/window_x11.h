// What the window needs of X11 beyond SDL: whether OpenGL would run on a GPU,
// whether a window manager runs, the connection's socket to wait on, and
// errors about a window destroyed from outside. Xlib comes with SDL but is
// not linked here: its functions are looked up in the process, once.
#pragma once

#include <memory>

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace tw {

// Xlib's functions that the window calls, from the libX11 that SDL loaded.
struct Xlib;

// The Xlib in the process when SDL's window is on X11; nullptr otherwise
// (Wayland, or no libX11 loaded). It is held for the front end's life, so
// that what it gives stays loaded.
std::shared_ptr<const Xlib> find_xlib(SDL_Window* window);

// Whether OpenGL can run on a GPU. An X server offers that through DRI2 or
// DRI3; without them (Xvfb, X over the network) Mesa rasterises in software.
// Without Xlib (Wayland, ...) there is taken to be a GPU.
bool has_direct_rendering(const Xlib* xlib, SDL_Window* window);

// Whether a window manager runs, which is what acts on a request for
// fullscreen. One that follows the desktop's conventions (EWMH) names its
// own window on the root window. Without Xlib (not X11), the compositor
// manages windows.
bool has_window_manager(const Xlib* xlib, SDL_Window* window);

// The X connection under SDL's window: its socket to wait on, its queue, and
// the error handler for a window destroyed from outside.
class XConnection {
public:
    // Watches the connection under `window`: nullptr when the window is not
    // on X11 or Xlib lacks what is needed.
    static std::unique_ptr<XConnection> watch(std::shared_ptr<const Xlib> xlib, SDL_Window* window);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    int fd() const { return fd_; }
    // Events that Xlib has read already and that would not show on the socket.
    int queue_length() const;
    void flush() const;
    // Waits for the server's answers to every request sent, and so for its
    // errors.
    void sync() const;
    // The connection broke (the server died).
    bool lost() const { return lost_; }
    // Whether an X event that SDL passed on is the end of SDL's window.
    bool destroys(const SDL_SysWMmsg* message, SDL_Window* window) const;

private:
    explicit XConnection(std::shared_ptr<const Xlib> xlib) : xlib_(std::move(xlib)) {}
    static void mark_lost(_XDisplay*, void* connection);

    std::shared_ptr<const Xlib> xlib_;
    _XDisplay* display_ = nullptr;
    int fd_ = -1;
    bool handler_set_ = false;
    // Set by Xlib's exit handler, which returns instead of calling exit(), so
    // that the run ends through the program's own path and its outputs are
    // completed.
    bool lost_ = false;
};

}  // namespace tw
