// This program draws charts with the machine's own fonts, which loads libraries
// with dynamic thread-local storage. AddressSanitizer's tracking of those blocks can
// record a bogus range, and LeakSanitizer's leak check at exit then crashes scanning
// it, after every test has passed. Without the tracking the check scans no dynamic
// TLS: a leak is still found, at worst one more block is reported. Read by the
// sanitizer at start, before ASAN_OPTIONS; unused in other builds.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
