// The web build in a real browser: Debian's chromium, driven by playwright-core, the page served
// from the build folder on 127.0.0.1 by serve.py, and by the world board server itself at /play/
// (star-volley-board on 127.0.0.1 over a fresh SQLite file), where a run played in the page is
// sent to the board and verified.
//
//   node tests/web/run.js BUILD_WEB_DIR [DESKTOP_BINARY [BOARD_BINARY]]
//
// Screenshots land in BUILD_WEB_DIR/../web-tests/. Exits 1 when any check fails, and when the
// browser or the server cannot start.
'use strict';
const { chromium } = require('playwright-core');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const webDir = path.resolve(process.argv[2] || 'build/web');
const desktop = path.resolve(process.argv[3] || path.join(webDir, '..', 'release', 'star-volley'));
const boardBin = path.resolve(process.argv[4] || path.join(path.dirname(desktop), 'star-volley-board'));
const shots = path.join(webDir, '..', 'web-tests');
const here = __dirname;
fs.mkdirSync(shots, { recursive: true });

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
  return ok;
}

function serve() {
  return new Promise((resolve, reject) => {
    const p = spawn('python3', [path.join(here, 'serve.py'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('the page server did not start')), 10000);
    p.stdout.on('data', d => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) { clearTimeout(timer); resolve({ proc: p, url: m[0] }); }
    });
    p.on('exit', code => reject(new Error('the page server stopped (' + code + ')')));
  });
}

// star-volley-board serving the page at /play/ and the API beside it, over an SQLite file in
// `dir`, with one verifier.
function startBoard(dir) {
  return new Promise((resolve, reject) => {
    const content = path.join(here, '..', '..', 'content');
    const p = spawn(boardBin, ['serve', '--db', 'sqlite:' + path.join(dir, 'board.db'), '--listen', '127.0.0.1:0',
      '--verifiers', '1', '--content', content, '--web', webDir], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '';
    const timer = setTimeout(() => { p.kill(); reject(new Error('star-volley-board did not start: ' + err)); }, 15000);
    p.stderr.on('data', d => { err += d; });
    p.stdout.on('data', d => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)/);
      if (m) { clearTimeout(timer); resolve({ proc: p, url: m[0], log: () => err }); }
    });
    p.on('error', e => { clearTimeout(timer); reject(new Error('star-volley-board cannot start: ' + e.message)); });
    p.on('exit', code => { clearTimeout(timer); reject(new Error('star-volley-board stopped (' + code + '): ' + err)); });
  });
}

// A GET of the board's API: its status and JSON body.
function getJson(url) {
  return new Promise((resolve, reject) => {
    http.get(url, res => {
      let body = '';
      res.on('data', d => { body += d; });
      res.on('end', () => {
        let json = null;
        try { json = JSON.parse(body); } catch (e) { /* not JSON */ }
        resolve({ status: res.statusCode, json, body });
      });
    }).on('error', reject);
  });
}

const launchArgs = ['--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--no-first-run', '--no-sandbox'];

// A page of the game with its console watched: every error is kept.
async function open(context, url) {
  const page = await context.newPage();
  page.errors = [];
  // Errors, and a sound the mixer could not read (it would stay silent).
  page.on('console', m => {
    if (m.type() === 'error' || /^sound: cannot/.test(m.text())) page.errors.push(m.text());
  });
  page.on('pageerror', e => page.errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
  return page;
}

const snap = page => page.evaluate(() => JSON.parse(UTF8ToString(Module._sv_snapshot())));
const byTag = (s, tag) => s.objects.filter(o => o.tag === tag && o.active);
const byName = (s, name) => s.objects.find(o => o.name === name);

async function waitFor(page, what, test, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const s = await snap(page);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what + ' (scene ' + s.scene + ')');
    await page.waitForTimeout(100);
  }
}

// The playfield's world units to page pixels, as the game letterboxes it (24 by 11.2 units).
async function toPage(page, p) {
  const v = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
  const scale = Math.min(v[0] / 24, v[1] / 11.2);
  return { x: v[0] / 2 + p[0] * scale, y: v[1] / 2 - p[1] * scale };
}

// Splash and first-run card, each gone through with a tap, to the title.
async function toTitle(page, tap) {
  await waitFor(page, 'the splash', s => s.scene === 'Splash');
  const title = await waitFor(page, 'the title', s => s.scene === 'Title_New_Grn' || s.scene === 'GameAdScrn', 20000);
  if (title.scene === 'GameAdScrn') {
    await page.waitForTimeout(300);
    await tap();
    await waitFor(page, 'the title', s => s.scene === 'Title_New_Grn');
  }
  await page.waitForTimeout(800);
}

// Splash, first-run card and title, each gone through with a tap where PLAY stands.
async function toStage1(page, tap) {
  await toTitle(page, tap);
  const t = await snap(page);
  const play = t.objects.find(o => /play/i.test(o.name) && o.behaviours.length);
  await page.screenshot({ path: path.join(shots, page.shotPrefix + 'title.png') });
  const at = await toPage(page, play ? play.position : [0, -0.5]);
  await tap(at);
  const s = await waitFor(page, 'Stage 1', x => x.scene === 'Stage1');
  await waitFor(page, 'the ship', x => byTag(x, 'Player').length > 0 && x.shared.AppManager.inPly, 10000);
  return s;
}

async function holdKey(page, key, ms) {
  await page.keyboard.down(key);
  await page.waitForTimeout(ms);
  await page.keyboard.up(key);
}

// A finger held on a point of the page for a while, through the browser's own touch events.
async function holdTouch(page, at, ms) {
  const cdp = await page.context().newCDPSession(page);
  const point = [{ x: at.x, y: at.y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

async function desktopRun(page) {
  const kept = await page.evaluate(() => FS.analyzePath('/save/replays/last.svr').exists);
  if (!kept) throw new Error('no run was kept in the browser storage (/save/replays/last.svr)');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const file = path.join(shots, 'browser-run.svr');
  await download.saveAs(file);
  return file;
}

const readSave = (page, file) => page.evaluate(f => {
  try { return FS.readFile(f, { encoding: 'utf8' }); } catch (e) { return null; }
}, file);

// 7. The world board: the page as star-volley-board serves it at /play/. The player says yes in
// SETTINGS, plays a short run by keys and leaves it; the run goes to that same board, signed with
// the key the page made, and the board verifies it. The key stays in the browser's storage (and
// out of its local storage) across a reload, and the outbox is empty once the board answered.
async function worldBoard(browser) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sv-web-board-'));
  const board = await startBoard(dir);
  const context = await browser.newContext({ viewport: { width: 1280, height: 600 } });
  try {
    let page = await open(context, board.url + '/play/');
    await toTitle(page, at => at ? page.mouse.click(at.x, at.y) : page.mouse.click(640, 300));
    let s = await snap(page);
    await page.mouse.click(...Object.values(await toPage(page, byName(s, 'BtnSettings').position)));
    // The row whose label names the world board.
    const shareCell = x => {
      const label = x.objects.find(o => /^SettingsLabel_\d+$/.test(o.name) && /WORLD BOARD/.test(o.text));
      return label && byName(x, 'SettingsCell_' + label.name.split('_')[1] + '_0');
    };
    s = await waitFor(page, 'the settings with the world board row', x => shareCell(x), 5000);
    const cell = shareCell(s);
    await page.mouse.click(...Object.values(await toPage(page, cell.position)));
    s = await waitFor(page, 'sharing on', x => (byName(x, cell.name) || {}).text === 'ON', 5000).catch(() => null);
    check(s !== null && cell.text === 'ASK', `SETTINGS turns sharing on (${cell.text} -> ${s ? byName(s, cell.name).text : '?'})`);
    await page.screenshot({ path: path.join(shots, 'board-settings.png') });
    await page.keyboard.press('Escape');
    await waitFor(page, 'the settings to close', x => !x.objects.some(o => o.name === 'SettingsPanel' && o.active), 5000);
    s = await snap(page);
    const play = s.objects.find(o => /play/i.test(o.name) && o.behaviours.length);
    await page.mouse.click(...Object.values(await toPage(page, play.position)));
    await waitFor(page, 'Stage 1', x => x.scene === 'Stage1' && byTag(x, 'Player').length > 0 && x.shared.AppManager.inPly, 15000);
    const log = async () => (await readSave(page, '/save/star-volley.log')) || '';
    const started = (await log()).match(/world board: run ([0-9a-f]{32}) starts/);
    check(started !== null, 'the run starts with an id from the board' + (started ? ' (' + started[1] + ')' : ''));
    // A few seconds by hand: right, fire, left, fire; then leave the stage, which ends the run.
    await holdKey(page, 'ArrowRight', 700);
    for (let i = 0; i < 4; i++) { await page.keyboard.press('Space'); await page.waitForTimeout(250); }
    await holdKey(page, 'ArrowLeft', 700);
    await page.keyboard.press('Space');
    await page.waitForTimeout(500);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    await page.keyboard.press('Enter');
    await waitFor(page, 'the title after leaving', x => x.scene === 'Title_New_Grn', 10000);
    let verdict = null;
    if (started) {
      const end = Date.now() + 60000;
      while (Date.now() < end) {
        const r = await getJson(board.url + '/api/v1/runs/' + started[1]);
        if (r.json && (r.json.status === 'verified' || r.json.status === 'refused')) { verdict = r.json; break; }
        await page.waitForTimeout(250);
      }
    }
    check(verdict && verdict.status === 'verified', 'the run played in the page is verified by the board: ' +
          JSON.stringify(verdict) + (verdict ? '' : ' (server: ' + board.log().trim().split('\n').slice(-3).join(' | ') + ')'));
    let said = false;
    for (const end = Date.now() + 10000; !said && Date.now() < end; await page.waitForTimeout(200))
      said = /world board: run [0-9a-f]{32} verified/.test(await log());
    check(said, 'the page hears its run was verified');
    const key = await readSave(page, '/save/identity.key');
    check(/^[0-9a-f]{128}\n$/.test(key || ''), 'the key is in the browser storage as identity.key, as on the desktop');
    await page.waitForTimeout(500);  // the storage takes the last change
    await page.reload();
    await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
    const again = await readSave(page, '/save/identity.key');
    const journal = await page.evaluate(() => Object.keys(localStorage).filter(k => /identity\.key/.test(k)));
    const outbox = await page.evaluate(() => { try { return FS.readdir('/save/outbox').filter(f => f[0] !== '.'); } catch (e) { return []; } });
    check(again === key && journal.length === 0 && outbox.length === 0,
          `after a reload the same key is there (${again === key}), never in local storage (${journal.length} entries), and the outbox is empty (${outbox.length} files)`);
    check(page.errors.length === 0, 'no console error on the board\'s page' + (page.errors.length ? ': ' + page.errors.join(' | ') : ''));
    await page.close();
  } finally {
    await context.close();
    board.proc.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  const server = await serve();
  const url = server.url;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sv-web-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium', headless: true, args: launchArgs,
      viewport: { width: 1280, height: 600 }, acceptDownloads: true });

    // 1. The page, the title, Stage 1 after a tap on PLAY; keys move and fire.
    let page = await open(context, url);
    page.shotPrefix = 'desktop-';
    await toStage1(page, at => at ? page.mouse.click(at.x, at.y) : page.mouse.click(640, 300));
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(shots, 'desktop-stage1.png') });
    check(page.errors.length === 0, 'the page loads and reaches Stage 1 with no console error' +
          (page.errors.length ? ': ' + page.errors.join(' | ') : ''));

    let s = await snap(page);
    const x0 = byTag(s, 'Player')[0].position[0];
    await holdKey(page, 'ArrowRight', 600);
    s = await snap(page);
    const x1 = byTag(s, 'Player')[0].position[0];
    check(x1 > x0 + 1, `the right arrow key moves the ship right (x ${x0.toFixed(2)} -> ${x1.toFixed(2)})`);
    await holdKey(page, 'a', 600);
    s = await snap(page);
    const x2 = byTag(s, 'Player')[0].position[0];
    check(x2 < x1 - 1, `the A key moves it left (x ${x1.toFixed(2)} -> ${x2.toFixed(2)})`);
    await page.keyboard.press('Space');
    s = await waitFor(page, 'a shot', x => byTag(x, 'NormalBllt').length > 0, 3000).catch(() => null);
    check(s !== null, 'Space fires a shot');

    // 2. A touch held on the stage's own on-screen arrow moves the ship.
    s = await snap(page);
    const right = byName(s, 'BtnRight');
    const before = byTag(s, 'Player')[0].position[0];
    await holdTouch(page, await toPage(page, right.position), 700);
    s = await snap(page);
    const after = byTag(s, 'Player')[0].position[0];
    check(after > before + 1, `a finger on the on-screen right arrow moves the ship (x ${before.toFixed(2)} -> ${after.toFixed(2)})`);

    // 3. The best score survives a reload: score with the autopilot, then reload at once.
    await page.goto(url + '?scene=Stage1&autoplay');
    await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
    s = await waitFor(page, 'a score', x => x.persisted.TopScore > 0, 40000);
    await page.waitForTimeout(400);
    s = await snap(page);
    const best = s.persisted.TopScore;
    await page.reload();
    await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
    s = await snap(page);
    check(s.persisted.TopScore >= best, `the best score survives a reload (${best} before, ${s.persisted.TopScore} after)`);

    // 4. A run recorded in the browser, saved from the page, verifies on the desktop.
    await page.goto(url + '?scene=Stage1&autoplay');
    await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
    await page.waitForTimeout(8000);
    await page.keyboard.press('Escape');  // leave the stage: the run ends and is kept
    await page.waitForTimeout(300);
    await page.keyboard.press('Enter');
    await waitFor(page, 'the title after leaving', x => x.scene === 'Title_New_Grn', 10000);
    await page.goto(url);  // at once: what was kept is in the browser's storage
    await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
    const run = await desktopRun(page);
    let verdict;
    try {
      verdict = execFileSync(desktop, ['--headless', '--replay', run, '--verify'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      verdict = 'exit ' + e.status + ': ' + e.stdout + e.stderr;
    }
    check(/^replay ok/m.test(verdict), 'the browser\'s run verifies on the desktop: ' + verdict.trim());

    // 5. A desktop replay plays in the browser: the guard replay of Stage 1, to its score.
    const guard = path.join(here, '..', 'replays', 'stage1.svr');
    const expected = execFileSync(desktop, ['--headless', '--replay', guard, '--verify'], { encoding: 'utf8' });
    const wanted = +expected.match(/score (\d+)/)[1];
    await page.setInputFiles('#open', guard);
    s = await waitFor(page, 'the replay', x => x.watching && x.scene === 'Stage1', 10000);
    await page.keyboard.press('4');
    await page.waitForTimeout(1500);
    await page.screenshot({ path: path.join(shots, 'desktop-replay.png') });
    s = await waitFor(page, 'the replay to finish', x => !x.watching || x.replay.finished, 40000);
    const r = s.replay || {};
    check(r.finished && r.desync === '' && r.endScore === wanted,
          `the desktop's Stage 1 replay plays in the browser, every check the same, to its score ` +
          `(${r.endScore} at frame ${r.frame}, desktop ${wanted}${r.desync ? '; desync ' + r.desync : ''})`);
    check(page.errors.length === 0, 'no console error along the way' + (page.errors.length ? ': ' + page.errors.join(' | ') : ''));
    await page.close();

    // 6. A phone: 390x844, touch only. The page lays out with its large controls and plays.
    const phone = await context.browser().newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
    page = await open(phone, url);
    page.shotPrefix = 'phone-';
    await toStage1(page, at => page.touchscreen.tap(at ? at.x : 195, at ? at.y : 422));
    await page.waitForTimeout(500);
    await page.screenshot({ path: path.join(shots, 'phone-stage1.png') });
    const boxes = await page.evaluate(() => ['padLeft', 'padRight', 'padFire'].map(id => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { id, x: r.x, y: r.y, w: r.width, h: r.height, shown: getComputedStyle(document.getElementById('pad')).display !== 'none' };
    }));
    const field = { top: (844 - 390 / (360 / 168)) / 2, bottom: (844 + 390 / (360 / 168)) / 2 };
    check(boxes.every(b => b.shown && b.w >= 56 && b.h >= 56 && b.x >= 0 && b.x + b.w <= 390 &&
                       b.y >= field.bottom && b.y + b.h <= 844),
          'the phone shows thumb-sized controls under the playfield: ' + boxes.map(b => `${b.id} ${Math.round(b.w)}px`).join(', '));
    s = await snap(page);
    const p0 = byTag(s, 'Player')[0].position[0];
    const rb = boxes[1];
    await holdTouch(page, { x: rb.x + rb.w / 2, y: rb.y + rb.h / 2 }, 700);
    s = await snap(page);
    const p1 = byTag(s, 'Player')[0].position[0];
    check(p1 > p0 + 1, `on the phone the large right control moves the ship (x ${p0.toFixed(2)} -> ${p1.toFixed(2)})`);
    const fb = boxes[2];
    await page.touchscreen.tap(fb.x + fb.w / 2, fb.y + fb.h / 2);
    s = await waitFor(page, 'a shot', x => byTag(x, 'NormalBllt').length > 0, 3000).catch(() => null);
    check(s !== null, 'on the phone the FIRE control fires');
    check(page.errors.length === 0, 'no console error on the phone' + (page.errors.length ? ': ' + page.errors.join(' | ') : ''));
    await phone.close();

    await worldBoard(context.browser());
  } finally {
    if (context) await context.close();
    server.proc.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(failures ? `${failures} web check(s) failed; screenshots in ${shots}` : `all web checks passed; screenshots in ${shots}`);
  process.exit(failures ? 1 : 0);
}

main().catch(e => { console.error('FAIL ' + (e.stack || e)); process.exit(1); });
