// For test programs that draw text, compiled into each (the leak checker only asks a program
// for its suppressions; an archive member would never be linked in for it): pango and cairo
// keep fontconfig patterns in caches that live as long as the process, and fontconfig refers
// to pattern data by offsets the checker cannot follow, so it reports them as lost. Nothing of
// ours is allocated from inside fontconfig.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Under the thread checker: pango matches fonts on threads of its own ("[pango] FcFontSetMatch")
// and hands the results over through GLib's locks, which the checker cannot see into (GLib is
// not built for it), so every text measured after them reads as a race inside fontconfig or
// pango. What the toolkit hands between its own threads goes through std::future.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\n";
}
