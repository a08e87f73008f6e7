// Every control the keyboard can reach shows that it has the focus, however the user put it
// there, in the real plug-in's window under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows/plugin_window_fixture.h"

namespace {

// A real click of the left button in the middle of the control's left part (a check box's
// box, a bar's left arrow), through the system's input queue.
Step ClickWithMouse(int id) {
    return Do([id](HWND window) {
        SetForegroundWindow(window);
        RECT rect;
        GetWindowRect(GetDlgItem(window, id), &rect);
        const int height = rect.bottom - rect.top;
        SetCursorPos(rect.left + height / 2, rect.top + height / 2);
        INPUT clicks[2] = {};
        clicks[0].type = clicks[1].type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, clicks, sizeof(INPUT));
    });
}

enum Reach { ByTab, ByArrow, ByMouse };

TEST_F(PluginWindow, EveryFocusableControlShowsTheFocusHoweverItCameThere) {
    struct Case {
        int effect, control, from;
        Reach reach;
        const char *what;
    } cases[] = {
        {14, 19, 20, ByArrow, "Supercompress, Up from Add comment"},
        {14, 19, 0, ByMouse, "Supercompress, clicked"},
        {14, 15, 20, ByTab, "Dither, Tab from Add comment"},
        {15, 160, 151, ByTab, "Ripple's Dissipate, Tab from Wavelength"},
        {15, 160, 0, ByMouse, "Ripple's Dissipate, clicked"},
        {15, 145, 142, ByTab, "Ripple's Center Y bar, Tab from Center X"},
        {15, 145, 0, ByMouse, "Ripple's Center Y bar, its arrow clicked"},
    };
    for (const Case &c : cases) {
        FreshUse();
        // Wine's caret on a focused bar blinks: the cue must be there at every look.
        std::vector<Pixels> focused;
        Pixels plain;
        std::vector<Step> steps = {WaitForPanes(), HostOffers(sample), Click(51), ChooseEffect(c.effect)};
        if (c.reach == ByMouse) {
            steps.push_back(ClickWithMouse(c.control));
        } else {
            steps.push_back(Focus(c.from));
            steps.push_back(Key(c.reach == ByTab ? VK_TAB : VK_UP));
        }
        for (int look = 0; look < 4; look++) {
            steps.push_back(Wait(170));
            steps.push_back(Check([&](HWND window) {
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.control) << c.what;
                // As the user sees it: no repaint first.
                focused.push_back(Capture(GetDlgItem(window, c.control)));
            }));
        }
        steps.push_back(Focus(51));
        steps.push_back(Wait(100));
        steps.push_back(Check([&](HWND window) { plain = PaintedItem(window, c.control); }));
        ScriptResult run = Run(steps);
        EXPECT_TRUE(run.completed) << c.what;
        ASSERT_EQ(focused.size(), 4u) << c.what;
        for (size_t look = 0; look < focused.size(); look++)
            EXPECT_FALSE(SamePixels(focused[look], plain)) << c.what << ": no focus cue at look " << look;
    }
}

}  // namespace
