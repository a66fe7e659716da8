// The web page in a real browser (Debian's chromium, driven by puppeteer-core): mx8ksim on a
// pseudo-terminal, mx8krotd on it with --http on ports the system chooses, Hamlib's rotctl
// beside the page. Every wait is bounded and the whole run ends within DEADLINE_MS.
//
// MX8KSIM, MX8KROTD: the programs; ARTEFACTS: where the screenshots go; CHROMIUM: the
// browser (default /usr/bin/chromium). MX8K_WEB_UPDATE_REFERENCE=1 writes the reference
// picture of the sky at the start instead of comparing with it.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = dirname(fileURLToPath(import.meta.url));
const DEADLINE_MS = 150_000;
const need = (name) => {
  const v = process.env[name];
  if (!v) { console.error(`page_test: ${name} is not set`); process.exit(2); }
  return v;
};
const MX8KSIM = need("MX8KSIM"), MX8KROTD = need("MX8KROTD");
const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";
const ARTEFACTS = process.env.ARTEFACTS || join(here, "artefacts");
const REFERENCE = join(here, "reference", "sky_start.png");
// The simulator's TELSTAR 11 and ASTRA 1, the sightings of the site file below.
const TELSTAR = { az: 210.1654, el: 28.3263 }, ASTRA = { az: 166.78, el: 31.88 };

const tmp = mkdtempSync(join(tmpdir(), "mx8k-web-test."));
const children = [];
let browser = null;
let failures = 0;

function cleanup() {
  for (const c of children) if (c.exitCode === null && c.signalCode === null) c.kill("SIGTERM");
}
const deadline = setTimeout(() => {
  console.error(`page_test: not done within ${DEADLINE_MS / 1000} s`);
  cleanup();
  process.exit(1);
}, DEADLINE_MS);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(what, fn, ms = 15_000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try { last = await fn(); if (last) return last; } catch (e) { last = e.message; }
    await sleep(100);
  }
  throw new Error(`waited ${ms / 1000} s for ${what}` + (last ? ` (last: ${last})` : ""));
}
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) ++failures;
}
const near = (a, b, tol) => Number.isFinite(a) && Number.isFinite(b) && Math.abs(a - b) <= tol;

// --- The simulator and the daemon.
const link = join(tmp, "line"), simLog = join(tmp, "sim.log");
function startSim() {
  // Its input stays open (a pipe) for as long as the test runs: its end would end it.
  const sim = spawn(MX8KSIM, ["--link", link, "--rate", "4000", "--log", simLog],
                    { stdio: ["pipe", "pipe", "inherit"] });
  children.push(sim);
  return waitFor("mx8ksim's link", () => existsSync(link));
}

const station = join(tmp, "station");
mkdirSync(station);
writeFileSync(join(station, "mx8kcfg.tab"), '-1,"1","2400","49","0100"\r\n');
writeFileSync(join(station, "mx8k.site"), [
  "latitude = 50.00", "longitude = 9.00",
  "sat1_longitude = 19.2", "sat1_azimuth_count = 30052", "sat1_elevation_count = 15854",
  "sat2_longitude = -15.0", "sat2_azimuth_count = 43500", "sat2_elevation_count = 9045",
  "satellite = ASTRA 1, 19.2E", "satellite = TELSTAR 11, 15W", "beam_width = 2.5", ""].join("\n"));

async function startDaemon(control, httpPort = 0) {
  const args = ["--listen", "127.0.0.1:0", "--frame-port", "127.0.0.1:0", "--http", `127.0.0.1:${httpPort}`];
  if (control) args.push("--http-control");
  const d = spawn(MX8KROTD, args, {
    cwd: station, stdio: ["ignore", "ignore", "pipe"],
    env: { ...process.env, MX8K_COM1: link, MX8K_COM2: join(tmp, "no-com2"),
           MX8K_NO_BUILTIN_PORTS: "1" } });
  children.push(d);
  let log = "";
  d.stderr.on("data", (b) => { log += b.toString(); });
  const ports = await waitFor("mx8krotd to listen", () => {
    if (d.exitCode !== null) throw new Error("mx8krotd ended: " + log);
    const rot = /listening on 127\.0\.0\.1:(\d+)/.exec(log);
    const web = /web page at http:\/\/127\.0\.0\.1:(\d+)\//.exec(log);
    return rot && web && /port 1 open/.test(log) ? { rot: rot[1], web: web[1] } : null;
  });
  const base = `http://127.0.0.1:${ports.web}/`;
  await waitFor("the daemon's first position", async () =>
    (await (await fetch(base + "api/state")).json()).online === true);
  return { process: d, base, rotator: ports.rot, log: () => log,
           token: control ? readFileSync(join(station, "mx8krotd.token"), "utf8").trim() : "" };
}
async function stopDaemon(d) {
  d.process.kill("SIGTERM");
  await waitFor("mx8krotd to end", () => d.process.exitCode !== null || d.process.signalCode !== null, 5000);
}

function rotctl(d, ...command) {
  return new Promise((resolve, reject) => {
    execFile("rotctl", ["-m", "2", "-r", `127.0.0.1:${d.rotator}`, ...command.map(String)],
             { timeout: 5000 }, (err, out) => err ? reject(err) : resolve(out.trim()));
  });
}
async function rotctlPosition(d) {
  const [az, el] = (await rotctl(d, "p")).split("\n").map(Number);
  return { az, el };
}

// --- The page.
async function openPage(url) {
  const page = await browser.newPage();
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warn") problems.push(m.text()); });
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("requestfailed", (r) => { if (!r.url().endsWith("/api/events")) problems.push("failed: " + r.url()); });
  await page.setViewport({ width: 1200, height: 820 });
  await page.goto(url, { waitUntil: "domcontentloaded", timeout: 10_000 });
  await page.waitForFunction(() => document.getElementById("dish").getAttribute("data-azimuth") !== "",
                             { timeout: 10_000 });
  return { page, problems };
}
const marker = (page, id) => page.$eval("#" + id, (n) => ({
  shown: n.getAttribute("display") !== "none",
  az: parseFloat(n.getAttribute("data-azimuth")), el: parseFloat(n.getAttribute("data-elevation")) }));
const visible = (page, sel) => page.$eval(sel, (n) => !!(n.offsetWidth || n.offsetHeight || n.getClientRects().length));

// The share of pixels that differ by more than a little in any channel, decoded and compared
// by the browser itself.
async function pictureDifference(a, b) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (a, b) => {
      const load = (src) => new Promise((ok, no) => {
        const i = new Image(); i.onload = () => ok(i); i.onerror = () => no(new Error("no picture")); i.src = src;
      });
      const [x, y] = await Promise.all([load(a), load(b)]);
      if (x.width !== y.width || x.height !== y.height) return 1;
      const pixels = (img) => {
        const c = document.createElement("canvas");
        c.width = img.width; c.height = img.height;
        const g = c.getContext("2d");
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, c.width, c.height).data;
      };
      const p = pixels(x), q = pixels(y);
      let differ = 0;
      for (let i = 0; i < p.length; i += 4)
        if (Math.abs(p[i] - q[i]) > 40 || Math.abs(p[i + 1] - q[i + 1]) > 40 || Math.abs(p[i + 2] - q[i + 2]) > 40) ++differ;
      return differ / (p.length / 4);
    }, "data:image/png;base64," + a.toString("base64"), "data:image/png;base64," + b.toString("base64"));
  } finally { await page.close(); }
}

async function withControl() {
  const d = await startDaemon(true);
  const { page, problems } = await openPage(d.base + "#token=" + encodeURIComponent(d.token));

  // The dish stands where rotctl says, and the sky shows the site file's satellites.
  const p = await rotctlPosition(d);
  const dish = await marker(page, "dish");
  check(dish.shown && near(dish.az, p.az, 0.01) && near(dish.el, p.el, 0.01),
        `the dish marker (${dish.az}, ${dish.el}) stands where rotctl p says (${p.az}, ${p.el})`);
  check(near(p.az, TELSTAR.az, 0.05), "the simulator's dish starts on TELSTAR 11");
  const names = await page.$$eval("#sats .satellite", (g) => g.map((n) => n.getAttribute("data-name")).sort());
  check(names.includes("ASTRA 1") && names.includes("TELSTAR 11"), `the sky names the satellites (${names})`);
  check((await page.$eval("#arc", (n) => n.getAttribute("points").split(" ").length)) > 20,
        "the geostationary arc is drawn");
  check(await visible(page, "#stop") && await visible(page, "#controls"), "with --http-control the controls and Stop are shown");

  // The picture at the start, the dish still on TELSTAR 11.
  mkdirSync(ARTEFACTS, { recursive: true });
  await page.mouse.move(0, 0);
  const sky = await (await page.$("#sky")).screenshot({ path: join(ARTEFACTS, "sky_start.png") });
  await page.screenshot({ path: join(ARTEFACTS, "page_start.png"), fullPage: true });
  if (process.env.MX8K_WEB_UPDATE_REFERENCE === "1") {
    mkdirSync(dirname(REFERENCE), { recursive: true });
    writeFileSync(REFERENCE, sky);
    console.log("wrote " + REFERENCE);
  } else {
    const diff = await pictureDifference(sky, readFileSync(REFERENCE));
    check(diff < 0.02, `the sky at the start looks as its reference (${(diff * 100).toFixed(2)} % of pixels differ;` +
          ` see ${join(ARTEFACTS, "sky_start.png")})`);
  }

  // A move from rotctl: its target is shown, and the marker follows it to the end.
  check((await rotctl(d, "P", ASTRA.az, ASTRA.el)) === "", "rotctl P to ASTRA 1 is taken");
  const target = await waitFor("the move's target on the page", async () => {
    const t = await marker(page, "target");
    return t.shown ? t : null;
  }, 5000);
  check(near(target.az, ASTRA.az, 0.01) && near(target.el, ASTRA.el, 0.01),
        `the target (${target.az}, ${target.el}) is where rotctl sent the dish`);
  const positions = new Set();
  await waitFor("the move to end on the page", async () => {
    const m = await marker(page, "dish");
    positions.add(m.az.toFixed(2));
    return !(await marker(page, "target")).shown && near(m.az, ASTRA.az, 0.3) ? m : null;
  }, 20_000);
  const end = await rotctlPosition(d), endMarker = await marker(page, "dish");
  check(near(endMarker.az, end.az, 0.01) && near(endMarker.el, end.el, 0.01),
        `at the end the marker (${endMarker.az}, ${endMarker.el}) is where rotctl p says (${end.az}, ${end.el})`);
  check(positions.size >= 3, `the marker moved on the way (${positions.size} places seen)`);
  check((await page.$eval("#trail", (n) => n.getAttribute("points").split(" ").length)) >= 3,
        "the trail shows the way");

  // Stop on the page stops a move under way: the simulator gets the stop frame.
  const stopsBefore = (readFileSync(simLog, "utf8").match(/RX 02 31 33 58/g) || []).length;
  check((await rotctl(d, "P", TELSTAR.az, TELSTAR.el)) === "", "rotctl P back to TELSTAR 11 is taken");
  await waitFor("the dish to move", async () => (await page.$eval("#az-state", (n) => n.textContent)).startsWith("moving"), 5000);
  await page.click("#stop");
  await waitFor("the stop frame in the simulator's log", () =>
    (readFileSync(simLog, "utf8").match(/RX 02 31 33 58/g) || []).length > stopsBefore, 5000);
  check(true, "Stop on the page sent the stop frame");
  await waitFor("the page to show the dish still", async () =>
    !(await marker(page, "target")).shown && (await page.$eval("#az-state", (n) => n.textContent)).startsWith("stopped"), 5000);
  const stopped = await rotctlPosition(d);
  check(!near(stopped.az, TELSTAR.az, 1), `the dish stopped on the way (${stopped.az}), not on TELSTAR 11`);
  check((await page.$eval("#result", (n) => n.textContent)) === "stop: done", "the page says the stop was done");
  // Newest first: the stop stands above the move it ended.
  const lines = await page.$$eval("#log li", (l) => l.map((n) => n.textContent));
  const stopAt = lines.findIndex((l) => /^stop/.test(l));
  const moveAt = lines.findIndex((l) => l.startsWith("move to azimuth 210.17"));
  check(stopAt >= 0 && moveAt > stopAt, `the event log shows the stop above the move (${lines.slice(0, 4).join(" | ")})`);

  // A click on the arc picks its longitude; Go moves there, Stop ends it.
  const skyNow = await (await fetch(d.base + "api/sky")).json();
  const ten = skyNow.arc.find((a) => a.longitude === 10);
  const at = await page.evaluate((az, el) => {
    const svg = document.getElementById("sky"), p = svg.createSVGPoint();
    const r = 100 * (90 - el) / 90, a = az * Math.PI / 180;
    p.x = r * Math.sin(a); p.y = -r * Math.cos(a);
    const s = p.matrixTransform(svg.getScreenCTM());
    return { x: s.x, y: s.y };
  }, ten.azimuth, ten.elevation);
  await page.mouse.click(at.x, at.y);
  check((await page.$eval("#lon", (n) => n.value)) === "10E", "a click on the arc at 10 E picks 10E");
  await page.click("#lon-form button");
  const toTen = await waitFor("the move to 10 E on the page", async () => {
    const t = await marker(page, "target");
    return t.shown ? t : null;
  }, 5000);
  check(near(toTen.az, ten.azimuth, 0.05) && near(toTen.el, ten.elevation, 0.05),
        `the move goes to the arc at 10 E (${toTen.az}, ${toTen.el})`);
  check((await page.$eval("#moved-by", (n) => n.textContent)) === "the web page", "the page says it moves the dish");
  await page.click("#stop");
  await waitFor("the move to 10 E to end", async () => !(await marker(page, "target")).shown, 5000);

  check(problems.length === 0, "no console errors" + (problems.length ? ": " + problems.join("; ") : ""));
  await page.close();

  // A tab without the token asks for it at the first control, forgets a wrong one, and keeps
  // the right one for the next.
  const asks = (await openPage(d.base)).page;
  const result = () => asks.$eval("#result", (n) => n.textContent);
  check(await visible(asks, "#token-form"), "a tab without the token shows a field for it");
  await asks.click("#stop");
  check(await visible(asks, "#token-form") && /token/.test(await result()), "without a token Stop asks for it");
  await asks.type("#token", "not-the-token");
  await asks.click("#token-form button");
  await asks.click("#stop");
  await waitFor("the wrong token refused", async () => /^stop: no token/.test(await result()), 5000);
  check(await visible(asks, "#token-form"), "a refused token is asked for again");
  await asks.type("#token", d.token);
  await asks.click("#token-form button");
  check(!(await visible(asks, "#token-form")), "the token kept, its field goes away");
  await asks.click("#stop");
  await waitFor("the stop to be done", async () => (await result()) === "stop: done", 5000);
  check(await asks.evaluate(() => document.cookie === ""), "no cookie holds the token");
  await asks.close();
  await stopDaemon(d);
}

async function withoutControl() {
  const d = await startDaemon(false);
  const { page, problems } = await openPage(d.base);
  check(!(await visible(page, "#controls")) && !(await visible(page, "#stop")),
        "without --http-control no control and no Stop are shown");
  const p = await rotctlPosition(d), dish = await marker(page, "dish");
  check(near(dish.az, p.az, 0.01) && near(dish.el, p.el, 0.01), "the read-only page shows the dish too");
  const token = readFileSync(join(station, "mx8krotd.token"), "utf8").trim();
  for (const what of ["stop", "move"]) {
    const r = await fetch(d.base + "api/" + what, {
      method: "POST", headers: { "Content-Type": "application/json", Authorization: "Bearer " + token },
      body: what === "move" ? JSON.stringify({ azimuth: ASTRA.az, elevation: ASTRA.el }) : "{}" });
    const body = await r.json().catch(() => ({}));
    check(r.status === 403 && typeof body.error === "string", `the API refuses ${what} (${r.status}, ${body.error})`);
  }
  check(problems.length === 0, "no console errors" + (problems.length ? ": " + problems.join("; ") : ""));

  // The daemon gone, the page says so; back on the same port, the page takes up again.
  await stopDaemon(d);
  await waitFor("the page to show the connection lost", () => visible(page, "#connection"), 10_000);
  check((await page.$eval("#online", (n) => n.textContent)) !== "ON LINE", "without the daemon the page is not ON LINE");
  const again = await startDaemon(false, new URL(d.base).port);
  await waitFor("the page to take up again", async () => !(await visible(page, "#connection")) &&
    (await page.$eval("#online", (n) => n.textContent)) === "ON LINE", 15_000);
  check(true, "the page reconnects to the daemon by itself");
  await page.close();
  await stopDaemon(again);
}

try {
  await startSim();
  browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--font-render-hinting=none", `--user-data-dir=${join(tmp, "browser")}`] });
  await withControl();
  await withoutControl();
} catch (e) {
  console.error("FAIL " + (e.stack || e.message));
  ++failures;
} finally {
  if (browser) await browser.close().catch(() => {});
  cleanup();
  clearTimeout(deadline);
  rmSync(tmp, { recursive: true, force: true });
}
console.log(failures ? `${failures} failed` : "all passed");
process.exit(failures ? 1 : 0);
