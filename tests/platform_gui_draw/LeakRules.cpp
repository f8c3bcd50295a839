// fontconfig keeps its configuration and caches for the life of the process, in blocks that
// the leak checker cannot reach; the rest of the program is checked as everywhere.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
