// The page's frame pacing, read off its own frame records (window.zentrix.stats()) beside the
// browser's refreshes, for the browser test and for `./dev web-bench`.
//
// Two kinds of figure come out. What the game controls holds on any machine: it runs one game
// frame in every refresh that comes a frame's time or more after its last one, never two in
// one refresh to catch up, and spends little script time on each. How close the frames come to
// 1/60 s depends on how often the browser offers a refresh, which on a small, busy machine is
// far less than 60 a second whatever the game does: that share is a figure to print, not to
// gate on.
//
// The script time is read two ways. The page's own clock around each frame (the wall time)
// also counts the time the page's thread stood waiting: for a processor another process had,
// or for the browser's drawing process to take the frame's pictures. On two busy processors that
// is most of it. The browser's trace gives the thread's own processor time for each refresh's
// callbacks: what the game's script itself costs, on any machine.

export const FRAME_MS = 1000 / 60;

const percentile = (sorted, p) => sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;
const mean = xs => xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : NaN;
const onGrid = gaps => gaps.length ? 100 * gaps.filter(d => Math.abs(d - FRAME_MS) <= 1).length / gaps.length : NaN;

// Starts recording the browser's refreshes in the page: each one's time stamp and how late its
// callbacks began, and (given the page's DevTools session) a trace of the processor time of
// each refresh's callbacks. Returns the page's clock at the start.
export async function startRefreshRecord(page, cdp) {
  if (cdp) {
    traceEvents = [];
    cdp.on('Tracing.dataCollected', collect);
    await cdp.send('Tracing.start', {categories: 'devtools.timeline', transferMode: 'ReportEvents'});
  }
  return page.evaluate(() => {
    const refresh = window.__refresh = [];
    window.__refreshOn = true;
    const tick = ts => {
      refresh.push([ts, performance.now() - ts]);
      if (window.__refreshOn && refresh.length < 20000) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return performance.now();
  });
}

let traceEvents = [];
const collect = e => { traceEvents.push(...e.value); };

// Stops the record and reads it with the game's frames since t0.
export async function readPacing(page, t0, cdp) {
  const {t1, stats, refresh} = await page.evaluate(() => {
    window.__refreshOn = false;
    return {t1: performance.now(), stats: window.zentrix.stats(), refresh: window.__refresh.slice()};
  });
  let cpu = null;
  if (cdp) {
    const done = new Promise(resolve => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.end');
    await done;
    cdp.off('Tracing.dataCollected', collect);
    cpu = refreshCpuTimes(traceEvents);
    traceEvents = [];
  }
  return analysePacing(stats, refresh, t0, t1, cpu);
}

// The processor time (ms) of each refresh's animation-frame callbacks, from the trace: the
// callbacks of one refresh run back to back, so those that start within half a millisecond of
// the previous one's end are summed as one refresh.
export function refreshCpuTimes(events) {
  const fired = events.filter(e => e.name === 'FireAnimationFrame' && e.ph === 'X' && e.tdur !== undefined)
                      .sort((a, b) => a.ts - b.ts);
  const out = [];
  let end = -Infinity;
  for (const e of fired) {
    if (e.ts <= end + 500) out[out.length - 1] += e.tdur / 1000;
    else out.push(e.tdur / 1000);
    end = Math.max(end, e.ts + (e.dur || 0));
  }
  return out;
}

// The figures of one stretch [t0, t1] of the page clock. `stats` is window.zentrix.stats(),
// `refresh` the [time stamp, lateness] pairs of the browser's refreshes. Every callback of one
// refresh sees the same time stamp, so a game frame is matched to its refresh exactly.
export function analysePacing(stats, refresh, t0, t1, cpu = null) {
  const picked = [];
  stats.starts.forEach((t, i) => { if (t >= t0 && t <= t1) picked.push(i); });
  const starts = picked.map(i => stats.starts[i]);
  const script = picked.map(i => stats.script[i]).sort((a, b) => a - b);
  const gaps = starts.slice(1).map((t, i) => t - starts[i]);

  const seen = refresh.filter(([ts]) => ts >= t0 && ts <= t1);
  const refreshGaps = seen.slice(1).map(([ts], i) => ts - seen[i][0]);
  const late = seen.map(([, l]) => l).sort((a, b) => a - b);

  // Two game frames in one refresh: catching up on lost time.
  const gameAt = new Map();
  for (const t of starts) gameAt.set(t, (gameAt.get(t) || 0) + 1);
  const doubled = [...gameAt.values()].filter(n => n > 1).length;

  // A refresh a frame's time (less a millisecond of jitter) after the game's last frame is one
  // the game must take; a faster display's refreshes in between it may skip.
  let due = 0, taken = 0, last = -Infinity;
  const missed = [];
  for (const [ts] of seen) {
    const ran = gameAt.has(ts);
    if (ts - last >= FRAME_MS - 1 && last > -Infinity) {
      due++;
      if (ran) taken++;
      else if (missed.length < 10) missed.push(ts.toFixed(1));
    }
    if (ran) last = ts;
  }

  return {
    frames: starts.length,
    refreshes: seen.length,
    due, taken, missed, doubled,
    takenShare: due ? 100 * taken / due : NaN,
    onGrid: onGrid(gaps),
    longest: gaps.length ? Math.max(...gaps) : NaN,
    refreshOnGrid: onGrid(refreshGaps),
    refreshRate: refreshGaps.length ? 1000 / mean(refreshGaps) : NaN,
    scriptMean: mean(script),
    scriptP95: percentile(script, 0.95),
    cpuFrames: cpu ? cpu.length : 0,
    cpuMean: cpu ? mean(cpu) : NaN,
    cpuP95: cpu ? percentile([...cpu].sort((a, b) => a - b), 0.95) : NaN,
    lateMedian: percentile(late, 0.5),
    lateP95: percentile(late, 0.95),
    lateLongest: late.length ? late[late.length - 1] : NaN,
  };
}

export function describePacing(p) {
  return `frame pacing: ${p.onGrid.toFixed(1)} % of ${Math.max(0, p.frames - 1)} frame intervals within 1 ms of ` +
         `16.7 ms (longest ${p.longest.toFixed(1)} ms); script ${p.scriptMean.toFixed(2)} ms a frame ` +
         `(95th percentile ${p.scriptP95.toFixed(2)} ms) on the page's clock` +
         (p.cpuFrames ? `, ${p.cpuMean.toFixed(2)} ms of processor time (95th percentile ${p.cpuP95.toFixed(2)} ms) ` +
                        `over ${p.cpuFrames} refreshes` : '') +
         `; a game frame in ${p.taken} of the ${p.due} refreshes ` +
         `due, ${p.doubled} refreshes with two; the browser's own refreshes: ${p.refreshRate.toFixed(1)} a second, ` +
         `${p.refreshOnGrid.toFixed(1)} % of ${Math.max(0, p.refreshes - 1)} within 1 ms of 16.7 ms, their callbacks ` +
         `starting ${p.lateMedian.toFixed(1)} ms late (95th percentile ${p.lateP95.toFixed(1)} ms, longest ` +
         `${p.lateLongest.toFixed(1)} ms)`;
}
