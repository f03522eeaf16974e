// Run in the page (page.evaluate): the browser's storage filled with junk, and freed again.
// In the page: fills its storage with junk keys until not one more character fits. How many
// junk keys it took, and whether a key of one character was refused at the end.
export function fillStorage() {
  const keys = [];
  let size = 1 << 20;
  while (size >= 1) {
    const key = `junk/${keys.length}`;
    try {
      localStorage.setItem(key, 'x'.repeat(size));
      keys.push(key);
    } catch (e) {
      size = Math.floor(size / 2);
    }
  }
  // The last few characters: the last junk grows one at a time until refused.
  const last = keys[keys.length - 1];
  for (;;) {
    try { localStorage.setItem(last, localStorage.getItem(last) + 'x'); } catch (e) { break; }
  }
  let refused = false;
  try { localStorage.setItem('j', ''); localStorage.removeItem('j'); } catch (e) { refused = true; }
  return {keys: keys.length, refused};
}

export function freeStorage() {
  for (const key of Object.keys(localStorage)) if (key.startsWith('junk/')) localStorage.removeItem(key);
}
