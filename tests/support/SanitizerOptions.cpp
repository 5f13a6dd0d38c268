// Linked into every test program of a sanitizer build: points LeakSanitizer at the suppression
// file of known leaks inside system libraries (tests/lsan.supp). Options given in LSAN_OPTIONS
// are read after these and win.
#ifndef TAV_LSAN_SUPPRESSIONS
#error "TAV_LSAN_SUPPRESSIONS must name the suppression file"
#endif

extern "C" const char* __lsan_default_options() { return "suppressions=" TAV_LSAN_SUPPRESSIONS; }
