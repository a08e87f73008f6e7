// What vxhost's window does: opens an animation, runs the plug-in on it, saves the result.
#include "apps/vxhost/vxhost_win32.h"

#include <commdlg.h>

#include <cstring>
#include <string>

#include "apps/common/task_output.h"
#include "formats/image_files.h"
#include "host/animation.h"

namespace vxhost {

void Complain(const std::string &text) {
    MessageBoxA(host.window, text.c_str(), "vxhost", MB_OK | MB_ICONEXCLAMATION);
}

bool OpenAnimationFile(const std::string &chosen) {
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
        record.image = nullptr;  // the clip's now
        WriteFrameRecord(&frames, i, &record);
    }
    FreeFrameList(&frames);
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
    win.sourceClip = clip;
    StartClip(&win.sourceClip);
    RememberRecent(path);
    ShowTitle();
    ShowCounter(win.sourceCounter, win.sourceClip);
    ShowPlayState();
    ShowWindowStatus("Opened " + FileNameOf(path) + " (" + std::to_string(win.sourceClip.pictures.size()) +
                     " frames)" + (info.warning.empty() ? "" : ": " + info.warning));
    InvalidatePanes();
    return true;
}

namespace {

std::string AskForFile(bool save, const char *title, const char *filter, const char *defaultExtension,
                       const std::string &suggested, DWORD *filterIndex) {
    char chosen[MAX_PATH + 1] = {};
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
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL ok = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    if (!ok) return std::string();
    if (filterIndex) *filterIndex = dialog.nFilterIndex;
    return chosen;
}

}  // namespace

void AskAndOpen() {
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
    if (win.building) return;
    win.building = true;
    host.handOutPending = win.source != nullptr;
    host.handOutAnimation = win.source;
    host.handOutPath = win.sourcePath;
    host.handOutLoopCount = win.sourceLoopCount;
    host.autoSelect = host.handOutPending;
    host.steps.clear();
    if (host.autoSelect) host.steps.push_back(SelectButton);
    host.steps.insert(host.steps.end(), host.options.presses.begin(), host.options.presses.end());
    host.resultsThisRun = 0;
    ShowWindowStatus("The plug-in's window is open");
    const int32_t ran = RunPlugin(win.plugin, host.window, &win.record);
    host.handOutPending = false;
    host.handOutAnimation = nullptr;
    ShowWindowProgress(0, 0);
    win.building = false;
    if (!ran) {
        ShowWindowStatus("The plug-in did not run");
        return;
    }
    if (host.resultsThisRun > 0) {
        const std::string built = "The plug-in built " + std::to_string(win.resultClip.pictures.size()) + " frames";
        ShowWindowStatus(built);
        if (!host.options.quiet) Say("vxhost: %s\n", built);
    } else {
        ShowWindowStatus("The plug-in closed without a result");
    }
}

void SaveResult() {
    if (host.result.frames.empty()) return;
    const char filter[] = "GIF animation (*.gif)\0*.gif\0PNG frames (*.png)\0*.png\0Animation object (*.anm)\0*.anm\0";
    const char *extensions[] = {"gif", "png", "anm"};
    DWORD index = host.result.bits > 8 ? 3 : 1;  // a GIF cannot hold true colour
    std::string suggested;
    if (!host.options.output.empty() && host.options.output != kVxhostDefaultOutput) {
        suggested = FullPath(host.options.output);
    } else {
        const std::string name = FileNameOf(win.sourcePath);
        const size_t dot = name.find_last_of('.');
        suggested = (name.empty() ? "vxhost" : name.substr(0, dot)) + "-result";
    }
    const std::string path = AskForFile(true, "Save result as", filter, extensions[index - 1], suggested, &index);
    if (path.empty()) return;
    const AnimationFileKind kind = AnimationFileKindOf(path);
    std::string problem = OutputKindProblem(kind, path);
    if (problem.empty() && kind == FileKindGif && host.result.bits > 8)
        problem = "a .gif cannot hold the result's true-colour frames: save PNG frames or .anm, or build again with "
                  "True color unchecked";
    std::string error;
    if (problem.empty() && !WriteRecordedTask(&host.result, path, host.sourceLoopCount, &error)) problem = error;
    if (!problem.empty()) {
        Complain("Cannot save " + path + ":\n" + problem);
        ShowWindowStatus("Not saved");
        return;
    }
    win.lastFolder = FolderOf(path);
    ShowWindowStatus("Saved " + FileNameOf(path) + " (" + std::to_string(host.result.frames.size()) + " frames)");
}

}  // namespace vxhost
