// The emfdemo checks' own Win32 helper.
//   win32_probe.exe record FILE   records a K.EMF: a blue rectangle without
//                                 outline, wider than high, so that its replay
//                                 into emfdemo's square shows the stretch
//   win32_probe.exe window        prints the class and outer size of the
//                                 window of class "Metafile"
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int record(const char* file) {
    HDC recording = CreateEnhMetaFileA(nullptr, file, nullptr, nullptr);
    if (!recording) return 1;
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(recording, blue);
    SelectObject(recording, GetStockObject(NULL_PEN));
    Rectangle(recording, 10, 10, 310, 110);
    HENHMETAFILE picture = CloseEnhMetaFile(recording);
    DeleteObject(blue);
    if (!picture) return 1;
    DeleteEnhMetaFile(picture);
    return 0;
}

// One line: the window's outer size, whether its style is the overlapped
// window's, and the class style's redraw bits.  (The class's background
// brush cannot be read from another process; the white background shows on
// the screen.)
int show_window() {
    HWND window = FindWindowA("Metafile", nullptr);
    if (!window) {
        std::printf("no window\n");
        return 1;
    }
    RECT outer;
    GetWindowRect(window, &outer);
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    ULONG_PTR class_style = GetClassLongPtrA(window, GCL_STYLE);
    std::printf("size=%ldx%ld overlapped=%s class_style=%s\n",
                outer.right - outer.left, outer.bottom - outer.top,
                (style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW ? "yes" : "no",
                class_style == (CS_HREDRAW | CS_VREDRAW) ? "hredraw|vredraw" : "other");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "record") == 0) return record(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "window") == 0) return show_window();
    std::fprintf(stderr, "usage: win32_probe record FILE | window\n");
    return 2;
}
