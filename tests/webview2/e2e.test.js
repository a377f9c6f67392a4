// The real program under Wine with the stand-in runtime and a real browser: a running sample
// game shows up with its icon and status, its switch installs and removes the proxy, the
// settings switch the Run value, and a flood of bad messages from the page changes nothing.
// Run by e2e.sh, which prepares the Wine prefix and passes the paths.
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const os = require("node:os");
const { spawn, execFileSync } = require("node:child_process");
const { Bridge } = require("./bridge");

const env = process.env;
const program = env.TARVEX_E2E_PROGRAM;      // dist/tarvex.exe, with bin/ beside it
const sampleGame = env.TARVEX_E2E_GAME;      // sample-d3d11.exe
const shippedProxy = env.TARVEX_E2E_PROXY;   // dist/bin/x64/dxgi.dll
const workFolder = env.TARVEX_E2E_WORK;      // scratch folder for the game
const shots = env.TARVEX_E2E_SCREENSHOTS;    // screenshot folder
const dataFolder = path.join(env.WINEPREFIX, "drive_c", "users", os.userInfo().username, "AppData", "Local", "tarvex");
const appsFile = path.join(dataFolder, "apps.tsv");
const displayAdapterKey = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\tarvex-e2e";
const runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

const gameFolder = path.join(workFolder, "Sample Game");
const gameExe = path.join(gameFolder, "sample-d3d11.exe");
const installedProxy = path.join(gameFolder, "dxgi.dll");

function Sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function RunValue() {
  try {
    return execFileSync("wine", ["reg", "query", runKey, "/v", "tarvex", "/reg:64"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return null;
  }
}

function Wine(args, extraEnv = {}) {
  const child = spawn("wine", args, { env: { ...env, ...extraEnv }, stdio: ["ignore", "ignore", "pipe"] });
  child.exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  child.stderrText = "";
  child.stderr.on("data", (data) => { child.stderrText += data.toString(); });
  return child;
}

// The latest apps message the page received, and its entry for the game.
function LatestApps(view) {
  for (let i = view.received.length - 1; i >= 0; --i) if (view.received[i].type === "apps") return view.received[i];
  return null;
}
function GameEntry(view) {
  const apps = LatestApps(view);
  return apps && apps.apps.find((entry) => entry.exe.toLowerCase().endsWith("\\sample game\\sample-d3d11.exe"));
}

async function Row(page) {
  return page.evaluate(() => {
    const li = Array.from(document.querySelectorAll("#games > li.game"))
      .find((row) => row.dataset.exe.toLowerCase().endsWith("\\sample game\\sample-d3d11.exe"));
    if (!li) return null;
    const image = li.querySelector(".badge img");
    return {
      exe: li.dataset.exe,
      title: li.querySelector(".title").textContent,
      status: li.querySelector(".status").textContent,
      tone: li.querySelector(".status").dataset.tone || "",
      hasIcon: li.querySelector(".badge").classList.contains("has-icon"),
      iconLoaded: Boolean(image && image.complete && image.naturalWidth > 0),
      checked: li.querySelector(".switch input").checked,
      disabled: li.querySelector(".switch input").disabled,
    };
  });
}

async function Shot(view, name) {
  fs.mkdirSync(shots, { recursive: true });
  // The switches move in 0.2 s.
  await Sleep(400);
  const file = path.join(shots, name + ".png");
  await view.page.screenshot({ path: file });
  const size = view.page.viewportSize();
  assert.equal(size.width, 340, `${name}: the page is 340 px wide`);
  return file;
}

describe("the program with a real browser", { timeout: 240000 }, () => {
  const bridge = new Bridge();
  let game = null;
  let tarvex = null;
  let view = null;

  before(async () => {
    for (const name of ["TARVEX_E2E_PROGRAM", "TARVEX_E2E_GAME", "TARVEX_E2E_PROXY", "TARVEX_E2E_WORK", "WINEPREFIX"]) {
      assert.ok(env[name], `${name} must be set (run e2e.sh)`);
    }
    fs.rmSync(dataFolder, { recursive: true, force: true });
    fs.rmSync(workFolder, { recursive: true, force: true });
    fs.mkdirSync(gameFolder, { recursive: true });
    fs.copyFileSync(sampleGame, gameExe);
    try { execFileSync("wine", ["reg", "delete", runKey, "/v", "tarvex", "/f", "/reg:64"], { stdio: "ignore" }); } catch {}
    await bridge.start();
    // The game first: the popup hides when another window takes the focus.
    game = Wine([gameExe, "--seconds", "600"]);
    await Sleep(4000);
    // Wine workaround: Wine's display adapter has no user-mode driver names, which the game
    // classification looks for among a game's modules; name Wine's own, as the library tests do.
    // Wine rewrites the adapter keys when a session starts, so this comes once the game runs.
    console.log("e2e: Wine workaround: wined3d.dll registered as the display adapter's user-mode driver");
    execFileSync("wine", ["reg", "add", displayAdapterKey, "/v", "UserModeDriverName", "/t", "REG_MULTI_SZ",
      "/d", "wined3d.dll\\0wined3d.dll\\0wined3d.dll\\0none.dll", "/f", "/reg:64"], { stdio: "ignore" });
    // Wine workaround: Wine answers version queries on a file named like one of its own DLLs
    // from its own copy unless the name loads natively first, and the proxy's version resource
    // is how the program knows its own files (the library tests do the same).
    console.log("e2e: Wine workaround: WINEDLLOVERRIDES dxgi,d3d9,vulkan-1=n,b for the program");
    tarvex = Wine([program], {
      TARVEX_STANDIN_BRIDGE: String(bridge.port),
      WINEDLLOVERRIDES: `${env.WINEDLLOVERRIDES ? env.WINEDLLOVERRIDES + ";" : ""}dxgi,d3d9,vulkan-1=n,b`,
    });
  });

  after(async () => {
    if (tarvex) {
      Wine([program, "--quit"]);
      await Promise.race([tarvex.exited, Sleep(15000)]);
    }
    if (game) game.kill();
    try { execFileSync("wineserver", ["-k"], { stdio: "ignore" }); } catch {}
    await bridge.stop();
  });

  it("opens the page through the program's own handlers", async () => {
    view = await bridge.waitFor(() => {
      const current = bridge.current();
      return current && current.received.some((m) => m.type === "apps") && current;
    }, "the first apps message", 60000);
    assert.ok(bridge.requests.includes("app://ui/index.html"));
    assert.ok(bridge.requests.includes("app://ui/app.css"));
    assert.ok(bridge.requests.includes("app://ui/app.js"));
    assert.deepEqual(view.sent.filter((m) => typeof m !== "string"), [], "the page sends only strings");
    assert.ok(view.sent.includes("ready"));
    await bridge.waitFor(() => view.sent.includes("shown"), '"shown"');
    assert.deepEqual(view.errors, []);
  });

  it("lists the running game with its icon and status", async () => {
    const firstApps = Date.now();
    await bridge.waitFor(() => GameEntry(view), "the game in an apps message", 8000);
    // One scanner interval, with a pass already under way at most.
    assert.ok(Date.now() - firstApps < 7000, "within the scanner's interval");
    const entry = GameEntry(view);
    assert.equal(entry.running, true);
    assert.equal(entry.state, "available");
    assert.match(entry.icon, /^[0-9a-f]{16}-[0-9a-f]{8}$/);
    await bridge.waitFor(async () => true, "");
    let row = null;
    for (let i = 0; i < 100; ++i) {
      row = await Row(view.page);
      if (row && row.iconLoaded) break;
      await Sleep(100);
    }
    assert.ok(row, "a row for the game");
    assert.equal(row.status, "Playing now");
    assert.equal(row.hasIcon, true);
    assert.equal(row.iconLoaded, true, "the icon came through the program's icon route");
    assert.ok(bridge.requests.includes(`app://ui/icon/${entry.icon}.png`));
    assert.equal(row.checked, false);
    await Shot(view, "1-game-listed");
  });

  it("switching it on installs the proxy and the row follows", async () => {
    const sentBefore = view.sent.length;
    await view.page.locator("li.game .switch input").first().click();
    assert.ok(view.sent.slice(sentBefore).some((m) => m.startsWith("install\t")));
    await bridge.waitFor(() => view.received.some((m) => m.type === "result" && m.ok), "the install result", 30000);
    assert.ok(fs.existsSync(installedProxy), "dxgi.dll is in the game's folder");
    assert.deepEqual(fs.readFileSync(installedProxy), fs.readFileSync(shippedProxy), "the shipped proxy, byte for byte");
    await bridge.waitFor(() => {
      const entry = GameEntry(view);
      return entry && entry.state === "installed" && entry.restart;
    }, "the installed state in an apps message");
    let row = null;
    for (let i = 0; i < 50; ++i) {
      row = await Row(view.page);
      if (row.checked && !row.disabled) break;
      await Sleep(100);
    }
    assert.equal(row.checked, true);
    assert.equal(row.disabled, false);
    assert.equal(row.status, "Restart the game to apply");
    assert.equal(row.tone, "good");
    await Shot(view, "2-boost-on");
  });

  it("switching it off removes the proxy", async () => {
    const results = view.received.filter((m) => m.type === "result").length;
    await view.page.locator("li.game .switch input").first().click();
    await bridge.waitFor(() => view.received.filter((m) => m.type === "result").length > results, "the uninstall result", 30000);
    const result = view.received.filter((m) => m.type === "result").pop();
    assert.equal(result.ok, true, result.message);
    assert.equal(fs.existsSync(installedProxy), false, "dxgi.dll is gone");
    await bridge.waitFor(() => GameEntry(view) && GameEntry(view).state === "available", "the available state");
    let row = null;
    for (let i = 0; i < 50; ++i) {
      row = await Row(view.page);
      if (!row.checked && !row.disabled) break;
      await Sleep(100);
    }
    assert.equal(row.checked, false);
    assert.equal(row.status, "Restart the game to turn off");
    await Shot(view, "3-boost-off");
  });

  it("the settings switch the Run value", async () => {
    assert.equal(RunValue(), null);
    await view.page.click("#open-settings");
    await view.page.click("label.setting:has(#autostart)");
    await bridge.waitFor(() => LatestApps(view).autostart === true, "autostart on in an apps message");
    const value = RunValue();
    assert.ok(value && value.includes("--tray"), `the Run value: ${value}`);
    assert.equal(await view.page.isChecked("#autostart"), true);
    await Shot(view, "4-settings-autostart-on");
    await view.page.click("label.setting:has(#autostart)");
    await bridge.waitFor(() => LatestApps(view).autostart === false, "autostart off in an apps message");
    assert.equal(RunValue(), null);
    await Shot(view, "5-settings-autostart-off");
    await view.page.click("#back");
  });

  it("bad messages from the page change nothing", async () => {
    // The game ends first, so that the scanner has nothing more to write.
    game.kill();
    await game.exited;
    await bridge.waitFor(() => GameEntry(view) && !GameEntry(view).running, "the game no longer running", 15000);
    await Sleep(4000);
    const appsBefore = fs.readFileSync(appsFile);
    const heightBefore = view.page.viewportSize().height;
    const sent = await view.page.evaluate(() => {
      // A fixed seed: the same flood on every run.
      let seed = 12345;
      const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
      const pick = (list) => list[Math.floor(random() * list.length)];
      const text = (length) => {
        let out = "";
        for (let i = 0; i < length; ++i) out += String.fromCharCode(Math.floor(random() * 0xd7ff) + 1);
        return out;
      };
      const verbs = ["install", "uninstall", "folder", "autostartx", "height", "ready ", "READY", "shownx", "x", ""];
      const values = [
        () => text(Math.floor(random() * 40)),
        () => pick(verbs) + "\t" + text(Math.floor(random() * 20)),
        () => "height\t" + String(Math.floor(random() * 5000) - 1000) + text(2),
        () => "install\tC:\\Games\\" + text(8) + ".exe",
        () => "folder\t" + text(30),
        () => text(70000),
        () => Math.floor(random() * 1e9),
        () => ({ type: "ready", verb: text(5) }),
        () => [text(3), random()],
        () => null,
        () => random() < 0.5,
        () => "\t\t\t" + text(5),
        () => "{\"type\":\"apps\"}",
      ];
      let count = 0;
      for (let i = 0; i < 10000; ++i) {
        window.chrome.webview.postMessage(pick(values)());
        ++count;
      }
      return count;
    });
    assert.equal(sent, 10000);
    // Each message reaches the program; then a valid one still gets its answer.
    const appsCount = view.received.filter((m) => m.type === "apps").length;
    await view.page.evaluate(() => window.chrome.webview.postMessage("refresh"));
    await bridge.waitFor(() => view.received.filter((m) => m.type === "apps").length > appsCount, "the answer to refresh", 120000);
    const exitedEarly = await Promise.race([tarvex.exited.then(() => true), Sleep(500).then(() => false)]);
    assert.equal(exitedEarly, false, "the program keeps running");
    assert.deepEqual(fs.readFileSync(appsFile), appsBefore, "the apps file is unchanged");
    assert.ok(GameEntry(view), "the game is still listed");
    // The flood's valid heights were obeyed; the page's own report puts the popup back.
    const pageHeight = await view.page.evaluate(() => Math.ceil(document.querySelector(".popup").offsetHeight));
    await view.page.evaluate((height) => window.chrome.webview.postMessage("height\t" + height), pageHeight);
    await bridge.waitFor(() => view.bounds.height === pageHeight, "the popup back at the page's height");
    assert.equal(pageHeight, heightBefore);
    await Shot(view, "6-after-bad-input");
  });
});
