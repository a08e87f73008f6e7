// Push buttons in the three looks, checked on the pixels captured from the buttons' own
// device contexts: the gradient primitive, the gloss split, look 5 as look 1, pressed and
// disabled states, and look 0 leaving the system's buttons alone.
#include "plugin/buttons_win32.h"

#include <commctrl.h>

#include "effects/document.h"
#include "tests/windows/plugin_parts_support.h"

namespace {

int Clicks = 0;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) ++Clicks;
    return DefWindowProcA(window, message, wParam, lParam);
}

// A window of its own with push buttons 1 and 2, each 80 x 20 pixels.
class ButtonsTest : public PartsTest {
protected:
    HWND parent = nullptr;
    void SetUp() override {
        PartsTest::SetUp();
        parent = CreateTestWindow("VorticaButtonsTest", ParentProc, 300, 100);
        ASSERT_NE(parent, nullptr);
        for (int id = 1; id <= 2; ++id)
            AddChild(parent, "Button", "Go", BS_PUSHBUTTON, id, {10 + (id - 1) * 100, 10, 90 + (id - 1) * 100, 30});
        Clicks = 0;
    }
    void TearDown() override {
        DestroyWindow(parent);
        PartsTest::TearDown();
    }
    HWND Button(int id) { return GetDlgItem(parent, id); }
    Pixels Painted(int id) {
        InvalidateRect(Button(id), nullptr, TRUE);
        UpdateWindow(Button(id));
        return Capture(Button(id));
    }
};

COLORREF Row(const Pixels &pixels, int y) { return pixels.at(pixels.width / 2, y); }

}  // namespace

TEST_F(ButtonsTest, GradientLinesStepEveryChannelAndTruncate) {
    ASSERT_EQ(MakeOwnerDrawnButton(parent, 1), 1);
    HWND button = Button(1);
    Painted(1);
    const struct {
        int direction;
        RECT rect;
        int along;  // how the probe moves: 0 down the rows, 1 across the columns
    } cases[] = {
        {GradientHorizontal, {10, 4, 50, 8}, 0},
        {GradientVertical, {10, 2, 14, 18}, 1},
    };
    // White to black over a grey button, as the button's device context then holds it.
    auto drawn = [button](const RECT &rect, int direction) {
        HDC dc = GetDC(button);
        const RECT whole = {0, 0, 80, 20};
        FillRect(dc, &whole, (HBRUSH)GetStockObject(GRAY_BRUSH));
        DrawGradientLines(dc, &rect, RGB(255, 255, 255), RGB(0, 0, 0), direction);
        ReleaseDC(button, dc);
        return Capture(button);
    };
    for (const auto &c : cases) {
        const Pixels pixels = drawn(c.rect, c.direction);
        const int expected[] = {255, 191, 127, 63};
        for (int i = 0; i < 4; ++i) {
            const COLORREF got = c.along == 0 ? pixels.at(20, c.rect.top + i) : pixels.at(c.rect.left + i, 10);
            EXPECT_EQ(got, RGB(expected[i], expected[i], expected[i])) << "direction " << c.direction << " step " << i;
        }
        // Nothing beyond the rectangle: the lines stop before right and bottom.
        const COLORREF after = c.along == 0 ? pixels.at(20, c.rect.bottom) : pixels.at(c.rect.right, 10);
        EXPECT_EQ(after, pixels.at(70, 0)) << "direction " << c.direction;
    }
    // Other directions and empty rectangles draw nothing.
    const struct {
        int direction;
        RECT rect;
    } nothing[] = {{0, {10, 4, 50, 8}}, {3, {10, 4, 50, 8}}, {GradientHorizontal, {10, 8, 50, 8}},
                   {GradientVertical, {14, 2, 10, 18}}};
    for (const auto &c : nothing) {
        const Pixels pixels = drawn(c.rect, c.direction);
        int changed = 0;
        for (COLORREF colour : pixels.colours) changed += colour != pixels.at(0, 0);
        EXPECT_EQ(changed, 0) << "direction " << c.direction;
    }
}

TEST_F(ButtonsTest, GlossSplitsTwentyRowsAtEleven) {
    ButtonLook = 3;
    ASSERT_EQ(MakeOwnerDrawnButton(parent, 1), 1);
    const Pixels pixels = Painted(1);
    ASSERT_EQ(pixels.height, 20);
    // Light colour from the dark shadow (20, 30, 40): c * 128 / 255 + 127.
    const COLORREF light = RGB(20 * 128 / 255 + 127, 30 * 128 / 255 + 127, 40 * 128 / 255 + 127);
    EXPECT_EQ(Row(pixels, 0), TestShadow) << "frame";
    EXPECT_EQ(Row(pixels, 11), light) << "the lower gradient starts at row 11";
    EXPECT_NE(Row(pixels, 10), light) << "row 10 is still the upper gradient";
    EXPECT_EQ(Row(pixels, 19), TestShadow) << "frame";
    // The upper gradient runs from highlight towards shadow, the lower from light towards face.
    EXPECT_GT(GetRValue(Row(pixels, 1)), GetRValue(Row(pixels, 10)));
    EXPECT_LT(GetRValue(Row(pixels, 12)), GetRValue(Row(pixels, 18)));
    // The corner pixels are clipped out: they keep the parent's face.
    EXPECT_EQ(pixels.at(0, 0), TestFace);
}

TEST_F(ButtonsTest, LookFivePaintsAsLookOne) {
    const struct {
        uint32_t look;
        bool sameAsOne;
    } cases[] = {{5, true}, {1, true}, {2, false}, {3, false}};
    ButtonLook = 1;
    MakeOwnerDrawnButton(parent, 1);
    MakeOwnerDrawnButton(parent, 2);
    ButtonLook = 1;
    const Pixels one = Painted(1);
    for (const auto &c : cases) {
        ButtonLook = c.look;
        const Pixels other = Painted(2);
        EXPECT_EQ(other.colours == one.colours, c.sameAsOne) << "look " << c.look;
    }
}

TEST_F(ButtonsTest, PressedRepaintsAndStillClicks) {
    const struct {
        uint32_t look;
        int probeY;          // a row whose colour tells pressed from raised
        COLORREF pressed;    // what it shows while pressed
    } cases[] = {
        {1, 0, TestShadow},      // the shadow band at the top
        {3, 1, TestShadow},      // below the frame line, the band again
        {2, 2, TestShadow},      // the reversed gradient starts at the shadow
    };
    for (const auto &c : cases) {
        ButtonLook = c.look;
        MakeOwnerDrawnButton(parent, 1);
        const Pixels raised = Painted(1);
        EXPECT_NE(Row(raised, c.probeY), c.pressed) << "look " << c.look;
        SendMessageA(Button(1), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 10));
        EXPECT_EQ(GetWindowLongPtrA(Button(1), GWLP_USERDATA) & 1, 1);
        UpdateWindow(Button(1));
        const Pixels pressed = Capture(Button(1));
        EXPECT_EQ(Row(pressed, c.probeY), c.pressed) << "look " << c.look;
        SendMessageA(Button(1), WM_LBUTTONUP, 0, MAKELPARAM(40, 10));
        EXPECT_EQ(GetWindowLongPtrA(Button(1), GWLP_USERDATA) & 1, 0);
        // The click left the focus on the button; its focus rectangle is not what this compares.
        SetFocus(parent);
        UpdateWindow(Button(1));
        EXPECT_EQ(Capture(Button(1)).colours, raised.colours) << "look " << c.look;
    }
    EXPECT_EQ(Clicks, 3) << "every release over the button is a click";
}

TEST_F(ButtonsTest, DisabledTextTakesTheShadowColour) {
    const uint32_t looks[] = {1, 2, 3};
    for (uint32_t look : looks) {
        ButtonLook = look;
        MakeOwnerDrawnButton(parent, 1);
        EnableWindow(Button(1), TRUE);
        int textPixels = 0;
        for (COLORREF colour : Painted(1).colours) textPixels += colour == TestText;
        EXPECT_GT(textPixels, 0) << "look " << look;
        EnableWindow(Button(1), FALSE);
        textPixels = 0;
        for (COLORREF colour : Painted(1).colours) textPixels += colour == TestText;
        EXPECT_EQ(textPixels, 0) << "look " << look;
        // Enabling repaints the button by itself.
        EnableWindow(Button(1), TRUE);
        UpdateWindow(Button(1));
        textPixels = 0;
        for (COLORREF colour : Capture(Button(1)).colours) textPixels += colour == TestText;
        EXPECT_GT(textPixels, 0) << "look " << look << " after EnableWindow alone";
    }
}

TEST_F(ButtonsTest, LookZeroAndMissingControlsChangeNothing) {
    const LONG_PTR style = GetWindowLongPtrA(Button(1), GWL_STYLE);
    const LONG_PTR procedure = GetWindowLongPtrA(Button(1), GWLP_WNDPROC);
    ButtonLook = 0;
    EXPECT_EQ(MakeOwnerDrawnButton(parent, 1), 0);
    EXPECT_EQ(GetWindowLongPtrA(Button(1), GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongPtrA(Button(1), GWLP_WNDPROC), procedure);
    ButtonLook = 1;
    EXPECT_EQ(MakeOwnerDrawnButton(parent, 40), 0) << "no control 40";
    EXPECT_EQ(MakeOwnerDrawnButton(parent, 1), 1);
    EXPECT_EQ(GetWindowLongPtrA(Button(1), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
}

namespace {

// An earlier subclass, as the file dialog puts on its own buttons: counts what reaches it.
int EarlierSeen = 0;
enum : UINT { Probe = WM_APP + 7 };

LRESULT CALLBACK EarlierSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == Probe) ++EarlierSeen;
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

TEST_F(ButtonsTest, ConversionReplacesTheTypeAndKeepsEarlierSubclasses) {
    const struct {
        DWORD type;
        const char *name;
    } cases[] = {{BS_PUSHBUTTON, "push"}, {BS_DEFPUSHBUTTON, "default push"}, {BS_DEFSPLITBUTTON, "split"},
                 {BS_AUTO3STATE, "three-state"}};
    for (const auto &c : cases) {
        HWND button = AddChild(parent, "Button", "Go", c.type, 7, {10, 40, 90, 60});
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(SetWindowSubclass(button, EarlierSubclass, 1, 0));
        EarlierSeen = 0;
        EXPECT_EQ(MakeOwnerDrawnButton(parent, 7), 1) << c.name;
        EXPECT_EQ(GetWindowLongPtrA(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << c.name;
        SendMessageA(button, Probe, 0, 0);
        EXPECT_EQ(EarlierSeen, 1) << c.name << ": the earlier subclass was bypassed";
        // Painting and clicks still work through both.
        EXPECT_GT(Painted(7).width, 0) << c.name;
        RemoveWindowSubclass(button, EarlierSubclass, 1);
        DestroyWindow(button);
    }
}

TEST_F(ButtonsTest, StateProceduresKeepEarlierSubclassesAndAreFoundAgain) {
    const struct {
        const char *className;
        DWORD style;
        int kind;
    } cases[] = {{"Button", BS_AUTOCHECKBOX, StateCheckBox}, {"ScrollBar", SBS_HORZ, StateScroll},
                 {"ComboBox", CBS_DROPDOWNLIST, StateComboBox}, {"Button", BS_OWNERDRAW, StateColourButton},
                 {"Button", BS_OWNERDRAW, StateTextField}};
    for (const auto &c : cases) {
        HWND control = AddChild(parent, c.className, "", c.style, 8, {10, 40, 90, 60});
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(SetWindowSubclass(control, EarlierSubclass, 1, 0));
        EarlierSeen = 0;
        EXPECT_EQ(ControlStateKind(control), -1);
        uint32_t variable = 0;
        BindStateControl(control, c.kind, &variable);
        BindStateControl(control, c.kind, &variable);  // the palette list is bound again on each source
        EXPECT_EQ(ControlStateKind(control), c.kind);
        EXPECT_EQ(ControlVariable(control), &variable);
        SendMessageA(control, Probe, 0, 0);
        EXPECT_EQ(EarlierSeen, 1) << "kind " << c.kind << ": the earlier subclass was bypassed";
        RemoveWindowSubclass(control, EarlierSubclass, 1);
        DestroyWindow(control);
    }
}
