/* document.h - effect documents (".VX1"): the state-line format, the layout, the reader and
 * the writer, for the Windows adaptor and for hosts without windows alike.
 *
 * A state line is a control's six-letter tag, its id in decimal, "=" and its value. A
 * document is a heading naming the product and maker, ";Start of document", one state line
 * per stateful control, ";End of document". Lines end in "\r\n" (binary writes, so the bytes
 * are the same on every system); the reader takes "\n" alike.
 *
 * Nothing here shows a message: the document functions return a DocumentResult and
 * DocumentMessage gives the text the caller shows for it.
 *
 * Line format:
 *   WriteStateNumber   "%s%d=%d" for SCROLL, CHKBOX and CMBBOX.
 *   WriteStateColour   "CLRBTN%d=%lu".
 *   WriteStateText     "TXTFLD%d=%s", the text cut to StateTextMaximum characters.
 *   StateLineValue     what a control of that kind takes from a line: null when the first six
 *                      characters are not its tag (compared without case) or the line has no
 *                      "="; else the text after the first "=" and every "=" and space that
 *                      follows it. StateLineNumber reads such a value (ReadSignedDecimal of
 *                      settings/settings_file.h: a value that is no number reads 0).
 *   PrepareDocumentLine  one line of the body as the reader takes it: 0 for a comment (";")
 *                      or a line shorter than seven characters; else cuts the line at its first
 *                      line feed, then at its first carriage return, and returns the number
 *                      after the first six characters (a line to route only when above 0).
 *
 * Layout (the caller supplies the state lines):
 *   WriteDocumentWith  writes the heading, ";Start of document", then calls writeStates with
 *                      the open file, then ";End of document". The file is written beside path
 *                      and renamed over it at the end, so a failed write leaves the old file.
 *                      DocumentCreateFailed when the file cannot be created or written.
 *   ReadDocumentWith   opens path (DocumentOpenFailed), checks the first line names product
 *                      and maker (DocumentDamaged; an empty file passes), and hands every body
 *                      line that PrepareDocumentLine gives an id above 0 to apply, in order.
 *                      Lines are read DocumentLineMaximum characters at a time.
 *
 * Hosts without windows: the controls are the main window's 41 (TXTFLD, FileNamePath), 19,
 * 20, 15, 14, 10, 53 (CHKBOX: MainSupercompress, AddDescriptiveCommentBlock, MainDither,
 * CustomPalette, Truecolour, LocalBackgroundUse), 54 (CLRBTN, LocalBackgroundColor), 50 and 13
 * (CMBBOX: MainEffect over the effect table, MainPalette over 9 palettes, 10 when the source
 * animation has a global palette with entries), then every effect parameter control in table
 * order (each pane by id). Each holds what its bound variable gives (effects/effect_framework.h
 * EffectParamValue; a main-window box is checked by any nonzero variable, as the build and
 * EffectBackgroundColor take it).
 *   ApplyStateLine     applies a line to the control with that id when the line's tag is the
 *                      control's: a scroll bar's variable takes the number clamped to its range;
 *                      a check box's 1 for a nonzero number, else 0; a list's the number when it
 *                      names an item, else -1; the colour the number; the text field's at most
 *                      TextFieldVariableMaximum characters. 1 when a control took the line.
 *   WriteDocument, ReadDocument  the layout above with those controls.
 */
#ifndef VORTICA_DOCUMENT_H
#define VORTICA_DOCUMENT_H

#include <stdint.h>
#include <stdio.h>

enum DocumentResult { DocumentDone = 0, DocumentCreateFailed, DocumentOpenFailed, DocumentDamaged };

extern const char DocumentCreateFailedText[]; /* "There has been an error creating the requested file." */
extern const char DocumentOpenFailedText[];   /* "There has been an error opening the requested file." */
extern const char DocumentDamagedText[];      /* "This file has been damaged." */

/* The message for a result, or null for DocumentDone. */
const char *DocumentMessage(DocumentResult result);

extern const char DocumentProduct[]; /* "Vortica #1 Plugin" */
extern const char DocumentMaker[];   /* "Orvelle" */

enum StateKind { StateScroll, StateCheckBox, StateComboBox, StateColourButton, StateTextField, StateKindCount };
extern const char *const StateTags[StateKindCount]; /* "SCROLL", "CHKBOX", "CMBBOX", "CLRBTN", "TXTFLD" */

enum { DocumentLineMaximum = 8191, StateTextMaximum = 1023, TextFieldVariableMaximum = 259 };

void WriteStateNumber(FILE *file, StateKind kind, uint32_t id, int32_t value);
void WriteStateColour(FILE *file, uint32_t id, uint32_t colour);
void WriteStateText(FILE *file, uint32_t id, const char *text);
const char *StateLineValue(const char *line, StateKind kind);
int32_t StateLineNumber(const char *value);
int32_t PrepareDocumentLine(char *line);

typedef void (*WriteStatesFn)(void *context, FILE *file);
typedef void (*ApplyStateLineFn)(void *context, int32_t id, const char *line);
DocumentResult WriteDocumentWith(const char *path, WriteStatesFn writeStates, void *context);
DocumentResult ReadDocumentWith(const char *path, ApplyStateLineFn apply, void *context);

int32_t ApplyStateLine(int32_t id, const char *line);
/* The items of the palette list: 9, or 10 with "Match original" when SourceAnimation has a
 * global palette with entries. */
int32_t PaletteListCount(void);
DocumentResult WriteDocument(const char *path);
DocumentResult ReadDocument(const char *path);

#endif /* VORTICA_DOCUMENT_H */
