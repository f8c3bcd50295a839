// fontconfig's parser of its configuration files loses a block of a few hundred bytes once
// per process (inside libfontconfig, under expat's callbacks); the leak checker is told to
// pass over that library only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
