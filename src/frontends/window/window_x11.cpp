#include "frontends/window/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace tw {

using XErrorHandlerFunction = int (*)(::Display*, XErrorEvent*);
using XIoErrorHandler = int (*)(::Display*);
using XIoErrorExitHandler = void (*)(::Display*, void*);

struct Xlib {
    void* handle = nullptr;
    int (*query_extension)(::Display*, const char*, int*, int*, int*) = nullptr;
    Atom (*intern_atom)(::Display*, const char*, int) = nullptr;
    ::Window (*default_root_window)(::Display*) = nullptr;
    int (*get_window_property)(::Display*, ::Window, Atom, long, long, int, Atom, Atom*, int*,
                               unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*release)(void*) = nullptr;
    int (*connection_number)(::Display*) = nullptr;
    int (*queue_length)(::Display*) = nullptr;
    int (*flush)(::Display*) = nullptr;
    int (*sync)(::Display*, int) = nullptr;
    XErrorHandlerFunction (*set_error_handler)(XErrorHandlerFunction) = nullptr;
    XIoErrorHandler (*set_io_error_handler)(XIoErrorHandler) = nullptr;
    // libX11 1.7 on.
    void (*set_io_error_exit_handler)(::Display*, XIoErrorExitHandler, void*) = nullptr;

    Xlib() = default;
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;
    ~Xlib() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }

    template <typename Function>
    void look_up(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(handle, name));
    }
};

namespace {

// Xlib's protocol errors go to one handler for the whole process, and the
// default one prints the error and exits. Requests on a window that the X
// server or the window manager destroyed fail with BadWindow or BadDrawable,
// until its DestroyNotify is read and when SDL lets the window go: those are
// expected and dropped. Other errors go on to the handler set before (SDL's,
// then Xlib's). Xlib gives a handler no context, so the one before is kept
// here, set once while the window opens.
XErrorHandlerFunction g_previous_x_error_handler = nullptr;

int drop_lost_window_errors(::Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        return 0;
    }
    return g_previous_x_error_handler != nullptr ? g_previous_x_error_handler(display, error) : 0;
}

// Xlib's I/O error handler (process-wide) prints its own line; the exit
// handler after it (per connection) would call exit(). Both are replaced:
// the one is silent, the other marks the connection lost.
int quiet_x_io_error(::Display*) {
    return 0;
}

// The X connection and window under an SDL window, in `info`; false when
// the window is not on X11.
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

std::shared_ptr<const Xlib> find_xlib(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) {
        return nullptr;
    }
    auto xlib = std::make_shared<Xlib>();
    xlib->handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib->handle == nullptr) {
        return nullptr;
    }
    xlib->look_up(xlib->query_extension, "XQueryExtension");
    xlib->look_up(xlib->intern_atom, "XInternAtom");
    xlib->look_up(xlib->default_root_window, "XDefaultRootWindow");
    xlib->look_up(xlib->get_window_property, "XGetWindowProperty");
    xlib->look_up(xlib->release, "XFree");
    xlib->look_up(xlib->connection_number, "XConnectionNumber");
    xlib->look_up(xlib->queue_length, "XQLength");
    xlib->look_up(xlib->flush, "XFlush");
    xlib->look_up(xlib->sync, "XSync");
    xlib->look_up(xlib->set_error_handler, "XSetErrorHandler");
    xlib->look_up(xlib->set_io_error_handler, "XSetIOErrorHandler");
    xlib->look_up(xlib->set_io_error_exit_handler, "XSetIOErrorExitHandler");
    return xlib;
}

bool has_direct_rendering(const Xlib* xlib, SDL_Window* window) {
    SDL_SysWMinfo info;
    if (xlib == nullptr || !x11_info(window, info) || xlib->query_extension == nullptr) {
        return true;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    return xlib->query_extension(info.info.x11.display, "DRI3", &opcode, &event, &error) != 0 ||
           xlib->query_extension(info.info.x11.display, "DRI2", &opcode, &event, &error) != 0;
}

bool has_window_manager(const Xlib* xlib, SDL_Window* window) {
    SDL_SysWMinfo info;
    if (xlib == nullptr || !x11_info(window, info)) {
        return true;
    }
    if (xlib->intern_atom == nullptr || xlib->default_root_window == nullptr ||
        xlib->get_window_property == nullptr || xlib->release == nullptr) {
        return true;
    }
    ::Display* display = info.info.x11.display;
    // Only if it exists: an atom nobody made means no manager either.
    const Atom check = xlib->intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool managed =
        xlib->get_window_property(display, xlib->default_root_window(display), check, 0, 1, False,
                                  XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1;
    if (data != nullptr) {
        xlib->release(data);
    }
    return managed;
}

std::unique_ptr<XConnection> XConnection::watch(std::shared_ptr<const Xlib> xlib,
                                                SDL_Window* window) {
    SDL_SysWMinfo info;
    if (xlib == nullptr || !x11_info(window, info)) {
        return nullptr;
    }
    if (xlib->connection_number == nullptr || xlib->queue_length == nullptr ||
        xlib->flush == nullptr || xlib->sync == nullptr || xlib->set_error_handler == nullptr) {
        return nullptr;
    }
    std::unique_ptr<XConnection> x(new XConnection(std::move(xlib)));
    const Xlib& lib = *x->xlib_;
    x->display_ = info.info.x11.display;
    x->fd_ = lib.connection_number(x->display_);
    if (lib.set_io_error_exit_handler != nullptr && lib.set_io_error_handler != nullptr) {
        lib.set_io_error_exit_handler(x->display_, mark_lost, x.get());
        lib.set_io_error_handler(quiet_x_io_error);
    }
    const XErrorHandlerFunction previous = lib.set_error_handler(drop_lost_window_errors);
    if (previous != drop_lost_window_errors) {
        g_previous_x_error_handler = previous;
    }
    x->handler_set_ = true;
    // X events as they come, for the window's DestroyNotify.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return x;
}

XConnection::~XConnection() {
    if (handler_set_) {
        xlib_->set_error_handler(g_previous_x_error_handler);
        g_previous_x_error_handler = nullptr;
    }
}

void XConnection::mark_lost(::Display*, void* connection) {
    static_cast<XConnection*>(connection)->lost_ = true;
}

int XConnection::queue_length() const {
    return xlib_->queue_length(display_);
}

void XConnection::flush() const {
    xlib_->flush(display_);
}

void XConnection::sync() const {
    xlib_->sync(display_, 0);
}

bool XConnection::destroys(const SDL_SysWMmsg* message, SDL_Window* window) const {
    SDL_SysWMinfo info;
    // The window is asked for as it stands: SDL replaces the first one when
    // a renderer needs OpenGL.
    return message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
           message->msg.x11.event.type == DestroyNotify && x11_info(window, info) &&
           message->msg.x11.event.xdestroywindow.window == info.info.x11.window;
}

}  // namespace tw
