// Effect documents: the line format and layout shared by every host, and the controls of a
// host without windows, which are the bound variables themselves.
#include "effects/document.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

const char DocumentCreateFailedText[] = "There has been an error creating the requested file.";
const char DocumentOpenFailedText[] = "There has been an error opening the requested file.";
const char DocumentDamagedText[] = "This file has been damaged.";
const char DocumentProduct[] = "Vortica #1 Plugin";
const char DocumentMaker[] = "Orvelle";
const char *const StateTags[StateKindCount] = {"SCROLL", "CHKBOX", "CMBBOX", "CLRBTN", "TXTFLD"};

enum { StateTagLength = 6 };

const char *DocumentMessage(DocumentResult result) {
    switch (result) {
    case DocumentCreateFailed: return DocumentCreateFailedText;
    case DocumentOpenFailed: return DocumentOpenFailedText;
    case DocumentDamaged: return DocumentDamagedText;
    case DocumentDone: break;
    }
    return nullptr;
}

void WriteStateNumber(FILE *file, StateKind kind, uint32_t id, int32_t value) {
    fprintf(file, "%s%d=%d%s", StateTags[kind], (int)id, (int)value, SettingsLineEnd);
}

void WriteStateColour(FILE *file, uint32_t id, uint32_t colour) {
    fprintf(file, "%s%d=%lu%s", StateTags[StateColourButton], (int)id, (unsigned long)colour, SettingsLineEnd);
}

void WriteStateText(FILE *file, uint32_t id, const char *text) {
    fprintf(file, "%s%d=%.*s%s", StateTags[StateTextField], (int)id, (int)StateTextMaximum, text, SettingsLineEnd);
}

const char *StateLineValue(const char *line, StateKind kind) {
    const char *tag = StateTags[kind];
    for (int i = 0; i < StateTagLength; i++)
        if (toupper((unsigned char)line[i]) != tag[i]) return nullptr;  // also stops at a short line's end
    const char *value = strchr(line, '=');
    if (!value) return nullptr;
    while (*value == '=' || *value == ' ') value++;
    return value;
}

int32_t StateLineNumber(const char *value) {
    return ReadSignedDecimal(value, nullptr);
}

int32_t PrepareDocumentLine(char *line) {
    if (line[0] == ';') return 0;
    line[strcspn(line, "\n")] = 0;
    line[strcspn(line, "\r")] = 0;
    if (strlen(line) <= StateTagLength) return 0;
    return ReadSignedDecimal(line + StateTagLength, nullptr);
}

DocumentResult WriteDocumentWith(const char *path, WriteStatesFn writeStates, void *context) {
    ReplacementFile replacement;
    FILE *file = OpenReplacement(&replacement, path);
    if (!file) return DocumentCreateFailed;
    fprintf(file, ";This is a document created by %s by %s - do not edit.%s", DocumentProduct, DocumentMaker,
            SettingsLineEnd);
    fprintf(file, ";Start of document%s", SettingsLineEnd);
    writeStates(context, file);
    fprintf(file, ";End of document%s", SettingsLineEnd);
    return FinishReplacement(&replacement) ? DocumentDone : DocumentCreateFailed;
}

DocumentResult ReadDocumentWith(const char *path, ApplyStateLineFn apply, void *context) {
    FILE *file = path && *path ? fopen(path, "rb") : nullptr;
    if (!file) return DocumentOpenFailed;
    std::vector<char> line(DocumentLineMaximum + 1);
    if (fgets(line.data(), (int)line.size(), file) &&
        !(strstr(line.data(), DocumentProduct) && strstr(line.data(), DocumentMaker))) {
        fclose(file);
        return DocumentDamaged;
    }
    while (fgets(line.data(), (int)line.size(), file)) {
        int32_t id = PrepareDocumentLine(line.data());
        if (id > 0) apply(context, id, line.data());
    }
    fclose(file);
    return DocumentDone;
}

// ---- Hosts without windows: each control is its bound variable. ----

namespace {

struct StateControl {
    uint32_t id;
    StateKind kind;
    uint32_t *number;            // every kind but the text field
    char *text;                  // the text field
    const EffectParam *param;    // pane controls: range, items
    int32_t (*itemCount)(void);  // main-window lists
};

int32_t EffectListCount(void) { return EffectCount; }

// In the order the main window's children are enumerated: its own controls, then the panes.
std::vector<StateControl> BuildControls() {
    std::vector<StateControl> controls = {
        {41, StateTextField, nullptr, FileNamePath, nullptr, nullptr},
        {19, StateCheckBox, &MainSupercompress, nullptr, nullptr, nullptr},
        {20, StateCheckBox, &AddDescriptiveCommentBlock, nullptr, nullptr, nullptr},
        {15, StateCheckBox, &MainDither, nullptr, nullptr, nullptr},
        {14, StateCheckBox, &CustomPalette, nullptr, nullptr, nullptr},
        {10, StateCheckBox, &Truecolour, nullptr, nullptr, nullptr},
        {53, StateCheckBox, &LocalBackgroundUse, nullptr, nullptr, nullptr},
        {54, StateColourButton, &LocalBackgroundColor, nullptr, nullptr, nullptr},
        {50, StateComboBox, &MainEffect, nullptr, nullptr, EffectListCount},
        {13, StateComboBox, &MainPalette, nullptr, nullptr, PaletteListCount},
    };
    static const StateKind kindOfParam[] = {StateScroll, StateCheckBox, StateComboBox};
    for (const EffectEntry *entry : EffectTable) {
        std::vector<const EffectParam *> params;
        for (int32_t i = 0; i < entry->paramCount; i++) params.push_back(&entry->params[i]);
        std::sort(params.begin(), params.end(),
                  [](const EffectParam *a, const EffectParam *b) { return a->controlId < b->controlId; });
        for (const EffectParam *param : params)
            controls.push_back({param->controlId, kindOfParam[param->kind], param->variable, nullptr, param, nullptr});
    }
    return controls;
}

const std::vector<StateControl> &Controls() {
    static const std::vector<StateControl> controls = BuildControls();
    return controls;
}

const StateControl *FindControl(int32_t id) {
    for (const StateControl &control : Controls())
        if ((int32_t)control.id == id) return &control;
    return nullptr;
}

int32_t ListCount(const StateControl &control) {
    return control.param ? CountListItems(control.param->templateText) : control.itemCount();
}

int32_t ListSelection(const StateControl &control, int32_t index) {
    return index >= 0 && index < ListCount(control) ? index : -1;
}

// The value the control shows for what its variable holds. A main-window box is checked from
// its variable as it stands, and a box takes any nonzero state as checked.
int32_t ControlValue(const StateControl &control) {
    if (control.param) return EffectParamValue(control.param, *control.number);
    if (control.kind == StateCheckBox) return *control.number != 0 ? 1 : 0;
    return ListSelection(control, (int32_t)*control.number);
}

void WriteControlStates(void *, FILE *file) {
    for (const StateControl &control : Controls()) {
        if (control.kind == StateTextField)
            WriteStateText(file, control.id, control.text);
        else if (control.kind == StateColourButton)
            WriteStateColour(file, control.id, *control.number);
        else
            WriteStateNumber(file, control.kind, control.id, ControlValue(control));
    }
}

void ApplyToControl(void *, int32_t id, const char *line) { ApplyStateLine(id, line); }

}  // namespace

// The palette list offers "Match original" when the source has a global palette with entries.
int32_t PaletteListCount(void) {
    enum { FixedPalettes = 9 };
    AnimationHeader header;
    return ReadAnimationHeader(SourceAnimation, &header) && header.paletteCount > 0 ? FixedPalettes + 1 : FixedPalettes;
}

int32_t ApplyStateLine(int32_t id, const char *line) {
    const StateControl *control = FindControl(id);
    const char *value = control ? StateLineValue(line, control->kind) : nullptr;
    if (!value) return 0;
    if (control->kind == StateTextField) {
        memset(control->text, 0, SettingTextSize);
        memcpy(control->text, value, std::min(strlen(value), (size_t)TextFieldVariableMaximum));
        return 1;
    }
    int32_t number = StateLineNumber(value);
    switch (control->kind) {
    case StateScroll: *control->number = (uint32_t)EffectParamValue(control->param, (uint32_t)number); break;
    case StateCheckBox: *control->number = number != 0 ? 1 : 0; break;
    case StateComboBox: *control->number = (uint32_t)ListSelection(*control, number); break;
    case StateColourButton: *control->number = (uint32_t)number; break;
    default: break;
    }
    return 1;
}

DocumentResult WriteDocument(const char *path) {
    return WriteDocumentWith(path, WriteControlStates, nullptr);
}

DocumentResult ReadDocument(const char *path) {
    return ReadDocumentWith(path, ApplyToControl, nullptr);
}
