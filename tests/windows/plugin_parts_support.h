/* plugin_parts_support.h - what the tests of the plug-in's painted parts, About box and
 * document dialogs share. They link the window code itself and take the resources (templates,
 * logo strip) from VTXPLug1.dll beside the test program, loaded as a data file.
 *
 *   PartsTest           fixture: loads the resources into PluginModule, gives the system
 *                       colours distinct values (so that a colour found on screen tells which
 *                       colour was drawn; the usual ones come back after the test),
 *                       ButtonLook 1, and checks the live-block count.
 *   Capture             the pixels of a window's client area as its device context holds them
 *                       (COLORREF values, row by row from the top).
 *   RunModal            runs open (which shows a modal dialog) while a thread timer plays the
 *                       steps one after another inside the dialog's loop; a step returns true
 *                       when done. Returns false when the steps did not finish in time (every
 *                       dialog of the process is then cancelled).
 *   FindDialog          the visible top-level window of this process with that caption.
 *   CreateTestWindow    a visible top-level window of the class name (registered with the
 *                       procedure on first use, face-coloured) at (10, 10) of that size; and
 *   AddChild            a child control of it with an id.
 */
#ifndef VORTICA_PLUGIN_PARTS_SUPPORT_H
#define VORTICA_PLUGIN_PARTS_SUPPORT_H

#include "plugin/plugin_win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> colours;
    COLORREF at(int x, int y) const { return colours[(size_t)y * width + x]; }
};

Pixels Capture(HWND window);

class PartsTest : public LeakCheck {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    enum { ColourCount = 5 };
    static const INT kColourElements[ColourCount];
    COLORREF savedColours_[ColourCount] = {};
};

typedef std::function<bool()> ModalStep;
bool RunModal(const std::function<void()> &open, const std::vector<ModalStep> &steps, int timeLimitMs = 20000);
HWND FindDialog(const char *caption);
HWND CreateTestWindow(const char *className, WNDPROC procedure, int width, int height);
HWND AddChild(HWND parent, const char *className, const char *text, DWORD style, int id, RECT place);

/* The colours PartsTest gives the system. */
enum : COLORREF {
    TestFace = RGB(200, 190, 180),
    TestShadow = RGB(100, 90, 80),
    TestHighlight = RGB(250, 245, 240),
    TestDarkShadow = RGB(20, 30, 40),
    TestText = RGB(0, 0, 128),
};

#endif /* VORTICA_PLUGIN_PARTS_SUPPORT_H */
