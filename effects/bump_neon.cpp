// Bump and Neon: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

const EffectEntry BumpEffect = {"Bump", 13, 0, 0, nullptr, 0, nullptr, nullptr};

const EffectEntry NeonEffect = {"Neon", 16, 0, 0, nullptr, 0, nullptr, nullptr};
