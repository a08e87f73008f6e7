// The playground page: builds the controls from the engine's effect declarations, keeps
// them in step with the engine's settings and shows what the worker makes.
"use strict";

const $ = (id) => document.getElementById(id);

// ---- The worker, one request at a time in order -------------------------------------------

const worker = new Worker("worker.js");
const waiting = new Map();
let nextRequest = 1;

function request(op, data = {}, transfer = []) {
  return new Promise((resolve, reject) => {
    const id = nextRequest++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, op, ...data }, transfer);
  });
}

worker.onmessage = (event) => {
  const message = event.data;
  if (message.type === "status") return showStatus(message.text);
  if (message.type === "progress") return showProgress(message.step, message.total);
  const entry = waiting.get(message.id);
  if (!entry) return;
  waiting.delete(message.id);
  if (message.ok) entry.resolve(message);
  else entry.reject(new Error(message.error));
};

worker.onerror = (event) => showMessage(`The engine stopped: ${event.message || "unknown error"}`);

// ---- State -----------------------------------------------------------------------------------

let effects = [];
let settings = {};
let source = { loaded: 0, palettes: [] };
let built = null;   // {count, delays, trueColour}
const stats = { previews: 0, lastPreviewMs: 0, lastEngineMs: 0, lastBuildMs: 0, builds: 0, lastDownloadMs: 0 };
window.vxStats = stats;

function showMessage(text) {
  const box = $("message");
  box.textContent = text;
  box.hidden = !text;
}

function showStatus(text) {
  $("status").textContent = text;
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

function setSetting(key, value) {
  settings[key] = value;
  return request("set", { key, value }).catch((error) => showMessage(error.message));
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
  const display = document.createElement("output");
  display.htmlFor = id;
  const show = () => { display.textContent = String(Number(input.value) + param.offset); };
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
  $("build").disabled = $("test").disabled = !source.loaded;
}

function renderOptions() {
  for (const box of document.querySelectorAll("input[data-setting]")) {
    box.checked = Number(settings[box.dataset.setting]) !== 0;
  }
  const palette = $("palette");
  palette.replaceChildren(...source.palettes.map((name, index) => new Option(name, String(index))));
  palette.selectedIndex = Number(settings.MainPalette) < source.palettes.length ? Number(settings.MainPalette) : -1;
  $("background-colour").value = colourToHex(Number(settings.LocalBackgroundColor));
  applyInterlocks();
}

function renderSource() {
  $("source-name").textContent = source.loaded ? source.name : "none";
  $("source-size").textContent = source.loaded ? `(${source.width} x ${source.height}, ${source.frames} frames)` : "";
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

function takeState(answer) {
  settings = answer.settings;
  source = answer.source;
  renderAll();
}

// ---- Files in and out ------------------------------------------------------------------------------

async function openAnimation(file) {
  try {
    const bytes = await file.arrayBuffer();
    takeState(await request("open", { name: file.name, bytes }, [bytes]));
    showMessage("");
    $("scrubber").value = 0;
    renderSource();
    requestPreview();
  } catch (error) {
    showMessage(`${file.name}: ${error.message}`);
  }
}

function baseName() {
  const name = source.name || "animation";
  return name.replace(/\.[^.]*$/, "") || "animation";
}

function saveFiles(files, nameFor) {
  for (const file of files) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([file.bytes], { type: "application/octet-stream" }));
    link.download = nameFor(file.name);
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }
}

async function download(kind) {
  try {
    const started = performance.now();
    const answer = await request("download", { kind });
    stats.lastDownloadMs = performance.now() - started;
    saveFiles(answer.files, (name) => `${baseName()}-vortica${name.slice("result".length)}`);
  } catch (error) {
    showMessage(error.message);
  }
}

async function openStateFile(op, file) {
  try {
    const bytes = await file.arrayBuffer();
    takeState(await request(op, { name: file.name, bytes }, [bytes]));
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
    saveFiles(answer.files, () => defaultName);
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

let playing = true;
let playTimer = 0;
let shownFrame = 0;

async function showResultFrame(index) {
  const image = await request("frame", { index });
  drawImage($("result"), image);
  shownFrame = index;
  $("result-frame").value = index;
  $("result-frame-value").textContent = String(index);
}

function schedulePlay() {
  clearTimeout(playTimer);
  if (!playing || !built || built.count < 2) return;
  const delay = Math.max(built.delays[shownFrame] || 0, 2) * 10;   // hundredths of a second
  playTimer = setTimeout(async () => {
    try {
      await showResultFrame((shownFrame + 1) % built.count);
      schedulePlay();
    } catch (error) {
      showMessage(error.message);
    }
  }, delay);
}

function setPlaying(on) {
  playing = on;
  $("play").textContent = on ? "Pause" : "Play";
  $("play").setAttribute("aria-pressed", String(on));
  schedulePlay();
}

async function build(test) {
  $("build").disabled = $("test").disabled = true;
  showMessage("");
  showStatus("Building");
  showProgress(0, 0);
  clearTimeout(playTimer);
  try {
    built = await request("build", { test });
    stats.builds++;
    stats.lastBuildMs = built.buildMs;
    showStatus(`Built ${built.count} frames in ${(built.buildMs / 1000).toFixed(2)} s${test ? " (test)" : ""}`);
    $("progress").max = 1;
    $("progress").value = 1;
    $("result-panel").hidden = false;
    $("result-frame").max = Math.max(0, built.count - 1);
    $("download-gif").disabled = built.trueColour;
    $("download-gif").title = built.trueColour ? "A .gif cannot hold true-colour frames" : "";
    $("result-info").textContent = built.trueColour
      ? "True-colour frames: download them as .png frames or .anm."
      : `${built.count} frames with one shared palette.`;
    await showResultFrame(0);
    $("result").dataset.builds = String(stats.builds);
    schedulePlay();
  } catch (error) {
    showStatus("Ready");
    $("progress").value = 0;
    showMessage(error.message);
  } finally {
    applyInterlocks();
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
    applyCaption(box.parentElement.querySelector("[data-caption]"), box.parentElement.querySelector("[data-caption]").dataset.caption, box);
    box.addEventListener("change", () => {
      setSetting(box.dataset.setting, box.checked ? 1 : 0);
      applyInterlocks();
      // Only the background choice changes what the effects draw.
      if (box.dataset.setting === "LocalBackgroundUse") requestPreview();
    });
  }
  $("palette").addEventListener("change", () => setSetting("MainPalette", $("palette").selectedIndex));
  $("background-colour").addEventListener("input", () => {
    setSetting("LocalBackgroundColor", hexToColour($("background-colour").value));
    requestPreview();
  });
  $("scrubber").addEventListener("input", () => {
    $("scrubber-value").textContent = $("scrubber").value;
    requestPreview();
  });
  $("open-file").addEventListener("change", (event) => {
    if (event.target.files[0]) openAnimation(event.target.files[0]);
    event.target.value = "";
  });
  $("open-sample").addEventListener("click", async () => {
    try {
      takeState(await request("sample"));
      showMessage("");
      requestPreview();
    } catch (error) {
      showMessage(error.message);
    }
  });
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
  $("play").addEventListener("click", () => setPlaying(!playing));
  $("result-frame").addEventListener("input", () => {
    setPlaying(false);
    showResultFrame(Number($("result-frame").value)).catch((error) => showMessage(error.message));
  });
  $("download-gif").addEventListener("click", () => download("gif"));
  $("download-png").addEventListener("click", () => download("png"));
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
}

async function start() {
  wire();
  try {
    const answer = await request("init");
    effects = answer.effects;
    $("effect").replaceChildren(...effects.map((effect) => new Option(effect.name, String(effect.index))));
    takeState(answer);
    document.body.dataset.ready = "1";
  } catch (error) {
    showMessage(`The engine could not be loaded: ${error.message}`);
  }
}

start();
