// Writes the dialog templates of the twenty effect panes from the effect declarations, so
// that a parameter declared once appears in its pane as in the settings and the documents:
//   make_pane_templates <file>  ->  one DIALOG 7400 + style per effect, rows stacked in the
//                                   part of the main window below the preview.
// Every pane row is one parameter, in control-id order unless the declaration gives their
// order (EffectEntry.paneRows): a scroll bar with its value display
// (id + 1) and its label (id + 2), a check box, or a drop-down list with its label (id + 1).
#include <cstdio>
#include <string>

#include "effects/effect_table.h"

namespace {

// Dialog units, in the main window's font: the pane area lies below the preview, left of the
// option boxes and lists.
enum {
    PaneWidth = 480, PaneHeight = 328, FirstRowTop = 186, RowPitch = 14,
    LabelLeft = 16, LabelWidth = 60, LabelHeight = 9,
    BarLeft = 80, BarWidth = 168, BarHeight = 9,
    DisplayLeft = 252, DisplayWidth = 32, DisplayHeight = 10,
    CheckBoxWidth = 168, CheckBoxHeight = 10, ListHeight = 100,
};

const char kScrollBarStyle[] = "0x50010000";   // child, visible, tab stop
const char kDisplayStyle[] = "0x50800000";     // child, visible, border
const char kLabelStyle[] = "0x50000002";       // child, visible, right-aligned
const char kCheckBoxStyle[] = "0x50010003";    // child, visible, tab stop, auto check box
const char kListStyle[] = "0x50210003";        // child, visible, vertical scroll, tab stop, drop-down list

std::string Quoted(const char *text) {
    std::string out = "\"";
    for (const char *p = text ? text : ""; *p; p++) out += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    return out + "\"";
}

void Control(FILE *file, const char *text, unsigned id, const char *className, const char *style, int x, int y,
             int width, int height) {
    std::fprintf(file, "    CONTROL %s, %u, \"%s\", %s, %d, %d, %d, %d\n", Quoted(text).c_str(), id, className, style, x,
                 y, width, height);
}

void WritePane(FILE *file, const EffectEntry *entry) {
    std::fprintf(file, "\n// %s\n%u DIALOG 0, 0, %d, %d\n", entry->name, 7400 + entry->styleNumber, PaneWidth,
                 PaneHeight);
    std::fprintf(file, "STYLE DS_SETFONT | WS_POPUP\nFONT 8, \"MS Sans Serif\"\nBEGIN\n");
    const EffectParam *rows[MaxEffectParams];
    EffectPaneRows(entry, rows);
    int top = FirstRowTop;
    for (int32_t row = 0; row < entry->paramCount; row++) {
        const EffectParam *param = rows[row];
        const unsigned id = param->controlId;
        switch (param->kind) {
        case ParamScrollBar:
            Control(file, param->templateText, id, "SCROLLBAR", kScrollBarStyle, BarLeft, top, BarWidth, BarHeight);
            Control(file, "", id + 1, "STATIC", kDisplayStyle, DisplayLeft, top, DisplayWidth, DisplayHeight);
            Control(file, param->label, id + 2, "STATIC", kLabelStyle, LabelLeft, top, LabelWidth, LabelHeight);
            break;
        case ParamCheckBox:
            Control(file, param->label, id, "BUTTON", kCheckBoxStyle, BarLeft, top, CheckBoxWidth, CheckBoxHeight);
            break;
        case ParamList:
            Control(file, "", id, "COMBOBOX", kListStyle, BarLeft, top - 2, BarWidth, ListHeight);
            Control(file, param->label, id + 1, "STATIC", kLabelStyle, LabelLeft, top, LabelWidth, LabelHeight);
            break;
        }
        top += RowPitch;
    }
    std::fprintf(file, "END\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    FILE *file = std::fopen(argv[1], "w");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(file, "// The effect panes, written at build time from the effect declarations. Do not edit.\n");
    for (const EffectEntry *entry : EffectTable) WritePane(file, entry);
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
