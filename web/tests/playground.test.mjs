// The playground in headless Chromium: open a GIF, pick Swirl and move its slider, see the
// preview change, Build, and check that the downloaded GIF is byte for byte what the native
// `vortica apply` writes with the same settings; effect documents go out and come back; a
// damaged file gives a clear message and the page stays usable; the page fits a phone. Builds
// run beside the preview and can be cancelled, large sources are measured before a build,
// the page remembers its settings, and the static server keeps to its folder.
//   node web/tests/playground.test.mjs --site out/wasm/web --native out/native/bin/vortica
//        --shared ../shared [--screenshot FILE]
// Exit 0 passed, 1 failed, 77 skipped (no shared test data).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startServer } from "../serve.mjs";
import { canvasDigest, openPlayground, parseArguments, previewCount, previewSettled, waitForCount } from "./browser.mjs";
import { writePngSequence } from "./fixtures.mjs";

const options = parseArguments(process.argv.slice(2));
const fixture = join(options.shared || "", "testdata/gif-test-suite/gifs/animated_loop.gif");
if (!existsSync(fixture)) {
  console.log(`SKIPPED: the shared test data is not at ${fixture}`);
  process.exit(77);
}
for (const needed of ["site", "native"]) {
  if (!options[needed]) throw new Error(`--${needed} is needed`);
}
if (!existsSync(options.native)) throw new Error(`the native program is not built: ${options.native}`);

const work = mkdtempSync(join(tmpdir(), "vortica-web-"));
const failures = [];
function check(condition, what) {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  if (!condition) failures.push(what);
}

async function saveDownload(page, buttonSelector, name) {
  // Headless Chromium now and then drops a download that closely follows another one (the
  // page's link is clicked, no download starts); a second click then goes through.
  const started = () => Promise.all([page.waitForEvent("download", { timeout: 10000 }), page.click(buttonSelector)]);
  const [download] = await started().catch(() => started());
  const path = join(work, name);
  await download.saveAs(path);
  return { path, suggested: download.suggestedFilename() };
}

const native = (...args) => execFileSync(options.native, args, { stdio: ["ignore", "pipe", "pipe"] });

// Every download a click starts, gathered until none has come for a while: a page that
// starts one download per file is seen as such.
async function allDownloads(page, buttonSelector) {
  const downloads = [];
  const take = (download) => downloads.push(download);
  page.on("download", take);
  await page.click(buttonSelector);
  for (let quiet = 0, seen = 0; quiet < 15; quiet = downloads.length === seen ? quiet + 1 : 0, seen = downloads.length) {
    await page.waitForTimeout(100);
  }
  page.off("download", take);
  return downloads;
}

// The files a .zip holds, unpacked by another tool (CMake's archive reader).
function unzip(path) {
  const folder = mkdtempSync(join(work, "zip-"));
  execFileSync("cmake", ["-E", "tar", "xf", path], { cwd: folder, stdio: ["ignore", "pipe", "pipe"] });
  return { folder, names: readdirSync(folder).sort() };
}

// Names as a screen reader gets them: label text without the value display, else
// aria-label, else the text.
function controlNames(page) {
  return page.evaluate(() => [...document.querySelectorAll("input, select, button")]
    .filter((el) => el.getClientRects().length && !el.closest("[hidden]"))
    .map((el) => {
      const label = el.labels && el.labels[0];
      let name = el.getAttribute("aria-label") || "";
      if (!name && label) {
        const copy = label.cloneNode(true);
        copy.querySelectorAll("output, input, select, .value").forEach((part) => part.remove());
        name = copy.textContent;
      }
      return { id: el.id, name: (name || el.textContent).trim().replace(/\s+/g, " ") };
    }));
}

const outlineOf = (page, selector) => page.evaluate((s) => getComputedStyle(document.querySelector(s)).outlineStyle, selector);
const focusedId = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);
const isHidden = (page, selector) => page.evaluate((s) => document.querySelector(s).hidden, selector);

// The static server serves regular files inside its folder only, whatever links lie there.
{
  const site = join(work, "site");
  mkdirSync(join(site, "sub"), { recursive: true });
  writeFileSync(join(site, "index.html"), "the page");
  writeFileSync(join(work, "secret.txt"), "not to be served");
  symlinkSync(join(work, "secret.txt"), join(site, "escape.txt"));
  symlinkSync(work, join(site, "sub", "outside"));
  symlinkSync(join(site, "index.html"), join(site, "inside.html"));
  const { server, url } = await startServer(site);
  try {
    const cases = [
      { path: "", status: 200, body: "the page" },
      { path: "inside.html", status: 200, body: "the page" },
      { path: "escape.txt", status: 404 },
      { path: "sub/outside/secret.txt", status: 404 },
      { path: "sub", status: 404 },
      { path: "..%2fsecret.txt", status: 403 },
    ];
    for (const item of cases) {
      const response = await fetch(url + item.path);
      const body = await response.text();
      check(response.status === item.status && (item.body === undefined ? !body.includes("not to be served") : body === item.body),
            `the server answers /${item.path} with ${item.status} (${response.status})`);
    }
  } finally {
    server.close();
  }
}

const session = await openPlayground(options.site);
const { page } = session;
try {
  // Before any source: no empty canvas pushes the Open buttons down, on a phone neither.
  check(!(await page.isVisible("#preview")), "no preview canvas shows before a source is open");
  await page.setViewportSize({ width: 390, height: 844 });
  const openBox = await page.locator("label[for='open-file']").boundingBox();
  check(openBox && openBox.y + openBox.height <= 844, `"Open animation…" is on a phone's first screen (bottom at ${openBox && Math.round(openBox.y + openBox.height)} px)`);
  await page.setViewportSize({ width: 1280, height: 800 });

  // Tab onto the file opener: its button shows the focus ring, and nothing else does.
  await page.locator("h1").click();
  for (let tabs = 0; tabs < 30 && (await focusedId(page)) !== "open-file"; tabs++) await page.keyboard.press("Tab");
  check((await focusedId(page)) === "open-file", "Tab reaches the file opener");
  check((await outlineOf(page, "label[for='open-file']")) !== "none", "the focused opener shows its focus ring");
  check((await outlineOf(page, "#open-sample")) === "none", `"Use the sample" shows no focus ring while the opener has focus (${await outlineOf(page, "#open-sample")})`);

  // Open the fixture: its size shows and frame 0 is previewed.
  let previews = await previewCount(page);
  await page.setInputFiles("#open-file", fixture);
  previews = await waitForCount(page, "#preview", "previews", previews);
  check((await page.textContent("#source-size")).includes("100 x 100"), "the opened GIF's size is shown");
  check(!(await page.isDisabled("#build")), "Build is enabled once a source is held");
  check(await page.getByRole("img", { name: "Preview of the effect" }).isVisible(), "the preview is an image with its name for assistive technology");
  const paletteNames = () => page.evaluate(() => [...document.getElementById("palette").options].map((o) => o.text));
  check((await paletteNames()).at(-1) === "Match original" && (await paletteNames()).length === 10, "a GIF with a global palette offers \"Match original\" as the tenth palette");
  await page.check("#custom-palette");
  check(await page.isDisabled("#palette"), "checking Custom palette disables the palette list");
  await page.uncheck("input[data-setting='LocalBackgroundUse']");
  check(await page.isDisabled("#background-colour"), "unchecking Local background disables the colour");
  await page.check("input[data-setting='LocalBackgroundUse']");
  check(!(await page.isDisabled("#background-colour")), "checking Local background enables the colour");
  // The dither's rounding counts only where a build dithers: Dither on and True color off.
  const wrongRounding = [];
  for (const [dither, trueColour, offered] of [[false, true, false], [true, true, false], [true, false, true], [false, false, false]]) {
    await page.setChecked("input[data-setting='MainDither']", dither);
    await page.setChecked("input[data-setting='Truecolour']", trueColour);
    if ((await page.isEnabled("#dither-rounding")) !== offered) wrongRounding.push(`dither ${dither}, true color ${trueColour}`);
  }
  await page.check("input[data-setting='Truecolour']");
  check(wrongRounding.length === 0, `the dither rounding is offered only with Dither on and True color off${wrongRounding.length ? `: wrong with ${wrongRounding.join("; ")}` : ""}`);

  // Swirl's pane comes from its declaration; a page step moves the angle by max / 8.
  await page.selectOption("#effect", { label: "Swirl" });
  await waitForCount(page, "#preview", "previews", previews);
  previews = await previewSettled(page);
  const angle = page.locator("#param-193");
  const before = { value: Number(await angle.inputValue()), digest: await canvasDigest(page, "preview") };
  const maximum = Number(await angle.getAttribute("max"));
  await angle.focus();
  await page.keyboard.press("PageUp");
  previews = await waitForCount(page, "#preview", "previews", previews);
  const after = { value: Number(await angle.inputValue()), digest: await canvasDigest(page, "preview") };
  check(after.value === Math.min(maximum, before.value + Math.trunc(maximum / 8)), `a page step moves the angle by ${Math.trunc(maximum / 8)} (${before.value} -> ${after.value})`);
  check(after.digest !== before.digest, "the preview follows the slider");
  const display = Number(await page.textContent("#param-193 + .value"));
  check(display === after.value - 1440, `the angle's display shows the position minus 1440 (${display})`);

  // Build with a palette (a .gif holds no true colour) and download the result.
  await page.uncheck("input[data-setting='Truecolour']");
  await page.focus("#build");
  await page.keyboard.press("Enter");
  await waitForCount(page, "#result", "builds", 0);
  check((await focusedId(page)) === "build", `after a build started from the keyboard the focus is on Build again (${await focusedId(page) || "the page"})`);
  check(await page.getByRole("img", { name: "The built animation" }).isVisible(), "the result is an image with its name for assistive technology");
  const names = (await controlNames(page)).map((control) => control.name);
  const twice = names.filter((name, index) => names.indexOf(name) !== index);
  check(twice.length === 0, `no two controls share a name${twice.length ? `: ${twice.join(", ")}` : ""}`);
  // The play toggle says what it does by its name, or by its pressed state, not both.
  const toggle = async () => ({ name: (await page.textContent("#play")).trim(), pressed: await page.getAttribute("#play", "aria-pressed") });
  const playing = await toggle();
  await page.click("#play");
  const paused = await toggle();
  await page.click("#play");
  check(!(playing.name !== paused.name && playing.pressed !== paused.pressed),
        `the play toggle changes its name or its pressed state, not both (${JSON.stringify(playing)} -> ${JSON.stringify(paused)})`);
  const status = await page.textContent("#status");
  check(/^Built 4 frames/.test(status), `the status reports the build's frames (${status})`);
  check(await page.evaluate(() => { const p = document.getElementById("progress"); return p.value === p.max; }), "the progress bar is full");
  const gif = await saveDownload(page, "#download-gif", "page.gif");
  check(gif.suggested === "animated_loop-vortica.gif", `the download is named after the source (${gif.suggested})`);

  const nativeGif = join(work, "native.gif");
  native("apply", fixture, nativeGif, "--quiet", "--effect", "Swirl", "--set", `Style015Angle=${after.value}`);
  // Frames first (composed by the native reader), then the whole file.
  native("convert", gif.path, join(work, "page.anm"));
  native("convert", nativeGif, join(work, "native.anm"));
  check(readFileSync(join(work, "page.anm")).equals(readFileSync(join(work, "native.anm"))), "the downloaded GIF's frames are the native build's frames, byte for byte");
  check(readFileSync(gif.path).equals(readFileSync(nativeGif)), "the downloaded GIF is the native program's file, byte for byte");

  // The .png frames come as one .zip download named after the source, holding the files
  // the native program writes.
  const zips = await allDownloads(page, "#download-zip");
  check(zips.length === 1 && zips[0].suggestedFilename() === "animated_loop-vortica.zip",
        `the .png frames are one download, animated_loop-vortica.zip (${zips.map((d) => d.suggestedFilename()).join(", ")})`);
  native("apply", fixture, join(work, "native-frames.png"), "--quiet", "--effect", "Swirl", "--no-true-colour", "--set", `Style015Angle=${after.value}`);
  await zips[0].saveAs(join(work, "frames.zip"));
  const framesZip = unzip(join(work, "frames.zip"));
  const expectedNames = [0, 1, 2, 3].map((i) => `animated_loop-vortica_${String(i).padStart(3, "0")}.png`);
  check(JSON.stringify(framesZip.names) === JSON.stringify(expectedNames), `the .zip holds ${expectedNames.join(", ")} (${framesZip.names.join(", ")})`);
  check(expectedNames.every((name, i) => existsSync(join(framesZip.folder, name)) &&
          readFileSync(join(framesZip.folder, name)).equals(readFileSync(join(work, `native-frames_${String(i).padStart(3, "0")}.png`)))),
        "the .zip's frames are the native program's frame files, byte for byte");

  // The .anm download holds the same frames as the native .anm output.
  const anm = await saveDownload(page, "#download-anm", "page-result.anm");
  const nativeAnm = join(work, "native-result.anm");
  native("apply", fixture, nativeAnm, "--quiet", "--effect", "Swirl", "--no-true-colour", "--set", `Style015Angle=${after.value}`);
  check(readFileSync(anm.path).equals(readFileSync(nativeAnm)), "the .anm download is the native program's .anm");

  // An effect document keeps the angle: save, move the slider, open it again.
  const documentFile = await saveDownload(page, "#save-document", "look.vx1");
  const text = readFileSync(documentFile.path, "latin1");
  check(text.startsWith(";This is a document created by Vortica #1 Plugin by Orvelle - do not edit.\r\n"), "the document starts with its heading");
  check(text.includes(`\r\nSCROLL193=${after.value}\r\n`), "the document holds the angle's position");
  await angle.focus();
  await page.keyboard.press("PageDown");
  await page.keyboard.press("PageDown");
  const moved = Number(await angle.inputValue());
  await page.setInputFiles("#open-document", documentFile.path);
  await page.waitForFunction((v) => Number(document.getElementById("param-193")?.value) === v, after.value, { timeout: 10000 }).catch(() => {});
  check(moved !== after.value && Number(await page.locator("#param-193").inputValue()) === after.value, "opening the document restores the angle");
  const again = await saveDownload(page, "#save-document", "again.vx1");
  check(again.suggested === "look.vx1", `saving offers the opened document's name (${again.suggested})`);

  // A settings file written by the page reads back in the settings file format.
  const settingsFile = await saveDownload(page, "#save-settings", "vtxplug1.ini");
  const settingsText = readFileSync(settingsFile.path, "latin1");
  check(settingsText.startsWith(";Orvelle animtion plugin configuration file\r\n") && settingsText.includes("\r\n[PlugIn]\r\n"), "the settings file has its heading");
  check(settingsText.includes(`\r\nStyle015Angle = ${after.value}\r\n`) && settingsText.includes("\r\nMainEffect = 17\r\n"), "the settings file holds the effect and its angle");

  // Damaged input: a clear message, the held source stays and the page keeps working. The
  // cases are a GIF cut short, a file that is no image, and an effect document with a
  // foreign heading.
  const bytes = readFileSync(fixture);
  const damaged = [
    { input: "#open-file", name: "cut.gif", buffer: bytes.subarray(0, 40), says: "could not be opened" },
    { input: "#open-file", name: "text.png", buffer: Buffer.from("not a picture at all"), says: "could not be opened" },
    { input: "#open-document", name: "other.vx1", buffer: Buffer.from(";Some other program\r\nSCROLL193=5\r\n"), says: "This file has been damaged." },
  ];
  for (const item of damaged) {
    await page.setInputFiles(item.input, { name: item.name, mimeType: "application/octet-stream", buffer: item.buffer });
    await page.waitForSelector("#message:not([hidden])", { timeout: 10000 }).catch(() => {});
    const message = (await page.textContent("#message")) || "";
    check(message.includes(item.name) && message.includes(item.says), `${item.name}: "${message}"`);
  }
  check((await page.textContent("#source-size")).includes("100 x 100"), "the held source is kept after damaged files");
  check(Number(await angle.inputValue()) === after.value, "a damaged document changes no control");
  previews = await previewCount(page);
  await angle.focus();
  await page.keyboard.press("ArrowRight");
  await waitForCount(page, "#preview", "previews", previews);
  check(true, "the preview still follows the slider after damaged files");

  // Every control can be reached and named without a mouse.
  const unnamed = await page.evaluate(() => [...document.querySelectorAll("input, select, button")]
    .filter((el) => !(el.labels && el.labels.length) && !el.getAttribute("aria-label") && !el.getAttribute("aria-labelledby") && !el.textContent.trim())
    .map((el) => el.id || el.outerHTML.slice(0, 60)));
  check(unnamed.length === 0, `every control has a name${unnamed.length ? `: ${unnamed.join(", ")}` : ""}`);

  // Every effect and the colour options over the built-in sample, chosen through a settings
  // file, give the native program's .anm byte for byte; the options a case leaves out are
  // switched off. Water Drops is left out: it draws
  // from the C library's random generator, which is not the same in the browser.
  const cases = [];
  for (const [index, name] of (await page.evaluate(() => [...document.getElementById("effect").options].map((o) => o.text))).entries()) {
    if (name !== "Water Drops") cases.push({ name, lines: [`MainEffect = ${index}`, "Truecolour = 0"] });
  }
  cases.push(
    { name: "Swirl, dither, supercompress", lines: ["MainEffect = 17", "Truecolour = 0", "MainDither = 1", "MainSupercompress = 1"] },
    // The page's own roundings equal vortica's option; floor, chosen after them, its default.
    { name: "Swirl, dither rounding nearest", lines: ["MainEffect = 17", "Truecolour = 0", "MainDither = 1"], rounding: "nearest" },
    { name: "Oil Painting, grey levels, dither rounding zero", lines: ["MainEffect = 12", "Truecolour = 0", "MainPalette = 8", "MainDither = 1"], fixedPalette: true, rounding: "zero" },
    { name: "Swirl, dither rounding floor", lines: ["MainEffect = 17", "Truecolour = 0", "MainDither = 1"], rounding: "floor" },
    { name: "Emboss, fixed palette 3", lines: ["MainEffect = 1", "Truecolour = 0", "MainPalette = 3"], fixedPalette: true },
    { name: "Ripple, true colour", lines: ["MainEffect = 15", "Truecolour = 1"] },
    { name: "Oil Painting, grey levels, dither", lines: ["MainEffect = 12", "Truecolour = 0", "MainPalette = 8", "MainDither = 1"], fixedPalette: true },
  );
  // Another source: the result made from the old one goes, and the preview starts again at
  // frame 0, however the source was opened.
  check(!(await isHidden(page, "#result-panel")) && (await page.textContent("#result-info")).includes("animated_loop.gif"),
        "the result shown says which source it was made from");
  const openers = [
    { how: "Use the sample", open: () => page.click("#open-sample") },
    { how: "Open animation…", open: () => page.setInputFiles("#open-file", fixture) },
  ];
  for (const opener of openers) {
    previews = await previewCount(page);
    await page.evaluate(() => { const s = document.getElementById("scrubber"); s.value = 2; s.dispatchEvent(new Event("input")); });
    previews = await waitForCount(page, "#preview", "previews", previews);
    await opener.open();
    await waitForCount(page, "#preview", "previews", previews);
    const frame = { value: await page.inputValue("#scrubber"), shown: await page.textContent("#scrubber-value") };
    check(frame.value === "0" && frame.shown === "0", `${opener.how} starts the preview at frame 0 (${frame.value}, shown ${frame.shown})`);
    check(await isHidden(page, "#result-panel"), `${opener.how} clears the result made from the source before`);
  }

  await page.click("#open-sample");
  const sampleAnm = join(work, "sample.anm");
  native("sample", sampleAnm);
  const roundingValues = { floor: "0", nearest: "1", zero: "2" };
  const resultOf = {};
  for (const item of cases) {
    const ini = join(work, "case.ini");
    const lines = ["MainDither = 0", "MainSupercompress = 0", "MainPalette = 6", ...item.lines];
    writeFileSync(ini, `[PlugIn]\r\n${lines.join("\r\n")}\r\n`);
    await page.setInputFiles("#open-settings", ini);
    await page.waitForFunction((v) => document.getElementById("effect").selectedIndex === v, Number(item.lines[0].split(" = ")[1]));
    await page.setChecked("#custom-palette", !item.fixedPalette);
    if (item.rounding) await page.selectOption("#dither-rounding", roundingValues[item.rounding]);
    const count = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForFunction((n) => window.vxStats.builds > n, count, { timeout: 60000 });
    const pageResult = await saveDownload(page, "#download-anm", "case-page.anm");
    // The native run takes every setting from the page's own settings file.
    const pageSettings = await saveDownload(page, "#save-settings", "case-page.ini");
    const nativeResult = join(work, "case-native.anm");
    const rounding = item.rounding && item.rounding !== "floor" ? ["--dither-rounding", item.rounding] : [];
    native("apply", sampleAnm, nativeResult, "--quiet", "--settings", pageSettings.path, item.fixedPalette ? "--no-custom-palette" : "--custom-palette", ...rounding);
    resultOf[item.name] = readFileSync(pageResult.path);
    check(resultOf[item.name].equals(readFileSync(nativeResult)), `${item.name}: the native program's bytes`);
  }
  check(!resultOf["Swirl, dither rounding nearest"].equals(resultOf["Swirl, dither rounding floor"]), "the nearest rounding's build differs from the floor's");
  await page.setChecked("#custom-palette", true);

  // The built-in sample has no global palette, so "Match original" goes; its 32 frames build.
  previews = await previewCount(page);
  await page.click("#open-sample");
  await waitForCount(page, "#preview", "previews", previews);
  check((await paletteNames()).length === 9, "the sample offers the nine fixed palettes");
  previews = await previewCount(page);
  await page.selectOption("#effect", { label: "Swirl" });
  await waitForCount(page, "#preview", "previews", previews);
  const builds = await page.evaluate(() => Number(document.getElementById("result").dataset.builds));
  await page.click("#build");
  await waitForCount(page, "#result", "builds", builds);
  check(/^Built 32 frames/.test(await page.textContent("#status")), "the sample builds its 32 frames");
  await page.evaluate(() => window.scrollTo(0, 0));
  if (options.screenshot) {
    await page.screenshot({ path: options.screenshot });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: options.screenshot.replace(/(\.png)?$/, "-phone.png") });
    await page.setViewportSize({ width: 1280, height: 800 });
  }

  // All 32 frames arrive, in one .zip.
  const sampleZips = await allDownloads(page, "#download-zip");
  check(sampleZips.length === 1, `the sample's 32 .png frames are one download (${sampleZips.length})`);
  await sampleZips[0].saveAs(join(work, "sample.zip"));
  const sampleFrames = unzip(join(work, "sample.zip"));
  const sampleSettings = await saveDownload(page, "#save-settings", "sample-page.ini");
  native("apply", sampleAnm, join(work, "sample-native.png"), "--quiet", "--settings", sampleSettings.path, "--custom-palette");
  check(sampleFrames.names.length === 32 && sampleFrames.names.every((name, i) =>
          name === `sample-vortica_${String(i).padStart(3, "0")}.png` &&
          readFileSync(join(sampleFrames.folder, name)).equals(readFileSync(join(work, `sample-native_${String(i).padStart(3, "0")}.png`)))),
        `the .zip holds the 32 frames the native program writes (${sampleFrames.names.length} files)`);

  // Each effect's pane lists its controls as the plug-in's pane stacks them: in control-id
  // order (HSB and Channels: hue, saturation, brightness, then its boxes and list), but for
  // Ripple, whose rows go Center X, Center Y, Amplitude, Energy, Phase, Wavelength, the box.
  const effectNames = await page.evaluate(() => [...document.getElementById("effect").options].map((o) => o.text));
  const outOfOrder = [];
  let hsbLabels = [];
  for (const name of effectNames) {
    await page.selectOption("#effect", { label: name });
    const ids = await page.evaluate(() => [...document.querySelectorAll("#pane [id^='param-']")].map((el) => Number(el.id.slice(6))));
    const expected = name === "Ripple" ? [142, 145, 148, 157, 154, 151, 160] : [...ids].sort((a, b) => a - b);
    if (ids.join(" ") !== expected.join(" ")) outOfOrder.push(`${name}: ${ids.join(" ")}`);
    if (name === "HSB and Channels") hsbLabels = await page.evaluate(() => [...document.querySelectorAll("#pane .param")].map((row) => row.textContent.replace(/[\d-]+$/, "").trim()));
  }
  check(outOfOrder.length === 0, `every pane is in the plug-in's row order${outOfOrder.length ? `: ${outOfOrder.join("; ")}` : ""}`);
  check(hsbLabels.slice(0, 3).join(" ") === "Hue: Saturation: Brightness:", `HSB and Channels starts with hue, saturation, brightness (${hsbLabels.join(", ")})`);

  // A one-frame source is counted in the singular.
  const oneFrame = join(work, "one-frame.png");
  native("preview", fixture, oneFrame);
  await page.setInputFiles("#open-file", oneFrame);
  await page.waitForFunction(() => document.getElementById("source-name").textContent === "one-frame.png");
  const oneSize = await page.textContent("#source-size");
  check(/, 1 frame\)$/.test(oneSize), `a one-frame source reads "1 frame" (${oneSize})`);

  // A long build runs in an engine of its own: the preview follows the controls meanwhile,
  // and Cancel ends it at once, keeping the result before it and every control's position.
  const midGif = join(work, "mid.gif");
  native("convert", writePngSequence(work, "mid", 1600, 1200, 16), midGif);
  await page.setInputFiles("#open-file", midGif);
  await page.waitForFunction(() => document.getElementById("source-size").textContent.includes("1600 x 1200"));
  await page.selectOption("#effect", { label: "Raster" });
  let buildCount = await page.evaluate(() => window.vxStats.builds);
  await page.click("#build");
  buildCount = await waitForCount(page, "#result", "builds", buildCount);
  if ((await page.textContent("#play")).trim() === "Pause") await page.click("#play");
  const kept = { digest: await canvasDigest(page, "result"), anm: readFileSync((await saveDownload(page, "#download-anm", "kept.anm")).path) };
  await page.selectOption("#effect", { label: "Emboss" });
  await page.evaluate(() => { const r = document.getElementById("param-100"); r.value = r.max; r.dispatchEvent(new Event("input")); });
  await page.focus("#build");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#cancel:not([hidden]):not([disabled])", { timeout: 10000 });
  check(await page.isDisabled("#build"), "Build waits while a build runs");
  previews = await previewCount(page);
  await page.focus("#param-103");
  await page.keyboard.press("ArrowRight");
  await waitForCount(page, "#preview", "previews", previews);
  const depth = Number(await page.inputValue("#param-103"));
  check(await page.isVisible("#cancel"), "the preview follows a control moved while the build runs");
  await page.focus("#cancel");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !document.getElementById("build").disabled && document.getElementById("cancel").hidden, null, { timeout: 60000 });
  const cancelStatus = await page.textContent("#status");
  check((await focusedId(page)) === "build", `after Cancel from the keyboard the focus is on Build (${await focusedId(page) || "the page"})`);
  check(await page.evaluate(() => window.vxStats.builds) === buildCount && /cancelled/i.test(cancelStatus), `Cancel stops the build before it ends (${cancelStatus})`);
  check(!(await isHidden(page, "#result-panel")) && (await canvasDigest(page, "result")) === kept.digest, "the result before the cancelled build stays on screen");
  check(readFileSync((await saveDownload(page, "#download-anm", "kept-again.anm")).path).equals(kept.anm), "the result before the cancelled build still downloads, unchanged");
  const afterCancel = readFileSync((await saveDownload(page, "#save-settings", "after-cancel.ini")).path, "latin1");
  check(afterCancel.includes(`\r\nStyle000Depth = ${depth}\r\n`) && Number(await page.inputValue("#param-103")) === depth, `the control moved during the build keeps its position (${depth})`);
  previews = await previewCount(page);
  await page.focus("#param-103");
  await page.keyboard.press("ArrowLeft");
  await waitForCount(page, "#preview", "previews", previews);
  check(true, "the preview still follows the controls after Cancel");

  // A source too large for a true-colour build within the page's memory (transparent pixels
  // are composed over the background, at 24 bits): Build says so before any work, naming the
  // sizes and what to do; with frames of one palette the same source builds.
  const hugeGif = join(work, "huge.gif");
  native("convert", writePngSequence(work, "huge", 4000, 4000, 16, true), hugeGif);
  await page.selectOption("#effect", { label: "Raster" });
  await page.check("input[data-setting='Truecolour']");
  previews = await previewCount(page);
  await page.setInputFiles("#open-file", hugeGif);
  await waitForCount(page, "#preview", "previews", previews);
  check((await page.textContent("#source-size")).includes("4000 x 4000, 16 frames") && await isHidden(page, "#message"), "a 4000 x 4000 GIF of 16 frames opens and previews");
  buildCount = await page.evaluate(() => window.vxStats.builds);
  await page.click("#build");
  await page.waitForSelector("#message:not([hidden])", { timeout: 120000 });
  const refusal = await page.textContent("#message");
  check(/needs about \d+ MB of memory, but only \d+ MB of the playground's limit of \d+ MB are free/.test(refusal) && /Uncheck True color/.test(refusal),
        `a true-colour build too large for memory is refused with the sizes and what to do ("${refusal}")`);
  await page.uncheck("input[data-setting='Truecolour']");
  await page.click("#build");
  await waitForCount(page, "#result", "builds", buildCount);
  check(/^Built 16 frames/.test(await page.textContent("#status")) && await isHidden(page, "#message"), `with one palette the large source builds (${await page.textContent("#status")})`);

  // The page remembers its settings in the browser. Leaving with a result not downloaded
  // asks first; a reload brings the settings back; "Reset to defaults" restores the defaults.
  // The dither rounding, which no settings file holds, stays as the user chose it when one
  // is opened, and is remembered as well.
  await page.check("input[data-setting='MainDither']");
  await page.selectOption("#dither-rounding", "1");
  const ditherIni = join(work, "dither.ini");
  writeFileSync(ditherIni, "[PlugIn]\r\nMainEffect = 1\r\nMainDither = 1\r\nTruecolour = 0\r\n");
  await page.setInputFiles("#open-settings", ditherIni);
  await page.waitForFunction(() => document.getElementById("effect").selectedIndex === 1 && !document.getElementById("dither-rounding").disabled);
  check((await page.inputValue("#dither-rounding")) === "1", `a settings file opened keeps the dither rounding chosen (${await page.inputValue("#dither-rounding")})`);
  await page.selectOption("#effect", { label: "Swirl" });
  await page.evaluate(() => { const r = document.getElementById("param-193"); r.value = 2000; r.dispatchEvent(new Event("input")); });
  const dialogs = [];
  page.on("dialog", (dialog) => { dialogs.push(dialog.type()); dialog.accept(); });
  const reload = async () => {
    await page.reload();
    await page.waitForSelector("body[data-ready='1']", { timeout: 30000 });
  };
  await reload();
  check(dialogs.join() === "beforeunload", `leaving with a result not downloaded asks first (${dialogs.join() || "no question"})`);
  const restored = { effect: await page.evaluate(() => document.getElementById("effect").selectedOptions[0]?.text), angle: await page.inputValue("#param-193").catch(() => ""),
    rounding: await page.inputValue("#dither-rounding") };
  check(restored.effect === "Swirl" && restored.angle === "2000" && restored.rounding === "1" && !(await page.isChecked("input[data-setting='Truecolour']")),
        `a reload restores the settings (${JSON.stringify(restored)})`);
  await reload();
  check(dialogs.length === 1, "leaving with no result asks nothing");
  await page.click("#reset-settings");
  await page.waitForFunction(() => document.getElementById("effect").selectedIndex === 14);
  check(await page.isChecked("input[data-setting='Truecolour']") && (await page.inputValue("#dither-rounding")) === "0", "Reset to defaults brings back the defaults, the floor rounding too");
  await reload();
  check(await page.evaluate(() => document.getElementById("effect").selectedIndex) === 14 && (await page.inputValue("#dither-rounding")) === "0",
        "the defaults are what a reload keeps after Reset");

  // A phone-sized viewport shows everything without sideways scrolling.
  await page.setViewportSize({ width: 390, height: 844 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  check(overflow <= 0, `nothing sticks out sideways on a phone-sized viewport (${overflow} px)`);
  check(session.problems.length === 0, `no errors in the page${session.problems.length ? `: ${session.problems.join("; ")}` : ""}`);
} catch (error) {
  failures.push(String(error.stack || error));
  console.log(`FAIL ${error.stack || error}`);
} finally {
  await session.close();
  rmSync(work, { recursive: true, force: true });
}

if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log("All browser checks passed.");
