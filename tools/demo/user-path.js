// A user's path through the real program under Wine, with the stand-in WebView2 runtime bridged
// to headless Chromium: each game is started, found by the program (its row in the popup), its
// switch is clicked, the proxy lands in its folder, the game is started again and the program's
// own status readback reports the boost working, which the popup shows ("Boost working" with the
// render scale and frame rate); then a picture of the popup, and
// "--uninstall-all" leaves no proxy and no data folder behind. Every step is checked; the first
// one that fails ends the run with the reason.
//   node user-path.js CONFIG.json
// CONFIG: { program, keeper, desktop, desktopSize, out, games: [{ label, exe, proxy, args, env, restartArgs }] }
// Writes OUT/user-path.json (what happened per game), OUT/popup-all-boosted.png and OUT/desktop.png.
const fs = require("node:fs");
const path = require("node:path");
const os = require("node:os");
const { spawn, execFileSync } = require("node:child_process");
const { Bridge } = require(path.join(__dirname, "..", "..", "tests", "webview2", "bridge"));

const config = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const env = process.env;
const dataFolder = path.join(env.WINEPREFIX, "drive_c", "users", os.userInfo().username, "AppData", "Local", "tarvex");
const started = Date.now();
const record = { games: [], steps: [] };

const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
function Step(text) {
  const line = `[${((Date.now() - started) / 1000).toFixed(1).padStart(5)} s] ${text}`;
  record.steps.push(line);
  console.log(line);
}
// What the path waits for now and about how long it takes, for the main job's progress lines
// (TARVEX_DEMO_NOW names its file; without one nothing is written).
function Progress(seconds, text) {
  if (!env.TARVEX_DEMO_NOW) return;
  fs.writeFileSync(env.TARVEX_DEMO_NOW + ".new", `${Math.floor(Date.now() / 1000)}|${Math.round(seconds)}|user's path: ${text}\n`);
  fs.renameSync(env.TARVEX_DEMO_NOW + ".new", env.TARVEX_DEMO_NOW);
}
function Check(condition, text) {
  if (!condition) throw new Error(text);
}

function Wine(args, extraEnv = {}) {
  const child = spawn("wine", args, { env: { ...env, ...extraEnv }, stdio: ["ignore", "ignore", "pipe"] });
  child.exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  child.stderr.on("data", () => {});
  return child;
}

function LatestApps(view) {
  for (let i = view.received.length - 1; i >= 0; --i) if (view.received[i].type === "apps") return view.received[i];
  return null;
}
function Entry(view, exe) {
  const apps = view && LatestApps(view);
  return apps && apps.apps.find((entry) => entry.exe.toLowerCase() === exe.toLowerCase());
}
async function Row(page, exe) {
  return page.evaluate((wanted) => {
    const li = Array.from(document.querySelectorAll("#games > li.game")).find((row) => row.dataset.exe.toLowerCase() === wanted);
    if (!li) return null;
    const input = li.querySelector(".switch input");
    return { title: li.querySelector(".title").textContent, status: li.querySelector(".status").textContent,
      checked: input.checked, disabled: input.disabled };
  }, exe.toLowerCase());
}
async function WaitRow(page, exe, test, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let row = null;
  while (Date.now() < end) {
    row = await Row(page, exe);
    if (row && test(row)) return row;
    await Sleep(100);
  }
  throw new Error(`the popup's row never showed ${what} (last: ${JSON.stringify(row)})`);
}
// The page of the popup that is open now; a second start of the program opens the popup again
// when it closed (it hides when a game's window takes the focus).
async function OpenView(bridge, program) {
  const open = () => {
    const view = bridge.current();
    return view && view.received.some((m) => m.type === "apps") && view;
  };
  if (open()) return open();
  Wine([program]);
  return bridge.waitFor(open, "the popup with an apps message", 30000);
}
async function Shot(view, name) {
  await Sleep(400); // the switches move in 0.2 s
  const file = path.join(config.out, `${name}.png`);
  await view.page.screenshot({ path: file });
  return file;
}
function WindowsPath(file) {
  return execFileSync("winepath", ["-w", file], { encoding: "utf8" }).trim();
}

// The popup's page pasted onto a picture of the whole virtual desktop at the popup window's
// place: the stand-in runtime draws the page in headless Chromium, not into the window.
function DesktopShot(popupShot) {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" }).split("\n");
  const desktop = tree.find((line) => line.includes(`"${config.desktop} - Wine desktop"`));
  const popup = tree.find((line) => /"Tarvex": \("tarvex\.exe"/.test(line));
  if (!desktop || !popup) return null;
  const [, x, y] = popup.match(/\d+x\d+\+(-?\d+)\+(-?\d+)/);
  const raw = path.join(config.out, "desktop-raw.png");
  const file = path.join(config.out, "desktop.png");
  execFileSync("import", ["-window", desktop.trim().split(/\s+/)[0], raw]);
  execFileSync("composite", ["-geometry", `+${x}+${y}`, popupShot, raw, file]);
  return file;
}

async function Main() {
  fs.mkdirSync(config.out, { recursive: true });
  fs.rmSync(dataFolder, { recursive: true, force: true });
  const bridge = new Bridge();
  await bridge.start();
  const running = [];
  let tarvex = null;
  let keeper = null;
  try {
    // Wine workaround: Wine's display adapter names no user-mode driver, which the game
    // classification looks for among a game's modules; Wine's own are named instead: wined3d for
    // Direct3D 9 to 11, and winevulkan, on which Wine's Direct3D 12 runs, for Direct3D 12. In a
    // virtual desktop Wine rebuilds the adapter's class key whenever a program joins the desktop,
    // so a keeper writes the entry again each time.
    console.log("Wine workaround: wined3d.dll (Direct3D 9-11) and winevulkan.dll (Direct3D 12) registered as the display adapter's user-mode drivers,");
    console.log("  kept by adapter-keeper.exe: in a virtual desktop Wine rebuilds the adapter's registry key whenever a program joins the desktop");
    keeper = spawn("wine", [config.keeper, "tarvex-demo", "wined3d.dll", "wined3d.dll", "wined3d.dll", "winevulkan.dll"],
      { env, stdio: ["ignore", "pipe", "pipe"] });
    keeper.lines = [];
    keeper.stdout.on("data", (data) => keeper.lines.push(...data.toString().split(/\r?\n/).filter(Boolean)));
    keeper.stderr.on("data", () => {});
    keeper.exited = new Promise((resolve) => keeper.on("exit", (code) => resolve(code)));
    await bridge.waitFor(() => keeper.lines.length > 0 || keeper.exitCode !== null, "the adapter keeper", 20000);
    Check(keeper.lines[0] === "adapter-keeper: registered", `the adapter keeper failed: ${keeper.lines.join(" ")}`);
    // Wine workaround: Wine answers version queries on a file named like one of its own DLLs from
    // its own copy unless the name loads natively; the version resource is how the program knows
    // its own proxies.
    console.log("Wine workaround: WINEDLLOVERRIDES dxgi,d3d9,vulkan-1=n,b for the program");
    const programEnv = { TARVEX_STANDIN_BRIDGE: String(bridge.port),
      WINEDLLOVERRIDES: `${env.WINEDLLOVERRIDES ? env.WINEDLLOVERRIDES + ";" : ""}dxgi,d3d9,vulkan-1=n,b` };
    Step(`the user starts tarvex.exe in the virtual desktop "${config.desktop}" (${config.desktopSize}, with a taskbar)`);
    Progress(15, "tarvex.exe starting and opening its popup");
    tarvex = Wine([config.program], programEnv);
    let view = await bridge.waitFor(() => {
      const v = bridge.current();
      return v && v.received.some((m) => m.type === "apps") && v;
    }, "the popup's first apps message", 60000);
    Step("the popup is open");

    // The Vulkan game first: under Wine the program recognises it only at the scanner's 40th pass,
    // so its two minutes run while the other games are found, switched and restarted.
    const order = config.games.map((game, i) => i).sort((a, b) => (config.games[b].proxy === "vulkan-1") - (config.games[a].proxy === "vulkan-1"));
    const vulkanWait = (game) => game.proxy === "vulkan-1";
    for (const i of order) {
      const game = config.games[i];
      Step(`${game.label}: the user starts ${path.basename(game.exe)}`);
      running[i] = Wine([game.exe, ...game.args], game.env || {});
      record.games[i] = { label: game.label, exe: game.exe, started: Date.now() };
      await Sleep(2000);
    }

    // Found, switched on by a click, restarted.
    const SwitchOn = async (i) => {
      const game = config.games[i];
      const result = record.games[i];
      const windowsExe = WindowsPath(game.exe);
      const proxyFile = path.join(path.dirname(game.exe), game.proxy + ".dll");
      view = await OpenView(bridge, config.program);
      if (vulkanWait(game)) {
        // No Windows Vulkan driver module is loaded under Wine (lavapipe is a Unix library), and a
        // game that only loads the Vulkan loader is listed after the scanner's last attempt.
        const gone = (Date.now() - result.started) / 1000;
        Step(`${game.label}: waiting for the scanner's 40th pass (2 minutes from the game's start, ${gone.toFixed(0)} s gone): under Wine no Vulkan driver module shows that the game renders with Vulkan`);
        Progress(Math.max(10, 125 - gone), `waiting for the program to list the ${game.label} sample at its scanner's 40th pass, 2 minutes after the game's start (under Wine no Vulkan driver module shows that it renders with Vulkan)`);
      } else {
        Progress(10, `waiting for the program to list the ${game.label} sample (its scanner passes every 3 s)`);
      }
      const found = await bridge.waitFor(() => Entry(bridge.current(), windowsExe), `${game.label} in the popup's list`, vulkanWait(game) ? 150000 : 20000);
      view = bridge.current();
      Check(found.running && found.state === "available", `${game.label}: listed as ${JSON.stringify(found)}`);
      const row = await WaitRow(view.page, windowsExe, (r) => r.status === "Playing now", '"Playing now"');
      result.listed = row.status;
      Step(`${game.label}: found by the program, listed as "${row.title}" — "${row.status}"`);

      Progress(10, `${game.label}: the switch clicked, the proxy being copied into the game's folder`);
      const results = view.received.filter((m) => m.type === "result").length;
      await view.page.locator(`li.game[data-exe="${windowsExe.replace(/\\/g, "\\\\")}"] .switch input`).click();
      await bridge.waitFor(() => view.received.filter((m) => m.type === "result").length > results, `${game.label}: the install result`, 30000);
      const answer = view.received.filter((m) => m.type === "result").pop();
      Check(answer.ok, `${game.label}: the install failed: ${answer.message}`);
      Check(fs.existsSync(proxyFile), `${game.label}: no ${game.proxy}.dll in the game's folder after the click`);
      const shipped = path.join(path.dirname(config.program), "bin", game.arch || "x64", game.proxy + ".dll");
      Check(fs.readFileSync(proxyFile).equals(fs.readFileSync(shipped)), `${game.label}: the installed proxy is not the program's copy`);
      const after = await WaitRow(view.page, windowsExe, (r) => r.checked && r.status === "Restart the game to apply", '"Restart the game to apply"');
      result.switched = after.status;
      Step(`${game.label}: switch clicked; ${game.proxy}.dll copied into the game's folder — "${after.status}"`);

      Step(`${game.label}: the user restarts the game${vulkanWait(game) ? " (the scanner again needs its 40 passes to recognise the new process)" : ""}`);
      running[i].kill();
      await running[i].exited;
      running[i] = Wine([game.exe, ...(game.restartArgs || game.args)], game.env || {});
      result.restarted = Date.now();
    };
    // The program's own status readback reports the restarted game boosted.
    const SeeBoosted = async (i) => {
      const game = config.games[i];
      const windowsExe = WindowsPath(game.exe);
      // The popup hides when the game's window takes the focus; the user opens it again.
      await Sleep(Math.max(0, 3000 - (Date.now() - record.games[i].restarted)));
      await OpenView(bridge, config.program);
      if (vulkanWait(game)) {
        const gone = (Date.now() - record.games[i].restarted) / 1000;
        Step(`${game.label}: waiting for the scanner's 40th pass after the restart (${gone.toFixed(0)} s gone)`);
        Progress(Math.max(10, 125 - gone), `waiting for the program to see the restarted ${game.label} sample boosted, at its scanner's 40th pass 2 minutes after the restart`);
      } else {
        Progress(15, `waiting for the program to see the restarted ${game.label} sample boosted (its status readback, every 3 s)`);
      }
      const boosted = await bridge.waitFor(() => {
        const entry = Entry(bridge.current(), windowsExe);
        return entry && entry.running && entry.state === "installed" && !entry.restart && entry;
      }, `${game.label}: the boost reported working by the program's status readback`, vulkanWait(game) ? 160000 : 30000);
      record.games[i].boosted = boosted.running && !boosted.restart;
      // The page says so: "Boost working" with the render scale the block's events tell, then, once
      // the game's first performance report is in (about 5 s after its start), its frame rate too,
      // updated while the popup stays open.
      view = bridge.current();
      const working = await WaitRow(view.page, windowsExe, (r) => /^Boost working \u00b7 \d+%/.test(r.status),
        '"Boost working" with the render scale', 15000);
      record.games[i].working = working.status;
      Step(`${game.label}: the popup reads "${working.status}" — the program's status readback found the game's status block upscaling`);
      const report = await WaitRow(view.page, windowsExe, (r) => / fps$/.test(r.status), "the frame rate of the first report", 20000)
        .catch(() => null);
      record.games[i].workingReport = report ? report.status : null;
      if (report) Step(`${game.label}: the popup, still open, now reads "${report.status}" (the game's first performance report)`);
    };
    // The other games go through while the Vulkan game waits for its first verdict.
    const later = order.filter((i) => vulkanWait(config.games[i]));
    for (const i of [...order.filter((i) => !later.includes(i)), ...later]) {
      await SwitchOn(i);
      await SeeBoosted(i);
    }

    Progress(10, "one more scanner pass with every game boosted, then the pictures");
    view = await OpenView(bridge, config.program);
    await Sleep(3500); // one scanner pass with every game boosted
    const rows = [];
    for (const game of config.games) {
      const row = await Row(view.page, WindowsPath(game.exe));
      const entry = Entry(view, WindowsPath(game.exe));
      rows.push({ label: game.label, row, boostWorking: Boolean(entry && entry.running && entry.state === "installed" && !entry.restart) });
    }
    record.popup = rows;
    record.popupShot = await Shot(view, "popup-all-boosted");
    Step(`popup picture: ${record.popupShot}`);
    record.desktopShot = DesktopShot(record.popupShot);
    Check(record.desktopShot, "no picture of the virtual desktop: its window or the popup's was not found");
    Step(`desktop picture (taskbar with the tray icon, the games, the popup's page at the popup's place): ${record.desktopShot}`);
    for (const r of rows) Check(r.boostWorking && r.row && r.row.checked, `${r.label}: not shown boosted in the popup (${JSON.stringify(r)})`);

    for (let i = 0; i < config.games.length; ++i) {
      const game = config.games[i];
      if (game.restartArgs) {
        // The restarted game ends on its own and leaves its frames for the reference check.
        Progress(20, `the restarted ${game.label} sample finishing its run and writing its frames`);
        const code = await Promise.race([running[i].exited, Sleep(120000).then(() => "timeout")]);
        record.games[i].restartExit = code;
      } else {
        running[i].kill();
        await running[i].exited;
      }
    }
    // An uninstaller ends the resident program first, then removes what it installed.
    Step("the games have ended; the user uninstalls Tarvex (tarvex.exe --quit, then --uninstall-all)");
    Progress(15, "tarvex.exe --quit, then --uninstall-all");
    await Wine([config.program, "--quit"], programEnv).exited;
    Check(await Promise.race([tarvex.exited.then(() => true), Sleep(15000).then(() => false)]), "tarvex.exe did not end on --quit");
    const uninstall = Wine([config.program, "--uninstall-all"], programEnv);
    record.uninstallExit = await uninstall.exited;
    const left = config.games.map((g) => path.join(path.dirname(g.exe), g.proxy + ".dll")).filter((f) => fs.existsSync(f));
    record.proxiesLeft = left;
    record.dataFolderLeft = fs.existsSync(dataFolder);
    Check(record.uninstallExit === 0, `--uninstall-all exited with ${record.uninstallExit}`);
    Check(left.length === 0, `proxies left behind: ${left.join(", ")}`);
    Check(!record.dataFolderLeft, `the data folder is still there: ${dataFolder}`);
    Step(`uninstalled: ${config.games.length} proxies removed, the data folder ${dataFolder} gone`);
    record.ok = true;
  } catch (error) {
    record.ok = false;
    record.failure = String(error.message || error);
    console.log(`FAIL: ${record.failure}`);
  } finally {
    for (const child of running) if (child.exitCode === null) child.kill();
    if (tarvex && tarvex.exitCode === null) {
      Wine([config.program, "--quit"]);
      await Promise.race([tarvex.exited, Sleep(15000)]);
    }
    if (keeper && keeper.exitCode === null) {
      keeper.kill();
      await keeper.exited;
    }
    if (keeper) {
      record.adapterRewrites = keeper.lines.length - 1;
      console.log(`Wine workaround: adapter-keeper.exe wrote the display adapter entry again ${record.adapterRewrites} times`);
    }
    await bridge.stop();
    fs.writeFileSync(path.join(config.out, "user-path.json"), JSON.stringify(record, null, 2));
  }
  process.exit(record.ok ? 0 : 1);
}

Main();
