// Prints the pointer image that the X server shows now: a line
// "WIDTHxHEIGHT hot X,Y", then one line a row, '.' transparent, '#' black,
// 'o' white, '?' any other colour.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return 3;
    std::printf("%dx%d hot %d,%d\n", image->width, image->height, image->xhot, image->yhot);
    for (int row = 0; row < image->height; ++row) {
        for (int column = 0; column < image->width; ++column) {
            const unsigned long pixel = image->pixels[row * image->width + column] & 0xFFFFFFFFul;
            char c = '?';
            if ((pixel >> 24) == 0) c = '.';
            else if ((pixel & 0xFFFFFF) == 0) c = '#';
            else if ((pixel & 0xFFFFFF) == 0xFFFFFF) c = 'o';
            std::putchar(c);
        }
        std::putchar('\n');
    }
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
