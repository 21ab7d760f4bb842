// emfdemo: lays enhanced metafiles on top of each other.
//
// When the window is created it records K2.EMF: first the picture of K.EMF
// (if there is one) replayed into a 1000 x 1000 square, then a red circle
// and a line of olive-green text over it.  Every paint opens K2.EMF again and
// plays it stretched to the whole client area.  Both files are in the
// current directory.  The program is plain USER and GDI calls; no call's
// result is tested, as a missing file or handle simply draws nothing.
//
// Texts are ANSI strings in code page 1252 (written as byte escapes so that
// the source's own encoding does not matter).
// The ANSI forms of the resource names (IDI_APPLICATION, IDC_ARROW) go with
// LoadIconA and LoadCursorA, whatever the toolchain's default.
#undef UNICODE
#undef _UNICODE
#include <windows.h>

#ifdef _MSC_VER
#pragma comment(lib, "user32.lib")
#pragma comment(lib, "gdi32.lib")
#pragma comment(linker, "/SUBSYSTEM:WINDOWS")
#endif

namespace {

// The title "Metatiedostot päällekkäin" and the drawn text "Näyttökoe 2000!".
const char window_title[] = "Metatiedostot p\xE4\xE4llekk\xE4in";
const char demo_text[] = "N\xE4ytt\xF6koe 2000!";
const int demo_text_length = sizeof demo_text - 1;  // 15 bytes

const char class_name[] = "Metafile";
const char source_file[] = "K.EMF";
const char recorded_file[] = "K2.EMF";

// The recorded picture (replaced at every paint) and the source picture;
// both are deleted when the window is destroyed.
HENHMETAFILE shown_picture = nullptr;
HENHMETAFILE source_picture = nullptr;

// Records K2.EMF: K.EMF in the square 0, 0, 1000, 1000, then the circle and
// the text.  The recording context uses the screen as its reference device
// and the default mapping mode, so a unit is a screen pixel; the picture's
// frame is computed from what is drawn.
void record_picture(HWND window) {
    HDC recording = CreateEnhMetaFileA(nullptr, recorded_file, nullptr, nullptr);

    RECT square;
    GetClientRect(window, &square);
    square.right = 1000;
    square.bottom = 1000;

    source_picture = GetEnhMetaFileA(source_file);
    PlayEnhMetaFile(recording, source_picture, &square);

    HBRUSH red_brush = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(recording, red_brush);
    Ellipse(recording, 200, 200, 800, 800);

    HFONT font = CreateFontA(70, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                             FF_SWISS | DEFAULT_PITCH, "Arial");
    SelectObject(recording, font);
    SetTextColor(recording, RGB(100, 140, 73));  // 00498C64h
    SetBkMode(recording, TRANSPARENT);
    TextOutA(recording, 500, 500, demo_text, demo_text_length);

    shown_picture = CloseEnhMetaFile(recording);

    DeleteObject(red_brush);
    DeleteObject(font);
}

// Opens K2.EMF anew (it may have changed on disk), lets go of the handle of
// the previous paint and plays the picture stretched to the client area.
void paint_picture(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);

    HENHMETAFILE picture = GetEnhMetaFileA(recorded_file);
    DeleteEnhMetaFile(shown_picture);
    shown_picture = picture;
    PlayEnhMetaFile(dc, shown_picture, &client);

    EndPaint(window, &paint);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        record_picture(window);
        return 0;
    case WM_SIZE:
        // CS_HREDRAW | CS_VREDRAW repaint the whole client area.
        return 0;
    case WM_PAINT:
        paint_picture(window);
        return 0;
    case WM_DESTROY:
        DeleteEnhMetaFile(shown_picture);
        DeleteEnhMetaFile(source_picture);
        shown_picture = nullptr;
        source_picture = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = class_name;
    window_class.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    RegisterClassExA(&window_class);

    HWND window = CreateWindowExA(0, class_name, window_title, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 400, 420,
                                  nullptr, nullptr, instance, nullptr);
    ShowWindow(window, show_command);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
