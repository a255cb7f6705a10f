// Runs before the game starts. The saved files live in the browser's storage: IndexedDB,
// mounted at /save and read back before main() runs. Writing to IndexedDB takes a moment and a
// page reloaded or closed meanwhile would lose it, so every file the game writes is also put
// in the page's local storage at once (svJournal, synchronous), and taken out again once
// IndexedDB holds it; at start-up what is still there is newer than IndexedDB and wins.
var svJournalPrefix = 'star-volley:/';

function svJournalEntries() {
  var out = {};
  try {
    for (var i = 0; i < localStorage.length; i++) {
      var k = localStorage.key(i);
      if (k && k.indexOf(svJournalPrefix) === 0) out[k] = localStorage.getItem(k);
    }
  } catch (e) {}
  return out;
}

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('sv-load-saves');
  FS.syncfs(true, function (err) {
    if (err) console.warn('saves: cannot read the browser storage: ' + err);
    var journal = svJournalEntries(), left = 0;
    for (var k in journal) {
      var file = k.substring(svJournalPrefix.length - 1);
      if (file.indexOf('/save/') !== 0 || file.indexOf('/../') >= 0) continue;
      try {
        var bin = atob(journal[k]), bytes = new Uint8Array(bin.length);
        for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
        FS.mkdirTree(file.substring(0, file.lastIndexOf('/')));
        FS.writeFile(file, bytes);
        left++;
      } catch (e) {
        console.warn('saves: cannot restore ' + file + ': ' + e);
      }
    }
    removeRunDependency('sv-load-saves');
    if (left) Module['svSync']();
  });
});

// A file the game wrote: into local storage now, and IndexedDB soon.
Module['svJournal'] = function (file, ptr, len) {
  var bytes = HEAPU8.subarray(ptr, ptr + len), parts = [];
  for (var i = 0; i < bytes.length; i += 8192)
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 8192)));
  try {
    localStorage.setItem(svJournalPrefix + file.replace(/^\//, ''), btoa(parts.join('')));
  } catch (e) {
    console.warn('saves: local storage is full or off (' + e + '); ' + file + ' waits for IndexedDB');
  }
};

// Writes out what changed under /save; a request made while one is on its way is served right
// after it, so the last change always reaches the storage. Entries of the journal that the
// finished write covered (unchanged since it started) are dropped.
(function () {
  var busy = false, again = false;
  Module['svSynced'] = 0;
  Module['svSync'] = function () {
    if (busy) { again = true; return; }
    busy = true;
    var covered = svJournalEntries();
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) {
        console.warn('saves: cannot write the browser storage: ' + err);
      } else {
        Module['svSynced']++;
        for (var k in covered)
          try { if (localStorage.getItem(k) === covered[k]) localStorage.removeItem(k); } catch (e) {}
      }
      if (again) { again = false; Module['svSync'](); }
    });
  };
})();
