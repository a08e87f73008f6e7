// The playground's worker: holds the WebAssembly engine and answers the page's requests, so
// that filtering never blocks the page. Every request is {id, op, ...}; every answer is
// {id, ok, warnings, ...} or {id, ok: false, error, warnings}; warnings are the lines the
// engine warned of meanwhile. While a build runs, {type: "status"} and
// {type: "progress"} messages report the host's StatusText and Progress calls.
// The page sends {op: "load", module} first: the engine compiled once, for every worker.
// The page runs this script from a blob that holds vortica.js before it; by itself it
// loads vortica.js from beside it.
"use strict";

if (typeof createVorticaModule === "undefined") importScripts("vortica.js");

const IO = "/io";
const OUT = "/io/out";   // what a download writes, under the names the user gets
let vx = null;   // the module, once loaded

function api(name, returns, args, values) {
  return vx.ccall(name, returns, args, values);
}

function lastError() {
  return api("vx_last_error", "string", [], []) || "Something went wrong.";
}

function takeWarnings() {
  return api("vx_take_warnings", "string", [], []).split("\n").filter(Boolean);
}

function json(name) {
  return JSON.parse(api(name, "string", [], []));
}

// The image buffer as a fresh RGBA array the page can own.
function takeImage() {
  const width = api("vx_image_width", "number", [], []);
  const height = api("vx_image_height", "number", [], []);
  const pointer = api("vx_image_rgba", "number", [], []);
  const rgba = vx.HEAPU8.slice(pointer, pointer + width * height * 4);
  return { width, height, rgba };
}

// The engine reads files by their extension; the user's own name is kept only as text.
function inputPath(name, fallback) {
  const match = /\.(gif|png|anm|vx1|ini)$/i.exec(name || "");
  return `${IO}/input.${match ? match[1].toLowerCase() : fallback}`;
}

function writeInput(name, bytes, fallback) {
  const path = inputPath(name, fallback);
  vx.FS.writeFile(path, new Uint8Array(bytes));
  return path;
}

function clearOutputs() {
  for (const entry of vx.FS.readdir(IO)) {
    if (entry.startsWith("saved")) vx.FS.unlink(`${IO}/${entry}`);
  }
}

function readOutputs(prefix) {
  return vx.FS.readdir(IO)
    .filter((entry) => entry.startsWith(prefix))
    .sort()
    .map((entry) => ({ name: entry, bytes: vx.FS.readFile(`${IO}/${entry}`) }));
}

function state() {
  return { settings: json("vx_settings_json"), source: json("vx_source_json") };
}

// Effect documents and settings files: read into the settings, or written from them.
function readStateFile(reader, name, bytes, fallback) {
  const path = writeInput(name, bytes, fallback);
  const done = reader === "vx_read_settings"
    ? api(reader, "number", ["string", "string"], [path, name])
    : api(reader, "number", ["string"], [path]);
  vx.FS.unlink(path);
  if (!done) throw new Error(lastError());
  return state();
}

function writeStateFile(writer, name) {
  clearOutputs();
  if (!api(writer, "number", ["string"], [`${IO}/${name}`])) throw new Error(lastError());
  return { files: readOutputs("saved") };
}

const operations = {
  init() {
    return { effects: json("vx_effects_json"), ...state() };
  },
  state() {
    return state();
  },
  open({ name, bytes }) {
    const path = writeInput(name, bytes, "gif");
    const done = api("vx_open", "number", ["string", "string"], [path, name]);
    vx.FS.unlink(path);
    if (!done) throw new Error(lastError());
    return state();
  },
  sample() {
    if (!api("vx_open_sample", "number", [], [])) throw new Error(lastError());
    return state();
  },
  set({ key, value }) {
    if (!api("vx_set_setting", "number", ["string", "string"], [key, String(value)])) throw new Error(lastError());
    return {};
  },
  ditherRounding({ rounding }) {
    if (!api("vx_set_dither_rounding", "number", ["number"], [rounding | 0])) throw new Error(lastError());
    return {};
  },
  preview({ frame }) {
    const started = performance.now();
    if (!api("vx_preview", "number", ["number"], [frame | 0])) throw new Error(lastError());
    const image = takeImage();
    image.engineMs = performance.now() - started;
    return image;
  },
  build({ test }) {
    const started = performance.now();
    if (!api("vx_build", "number", ["number"], [test ? 1 : 0])) throw new Error(lastError());
    const buildMs = performance.now() - started;
    const count = api("vx_result_count", "number", [], []);
    const delays = [];
    for (let i = 0; i < count; i++) delays.push(api("vx_result_delay", "number", ["number"], [i]));
    return { count, delays, trueColour: !!api("vx_result_true_colour", "number", [], []), buildMs };
  },
  frame({ index }) {
    if (!api("vx_result_frame", "number", ["number"], [index | 0])) throw new Error(lastError());
    return takeImage();
  },
  download({ kind, stem }) {
    for (const entry of vx.FS.readdir(OUT)) if (entry !== "." && entry !== "..") vx.FS.unlink(`${OUT}/${entry}`);
    const name = `${String(stem).replace(/[\/\\\0]/g, "_")}.${kind}`;
    if (!api("vx_write_result", "number", ["string"], [`${OUT}/${name}`])) throw new Error(lastError());
    return {
      files: vx.FS.readdir(OUT).filter((entry) => entry !== "." && entry !== "..").sort()
        .map((entry) => ({ name: entry, bytes: vx.FS.readFile(`${OUT}/${entry}`) })),
    };
  },
  readDocument({ name, bytes }) {
    return readStateFile("vx_read_document", name, bytes, "vx1");
  },
  writeDocument() {
    return writeStateFile("vx_write_document", "saved.vx1");
  },
  readSettings({ name, bytes }) {
    return readStateFile("vx_read_settings", name, bytes, "ini");
  },
  writeSettings() {
    return writeStateFile("vx_write_settings", "saved.ini");
  },
};

let ready = null;

// The engine from the module the page compiled (or, without one, from vortica.wasm).
function load(compiled) {
  const options = {
    onStatus: (text) => postMessage({ type: "status", text }),
    onProgress: (step, total) => postMessage({ type: "progress", step, total }),
  };
  if (compiled) {
    options.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled),
        (error) => postMessage({ type: "failed", error: `The engine could not start: ${error.message || error}` }));
      return {};
    };
  }
  return createVorticaModule(options).then((module) => {
    vx = module;
    vx.FS.mkdir(IO);
    vx.FS.mkdir(OUT);
  });
}

onmessage = async (event) => {
  const { id, op } = event.data;
  if (op === "load") {
    ready = load(event.data.module);
    return;
  }
  try {
    if (!ready) ready = load(null);
    await ready;
    if (!operations[op]) throw new Error(`unknown request ${op}`);
    const result = operations[op](event.data);
    const transfer = [];
    if (result.rgba) transfer.push(result.rgba.buffer);
    if (result.files) for (const file of result.files) transfer.push(file.bytes.buffer);
    postMessage({ id, ok: true, warnings: takeWarnings(), ...result }, transfer);
  } catch (error) {
    postMessage({ id, ok: false, error: String(error && error.message ? error.message : error), warnings: vx ? takeWarnings() : [] });
  }
};
