// Records the K.EMF that the emfdemo checks lay beneath the circle and the
// text: a blue rectangle without outline, wider than high, so that its
// replay into emfdemo's square shows the stretch.
//   record_source.exe FILE
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HDC recording = CreateEnhMetaFileA(nullptr, argv[1], nullptr, nullptr);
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
