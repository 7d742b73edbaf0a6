"use strict";
// Keeps the folder's page for use offline: the files the page loads, as
// this release holds them, are kept at the first visit, and every later
// request for one is answered from them, with or without a network. The
// notices are kept too, once the worker runs: the page never waits for
// them. Any other file of the folder is kept as it arrives. A new release's
// worker differs from this one, so the browser installs it, and it keeps
// its own files in place of these. Each folder on a server keeps its own.

const RELEASE = "@PROJECT_VERSION@";
const FILES = [@PAGE_FILES@];
const NOTICES = "@NOTICES_PAGE@";
const PREFIX = `age_calculator ${self.registration.scope} `;
const KEPT = PREFIX + RELEASE;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(KEPT)
      // Each file as the server has it now, not as the browser's cache
      // kept it (which a server that sends no Cache-Control lets it keep
      // for days): asked again if changed, and unchanged not sent again.
      .then((kept) =>
        kept.addAll(["./", ...FILES].map((file) => new Request(file, { cache: "no-cache" }))),
      )
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names.filter((name) => name.startsWith(PREFIX) && name !== KEPT).map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
  caches
    .open(KEPT)
    .then((kept) => kept.add(new Request(NOTICES, { cache: "no-cache" })))
    .catch(() => {});
});

async function answer(request) {
  const kept = await caches.open(KEPT);
  const found = await kept.match(request, { ignoreSearch: true });
  if (found) return found;
  const fetched = await fetch(request);
  if (fetched.ok && new URL(request.url).origin === self.location.origin) {
    await kept.put(request, fetched.clone());
  }
  return fetched;
}

self.addEventListener("fetch", (event) => {
  if (event.request.method === "GET") event.respondWith(answer(event.request));
});
