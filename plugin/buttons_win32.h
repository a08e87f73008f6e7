/* buttons_win32.h - push buttons painted in the host's look (ButtonLook of plugin_win32.h).
 *
 *   MakeOwnerDrawnButton (plugin_win32.h) converts a dialog's push button: its button type
 *                       becomes BS_OWNERDRAW and OwnerDrawnButtonProc subclasses it
 *                       (SetWindowSubclass, id OwnerDrawnSubclassId). Nothing happens with
 *                       look 0 or when the dialog has no such control.
 *   OwnerDrawnButtonProc paints the button with the look's painter on every paint message and
 *                       keeps the pressed flag (bit 0 of the user data) while the left mouse
 *                       button or Space holds it down; over the look it draws the focus
 *                       rectangle when it has the focus and, in a dialog, a one-pixel frame
 *                       when Return would press it (it has the focus, or no push button has
 *                       it and it is the dialog's default). It answers WM_GETDLGCODE as a push
 *                       button and keeps its own style when the dialog manager sets the
 *                       default style. Every other message also goes on down the subclass
 *                       chain (DefSubclassProc) to the button's own procedure, so clicks, focus
 *                       and notifications are the standard ones.
 *                       Enabling or disabling it repaints it.
 *   DrawGradientLines    one-pixel lines across rect from start to end colour: vertical lines
 *                       left to right (GradientVertical) or horizontal lines top to bottom
 *                       (GradientHorizontal); each channel steps by (end - start) / n in double
 *                       precision and is truncated. Any other direction draws nothing.
 *   PaintSoftBevelButton (look 1 and any other), PaintGradientButton (2), PaintGlossButton (3)
 *                       paint a whole button from a draw record whose item state holds
 *                       ODS_SELECTED when pressed and ODS_DISABLED when disabled. Colours come
 *                       from the system's scheme when painting.
 */
#ifndef VORTICA_BUTTONS_WIN32_H
#define VORTICA_BUTTONS_WIN32_H

#include "plugin/plugin_win32.h"

enum { GradientVertical = 1, GradientHorizontal = 2 };
enum : UINT_PTR { OwnerDrawnSubclassId = 1 };

LRESULT CALLBACK OwnerDrawnButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data);
void DrawGradientLines(HDC dc, const RECT *rect, COLORREF start, COLORREF end, int direction);
void PaintSoftBevelButton(const DRAWITEMSTRUCT *item);
void PaintGradientButton(const DRAWITEMSTRUCT *item);
void PaintGlossButton(const DRAWITEMSTRUCT *item);

#endif /* VORTICA_BUTTONS_WIN32_H */
