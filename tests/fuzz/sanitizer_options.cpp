// sanitizer_options.cpp: AddressSanitizer defaults for every fuzz target (ASAN_OPTIONS still overrides).
// A small quarantine lets freed memory be reused soon: with the default 256 MB every run of a target
// that opens files or builds blocks touched fresh pages, and page faults took most of its time.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
