"use strict";

// The popup page. Everything shown comes from the program's messages; every
// action goes back as a TAB-separated command. Text from the program is only
// ever set through textContent, never parsed as markup.
(() => {
  const noteLifetimeMs = 7000;
  const imageWaitMs = 400;
  const tints = ["#7aa2ff", "#f5a524", "#f87171", "#4ade80", "#c084fc", "#22d3ee", "#fb923c", "#a3a3b5"];
  const checkTexts = {
    latest: "You're up to date",
    ready: "Update ready. Close your game first",
    "": "Couldn't check. Try again later",
  };
  // Letters, then letters, digits or apostrophes (typewriter or typographic).
  const wordPattern = /\p{L}[\p{L}\p{N}'\u2019]*/gu;

  const host = window.chrome && window.chrome.webview;

  const el = {
    body: document.body,
    popup: document.querySelector(".popup"),
    search: document.getElementById("search"),
    list: document.getElementById("games"),
    back: document.getElementById("back"),
    openSettings: document.getElementById("open-settings"),
    update: document.getElementById("update"),
    updateText: document.getElementById("update-text"),
    autostart: document.getElementById("autostart"),
    version: document.getElementById("version"),
    build: document.getElementById("build"),
    checkStatus: document.getElementById("check-status"),
    check: document.getElementById("check"),
    rowTemplate: document.getElementById("game-row"),
    welcomeTemplate: document.getElementById("welcome"),
  };

  let apps = [];
  let update = false;
  const pending = new Map();   // exe -> "install" | "uninstall"
  const notes = new Map();     // exe -> { text, tone, untilStopped }
  const rowCache = new Map();  // exe -> row parts, created once per exe
  let shownSent = false;
  let shownScheduled = false;
  let listShows = "";          // "welcome", "empty:<text>" or "rows"
  let lastHeight = -1;

  function Send(...parts) {
    if (host) host.postMessage(parts.join("\t"));
  }

  function Text(value) {
    return typeof value === "string" ? value : "";
  }

  // The program builds these, but a missing or mistyped field must not show
  // up as "undefined" or break sorting.
  function NormalizeApp(raw) {
    return {
      exe: raw.exe,
      name: Text(raw.name),
      title: Text(raw.title),
      state: Text(raw.state),
      reason: Text(raw.reason),
      detail: Text(raw.detail),
      restart: raw.restart === true,
      mode: Text(raw.mode),
      running: raw.running === true,
      lastSeen: Number.isFinite(raw.lastSeen) ? raw.lastSeen : 0,
      icon: Text(raw.icon),
      working: raw.working === true,
      scale: WholeNumber(raw.scale, 100),
      fps: WholeNumber(raw.fps, 1000),
    };
  }

  // A whole number from 1 to max, else 0 (not known).
  function WholeNumber(value, max) {
    return Number.isInteger(value) && value >= 1 && value <= max ? value : 0;
  }

  // A working boost with what the game's runtime reports: its render scale and frame rate. The
  // line is short to fit the row; its tooltip says what the figures are.
  function WorkingText(app) {
    let text = "Boost working";
    if (app.scale) text += " \u00b7 " + app.scale + "%";
    if (app.fps) text += " \u00b7 " + app.fps + " fps";
    return text;
  }

  function WorkingTooltip(app) {
    const parts = [];
    if (app.scale) parts.push("renders at " + app.scale + "% of the window's size, upscaled to fill it");
    if (app.fps) parts.push(app.fps + " frames a second at the last report");
    return parts.length ? "The game " + parts.join("; ") : "";
  }

  function DisplayName(app) {
    if (app.title !== "" && app.title !== app.name) return app.title;
    return app.name.replace(/\.exe$/i, "");
  }

  function Initials(name) {
    const words = name.match(wordPattern);
    if (!words) return "?";
    return words.slice(0, 2).map((word) => String.fromCodePoint(word.codePointAt(0))).join("").toUpperCase();
  }

  function Tint(exe) {
    let h = 7;
    for (const ch of exe) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
    return tints[h % tints.length];
  }

  function StatusOf(app) {
    const note = notes.get(app.exe);
    if (note) return { text: note.text, tone: note.tone };
    if (app.reason !== "") return { text: app.detail, tone: "" };
    if (app.state === "installed") {
      if (app.restart) return { text: "Restart the game to apply", tone: "good" };
      if (app.mode !== "") return { text: "Use borderless or windowed", tone: app.mode === "switch" ? "warn" : "" };
      if (app.working && app.running) return { text: WorkingText(app), tone: "good", tooltip: WorkingTooltip(app) };
      return { text: "", tone: "" };
    }
    if (app.running) return { text: "Playing now", tone: "" };
    return { text: "", tone: "" };
  }

  function Matches(app, query) {
    if (query === "") return true;
    return DisplayName(app).toLowerCase().includes(query) || app.name.toLowerCase().includes(query);
  }

  // Rows

  function CreateRow(exe) {
    const element = el.rowTemplate.content.firstElementChild.cloneNode(true);
    const row = {
      element,
      badge: element.querySelector(".badge"),
      title: element.querySelector(".title"),
      status: element.querySelector(".status"),
      reason: element.querySelector(".reason"),
      input: element.querySelector(".switch input"),
      badgeKey: null,
    };
    element.dataset.exe = exe;
    element.style.setProperty("--tint", Tint(exe));
    row.input.addEventListener("change", () => {
      const action = row.input.checked ? "install" : "uninstall";
      pending.set(exe, action);
      row.input.disabled = true;
      Send(action, exe);
    });
    element.addEventListener("dblclick", (event) => {
      if (event.target instanceof Element && event.target.closest(".switch")) return;
      Send("folder", exe);
    });
    return row;
  }

  function ShowInitials(badge, name) {
    badge.classList.remove("has-icon");
    badge.textContent = Initials(name);
  }

  function UpdateBadge(row, icon, name) {
    const key = JSON.stringify([icon, name]);
    if (row.badgeKey === key) return;
    row.badgeKey = key;
    const badge = row.badge;
    if (icon === "") {
      ShowInitials(badge, name);
      return;
    }
    const image = document.createElement("img");
    image.alt = "";
    image.draggable = false;
    image.addEventListener("error", () => {
      if (image.parentNode === badge) ShowInitials(badge, name);
    });
    // Relative, so it resolves to app://ui/icon/<key>.png where the page is served.
    image.src = "icon/" + encodeURIComponent(icon) + ".png";
    badge.classList.add("has-icon");
    badge.replaceChildren(image);
  }

  function SetText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  function UpdateRow(app) {
    let row = rowCache.get(app.exe);
    if (!row) {
      row = CreateRow(app.exe);
      rowCache.set(app.exe, row);
    }
    const name = DisplayName(app);
    const blocked = app.state === "blocked";
    const status = StatusOf(app);
    const action = pending.get(app.exe);

    UpdateBadge(row, app.icon, name);
    SetText(row.title, name);
    SetText(row.status, status.text);
    row.status.dataset.tone = status.tone;
    if (status.tooltip) row.status.title = status.tooltip;
    else row.status.removeAttribute("title");
    row.input.checked = action ? action === "install" : app.state === "installed";
    row.input.disabled = action !== undefined;
    row.input.setAttribute("aria-label", "Boost " + name);
    row.input.parentElement.hidden = blocked;
    row.element.classList.toggle("unsupported", blocked);
    SetText(row.reason, app.reason);
    row.reason.hidden = !(app.reason !== "" && blocked);
    return row.element;
  }

  function SameChildren(parent, elements) {
    const children = parent.children;
    if (children.length !== elements.length) return false;
    for (let i = 0; i < elements.length; i++) if (children[i] !== elements[i]) return false;
    return true;
  }

  function ShowSingle(kind, build) {
    if (listShows === kind) return;
    listShows = kind;
    el.list.replaceChildren(build());
  }

  function Render() {
    const query = el.search.value.trim().toLowerCase();
    if (apps.length === 0) {
      ShowSingle("welcome", () => el.welcomeTemplate.content.firstElementChild.cloneNode(true));
      return;
    }
    const matching = apps
      .map((app, index) => ({ app, index }))
      .filter(({ app }) => Matches(app, query))
      .sort((a, b) => (Number(b.app.running) - Number(a.app.running)) || (b.app.lastSeen - a.app.lastSeen) || (a.index - b.index));
    if (matching.length === 0) {
      const text = "No games match \u201c" + query + "\u201d";
      ShowSingle("empty:" + text, () => {
        const item = document.createElement("li");
        item.className = "empty";
        item.textContent = text;
        return item;
      });
      return;
    }
    const rows = matching.map(({ app }) => UpdateRow(app));
    listShows = "rows";
    if (!SameChildren(el.list, rows)) el.list.replaceChildren(...rows);
  }

  // Notes

  function AddNote(exe, text, tone, untilStopped) {
    const note = { text, tone, untilStopped };
    notes.set(exe, note);
    if (untilStopped) return;
    setTimeout(() => {
      if (notes.get(exe) !== note) return;
      notes.delete(exe);
      Render();
    }, noteLifetimeMs);
  }

  // Update controls

  function ApplyUpdateControls(message) {
    const hasBuild = typeof message.build === "number" || typeof message.build === "string";
    el.version.hidden = !hasBuild;
    if (hasBuild) SetText(el.build, "Build " + message.build);

    const ready = message.update === true;
    if (ready === update) return;
    update = ready;
    el.update.hidden = !ready;
    el.update.disabled = false;
    el.check.disabled = false;
    el.updateText.textContent = "Update ready";
    el.checkStatus.textContent = ready ? "Update ready" : "";
    el.check.textContent = ready ? "Update" : "Check for updates";
    el.check.classList.toggle("secondary", !ready);
  }

  function InstallUpdate() {
    el.update.disabled = true;
    el.check.disabled = true;
    el.updateText.textContent = "Updating...";
    el.checkStatus.textContent = "Updating...";
    Send("update");
  }

  function StartCheck() {
    el.check.disabled = true;
    el.checkStatus.textContent = "Checking...";
    Send("check");
  }

  // Telling the program the page is drawn

  function WaitForImages(images) {
    return Promise.all(images.map((image) => image.decode().catch(() => undefined)));
  }

  function ScheduleShown() {
    if (shownScheduled) return;
    shownScheduled = true;
    const images = Array.from(el.list.querySelectorAll("img"));
    const timeout = new Promise((resolve) => setTimeout(resolve, imageWaitMs));
    Promise.race([WaitForImages(images), timeout]).then(() => {
      requestAnimationFrame(() => requestAnimationFrame(() => {
        if (shownSent) return;
        shownSent = true;
        Send("shown");
      }));
    });
  }

  // Incoming messages

  function OnApps(message) {
    const seen = new Set();
    apps = [];
    for (const raw of Array.isArray(message.apps) ? message.apps : []) {
      // The exe is the row's identity: skip entries without one, keep the first of duplicates.
      if (!raw || typeof raw.exe !== "string" || seen.has(raw.exe)) continue;
      seen.add(raw.exe);
      apps.push(NormalizeApp(raw));
    }
    for (const [exe, note] of notes) {
      if (note.untilStopped && !apps.some((app) => app.exe === exe && app.running)) notes.delete(exe);
    }
    el.autostart.checked = message.autostart === true;
    ApplyUpdateControls(message);
    Render();
    ScheduleShown();
  }

  function OnResult(message) {
    const exe = Text(message.exe);
    const action = pending.get(exe);
    pending.delete(exe);
    const app = apps.find((entry) => entry.exe === exe);
    const running = app !== undefined && app.running;
    notes.delete(exe);
    if (message.ok !== true) {
      AddNote(exe, Text(message.message), "bad", false);
    } else if (running && action === "uninstall") {
      AddNote(exe, "Restart the game to turn off", "", true);
    } else if (running && action === "install") {
      AddNote(exe, "Restart the game to apply", "good", true);
    }
    Render();
  }

  function OnCheck(message) {
    el.check.disabled = false;
    if (!update) {
      const result = Text(message.message);
      el.checkStatus.textContent = Object.hasOwn(checkTexts, result) ? checkTexts[result] : checkTexts[""];
    }
  }

  function OnMessage(event) {
    const message = event.data;
    if (!message || typeof message !== "object") return;
    if (message.type === "apps") OnApps(message);
    else if (message.type === "result") OnResult(message);
    else if (message.type === "check") OnCheck(message);
  }

  // Views and user actions

  function SetView(view) {
    el.body.dataset.view = view;
    if (view === "games") el.search.focus();
  }

  function OnKeyDown(event) {
    if (event.key !== "Escape" || event.isComposing) return;
    event.preventDefault();
    if (el.body.dataset.view === "settings") {
      SetView("games");
    } else if (el.search.value !== "") {
      el.search.value = "";
      Render();
    } else {
      Send("close");
    }
  }

  el.search.addEventListener("input", Render);
  el.autostart.addEventListener("change", () => Send("autostart", el.autostart.checked ? "1" : "0"));
  el.openSettings.addEventListener("click", () => SetView("settings"));
  el.back.addEventListener("click", () => SetView("games"));
  el.update.addEventListener("click", InstallUpdate);
  el.check.addEventListener("click", () => (update ? InstallUpdate() : StartCheck()));
  document.addEventListener("keydown", OnKeyDown);
  window.addEventListener("focus", () => {
    if (el.body.dataset.view === "games") el.search.focus();
  });
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden) return;
    SetView("games");
    el.search.value = "";
    Render();
  });

  new ResizeObserver(() => {
    const height = Math.ceil(el.popup.getBoundingClientRect().height);
    if (height === lastHeight) return;
    lastHeight = height;
    Send("height", String(height));
  }).observe(el.popup);

  if (host) host.addEventListener("message", OnMessage);
  SetView("games");
  Send("ready");
})();
