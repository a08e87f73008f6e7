// The settings variables with their defaults (the values a freshly loaded library holds).
#include "settings/settings.h"

// These variables are the storage that the settings table points to; reading a settings file
// changes only those whose key a line names, so a missing key leaves the value given here.
uint32_t AddDescriptiveCommentBlock = 1;
char CurrentFileName[SettingTextSize] = "untitled.vx1";
uint32_t DitherBrightness = 20;
uint32_t DitherContrast = 20;
uint32_t FastRemap = 0;
char FileNamePath[SettingTextSize] = "";
uint32_t FirstRun = 1;
char ImageFile[SettingTextSize] = "";
// All three bytes are equal, so the grey is the same whichever end red is stored at.
uint32_t LocalBackgroundColor = 0x7F7F7F;
uint32_t LocalBackgroundUse = 1;
uint32_t MainDither = 0;
uint32_t MainEffect = 14;
uint32_t MainMaskBackground = 1;
uint32_t MainPalette = 6;
uint32_t MainRolling = 1;
uint32_t MainSupercompress = 0;
char OpenPath[SettingTextSize] = "";
uint32_t ReloadPreviousSession = 1;
uint32_t SampleWindowKeyLine = 0;
uint32_t ShowFileOpenPreview = 1;
uint32_t Truecolour = 1;
uint32_t UpdateDelay = 1000;

uint32_t CustomPalette = 1;
