// The playground in headless Chromium: open a GIF, pick Swirl and move its slider, see the
// preview change, Build, and check that the downloaded GIF is byte for byte what the native
// `vortica apply` writes with the same settings; effect documents go out and come back; a
// damaged file gives a clear message and the page stays usable; the page fits a phone.
//   node web/tests/playground.test.mjs --site out/wasm/web --native out/native/bin/vortica
//        --shared ../shared [--screenshot FILE]
// Exit 0 passed, 1 failed, 77 skipped (no shared test data).
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { canvasDigest, openPlayground, parseArguments, previewCount, waitForCount } from "./browser.mjs";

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

const session = await openPlayground(options.site);
const { page } = session;
try {
  // Open the fixture: its size shows and frame 0 is previewed.
  let previews = await previewCount(page);
  await page.setInputFiles("#open-file", fixture);
  previews = await waitForCount(page, "#preview", "previews", previews);
  check((await page.textContent("#source-size")).includes("100 x 100"), "the opened GIF's size is shown");
  check(!(await page.isDisabled("#build")), "Build is enabled once a source is held");
  const paletteNames = () => page.evaluate(() => [...document.getElementById("palette").options].map((o) => o.text));
  check((await paletteNames()).at(-1) === "Match original" && (await paletteNames()).length === 10, "a GIF with a global palette offers \"Match original\" as the tenth palette");
  await page.check("#custom-palette");
  check(await page.isDisabled("#palette"), "checking Custom palette disables the palette list");
  await page.uncheck("input[data-setting='LocalBackgroundUse']");
  check(await page.isDisabled("#background-colour"), "unchecking Local background disables the colour");
  await page.check("input[data-setting='LocalBackgroundUse']");
  check(!(await page.isDisabled("#background-colour")), "checking Local background enables the colour");

  // Swirl's pane comes from its declaration; a page step moves the angle by max / 8.
  await page.selectOption("#effect", { label: "Swirl" });
  previews = await waitForCount(page, "#preview", "previews", previews);
  const angle = page.locator("#param-193");
  const before = { value: Number(await angle.inputValue()), digest: await canvasDigest(page, "preview") };
  const maximum = Number(await angle.getAttribute("max"));
  await angle.focus();
  await page.keyboard.press("PageUp");
  previews = await waitForCount(page, "#preview", "previews", previews);
  const after = { value: Number(await angle.inputValue()), digest: await canvasDigest(page, "preview") };
  check(after.value === Math.min(maximum, before.value + Math.trunc(maximum / 8)), `a page step moves the angle by ${Math.trunc(maximum / 8)} (${before.value} -> ${after.value})`);
  check(after.digest !== before.digest, "the preview follows the slider");
  const display = Number(await page.textContent("#param-193 + output"));
  check(display === after.value - 1440, `the angle's display shows the position minus 1440 (${display})`);

  // Build with a palette (a .gif holds no true colour) and download the result.
  await page.uncheck("input[data-setting='Truecolour']");
  await page.click("#build");
  await waitForCount(page, "#result", "builds", 0);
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

  // The .png download is one file per frame, as the native program writes them.
  const pngDownloads = [];
  page.on("download", (download) => pngDownloads.push(download));
  await page.click("#download-png");
  // One download per frame; they arrive one after another.
  for (let waited = 0; pngDownloads.length < 4 && waited < 50; waited++) await page.waitForTimeout(100);
  page.removeAllListeners("download");
  native("apply", fixture, join(work, "native-frames.png"), "--quiet", "--effect", "Swirl", "--no-true-colour", "--set", `Style015Angle=${after.value}`);
  const pngSame = [];
  for (const [index, download] of pngDownloads.entries()) {
    const path = join(work, `page-frame-${index}.png`);
    await download.saveAs(path);
    const number = String(index).padStart(3, "0");
    pngSame.push(download.suggestedFilename() === `animated_loop-vortica_${number}.png` &&
                 readFileSync(path).equals(readFileSync(join(work, `native-frames_${number}.png`))));
  }
  check(pngSame.length === 4 && pngSame.every(Boolean), `the .png download is the native program's four frame files (${pngSame})`);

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
    { name: "Emboss, fixed palette 3", lines: ["MainEffect = 1", "Truecolour = 0", "MainPalette = 3"], fixedPalette: true },
    { name: "Ripple, true colour", lines: ["MainEffect = 15", "Truecolour = 1"] },
    { name: "Oil Painting, grey levels, dither", lines: ["MainEffect = 12", "Truecolour = 0", "MainPalette = 8", "MainDither = 1"], fixedPalette: true },
  );
  await page.click("#open-sample");
  const sampleAnm = join(work, "sample.anm");
  native("sample", sampleAnm);
  for (const item of cases) {
    const ini = join(work, "case.ini");
    const lines = ["MainDither = 0", "MainSupercompress = 0", "MainPalette = 6", ...item.lines];
    writeFileSync(ini, `[PlugIn]\r\n${lines.join("\r\n")}\r\n`);
    await page.setInputFiles("#open-settings", ini);
    await page.waitForFunction((v) => document.getElementById("effect").selectedIndex === v, Number(item.lines[0].split(" = ")[1]));
    await page.setChecked("#custom-palette", !item.fixedPalette);
    const count = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForFunction((n) => window.vxStats.builds > n, count, { timeout: 60000 });
    const pageResult = await saveDownload(page, "#download-anm", "case-page.anm");
    // The native run takes every setting from the page's own settings file.
    const pageSettings = await saveDownload(page, "#save-settings", "case-page.ini");
    const nativeResult = join(work, "case-native.anm");
    native("apply", sampleAnm, nativeResult, "--quiet", "--settings", pageSettings.path, item.fixedPalette ? "--no-custom-palette" : "--custom-palette");
    check(readFileSync(pageResult.path).equals(readFileSync(nativeResult)), `${item.name}: the native program's bytes`);
  }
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
  if (options.screenshot) await page.screenshot({ path: options.screenshot });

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
