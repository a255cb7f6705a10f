// The web build's figures: what the page costs to fetch, how soon it shows its first frame in
// headless Chromium, and how steadily Stage 1 runs there with the autopilot.
//   node bench/web.js BUILD_WEB_DIR [SECONDS]     (bench/web.sh runs it)
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const webDir = path.resolve(process.argv[2] || 'build/web');
const seconds = +(process.argv[3] || 60);
const args = ['--autoplay-policy=no-user-gesture-required', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--no-first-run', '--no-sandbox'];

function serve() {
  return new Promise((resolve, reject) => {
    const p = spawn('python3', [path.join(__dirname, '..', 'tests', 'web', 'serve.py'), webDir, '0'],
                    { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    p.stdout.on('data', d => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ proc: p, url: m[0] });
    });
    p.on('exit', c => reject(new Error('server stopped ' + c)));
  });
}

const median = a => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };

async function main() {
  // 1. Transfer size: every file the page fetches, gzipped as a server would send it.
  let raw = 0, gz = 0;
  for (const f of ['index.html', 'star-volley.js', 'star-volley.wasm', 'star-volley.data']) {
    const b = fs.readFileSync(path.join(webDir, f));
    const z = zlib.gzipSync(b, { level: 9 }).length;
    raw += b.length; gz += z;
    console.log(`size ${f}: ${b.length} bytes, gzip ${z}`);
  }
  console.log(`size total: ${(raw / 1048576).toFixed(2)} MiB, gzip ${(gz / 1048576).toFixed(2)} MiB (goal <= 4 MB)`);

  const server = await serve();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  try {
    // 2. Navigation to the first frame, as the page's clock counts it; fresh context each time.
    const firsts = [];
    for (let i = 0; i < 5; i++) {
      const ctx = await browser.newContext({ viewport: { width: 1280, height: 600 } });
      const page = await ctx.newPage();
      const first = new Promise(res => page.on('console', m => {
        const x = m.text().match(/first frame after (\d+) ms/);
        if (x) res(+x[1]);
      }));
      await page.goto(server.url);
      firsts.push(await first);
      await ctx.close();
    }
    console.log(`first frame: ${firsts.join(', ')} ms after navigation; median ${median(firsts)} ms (goal <= 1500)`);

    // 3. Stage 1 with the autopilot: game frames and drawn frames each second. A drawn frame is
    // an animation frame in which the page drew (WebGL draw calls).
    const ctx = await browser.newContext({ viewport: { width: 1280, height: 600 } });
    await ctx.addInitScript(() => {
      window.svDraws = 0;
      for (const C of [WebGLRenderingContext, WebGL2RenderingContext])
        for (const name of ['drawArrays', 'drawElements']) {
          const f = C.prototype[name];
          C.prototype[name] = function () { window.svDraws++; return f.apply(this, arguments); };
        }
      window.svDrawn = 0;
      let seen = 0;
      const tick = () => { if (window.svDraws !== seen) { seen = window.svDraws; window.svDrawn++; } requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    const page = await ctx.newPage();
    await page.goto(server.url + '?scene=Stage1&autoplay');
    await page.waitForFunction(() => window.svReady === true, null, { timeout: 30000 });
    await page.waitForTimeout(1000);
    const read = () => page.evaluate(() => [Module._sv_game_frames(), window.svDrawn, performance.now()]);
    let last = await read();
    const start = last;
    const game = [], drawn = [];
    for (let s = 0; s < seconds; s++) {
      await page.waitForTimeout(1000);
      const now = await read();
      const dt = (now[2] - last[2]) / 1000;
      game.push((now[0] - last[0]) / dt);
      drawn.push((now[1] - last[1]) / dt);
      last = now;
    }
    const total = (last[2] - start[2]) / 1000;
    const scene = await page.evaluate(() => JSON.parse(UTF8ToString(Module._sv_snapshot())).scene);
    console.log(`stage 1, ${total.toFixed(1)} s with the autopilot (ended in ${scene}):`);
    console.log(`  game frames: ${((last[0] - start[0]) / total).toFixed(2)} a second; slowest second ${Math.min(...game).toFixed(1)}, fastest ${Math.max(...game).toFixed(1)} (goal 60, no drop)`);
    console.log(`  drawn frames: ${((last[1] - start[1]) / total).toFixed(2)} a second; slowest second ${Math.min(...drawn).toFixed(1)}`);
    await ctx.close();
  } finally {
    await browser.close();
    server.proc.kill();
  }
}

main().catch(e => { console.error(e.stack || e); process.exit(1); });
