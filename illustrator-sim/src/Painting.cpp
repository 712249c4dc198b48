// The paint cycle of the simulated window system and the look of the standard controls: every
// top-level window keeps an image, invalidated areas are painted when the host paints, windows
// of registered classes erase themselves, standard controls draw themselves (asking their parent
// for colours, or for the whole drawing when owner-drawn), and the pointer that hover effects
// read.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tesk/sim/Application.h"
#include "tesk/sim/Text.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim {
namespace {

// These are the Win32 numbers of the messages, styles and owner-draw codes used below, written out
// because no Windows header is included. They have to match what the plug-in's own window
// procedures compare against.
constexpr std::uint32_t kWmPaint = 0x000F, kWmEraseBkgnd = 0x0014, kWmDrawItem = 0x002B,
                        kWmCtlColorEdit = 0x0133, kWmCtlColorStatic = 0x0138, kWmMouseMove = 0x0200,
                        kWmLButtonDown = 0x0201, kWmLButtonUp = 0x0202, kWmMouseLeave = 0x02A3;
constexpr std::uint32_t kWsPopup = 0x80000000u, kWsBorder = 0x00800000u;
// The button type is a number in the low four bits, not a set of flags, so a style is masked first
// and then compared as a whole. Testing the bits of 0x0B alone would also match 0x0F.
constexpr std::uint32_t kBsTypeMask = 0x0F, kBsOwnerDraw = 0x0B;
constexpr std::uint32_t kSsCenter = 0x0001, kSsRight = 0x0002, kSsCenterImage = 0x0200,
                        kSsEndEllipsis = 0x4000;
constexpr std::uint32_t kOdtButton = 4, kOdaDrawEntire = 1, kOdsSelected = 0x0001, kOdsDisabled = 0x0004,
                        kOdsFocus = 0x0010;

// The colours of Windows 10's standard controls (0x00BBGGRR), which the plug-in does not choose.
constexpr std::uint32_t bgr(std::uint32_t rrggbb) {
    // Swaps the red and blue bytes and leaves green in place: 0x0078D7 becomes 0xD77800. This lets
    // the table below be written in the usual RRGGBB order while setColor gets the order of a
    // COLORREF.
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}
constexpr std::uint32_t kFace = bgr(0xF0F0F0), kWindow = bgr(0xFFFFFF), kWindowText = bgr(0x000000),
                        kGrayText = bgr(0x6D6D6D), kButtonFace = bgr(0xE1E1E1), kButtonBorder = bgr(0xADADAD),
                        kButtonHot = bgr(0xE5F1FB), kButtonHotBorder = bgr(0x0078D7),
                        kButtonPressed = bgr(0xCCE4F7), kButtonPressedBorder = bgr(0x005499),
                        kEditBorder = bgr(0x7A7A7A), kHostPane = bgr(0x535353);

void setColor(cairo_t* cr, std::uint32_t c) {
    // Red is the lowest byte here. 0xD77800 gives red 0, green 120/255 and blue 215/255.
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void fill(cairo_t* cr, int x, int y, int w, int h, std::uint32_t c) {
    setColor(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void frame(cairo_t* cr, int x, int y, int w, int h, std::uint32_t c) {
    // Sizes below one pixel are left out, since the rectangle below would get a negative width or
    // height.
    if (w < 1 || h < 1) return;
    setColor(cr, c);
    cairo_set_line_width(cr, 1);
    // Cairo centres a stroke on its path, so the path runs through pixel centres. With x = 0 and w
    // = 10 it goes from 0.5 to 9.5 and the line covers whole pixels 0 to 9. On whole coordinates
    // the line would blur over two pixel rows and half of it would fall outside the box.
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cr);
}

// The font of a window's text: its WM_SETFONT font, else the system font. The interface font
// of Windows is not on these machines: a CJK face that has Latin letters stands in for it, and
// for texts without CJK characters a face that has arrows and other signs.
void selectFont(cairo_t* cr, const tesk_os_gdi_object* font, const std::u16string& text) {
    const bool bold = font && font->weight >= 600;
    // One character from 0x2E80 up switches the whole text to the CJK face. Surrogate halves lie
    // above that limit too, so a character outside the basic plane has the same effect.
    const bool cjk = std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x2E80; });
    cairo_select_font_face(cr, cjk ? "Noto Sans CJK SC" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // A negative height is the character height and is used as it is, so -16 gives 16. A positive
    // one is the cell height with its leading, of which 0.8 is taken, so 20 also gives 16. A null
    // font or a height of 0 leaves 12.
    double size = 12;
    if (font && font->height < 0) size = -font->height;
    if (font && font->height > 0) size = font->height * 0.8;
    cairo_set_font_size(cr, size);
}

enum class Align { left, centre, right };

// One line of text in a box, vertically centred; with `ellipsis` a text too wide ends in "…".
void drawText(cairo_t* cr, const tesk_os_gdi_object* font, const std::u16string& text, int x, int y, int w,
              int h, Align align, bool vcentre, const tesk_os_dc& dc, bool ellipsis) {
    if (text.empty()) return;
    selectFont(cr, font, text);
    std::string s = utf16ToUtf8(text);
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    // Drops one code unit at a time from the end until the rest fits together with the ellipsis.
    // Both s and te are updated on each round, so the alignment below measures the shortened text.
    // When nothing fits, the ellipsis alone remains and is drawn anyway.
    if (ellipsis && te.x_advance > w) {
        std::u16string t = text;
        while (!t.empty()) {
            t.pop_back();
            s = utf16ToUtf8(t) + "\u2026";
            cairo_text_extents(cr, s.c_str(), &te);
            if (te.x_advance <= w) break;
        }
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // In a box of 100 at x = 0, a text that is 40 wide starts at 30 when centred and at 60 when
    // right-aligned. A text wider than the box gets a negative offset in both cases and sticks out
    // on the left.
    double tx = x;
    if (align == Align::centre) tx = x + (w - te.x_advance) / 2;
    if (align == Align::right) tx = x + w - te.x_advance;
    const double top = vcentre ? y + (h - (fe.ascent + fe.descent)) / 2 : y;
    // Mode 2 is OPAQUE: the background colour is laid behind the text only, not over the whole
    // box. The extra pixel makes up for the fractions cut off by the casts.
    if (dc.bk_mode == 2)
        fill(cr, static_cast<int>(tx), static_cast<int>(top), static_cast<int>(te.x_advance) + 1,
             static_cast<int>(fe.ascent + fe.descent) + 1, dc.bk_color);
    setColor(cr, dc.text_color);
    // Cairo places text by its baseline, so the ascent is added to the top edge.
    cairo_move_to(cr, tx, top + fe.ascent);
    cairo_show_text(cr, s.c_str());
    // Showing text leaves a current point behind it. Clearing the path keeps that point out of
    // whatever the caller draws next.
    cairo_new_path(cr);
}

// A brush a parent answered to WM_CTLCOLOR*, or null for none (the default procedure's 0).
const tesk_os_gdi_object* brushOf(std::intptr_t answer) {
    const auto* b = reinterpret_cast<const tesk_os_gdi_object*>(answer);
    // The kind is checked as well, so a parent that answers with another sort of GDI object is
    // treated as if it had given no brush.
    return b && b->kind == TESK_OS_GDI_BRUSH ? b : nullptr;
}

// Surfaces keep their cairo objects as void pointers, and this is the cast back for regions.
cairo_region_t* region(void* r) {
    return static_cast<cairo_region_t*>(r);
}

} // namespace

WindowSystem::~WindowSystem() {
    releaseSurfaces();
}

// Each surface owns its image and its region of invalid area, and either may still be null.
// Clearing the map afterwards makes a second call harmless, which matters because the destructor
// calls this too.
void WindowSystem::releaseSurfaces() {
    for (auto& [id, s] : surfaces_) {
        if (s.image) cairo_surface_destroy(static_cast<cairo_surface_t*>(s.image));
        if (s.invalid) cairo_region_destroy(region(s.invalid));
    }
    surfaces_.clear();
}

// Climbs until a window has no parent. A window without a parent is its own top level.
std::uint64_t WindowSystem::topLevelOf(std::uint64_t window) const {
    std::uint64_t top = window;
    for (std::uint64_t p = parentOf(top); p; p = parentOf(top))
        top = p;
    return top;
}

// A child's rectangle is relative to its parent, so the offsets of the parents are added up. The
// loop stops before the top-level window, whose own position is on the screen and not in its
// image. A button at (10, 20) in a panel at (5, 30) of a window at (300, 200) lies at (15, 50).
WindowSystem::Rect WindowSystem::rectInTopLevel(std::uint64_t window) const {
    Rect r = rect(window);
    if (!parentOf(window)) return {0, 0, r.w, r.h};
    for (std::uint64_t p = parentOf(window); p && parentOf(p); p = parentOf(p)) {
        const Rect pr = rect(p);
        r.x += pr.x;
        r.y += pr.y;
    }
    return r;
}

// Creates the image on first use and replaces it whenever the window's size has changed, so an
// image pointer taken from an earlier call may be gone after this one. Callers fetch it again
// instead of keeping it.
WindowSystem::Surface& WindowSystem::surfaceOf(std::uint64_t topLevel) {
    Surface& s = surfaces_[topLevel];
    const Rect r = rect(topLevel);
    if (!s.invalid) s.invalid = cairo_region_create();
    if (!s.image || s.width != r.w || s.height != r.h) {
        if (s.image) cairo_surface_destroy(static_cast<cairo_surface_t*>(s.image));
        // The image is at least 1 by 1, while width and height below record the real size. A
        // window of zero size therefore compares equal next time and does not get a new image on
        // each call.
        s.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, r.w), std::max(1, r.h));
        s.width = r.w;
        s.height = r.h;
        // A new image holds nothing yet: all of it is to be painted.
        const cairo_rectangle_int_t all{0, 0, std::max(1, r.w), std::max(1, r.h)};
        cairo_region_union_rectangle(region(s.invalid), &all);
    }
    return s;
}

// Only records the area; the drawing happens in the next paint(). A null rect means the whole
// window, and the erase flag is ignored. The surfaces are changed here without a lock, which is
// why calls from other threads are turned away.
void WindowSystem::invalidate(std::uint64_t window, const tesk_os_rect* rect, bool) {
    if (!exists(window) || !app_.isMainThread()) return;
    const Rect wr = rectInTopLevel(window);
    cairo_rectangle_int_t r{wr.x, wr.y, wr.w, wr.h};
    if (rect) {
        // The caller's rectangle is in window coordinates and is moved into the top-level image:
        // left 2 in a window at x = 15 becomes 17. It may reach beyond the window, because
        // paintTree cuts every window to its box.
        r = {wr.x + rect->left, wr.y + rect->top, rect->right - rect->left, rect->bottom - rect->top};
        if (r.width <= 0 || r.height <= 0) return;
    }
    Surface& s = surfaceOf(topLevelOf(window));
    cairo_region_union_rectangle(region(s.invalid), &r);
}

// Marks the place a window occupies in its parent, so that the parent's background is drawn again
// there and the window, if shown, on top of it. It uses the current rectangle only, so a window
// that moves needs a call before the move and another after it.
void WindowSystem::invalidateInParent(std::uint64_t window) {
    const std::uint64_t parent = parentOf(window);
    if (!parent) {
        invalidate(window, nullptr, true);
        return;
    }
    const Rect r = rect(window);
    const tesk_os_rect area{r.x, r.y, r.x + r.w, r.y + r.h};
    invalidate(parent, &area, true);
}

// Returns how many top-level windows were painted, since only their own counters are compared
// before and after. Children are painted along with them but do not add to the number.
int WindowSystem::paint() {
    if (!app_.isMainThread()) return 0;
    int painted = 0;
    // The ids are copied first because painting sends messages, and a handler that invalidates
    // another window can add to surfaces_ in the middle of the loop. For the same reason each id
    // is checked again with exists().
    std::vector<std::uint64_t> tops;
    for (const auto& [id, s] : surfaces_)
        tops.push_back(id);
    for (std::uint64_t top : tops) {
        if (!exists(top)) continue;
        Surface& s = surfaceOf(top);
        if (cairo_region_is_empty(region(s.invalid))) continue;
        // The pending region is taken out and replaced by an empty one before anything is drawn.
        // What a handler invalidates during painting then lands in the new region and is kept for
        // the next paint() instead of being destroyed with the old one.
        cairo_region_t* todo = region(s.invalid);
        s.invalid = cairo_region_create();
        // The context holds its own reference to the image, so the image lives until cairo_destroy
        // even if a handler resizes the window and surfaceOf replaces it.
        cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(s.image));
        const int before = paintsOf(top);
        paintTree(top, cr, todo, 0, 0);
        painted += paintsOf(top) - before;
        cairo_destroy(cr);
        cairo_region_destroy(todo);
    }
    return painted;
}

// Paints one window and then its children into the image of their top-level window. The area is
// the part still to be painted, in image coordinates, and ox and oy are the parent's origin in
// that image. A window that is hidden or outside the area ends the descent, and its children are
// left out with it.
void WindowSystem::paintTree(std::uint64_t window, void* cairo, void* area, int ox, int oy) {
    auto* cr = static_cast<cairo_t*>(cairo);
    std::uint32_t st = 0;
    bool shown = false;
    Rect r;
    bool builtin = false;
    {
        // The fields are copied under the lock, which is released before any message is sent,
        // because handlers call back into the window system.
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return;
        st = it->second.style;
        shown = it->second.visible;
        r = it->second.rect;
        builtin = it->second.proc == nullptr;
        // The image begins at the top-level window's own corner, so its screen position must not
        // shift the drawing.
        if (!it->second.parent) r.x = r.y = 0;
    }
    // Popups (tooltips) are windows of their own, not part of their owner's image.
    if (!shown || ((st & kWsPopup) && parentOf(window))) return;
    const cairo_rectangle_int_t box{ox + r.x, oy + r.y, r.w, r.h};
    // The clip is the window's box cut by what the parent passed down. The children receive this
    // clip in turn, so none can draw outside any of its ancestors or outside the invalid area.
    cairo_region_t* clip = cairo_region_create_rectangle(&box);
    cairo_region_intersect(clip, region(area));
    if (cairo_region_is_empty(clip)) {
        cairo_region_destroy(clip);
        return;
    }
    cairo_save(cr);
    // The clip rectangles are in image coordinates and must be added before the translation. After
    // it, the handler draws with its own top left corner at (0, 0).
    for (int i = 0; i < cairo_region_num_rectangles(clip); ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(clip, i, &c);
        cairo_rectangle(cr, c.x, c.y, c.width, c.height);
    }
    cairo_clip(cr);
    cairo_translate(cr, box.x, box.y);
    // Each window gets a fresh context with black text on an opaque white background, so colours
    // set by one window do not carry over to the next.
    tesk_os_dc dc{cr, handle(window), 0x000000, 0xFFFFFF, 2, nullptr, nullptr, nullptr, 0, 0};
    // A registered class paints its background on WM_ERASEBKGND (the plug-in's host windows
    // have no WM_PAINT of their own); a standard control paints itself.
    if (builtin)
        send(window, kWmPaint, reinterpret_cast<std::uintptr_t>(&dc), 0);
    else
        send(window, kWmEraseBkgnd, reinterpret_cast<std::uintptr_t>(&dc), 0);
    // Undoes the clip and the translation before the children are painted, as each of them sets up
    // its own from box.x and box.y.
    cairo_restore(cr);
    {
        // The window is looked up again because its handler may have destroyed it.
        std::lock_guard lock(mutex_);
        if (auto it = windows_.find(window); it != windows_.end()) ++it->second.paints;
    }
    // Children come after their parent and so cover its background; among them the later ones
    // cover the earlier ones.
    for (std::uint64_t c : childrenOf(window))
        paintTree(c, cr, clip, box.x, box.y);
    cairo_region_destroy(clip);
}

// Draws a standard control of size w by h from (0, 0), choosing the look by class name; a class
// not listed draws nothing. Statics and edits pass dc to the parent first, so the colours it sets
// there reach drawText. Push buttons and combo boxes work on a copy, since their colours are fixed
// here.
void WindowSystem::paintControl(std::uint64_t window, void* dcp, int w, int h) {
    auto& dc = *static_cast<tesk_os_dc*>(dcp);
    auto* cr = static_cast<cairo_t*>(dc.cairo);
    const std::string cls = className(window);
    const std::uint32_t st = style(window);
    const std::uint64_t parent = parentOf(window);
    const bool on = enabled(window);
    tesk_os_gdi_object* font = nullptr;
    bool pressed = false;
    {
        std::lock_guard lock(mutex_);
        font = windows_[window].font;
        pressed = windows_[window].pressed;
    }
    if (cls == "TESK_SIM_HostPane") {
        fill(cr, 0, 0, w, h, kHostPane);
    } else if (cls == "BUTTON" && (st & kBsTypeMask) == kBsOwnerDraw) {
        // The owner draws everything; the control itself adds nothing. The state combines flags:
        // an enabled button that is pressed and has the focus gets 0x0011, a disabled one without
        // focus 0x0004. The structure lives on the stack and is valid only during the send.
        tesk_os_drawitem dis{kOdtButton,
                             static_cast<std::uint32_t>(controlId(window)),
                             0,
                             kOdaDrawEntire,
                             (pressed ? kOdsSelected : 0u) | (on ? 0u : kOdsDisabled) |
                                 (focused() == window ? kOdsFocus : 0u),
                             handle(window),
                             &dc,
                             {0, 0, w, h},
                             0};
        send(parent, kWmDrawItem, static_cast<std::uintptr_t>(controlId(window)),
             reinterpret_cast<std::intptr_t>(&dis));
    } else if (cls == "BUTTON") {
        // Hover is read from underPointer_ at paint time, so movePointerTo has to invalidate the
        // button when that changes. A pressed button shows the pressed colours even while hot.
        const bool hot = on && underPointer_ == window;
        fill(cr, 0, 0, w, h, pressed ? kButtonPressed : hot ? kButtonHot : kButtonFace);
        frame(cr, 0, 0, w, h, pressed ? kButtonPressedBorder : hot ? kButtonHotBorder : kButtonBorder);
        tesk_os_dc textDc = dc;
        // Mode 1 is TRANSPARENT: without it drawText would lay a white box over the button's face.
        textDc.bk_mode = 1;
        textDc.text_color = on ? kWindowText : kGrayText;
        drawText(cr, font, text(window), 0, 0, w, h, Align::centre, true, textDc, false);
    } else if (cls == "STATIC") {
        // The question has to come before the fill and the text, because the answer supplies the
        // background and the handler may change dc's text colours. With no brush or a hollow one,
        // the standard face colour is used.
        const tesk_os_gdi_object* brush =
            brushOf(send(parent, kWmCtlColorStatic, reinterpret_cast<std::uintptr_t>(&dc),
                         reinterpret_cast<std::intptr_t>(handle(window))));
        fill(cr, 0, 0, w, h, brush ? (brush->hollow ? kFace : brush->color) : kFace);
        const Align a = (st & kSsRight) ? Align::right : (st & kSsCenter) ? Align::centre : Align::left;
        // Static text sits at the top of its box unless SS_CENTERIMAGE asks for vertical centring.
        drawText(cr, font, text(window), 0, 0, w, h, a, (st & kSsCenterImage) != 0, dc,
                 (st & kSsEndEllipsis) != 0);
    } else if (cls == "EDIT") {
        // As in user32, a disabled edit asks for the colours of a static text.
        const tesk_os_gdi_object* brush = brushOf(send(parent, on ? kWmCtlColorEdit : kWmCtlColorStatic,
                                                       reinterpret_cast<std::uintptr_t>(&dc),
                                                       reinterpret_cast<std::intptr_t>(handle(window))));
        fill(cr, 0, 0, w, h, brush ? (brush->hollow ? kWindow : brush->color) : kWindow);
        const int border = (st & kWsBorder) ? 1 : 0;
        if (border) frame(cr, 0, 0, w, h, kEditBorder);
        // The text keeps 2 pixels from the border on either side. At w = 100 a bordered edit has
        // its text at x = 3 with a width of 94, one without a border at x = 2 with 96.
        drawText(cr, font, text(window), border + 2, 0, w - 2 * border - 4, h, Align::left, true, dc, false);
    } else if (cls == "COMBOBOX") {
        // A drop-down list's window reaches down over its list; what shows closed is the field.
        const int fh = std::min(h, comboFieldHeight(window));
        fill(cr, 0, 0, w, fh, kButtonFace);
        frame(cr, 0, 0, w, fh, kButtonBorder);
        std::u16string shown;
        {
            std::lock_guard lock(mutex_);
            const auto& win = windows_[window];
            // With no selection (-1) or an index past the entries the field stays blank. The entry
            // is copied, so the lock need not be held while drawing.
            if (win.comboSelection >= 0 && win.comboSelection < static_cast<int>(win.comboEntries.size()))
                shown = win.comboEntries[static_cast<std::size_t>(win.comboSelection)];
        }
        tesk_os_dc textDc = dc;
        textDc.bk_mode = 1;
        textDc.text_color = on ? kWindowText : kGrayText;
        // A square as wide as the field is high is kept free on the right for the arrow. With w =
        // 120 and fh = 22 the text runs from 4 to 98 and the arrow is centred at (109, 11).
        drawText(cr, font, shown, 4, 0, w - fh - 4, fh, Align::left, true, textDc, true);
        setColor(cr, kWindowText);
        const double cx = w - fh / 2.0, cy = fh / 2.0;
        cairo_move_to(cr, cx - 4, cy - 2);
        cairo_line_to(cr, cx, cy + 2);
        cairo_line_to(cr, cx + 4, cy - 2);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

// The font's height, whichever sign it has, plus 10 for the margins: -15 gives 25, and no font
// gives 22. Both paintControl and windowAt use this, so the part that reacts to the pointer is the
// part that is drawn.
int WindowSystem::comboFieldHeight(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    const tesk_os_gdi_object* font = it == windows_.end() ? nullptr : it->second.font;
    return (font ? std::abs(font->height) : 12) + 10;
}

// Brings the window up to date and copies its part of the top-level image. Windows drawn over it
// in that image are in the copy too. A window that does not exist gives an empty image.
WindowSystem::Image WindowSystem::capture(std::uint64_t window) {
    Image out;
    if (!exists(window)) return out;
    paint();
    const std::uint64_t top = topLevelOf(window);
    // The first paint() reaches only windows that already have a surface. This call creates a
    // missing one or replaces one of the wrong size, and the second paint() fills it.
    Surface& s = surfaceOf(top);
    // Painting everything that was never painted (a new image) happens here too.
    paint();
    const Rect r = rectInTopLevel(window);
    auto* image = static_cast<cairo_surface_t*>(s.image);
    // Cairo may hold back drawing, so the surface is flushed before its bytes are read directly.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // A child that sticks out of its top-level window on the right or below is cut: at x = 150
    // with width 80 in a window 200 wide, 50 columns remain. One wholly past that edge gives 0.
    out.width = std::max(0, std::min(r.w, s.width - r.x));
    out.height = std::max(0, std::min(r.h, s.height - r.y));
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::uint32_t p = 0;
            // Rows are stride bytes apart and each pixel takes 4 bytes. The top byte of an RGB24
            // pixel is undefined and is masked off, which leaves 0x00RRGGBB, the reverse of the
            // order setColor takes.
            std::memcpy(&p, data + static_cast<std::ptrdiff_t>(r.y + y) * stride + (r.x + x) * 4, 4);
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(x)] = p & 0xFFFFFF;
        }
    return out;
}

// Writes what capture() returns as a PNG. It returns false for a missing or empty window, and also
// when cairo cannot write the path.
bool WindowSystem::savePng(std::uint64_t window, const std::string& path) {
    const Image img = capture(window);
    if (img.width <= 0 || img.height <= 0) return false;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.width, img.height);
    unsigned char* data = cairo_image_surface_get_data(out);
    const int stride = cairo_image_surface_get_stride(out);
    // Captured pixels already have the RGB24 layout, so whole rows are copied; only the distance
    // between rows may differ.
    for (int y = 0; y < img.height; ++y)
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                    img.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width),
                    static_cast<std::size_t>(img.width) * 4);
    // Tells cairo that the pixels were changed behind its back, as it requires after direct
    // writes.
    cairo_surface_mark_dirty(out);
    const bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
}

int WindowSystem::paintsOf(std::uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.paints;
}

// Descends from the top-level window to the deepest shown child that contains the point, adding
// each child's offset to ox and oy on the way. Disabled windows are found as well; pointAt decides
// what they receive. A point over no child gives topLevel itself.
std::uint64_t WindowSystem::windowAt(std::uint64_t topLevel, int x, int y) const {
    // The last child drawn is on top: search children from the end.
    std::uint64_t found = topLevel;
    int ox = 0, oy = 0;
    for (;;) {
        std::uint64_t next = 0;
        const auto kids = childrenOf(found);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if (!visible(*it) || (style(*it) & kWsPopup)) continue;
            Rect r = rect(*it);
            // Only the closed field counts. Below it the point falls through to whatever lies
            // under the room kept for the list.
            if (className(*it) == "COMBOBOX") r.h = std::min(r.h, comboFieldHeight(*it));
            // The right and bottom edges do not belong to the window, so two neighbours that share
            // an edge never both match.
            if (x >= ox + r.x && x < ox + r.x + r.w && y >= oy + r.y && y < oy + r.y + r.h) {
                next = *it;
                ox += r.x;
                oy += r.y;
                break;
            }
        }
        if (!next) return found;
        found = next;
    }
}

// Takes a point relative to the given window, but the message goes to whichever window is found
// there, which may be a child or a sibling lying over it. The cursor position is stored in screen
// coordinates first, so handlers that ask for it see the new place.
void WindowSystem::pointAt(std::uint64_t window, int x, int y) {
    if (!exists(window)) return;
    const Rect screen = screenRect(window);
    cursor_ = {screen.x + x, screen.y + y};
    const std::uint64_t top = topLevelOf(window);
    const Rect inTop = rectInTopLevel(window);
    std::uint64_t under = windowAt(top, inTop.x + x, inTop.y + y);
    // The change of window is reported first, so the old window gets its leave message before the
    // new one hears of the move.
    movePointerTo(under);
    // Disabled windows get no mouse input.
    if (under && enabled(under)) {
        const Rect ur = screenRect(under);
        const int cx = cursor_.first - ur.x, cy = cursor_.second - ur.y;
        // The position is relative to the receiving window and packed as in Win32, y in the high
        // word and x in the low one: (12, 5) becomes 0x0005000C. Masking keeps a negative value
        // from spilling into the other half.
        send(under, kWmMouseMove, 0, (static_cast<std::intptr_t>(cy & 0xFFFF) << 16) | (cx & 0xFFFF));
    }
}

void WindowSystem::pointAtCentre(std::uint64_t window) {
    const Rect r = rect(window);
    pointAt(window, r.w / 2, r.h / 2);
}

void WindowSystem::pointAway() {
    // A position far off every ordinary window. Passing 0 then means that no window is under the
    // pointer, so the last one can still get its leave message.
    cursor_ = {-100000, -100000};
    movePointerTo(0);
}

// The window under the pointer changes: the one left hears of it when it asked to, and a
// standard push button, which shows whether the pointer is over it, is painted again. An
// owner-drawn button is not: its owner repaints it when it wants a hover look.
void WindowSystem::movePointerTo(std::uint64_t under) {
    if (under == underPointer_) return;
    const std::uint64_t left = underPointer_;
    // The new window is stored before any message goes out, so a handler that moves the pointer
    // again or paints works with the current state.
    underPointer_ = under;
    bool tracked = false;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(left);
        // A request counts once. The flag is cleared before the message is sent, so the handler
        // can ask again for the next time.
        if (it != windows_.end() && it->second.tracksLeave) {
            tracked = true;
            it->second.tracksLeave = false;
        }
    }
    if (tracked) send(left, kWmMouseLeave, 0, 0);
    // The windows are checked once more because the leave handler may have destroyed one. Either
    // id may also be 0, when the pointer came from or went to no window.
    for (std::uint64_t w : {left, under})
        if (w && exists(w) && className(w) == "BUTTON" && (style(w) & kBsTypeMask) != kBsOwnerDraw)
            invalidate(w, nullptr, false);
}

// Only sets the flag that movePointerTo reads; the window must ask again after each leave message.
bool WindowSystem::trackMouseLeave(std::uint64_t window) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    it->second.tracksLeave = true;
    return true;
}

// Focus moves before the button message, so the handler already sees the window focused. The 1 is
// MK_LBUTTON, and the position is given as (0, 0). The pointer is not moved; hover needs pointAt.
bool WindowSystem::press(std::uint64_t window) {
    if (!exists(window) || !visible(window) || !enabled(window)) return false;
    setFocus(window);
    send(window, kWmLButtonDown, 1, 0);
    return true;
}

// Unlike press, this does not ask whether the window is enabled or visible, so one that was
// disabled or hidden while pressed still gets its button-up.
bool WindowSystem::release(std::uint64_t window) {
    if (!exists(window)) return false;
    send(window, kWmLButtonUp, 0, 0);
    return true;
}

} // namespace tesk::sim

// ---- The C functions the plug-in binds to -----------------------------------------------------------

extern "C" {

// Returns 0 when no application is running or the window is unknown. A null rect marks the whole
// window, and nothing is drawn before the next paint().
__attribute__((visibility("default"))) int tesk_os_invalidate(tesk_os_window window, const tesk_os_rect* rect,
                                                              int erase) {
    tesk::sim::Application* a = tesk::sim::Application::current();
    if (!a || !a->windows().exists(tesk::sim::WindowSystem::idOf(window))) return 0;
    a->windows().invalidate(tesk::sim::WindowSystem::idOf(window), rect, erase != 0);
    return 1;
}

__attribute__((visibility("default"))) int tesk_os_get_cursor_pos(int32_t* x, int32_t* y) {
    tesk::sim::Application* a = tesk::sim::Application::current();
    // Both pointers are required; on failure neither is written.
    if (!a || !x || !y) return 0;
    *x = a->windows().cursorPos().first;
    *y = a->windows().cursorPos().second;
    return 1;
}

__attribute__((visibility("default"))) int tesk_os_track_mouse_leave(tesk_os_window window) {
    tesk::sim::Application* a = tesk::sim::Application::current();
    return a && a->windows().trackMouseLeave(tesk::sim::WindowSystem::idOf(window)) ? 1 : 0;
}

} // extern "C"
