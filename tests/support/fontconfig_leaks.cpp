// For test programs that draw text, compiled into each (the leak checker only asks a program
// for its suppressions; an archive member would never be linked in for it): pango and cairo
// keep fontconfig patterns in caches that live as long as the process, and fontconfig refers
// to pattern data by offsets the checker cannot follow, so it reports them as lost. Nothing of
// ours is allocated from inside fontconfig.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
