// The playground as a site and as a page every user can follow: the static server answers as
// a web server should; the page loads under 260 KB over the wire, compiles its engine once
// (no Build fetches it again, Build works offline, the page reopens offline from its service
// worker and can be installed); what the user set last is what the controls show and what
// Build uses, even when it was set while the engine was busy; the engine's warnings reach the
// page; screen readers hear the outcome of a Build and not a ticking counter; Escape cancels;
// reduced motion, a dark scheme and a phone's fingers are served; opened from disk or with
// its engine missing the page says what to do. axe-core finds nothing in every state.
//   node web/tests/site.test.mjs --site out/wasm/web --native out/native/bin/vortica
//        [--screenshots FOLDER]
// Exit 0 passed, 1 failed.
import { execFileSync } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { gunzipSync } from "node:zlib";
import { startServer } from "../serve.mjs";
import { findChromium, openPlayground, parseArguments, previewCount, previewSettled, waitForCount } from "./browser.mjs";
import { writePngSequence } from "./fixtures.mjs";

const options = parseArguments(process.argv.slice(2));
for (const needed of ["site", "native"]) if (!options[needed]) throw new Error(`--${needed} is needed`);
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const work = mkdtempSync(join(tmpdir(), "vortica-site-"));
const failures = [];
function check(condition, what) {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  if (!condition) failures.push(what);
}
// One part of the test: a failure is counted and the next part goes on.
async function part(run) {
  try {
    await run();
  } catch (error) {
    check(false, String(error.message || error).split("\n")[0]);
  }
}
const native = (...args) => execFileSync(options.native, args, { stdio: ["ignore", "pipe", "pipe"] });

// axe-core over the page as it is now: every violation, named.
async function axeViolations(page, state) {
  const found = await page.evaluate(async (source) => {
    if (!window.axe) (0, eval)(source);
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`);
  }, axeSource);
  check(found.length === 0, `axe finds no violation ${state}${found.length ? `: ${found.join("; ")}` : ""}`);
}

async function shot(page, name) {
  if (!options.screenshots) return;
  mkdirSync(options.screenshots, { recursive: true });
  await page.screenshot({ path: join(options.screenshots, `${name}.png`) });
}

// One raw HTTP exchange: the request written, then (optionally) our side closed at once.
function rawRequest(url, text, halfClose) {
  return new Promise((done, fail) => {
    const { hostname, port } = new URL(url);
    const socket = connect(Number(port), hostname, () => {
      socket.write(text);
      if (halfClose) socket.end();
    });
    const chunks = [];
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("end", () => { done(Buffer.concat(chunks).toString("latin1")); socket.destroy(); });
    socket.on("error", fail);
    setTimeout(() => { socket.destroy(); done(Buffer.concat(chunks).toString("latin1")); }, 3000);
  });
}

// ---- The server --------------------------------------------------------------------------------
await part(async () => {
  const { server, url } = await startServer(options.site);
  try {
    const post = await fetch(url, { method: "POST", body: "x" });
    check(post.status === 405 && post.headers.get("allow") === "GET, HEAD", `POST is refused with 405 and Allow: GET, HEAD (${post.status}, ${post.headers.get("allow")})`);
    const page = await fetch(url);
    const headers = Object.fromEntries(page.headers);
    const csp = headers["content-security-policy"] || "";
    check(headers["x-content-type-options"] === "nosniff" && headers["cross-origin-opener-policy"] === "same-origin" &&
          headers["cross-origin-resource-policy"] === "same-origin" && /frame-ancestors 'none'/.test(csp),
          "the page comes with nosniff, COOP, CORP and frame-ancestors");
    check(/script-src 'self' 'wasm-unsafe-eval'/.test(csp) && !/'unsafe-eval'|'unsafe-inline'/.test(csp), `the policy lets the engine compile and nothing else run (${csp})`);
    const tag = headers.etag;
    const again = await fetch(url, { headers: { "If-None-Match": tag } });
    const since = await fetch(url, { headers: { "If-Modified-Since": headers["last-modified"] } });
    check(tag && again.status === 304 && since.status === 304, `a page asked again with its ETag or date is 304 (${again.status}, ${since.status})`);
    const engine = await fetch(`${url}vortica.wasm?v=1`, { method: "HEAD" });
    check(/max-age=31536000/.test(engine.headers.get("cache-control") || ""), `the versioned engine may be kept for long (${engine.headers.get("cache-control")})`);
    // Compressed as asked, its length the compressed one; the body is the file.
    for (const name of ["index.html", "app.js", "style.css", "vortica.wasm"]) {
      const raw = await rawRequest(url, `GET /${name} HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n`, false);
      const split = raw.indexOf("\r\n\r\n");
      const head = raw.slice(0, split);
      const body = Buffer.from(raw.slice(split + 4), "latin1");
      const length = Number(/content-length: (\d+)/i.exec(head)?.[1]);
      let same = false;
      try { same = gunzipSync(body).equals(readFileSync(join(options.site, name))); } catch { /* not gzip */ }
      check(/content-encoding: gzip/i.test(head) && length === body.length && same, `${name} is sent gzipped with its Content-Length (${length} of ${readFileSync(join(options.site, name)).length} bytes)`);
    }
    const halfClosed = await rawRequest(url, "GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n", true);
    check(/^HTTP\/1\.1 200/.test(halfClosed) && halfClosed.includes("--accent"), "a client that half-closes after its request gets the answer");
  } finally {
    server.close();
  }
});

// ---- Opened from disk, and a site without its engine ------------------------------------------
await part(async () => {
  const browser = await (await import("playwright-core")).chromium.launch({
    executablePath: findChromium(), headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(join(options.site, "index.html")).href);
    await page.waitForSelector("#message:not([hidden])", { timeout: 20000 });
    const message = await page.textContent("#message");
    check(/node serve\.mjs/.test(message) && /from a file/.test(message), `opened from disk the page says how to serve it ("${message}")`);
    const captions = await page.evaluate(() => [...document.querySelectorAll("[data-caption]")].map((span) => span.textContent.trim()));
    check(captions.length === 6 && captions.every(Boolean), `opened from disk the check boxes keep their captions (${captions.join(", ")})`);
    await shot(page, "file");
    await axeViolations(page, "opened from disk");

    const broken = join(work, "no-engine");
    cpSync(options.site, broken, { recursive: true });
    rmSync(join(broken, "vortica.wasm"));
    const { server, url } = await startServer(broken);
    try {
      await page.goto(url);
      await page.waitForSelector("#message:not([hidden])", { timeout: 20000 });
      const missing = await page.textContent("#message");
      check(/vortica\.wasm is missing/.test(missing) && !/magic/.test(missing), `a missing vortica.wasm is named in plain words ("${missing}")`);
      writeFileSync(join(broken, "vortica.wasm"), "<html>not found</html>");
      await page.reload();
      await page.waitForSelector("#message:not([hidden])", { timeout: 20000 });
      const wrong = await page.textContent("#message");
      check(/vortica\.wasm .*not the engine/.test(wrong) && !/magic/.test(wrong), `a vortica.wasm that is no engine is named in plain words ("${wrong}")`);
    } finally {
      server.close();
    }
  } finally {
    await browser.close();
  }
});

// ---- The page served -----------------------------------------------------------------------------
const session = await openPlayground(options.site);
let previews = 0, count = 0;
const { page } = session;
try {
  // Everything the first load sent, service worker included, counted at the server's sockets.
  await part(async () => {
    await page.evaluate(() => Promise.race([navigator.serviceWorker.ready, new Promise((resolve) => setTimeout(resolve, 10000))]));
    await page.waitForTimeout(500);
    const loadBytes = session.bytesSent();
    check(loadBytes <= 260 * 1024, `the first load sends ${(loadBytes / 1024).toFixed(1)} KB over the wire (at most 260 KB)`);
    const client = await page.context().newCDPSession(page);
    const installability = await client.send("Page.getInstallabilityErrors");
    // The test's browser context is a private one, which alone never installs apps.
    const blocking = installability.installabilityErrors.filter((e) => e.errorId !== "in-incognito");
    check(blocking.length === 0, `the page can be installed as an app${blocking.map((e) => `: ${e.errorId}`).join("")}`);
    await axeViolations(page, "before a source");
    await shot(page, "light");
  });

  // The engine's files are fetched once: Builds ask for none, and build offline.
  await part(async () => {
    const fetched = [];
    page.on("request", (request) => { if (/vortica\.(js|wasm)|worker\.js/.test(request.url())) fetched.push(request.url()); });
    previews = await previewCount(page);
    await page.click("#open-sample");
    previews = await waitForCount(page, "#preview", "previews", previews);
    for (let round = 0; round < 2; round++) {
      const builds = await page.evaluate(() => window.vxStats.builds);
      await page.click("#build");
      await page.waitForFunction((n) => window.vxStats.builds > n, builds, { timeout: 60000 });
    }
    check(fetched.length === 0, `two Builds fetch no engine file (${fetched.length}: ${fetched.join(", ")})`);
    check((await page.textContent("#announce")) === (await page.textContent("#status")) && /^Built 32 frames/.test(await page.textContent("#announce")),
          `the Build's outcome is told in the status region ("${await page.textContent("#announce")}")`);
    const roles = await page.evaluate(() => document.getElementById("announce").getAttribute("role"));
    check(roles === "status", "the outcome region is a status region");
    previews = await previewCount(page);
    await page.click("#open-sample");
    await waitForCount(page, "#preview", "previews", previews);
    check((await page.textContent("#status")) === "Ready", `a new source puts the status back to Ready ("${await page.textContent("#status")}")`);
    count = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForFunction((n) => window.vxStats.builds > n, count, { timeout: 60000 });
    await axeViolations(page, "after a Build");
  });

  // Nothing live ticks while the result plays: no live region changes in a second.
  await part(async () => {
    const liveChanges = await page.evaluate(async () => {
      const live = (node) => {
        for (let el = node.nodeType === 1 ? node : node.parentElement; el; el = el.parentElement) {
          const polite = el.getAttribute("aria-live");
          if (polite === "off") return false;
          if (polite || ["status", "alert", "log", "timer", "marquee"].includes(el.getAttribute("role")) || el.tagName === "OUTPUT") return true;
        }
        return false;
      };
      let changes = 0;
      const observer = new MutationObserver((records) => { changes += records.filter((r) => live(r.target)).length; });
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      await new Promise((resolve) => setTimeout(resolve, 1000));
      observer.disconnect();
      return changes;
    });
    check(liveChanges === 0, `no live region changes while the result plays (${liveChanges} in a second)`);
  });

  // Every slider says the number it shows.
  await part(async () => {
    await page.selectOption("#effect", { label: "Swirl" });
    const spoken = await page.evaluate(() => [...document.querySelectorAll("#pane input[type=range]")].map((input) => ({
      said: input.getAttribute("aria-valuetext"), shown: input.parentElement.querySelector(".value").textContent })));
    check(spoken.length > 0 && spoken.every((s) => s.said === s.shown), `each slider speaks the value shown (${spoken.map((s) => `${s.said}/${s.shown}`).join(", ")})`);
  });

  // The dither rounding offered (Dither on, True color off), with its note.
  await part(async () => {
    const boxes = ["MainDither", "Truecolour"].map((key) => page.locator(`input[data-setting='${key}']`));
    const was = [await boxes[0].isChecked(), await boxes[1].isChecked()];
    await boxes[0].check();
    await boxes[1].uncheck();
    check(await page.isEnabled("#dither-rounding"), "with Dither on and True color off the dither rounding is offered");
    await axeViolations(page, "with the dither rounding offered");
    await boxes[0].setChecked(was[0]);
    await boxes[1].setChecked(was[1]);
  });

  // Offline once loaded: a Build still works, and the page reopens from its offline copy.
  await part(async () => {
    await page.context().setOffline(true);
    const builds = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForFunction((n) => window.vxStats.builds > n || !document.getElementById("message").hidden, builds, { timeout: 60000 });
    check(await page.evaluate((n) => window.vxStats.builds > n, builds), `offline, Build still builds (${await page.textContent("#message")})`);
    const reopened = await page.reload().then(() => page.waitForSelector("body[data-ready='1']", { timeout: 30000 })).then(() => true, () => false);
    check(reopened, "offline, the page reopens from its offline copy and its engine loads");
    await page.context().setOffline(false);
    if (!reopened) await page.reload().then(() => page.waitForSelector("body[data-ready='1']", { timeout: 30000 }));
  });

  // Warnings: a GIF that breaks off keeps its complete frames and says so; a file taken as
  // settings that holds none, and "Match original" without a palette, say what happened.
  await part(async () => {
    const whole = join(work, "whole.gif");
    native("convert", writePngSequence(work, "cut", 64, 48, 20), whole);
    const bytes = readFileSync(whole);
    const cut = join(work, "cut.gif");
    writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length * 0.55)));
    const cliWarning = (() => {
      try { execFileSync(options.native, ["apply", cut, join(work, "cut-out.gif")], { stdio: ["ignore", "pipe", "pipe"] }); } catch { /* warns only */ }
      return execFileSync("sh", ["-c", `'${options.native}' apply '${cut}' '${join(work, "cut-out.gif")}' 2>&1 >/dev/null || true`], { encoding: "utf8" });
    })();
    const expected = /warning: .*?cut\.gif: (.*)/.exec(cliWarning)?.[1];
    previews = await previewCount(page);
    await page.setInputFiles("#open-file", cut);
    await waitForCount(page, "#preview", "previews", previews);
    const kept = /(\d+) frames/.exec(await page.textContent("#source-size"))?.[1];
    const shown = await page.textContent("#warnings");
    check(expected && shown.includes(`cut.gif: ${expected}`) && shown.includes(`the ${kept} complete frames are kept`),
          `a GIF that breaks off warns as vortica does ("${shown}" / "${expected}")`);
    await axeViolations(page, "with a warning");
    const notSettings = join(work, "notes.ini");
    writeFileSync(notSettings, "shopping list\r\nmilk\r\n");
    await page.setInputFiles("#open-settings", notSettings);
    await page.waitForFunction(() => /holds no settings/.test(document.getElementById("warnings").textContent), null, { timeout: 10000 }).catch(() => {});
    const noSettings = await page.textContent("#warnings");
    check(/notes\.ini: line 1: no setting is called "shopping"; the line is skipped/.test(noSettings) && /notes\.ini holds no settings/.test(noSettings),
          `a file taken as settings that holds none says so, line by line ("${noSettings}")`);
    const matchIni = join(work, "match.ini");
    writeFileSync(matchIni, "[PlugIn]\r\nTruecolour = 0\r\nMainPalette = 9\r\n");
    previews = await previewCount(page);
    await page.click("#open-sample");
    await waitForCount(page, "#preview", "previews", previews);
    await page.setInputFiles("#open-settings", matchIni);
    await page.waitForFunction(() => !document.getElementById("warnings").hidden || true);
    await page.uncheck("#custom-palette");
    count = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForFunction((n) => window.vxStats.builds > n, count, { timeout: 60000 });
    check(/sample\.gif has no palette of its own: "Match original" makes an adaptive palette/.test(await page.textContent("#warnings")),
          `"Match original" without a palette warns as vortica does ("${await page.textContent("#warnings")}")`);
    await page.check("#custom-palette");
  });

  // What the user set while the engine was busy opening stays: a slow source, then a
  // settings file and an effect chosen before the source has opened.
  await part(async () => {
    const slow = join(work, "slow.gif");
    native("convert", writePngSequence(work, "slow", 2000, 1500, 40), slow);
    const effectIni = join(work, "emboss.ini");
    writeFileSync(effectIni, "[PlugIn]\r\nMainEffect = 1\r\n");
    previews = await previewCount(page);
    await page.setInputFiles("#open-file", slow);
    await page.setInputFiles("#open-settings", effectIni);
    await page.selectOption("#effect", { label: "Swirl" });
    await page.waitForFunction(() => document.getElementById("source-size").textContent.includes("2000 x 1500"), null, { timeout: 60000 });
    await previewSettled(page);
    const listed = await page.evaluate(() => document.getElementById("effect").selectedOptions[0]?.text);
    const [saved] = await Promise.all([page.waitForEvent("download"), page.click("#save-settings")]);
    await saved.saveAs(join(work, "after-race.ini"));
    const engineEffect = /\r\nMainEffect = (\d+)\r\n/.exec(readFileSync(join(work, "after-race.ini"), "latin1"))?.[1];
    check(listed === "Swirl" && engineEffect === "17", `an effect chosen while a source opens stays on screen and in the engine (list ${listed}, engine ${engineEffect})`);
  });

  // Escape cancels a running Build.
  await part(async () => {
    count = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForSelector("#cancel:not([hidden])", { timeout: 10000 });
    await page.keyboard.press("Escape");
    // The outcome is told once the build's pending step returns, which may wait for the
    // preview of a large source.
    await page.waitForFunction(() => document.getElementById("cancel").hidden &&
                                     /cancelled/i.test(document.getElementById("announce").textContent),
                               null, { timeout: 30000 }).catch(() => {});
    check(/cancelled/i.test(await page.textContent("#announce")) && await page.evaluate((n) => window.vxStats.builds === n, count),
          `Escape cancels the Build ("${await page.textContent("#announce")}")`);
    await axeViolations(page, "after Escape");
  });

  // Reduced motion: the result starts paused. Dark: a dark page that axe still passes.
  await part(async () => {
    await page.emulateMedia({ reducedMotion: "reduce", colorScheme: "dark" });
    await page.reload();
    await page.waitForSelector("body[data-ready='1']", { timeout: 30000 });
    previews = await previewCount(page);
    await page.click("#open-sample");
    await waitForCount(page, "#preview", "previews", previews);
    count = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForFunction((n) => window.vxStats.builds > n, count, { timeout: 60000 });
    await page.waitForTimeout(600);
    check((await page.textContent("#play")).trim() === "Play" && (await page.inputValue("#result-frame")) === "0", "with reduced motion the result starts paused");
    const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    const dark = background.match(/\d+/g).slice(0, 3).map(Number).every((c) => c < 60);
    check(dark, `a dark scheme gets a dark page (${background})`);
    await axeViolations(page, "in the dark scheme");
    await page.evaluate(() => window.scrollTo(0, 0));
    await shot(page, "dark");
    await page.emulateMedia({ reducedMotion: "no-preference", colorScheme: "light" });
  });

  // A phone: every target at least 24 px each way.
  await part(async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const small = await page.evaluate(() => [...document.querySelectorAll("button, select, input, .button")]
      .filter((el) => el.getClientRects().length && !el.closest("[hidden]") && !el.classList.contains("visually-hidden"))
      .map((el) => ({ id: el.id || el.getAttribute("for") || el.dataset.setting || el.textContent.trim(), box: el.getBoundingClientRect() }))
      .filter(({ box }) => box.width < 24 || box.height < 24)
      .map(({ id, box }) => `${id} ${Math.round(box.width)}x${Math.round(box.height)}`));
    check(small.length === 0, `every target on a phone is at least 24 px each way${small.length ? `: ${small.join(", ")}` : ""}`);
    await axeViolations(page, "on a phone");
    await page.evaluate(() => window.scrollTo(0, 0));
    await shot(page, "phone");
    check(session.problems.filter((p) => !/ERR_INTERNET_DISCONNECTED|net::/.test(p)).length === 0, `no errors in the page${session.problems.length ? `: ${session.problems.join("; ")}` : ""}`);
  });

} catch (error) {
  failures.push(String(error.stack || error));
  console.log(`FAIL ${error.stack || error}`);
} finally {
  await session.close();
}

// ---- In a page of its own (the engines above hold much memory) ----------------------------------
// A large source whose every frame has see-through pixels, opened first thing: either it
// previews once open, or Open refuses it at once, naming the memory it would need.
await part(async () => {
  const gif = join(work, "clear.gif");
  native("convert", writePngSequence(work, "clear", 4000, 4000, 16, true), join(work, "clear-first.gif"));
  try {
    execFileSync("gifsicle", ["--transparent=0", join(work, "clear-first.gif"), "-o", gif]);
  } catch {
    console.log("SKIPPED: no gifsicle to mark every frame see-through");
    return;
  }
  const fresh = await openPlayground(options.site);
  const { page } = fresh;
  const held = await page.textContent("#source-name");
  const previews = await previewCount(page);
  await page.setInputFiles("#open-file", gif);
  await page.waitForFunction((n) => !document.getElementById("message").hidden ||
    Number(document.getElementById("preview").dataset.previews || 0) > n, previews, { timeout: 120000 });
  await previewSettled(page);
  const message = await page.isVisible("#message") ? await page.textContent("#message") : "";
  const previewed = !message && (await page.textContent("#source-size")).includes("4000 x 4000, 16 frames");
  const refused = /needs about \d+ MB of memory/.test(message) && !/Memory error/.test(message) && (await page.textContent("#source-name")) === held;
  check(previewed || refused, `a 4000 x 4000 GIF, every frame see-through, previews or is refused at Open with its need ("${message}")`);
  await fresh.close();
});
rmSync(work, { recursive: true, force: true });

if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log("All site checks passed.");
