// The playground's engines: the WebAssembly engine fetched and compiled once, and workers
// that each hold an instance of it and answer requests in order (app.js uses them).
"use strict";

// ---- Engines: each a worker holding the WebAssembly engine, answering in order ------------------
//
// One engine holds the source and the settings and makes the previews. Each Build runs in an
// engine of its own, so the preview keeps following the controls and Cancel can simply end
// that worker; the engine of the last finished build keeps its result for playing and
// downloading until a newer build finishes or another source is opened. The engine's files
// are fetched and compiled once: every worker starts from a blob and the compiled module, so
// a Build reaches no network and works offline once the page is loaded.

const fromDisk = location.protocol === "file:";
const fromDiskText = "Opened from a file, this page cannot start its engine: browsers do not let a page " +
  "from disk run it. Serve the site folder and open the address the server prints, for example " +
  "in the folder that holds serve.mjs and the site: node serve.mjs site 8080, then open http://127.0.0.1:8080/";
const siteVersion = document.querySelector("meta[name='vortica-version']")?.content || "";

// An engine file under the release's version, so a server may keep it for long.
async function fetchSiteFile(name) {
  let response;
  try {
    response = await fetch(`${name}?v=${encodeURIComponent(siteVersion)}`);
  } catch {
    throw new Error(`${name} could not be fetched: the page cannot reach its site. Check the connection, then reload the page.`);
  }
  if (!response.ok) {
    throw new Error(`${name} is missing from the site (the server answered ${response.status}): the site folder must hold it beside index.html.`);
  }
  return response;
}

const wasmMagic = [0x00, 0x61, 0x73, 0x6d];

async function loadEngineParts() {
  if (fromDisk) throw new Error(fromDiskText);
  const [engineScript, workerScript, binary] = await Promise.all([
    fetchSiteFile("vortica.js").then((response) => response.text()),
    fetchSiteFile("worker.js").then((response) => response.text()),
    fetchSiteFile("vortica.wasm").then((response) => response.arrayBuffer()),
  ]);
  const head = new Uint8Array(binary.slice(0, 4));
  if (head.length < 4 || wasmMagic.some((byte, i) => head[i] !== byte)) {
    throw new Error("vortica.wasm in the site folder is not the engine (it is no WebAssembly file): copy the built site again.");
  }
  const module = await WebAssembly.compile(binary);
  const workerUrl = URL.createObjectURL(new Blob([engineScript, "\n", workerScript], { type: "text/javascript" }));
  return { module, workerUrl };
}

const engineParts = loadEngineParts();
engineParts.catch(() => {});   // each request reports it

function startEngine(onStatus = null, onProgress = null) {
  const waiting = new Map();
  let nextRequest = 1;
  let stopped = "";
  let worker = null;
  const fail = (reason) => {
    showMessage(reason);
    engine.stop(reason);
  };
  const started = engineParts.then((parts) => {
    if (stopped) return;
    worker = new Worker(parts.workerUrl);
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === "status") return onStatus && onStatus(message.text);
      if (message.type === "progress") return onProgress && onProgress(message.step, message.total);
      if (message.type === "failed") return fail(message.error);
      const entry = waiting.get(message.id);
      if (!entry) return;
      waiting.delete(message.id);
      if (message.ok) entry.resolve(message);
      else entry.reject(new Error(message.error));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      fail(`The engine stopped: ${event.message || "unknown error"}`);
    };
    worker.postMessage({ op: "load", module: parts.module });
  });
  const engine = {
    request(op, data = {}, transfer = []) {
      if (stopped) return Promise.reject(new Error(stopped));
      return new Promise((resolve, reject) => {
        const id = nextRequest++;
        waiting.set(id, { resolve, reject });
        started.then(() => {
          if (worker && waiting.has(id)) worker.postMessage({ id, op, ...data }, transfer);
        }, (error) => {
          waiting.delete(id);
          reject(error);
        });
      });
    },
    // Ends the worker at once; whatever it was asked fails with the reason.
    stop(reason) {
      if (stopped) return;
      stopped = reason;
      if (worker) worker.terminate();
      for (const entry of waiting.values()) entry.reject(new Error(reason));
      waiting.clear();
    },
  };
  return engine;
}
