// The playground against the native build, side by side in one run:
//   preview  a 640 x 480 frame with Swirl after a slider move: in the page, from the move to
//            the drawn preview (median of the moves), against the native kernel on the same
//            frame size (Google Benchmark, RunKernel/Swirl);
//   build    the 32-frame built-in sample with the default options but true colour off: the
//            page's Build and .gif writing against the native `vortica apply` of the same
//            (median of runs; the native figure also holds the process start and drawing
//            the sample).
//   node bench/web_bench.mjs [--site out/wasm/web] [--native out/native/bin]
// Needs the wasm and native presets built and web/tests' npm packages installed.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openPlayground, parseArguments, previewCount, waitForCount } from "../web/tests/browser.mjs";

const options = { site: "out/wasm/web", native: "out/native/bin", ...parseArguments(process.argv.slice(2)) };
const vortica = join(options.native, "vortica");
const work = mkdtempSync(join(tmpdir(), "vortica-web-bench-"));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const moves = 25, builds = 5;

// Native figures first.
const kernel = JSON.parse(execFileSync(join(options.native, "bench_effects_bench"),
  ["--benchmark_filter=RunKernel/Swirl$", "--benchmark_format=json", "--benchmark_min_time=0.5"], { encoding: "utf8" }));
const nativeKernelMs = kernel.benchmarks[0].real_time / (kernel.benchmarks[0].time_unit === "ms" ? 1 : kernel.benchmarks[0].time_unit === "us" ? 1e3 : 1e6);
const nativeBuilds = [];
for (let i = 0; i < builds; i++) {
  const started = process.hrtime.bigint();
  execFileSync(vortica, ["apply", "--sample", join(work, "native.gif"), "--quiet", "--no-true-colour"]);
  nativeBuilds.push(Number(process.hrtime.bigint() - started) / 1e6);
}

const large = join(work, "frame640.gif");
execFileSync(vortica, ["sample", large, "--size", "640x480", "--frames", "1"]);

const session = await openPlayground(options.site);
const { page } = session;
const previewTimes = [], engineTimes = [], pageBuilds = [], pageShown = [];
try {
  let previews = await previewCount(page);
  await page.setInputFiles("#open-file", large);
  previews = await waitForCount(page, "#preview", "previews", previews);
  await page.selectOption("#effect", { label: "Swirl" });
  previews = await waitForCount(page, "#preview", "previews", previews);
  const angle = page.locator("#param-193");
  await angle.focus();
  for (let i = 0; i < moves; i++) {
    // One move at a time: each preview is the one that move asked for.
    await page.keyboard.press(i % 2 ? "ArrowLeft" : "ArrowRight");
    previews = await waitForCount(page, "#preview", "previews", previews);
    const stats = await page.evaluate(() => window.vxStats);
    previewTimes.push(stats.lastPreviewMs);
    engineTimes.push(stats.lastEngineMs);
  }

  await page.click("#open-sample");
  await waitForCount(page, "#preview", "previews", previews);
  await page.uncheck("input[data-setting='Truecolour']");
  // The same effect as the native runs: the default one.
  await page.selectOption("#effect", { label: "Raster" });
  for (let i = 0; i < builds; i++) {
    const before = await page.evaluate(() => window.vxStats.builds);
    await page.click("#build");
    await page.waitForFunction((n) => window.vxStats.builds > n, before, { timeout: 120000 });
    // Writing the .gif belongs to the figure, as it does to the native run's.
    await Promise.all([page.waitForEvent("download"), page.click("#download-gif")]);
    pageBuilds.push(await page.evaluate(() => window.vxStats.lastBuildMs + window.vxStats.lastDownloadMs));
    pageShown.push(await page.evaluate(() => window.vxStats.lastBuildShownMs));
  }
} finally {
  await session.close();
  rmSync(work, { recursive: true, force: true });
}

const row = (name, value) => console.log(`${name.padEnd(58)} ${value}`);
row("preview 640 x 480, Swirl: page, slider move to drawn (ms)", median(previewTimes).toFixed(1));
row("preview 640 x 480, Swirl: page, engine call alone (ms)", median(engineTimes).toFixed(1));
row("preview 640 x 480, Swirl: native kernel (ms)", nativeKernelMs.toFixed(1));
row("preview: page minus native (ms)", (median(previewTimes) - nativeKernelMs).toFixed(1));
row("build, 32-frame sample, Raster: page Build + .gif (ms)", median(pageBuilds).toFixed(0));
row("build, 32-frame sample, Raster: native vortica apply (ms)", median(nativeBuilds).toFixed(0));
row("build: page / native", (median(pageBuilds) / median(nativeBuilds)).toFixed(2));
row("build: page, Build pressed to result shown (ms)", median(pageShown).toFixed(0));
