// The unpacked playground release in headless Chromium: its site/ served by the server script
// beside it (serve) or by a plain static server (plain: Python's), the engine loads, the
// footer names the release's version and the built-in sample previews.
//   node tools/release/check_site.mjs UNPACKED_FOLDER VERSION serve|plain
// Exit 0 passed, 1 failed.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { join } from "node:path";
import { findChromium } from "../../web/tests/browser.mjs";

const [unpacked, version, serverKind] = process.argv.slice(2);
if (!unpacked || !version || !["serve", "plain"].includes(serverKind)) {
  console.error("usage: check_site.mjs UNPACKED_FOLDER VERSION serve|plain");
  process.exit(2);
}
const site = join(unpacked, "site");
const require = createRequire(new URL("../../web/tests/package.json", import.meta.url));
const playwright = await import(require.resolve("playwright-core"));
const chromium = playwright.chromium || playwright.default.chromium;

const server = serverKind === "serve"
  ? spawn(process.execPath, [join(unpacked, "serve.mjs"), site, "0"], { stdio: ["ignore", "pipe", "inherit"] })
  : spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", site], { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve, reject) => {
  let printed = "";
  server.stdout.on("data", (chunk) => {
    printed += chunk;
    const found = printed.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
    if (found) resolve(`http://127.0.0.1:${found[1]}/`);
  });
  server.on("exit", (code) => reject(new Error(`the site's server ended (${code}): ${printed}`)));
  setTimeout(() => reject(new Error("the site's server printed no address")), 10000);
});

const failures = [];
const check = (condition, what) => {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  if (!condition) failures.push(what);
};
const browser = await chromium.launch({
  executablePath: findChromium(),
  headless: true,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
try {
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("response", (response) => { if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`); });
  await page.goto(url);
  await page.waitForSelector("body[data-ready='1']", { timeout: 30000 });
  check(true, "the unpacked site loads its engine");
  check(((await page.textContent("footer")) || "").includes(version), `the footer names version ${version}`);
  await page.click("#open-sample");
  await page.waitForFunction(() => Number(document.getElementById("preview").dataset.previews || 0) > 0, null, { timeout: 60000 });
  check(true, "the built-in sample previews");
  check(problems.length === 0, `no page errors or failed requests${problems.length ? ": " + problems.join("; ") : ""}`);
} catch (error) {
  check(false, String(error));
} finally {
  await browser.close();
  server.kill();
}
process.exit(failures.length ? 1 : 0);
