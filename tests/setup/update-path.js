// The page's side of the update path (update-path.sh): the stand-in WebView2 runtime's browser,
// in which the user sees the program's popup offer the update and presses its Update button, and
// later opens the new program's popup.
//   node update-path.js PORT_FILE READY_FILE RECORD.json
// Writes the bridge's port to PORT_FILE; presses Update once READY_FILE exists (the test watches
// the old program then); writes RECORD.json: { before: { build, update, apps },
// clicked, after: { build, update, apps }, failure }.
const fs = require("node:fs");
const path = require("node:path");
const { Bridge } = require(path.join(__dirname, "..", "webview2", "bridge"));

const [portFile, readyFile, recordFile] = process.argv.slice(2);
const record = {};

function LatestApps(view) {
  for (let i = view.received.length - 1; i >= 0; --i) if (view.received[i].type === "apps") return view.received[i];
  return null;
}
function Summary(apps) {
  return { build: apps.build, update: apps.update === true, apps: apps.apps.map((entry) => entry.exe) };
}

async function Main() {
  const bridge = new Bridge();
  await bridge.start();
  fs.writeFileSync(portFile + ".tmp", String(bridge.port));
  fs.renameSync(portFile + ".tmp", portFile);
  try {
    // The old program's popup, once its updater has found, fetched and verified the new setup.
    const first = await bridge.waitFor(() => {
      const view = bridge.current();
      const apps = view && LatestApps(view);
      return apps && apps.update === true && view;
    }, "the popup offering the update", 90000);
    record.before = Summary(LatestApps(first));
    await first.page.locator("#update").waitFor({ state: "visible", timeout: 10000 });
    await bridge.waitFor(() => fs.existsSync(readyFile), "the test watching the old program", 30000);
    record.button = (await first.page.locator("#update").innerText()).replace(/\s+/g, " ").trim();
    await first.page.locator("#update").click();
    record.clicked = first.sent.includes("update");
    // The new program's popup, which the test opens once the new program runs.
    const second = await bridge.waitFor(() => {
      const view = bridge.current();
      const apps = view && view !== first && LatestApps(view);
      return apps && apps.build !== record.before.build && view;
    }, "the new program's popup", 120000);
    await new Promise((resolve) => setTimeout(resolve, 1000)); // the start-up maintenance's apps message
    record.after = Summary(LatestApps(second));
  } catch (error) {
    record.failure = String(error.message || error);
  } finally {
    fs.writeFileSync(recordFile, JSON.stringify(record, null, 2));
    await bridge.stop();
  }
  process.exit(record.failure ? 1 : 0);
}

Main();
