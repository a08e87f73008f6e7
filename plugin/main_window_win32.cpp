// The main window: start-up, commands, the source animation, Build and Test, shut-down.
#include "plugin/plugin_win32.h"

#include <commctrl.h>
#include <shlobj.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "effects/document.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "image/palette.h"
#include "pipeline/run_build.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

// Set by DllMain on every call, so it is ready before PLUGIN16DoBuild creates the dialog from it;
// the path tip is created with it too.
HINSTANCE PluginModule = nullptr;
HWND MainWindow = nullptr;
// Borrowed from the caller of PLUGIN16DoBuild and held only from InitDialog to Shutdown; outside
// that span it is null, as MainWindow is.
const HostRecord *MainHost = nullptr;
uint32_t ButtonLook = 1;
// Both are filled once per start by InitDialog from the host's FileDialogSize answer, cut to the
// screen.
int32_t FileDialogWidth = 0, FileDialogHeight = 0;

namespace {

const char kCaption[] = "Vortica #1";
const char kInternalErrorText[] = "Internal error";
const char kInitFailedText[] = "This plugin could not be initialized";
const char kBadAnimationText[] = "The animation you have selected could not be opened.";
// The position of a name is the value kept in MainPalette: "Black and white" is 0 and "256 gray
// levels" is 8. Reordering the names would change what a stored value selects.
const char kPaletteNames[] =
    "Black and white;Sixteen-color Windows;32-color orthogonal;64-color orthogonal;128-color orthogonal;"
    "216-color safe;256-color orthogonal;256-color with gray;256 gray levels";
// The leading semicolon separates it from the ninth name, so when appended it becomes index 9.
const char kMatchOriginal[] = ";Match original";
// IsUntitledDocument looks for this same name, ignoring case; a Save to it asks for a name first,
// so the two must stay equal.
const char kUntitled[] = "untitled.vx1";
const char kHelpAnchor[] = "PREFACE";
// Characters without the terminator: path buffers are declared with PathMaximum + 1.
enum { PathMaximum = 260 };
// Where the option column and the push-button column begin, in dialog units.
enum { OptionsColumnLeft = 300, ButtonsColumnLeft = 458 };

// The effect a settings file that names none falls back to, as the command line does.
const uint32_t kDefaultEffect = MainEffect;
// Owned here: made by MakePathTip, destroyed and cleared by Shutdown. It stays null when the tip
// could not be created, and its users test for that.
HWND PathTip = nullptr;

const int kPushButtons[] = {IdBuild, IdCancel, IdHelp, IdAbout, IdOpenSave, IdSelect, IdTest, 40};

// Check boxes bound to their variables at start-up.
struct BoundCheckBox {
    int id;
    // Zero shows as unchecked and any other value as checked; GenericCommand writes back only 0 or
    // 1.
    uint32_t *variable;
};
// InitDialog walks this table once, setting each box from its variable and then binding the two.
const BoundCheckBox kCheckBoxes[] = {
    {IdTrueColour, &Truecolour},     {IdDither, &MainDither},         {IdCustomPalette, &CustomPalette},
    {IdSupercompress, &MainSupercompress}, {IdAddComment, &AddDescriptiveCommentBlock},
    {IdLocalBackground, &LocalBackgroundUse},
};

// GetKeyState puts "down" in the sign bit and the toggle state in the lowest bit, so only a
// negative result means the key is held.
int32_t ShiftIsDown(void) { return GetKeyState(VK_SHIFT) < 0 ? 1 : 0; }

// The settings file in the roaming application-data folder. Empty when the folder is unknown
// or the whole path would not fit (a cut path names some other file): the file is then
// neither read nor written.
void SettingsPathFromShell(char *path) {
    char folder[PathMaximum + 1];
    ShellFolder(CSIDL_APPDATA, folder);
    path[0] = 0;
    if (!folder[0]) return;
    // snprintf returns the length the whole path needs, not what it wrote. A folder of 250
    // characters plus these 20 gives 270, above 260, and the path is emptied; exactly 260 still
    // fits with its terminator.
    const int length = snprintf(path, PathMaximum + 1, "%sOrvelle\\vtxplug1.ini", folder);
    if (length < 0 || length > PathMaximum) path[0] = 0;
}

// Fills path and also registers it with the settings code, so it has to succeed before
// ReadSettings at the start and before WriteSettings at the end.
bool SettingsFileKnown(char *path) {
    SettingsPathFromShell(path);
    if (!path[0]) return false;
    SetSettingsFilePath(path);
    return true;
}

// A folder of that name does not count as a file.
bool FileExists(const char *path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Runs at start-up and again after each new source, since the number of palettes on offer decides
// whether "Match original" is listed.
void RefillPaletteList(HWND window) {
    HWND list = GetDlgItem(window, IdPaletteList);
    char text[sizeof kPaletteNames + sizeof kMatchOriginal];
    snprintf(text, sizeof text, "%s%s", kPaletteNames, PaletteListCount() > 9 ? kMatchOriginal : "");
    FillListFromText(list, text);
    BindStateControl(list, StateComboBox, &MainPalette);
    // When MainPalette is 9 and the list holds only nine names, the index is out of range and the
    // list ends without a selection. MainPalette keeps its 9, so the choice returns when the tenth
    // name does.
    SendMessageA(list, CB_SETCURSEL, (WPARAM)(int32_t)MainPalette, 0);
}

// The palette the list shows; a list without a selection leaves the variable as it was.
void PaletteSelectionChanged(HWND window) {
    const LRESULT selection = SendDlgItemMessageA(window, IdPaletteList, CB_GETCURSEL, 0, 0);
    if (selection != CB_ERR) MainPalette = (uint32_t)selection;
}

bool Checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

// Supercompression needs a free palette entry, and only the adaptive palette leaves one: say
// so beside the box rather than build without transparency unannounced.
void UpdateSupercompressNote(HWND window) {
    // The palette counts as adaptive in two cases: the custom box is checked, or "Match original"
    // is the stored choice while the list does not offer it.
    const bool adaptive = Checked(window, IdCustomPalette) ||
                          (MainPalette == FixedPaletteMatchOriginal && PaletteListCount() <= FixedPaletteMatchOriginal);
    // Reads the boxes rather than their variables, so the answer is right even when it runs before
    // GenericCommand has stored a click.
    const bool noFreeEntry = Checked(window, IdSupercompress) && !Checked(window, IdTrueColour) && !adaptive;
    ShowWindow(GetDlgItem(window, IdSupercompressNote), noFreeEntry ? SW_SHOW : SW_HIDE);
}

// Has to run after every change of SourceAnimation or of the local-background box, as nothing else
// keeps these three controls in step with them.
void UpdateEnabledStates(HWND window) {
    EnableWindow(GetDlgItem(window, IdBuild), SourceAnimation != nullptr);
    EnableWindow(GetDlgItem(window, IdTest), SourceAnimation != nullptr);
    EnableWindow(GetDlgItem(window, IdBackgroundColour), IsDlgButtonChecked(window, IdLocalBackground) == BST_CHECKED);
    UpdateSupercompressNote(window);
}

// The palette list can be used only while the custom palette is off. The comparison comes first so
// that an unchanged list is not repainted.
void FollowCustomPalette(HWND window) {
    HWND list = GetDlgItem(window, IdPaletteList);
    const BOOL enable = IsDlgButtonChecked(window, IdCustomPalette) != BST_CHECKED;
    if (IsWindowEnabled(list) != enable) {
        EnableWindow(list, enable);
        InvalidateRect(list, nullptr, TRUE);
    }
}

// Options the host does not offer stay unchecked and disabled, whatever set them.
void HonourHostFlags(HWND window) {
    if (!MainHost) return;
    if (!(MainHost->HostFlags & HostAllowsTrueColour)) {
        Truecolour = 0;
        CheckDlgButton(window, IdTrueColour, BST_UNCHECKED);
        EnableWindow(GetDlgItem(window, IdTrueColour), FALSE);
    }
    // BuildFromWindow takes this option from the box, so clearing the box is enough to keep it out
    // of a build.
    if (!(MainHost->HostFlags & HostAllowsSupercompression)) {
        CheckDlgButton(window, IdSupercompress, BST_UNCHECKED);
        EnableWindow(GetDlgItem(window, IdSupercompress), FALSE);
    }
}

// Shows for example "320 x 240", or an empty field when the header cannot be read.
void ShowSourceSize(HWND window) {
    char text[32] = "";
    AnimationHeader header;
    if (ReadAnimationHeader(SourceAnimation, &header))
        snprintf(text, sizeof text, "%d x %d", (int32_t)header.width, (int32_t)header.height);
    SetDlgItemTextA(window, IdSourceSize, text);
    InvalidateRect(GetDlgItem(window, IdSourceSize), nullptr, TRUE);
}

// askUser: the host lets the user choose; FileNamePath changes only when a source arrives.
void SelectSource(HWND window, bool askUser) {
    OpenRequest request = {};
    request.magic = OpenRequestMagic;
    request.recordSize = sizeof request;
    request.tag = RecordTag;
    request.one = 1;
    request.mainWindow = window;
    // Without askUser the last path goes along if its file still exists; otherwise request.path
    // stays empty from the zeroed record.
    if (!askUser && FileNamePath[0] && FileExists(FileNamePath))
        snprintf(request.path, sizeof request.path, "%s", FileNamePath);
    HGLOBAL block = reinterpret_cast<HGLOBAL>(MainHost->HostCallback(nullptr, OpenAnimation, 0, &request));
    // No block means no new source: the old animation, its path and the displayed size all stay as
    // they are.
    if (!block) {
        UpdateEnabledStates(window);
        return;
    }
    // The loaders check every offset against the block; the source held before stays when
    // the new one fails.
    if (!GlobalLock(block) || !IsValidAnimation(block)) {
        GlobalUnlock(block);
        GlobalFree(block);
        UpdateEnabledStates(window);
        ShowMessage(window, kBadAnimationText);
        return;
    }
    GlobalUnlock(block);
    // The old animation is freed only here, after the new block has passed its check. From now on
    // this module owns the new block, until the next source or Shutdown frees it.
    if (SourceAnimation) GlobalFree(SourceAnimation);
    SourceAnimation = block;
    // The host may have written the path, so a terminator is forced before snprintf reads it as a
    // string.
    request.path[sizeof request.path - 1] = 0;
    snprintf(FileNamePath, sizeof FileNamePath, "%s", request.path);
    SetDlgItemTextA(window, IdSourcePath, FileNamePath);
    InvalidateRect(GetDlgItem(window, IdSourcePath), nullptr, TRUE);
    ShowSourceSize(window);
    // Comes after SourceAnimation and FileNamePath are set, as do the refreshes around it, so that
    // all of them work from the new source.
    RefillPaletteList(window);
    UpdateEnabledStates(window);
    RepaintPreview(window);
}

// Build and Test report through the plug-in's message box and show the wait cursor.
struct WindowBuildUi {
    HWND window;
    // Valid only between a BuildWaitCursor call with on set and the one that turns it off.
    HCURSOR previousCursor;
};

// For a memory error the text passed in is ignored and the message is loaded by its number
// instead.
void BuildShowMessage(void *context, int32_t message, const char *text) {
    WindowBuildUi *ui = static_cast<WindowBuildUi *>(context);
    ShowMessage(ui->window, message == BuildMemoryError ? LoadMessageText(BuildMemoryError) : text);
}

// The calls come in pairs, on before off: an off without an on would hand SetCursor a null cursor,
// which hides the pointer.
void BuildWaitCursor(void *context, int32_t on) {
    WindowBuildUi *ui = static_cast<WindowBuildUi *>(context);
    if (on)
        ui->previousCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    else
        SetCursor(ui->previousCursor);
}

// Serves both Build and Test, which differ only in mode. Effect, parameters and most options are
// read from the controls at this moment; the palette and the comment flag come from their
// variables.
int32_t BuildFromWindow(HWND window, int32_t mode) {
    BuildOptions options = {};
    int32_t values[MaxEffectParams] = {};
    options.effect = EffectAt(SelectedEffectIndex(window));
    // Without a selected effect the values stay zero and RunBuild receives a null effect.
    if (options.effect) ReadPaneValues(window, options.effect, values);
    options.values = values;
    options.trueColour = IsDlgButtonChecked(window, IdTrueColour) == BST_CHECKED;
    options.customPalette = IsDlgButtonChecked(window, IdCustomPalette) == BST_CHECKED;
    options.dither = IsDlgButtonChecked(window, IdDither) == BST_CHECKED;
    options.supercompress = IsDlgButtonChecked(window, IdSupercompress) == BST_CHECKED;
    options.palette = MainPalette;
    options.comment = AddDescriptiveCommentBlock;
    // The context, the options and the values live on this stack frame, so RunBuild may use them
    // only until it returns.
    WindowBuildUi context = {window, nullptr};
    const BuildUi ui = {&context, BuildShowMessage, BuildWaitCursor};
    return RunBuild(window, MainHost, mode, &options, &ui);
}

// Focus on Build once it can be pressed, else on Select..., never on an option box that a
// first Space would toggle.
void FocusStartControl(HWND window) {
    HWND build = GetDlgItem(window, IdBuild);
    HWND target = IsWindowEnabled(build) ? build : GetDlgItem(window, IdSelect);
    // With TRUE as lParam the message takes a window handle. Unlike a bare SetFocus, it also lets
    // the dialog manager move the default-button frame.
    SendMessageA(window, WM_NEXTDLGCTL, (WPARAM)target, TRUE);
}

// The path field is often too narrow for its path: its tip shows it whole. The field is
// disabled and gets no mouse messages, so the tip is a rectangle of the main window.
void MakePathTip(HWND window) {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
    // Registers the tooltip class; without it the CreateWindowExA below could find no such class.
    InitCommonControlsEx(&classes);
    PathTip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, PluginModule,
                              nullptr);
    if (!PathTip) return;
    RECT field;
    GetWindowRect(GetDlgItem(window, IdSourcePath), &field);
    // Turns the rectangle from screen to client coordinates; the count of 2 treats the RECT as its
    // two corner points.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&field), 2);
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    // The tip watches the window's mouse messages by itself, so MainWindowProc has nothing to
    // relay.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window;
    // The window and this id together name the tool; UpdatePathTip must pass the same pair to
    // reach it.
    tool.uId = IdSourcePath;
    tool.rect = field;
    tool.lpszText = FileNamePath;
    SendMessageA(PathTip, TTM_ADDTOOLA, 0, (LPARAM)&tool);
    // Setting a width lets a long path wrap, here at half the screen, instead of running off it in
    // one line.
    SendMessageA(PathTip, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN) / 2);
}

// The order matters: settings are read first, the controls are filled and bound from the
// variables, and the interlocks are applied last. Effect panes come later, through posted
// messages.
void InitDialog(HWND window, const HostRecord *host) {
    MainHost = host;
    MainWindow = window;
    ButtonLook = host->ButtonLook;
    for (int id : kPushButtons) MakeOwnerDrawnButton(window, id);
    ShiftKeyTest = ShiftIsDown;
    char settingsPath[PathMaximum + 1];
    // Must precede the filling of the controls below, which take their first state from the
    // variables.
    if (SettingsFileKnown(settingsPath)) ReadSettings();
    if (!host->HostCallback) {
        ShowMessage(window, kInternalErrorText);
        // Ending the dialog destroys it, which runs the shut-down.
        EndDialog(window, 0);
        return;
    }
    // Shift held at start-up puts the document and the open folder back to the personal folder.
    // This follows ReadSettings so that nothing loaded there can replace it.
    if (ShiftIsDown()) {
        char documents[PathMaximum + 1];
        ShellFolder(CSIDL_PERSONAL, documents);
        // ShellFolder ends its result with a backslash, so the two parts join directly; with no
        // folder only the bare file name is left.
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s%s", documents, kUntitled);
        snprintf(OpenPath, sizeof OpenPath, "%s", documents);
    }
    HWND pathField = GetDlgItem(window, IdSourcePath);
    SetWindowTextA(pathField, FileNamePath);
    BindStateControl(pathField, StateTextField, FileNamePath);
    for (const BoundCheckBox &box : kCheckBoxes) {
        CheckDlgButton(window, box.id, *box.variable != 0 ? BST_CHECKED : BST_UNCHECKED);
        BindStateControl(GetDlgItem(window, box.id), StateCheckBox, box.variable);
    }
    RefillPaletteList(window);
    BindStateControl(GetDlgItem(window, IdBackgroundColour), StateColourButton, &LocalBackgroundColor);
    ApplyInterlocks(window);
    // Follows ApplyInterlocks because it depends on whether Build is enabled.
    FocusStartControl(window);
    // Posted, so the palette list and the supercompression note are brought in step once more when
    // the dialog handles messages.
    PostMessageA(window, WM_COMMAND, IdCustomPalette, 0);
    MakePathTip(window);
    int32_t size[2] = {0, 0};
    host->HostCallback(nullptr, FileDialogSize, 0, size);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A width of 2000 on a screen 1920 wide becomes 1920; the zeros from above pass through when
    // the host fills in nothing.
    FileDialogWidth = size[0] < screenWidth ? size[0] : screenWidth;
    FileDialogHeight = size[1] < screenHeight ? size[1] : screenHeight;
    StartLogo(window, IdLogo);
    SetWindowTextA(window, kCaption);
    UpdateEnabledStates(window);
    CentreOnScreen(window);
    // The queue keeps these two in order: 0 installs the panes, then 1 shows the selected one,
    // which has to exist by then.
    PostMessageA(window, PM_EFFECTPANES, 0, 0);
    PostMessageA(window, PM_EFFECTPANES, 1, 0);
}

// Tab order: down each column, the columns from left to right (the preview with the panes
// below it, the options and lists, the push buttons). The dialog manager skips disabled and
// hidden controls by itself.
struct TabPlace {
    HWND control;
    // Column is 0, 1 or 2 from the left; top and left are pixels in the parent's client area.
    int column, top, left;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM lParam) {
    std::vector<TabPlace> *places = reinterpret_cast<std::vector<TabPlace> *>(lParam);
    HWND window = GetParent(child);
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&rect), 2);
    // The RECT only carries two x positions through MapDialogRect, which scales dialog units by
    // the dialog's font. With a base width of 6 pixels, 300 becomes 450 and 458 becomes 687, so a
    // control at 500 lands in column 1.
    RECT columns = {OptionsColumnLeft, 0, ButtonsColumnLeft, 0};
    MapDialogRect(window, &columns);
    const int column = rect.left < columns.left ? 0 : rect.left < columns.right ? 1 : 2;
    places->push_back({child, column, rect.top, rect.left});
    return TRUE;
}

void OrderTabStops(HWND window) {
    std::vector<TabPlace> places;
    EnumChildWindows(window, CollectChild, (LPARAM)&places);
    // EnumChildWindows also visits children of children. Only direct children may stay, because
    // the loop below orders siblings.
    places.erase(std::remove_if(places.begin(), places.end(),
                                [window](const TabPlace &place) { return GetParent(place.control) != window; }),
                 places.end());
    // Stable, so controls at the same place keep the order in which they were enumerated.
    std::stable_sort(places.begin(), places.end(), [](const TabPlace &a, const TabPlace &b) {
        if (a.column != b.column) return a.column < b.column;
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // Tab order follows the z-order: the first control goes to the top and each next one directly
    // behind its predecessor.
    HWND previous = HWND_TOP;
    for (const TabPlace &place : places) {
        SetWindowPos(place.control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        previous = place.control;
    }
}

void InstallPanes(HWND window) {
    HWND list = GetDlgItem(window, IdEffectList);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    // Names are added in table order, and the list index is then used as the effect index by
    // EffectAt and ShowEffectPane. A sorted list would break that match.
    for (const EffectEntry *entry : EffectTable) {
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)entry->name);
        if (!InstallEffectPane(window, entry)) {
            ShowMessage(window, kInitFailedText);
            EndDialog(window, 0);
            return;
        }
    }
    // The comparison is unsigned, so a stored -1, read as 4294967295, also falls back to the
    // default.
    if (MainEffect >= (uint32_t)EffectCount) MainEffect = kDefaultEffect;
    SendMessageA(list, CB_SETCURSEL, (WPARAM)(int32_t)MainEffect, 0);
    BindStateControl(list, StateComboBox, &MainEffect);
    // Waits until all panes are installed, so that their controls take part in the ordering.
    OrderTabStops(window);
    // Posted during the first PM_EFFECTPANES, so it queues behind the second: the panes are
    // already showing when the source is reopened.
    if (FileNamePath[0] && FileExists(FileNamePath) && ReloadPreviousSession)
        PostMessageA(window, WM_COMMAND, IdReopenSource, 0);
}

// Unlike EffectSelectionChanged it does not stop when the selection equals MainEffect. That suits
// the first display and a document just read, where the variable may already match while the pane
// on screen does not.
void ShowSelectedPane(HWND window) {
    const int32_t selection = SelectedEffectIndex(window);
    ShowEffectPane(window, selection < 0 ? 0 : selection);
    ShowWindow(GetDlgItem(window, IdPreview), SW_SHOW);
    RepaintPreview(window);
}

// The list's selection changed, by mouse or keyboard: whichever notification comes first acts.
void EffectSelectionChanged(HWND window) {
    int32_t selection = SelectedEffectIndex(window);
    if (selection < 0) selection = 0;
    // A choice can raise both CBN_SELCHANGE and CBN_CLOSEUP; the second finds MainEffect already
    // equal and stops here.
    if ((uint32_t)selection == MainEffect) return;
    ShowEffectPane(window, selection);
    MainEffect = (uint32_t)selection;
    RepaintPreview(window);
}

// Controls that carry a state procedure keep their variables up to date.
void GenericCommand(HWND window, int id, int code) {
    // Notifications raised while the dialog is still being filled arrive before it is visible and
    // must not write to the variables.
    if (!IsWindowVisible(window)) return;
    HWND control = GetDlgItem(window, id);
    uint32_t *variable = static_cast<uint32_t *>(ControlVariable(control));
    // A control without a bound state matches no case and is ignored.
    switch (ControlStateKind(control)) {
    case StateCheckBox:
        if (variable) *variable = IsDlgButtonChecked(window, id) == BST_CHECKED ? 1 : 0;
        // Ids from 50 up also affect the preview. Check boxes wait for the timer, while lists and
        // scroll bars repaint at once.
        if (id >= 50) RestartPreviewTimer(window);
        break;
    case StateComboBox: {
        if (code != CBN_CLOSEUP && code != CBN_SELCHANGE) break;
        const LRESULT selection = SendMessageA(control, CB_GETCURSEL, 0, 0);
        // An unchanged selection ends here, so a close-up after a selection change costs no second
        // repaint.
        if (selection == CB_ERR || !variable || *variable == (uint32_t)selection) break;
        *variable = (uint32_t)selection;
        if (id >= 50) RepaintPreview(window);
        break;
    }
    case StateScroll: {
        const int32_t position = GetScrollPos(control, SB_CTL);
        if (variable) *variable = (uint32_t)position;
        SetValueDisplay(window, id, position);
        if (id >= 50) RepaintPreview(window);
        break;
    }
    case StateColourButton:
        if (code == BN_CLICKED) PickBackgroundColour(window, control);
        break;
    }
}

// A case that returns is complete; one that breaks goes on to GenericCommand, which stores the new
// state of a bound control.
void Command(HWND window, int id, int code) {
    switch (id) {
    case IdBuild:
        BuildFromWindow(window, BuildModeBuild);
        EndDialog(window, 1);
        return;
    case IdCancel:
        EndDialog(window, 0);
        return;
    case IdHelp:
        ShowHelpDocument(window, kHelpAnchor);
        return;
    case IdPaletteList:
        if (code == CBN_CLOSEUP || code == CBN_SELCHANGE) {
            PaletteSelectionChanged(window);
            UpdateSupercompressNote(window);
        }
        return;
    case IdCustomPalette:
        FollowCustomPalette(window);
        UpdateSupercompressNote(window);
        return;
    case IdAbout:
        ShowAboutBox(window);
        return;
    case IdTest:
        BuildFromWindow(window, BuildModeTest);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        return;
    case IdEffectList:
        if (code == CBN_CLOSEUP || code == CBN_SELCHANGE) EffectSelectionChanged(window);
        return;
    case IdSelect:
        SelectSource(window, true);
        return;
    case IdReopenSource:
        SelectSource(window, false);
        // Build may have become enabled by the reopened source, so the focus is chosen again.
        FocusStartControl(window);
        return;
    case IdLocalBackground:
        UpdateEnabledStates(window);
        break;
    case IdSupercompress:
    case IdTrueColour:
        UpdateSupercompressNote(window);
        break;
    }
    // Covers the document button and the three menu commands; a zero result lets the id go on to
    // GenericCommand.
    if (id >= IdOpenSave && id <= IdMenuSaveAs && DocumentDialogCommand(window, id)) return;
    GenericCommand(window, id, code);
}

// Runs on WM_DESTROY, also when InitDialog gave up early, so each step has to cope with things
// that were never created.
void Shutdown(HWND window) {
    if (SourceAnimation) GlobalFree(SourceAnimation);
    // Cleared because the library can stay loaded: the next use must not see the freed handle.
    SourceAnimation = nullptr;
    StopLogo(window, IdLogo);
    KillTimer(window, PreviewTimerId);
    if (PathTip) DestroyWindow(PathTip);
    PathTip = nullptr;
    char settingsPath[PathMaximum + 1];
    if (SettingsFileKnown(settingsPath)) WriteSettings();
    MainWindow = nullptr;
    MainHost = nullptr;
}

}  // namespace

// A shell folder with a trailing backslash, or "" when the shell has none.
void ShellFolder(int folderId, char *folder) {
    char path[MAX_PATH] = {};
    folder[0] = 0;
    if (FAILED(SHGetFolderPathA(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, path)) || !path[0]) return;
    const size_t length = strlen(path);
    // "D:\Docs" gains a backslash and "D:\" stays as it is. The index is in range because an empty
    // path has returned above. The caller's buffer must hold PathMaximum + 1 bytes.
    snprintf(folder, PathMaximum + 1, "%s%s", path, path[length - 1] == '\\' ? "" : "\\");
}

// Host flags go first because they can uncheck boxes that the later steps read. ReadWindowDocument
// calls this as well, since a document may have checked what the host does not offer.
void ApplyInterlocks(HWND window) {
    HonourHostFlags(window);
    FollowCustomPalette(window);
    UpdateEnabledStates(window);
}

void UpdatePathTip(void) {
    if (!PathTip || !MainWindow) return;
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = MainWindow;
    tool.uId = IdSourcePath;
    tool.lpszText = FileNamePath;
    SendMessageA(PathTip, TTM_UPDATETIPTEXTA, 0, (LPARAM)&tool);
}

int32_t DefaultEffectIndex(void) { return (int32_t)kDefaultEffect; }

int32_t SelectedEffectIndex(HWND window) {
    const LRESULT selection = SendDlgItemMessageA(window, IdEffectList, CB_GETCURSEL, 0, 0);
    return selection == CB_ERR ? -1 : (int32_t)selection;
}

// UpdateWindow paints before this returns instead of waiting for the queue, and FALSE skips
// erasing the background first.
void RepaintPreview(HWND window) {
    HWND preview = GetDlgItem(window, IdPreview);
    InvalidateRect(preview, nullptr, FALSE);
    UpdateWindow(preview);
}

// Each call starts the delay afresh, so a quick run of clicks leads to one repaint, UpdateDelay
// milliseconds after the last.
void RestartPreviewTimer(HWND window) {
    KillTimer(window, PreviewTimerId);
    SetTimer(window, PreviewTimerId, UpdateDelay, nullptr);
}

void PickBackgroundColour(HWND window, HWND button) {
    static const uint8_t kLevels8[8] = {0, 36, 72, 108, 144, 180, 216, 255};
    static const uint8_t kLevels4[4] = {0, 85, 170, 255};
    RgbPalette palette;
    // Splits the index into 3, 3 and 2 bits. For 100 the parts are 100 / 32 = 3, 25 % 8 = 1 and
    // 100 % 4 = 0, giving 108, 36, 0; 255 gives 255 three times.
    for (int i = 0; i < 256; i++) palette[i] = {kLevels8[i / 32], kLevels8[(i / 4) % 8], kLevels4[i % 4]};
    uint32_t *variable = static_cast<uint32_t *>(ControlVariable(button));
    ColourRequest request = {};
    request.recordSize = sizeof request;
    request.tag = RecordTag;
    request.palette = palette;
    request.twentyFour = 24;
    request.colour = variable ? *variable : 0;
    request.mainWindow = window;
    // Zero means no colour was picked: the variable and the button stay as they were.
    if (!MainHost->HostCallback(nullptr, PickColour, 0, &request)) return;
    if (variable) *variable = request.colour;
    InvalidateRect(button, nullptr, TRUE);
    if (GetDlgCtrlID(button) == IdBackgroundColour) RepaintPreview(window);
}

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The logo's timer is asked first; a tick that is not its own goes on to the preview case
    // below.
    if (message == WM_TIMER && LogoTick(window, IdLogo, wParam)) return TRUE;
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // lParam is null for a window's own scroll bars; only bound scroll controls are handled.
        if (lParam && ControlStateKind(reinterpret_cast<HWND>(lParam)) == StateScroll) {
            // The cast keeps a negative thumb position negative: 0xFFFE arrives as -2, not 65534.
            PaneScroll(window, reinterpret_cast<HWND>(lParam), LOWORD(wParam), (short)HIWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case PM_EFFECTPANES:
        if (wParam == 0)
            InstallPanes(window);
        else
            ShowSelectedPane(window);
        return TRUE;
    case WM_TIMER:
        if (wParam != PreviewTimerId) return FALSE;
        // Makes the timer one-shot; RestartPreviewTimer sets it again at the next change.
        KillTimer(window, PreviewTimerId);
        InvalidateRect(GetDlgItem(window, IdPreview), nullptr, FALSE);
        return TRUE;
    case WM_DESTROY:
        Shutdown(window);
        return TRUE;
    case WM_DRAWITEM:
        PaintMainWindowItem(window, reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_INITDIALOG:
        InitDialog(window, reinterpret_cast<const HostRecord *>(lParam));
        // FALSE tells the dialog manager to leave the focus where FocusStartControl put it.
        return FALSE;
    case WM_COMMAND:
        Command(window, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
    return FALSE;
}
