// The games list: order, search, the welcome and empty items, status lines.
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { Environment, Game } = require("./harness");

const env = Environment();
before(env.start);
after(env.stop);

describe("sorting", () => {
  const cases = [
    {
      what: "running first, then lastSeen descending",
      games: [["a", false, 300], ["b", true, 100], ["c", false, 200], ["d", true, 400]],
      order: ["d", "b", "a", "c"],
    },
    {
      what: "ties keep the array order",
      games: [["a", false, 100], ["b", false, 100], ["c", false, 100]],
      order: ["a", "b", "c"],
    },
    {
      what: "running ties keep the array order",
      games: [["x", false, 900], ["a", true, 5], ["b", true, 5], ["c", true, 6]],
      order: ["c", "a", "b", "x"],
    },
    {
      what: "negative and large lastSeen",
      games: [["old", false, -100], ["new", false, 4102444800], ["zero", false, 0]],
      order: ["new", "zero", "old"],
    },
  ];
  for (const c of cases) {
    it(c.what, async () => {
      await env.run({}, async (popup) => {
        await popup.apps(c.games.map(([id, running, lastSeen]) => Game({ exe: `C:\\${id}\\${id}.exe`, running, lastSeen })));
        assert.deepEqual((await popup.rows()).map((r) => r.title), c.order);
      });
    });
  }
});

describe("search", () => {
  const games = [
    Game({ exe: "C:\\P\\portal2.exe", title: "Portal 2", lastSeen: 4 }),
    Game({ exe: "C:\\H\\hades.exe", lastSeen: 3 }),
    Game({ exe: "C:\\W\\witcher3.exe", title: "The Witcher 3", lastSeen: 2 }),
    Game({ exe: "C:\\U\\uber.exe", title: "Über Racer", lastSeen: 1 }),
  ];
  const cases = [
    { query: "", shown: ["Portal 2", "hades", "The Witcher 3", "Über Racer"] },
    { query: "port", shown: ["Portal 2"] },
    { query: "PORTAL", shown: ["Portal 2"] },
    { query: "  hades  ", shown: ["hades"] },
    { query: "witcher3", shown: ["The Witcher 3"], why: "the name matches too" },
    { query: "exe", shown: ["Portal 2", "hades", "The Witcher 3", "Über Racer"], why: "names keep their extension" },
    { query: "über", shown: ["Über Racer"] },
    { query: "r", shown: ["Portal 2", "The Witcher 3", "Über Racer"] },
    { query: "   ", shown: ["Portal 2", "hades", "The Witcher 3", "Über Racer"], why: "blank is no query" },
    { query: "zzz", empty: "No games match \u201czzz\u201d" },
    { query: "  Zelda  ", empty: "No games match \u201czelda\u201d", why: "trimmed and lower-cased" },
    { query: "C:\\P", empty: "No games match \u201cc:\\p\u201d", why: "the path does not match" },
  ];

  it("matches display names and names", async () => {
    await env.run({}, async (popup) => {
      await popup.apps(games);
      for (const c of cases) {
        await popup.page.fill("#search", c.query);
        const items = await popup.listItems();
        if (c.empty) {
          assert.deepEqual(items, [{ className: "empty", text: c.empty }], JSON.stringify(c));
        } else {
          assert.deepEqual((await popup.rows()).map((r) => r.title), c.shown, JSON.stringify(c));
          assert.equal(items.length, c.shown.length, JSON.stringify(c));
        }
      }
    });
  });

  it("re-renders the current query when an apps message arrives", async () => {
    await env.run({}, async (popup) => {
      await popup.apps(games);
      await popup.page.fill("#search", "doom");
      assert.equal((await popup.listItems())[0].className, "empty");
      await popup.apps([...games, Game({ exe: "C:\\D\\doom.exe", title: "DOOM" })]);
      assert.deepEqual((await popup.rows()).map((r) => r.title), ["DOOM"]);
    });
  });
});

describe("welcome", () => {
  it("shows when no game is known, whatever the search says", async () => {
    await env.run({}, async (popup) => {
      assert.deepEqual(await popup.listItems(), [], "nothing before the first apps message");
      await popup.apps([]);
      const welcome = await popup.page.evaluate(() => {
        const item = document.querySelector("#games > li.welcome");
        return item && {
          count: document.querySelectorAll("#games > li").length,
          title: item.querySelector(".welcome-title").textContent,
          steps: Array.from(item.querySelectorAll(".step"), (step) => [
            step.querySelector(".step-number").textContent,
            ...Array.from(step.querySelectorAll(".step-text > *"), (line) => line.textContent),
          ]),
          demo: (() => {
            const input = item.querySelector(".switch.demo input");
            return { checked: input.checked, inert: input.closest("[inert]") !== null };
          })(),
          tray: item.querySelector(".tray-text").textContent,
          clock: item.querySelector(".tray-clock").textContent,
        };
      });
      assert.ok(welcome, "welcome item");
      assert.equal(welcome.count, 1);
      assert.ok(welcome.title.length > 0);
      assert.deepEqual(welcome.steps, [
        ["1", "Start a game", "Any single-player game. Tarvex spots it."],
        ["2", "Turn it on", "It shows up here with a switch."],
        ["3", "Restart the game", "That's it. Enjoy the extra frames."],
      ]);
      assert.deepEqual(welcome.demo, { checked: true, inert: true });
      assert.equal(welcome.tray, "Tarvex waits here, by the clock. Click its icon to open it.");
      assert.equal(welcome.clock, "9:41");

      await popup.page.fill("#search", "nothing");
      assert.deepEqual((await popup.listItems()).map((i) => i.className), ["welcome"]);

      await popup.apps([Game({ exe: "C:\\G\\g.exe" })]);
      await popup.page.fill("#search", "");
      assert.deepEqual((await popup.listItems()).map((i) => i.className), ["game"]);
      await popup.apps([]);
      assert.deepEqual((await popup.listItems()).map((i) => i.className), ["welcome"]);
    });
  });
});

describe("status line, switch and reason pill", () => {
  const detail = "Not supported with anti-cheat";
  const cases = [
    { what: "reason beats everything", game: { state: "installed", restart: true, running: true, reason: "Anti-Cheat", detail }, status: detail, tone: "" },
    { what: "restart hint", game: { state: "installed", restart: true, running: true }, status: "Restart the game to apply", tone: "good" },
    { what: "restart beats mode", game: { state: "installed", restart: true, mode: "switch" }, status: "Restart the game to apply", tone: "good" },
    { what: "exclusive fullscreen", game: { state: "installed", mode: "switch", running: true }, status: "Use borderless or windowed", tone: "warn" },
    { what: "Unreal hint", game: { state: "installed", mode: "hint" }, status: "Use borderless or windowed", tone: "" },
    { what: "installed and running, no boost at work shows nothing", game: { state: "installed", running: true }, status: "", tone: "" },
    { what: "boost working with scale and frame rate", game: { state: "installed", running: true, working: true, scale: 62, fps: 60 }, status: "Boost working \u00b7 62% \u00b7 60 fps", tone: "good" },
    { what: "boost working before its first report", game: { state: "installed", running: true, working: true, scale: 75 }, status: "Boost working \u00b7 75%", tone: "good" },
    { what: "boost working, nothing reported", game: { state: "installed", running: true, working: true }, status: "Boost working", tone: "good" },
    { what: "restart beats working", game: { state: "installed", restart: true, running: true, working: true, scale: 75 }, status: "Restart the game to apply", tone: "good" },
    { what: "exclusive fullscreen beats working", game: { state: "installed", mode: "switch", running: true, working: true, scale: 75 }, status: "Use borderless or windowed", tone: "warn" },
    { what: "Unreal hint stays on a working boost", game: { state: "installed", mode: "hint", running: true, working: true, scale: 75 }, status: "Use borderless or windowed", tone: "" },
    { what: "a reason beats working", game: { state: "installed", running: true, working: true, scale: 75, reason: "Anti-Cheat", detail }, status: detail, tone: "" },
    { what: "working on a game that is not installed says nothing of it", game: { state: "available", running: true, working: true, scale: 75 }, status: "Playing now", tone: "" },
    { what: "working but no longer running", game: { state: "installed", running: false, working: true, scale: 75 }, status: "", tone: "" },
    { what: "bad scale and frame rate are left out", game: { state: "installed", running: true, working: true, scale: 250, fps: -3 }, status: "Boost working", tone: "good" },
    { what: "fractional or textual figures are left out", game: { state: "installed", running: true, working: true, scale: 62.5, fps: "60" }, status: "Boost working", tone: "good" },
    { what: "working must be the boolean true", game: { state: "installed", running: true, working: "true", scale: 75 }, status: "", tone: "" },
    { what: "installed, idle", game: { state: "installed" }, status: "", tone: "" },
    { what: "playing", game: { state: "available", running: true }, status: "Playing now", tone: "" },
    { what: "idle", game: { state: "available" }, status: "", tone: "" },
    { what: "reason on an available game", game: { state: "available", reason: "Other", detail: "Not supported with other mods", running: true }, status: "Not supported with other mods", tone: "" },
  ];

  it("applies the first rule that fits", async () => {
    await env.run({}, async (popup) => {
      const games = cases.map((c, i) => Game({ exe: `C:\\S\\${i}.exe`, title: `Game ${i}`, lastSeen: 100 - i, ...c.game }));
      await popup.apps(games);
      for (const [i, c] of cases.entries()) {
        const row = await popup.row(games[i].exe);
        assert.deepEqual([row.status, row.tone, row.statusShown], [c.status, c.tone, c.status !== ""], c.what);
      }
    });
  });

  it("follows a working boost while the popup is open", async () => {
    await env.run({}, async (popup) => {
      const game = (fields) => Game({ exe: "C:\\G\\boosted.exe", title: "Boosted", state: "installed", running: true, ...fields });
      const scaleTip = (scale) => `renders at ${scale}% of the window's size, upscaled to fill it`;
      const steps = [
        { fields: { restart: true }, status: "Restart the game to apply", tooltip: null },
        { fields: { working: true, scale: 75 }, status: "Boost working \u00b7 75%", tooltip: "The game " + scaleTip(75) },
        { fields: { working: true, scale: 75, fps: 45 }, status: "Boost working \u00b7 75% \u00b7 45 fps",
          tooltip: "The game " + scaleTip(75) + "; 45 frames a second at the last report" },
        { fields: { working: true, scale: 61 }, status: "Boost working \u00b7 61%", tooltip: "The game " + scaleTip(61) },
        { fields: { working: true, scale: 61, fps: 62 }, status: "Boost working \u00b7 61% \u00b7 62 fps",
          tooltip: "The game " + scaleTip(61) + "; 62 frames a second at the last report" },
        { fields: { working: true }, status: "Boost working", tooltip: null },
        { fields: { running: false }, status: "", tooltip: null },
      ];
      let element = null;
      for (const step of steps) {
        await popup.apps([game(step.fields)]);
        const row = await popup.row("C:\\G\\boosted.exe");
        assert.equal(row.status, step.status, JSON.stringify(step.fields));
        const tooltip = await popup.page.evaluate(() => document.querySelector("#games .status").getAttribute("title"));
        assert.equal(tooltip, step.tooltip, JSON.stringify(step.fields));
        // The same row is updated in place.
        const handle = await popup.page.$("#games > li.game");
        if (element) assert.ok(await popup.page.evaluate(([a, b]) => a === b, [element, handle]), "the row was replaced");
        element = handle;
      }
    });
  });

  const switchCases = [
    { state: "available", reason: "", checked: false, switchShown: true, unsupported: false, pill: null },
    { state: "installed", reason: "", checked: true, switchShown: true, unsupported: false, pill: null },
    { state: "installed", reason: "Anti-Cheat", checked: true, switchShown: true, unsupported: false, pill: null },
    { state: "blocked", reason: "Anti-Cheat", checked: false, switchShown: false, unsupported: true, pill: "Anti-Cheat" },
    { state: "blocked", reason: "Unity", checked: false, switchShown: false, unsupported: true, pill: "Unity" },
    { state: "blocked", reason: "", checked: false, switchShown: false, unsupported: true, pill: null },
  ];

  it("shows the switch or the pill by state", async () => {
    await env.run({}, async (popup) => {
      const games = switchCases.map((c, i) => Game({ exe: `C:\\T\\${i}.exe`, lastSeen: 100 - i, state: c.state, reason: c.reason, detail: c.reason && "why" }));
      await popup.apps(games);
      for (const [i, c] of switchCases.entries()) {
        const row = await popup.row(games[i].exe);
        const what = JSON.stringify(c);
        assert.deepEqual(
          { checked: row.checked, disabled: row.disabled, switchShown: row.switchShown, unsupported: row.unsupported, pill: row.reasonShown ? row.reason : null },
          { checked: c.checked, disabled: false, switchShown: c.switchShown, unsupported: c.unsupported, pill: c.pill },
          what);
      }
      // A blocked game that becomes available again gets its switch back.
      await popup.apps([{ ...games[3], state: "available", reason: "", detail: "" }]);
      const row = await popup.row(games[3].exe);
      assert.deepEqual([row.switchShown, row.unsupported, row.reasonShown], [true, false, false]);
    });
  });
});
