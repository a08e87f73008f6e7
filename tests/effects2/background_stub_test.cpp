// Temporary: the effect framework's background colour until it is merged into this branch.
#include "effects/effect_framework.h"

COLORREF EffectBackgroundColor(void) { return 0x7F7F7F; }
