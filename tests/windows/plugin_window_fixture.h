/* plugin_window_fixture.h - the fixture of the tests that drive the real plug-in's window.
 *
 * PluginWindow: one use of the plug-in in a freshly loaded library with a fresh profile, the
 * task recorder as the host (true colour and supercompression allowed) and a 64 x 48 sample
 * of 3 frames. Run adds Close to the steps; HostOffers makes the host hand out an animation
 * from then on (null: the user cancels).
 *
 * PaintedItem: a control of the window repainted at once and captured; SamePixels: two
 * captures alike, pixel for pixel.
 */
#ifndef VORTICA_PLUGIN_WINDOW_FIXTURE_H
#define VORTICA_PLUGIN_WINDOW_FIXTURE_H

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "apps/common/sample_animation.h"
#include "apps/common/task_recorder.h"
#include "tests/windows/plugin_parts_support.h"
#include "tests/windows/window_host.h"

class PluginWindow : public ::testing::Test {
protected:
    void SetUp() override {
        FreshUse();
        InitTaskRecorder(&recorder, nullptr);
        BindTaskRecorder(&recorder, &host, HostAllowsSupercompression | HostAllowsTrueColour);
        sample = CreateSampleAnimation(64, 48, 3);
        ASSERT_NE(sample, nullptr);
    }
    void TearDown() override {
        ResetTaskRecorder(&recorder);
        GlobalFree(sample);
    }
    // A freshly loaded library (every setting at its default) and no settings file.
    void FreshUse() {
        library.reset();
        WriteSettingsText("");
        library.reset(new PluginLibrary);
        ASSERT_TRUE(library->loaded());
    }
    ScriptResult Run(std::vector<Step> steps) {
        steps.push_back(Close());
        return RunScript(*library, host, steps);
    }
    // A step that makes the host hand out this animation from now on (null: the user cancels).
    Step HostOffers(HGLOBAL animation) {
        return [this, animation] {
            recorder.animation = animation;
            return true;
        };
    }

    std::unique_ptr<PluginLibrary> library;
    TaskRecorder recorder;
    HostRecord host = {};
    HGLOBAL sample = nullptr;
};

inline Pixels PaintedItem(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    return Capture(control);
}

inline bool SamePixels(const Pixels &a, const Pixels &b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

#endif /* VORTICA_PLUGIN_WINDOW_FIXTURE_H */
