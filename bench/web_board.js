// The world board in the page: what a run's upload costs the frames. star-volley-board serves the
// page at /play/ on 127.0.0.1 (a fresh SQLite file each round, as every fresh page asks for the
// same default name); each round opens the page in a fresh browser profile, turns sharing on in SETTINGS (or leaves it at ASK), plays a few seconds of
// Stage 1 by keys and leaves the stage. From leaving to the board's verdict (or as long, with
// sharing off) it counts the game frames and the gaps between animation frames.
//
//   node bench/web_board.js BUILD_WEB_DIR BOARD_BINARY [ROUNDS]
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const webDir = path.resolve(process.argv[2] || 'build/web');
const boardBin = path.resolve(process.argv[3] || 'build/release/star-volley-board');
const rounds = +(process.argv[4] || 3);
const content = path.join(__dirname, '..', 'content');

function startBoard(dir) {
  return new Promise((resolve, reject) => {
    const p = spawn(boardBin, ['serve', '--db', 'sqlite:' + path.join(dir, 'board.db'), '--listen', '127.0.0.1:0',
      '--verifiers', '1', '--content', content, '--web', webDir], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    const timer = setTimeout(() => { p.kill(); reject(new Error('star-volley-board did not start')); }, 15000);
    p.stdout.on('data', d => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+/);
      if (m) { clearTimeout(timer); resolve({ proc: p, url: m[0] }); }
    });
    p.on('exit', code => { clearTimeout(timer); reject(new Error('star-volley-board stopped (' + code + ')')); });
  });
}

const snap = page => page.evaluate(() => JSON.parse(UTF8ToString(Module._sv_snapshot())));
const byName = (s, name) => s.objects.find(o => o.name === name);
async function waitFor(page, what, test, ms = 20000) {
  for (const end = Date.now() + ms; ;) {
    const s = await snap(page);
    if (test(s)) return s;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await page.waitForTimeout(100);
  }
}
async function click(page, p) {
  const v = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
  const scale = Math.min(v[0] / 24, v[1] / 11.2);
  await page.mouse.click(v[0] / 2 + p[0] * scale, v[1] / 2 - p[1] * scale);
}
const log = page => page.evaluate(() => { try { return FS.readFile('/save/star-volley.log', { encoding: 'utf8' }); } catch (e) { return ''; } });

async function round(browser, url, share) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 600 } });
  try {
    const page = await context.newPage();
    await page.goto(url + '/play/');
    await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
    let s = await waitFor(page, 'the title', x => x.scene === 'Title_New_Grn' || x.scene === 'GameAdScrn');
    if (s.scene === 'GameAdScrn') {
      await page.waitForTimeout(300);
      await page.mouse.click(640, 300);
      await waitFor(page, 'the title', x => x.scene === 'Title_New_Grn');
    }
    await page.waitForTimeout(800);
    s = await snap(page);
    await click(page, byName(s, 'BtnSettings').position);
    s = await waitFor(page, 'the settings', x => x.objects.some(o => /^SettingsLabel_/.test(o.name) && /WORLD BOARD/.test(o.text)));
    const label = s.objects.find(o => /^SettingsLabel_/.test(o.name) && /WORLD BOARD/.test(o.text));
    if (share) await click(page, byName(s, 'SettingsCell_' + label.name.split('_')[1] + '_0').position);
    await page.waitForTimeout(300);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(500);
    s = await snap(page);
    await click(page, s.objects.find(o => /play/i.test(o.name) && o.behaviours.length).position);
    await waitFor(page, 'Stage 1', x => x.scene === 'Stage1' && x.shared.AppManager.inPly);
    for (const key of ['ArrowRight', 'Space', 'ArrowLeft', 'Space']) {
      await page.keyboard.down(key);
      await page.waitForTimeout(500);
      await page.keyboard.up(key);
    }
    await page.evaluate(() => {
      window.svGaps = [];
      let last = performance.now();
      (function f(t) { window.svGaps.push(t - last); last = t; requestAnimationFrame(f); })(performance.now());
    });
    const f0 = await page.evaluate(() => Module._sv_game_frames()), t0 = Date.now();
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    await page.keyboard.press('Enter');
    if (share) {
      for (const end = Date.now() + 30000; Date.now() < end; await page.waitForTimeout(20))
        if (/world board: run [0-9a-f]{32} (verified|refused)/.test(await log(page))) break;
    } else {
      await page.waitForTimeout(700);
    }
    const f1 = await page.evaluate(() => Module._sv_game_frames()), t1 = Date.now();
    const gaps = (await page.evaluate(() => window.svGaps.slice(1))).sort((a, b) => a - b);
    const verdict = ((await log(page)).match(/world board: run [0-9a-f]{32} (verified|refused)[^\n]*/) || [share ? 'no verdict' : 'not shared'])[0];
    const secs = (t1 - t0) / 1000;
    console.log(`${share ? 'sharing on ' : 'sharing off'}: ${secs.toFixed(2)} s from leaving the stage${share ? ' to the verdict' : ''}, ` +
      `${((f1 - f0) / secs).toFixed(1)} game frames a second, animation frame gaps median ` +
      `${gaps[gaps.length >> 1].toFixed(1)} ms, longest ${gaps[gaps.length - 1].toFixed(1)} ms (${verdict.replace(/^world board: /, '')})`);
  } finally {
    await context.close();
  }
}

async function main() {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader', '--no-sandbox'] });
  try {
    for (let i = 0; i < rounds * 2; i++) {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sv-bench-board-'));
      const board = await startBoard(dir);
      try {
        await round(browser, board.url, i % 2 === 0);
      } finally {
        board.proc.kill();
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }
  } finally {
    await browser.close();
  }
}

main().catch(e => { console.error('web_board: ' + (e.stack || e)); process.exit(1); });
