// Push buttons in the host's look. Until the self-painted looks exist, buttons stay the
// system's own push buttons.
#include "plugin/plugin_win32.h"

int MakeOwnerDrawnButton(HWND, int) { return 0; }
