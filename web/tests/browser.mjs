// What the browser test and the benchmark share: the system's Chromium driven by
// playwright-core (no browser download), the page served from the built site.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { chromium } from "playwright-core";
import { startServer } from "../serve.mjs";

// Users' browsers live in different places: a setting first, then the usual names on PATH.
export function findChromium() {
  if (process.env.VORTICA_CHROMIUM) return process.env.VORTICA_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      const path = execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
      if (path && existsSync(path)) return path;
    } catch {
      // not this one
    }
  }
  return null;
}

// --site DIR --native FILE ... into {site, native, ...}.
export function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith("--") || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    options[argv[i].slice(2)] = argv[i + 1];
  }
  return options;
}

// The page loaded and its engine ready; close() ends browser and server.
// bytesSent(): what the server has written to the browser so far, headers included.
export async function openPlayground(site, viewport = { width: 1280, height: 800 }) {
  const executablePath = findChromium();
  if (!executablePath) throw new Error("no Chromium found (install Debian's chromium or set VORTICA_CHROMIUM)");
  const { server, url } = await startServer(site);
  const sockets = [];
  server.on("connection", (socket) => sockets.push(socket));
  // The machine's network is closed: keep Chromium from reaching out at all.
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("response", (response) => { if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`); });
  page.on("console", (message) => { if (message.type() === "error") problems.push(`console: ${message.text()}`); });
  await page.goto(url);
  await page.waitForSelector("body[data-ready='1']", { timeout: 30000 });
  return {
    page, problems, url,
    bytesSent: () => sockets.reduce((sum, socket) => sum + socket.bytesWritten, 0),
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// Waits until the page has drawn more previews (or builds) than it had.
export async function waitForCount(page, selector, attribute, above) {
  await page.waitForFunction(
    ([s, a, n]) => Number(document.querySelector(s)?.dataset[a] || 0) > n,
    [selector, attribute, above], { timeout: 60000 });
  return page.evaluate(([s, a]) => Number(document.querySelector(s).dataset[a]), [selector, attribute]);
}

// Waits until no preview is being made or wished for.
export async function previewSettled(page) {
  await page.waitForFunction(() => !document.getElementById("preview").dataset.busy, null, { timeout: 60000 });
  return previewCount(page);
}

export function previewCount(page) {
  return page.evaluate(() => Number(document.getElementById("preview").dataset.previews || 0));
}

// A digest of the canvas's pixels, to tell two pictures apart.
export function canvasDigest(page, id) {
  return page.evaluate((canvasId) => {
    const canvas = document.getElementById(canvasId);
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 2166136261;
    for (let i = 0; i < data.length; i++) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
    return `${canvas.width}x${canvas.height}:${hash.toString(16)}`;
  }, id);
}
