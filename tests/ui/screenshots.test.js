// Writes screenshots of the popup's views at its real width for review.
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { Environment, Game, WaitFor, Sleep, iconKeys, repoRoot, popupWidth } = require("./harness");

const env = Environment();
before(env.start);
after(env.stop);

const outDir = process.env.UI_SCREENSHOT_DIR || path.join(repoRoot, "build", "ui-screenshots");

function PngSize(file) {
  const bytes = fs.readFileSync(file);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// Sizes the window as the program would, from the page's last "height".
async function Shot(popup, name) {
  await Sleep(100);
  const expected = await popup.page.evaluate(() => Math.ceil(document.querySelector(".popup").getBoundingClientRect().height));
  await WaitFor(popup.page, (h) => window.__host.sent.filter((m) => m.startsWith("height\t")).at(-1) === "height\t" + h,
    expected, `height for ${name}`);
  await popup.page.setViewportSize({ width: popupWidth, height: expected });
  await popup.page.evaluate(() => Promise.all(Array.from(document.images, (i) => i.decode().catch(() => {}))));
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, name + ".png");
  await popup.page.screenshot({ path: file, animations: "disabled", caret: "hide" });
  assert.deepEqual(PngSize(file), { width: popupWidth, height: expected }, name);
  return file;
}

const now = 1736164800;
const library = [
  Game({ exe: "C:\\Games\\Hades II\\Hades2.exe", title: "Hades II", icon: iconKeys.red, state: "installed", restart: true, running: true, lastSeen: now }),
  Game({ exe: "D:\\Steam\\steamapps\\common\\Elden Ring\\eldenring.exe", title: "ELDEN RING", state: "installed", mode: "switch", running: true, lastSeen: now - 10 }),
  Game({ exe: "D:\\Steam\\steamapps\\common\\Hollow Knight\\hollow_knight.exe", title: "Hollow Knight", icon: iconKeys.green, running: true, lastSeen: now - 20 }),
  Game({ exe: "C:\\Games\\Cyberpunk 2077\\bin\\x64\\Cyberpunk2077.exe", title: "Cyberpunk 2077", state: "installed", lastSeen: now - 3600 }),
  Game({ exe: "C:\\Games\\Stray\\Hk_project\\Binaries\\Win64\\Stray-Win64-Shipping.exe", title: "Stray", state: "installed", mode: "hint", icon: iconKeys.violet, lastSeen: now - 7200 }),
  Game({ exe: "D:\\Games\\Portal 2\\portal2.exe", title: "Portal 2", lastSeen: now - 86400 }),
  Game({ exe: "D:\\Games\\Apex\\r5apex.exe", title: "Apex Legends", state: "blocked", reason: "Anti-Cheat", detail: "Not supported with anti-cheat", lastSeen: now - 90000 }),
  Game({ exe: "D:\\Games\\Control\\Control_DX12.exe", title: "Control Ultimate Edition", lastSeen: now - 100000 }),
];

describe("screenshots", () => {
  it("games view with every kind of row", async () => {
    await env.run({}, async (popup) => {
      // Six rows fit the list without scrolling; Cyberpunk and Control are left out.
      const shown = library.filter((_, i) => i !== 3 && i !== 7);
      await popup.apps(shown, { update: true });
      // A failed switch gives the bad tone.
      await popup.rowSwitch(library[5].exe).click();
      await popup.send({ type: "result", exe: library[5].exe, ok: false, message: "Close the game first, then try again." });
      await popup.page.evaluate(() => {
        document.activeElement.blur();
        document.getElementById("games").scrollTop = 0;
      });
      await popup.page.mouse.move(0, 0);
      const rows = await popup.rows();
      assert.deepEqual(new Set(rows.map((r) => r.tone)), new Set(["good", "warn", "bad", ""]));
      assert.ok(rows.some((r) => r.hasIcon) && rows.some((r) => !r.hasIcon) && rows.some((r) => r.unsupported));
      await Shot(popup, "games");
    });
  });

  it("a boost at work, as the popup follows it", async () => {
    // Each state of one boosted game's row: switched on while it runs, restarted and set up,
    // its first report, a step down and the report after it.
    const exe = "C:\\Games\\Hades II\\Hades2.exe";
    const states = [
      { name: "boost-1-restart", fields: { restart: true }, status: "Restart the game to apply" },
      { name: "boost-2-working", fields: { working: true, scale: 75 }, status: "Boost working \u00b7 75%" },
      { name: "boost-3-report", fields: { working: true, scale: 75, fps: 45 }, status: "Boost working \u00b7 75% \u00b7 45 fps" },
      { name: "boost-4-held", fields: { working: true, scale: 61, fps: 62 }, status: "Boost working \u00b7 61% \u00b7 62 fps" },
    ];
    await env.run({}, async (popup) => {
      for (const state of states) {
        const others = library.slice(1, 4).map((game) => ({ ...game, running: false }));
        await popup.apps([{ ...library[0], restart: false, ...state.fields, exe, running: true, state: "installed" }, ...others]);
        await popup.page.evaluate(() => document.activeElement.blur());
        await popup.page.mouse.move(0, 0);
        const row = await popup.row(exe);
        assert.deepEqual([row.status, row.tone], [state.status, "good"], state.name);
        // The line fits the row: nothing of it is cut off.
        const fits = await popup.page.evaluate((wanted) => {
          const status = Array.from(document.querySelectorAll("#games .status")).find((s) => s.textContent === wanted);
          return status.scrollWidth <= status.clientWidth;
        }, state.status);
        assert.ok(fits, `${state.name}: "${state.status}" is cut off`);
        await Shot(popup, state.name);
      }
    });
  });

  it("games view, first rows, one switch waiting for its answer", async () => {
    await env.run({}, async (popup) => {
      await popup.apps(library.slice(0, 4));
      await popup.rowSwitch(library[3].exe).click();
      await popup.page.evaluate(() => document.activeElement.blur());
      await popup.page.mouse.move(0, 0);
      await Shot(popup, "games-short");
    });
  });

  it("search without a match", async () => {
    await env.run({}, async (popup) => {
      await popup.apps(library);
      await popup.page.fill("#search", "zelda");
      await Shot(popup, "search-empty");
    });
  });

  it("welcome view", async () => {
    await env.run({}, async (popup) => {
      await popup.apps([]);
      await popup.page.evaluate(() => document.activeElement.blur());
      await Shot(popup, "welcome");
    });
  });

  it("settings view", async () => {
    await env.run({}, async (popup) => {
      await popup.apps(library, { autostart: true });
      await popup.page.click("#open-settings");
      await popup.page.click("#check");
      await popup.send({ type: "check", message: "latest" });
      await popup.page.mouse.move(0, 0);
      await Shot(popup, "settings");
    });
  });

  it("settings view with an update ready", async () => {
    await env.run({}, async (popup) => {
      await popup.apps(library, { update: true });
      await popup.page.click("#open-settings");
      await popup.page.mouse.move(0, 0);
      await Shot(popup, "settings-update");
    });
  });
});
