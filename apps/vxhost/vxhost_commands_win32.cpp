// What vxhost's window does: opens an animation, runs the plug-in on it, saves the result.
#include "apps/vxhost/vxhost_win32.h"

#include <commdlg.h>

#include <cstring>
#include <string>

#include "apps/common/task_output.h"
#include "formats/image_files.h"
#include "host/animation.h"
#include "image/dib.h"

namespace vxhost {

// Carries an animation from a file through the plug-in to a saved result, by way of two shared
// objects: win holds the open source and the clips on show, host holds the recorded result and
// what the plug-in is to be handed. Opening replaces the source and clears the result; a run lends
// the source to the plug-in and learns from a counter in host whether anything was built; saving
// picks a format that fits the frames. AskAndOpen and RunPluginFromWindow ask before an unsaved
// result is lost, but OpenAnimationFile does not, so that is up to its callers.
void Complain(const std::string &text) {
    MessageBoxA(host.window, text.c_str(), "vxhost", MB_OK | MB_ICONEXCLAMATION);
}

// No is the default button, so a stray Enter neither replaces a file nor discards a result.
bool AskYesNo(const std::string &question) {
    return MessageBoxA(host.window, question.c_str(), "vxhost", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::string FramesText(size_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

// Needs no question when no frames are recorded or win.resultSaved is set. ShowNewResult clears
// that flag, SaveResult and ClearResult set it.
bool MayDiscardResult() {
    if (host.result.frames.empty() || win.resultSaved) return true;
    return AskYesNo("The result is not saved. Discard it?");
}

// Empties the state first and refreshes the window after. resultSaved becomes true because an
// empty result leaves nothing to ask about.
void ClearResult() {
    ResetTaskRecorder(&host.result);
    FreeClip(&win.resultClip);
    win.resultSaved = true;
    ShowCounter(win.resultCounter, win.resultClip);
    ShowPlayState();
    RebuildFileMenu();
}

bool OpenAnimationFile(const std::string &chosen) {
    // Made absolute at once, since the path outlives this call as the source path, the recent
    // entry and the name handed to the plug-in.
    const std::string path = FullPath(chosen);
    AnimationFileInfo info;
    std::string error;
    HGLOBAL block = ReadAnimationFile(path, &info, &error);
    if (!block) {
        Complain("Cannot open " + path + ":\n" + error);
        ShowWindowStatus("Cannot open " + FileNameOf(path));
        return false;
    }
    FrameList frames = {nullptr, 0};
    Clip clip;
    bool ok = FrameListKeepingOpacity(block, &frames) != 0;
    for (int32_t i = 0; ok && i < frames.count; ++i) {
        FrameRecord record;
        ok = ReadFrameRecord(&frames, i, &record) != 0;
        if (!ok) break;
        clip.pictures.push_back(record.image);
        clip.playback.delays.push_back(record.chunkValue32);
        // With the handle cleared in the list, FreeFrameList below leaves this picture alone.
        // Without the write-back the clip would be left with a freed handle.
        record.image = nullptr;  // the clip's now
        WriteFrameRecord(&frames, i, &record);
    }
    FreeFrameList(&frames);
    // After a failure half way, FreeClip frees the pictures already taken, and the list has freed
    // the rest. win is untouched so far, so the animation opened earlier stays open.
    if (!ok || clip.pictures.empty()) {
        FreeClip(&clip);
        GlobalFree(block);
        Complain("Cannot show the frames of " + path + ": out of memory");
        return false;
    }
    if (win.source) GlobalFree(win.source);
    win.source = block;
    win.sourcePath = path;
    win.sourceLoopCount = info.loopCount;
    FreeClip(&win.sourceClip);
    // Copies the handles, not the pictures: win.sourceClip owns them from here, so the local clip
    // must not be freed.
    win.sourceClip = clip;
    StartClip(&win.sourceClip);
    // A result belongs to the animation it was built from.
    ClearResult();
    RememberRecent(path);
    ShowTitle();
    ShowCounter(win.sourceCounter, win.sourceClip);
    ShowPlayState();
    ShowWindowStatus("Opened " + FileNameOf(path) + " (" + FramesText(win.sourceClip.pictures.size()) + ")" +
                     (info.warning.empty() ? "" : ": " + info.warning));
    InvalidatePanes();
    return true;
}

namespace {

std::string AskForFile(bool save, const char *title, const char *filter, const char *defaultExtension,
                       const std::string &suggested, DWORD *filterIndex) {
    char chosen[MAX_PATH + 1] = {};
    // The buffer is zeroed and one char longer than strncpy may fill, so even a suggestion cut off
    // at MAX_PATH stays terminated.
    std::strncpy(chosen, suggested.c_str(), MAX_PATH);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = host.window;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = filterIndex ? *filterIndex : 1;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = defaultExtension;
    dialog.lpstrInitialDir = win.lastFolder.empty() ? nullptr : win.lastFolder.c_str();
    // A save asks about replacing itself: the files it replaces are not always the one named.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (save ? 0 : OFN_FILEMUSTEXIST);
    const BOOL ok = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    // A cancelled and a failed dialog look the same to the callers: an empty string.
    if (!ok) return std::string();
    // Hands back the file type the user picked, so that a second round of the dialog starts with
    // it.
    if (filterIndex) *filterIndex = dialog.nFilterIndex;
    return chosen;
}

}  // namespace

void AskAndOpen() {
    // Yes clears nothing yet. ClearResult runs once the new file has been read, so a cancelled
    // dialog or an unreadable file keeps the result.
    if (!MayDiscardResult()) return;
    const std::string path = AskForFile(false, "Open animation",
                                        "Animations (*.gif, *.png, *.anm)\0*.gif;*.png;*.anm\0All files\0*.*\0", nullptr,
                                        std::string(), nullptr);
    if (!path.empty()) OpenAnimationFile(path);
}

void RunPluginFromWindow() {
    if (!win.pluginProblem.empty()) {
        Complain(win.pluginProblem);
        return;
    }
    // The flag stays set until RunPlugin returns, so a request made meanwhile is dropped instead
    // of starting a second run inside the first.
    if (win.building) return;
    if (!win.source) {
        ShowWindowStatus("Open an animation first: the plug-in works on the one open here");
        return;
    }
    // The old result stays even after a yes: FinishTask replaces it only when a build completes.
    if (!MayDiscardResult()) return;
    win.building = true;
    host.handOutPending = win.source != nullptr;
    // Lent, not given: ServeOpenAnimation gives the plug-in a duplicate, so win.source still
    // belongs to the window.
    host.handOutAnimation = win.source;
    host.handOutPath = win.sourcePath;
    host.handOutLoopCount = win.sourceLoopCount;
    host.handOutStep = host.handOutPending;
    host.steps.clear();
    // Goes ahead of the ids from --press, which are copied in again for each run.
    if (host.handOutStep) host.steps.push_back(ReopenSourceCommand);
    host.steps.insert(host.steps.end(), host.options.presses.begin(), host.options.presses.end());
    host.resultsThisRun = 0;
    ShowWindowStatus("The plug-in's window is open");
    const int32_t ran = RunPlugin(win.plugin, host.window, &win.record);
    // Withdraws an offer the plug-in may not have taken up; the handle must not linger in host
    // once another file replaces the source.
    host.handOutPending = false;
    host.handOutAnimation = nullptr;
    ShowWindowProgress(0, 0);
    HideBuildStrip();
    win.building = false;
    win.buildStatus.clear();
    win.buildPercent = -1;
    ShowTitle();
    if (!ran) {
        ShowWindowStatus("The plug-in did not run");
        return;
    }
    // FinishTask counts completed tasks while RunPlugin is running, so this tells a build of this
    // run from a result left by an earlier one.
    if (host.resultsThisRun > 0) {
        const std::string built = "The plug-in built " + FramesText(win.resultClip.pictures.size());
        ShowWindowStatus(built);
        if (!host.options.quiet) Say("vxhost: %s\n", built);
    } else {
        ShowWindowStatus("The plug-in closed without a result");
    }
}

namespace {

// Any frame deeper than 8 bits: only PNG frames and .anm hold it (the task's bit count does
// not say so for every build).
bool ResultIsTrueColour() {
    // One deep frame decides for the whole result: 8-bit frames with a single 24-bit one among
    // them count as true colour. Frames without an image are passed over.
    for (const RecordedFrame &frame : host.result.frames) {
        const void *dib = frame.image ? GlobalLock(frame.image) : nullptr;
        if (!dib) continue;
        const bool deep = DibHeader(dib)->biBitCount > 8;
        // Unlocked before the early return, so that each lock is paired.
        GlobalUnlock(frame.image);
        if (deep) return true;
    }
    return false;
}

// The files a save to path would replace or remove: for PNG frames the ones it writes, and
// the numbered files of its pattern it does not write again that an earlier output of ours
// left (those of other programs stay).
std::vector<std::string> FilesReplaced(const std::string &path, size_t frames) {
    std::vector<std::string> names;
    if (AnimationFileKindOf(path) == FileKindPng) {
        names = PngFrameNames(path, frames);
        for (const std::string &stale : StalePngFrames(path, frames))
            if (IsOwnPngFile(stale)) names.push_back(stale);
    } else {
        names.push_back(path);
    }
    // Only names present on disk are asked about, so a save to a fresh name raises no question.
    std::vector<std::string> existing;
    for (const std::string &name : names)
        if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) existing.push_back(name);
    return existing;
}

bool MayReplace(const std::vector<std::string> &existing) {
    if (existing.empty()) return true;
    if (existing.size() == 1) return AskYesNo(FileNameOf(existing[0]) + " already exists. Replace it?");
    // Names just the first file; the dots stand for the others.
    return AskYesNo(FileNameOf(existing[0]) + " ... already exist. Replace them?");
}

std::string WrittenNames(const std::string &path, size_t frames) {
    if (AnimationFileKindOf(path) != FileKindPng) return FileNameOf(path);
    const std::vector<std::string> names = PngFrameNames(path, frames);
    return names.size() == 1 ? FileNameOf(names[0]) : FileNameOf(names.front()) + " ... " + FileNameOf(names.back());
}

std::string SuggestedResultName() {
    // The default name counts as no choice, so the suggestion then comes from the source instead.
    if (!host.options.output.empty() && host.options.output != kVxhostDefaultOutput) return FullPath(host.options.output);
    const std::string name = FileNameOf(win.sourcePath);
    const size_t dot = name.find_last_of('.');
    // "walk.gif" gives "walk-result". Without a dot, substr takes the whole name. The extension is
    // left to the dialog.
    return (name.empty() ? "vxhost" : name.substr(0, dot)) + "-result";
}

// The save dialog until the user names a file that may be written, or gives up ("").
std::string AskWhereToSave(bool trueColour) {
    // A GIF cannot hold true colour: it is offered only for a palette result.
    const char paletteFilter[] =
        "GIF animation (*.gif)\0*.gif\0PNG frames (*.png)\0*.png\0Animation object (*.anm)\0*.anm\0";
    const char trueColourFilter[] = "PNG frames (*.png)\0*.png\0Animation object (*.anm)\0*.anm\0";
    // Each array follows the order of its filter string, because the dialog's index picks from
    // both.
    const char *paletteExtensions[] = {"gif", "png", "anm"}, *trueColourExtensions[] = {"png", "anm"};
    const char **extensions = trueColour ? trueColourExtensions : paletteExtensions;
    // Filters count from 1: a palette result starts at 1, "gif", and a true-colour one at 2,
    // "anm", hence the index - 1 below.
    DWORD index = trueColour ? 2 : 1;
    std::string suggested = SuggestedResultName();
    for (;;) {
        const std::string path = AskForFile(true, "Save result as", trueColour ? trueColourFilter : paletteFilter,
                                            extensions[index - 1], suggested, &index);
        if (path.empty() || MayReplace(FilesReplaced(path, host.result.frames.size()))) return path;
        // After a no, the dialog comes back with the refused name filled in, ready to be changed.
        suggested = path;
    }
}

}  // namespace

void SaveResult() {
    if (host.result.frames.empty()) return;
    const bool trueColour = ResultIsTrueColour();
    const std::string path = AskWhereToSave(trueColour);
    if (path.empty()) return;
    const AnimationFileKind kind = AnimationFileKindOf(path);
    std::string problem = OutputKindProblem(kind, path);
    // The filter only offers types; a .gif name can still be typed for a true-colour result, so
    // the kind is checked again. The first problem found is the one reported.
    if (problem.empty() && kind == FileKindGif && trueColour)
        problem = "a .gif cannot hold the result's true-colour frames: save PNG frames or .anm, or build again with "
                  "True color unchecked";
    std::string error;
    if (problem.empty() && !WriteRecordedTask(&host.result, path, host.sourceLoopCount, &error)) problem = error;
    if (!problem.empty()) {
        Complain("Cannot save " + path + ":\n" + problem);
        ShowWindowStatus("Not saved");
        return;
    }
    // Set only after a successful write. After a failure MayDiscardResult goes on asking about the
    // result.
    win.resultSaved = true;
    win.lastFolder = FolderOf(path);
    const size_t frames = host.result.frames.size();
    ShowWindowStatus("Saved " + WrittenNames(path, frames) + " (" + FramesText(frames) + ")");
}

}  // namespace vxhost
