// The mouse driver, video configuration, graphics text and keyboard of the
// picker on Xlib.
//
// A click is never lost: X delivers a quick click's press and release back
// to back, so each press is latched from its event until a reading reports
// it, with the position of the press.  Presses of the left and the right
// button within CHORD_MS of each other are reported together as both.
// The position follows the pointer but may also rest one beyond the last
// pixel (the driver's ranges end at the pixel counts) when it was set there.
#include "winpick/x11_mouse.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int CHORD_MS = 30;
// A pass waits up to 1 ms for input; once nothing has come for REST_PASSES
// passes, up to REST_WAIT_MS.  Input ends any wait at once, so the resting
// loop wakes less often without reacting later.
constexpr int PASS_WAIT_MS = 1;
constexpr int REST_PASSES = 500;
constexpr int REST_WAIT_MS = 10;
constexpr int GRAB_TRIES = 50;          // another client's grab may be brief
constexpr int GRAB_RETRY_MS = 20;
constexpr unsigned POINTER_EVENTS = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr const char* WIDEST_TEXT = "x=-32768 y=-32768";

struct CachedCursor {
    const PointerShape* shape;
    Cursor cursor;
};

struct X11Mouse {
    Display* display;
    Window root;
    int width, height;
    int grabbed;
    // Pointer visibility and shape.
    int hide_level;
    const PointerShape* shape;
    CachedCursor cursors[4];
    Cursor blank_cursor;
    Cursor active_cursor;
    // Ranges and position; seen_x/y is where X last put the pointer.
    int min_x, max_x, min_y, max_y;
    int x, y, seen_x, seen_y;
    int held;  // bit 0 left, bit 1 right
    int latched, latch_x, latch_y;
    long latch_ms;
    KeyQueue keys;
    // The coordinate text window.
    Window text_window;
    GC text_gc;
    XFontStruct* font;
    char text[32];
    int unflushed;     // requests buffered by the event handling
    int quiet_passes;  // passes since the last input
};

X11Mouse mouse;

long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

int clamp(int value, int low, int high) {
    if (value < low) return low;
    return value > high ? high : value;
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The server went away: the program ends, as every ending, with status 0.
int end_on_io_error(Display*) { _exit(0); }

Cursor cursor_for(const PointerShape* shape) {
    for (CachedCursor& c : mouse.cursors) {
        if (c.shape == shape) return c.cursor;
    }
    uint8_t source_bits[32], mask_bits[32];
    pointer_bitmaps(shape, source_bits, mask_bits);
    Pixmap source = XCreateBitmapFromData(mouse.display, mouse.root,
                                          reinterpret_cast<char*>(source_bits), 16, 16);
    Pixmap mask = XCreateBitmapFromData(mouse.display, mouse.root,
                                        reinterpret_cast<char*>(mask_bits), 16, 16);
    XColor white{}, black{};
    white.red = white.green = white.blue = 0xFFFF;
    white.flags = black.flags = DoRed | DoGreen | DoBlue;
    Cursor cursor = XCreatePixmapCursor(mouse.display, source, mask, &white, &black,
                                        static_cast<unsigned>(shape->hot_column),
                                        static_cast<unsigned>(shape->hot_row));
    XFreePixmap(mouse.display, source);
    XFreePixmap(mouse.display, mask);
    for (CachedCursor& c : mouse.cursors) {
        if (!c.shape) {
            c.shape = shape;
            c.cursor = cursor;
            return cursor;
        }
    }
    return cursor;  // more shapes than slots: not the case in this program
}

// Puts the cursor that the hide level and shape call for on the grab.
void apply_cursor() {
    if (!mouse.grabbed) return;
    Cursor wanted = mouse.hide_level > 0 ? mouse.blank_cursor
                    : mouse.shape       ? cursor_for(mouse.shape)
                                        : None;
    if (wanted == mouse.active_cursor) return;
    XChangeActivePointerGrab(mouse.display, POINTER_EVENTS, wanted, CurrentTime);
    mouse.active_cursor = wanted;
    XFlush(mouse.display);
}

void follow_pointer(int root_x, int root_y) {
    if (root_x == mouse.seen_x && root_y == mouse.seen_y) return;
    mouse.seen_x = root_x;
    mouse.seen_y = root_y;
    mouse.x = clamp(root_x, mouse.min_x, mouse.max_x);
    mouse.y = clamp(root_y, mouse.min_y, mouse.max_y);
}

int button_bit(unsigned button) {
    if (button == Button1) return 1;
    if (button == Button3) return 2;
    return 0;  // middle button and wheel
}

void draw_text() {
    if (!mouse.text_window || !mouse.text[0]) return;
    XDrawImageString(mouse.display, mouse.text_window, mouse.text_gc, 0,
                     mouse.font ? mouse.font->ascent : 12, mouse.text,
                     static_cast<int>(std::strlen(mouse.text)));
}

void handle_event(XEvent* event) {
    mouse.quiet_passes = 0;
    switch (event->type) {
        case MotionNotify:
            follow_pointer(event->xmotion.x_root, event->xmotion.y_root);
            break;
        case ButtonPress: {
            follow_pointer(event->xbutton.x_root, event->xbutton.y_root);
            const int bit = button_bit(event->xbutton.button);
            if (!bit) break;
            mouse.held |= bit;
            if (!mouse.latched) {
                mouse.latch_x = mouse.x;
                mouse.latch_y = mouse.y;
                mouse.latch_ms = now_ms();
            }
            mouse.latched |= bit;
            break;
        }
        case ButtonRelease:
            follow_pointer(event->xbutton.x_root, event->xbutton.y_root);
            mouse.held &= ~button_bit(event->xbutton.button);
            break;
        case KeyPress: {
            char text[8];
            KeySym keysym = NoSymbol;
            const int length = XLookupString(&event->xkey, text, sizeof text, &keysym, nullptr);
            uint8_t bytes[2];
            const int count = pc_key_bytes(static_cast<unsigned>(keysym), event->xkey.state,
                                           text, length, bytes);
            key_queue_push(&mouse.keys, bytes, count);
            break;
        }
        case Expose:
            if (event->xexpose.count == 0) draw_text();
            mouse.unflushed = 1;
            break;
        case VisibilityNotify:
            if (event->xvisibility.state != VisibilityUnobscured)
                XRaiseWindow(mouse.display, mouse.text_window);
            mouse.unflushed = 1;
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event->xmapping);
            break;
        default:
            break;
    }
}

// Handles the events already read from the server; reading more is the
// pass wait's job, so a pass without input makes no system call here.
void drain_events() {
    while (XEventsQueued(mouse.display, QueuedAlready)) {
        XEvent event;
        XNextEvent(mouse.display, &event);
        handle_event(&event);
    }
}

// Sends what the event handling left buffered and waits for X input for up
// to ms (-1: until it comes); what arrives is read into the event queue.
// Before a wait without end, events that the library holds already are
// taken in, so none is left waiting for the next one.
void wait_for_input(int ms) {
    if (mouse.unflushed) {
        XFlush(mouse.display);
        mouse.unflushed = 0;
    }
    if (XEventsQueued(mouse.display, ms < 0 ? QueuedAfterReading : QueuedAlready)) return;
    pollfd fd{ConnectionNumber(mouse.display), POLLIN, 0};
    if (poll(&fd, 1, ms) > 0) XEventsQueued(mouse.display, QueuedAfterReading);
}

int grab_input() {
    for (int attempt = 0; attempt < GRAB_TRIES; ++attempt) {
        if (attempt) sleep_ms(GRAB_RETRY_MS);
        const int pointer = XGrabPointer(mouse.display, mouse.root, False, POINTER_EVENTS,
                                         GrabModeAsync, GrabModeAsync, None,
                                         mouse.blank_cursor, CurrentTime);
        if (pointer != GrabSuccess) continue;
        const int keyboard = XGrabKeyboard(mouse.display, mouse.root, False, GrabModeAsync,
                                           GrabModeAsync, CurrentTime);
        if (keyboard == GrabSuccess) return 1;
        XUngrabPointer(mouse.display, CurrentTime);
    }
    XFlush(mouse.display);
    return 0;
}

// --- the platform's services ---------------------------------------------

int x_mouse_reset() {
    if (!mouse.display) return 1;  // no display: the video reports a text mode
    mouse.hide_level = 1;
    mouse.shape = nullptr;
    mouse.min_x = 0;
    mouse.max_x = mouse.width;
    mouse.min_y = 0;
    mouse.max_y = mouse.height;
    if (!mouse.grabbed) {
        if (!grab_input()) return 0;
        mouse.grabbed = 1;
        mouse.active_cursor = mouse.blank_cursor;
        Window root_return, child;
        int root_x = 0, root_y = 0, win_x, win_y;
        unsigned state = 0;
        XQueryPointer(mouse.display, mouse.root, &root_return, &child, &root_x, &root_y,
                      &win_x, &win_y, &state);
        mouse.seen_x = -1;
        follow_pointer(root_x, root_y);
        mouse.held = ((state & Button1Mask) ? 1 : 0) | ((state & Button3Mask) ? 2 : 0);
    }
    mouse.latched = 0;
    apply_cursor();
    return 1;
}

void x_mouse_show() {
    if (mouse.hide_level > 0) --mouse.hide_level;
    apply_cursor();
}

void x_mouse_hide() {
    ++mouse.hide_level;
    apply_cursor();
}

int x_mouse_read(int* x, int* y) {
    if (!mouse.display) {
        *x = *y = 0;
        return 0;
    }
    drain_events();
    if (mouse.latched) {
        if (mouse.latched != 3 && now_ms() - mouse.latch_ms < CHORD_MS) {
            *x = mouse.x;  // the other button may still come
            *y = mouse.y;
            return 0;
        }
        const int buttons = mouse.latched | mouse.held;
        mouse.latched = 0;
        *x = mouse.latch_x;
        *y = mouse.latch_y;
        return buttons;
    }
    *x = mouse.x;
    *y = mouse.y;
    return mouse.held;
}

void x_mouse_set_position(int x, int y) {
    if (!mouse.display) return;
    XSync(mouse.display, False);
    drain_events();
    mouse.x = clamp(x, mouse.min_x, mouse.max_x);
    mouse.y = clamp(y, mouse.min_y, mouse.max_y);
    const int warp_x = clamp(mouse.x, 0, mouse.width - 1);
    const int warp_y = clamp(mouse.y, 0, mouse.height - 1);
    XWarpPointer(mouse.display, None, mouse.root, 0, 0, 0, 0, warp_x, warp_y);
    mouse.seen_x = warp_x;
    mouse.seen_y = warp_y;
    XSync(mouse.display, False);
    drain_events();
}

void x_mouse_set_horizontal_range(int minimum, int maximum) {
    mouse.min_x = minimum < maximum ? minimum : maximum;
    mouse.max_x = minimum < maximum ? maximum : minimum;
    mouse.x = clamp(mouse.x, mouse.min_x, mouse.max_x);
}

void x_mouse_set_vertical_range(int minimum, int maximum) {
    mouse.min_y = minimum < maximum ? minimum : maximum;
    mouse.max_y = minimum < maximum ? maximum : minimum;
    mouse.y = clamp(mouse.y, mouse.min_y, mouse.max_y);
}

void x_mouse_set_shape(const PointerShape* shape) {
    mouse.shape = shape;
    apply_cursor();
}

void x_video_configuration(int* width, int* height) {
    *width = mouse.display ? mouse.width : 0;
    *height = mouse.display ? mouse.height : 0;
}

// Page 0 is the only page: showing it maps the coordinate window.
void x_set_display_pages(int, int) {
    if (!mouse.display || mouse.text_window) return;
    const int screen = DefaultScreen(mouse.display);
    mouse.font = XLoadQueryFont(mouse.display, "fixed");
    const int width = mouse.font ? XTextWidth(mouse.font, WIDEST_TEXT,
                                              static_cast<int>(std::strlen(WIDEST_TEXT)))
                                 : 8 * static_cast<int>(std::strlen(WIDEST_TEXT));
    const int height = mouse.font ? mouse.font->ascent + mouse.font->descent : 16;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(mouse.display, screen);
    attributes.event_mask = ExposureMask | VisibilityChangeMask;
    mouse.text_window = XCreateWindow(
        mouse.display, mouse.root, 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XStoreName(mouse.display, mouse.text_window, "winpick");
    XGCValues values{};
    values.foreground = WhitePixel(mouse.display, screen);
    values.background = BlackPixel(mouse.display, screen);
    unsigned long mask = GCForeground | GCBackground;
    if (mouse.font) {
        values.font = mouse.font->fid;
        mask |= GCFont;
    }
    mouse.text_gc = XCreateGC(mouse.display, mouse.text_window, mask, &values);
    XMapRaised(mouse.display, mouse.text_window);
    XSync(mouse.display, False);
}

// The console cursor: only a terminal has one to place.
void x_set_text_cursor(int row, int column) {
    if (isatty(STDOUT_FILENO)) std::printf("\033[%d;%dH", row + 1, column + 1);
}

// The text goes over the previous one, cell by cell, without clearing.
void x_write_graphics_text(int, int, const char* text) {
    if (!mouse.display) return;
    std::snprintf(mouse.text, sizeof mouse.text, "%s", text);
    draw_text();
    XRaiseWindow(mouse.display, mouse.text_window);
    XFlush(mouse.display);
}

int x_key_waiting() {
    if (!mouse.display) return 0;
    drain_events();
    return mouse.keys.count > 0;
}

int x_read_key() {
    if (!mouse.display) return 13;
    for (;;) {
        drain_events();
        const int byte = key_queue_pop(&mouse.keys);
        if (byte >= 0) return byte;
        wait_for_input(-1);
    }
}

int x_read_stdin_char() { return std::getchar(); }

void x_write_stdout(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void x_pass_wait() {
    if (!mouse.display) return;
    const int resting = mouse.quiet_passes >= REST_PASSES && !mouse.latched;
    wait_for_input(resting ? REST_WAIT_MS : PASS_WAIT_MS);
    if (mouse.quiet_passes < REST_PASSES) ++mouse.quiet_passes;
}

constexpr PickerPlatform X11_PLATFORM = {
    x_mouse_reset,         x_mouse_show,          x_mouse_hide,
    x_mouse_read,          x_mouse_set_position,  x_mouse_set_horizontal_range,
    x_mouse_set_vertical_range, x_mouse_set_shape, x_video_configuration,
    x_set_display_pages,   x_set_text_cursor,     x_write_graphics_text,
    x_key_waiting,         x_read_key,            x_read_stdin_char,
    x_write_stdout,        x_pass_wait,
};

}  // namespace

int x11_open() {
    std::memset(&mouse, 0, sizeof mouse);
    key_queue_clear(&mouse.keys);
    mouse.display = XOpenDisplay(nullptr);
    if (!mouse.display) return 0;
    XSetErrorHandler(ignore_x_error);
    XSetIOErrorHandler(end_on_io_error);
    const int screen = DefaultScreen(mouse.display);
    mouse.root = RootWindow(mouse.display, screen);
    mouse.width = DisplayWidth(mouse.display, screen);
    mouse.height = DisplayHeight(mouse.display, screen);
    // An all-transparent cursor stands for the hidden pointer.
    static char empty[32];
    Pixmap blank = XCreateBitmapFromData(mouse.display, mouse.root, empty, 16, 16);
    XColor black{};
    mouse.blank_cursor = XCreatePixmapCursor(mouse.display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(mouse.display, blank);
    return 1;
}

const PickerPlatform* x11_platform() { return &X11_PLATFORM; }

void x11_close() {
    if (!mouse.display) return;
    if (mouse.grabbed) {
        XUngrabPointer(mouse.display, CurrentTime);
        XUngrabKeyboard(mouse.display, CurrentTime);
        mouse.grabbed = 0;
    }
    for (CachedCursor& c : mouse.cursors) {
        if (c.shape) XFreeCursor(mouse.display, c.cursor);
    }
    XFreeCursor(mouse.display, mouse.blank_cursor);
    if (mouse.text_window) XDestroyWindow(mouse.display, mouse.text_window);
    if (mouse.text_gc) XFreeGC(mouse.display, mouse.text_gc);
    if (mouse.font) XFreeFont(mouse.display, mouse.font);
    XCloseDisplay(mouse.display);
    mouse.display = nullptr;
}
