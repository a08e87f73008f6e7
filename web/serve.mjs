// A static file server for the playground on the loopback address only.
//   node serve.mjs SITE_FOLDER [PORT]      (PORT 0 or none: a free port)
// Prints the address. startServer() is what the browser test uses.
// GET and HEAD only; every answer carries the page's security headers; files are validated
// by ETag and Last-Modified, compressed when the client takes it, and the engine files asked
// for under a version (?v=...) may be kept for a year, since a new release asks anew.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { readFile, realpath, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".gif": "image/gif",
};
const compressible = new Set([".html", ".js", ".mjs", ".css", ".wasm", ".webmanifest", ".json", ".svg"]);
const engineFiles = new Set(["vortica.js", "vortica.wasm"]);

// What the page needs and nothing more: its own scripts, workers from its own blobs, the
// engine compiled from WebAssembly; pictures are drawn into canvases, downloads are blobs.
export const contentSecurityPolicy = [
  "default-src 'self'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "worker-src 'self' blob:",
  "img-src 'self'",
  "style-src 'self'",
  "connect-src 'self'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join("; ");

const securityHeaders = {
  "Content-Security-Policy": contentSecurityPolicy,
  "X-Content-Type-Options": "nosniff",
  "Cross-Origin-Opener-Policy": "same-origin",
  "Cross-Origin-Resource-Policy": "same-origin",
  "Referrer-Policy": "no-referrer",
};

// Compressed bodies, made once per file version (the site's files are few and small).
const compressedCache = new Map();

function compressed(file, body, etag, encoding) {
  const key = `${file}\0${etag}\0${encoding}`;
  if (!compressedCache.has(key)) {
    compressedCache.set(key, encoding === "br"
      ? brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 9, [constants.BROTLI_PARAM_SIZE_HINT]: body.length } })
      : gzipSync(body, { level: 9 }));
  }
  return compressedCache.get(key);
}

function chooseEncoding(accepted) {
  const names = String(accepted || "").toLowerCase().split(",").map((part) => part.trim().split(";")[0]);
  if (names.includes("br")) return "br";
  if (names.includes("gzip")) return "gzip";
  return "";
}

function answer(res, status, headers = {}, body = "") {
  res.writeHead(status, { ...securityHeaders, ...headers });
  res.end(body);
}

function notFound(res, method) {
  answer(res, 404, { "Content-Type": "text/plain; charset=utf-8", "Content-Length": 10 }, method === "HEAD" ? "" : "not found\n");
}

// The file inside the site folder the path names, or null; symbolic links that lead out of
// it are not followed.
async function siteFile(root, realRoot, path) {
  const file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return { forbidden: true };
  try {
    const real = await realpath(file);
    const info = await stat(real);
    if (!real.startsWith(realRoot + sep) || !info.isFile()) return null;
    return { real, info, extension: extname(file) };
  } catch {
    return null;
  }
}

function isFresh(req, etag, modified) {
  const match = req.headers["if-none-match"];
  if (match) return match.split(",").some((tag) => tag.trim() === etag || tag.trim() === "*");
  const since = Date.parse(req.headers["if-modified-since"] || "");
  return !Number.isNaN(since) && Math.floor(modified / 1000) * 1000 <= since;
}

async function serve(root, realRoot, req, res) {
  if (req.method !== "GET" && req.method !== "HEAD") {
    answer(res, 405, { Allow: "GET, HEAD", "Content-Type": "text/plain; charset=utf-8" }, "only GET and HEAD\n");
    return;
  }
  let url, path;
  try {
    url = new URL(req.url, "http://localhost");
    path = decodeURIComponent(url.pathname);
  } catch {
    answer(res, 400);
    return;
  }
  if (path.endsWith("/")) path += "index.html";
  const found = await siteFile(root, realRoot, path);
  if (found && found.forbidden) return answer(res, 403);
  if (!found) return notFound(res, req.method);
  const { real, info, extension } = found;
  const body = await readFile(real);
  const etag = `"${createHash("sha256").update(body).digest("base64url").slice(0, 27)}"`;
  const name = real.slice(real.lastIndexOf(sep) + 1);
  const headers = {
    "Content-Type": types[extension] || "application/octet-stream",
    ETag: etag,
    "Last-Modified": new Date(info.mtimeMs).toUTCString(),
    "Cache-Control": engineFiles.has(name) && url.searchParams.has("v") ? "public, max-age=31536000, immutable" : "no-cache",
    Vary: "Accept-Encoding",
  };
  if (isFresh(req, etag, info.mtimeMs)) return answer(res, 304, headers);
  const encoding = compressible.has(extension) ? chooseEncoding(req.headers["accept-encoding"]) : "";
  const sent = encoding ? compressed(real, body, etag, encoding) : body;
  if (encoding) headers["Content-Encoding"] = encoding;
  headers["Content-Length"] = sent.length;
  answer(res, 200, headers, req.method === "HEAD" ? "" : sent);
}

export async function startServer(site, port = 0) {
  const root = resolve(site);
  const realRoot = await realpath(root);
  const server = createServer((req, res) => {
    serve(root, realRoot, req, res).catch(() => {
      if (!res.headersSent) notFound(res, req.method);
      else res.destroy();
    });
  });
  // A client may close its side once the request is sent; the answer still goes out.
  server.httpAllowHalfOpen = true;
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] || "").href) {
  const [site, port] = process.argv.slice(2);
  if (!site) {
    console.error("usage: node serve.mjs SITE_FOLDER [PORT]");
    process.exit(2);
  }
  const { url } = await startServer(site, Number(port || 0));
  console.log(`The playground is at ${url} (Ctrl+C stops it)`);
}
