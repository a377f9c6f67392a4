// Serves the page's three files and icon fixtures on localhost, drives
// Debian's chromium through playwright-core, and talks to the page through
// the host-object shim.
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const assert = require("node:assert/strict");
const { chromium } = require("playwright-core");
const { iconKeys, iconImages } = require("./fixtures/icons");

const repoRoot = path.resolve(__dirname, "..", "..");
const pageDir = path.join(repoRoot, "app", "ui");
const shimPath = path.join(__dirname, "shim.js");
const popupWidth = 340;

const pageFiles = {
  "/index.html": "text/html; charset=utf-8",
  "/app.css": "text/css; charset=utf-8",
  "/app.js": "text/javascript; charset=utf-8",
};

function ChromiumPath() {
  for (const name of ["TARVEX_CHROMIUM", "CHROMIUM_PATH"]) {
    if (process.env[name]) return process.env[name];
  }
  const dirs = (process.env.PATH || "").split(path.delimiter);
  for (const exe of ["chromium", "chromium-browser", "google-chrome"]) {
    for (const dir of dirs) {
      const candidate = path.join(dir, exe);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch { /* keep looking */ }
    }
  }
  throw new Error("no chromium found: install Debian's chromium or set TARVEX_CHROMIUM");
}

// Files are read on every request so an edited page is picked up at once.
function StartServer() {
  const stalled = new Set();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://localhost");
    const type = pageFiles[url.pathname];
    if (type) {
      res.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
      res.end(fs.readFileSync(path.join(pageDir, url.pathname.slice(1))));
      return;
    }
    const icon = /^\/icon\/(.+)\.png$/.exec(url.pathname);
    if (icon && icon[1] === iconKeys.stalled) {
      stalled.add(res);
      res.on("close", () => stalled.delete(res));
      return;
    }
    if (icon && iconImages.has(icon[1])) {
      res.writeHead(200, { "Content-Type": "image/png" });
      res.end(iconImages.get(icon[1]));
      return;
    }
    res.writeHead(404, { "Content-Type": "text/plain" });
    res.end("Not Found");
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({
        origin,
        close: () => new Promise((done) => {
          for (const res of stalled) res.destroy();
          server.closeAllConnections();
          server.close(done);
        }),
      });
    });
  });
}

function LaunchBrowser() {
  return chromium.launch({
    executablePath: ChromiumPath(),
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
}

function Sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls from Node rather than in the page: the page's timers may be faked.
async function WaitFor(page, fn, arg, what = "condition", timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await Sleep(10);
  }
}

const clockStart = Date.UTC(2025, 0, 6, 12, 0, 0);

// Opens the page in a fresh context. With clock, the page's timers are faked
// and paused once the page has sent "ready"; tests move time with runFor.
async function OpenPopup(env, { clock = false, height = 600 } = {}) {
  const context = await env.browser.newContext({
    viewport: { width: popupWidth, height },
    deviceScaleFactor: 1,
  });
  await context.addInitScript({ path: shimPath });
  const page = await context.newPage();
  const errors = [];
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    // Failed loads (404 icons, the browser's own favicon probe) are tested where they matter.
    if (message.type() === "error" && !message.text().startsWith("Failed to load resource")) errors.push(message.text());
  });
  page.on("dialog", (dialog) => {
    errors.push(`dialog opened: ${dialog.message()}`);
    dialog.dismiss().catch(() => {});
  });
  if (clock) await page.clock.install({ time: clockStart });
  await page.goto(env.server.origin + "/index.html");
  await WaitFor(page, () => window.__host.sent.includes("ready"), undefined, '"ready"');
  if (clock) await page.clock.pauseAt(clockStart + 1000);
  return new Popup(context, page, errors, requests);
}

// Plain defaults for one entry of the apps message; tests override fields.
function Game(fields) {
  const exe = fields.exe || `C:\\Games\\${fields.name || "game.exe"}`;
  return {
    exe,
    name: exe.split(/[\\/]/).pop(),
    title: "",
    state: "available",
    reason: "",
    detail: "",
    restart: false,
    mode: "",
    running: false,
    lastSeen: 1700000000,
    icon: "",
    working: false,
    scale: 0,
    fps: 0,
    ...fields,
  };
}

class Popup {
  constructor(context, page, errors, requests) {
    this.context = context;
    this.page = page;
    this.errors = errors;
    this.requests = requests;
  }

  sent() {
    return this.page.evaluate(() => window.__host.sent.slice());
  }

  async commands(verb) {
    return (await this.sent()).filter((m) => m === verb || m.startsWith(verb + "\t"));
  }

  // What the page sent on its own accord, less the load and layout reports.
  async actions() {
    return (await this.sent()).filter((m) => !/^(ready|shown|height)(\t|$)/.test(m));
  }

  clearSent() {
    return this.page.evaluate(() => { window.__host.sent.length = 0; });
  }

  send(message) {
    return this.page.evaluate((m) => window.__host.dispatch(m), message);
  }

  apps(list, extra = {}) {
    return this.send({ type: "apps", autostart: false, apps: list, build: 7, ...extra });
  }

  rows() {
    return this.page.evaluate(() => Array.from(document.querySelectorAll("#games > li.game"), (li) => {
      const badge = li.querySelector(".badge");
      const image = badge.querySelector("img");
      const status = li.querySelector(".status");
      const reason = li.querySelector(".reason");
      const input = li.querySelector(".switch input");
      return {
        exe: li.dataset.exe,
        title: li.querySelector(".title").textContent,
        status: status.textContent,
        tone: status.dataset.tone || "",
        statusShown: getComputedStyle(status).display !== "none",
        initials: image ? null : badge.textContent,
        hasIcon: badge.classList.contains("has-icon"),
        iconSrc: image ? image.src : null,
        tint: li.style.getPropertyValue("--tint"),
        checked: input.checked,
        disabled: input.disabled,
        switchShown: input.closest(".switch").getClientRects().length > 0,
        ariaLabel: input.getAttribute("aria-label"),
        unsupported: li.classList.contains("unsupported"),
        reason: reason.textContent,
        reasonShown: reason.getClientRects().length > 0,
      };
    }));
  }

  async row(exe) {
    const row = (await this.rows()).find((r) => r.exe === exe);
    if (!row) throw new Error(`no row for ${exe}`);
    return row;
  }

  listItems() {
    return this.page.evaluate(() => Array.from(document.querySelectorAll("#games > li"),
      (li) => ({ className: li.className, text: li.textContent.replace(/\s+/g, " ").trim() })));
  }

  rowLocator(exe) {
    return this.page.locator(`xpath=//ul[@id="games"]/li[@data-exe=${XPathString(exe)}]`);
  }

  // The real, invisible checkbox that covers a row's switch.
  rowSwitch(exe) {
    return this.rowLocator(exe).locator(".switch input");
  }

  close() {
    return this.context.close();
  }
}

function XPathString(text) {
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text.split('"').map((part) => `"${part}"`).join(`, '"', `)})`;
}

// One browser and one server per test file.
function Environment() {
  const env = { browser: null, server: null };
  env.start = async () => {
    env.server = await StartServer();
    env.browser = await LaunchBrowser();
  };
  env.stop = async () => {
    if (env.browser) await env.browser.close();
    if (env.server) await env.server.close();
  };
  // Runs fn with a fresh page; afterwards the page must have thrown nothing,
  // opened no dialog and sent only strings, as the host reads only strings.
  env.run = async (options, fn) => {
    const popup = await OpenPopup(env, options);
    try {
      await fn(popup);
      assert.deepEqual(popup.errors, [], "page errors");
      const nonStrings = (await popup.sent()).filter((m) => typeof m !== "string");
      assert.deepEqual(nonStrings, [], "non-string messages to the host");
    } finally {
      await popup.close();
    }
  };
  return env;
}

module.exports = { Environment, OpenPopup, Game, WaitFor, Sleep, iconKeys, repoRoot, pageDir, popupWidth };
