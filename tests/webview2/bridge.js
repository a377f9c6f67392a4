// The browser side of the stand-in WebView2 runtime: a loopback TCP server that the stand-in's
// client library (inside the program under Wine) connects to when TARVEX_STANDIN_BRIDGE names
// its port. Each controller the program creates becomes a page of one headless Chromium; the
// page's origin stands for "app://ui" and every request it makes is answered by the program's
// own WebResourceRequested handler; chrome.webview carries messages both ways.
const net = require("node:net");
const path = require("node:path");
const { chromium } = require(path.join(__dirname, "..", "ui", "node_modules", "playwright-core"));

// Chromium cannot load a scheme it does not know, so the page lives at an address that no
// network answers and that maps one to one onto "app://ui/".
const pageOrigin = "http://app-ui.invalid";
const appOrigin = "app://ui";

function ToApp(url) {
  return url.startsWith(pageOrigin + "/") ? appOrigin + url.slice(pageOrigin.length) : null;
}
function ToPage(uri) {
  return uri.startsWith(appOrigin + "/") ? pageOrigin + uri.slice(appOrigin.length) : null;
}
const b64 = (text) => Buffer.from(text, "utf8").toString("base64");
const unb64 = (text) => Buffer.from(text || "", "base64");

function ParseHeaders(text) {
  const headers = {};
  for (const line of text.split("\r\n")) {
    const colon = line.indexOf(":");
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return headers;
}

// What the WebView2 runtime gives every page: chrome.webview with postMessage and the
// "message" event, whose data is the posted JSON, parsed.
function HostObjectScript() {
  const target = new EventTarget();
  const webview = {
    postMessage(message) {
      const isString = typeof message === "string";
      window.__tarvexBridgePost(isString ? "s" : "j", isString ? message : JSON.stringify(message));
    },
    addEventListener: (type, listener, options) => target.addEventListener(type, listener, options),
    removeEventListener: (type, listener, options) => target.removeEventListener(type, listener, options),
  };
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, "webview", { value: webview, configurable: false });
  Object.defineProperty(window, "__tarvexBridgeDeliver", {
    value: (json) => target.dispatchEvent(new MessageEvent("message", { data: JSON.parse(json) })),
  });
}

function ChromiumPath() {
  return process.env.TARVEX_CHROMIUM || process.env.CHROMIUM_PATH || "/usr/bin/chromium";
}

class Bridge {
  constructor() {
    this.browser = null;
    this.server = null;
    this.socket = null;
    this.views = new Map(); // id -> { context, page, open, closed, loaded }
    this.routes = new Map(); // request id -> route
    this.nextRequest = 1;
    this.log = []; // every line both ways, for failures
    this.requests = []; // every app:// address the pages asked for
    this.listeners = new Set();
  }

  async start() {
    this.browser = await chromium.launch({
      executablePath: ChromiumPath(),
      headless: true,
      args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"],
    });
    this.server = net.createServer((socket) => this.attach(socket));
    await new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.port = this.server.address().port;
  }

  async stop() {
    if (this.socket) this.socket.destroy();
    if (this.server) await new Promise((resolve) => this.server.close(resolve));
    if (this.browser) await this.browser.close();
  }

  attach(socket) {
    this.socket = socket;
    socket.setNoDelay(true);
    let pending = "";
    socket.on("data", (data) => {
      pending += data.toString("latin1");
      for (let end; (end = pending.indexOf("\n")) >= 0;) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        this.handle(line.split("\t")).catch((error) => this.log.push(`error: ${error.stack || error}`));
      }
    });
    socket.on("error", () => {});
  }

  send(fields) {
    if (this.socket && !this.socket.destroyed) this.socket.write(fields.join("\t") + "\n");
  }

  // The newest page that is open.
  current() {
    let latest = null;
    for (const view of this.views.values()) if (!view.closed) latest = view;
    return latest;
  }

  notify() {
    for (const listener of this.listeners) listener();
  }

  // Resolves when fn() is truthy, checked after every event and every 50 ms.
  waitFor(fn, what, timeoutMs = 20000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        let value;
        try { value = fn(); } catch (error) { value = undefined; }
        if (!value) return false;
        cleanup();
        resolve(value);
        return true;
      };
      const timer = setInterval(check, 50);
      const deadline = setTimeout(() => {
        cleanup();
        reject(new Error(`timed out waiting for ${what}; bridge log tail:\n${this.log.slice(-20).join("\n")}`));
      }, timeoutMs);
      const cleanup = () => {
        clearInterval(timer);
        clearTimeout(deadline);
        this.listeners.delete(check);
      };
      this.listeners.add(check);
      check();
    });
  }

  async handle(fields) {
    const [verb, idText] = fields;
    this.log.push(`<- ${verb} ${fields.slice(1, 3).join(" ")}`.slice(0, 200));
    if (verb === "open") return this.open(Number(idText), Number(fields[2]), Number(fields[3]));
    if (verb === "response") return this.respond(fields);
    const view = this.views.get(Number(idText));
    if (!view) return;
    await view.ready;
    if (verb === "bounds") {
      const width = Number(fields[2]);
      const height = Number(fields[3]);
      if (width > 0 && height > 0 && !view.closed) await view.page.setViewportSize({ width, height });
      view.bounds = { width, height };
    } else if (verb === "navigate") {
      const target = ToPage(unb64(fields[2]).toString("utf8"));
      if (target) view.page.goto(target).catch((error) => this.log.push(`goto: ${error.message}`));
    } else if (verb === "post") {
      const json = unb64(fields[2]).toString("utf8");
      view.received.push(JSON.parse(json));
      if (!view.closed) {
        await view.page.evaluate((text) => window.__tarvexBridgeDeliver(text), json)
          .catch((error) => this.log.push(`post: ${error.message}`));
      }
    } else if (verb === "close") {
      view.closed = true;
      await view.context.close().catch(() => {});
    }
    this.notify();
  }

  async open(id, width, height) {
    const view = { id, closed: false, received: [], sent: [], errors: [], bounds: { width, height } };
    this.views.set(id, view);
    view.ready = (async () => {
      view.context = await this.browser.newContext({
        viewport: { width: width > 0 ? width : 340, height: height > 0 ? height : 120 },
        deviceScaleFactor: 1,
      });
      await view.context.exposeBinding("__tarvexBridgePost", (source, kind, text) => {
        view.sent.push(kind === "s" ? text : JSON.parse(text));
        this.send(["message", String(id), kind, b64(text)]);
        this.notify();
      });
      await view.context.addInitScript(HostObjectScript);
      await view.context.route("**/*", (route) => {
        const uri = ToApp(route.request().url());
        // Nothing comes from the network.
        if (!uri) return route.abort("blockedbyclient");
        this.requests.push(uri);
        const request = this.nextRequest++;
        this.routes.set(request, route);
        this.send(["request", String(id), String(request), b64(uri)]);
      });
      view.page = await view.context.newPage();
      view.page.on("pageerror", (error) => view.errors.push(String(error)));
    })();
    await view.ready;
    this.notify();
  }

  async respond(fields) {
    const route = this.routes.get(Number(fields[1]));
    if (!route) return;
    this.routes.delete(Number(fields[1]));
    const status = Number(fields[2]);
    if (!status) return route.abort("failed").catch(() => {});
    await route.fulfill({
      status,
      headers: ParseHeaders(unb64(fields[4]).toString("utf8")),
      body: unb64(fields[5]),
    }).catch(() => {});
    this.notify();
  }
}

module.exports = { Bridge, pageOrigin, appOrigin };
