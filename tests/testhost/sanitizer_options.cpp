// The sanitizer runtimes of GCC up to 13 and LLVM up to 16 take a dynamic TLS block that happens to
// start 16 bytes past a page boundary for one with the header of glibc before 2.25, read a range made
// of whatever lies before it, and LeakSanitizer's scan at exit crashes on it after every test passed.
// The plugins these tests load keep thread_local state (the CPU device layer's), so where the heap puts
// their blocks decides it; this program leaves __tls_get_addr alone. Nothing it allocates is reachable
// only from a plugin's thread_local state: every plugin is unloaded before it exits.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
