// Push buttons in the host's look: converted buttons paint themselves in one of three looks
// and show a pressed state; everything else stays the standard button's.
#include "plugin/buttons_win32.h"

#include <commctrl.h>

namespace {

// Takes over ordinary push buttons and paints them, while clicks and notifications stay with the
// standard procedure. MakeOwnerDrawnButton changes the button's type and installs
// OwnerDrawnButtonProc, which keeps a pressed bit in the window's user data. On WM_PAINT it
// gathers that bit and the enabled, focus and default states into a draw record; ButtonLook picks
// the painter that draws from it, and the keyboard cues go on top. Because the state is read
// afresh at each paint, a change of state needs no more than an invalidated window.
enum { PressedFlag = 1, FocusInset = 3 };

COLORREF Channels(double red, double green, double blue) {
    return RGB((int)red, (int)green, (int)blue);
}

// LineTo leaves out its end point: a line from x 0 to x 10 colours pixels 0 to 9. The callers'
// coordinates count on this. The old pen goes back first, because a pen still selected into a
// device context must not be deleted.
void SolidLine(HDC dc, COLORREF colour, int fromX, int fromY, int toX, int toY) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, fromX, fromY, nullptr);
    LineTo(dc, toX, toY);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Two joined lines a -> b -> c in one pen.
void Corner(HDC dc, HPEN pen, int ax, int ay, int bx, int by, int cx, int cy) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, ax, ay, nullptr);
    LineTo(dc, bx, by);
    LineTo(dc, cx, cy);
    SelectObject(dc, old);
}

void FillWith(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    const RECT rect = {left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

RECT Offset(RECT rect, int by) {
    OffsetRect(&rect, by, by);
    return rect;
}

void SetCorners(HDC dc, const RECT &r, COLORREF colour) {
    // The right and bottom of a rectangle lie just outside it, so the last pixel is one less.
    SetPixel(dc, r.left, r.top, colour);
    SetPixel(dc, r.right - 1, r.top, colour);
    SetPixel(dc, r.left, r.bottom - 1, colour);
    SetPixel(dc, r.right - 1, r.bottom - 1, colour);
}

// The button's window text, one line centred in the client rectangle less its bottom row.
void ButtonText(const DRAWITEMSTRUCT *item, int dx, int dy) {
    char text[256] = {};
    // A caption longer than 255 bytes is cut to fit, with its terminator.
    GetWindowTextA(item->hwndItem, text, sizeof text);
    RECT rect = item->rcItem;
    rect.bottom -= 1;
    OffsetRect(&rect, dx, dy);
    SetBkMode(item->hDC, TRANSPARENT);
    // The colour depends on the disabled bit of the record, so the painters need no disabled
    // variant of their own.
    SetTextColor(item->hDC, GetSysColor((item->itemState & ODS_DISABLED) ? COLOR_BTNSHADOW : COLOR_BTNTEXT));
    DrawTextA(item->hDC, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void ClipTo(HDC dc, HRGN region) {
    // SelectClipRgn works with a copy, so the region can be deleted at once. The caller gives up
    // its handle here and must not use it again.
    SelectClipRgn(dc, region);
    DeleteObject(region);
}

// Shadow band along the top and left of a pressed button (looks 1 and 3).
void PressedBand(HDC dc, const RECT &r) {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // The band is 2 pixels wide, matching the 2 pixels by which looks 1 and 3 shift their pressed
    // face right and down. The left strip starts below the top one.
    FillWith(dc, r.left, r.top, r.right, r.top + 2, shadow);
    FillWith(dc, r.left, r.top + 2, r.left + 2, r.bottom, shadow);
}

}  // namespace

void DrawGradientLines(HDC dc, const RECT *rect, COLORREF start, COLORREF end, int direction) {
    if (!rect || (direction != GradientVertical && direction != GradientHorizontal)) return;
    // The number of lines: the height for horizontal lines, the width for vertical ones. An empty
    // or inverted rectangle ends here, before the division by n.
    const int n = direction == GradientHorizontal ? rect->bottom - rect->top : rect->right - rect->left;
    if (n <= 0) return;
    double red = GetRValue(start), green = GetGValue(start), blue = GetBValue(start);
    // A channel going from 200 to 100 over 4 lines steps by -25 and gives 200, 175, 150 and 125;
    // the end value itself is not drawn. Keeping the running value in double stops the truncation
    // from adding up.
    const double redStep = (GetRValue(end) - red) / n, greenStep = (GetGValue(end) - green) / n,
                 blueStep = (GetBValue(end) - blue) / n;
    for (int i = 0; i < n; ++i) {
        const COLORREF colour = Channels(red, green, blue);
        if (direction == GradientHorizontal)
            SolidLine(dc, colour, rect->left, rect->top + i, rect->right, rect->top + i);
        else
            SolidLine(dc, colour, rect->left + i, rect->top, rect->left + i, rect->bottom);
        red += redStep;
        green += greenStep;
        blue += blueStep;
    }
}

void PaintSoftBevelButton(const DRAWITEMSTRUCT *item) {
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const int p = pressed ? 2 : 0;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Pressed, the edge strips move 2 pixels right and down; the clip keeps them from painting
    // outside the button.
    ClipTo(dc, CreateRectRgnIndirect(&r));
    FillWith(dc, r.left, r.top, r.right, r.bottom, face);
    // The band goes over the face fill and under the shifted strips, so this order matters.
    if (pressed) PressedBand(dc, r);
    // The bevel is four gradient strips around a flat face: 4 pixels high at top and bottom, 2
    // wide on the left and 3 on the right. The light edges fade into the face colour and the dark
    // edges fade out of it.
    const RECT top = Offset({r.left, r.top, r.right, r.top + 4}, p);
    const RECT bottom = Offset({r.left, r.bottom - 4, r.right, r.bottom}, p);
    const RECT left = Offset({r.left, r.top + 1, r.left + 2, r.bottom - 2}, p);
    const RECT right = Offset({r.right - 3, r.top + 2, r.right, r.bottom - 2}, p);
    DrawGradientLines(dc, &top, highlight, face, GradientHorizontal);
    DrawGradientLines(dc, &bottom, face, shadow, GradientHorizontal);
    DrawGradientLines(dc, &left, highlight, face, GradientVertical);
    DrawGradientLines(dc, &right, face, shadow, GradientVertical);
    SetCorners(dc, r, face);
    SetPixel(dc, r.right - 1, r.top + 2, face);
    ButtonText(item, p, p);
    SelectClipRgn(dc, nullptr);
}

void PaintGradientButton(const DRAWITEMSTRUCT *item) {
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Leaves a 2-pixel margin for the two bevel lines on each side.
    const RECT inner = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    // Pressed, the gradient and both bevels are reversed.
    HPEN lit = CreatePen(PS_SOLID, 1, pressed ? shadow : highlight);
    HPEN dark = CreatePen(PS_SOLID, 1, pressed ? highlight : shadow);
    DrawGradientLines(dc, &inner, pressed ? shadow : highlight, pressed ? highlight : shadow, GradientHorizontal);
    Corner(dc, lit, r.left, r.bottom - 2, r.left, r.top, r.right - 1, r.top);
    Corner(dc, lit, r.left + 1, r.bottom - 3, r.left + 1, r.top + 1, r.right - 2, r.top + 1);
    Corner(dc, dark, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
    Corner(dc, dark, r.right - 2, r.top + 2, r.right - 2, r.bottom - 2, r.left + 1, r.bottom - 2);
    DeleteObject(lit);
    DeleteObject(dark);
    // The outer bevel lines stop short of the top right and bottom left corners, since LineTo
    // omits its end point. All four corners get the face colour, which makes the button look
    // slightly rounded.
    SetCorners(dc, r, face);
    // In this look the pressed text moves down but not sideways.
    ButtonText(item, 0, pressed ? 2 : 0);
}

void PaintGlossButton(const DRAWITEMSTRUCT *item) {
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const int p = pressed ? 2 : 0;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   highlight = GetSysColor(COLOR_BTNHIGHLIGHT), darkShadow = GetSysColor(COLOR_3DDKSHADOW);
    // Maps each channel from 0..255 to 127..255, a lighter tint of the dark shadow: 0 becomes 127,
    // 105 becomes 52 + 127 = 179, and 255 stays 255.
    const COLORREF light = RGB(GetRValue(darkShadow) * 128 / 255 + 127, GetGValue(darkShadow) * 128 / 255 + 127,
                               GetBValue(darkShadow) * 128 / 255 + 127);
    // The upper part takes 55 percent of the height, rounded down: 12 rows of a 23-pixel button,
    // leaving 11 for the lower part.
    const int split = (r.bottom - r.top) * 55 / 100;
    // The four corner pixels stay as they were.
    HRGN clip = CreateRectRgnIndirect(&r);
    const POINT corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}};
    for (const POINT &corner : corners) {
        HRGN pixel = CreateRectRgn(corner.x, corner.y, corner.x + 1, corner.y + 1);
        // Cutting the corners out of the clip covers all the drawing below, including the face
        // fill and the shifted gradients.
        CombineRgn(clip, clip, pixel, RGN_DIFF);
        DeleteObject(pixel);
    }
    ClipTo(dc, clip);
    FillWith(dc, r.left, r.top, r.right, r.bottom, face);
    if (pressed) PressedBand(dc, r);
    const RECT upper = Offset({r.left, r.top, r.right, r.top + split}, p);
    const RECT lower = Offset({r.left, r.top + split, r.right, r.bottom}, p);
    DrawGradientLines(dc, &upper, highlight, shadow, GradientHorizontal);
    DrawGradientLines(dc, &lower, light, face, GradientHorizontal);
    // The outline ignores the pressed shift and is drawn after the gradients, so the frame stays
    // still while the face moves inside it.
    SolidLine(dc, shadow, r.left + 1, r.top, r.right - 1, r.top);
    SolidLine(dc, shadow, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
    SolidLine(dc, shadow, r.left, r.top + 1, r.left, r.bottom - 1);
    SolidLine(dc, shadow, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
    ButtonText(item, p, p);
    // Without this the corner pixels would also be missing from the default frame that
    // PaintKeyboardCues draws next on the same device context.
    SelectClipRgn(dc, nullptr);
}

// Asks the control itself, so it works for standard push buttons and for converted ones, which
// answer in OwnerDrawnButtonProc.
bool TakesReturn(HWND control) {
    return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

bool IsDialog(HWND window) { return GetClassLongPtrA(window, GCW_ATOM) == (ULONG_PTR)(ATOM)(INT_PTR)WC_DIALOG; }

// The button Return presses: the focused push button, else the dialog's default button. Only
// dialogs have one.
bool IsDefaultNow(HWND button) {
    HWND dialog = GetParent(button);
    if (!IsDialog(dialog)) return false;
    HWND focus = GetFocus();
    if (focus == button) return true;
    // Another push button with the focus takes Return itself, so the dialog's default button does
    // not count for now.
    if (focus && GetParent(focus) == dialog && TakesReturn(focus)) return false;
    const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    // DM_GETDEFID puts the control id in the low word and DC_HASDEFID in the high word; without
    // that mark the id means nothing.
    return HIWORD(defaultId) == DC_HASDEFID && LOWORD(defaultId) == GetDlgCtrlID(button);
}

// When the focus moves, the dialog's default button may gain or lose its frame although it is
// neither the old nor the new focus, so it has to be invalidated separately.
void RepaintDefaultButton(HWND button) {
    HWND dialog = GetParent(button);
    const LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(defaultId) == DC_HASDEFID)
        if (HWND defaultButton = GetDlgItem(dialog, LOWORD(defaultId))) InvalidateRect(defaultButton, nullptr, FALSE);
}

// What a keyboard user needs to see over any look: the frame of the button Return would
// press, and the focus rectangle.
void PaintKeyboardCues(const DRAWITEMSTRUCT *item) {
    if (item->itemState & ODS_DEFAULT) FrameRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (item->itemState & ODS_FOCUS) {
        RECT focus = item->rcItem;
        InflateRect(&focus, -FocusInset, -FocusInset);
        DrawFocusRect(item->hDC, &focus);
    }
}

LRESULT CALLBACK OwnerDrawnButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE:
        // Answered as a push button, so that the dialog manager sends Return to the focused one.
        return DLGC_BUTTON | (IsDefaultNow(button) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        // The dialog manager moves the default style around; the button keeps painting itself
        // and works out which one is the default when it paints.
        if (lParam) InvalidateRect(button, nullptr, FALSE);
        // Not passed on: the standard procedure would replace the BS_OWNERDRAW type with the style
        // sent here.
        return 0;
    case BM_SETSTATE: {
        // Space held down on the focused button shows it pressed, as the mouse does.
        const LONG_PTR flags = GetWindowLongPtrA(button, GWLP_USERDATA);
        // Changes the one bit and keeps the rest of the user data. The message then goes on to the
        // standard procedure, which keeps its own pressed state.
        SetWindowLongPtrA(button, GWLP_USERDATA, wParam ? flags | PressedFlag : flags & ~(LONG_PTR)PressedFlag);
        InvalidateRect(button, nullptr, FALSE);
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(button, nullptr, FALSE);
        RepaintDefaultButton(button);
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(button, &paint);
        // The record a parent would normally receive with WM_DRAWITEM is filled in here, so the
        // button can paint itself without the dialog's help.
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.CtlID = (UINT)GetDlgCtrlID(button);
        item.itemAction = ODA_DRAWENTIRE;
        // A disabled button gets no default frame, even when the dialog still names it as its
        // default.
        item.itemState = ((GetWindowLongPtrA(button, GWLP_USERDATA) & PressedFlag) ? ODS_SELECTED : 0) |
                         (IsWindowEnabled(button) ? 0 : ODS_DISABLED) | (GetFocus() == button ? ODS_FOCUS : 0) |
                         (IsWindowEnabled(button) && IsDefaultNow(button) ? ODS_DEFAULT : 0);
        item.hwndItem = button;
        item.hDC = dc;
        GetClientRect(button, &item.rcItem);
        // A new paint context starts with the system font, so the dialog's font is selected for
        // the caption. If the parent reports none, the context is left as it is and nothing needs
        // restoring.
        HFONT font = (HFONT)SendMessageA(GetParent(button), WM_GETFONT, 0, 0);
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        switch (ButtonLook) {
        case 2: PaintGradientButton(&item); break;
        case 3: PaintGlossButton(&item); break;
        default: PaintSoftBevelButton(&item); break;
        }
        PaintKeyboardCues(&item);
        if (oldFont) SelectObject(dc, oldFont);
        EndPaint(button, &paint);
        // Ends here because the window is already painted; passed on, an owner-drawn button would
        // ask its parent to draw it.
        return 0;
    }
    case WM_LBUTTONDOWN:
        // The flag affects painting alone; the capture and the click notification come from the
        // standard procedure, which gets the message next.
        SetWindowLongPtrA(button, GWLP_USERDATA, GetWindowLongPtrA(button, GWLP_USERDATA) | PressedFlag);
        InvalidateRect(button, nullptr, FALSE);
        break;
    case WM_LBUTTONUP:
        SetWindowLongPtrA(button, GWLP_USERDATA, GetWindowLongPtrA(button, GWLP_USERDATA) & ~(LONG_PTR)PressedFlag);
        InvalidateRect(button, nullptr, FALSE);
        break;
    case WM_ENABLE:
        // Whoever enables or disables the button need not remember to repaint it.
        InvalidateRect(button, nullptr, FALSE);
        break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

int MakeOwnerDrawnButton(HWND dialog, int controlId) {
    // Look 0 is tested at conversion and not at painting: a button already converted would be
    // painted in look 1 if ButtonLook became 0 later.
    if (ButtonLook == 0) return 0;
    HWND button = GetDlgItem(dialog, controlId);
    if (!button) return 0;
    // The type is a number in the low bits, not a set of flags: it is replaced, not or-ed.
    SetWindowLongPtrA(button, GWL_STYLE, (GetWindowLongPtrA(button, GWL_STYLE) & ~(LONG_PTR)BS_TYPEMASK) | BS_OWNERDRAW);
    // Subclassed in the system's chain, so that any earlier subclass (the file dialog's own)
    // still sees every message.
    return SetWindowSubclass(button, OwnerDrawnButtonProc, OwnerDrawnSubclassId, 0) ? 1 : 0;
}
