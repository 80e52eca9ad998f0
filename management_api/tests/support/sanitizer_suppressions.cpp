// Leaks LeakSanitizer finds in third-party code at process exit, not in ours:
// c-ares 1.18 keeps a few bytes per host lookup, and OpenSSL's per-thread
// error queue (allocated by CRYPTO_zalloc) of gRPC's threads is not freed
// before exit. Our own OpenSSL objects are freed through RAII in the tests.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcares.so\n"
           "leak:ERR_clear_error\n"
           "leak:CRYPTO_zalloc\n";
}
