// A static file server for the playground on the loopback address only.
//   node web/serve.mjs SITE_FOLDER [PORT]      (PORT 0 or none: a free port)
// Prints the address. startServer() is what the browser test uses.
import { createServer } from "node:http";
import { readFile, realpath, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".gif": "image/gif",
};

export async function startServer(site, port = 0) {
  const root = resolve(site);
  const realRoot = await realpath(root);
  const server = createServer(async (req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    // Only regular files inside the site folder are served: the name must lie inside it, and
    // so must the file itself once symbolic links are followed.
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const real = await realpath(file);
      if (!real.startsWith(realRoot + sep) || !(await stat(real)).isFile()) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
        return;
      }
      const body = await readFile(real);
      res.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream", "Cache-Control": "no-cache" });
      res.end(body);
    } catch {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
    }
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] || "").href) {
  const [site, port] = process.argv.slice(2);
  if (!site) {
    console.error("usage: node web/serve.mjs SITE_FOLDER [PORT]");
    process.exit(2);
  }
  const { url } = await startServer(site, Number(port || 0));
  console.log(`The playground is at ${url} (Ctrl+C stops it)`);
}
