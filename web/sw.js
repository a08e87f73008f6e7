// The playground's service worker: keeps a copy of the site so that it opens offline. Only
// the site's own files are handled; the cache is named after the release (sw.js?v=VERSION)
// and older releases' caches go when this one takes over. The network comes first, so a
// reachable site is always the newest; the copy serves when it cannot be reached.
"use strict";

const version = new URL(self.location.href).searchParams.get("v") || "unversioned";
const cachePrefix = "vortica-playground-";
const cacheName = cachePrefix + version;
// As the page asks for them: the engine's files under the version.
const versioned = (name) => `${name}?v=${encodeURIComponent(version)}`;
const files = ["./", "index.html", "engine.js", "app.js", "style.css", "icon.svg", "manifest.webmanifest",
  versioned("worker.js"), versioned("vortica.js"), versioned("vortica.wasm")];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(cachePrefix) && name !== cacheName).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok && response.type === "basic") {
      const copy = response.clone();
      event.waitUntil(caches.open(cacheName).then((cache) => cache.put(request, copy)));
    }
    return response;
  }, () => caches.open(cacheName).then((cache) => cache.match(request)).then((kept) => kept || Response.error())));
});
