/*
 * Shows the current document in an X11 window through cairo. open() connects to the display and
 * creates the window; after that the caller drives everything through poll(), which empties the
 * event queue, compares the document with the one last drawn and calls draw() at most once. Events
 * and document changes meet in a single dirty flag that draw() clears.
 */
#include "DocumentWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "tesk/sim/Application.h"
#include "tesk/sim/Export.h"
#include "tesk/sim/Render.h"

namespace tesk::sim {

struct DocumentWindow::X {
    Display* display = nullptr;
    Window window = 0;
    Atom deleteAtom = 0;
    int width = 960;
    int height = 720;
    // Never reset: once closed, poll() keeps returning false and draws nothing more.
    bool closed = false;
};

DocumentWindow::DocumentWindow(Application& app) : app_(app), x_(std::make_unique<X>()) {}

std::unique_ptr<DocumentWindow> DocumentWindow::open(Application& app, std::string* error) {
    std::unique_ptr<DocumentWindow> w(new DocumentWindow(app));
    X& x = *w->x_;
    x.display = XOpenDisplay(nullptr);
    if (!x.display) {
        if (error) *error = "无法打开 X 显示（DISPLAY 未设置或不可用）";
        // Dropping the half-built object is fine here, as the destructor skips a null display.
        return nullptr;
    }
    const int screen = DefaultScreen(x.display);
    x.window = XCreateSimpleWindow(x.display, RootWindow(x.display, screen), 40, 40,
                                   static_cast<unsigned>(x.width), static_cast<unsigned>(x.height), 0,
                                   BlackPixel(x.display, screen), WhitePixel(x.display, screen));
    const char* title = "TESK 模拟 Illustrator";
    XStoreName(x.display, x.window, title);
    // XStoreName does not declare the title as UTF-8, so the same bytes are also set as
    // _NET_WM_NAME, which window managers read as UTF-8.
    const Atom utf8 = XInternAtom(x.display, "UTF8_STRING", False);
    XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    // Asks the window manager to send a message when the user closes the window; without it the
    // connection would be cut instead. poll() compares against this atom.
    x.deleteAtom = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x.display, x.window, &x.deleteAtom, 1);
    // Selected before mapping, so the first Expose is not missed.
    XSelectInput(x.display, x.window, ExposureMask | StructureNotifyMask);
    XMapWindow(x.display, x.window);
    XFlush(x.display);
    return w;
}

DocumentWindow::~DocumentWindow() {
    if (x_->display) {
        if (x_->window) XDestroyWindow(x_->display, x_->window);
        XCloseDisplay(x_->display);
    }
}

// XPending keeps this from blocking, since XNextEvent waits on an empty queue. Drawing comes after
// the loop, so a burst of resize events costs one redraw.
bool DocumentWindow::poll() {
    X& x = *x_;
    while (XPending(x.display)) {
        XEvent e;
        XNextEvent(x.display, &e);
        // Expose events come in series; count reaches 0 on the last one.
        if (e.type == Expose && e.xexpose.count == 0) dirty_ = true;
        // ConfigureNotify also reports moves, which need no redraw, so the size is compared.
        if (e.type == ConfigureNotify && (e.xconfigure.width != x.width || e.xconfigure.height != x.height)) {
            x.width = e.xconfigure.width;
            x.height = e.xconfigure.height;
            dirty_ = true;
        }
        if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == x.deleteAtom)
            x.closed = true;
    }
    const Document* d = app_.currentDocument();
    if (d != shownDocument_ || (d && d->revision() != shownRevision_)) dirty_ = true;
    if (dirty_ && !x.closed) draw();
    return !x.closed;
}

void DocumentWindow::draw() {
    X& x = *x_;
    dirty_ = false;
    ++redraws_;
    const Document* d = app_.currentDocument();
    shownDocument_ = d;
    shownRevision_ = d ? d->revision() : 0;
    // Drawn off screen first, so the window never shows half a picture.
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, x.width, x.height);
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_rgb(cr, 0.35, 0.37, 0.40);
    cairo_paint(cr);
    if (d) {
        const auto& boards = d->state().artboards;
        RealRect area = documentArtArea(*d);
        RealRect board = area;
        if (!boards.empty()) {
            // The clamp keeps the index valid: with three artboards, -1 picks the first and 7 the
            // last. It needs at least one artboard; without any, the art area serves as the page.
            board = normalised(
                boards[static_cast<std::size_t>(std::clamp<std::int32_t>(
                           d->state().activeArtboard, 0, static_cast<std::int32_t>(boards.size()) - 1))]
                    .rect);
            area = board;
        }
        const double margin = 24;
        // At least 1, so an empty area cannot cause a division by zero below.
        const double w = std::max(1.0, area.right - area.left), h = std::max(1.0, area.top - area.bottom);
        // The tighter direction decides. A 612 x 792 board in a 960 x 720 window allows 912/612 =
        // 1.49 across and 672/792 = 0.85 down, so 0.85 is used. The lower limit keeps the scale
        // positive when the window is smaller than its margins.
        const double scale =
            std::max(0.01, std::min((x.width - 2 * margin) / w, (x.height - 2 * margin) / h));
        const double offX = (x.width - w * scale) / 2, offY = (x.height - h * scale) / 2;
        cairo_matrix_t view;
        // Cairo applies the last step first: the area's top left corner moves to the origin, the
        // negative Y scale turns artwork's upward Y into the window's downward Y, then the offset
        // centres the result.
        cairo_matrix_init_translate(&view, offX, offY);
        cairo_matrix_scale(&view, scale, -scale);
        cairo_matrix_translate(&view, -area.left, -area.top);
        cairo_save(cr);
        cairo_set_matrix(cr, &view);
        cairo_rectangle(cr, board.left, board.bottom, board.right - board.left, board.top - board.bottom);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        paintDocument(cr, *d);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        // Back in window pixels after the restore. The outline lies half a pixel outside the page,
        // so the line does not cover its edge.
        cairo_rectangle(cr, offX - 0.5, offY - 0.5, w * scale + 1, h * scale + 1);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_t* target = cairo_xlib_surface_create(
        x.display, x.window, DefaultVisual(x.display, DefaultScreen(x.display)), x.width, x.height);
    cairo_t* out = cairo_create(target);
    cairo_set_source_surface(out, frame, 0, 0);
    cairo_paint(out);
    cairo_destroy(out);
    // Cairo's pending drawing must reach Xlib before XFlush sends it to the server.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(frame);
    XFlush(x.display);
}

} // namespace tesk::sim
