/* vxhost_window.h - the names of vxhost's own window, for the program and for scripts and
 * tests that work it with messages.
 *
 * Started without --press or --exit-after, vxhost opens a main window of class
 * kVxhostWindowClass. Its menu commands (WM_COMMAND with these ids) open an animation, run the
 * plug-in on it, save the plug-in's result and open a recent file; its child controls carry
 * the ids below. The source's and the result's frame counters read "Frame N of M" (empty
 * without frames). Its settings go to kVxhostSettingsFile in the plug-in's settings folder.
 */
#ifndef VORTICA_VXHOST_WINDOW_H
#define VORTICA_VXHOST_WINDOW_H

#define kVxhostWindowClass "VxhostMainWindow"
#define kVxhostSettingsFile "vxhost.ini"

enum VxhostCommand {
    VxhostOpen = 40001,
    VxhostRunPlugin = 40002,
    VxhostSaveResult = 40003,
    VxhostExit = 40004,
    VxhostRecentFirst = 40010, /* VxhostRecentFirst + n: the n-th recent file, 0 the latest */
    VxhostRecentCount = 6,
};

enum VxhostControl {
    VxhostPlayPause = 201,
    VxhostStep = 202,
    VxhostLoop = 203,
    VxhostSourceCounter = 204,
    VxhostResultCounter = 205,
    VxhostStatusLine = 206,
    VxhostProgressBar = 207,
};

#endif /* VORTICA_VXHOST_WINDOW_H */
