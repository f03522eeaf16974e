// Small readings of the game's state (window.zentrix.state()) and of its stored save, shared by
// the browser tests.
export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
// The first entity of a kind.
export const first = (s, kind) => s.entities.find(e => e.kind === kind);
// The advertising operations the game called, in order.
export const opsOf = s => (s.ads && s.ads.calls ? s.ads.calls.map(c => c.op) : []);
// The coins a save's text holds, or null.
export const coinsIn = text => {
  const m = /global\.monedas\s*=\s*"?([0-9.eE+-]+)/.exec(text || '');
  return m ? Number(m[1]) : null;
};
