// The animated logo of a dialog's control. Until it exists the control stays blank.
#include "plugin/plugin_win32.h"

void StartLogo(HWND, int) {}
int LogoTick(HWND, int, UINT_PTR) { return 0; }
int PaintLogo(HWND, const DRAWITEMSTRUCT *, int) { return 1; }
void StopLogo(HWND, int) {}
