// The playground page: builds the controls from the engine's effect declarations, keeps
// them in step with the engine's settings and shows what the worker makes.
"use strict";

const $ = (id) => document.getElementById(id);

const engine = startEngine();
// What the engine warned of reaches the page with the answer.
const request = (op, data, transfer) => engine.request(op, data, transfer).then((answer) => {
  addWarnings(answer.warnings);
  return answer;
});

// ---- State -----------------------------------------------------------------------------------

let effects = [];
let settings = {};
let defaults = {};   // the engine's settings as it starts, for "Reset to defaults"
let source = { loaded: 0, palettes: [] };
let sourceFile = null;   // what the source was opened from: {name, bytes} or {sample: true}
let built = null;        // {count, delays, trueColour, sourceName}
let builder = null;      // the engine of the build running now
let resultEngine = null; // the engine holding the result shown
let resultSaved = true;  // nothing would be lost by leaving
// lastBuildMs: the engine's build alone; lastBuildShownMs: from Build to the result on screen.
const stats = { previews: 0, lastPreviewMs: 0, lastEngineMs: 0, lastBuildMs: 0, lastBuildShownMs: 0, builds: 0, lastDownloadMs: 0 };
window.vxStats = stats;

function plural(count, word) {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

function showMessage(text) {
  const box = $("message");
  box.textContent = text;
  box.hidden = !text;
}

function showStatus(text) {
  $("status").textContent = text;
}

// What a screen reader is told of a Build's outcome (the status under the bar changes often).
function announce(text) {
  $("announce").textContent = text;
}

// Warnings: what the engine could do only in part, one line each, until the next action.
function clearWarnings() {
  $("warnings").replaceChildren();
  $("warnings").hidden = true;
}

function addWarnings(lines) {
  if (!lines || !lines.length) return;
  const list = $("warnings");
  for (const line of lines) {
    const item = document.createElement("li");
    item.textContent = line;
    list.append(item);
  }
  list.hidden = false;
}

function showProgress(step, total) {
  const bar = $("progress");
  if (total > 0) {
    bar.max = total;
    bar.value = Math.min(step + 1, total);
  } else {
    bar.removeAttribute("value");   // between stages: busy, no measure
  }
}

// A caption with "&" before its access key, as the plug-in's controls are labelled.
function applyCaption(span, caption, input) {
  const at = caption.indexOf("&");
  span.textContent = caption.replace("&", "");
  if (at >= 0 && input) input.accessKey = caption[at + 1].toLowerCase();
}

// Every setting the page changes is counted, so that an answer the engine gave for a request
// sent before does not put back what the user changed meanwhile (the engine has it already).
let editCount = 0;
const editedAt = new Map();   // key -> editCount when the page last set it

function setSetting(key, value) {
  settings[key] = value;
  editedAt.set(key, ++editCount);
  rememberSettings();
  return request("set", { key, value }).catch((error) => showMessage(error.message));
}

// ---- Settings kept in the browser across visits, under the settings file's own keys ---------------

const storageKey = "vortica-settings";
// The source's name is the source's, not a choice to keep.
const notRemembered = new Set(["FileNamePath"]);

function rememberSettings() {
  const kept = {};
  for (const [key, value] of Object.entries(settings)) if (!notRemembered.has(key)) kept[key] = value;
  try {
    localStorage.setItem(storageKey, JSON.stringify(kept));
  } catch {
    // storage full or switched off: the page works without it
  }
}

// The dither's rounding is the page's own choice (no settings file or document holds it, and
// the plug-in always floors): kept here, handed to each build's engine, 0 floor by default.
const roundingKey = "vortica-dither-rounding";
const roundings = ["0", "1", "2"];   // floor, nearest, toward zero, as vx_set_dither_rounding numbers them
let ditherRounding = "0";

function setDitherRounding(value) {
  ditherRounding = roundings.includes(String(value)) ? String(value) : "0";
  $("dither-rounding").value = ditherRounding;
  try {
    localStorage.setItem(roundingKey, ditherRounding);
  } catch {
    // as the settings: the page works without storage
  }
}

function rememberedRounding() {
  try {
    return localStorage.getItem(roundingKey);
  } catch {
    return null;
  }
}

function rememberedSettings() {
  try {
    const kept = JSON.parse(localStorage.getItem(storageKey) || "null");
    return kept && typeof kept === "object" ? kept : null;
  } catch {
    return null;
  }
}

// Settings as the lines of a settings file, for the engine's own reader; only keys the
// engine knows, CustomPalette apart (it is no line of the file).
function settingsFileBytes(values) {
  const lines = ["[PlugIn]"];
  for (const [key, value] of Object.entries(values)) {
    if (key in defaults && key !== "CustomPalette" && !notRemembered.has(key)) {
      lines.push(`${key} = ${String(value).replace(/[\r\n]/g, " ")}`);
    }
  }
  return new TextEncoder().encode(lines.join("\r\n") + "\r\n");
}

// Puts values (a remembered set, or the defaults) into the engine and the page.
// All three asked at once: a control moved meanwhile is set after them.
async function applySettings(values) {
  const askedAt = editCount;
  const bytes = settingsFileBytes(values);
  const [, , answer] = await Promise.all([
    engine.request("readSettings", { name: "vtxplug1.ini", bytes: bytes.buffer }, [bytes.buffer]),
    engine.request("set", { key: "CustomPalette", value: Number(values.CustomPalette ?? defaults.CustomPalette) ? 1 : 0 }),
    engine.request("state"),
  ]);
  takeState(answer, askedAt);
}

async function resetSettings() {
  setDitherRounding("0");
  try {
    await applySettings(defaults);
    rememberSettings();
    showMessage("");
    requestPreview();
  } catch (error) {
    showMessage(error.message);
  }
}

// ---- Preview: one in flight, the latest wish next --------------------------------------------

let previewBusy = false;
let previewWanted = false;
let previewAskedAt = 0;

function drawImage(canvas, image) {
  canvas.width = image.width;
  canvas.height = image.height;
  const data = new ImageData(new Uint8ClampedArray(image.rgba.buffer), image.width, image.height);
  canvas.getContext("2d").putImageData(data, 0, 0);
}

function requestPreview() {
  if (!source.loaded) return;
  previewWanted = true;
  if (!previewAskedAt) previewAskedAt = performance.now();
  if (!previewBusy) runPreview();
}

async function runPreview() {
  previewBusy = true;
  $("preview").dataset.busy = "1";   // for whoever waits for the preview to settle
  while (previewWanted) {
    previewWanted = false;
    const askedAt = previewAskedAt;
    previewAskedAt = 0;
    try {
      const image = await request("preview", { frame: Number($("scrubber").value) });
      drawImage($("preview"), image);
      stats.previews++;
      stats.lastPreviewMs = performance.now() - askedAt;
      stats.lastEngineMs = image.engineMs;
      $("preview").dataset.previews = String(stats.previews);
      $("preview-timing").textContent = `Preview ${image.width} x ${image.height}: ${image.engineMs.toFixed(1)} ms`;
    } catch (error) {
      showMessage(error.message);
    }
  }
  previewBusy = false;
  delete $("preview").dataset.busy;
}

// ---- The effect pane, from the declarations ----------------------------------------------------

function currentEffect() {
  return effects[settings.MainEffect] || null;
}

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// A row with the parameter's label for the control of id param-ID.
function labelledRow(param) {
  const row = document.createElement("div");
  row.className = "param";
  const id = `param-${param.id}`;
  const label = document.createElement("label");
  label.htmlFor = id;
  label.textContent = param.label;
  row.append(label);
  return { row, id };
}

function scrollControl(param) {
  const { row, id } = labelledRow(param);
  const input = document.createElement("input");
  Object.assign(input, { type: "range", id, min: param.min, max: param.max, step: 1 });
  input.value = clamp(Number(settings[param.key]) | 0, param.min, param.max);
  const display = document.createElement("span");
  display.className = "value";
  display.setAttribute("aria-hidden", "true");   // the slider speaks it
  const show = () => {
    const shown = String(Number(input.value) + param.offset);
    display.textContent = shown;
    input.setAttribute("aria-valuetext", shown);
  };
  show();
  input.addEventListener("input", () => {
    show();
    setSetting(param.key, input.value);
    requestPreview();
  });
  // A page step is one eighth of the range's maximum, as the plug-in's scroll bars move.
  input.addEventListener("keydown", (event) => {
    if (event.key !== "PageUp" && event.key !== "PageDown") return;
    event.preventDefault();
    const step = Math.trunc(param.max / 8) * (event.key === "PageUp" ? 1 : -1);
    const next = clamp(Number(input.value) + step, Math.max(param.min, 0), param.max);
    if (next === Number(input.value)) return;
    input.value = next;
    input.dispatchEvent(new Event("input"));
  });
  row.append(input, display);
  return row;
}

function checkControl(param) {
  const row = document.createElement("label");
  row.className = "param check";
  const input = document.createElement("input");
  Object.assign(input, { type: "checkbox", id: `param-${param.id}`, checked: Number(settings[param.key]) === 1 });
  const caption = document.createElement("span");
  applyCaption(caption, param.label, input);
  input.addEventListener("change", () => {
    setSetting(param.key, input.checked ? 1 : 0);
    requestPreview();
  });
  row.append(input, " ", caption);
  return row;
}

function listControl(param) {
  const { row, id } = labelledRow(param);
  const select = document.createElement("select");
  select.id = id;
  param.items.forEach((item, index) => select.add(new Option(item, String(index))));
  select.selectedIndex = Number(settings[param.key]) < param.items.length ? Number(settings[param.key]) : -1;
  select.addEventListener("change", () => {
    setSetting(param.key, select.selectedIndex);
    requestPreview();
  });
  row.append(select);
  return row;
}

function renderPane() {
  const pane = $("pane");
  pane.replaceChildren();
  const effect = currentEffect();
  if (!effect) return;
  if (!effect.params.length) {
    const note = document.createElement("p");
    note.className = "small";
    note.textContent = `${effect.name} has no parameters.`;
    pane.append(note);
  }
  const make = { scroll: scrollControl, check: checkControl, list: listControl };
  // The engine lists the parameters in the order the plug-in's pane stacks its rows.
  for (const param of effect.params) pane.append(make[param.kind](param));
}

// ---- Colour options and their interlocks --------------------------------------------------------

function colourToHex(colour) {   // COLORREF 0x00BBGGRR
  const hex = (shift) => ((colour >>> shift) & 255).toString(16).padStart(2, "0");
  return `#${hex(0)}${hex(8)}${hex(16)}`;
}

function hexToColour(hex) {
  const value = parseInt(hex.slice(1), 16);
  return ((value >> 16) & 255) | (value & 0xff00) | ((value & 255) << 16);
}

function applyInterlocks() {
  $("palette").disabled = Number(settings.CustomPalette) !== 0;
  $("background-colour").disabled = Number(settings.LocalBackgroundUse) === 0;
  // The rounding matters only where a build dithers: Dither on, frames reduced to a palette.
  $("dither-rounding").disabled = Number(settings.MainDither) === 0 || Number(settings.Truecolour) !== 0;
  $("build").disabled = $("test").disabled = !source.loaded || !!builder;
  $("cancel").disabled = !builder;
  $("cancel").hidden = !builder;
}

function renderOptions() {
  for (const box of document.querySelectorAll("input[data-setting]")) {
    box.checked = Number(settings[box.dataset.setting]) !== 0;
  }
  const palette = $("palette");
  palette.replaceChildren(...source.palettes.map((name, index) => new Option(name, String(index))));
  palette.selectedIndex = Number(settings.MainPalette) < source.palettes.length ? Number(settings.MainPalette) : -1;
  $("background-colour").value = colourToHex(Number(settings.LocalBackgroundColor));
  $("dither-rounding").value = ditherRounding;
  applyInterlocks();
}

function renderSource() {
  $("source-name").textContent = source.loaded ? source.name : "none";
  $("source-size").textContent = source.loaded ? `(${source.width} x ${source.height}, ${plural(source.frames, "frame")})` : "";
  $("preview-empty").hidden = !!source.loaded;
  $("preview").hidden = !source.loaded;
  const scrubber = $("scrubber");
  scrubber.max = Math.max(0, source.frames - 1);
  scrubber.disabled = !source.loaded || source.frames < 2;
  if (Number(scrubber.value) > Number(scrubber.max)) scrubber.value = 0;
  $("scrubber-value").textContent = scrubber.value;
}

function renderAll() {
  $("effect").selectedIndex = Number(settings.MainEffect) < effects.length ? Number(settings.MainEffect) : -1;
  renderPane();
  renderOptions();
  renderSource();
}

// The engine's state as it answered a request the user made when editCount was askedAt:
// settings the page changed since keep the page's values, and the engine gets them again (a
// file still being read when they changed reached the engine after them).
function takeState(answer, askedAt) {
  const changed = {};
  for (const [key, at] of editedAt) if (at > askedAt && key in settings) changed[key] = settings[key];
  for (const [key, value] of Object.entries(changed)) {
    engine.request("set", { key, value }).catch((error) => showMessage(error.message));
  }
  settings = { ...answer.settings, ...changed };
  source = answer.source;
  const focused = document.activeElement && document.activeElement.id;
  renderAll();
  // A control remade under the keyboard keeps it.
  if (focused && document.activeElement !== $(focused) && $(focused)) $(focused).focus();
}

// ---- Files in and out ------------------------------------------------------------------------------

async function openAnimation(file) {
  const askedAt = editCount;
  try {
    const bytes = await file.arrayBuffer();
    const kept = bytes.slice(0);   // a copy for the engines that build
    clearWarnings();
    takeState(await request("open", { name: file.name, bytes }, [bytes]), askedAt);
    tookNewSource({ name: file.name, bytes: kept });
  } catch (error) {
    showMessage(`${file.name}: ${error.message}`);
  }
}

async function openSample() {
  try {
    const askedAt = editCount;
    clearWarnings();
    takeState(await request("sample"), askedAt);
    tookNewSource({ sample: true });
  } catch (error) {
    showMessage(error.message);
  }
}

// Whatever was made from the old source goes with it; the new one starts at frame 0.
function tookNewSource(file) {
  sourceFile = file;
  cancelBuild();
  forgetResult();
  showMessage("");
  showStatus("Ready");
  $("progress").max = 1;
  $("progress").value = 0;
  $("scrubber").value = 0;
  renderSource();
  requestPreview();
}

function saveFiles(files) {
  for (const file of files) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
    link.download = file.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }
}

// The result as one file: .gif, .zip of .png frames or .anm, named after its source.
async function download(kind) {
  if (!resultEngine || !built) return;
  try {
    const started = performance.now();
    const stem = `${built.sourceName.replace(/\.[^.]*$/, "") || "animation"}-vortica`;
    const answer = await resultEngine.request("download", { kind, stem });
    stats.lastDownloadMs = performance.now() - started;
    saveFiles(answer.files);
    resultSaved = true;
  } catch (error) {
    showMessage(error.message);
  }
}

async function openStateFile(op, file) {
  const askedAt = editCount;
  try {
    const bytes = await file.arrayBuffer();
    clearWarnings();
    takeState(await request(op, { name: file.name, bytes }, [bytes]), askedAt);
    rememberSettings();
    showMessage("");
    requestPreview();
  } catch (error) {
    showMessage(`${file.name}: ${error.message}`);
  }
  // An opened document becomes the current one (its name is what Save offers), read or not.
  if (op === "readDocument") setSetting("CurrentFileName", file.name);
}

async function saveStateFile(op, defaultName) {
  try {
    const answer = await request(op);
    saveFiles(answer.files.map((file) => ({ ...file, name: defaultName })));
  } catch (error) {
    showMessage(error.message);
  }
}

function documentName() {
  const current = String(settings.CurrentFileName || "");
  const name = current.split(/[\\/]/).pop();
  return name || "untitled.vx1";
}

// ---- Build and the result --------------------------------------------------------------------------

// Who asked for less motion gets the result paused; Play starts it.
let playing = !matchMedia("(prefers-reduced-motion: reduce)").matches;
let playTimer = 0;
let shownFrame = 0;

// stillWanted: whether the frame, once made, is still the one to show.
async function showResultFrame(index, stillWanted = () => true) {
  const image = await resultEngine.request("frame", { index });
  if (!stillWanted()) return;
  drawImage($("result"), image);
  shownFrame = index;
  $("result-frame").value = index;
  $("result-frame").setAttribute("aria-valuetext", String(index));
  $("result-frame-value").textContent = String(index);
}

function schedulePlay() {
  clearTimeout(playTimer);
  if (!playing || !built || built.count < 2) return;
  const delay = Math.max(built.delays[shownFrame] || 0, 2) * 10;   // hundredths of a second
  const shownBy = resultEngine;
  // A pause while the next frame is being made leaves the frame shown as it is.
  const stillPlaying = () => playing && resultEngine === shownBy;
  playTimer = setTimeout(async () => {
    try {
      await showResultFrame((shownFrame + 1) % built.count, stillPlaying);
      if (stillPlaying()) schedulePlay();
    } catch (error) {
      if (resultEngine === shownBy) showMessage(error.message);
    }
  }, delay);
}

function setPlaying(on) {
  playing = on;
  $("play").textContent = on ? "Pause" : "Play";
  schedulePlay();
}

function forgetResult() {
  clearTimeout(playTimer);
  if (resultEngine) resultEngine.stop("There is no result: it was made from another source.");
  resultEngine = null;
  built = null;
  resultSaved = true;
  $("result-panel").hidden = true;
}

const cancelledText = "The build was cancelled.";

function cancelBuild() {
  if (!builder) return;
  const job = builder;
  builder = null;
  job.stop(cancelledText);
  applyInterlocks();
}

// The source as the engines that build receive it.
function sourceRequest() {
  if (sourceFile.sample) return ["sample", {}, []];
  const bytes = sourceFile.bytes.slice(0);
  return ["open", { name: sourceFile.name, bytes }, [bytes]];
}

async function build(test) {
  if (builder || !sourceFile) return;
  const clickedAt = performance.now();
  const startedFrom = document.activeElement;
  const job = startEngine(
    (text) => { if (builder === job) showStatus(text); },
    (step, total) => { if (builder === job) showProgress(step, total); });
  builder = job;
  applyInterlocks();
  if (startedFrom === $("build") || startedFrom === $("test")) $("cancel").focus();
  showMessage("");
  clearWarnings();
  announce("");
  showStatus("Building…");
  showProgress(0, 0);
  const rounding = Number(ditherRounding);
  try {
    // The build takes the settings as they are now; controls moved meanwhile count next time.
    const saved = await request("writeSettings");
    const ini = saved.files[0].bytes;
    await job.request(...sourceRequest());
    await job.request("readSettings", { name: "vtxplug1.ini", bytes: ini.buffer }, [ini.buffer]);
    await job.request("set", { key: "CustomPalette", value: settings.CustomPalette });
    await job.request("ditherRounding", { rounding });
    const answer = await job.request("build", { test });
    if (builder !== job) throw new Error(cancelledText);
    addWarnings(answer.warnings);
    builder = null;
    clearTimeout(playTimer);
    if (resultEngine) resultEngine.stop("A newer result replaced this one.");
    resultEngine = job;
    built = { ...answer, sourceName: source.name || "animation" };
    resultSaved = false;
    stats.builds++;
    stats.lastBuildMs = built.buildMs;
    const outcome = `Built ${plural(built.count, "frame")} in ${(built.buildMs / 1000).toFixed(2)} s${test ? " (test)" : ""}`;
    showStatus(outcome);
    announce(outcome);
    $("progress").max = 1;
    $("progress").value = 1;
    $("result-panel").hidden = false;
    $("result-frame").max = Math.max(0, built.count - 1);
    $("download-gif").disabled = built.trueColour;
    $("download-gif").title = built.trueColour ? "A .gif cannot hold true-colour frames" : "";
    $("result-info").textContent = (built.trueColour
      ? "True-colour frames: download them as .png frames or .anm."
      : `${plural(built.count, "frame")} with one shared palette.`) + ` Made from ${built.sourceName}.`;
    await showResultFrame(0);
    stats.lastBuildShownMs = performance.now() - clickedAt;
    $("result").dataset.builds = String(stats.builds);
    schedulePlay();
  } catch (error) {
    if (resultEngine !== job) job.stop(cancelledText);
    if (builder === job) builder = null;
    $("progress").max = 1;
    $("progress").value = 0;
    if (error.message === cancelledText) {
      const outcome = built ? "Build cancelled: the result below is the previous one" : "Build cancelled";
      showStatus(outcome);
      announce(outcome);
    } else {
      showStatus("Ready");
      announce("Build failed");
      showMessage(error.message);
    }
  } finally {
    applyInterlocks();
    // The button that started it, not the page, has the keyboard again.
    const focused = document.activeElement;
    if ((focused === document.body || focused === $("cancel") || focused === null) &&
        (startedFrom === $("build") || startedFrom === $("test") || startedFrom === $("cancel"))) {
      (startedFrom === $("test") ? $("test") : $("build")).focus();
    }
  }
}

// ---- Wiring ----------------------------------------------------------------------------------------

function wire() {
  $("effect").addEventListener("change", () => {
    setSetting("MainEffect", $("effect").selectedIndex);
    renderPane();
    requestPreview();
  });
  for (const box of document.querySelectorAll("input[data-setting]")) {
    const caption = box.parentElement.querySelector("[data-caption]");
    applyCaption(caption, caption.dataset.caption, box);
    box.addEventListener("change", () => {
      setSetting(box.dataset.setting, box.checked ? 1 : 0);
      applyInterlocks();
      // Only the background choice changes what the effects draw.
      if (box.dataset.setting === "LocalBackgroundUse") requestPreview();
    });
  }
  $("palette").addEventListener("change", () => setSetting("MainPalette", $("palette").selectedIndex));
  $("dither-rounding").addEventListener("change", () => setDitherRounding($("dither-rounding").value));
  $("background-colour").addEventListener("input", () => {
    setSetting("LocalBackgroundColor", hexToColour($("background-colour").value));
    requestPreview();
  });
  $("scrubber").addEventListener("input", () => {
    $("scrubber-value").textContent = $("scrubber").value;
    $("scrubber").setAttribute("aria-valuetext", $("scrubber").value);
    requestPreview();
  });
  $("open-file").addEventListener("change", (event) => {
    if (event.target.files[0]) openAnimation(event.target.files[0]);
    event.target.value = "";
  });
  $("open-sample").addEventListener("click", openSample);
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file) return;
    if (/\.vx1$/i.test(file.name)) openStateFile("readDocument", file);
    else if (/\.ini$/i.test(file.name)) openStateFile("readSettings", file);
    else openAnimation(file);
  });
  $("build").addEventListener("click", () => build(false));
  $("test").addEventListener("click", () => build(true));
  $("cancel").addEventListener("click", cancelBuild);
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && builder) {
      event.preventDefault();
      cancelBuild();
    }
  });
  $("play").addEventListener("click", () => setPlaying(!playing));
  $("result-frame").addEventListener("input", () => {
    setPlaying(false);
    showResultFrame(Number($("result-frame").value)).catch((error) => showMessage(error.message));
  });
  $("download-gif").addEventListener("click", () => download("gif"));
  $("download-zip").addEventListener("click", () => download("zip"));
  $("download-anm").addEventListener("click", () => download("anm"));
  $("open-document").addEventListener("change", (event) => {
    if (event.target.files[0]) openStateFile("readDocument", event.target.files[0]);
    event.target.value = "";
  });
  $("save-document").addEventListener("click", () => saveStateFile("writeDocument", documentName()));
  $("open-settings").addEventListener("change", (event) => {
    if (event.target.files[0]) openStateFile("readSettings", event.target.files[0]);
    event.target.value = "";
  });
  $("save-settings").addEventListener("click", () => saveStateFile("writeSettings", "vtxplug1.ini"));
  $("reset-settings").addEventListener("click", resetSettings);
  // A result not yet downloaded would be lost with the page.
  window.addEventListener("beforeunload", (event) => {
    if (built && !resultSaved) {
      event.preventDefault();
      event.returnValue = "";
    }
  });
}

async function start() {
  wire();
  setDitherRounding(rememberedRounding() ?? "0");
  $("play").textContent = playing ? "Pause" : "Play";
  if ("serviceWorker" in navigator && !fromDisk) {
    navigator.serviceWorker.register(`sw.js?v=${encodeURIComponent(siteVersion)}`).catch(() => {
      // no offline copy: the page still works while the site can be reached
    });
  }
  try {
    const answer = await request("init");
    effects = answer.effects;
    defaults = answer.settings;
    $("effect").replaceChildren(...effects.map((effect) => new Option(effect.name, String(effect.index))));
    takeState(answer, editCount);
    const remembered = rememberedSettings();
    if (remembered) {
      await applySettings(remembered).catch(() => showMessage("The settings kept from your last visit could not be read: the defaults are used."));
    }
    document.body.dataset.ready = "1";
  } catch (error) {
    showMessage(fromDisk ? fromDiskText : `The engine could not be loaded: ${error.message}`);
  }
}

start();
