// The animated logo (a frame of the strip per paint, stopped with its window) and the About
// box (title font, version line, converted buttons, Help, the web page's failure message).
#include "tests/windows/plugin_parts_support.h"

#include <commctrl.h>
#include <string.h>

#include "image/alpha_bitmap.h"
#include "image/dib.h"
#include "plugin/about_win32.h"

namespace {

// The control ends up two pixels wider and higher than a strip frame, 52 by 52, because a
// one-pixel border surrounds the picture.
enum { LogoControl = 17, StripFrameSize = 50 };

// A non-zero result from PaintLogo means the item was the logo's and has been handled; other draw
// items fall through to the default procedure.
LRESULT CALLBACK LogoParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM && PaintLogo(window, (const DRAWITEMSTRUCT *)lParam, LogoControl)) return TRUE;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The strip as the logo shows it: laid over the face colour.
HGLOBAL ExpectedStrip() {
    // The resource is read from the plug-in's module, not the test's executable. Its memory
    // belongs to the module and is not freed, but the composed strip is a separate global block
    // that the caller must free.
    HRSRC resource = FindResourceA(PluginModule, MAKEINTRESOURCEA(9001), MAKEINTRESOURCEA(10));
    if (!resource) return nullptr;
    const uint8_t *bytes = (const uint8_t *)LockResource(LoadResource(PluginModule, resource));
    return ComposeAlphaBitmap(bytes, SizeofResource(PluginModule, resource), GetSysColor(COLOR_BTNFACE));
}

// How many of the frame's pixels differ from what the control shows inside its one-pixel border.
int FrameDifferences(const Pixels &shown, const void *strip, int frame) {
    // Frames lie one below the other in the strip, so frame 2 covers rows 100 to 149. On the shown
    // side x and y are shifted by one to step over the border.
    int differ = 0;
    for (int y = 0; y < StripFrameSize; ++y)
        for (int x = 0; x < StripFrameSize; ++x)
            differ += shown.at(x + 1, y + 1) != (COLORREF)GetDibPixel(strip, x, frame * StripFrameSize + y);
    return differ;
}

class LogoTest : public PartsTest {
protected:
    HWND parent = nullptr;
    void SetUp() override {
        PartsTest::SetUp();
        parent = CreateTestWindow("VorticaLogoTest", LogoParentProc, 200, 200);
        // The rectangle gives left, top, right and bottom, so the control starts at 38 by 32, too
        // small for a frame. The size check after StartLogo therefore proves that it resizes the
        // control.
        AddChild(parent, "Button", "", BS_OWNERDRAW, LogoControl, {20, 20, 58, 52});
    }
    void TearDown() override {
        DestroyWindow(parent);
        PartsTest::TearDown();
    }
    // UpdateWindow delivers the paint before it returns, so one call moves the logo on by exactly
    // one frame and the capture shows that frame.
    Pixels PaintOnce() {
        HWND control = GetDlgItem(parent, LogoControl);
        InvalidateRect(control, nullptr, FALSE);
        UpdateWindow(control);
        return Capture(control);
    }
};

// A missing control yields an empty string, and text longer than 1023 characters is cut off.
std::string Text(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::string ShownHelp;
// Answers only the help request and keeps its text for the test; other host codes get 0.
intptr_t HelpHost(TaskRecord *, uint32_t code, int64_t, void *b) {
    if (code != ShowHelp) return 0;
    ShownHelp = static_cast<const char *>(b);
    return 1;
}

}  // namespace

TEST_F(LogoTest, EachPaintShowsTheNextFrameAndStartsOverAfterTheLast) {
    StartLogo(parent, LogoControl);
    HWND control = GetDlgItem(parent, LogoControl);
    RECT size;
    GetClientRect(control, &size);
    EXPECT_EQ(size.right, StripFrameSize + 2);
    EXPECT_EQ(size.bottom, StripFrameSize + 2);
    HGLOBAL strip = ExpectedStrip();
    ASSERT_NE(strip, nullptr);
    const void *expected = GlobalLock(strip);
    // Square frames in one column make height divided by width the number of frames.
    ASSERT_EQ(DibHeader(expected)->biHeight / DibHeader(expected)->biWidth, 36);
    // This first paint shows frame 0, so paint 1 in the loop shows frame 1, and paint 36 is back
    // at frame 0 because 36 % 36 is 0.
    EXPECT_NE(FrameDifferences(PaintOnce(), expected, 1), 0) << "frames 0 and 1 differ, or the test shows nothing";
    for (int paint = 1; paint <= 36; ++paint) {
        const Pixels shown = PaintOnce();
        EXPECT_EQ(FrameDifferences(shown, expected, paint % 36), 0) << "paint " << paint;
    }
    GlobalUnlock(strip);
    GlobalFree(strip);
    StopLogo(parent, LogoControl);
}

TEST_F(LogoTest, TicksBelongToItsTimerUntilItStops) {
    StartLogo(parent, LogoControl);
    HWND control = GetDlgItem(parent, LogoControl);
    // The control's user data is non-zero exactly while the logo runs. After StopLogo clears it,
    // LogoTick turns down even timer 99, which it accepted before.
    EXPECT_NE(GetWindowLongPtrA(control, GWLP_USERDATA), 0);
    EXPECT_EQ(LogoTick(parent, LogoControl, 99), 1);
    EXPECT_EQ(LogoTick(parent, LogoControl, 15), 0) << "the preview timer is not the logo's";
    StopLogo(parent, LogoControl);
    EXPECT_EQ(GetWindowLongPtrA(control, GWLP_USERDATA), 0);
    EXPECT_EQ(LogoTick(parent, LogoControl, 99), 0);
    EXPECT_FALSE(KillTimer(parent, 99)) << "the timer is gone already";
    // Painting without logo data still reports the item as painted, and draws nothing.
    DRAWITEMSTRUCT item = {ODT_BUTTON, LogoControl, 0, ODA_DRAWENTIRE, 0, control, GetDC(control), {0, 0, 52, 52}, 0};
    EXPECT_EQ(PaintLogo(parent, &item, LogoControl), 1);
    EXPECT_EQ(PaintLogo(parent, &item, 106), 0) << "another control's item";
    // The device context was taken in the item's initialiser and has to be given back for the same
    // control.
    ReleaseDC(control, item.hDC);
}

TEST_F(PartsTest, AboutBoxShowsTitleVersionAndTurningLogo) {
    const uint32_t looks[] = {1, 0};
    for (uint32_t look : looks) {
        ButtonLook = look;
        Pixels first, later;
        DWORD firstAt = 0;
        // ShowAboutBox blocks until the box closes, so the steps work on the box meanwhile. A step
        // returning false is not done yet and is tried again.
        const bool done = RunModal([] { ShowAboutBox(nullptr); },
            {[&] {
                 HWND box = FindDialog("About");
                 if (!box) return false;
                 EXPECT_EQ(Text(box, 101), "Vortica #1 Plugin");
                 // Searching backwards from position 0 can only match at the very start, so this
                 // checks the prefix and leaves the rest of the text open.
                 EXPECT_EQ(Text(box, 102).rfind("Version 16.0a (revision 1)\r\n\r\n", 0), 0u) << Text(box, 102);
                 LOGFONTA font = {};
                 GetObjectA((HFONT)SendDlgItemMessageA(box, 101, WM_GETFONT, 0, 0), sizeof font, &font);
                 EXPECT_STREQ(font.lfFaceName, "Times New Roman");
                 EXPECT_EQ(font.lfHeight, 28);
                 EXPECT_EQ(font.lfWeight, 700);
                 const int buttons[] = {1, 205, 9};
                 for (int id : buttons)
                     EXPECT_EQ((GetWindowLongPtrA(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW, look != 0)
                         << "button " << id << " look " << look;
                 first = Capture(GetDlgItem(box, 106));
                 firstAt = GetTickCount();
                 return true;
             },
             [&] {
                 HWND box = FindDialog("About");
                 // The timer has had time for several frames.
                 if (!box || GetTickCount() - firstAt < 400) return false;
                 // Nothing here asks for a repaint, so any difference from the first capture comes
                 // from the logo's own timer.
                 later = Capture(GetDlgItem(box, 106));
                 PostMessageA(box, WM_COMMAND, IDOK, 0);
                 return true;
             }});
        EXPECT_TRUE(done);
        EXPECT_FALSE(FindDialog("About")) << "Close ends the box";
        EXPECT_NE(first.colours, later.colours) << "the logo turns while the box is open";
    }
    // The leak check of the fixture: the logo's image and block went with the box.
}

TEST_F(PartsTest, AboutBoxHelpAndWebPageFailure) {
    // The record lives on this test's stack, so MainHost must be cleared before the test returns.
    HostRecord host = {};
    host.HostCallback = HelpHost;
    MainHost = &host;
    const char *savedAddress = AboutWebPageAddress;
    // A file that cannot be opened forces the failure path without starting a browser.
    AboutWebPageAddress = "Z:\\no such folder\\no such page.vortica-none";
    std::string message;
    const bool done = RunModal([] { ShowAboutBox(nullptr); },
        {[] {
             HWND box = FindDialog("About");
             if (!box) return false;
             // Both commands are posted, not sent: a sent 205 would return only after its message
             // box had closed, and the step that closes that box could never run. The queue keeps
             // the order, so 9 is handled first.
             PostMessageA(box, WM_COMMAND, 9, 0);
             PostMessageA(box, WM_COMMAND, 205, 0);
             return true;
         },
         [&] {
             HWND box = FindDialog("Message");
             if (!box) return false;
             message = Text(box, 101);
             PostMessageA(box, WM_COMMAND, IDOK, 0);
             return true;
         },
         [] {
             HWND box = FindDialog("About");
             // Waits until the message box is gone, so that IDOK reaches an About box that is no
             // longer held up by it.
             if (!box || FindDialog("Message")) return false;
             PostMessageA(box, WM_COMMAND, IDOK, 0);
             return true;
         }});
    AboutWebPageAddress = savedAddress;
    MainHost = nullptr;
    EXPECT_TRUE(done) << "the box stays open after the message";
    EXPECT_EQ(ShownHelp, "VTXPLug1.HTML#ABOUT");
    EXPECT_EQ(message, "There has been an error accessing your web browser.");
}

namespace {

// Whether the title control's font was still a font when the control itself was destroyed.
DWORD TitleFontTypeAtItsEnd = 0;

// A dialog receives WM_DESTROY before its children do. A font deleted in the dialog's own handler
// would thus already be invalid here, and GetObjectType would return 0 for the handle the title
// still holds.
LRESULT CALLBACK WatchTitleEnd(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_DESTROY) {
        TitleFontTypeAtItsEnd = GetObjectType((HGDIOBJ)SendMessageA(control, WM_GETFONT, 0, 0));
        // A subclass has to be removed before its window is gone; the message still goes on to the
        // control afterwards.
        RemoveWindowSubclass(control, WatchTitleEnd, 1);
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

TEST_F(PartsTest, AboutBoxTitleFontOutlivesTheTitle) {
    TitleFontTypeAtItsEnd = 0;
    const bool done = RunModal([] { ShowAboutBox(nullptr); }, {[] {
                                   HWND box = FindDialog("About");
                                   if (!box) return false;
                                   // Attached while the box is open and before the posted IDOK
                                   // closes it, so the title's destruction is sure to be seen.
                                   SetWindowSubclass(GetDlgItem(box, 101), WatchTitleEnd, 1, 0);
                                   PostMessageA(box, WM_COMMAND, IDOK, 0);
                                   return true;
                               }});
    EXPECT_TRUE(done);
    EXPECT_EQ(TitleFontTypeAtItsEnd, (DWORD)OBJ_FONT) << "the font was deleted while the title still used it";
}
