// Sanitizer settings for executables that host Mono. Mono handles SIGSEGV itself (a null reference in
// managed code arrives as one), so the address sanitizer leaves that signal to it; and the runtime's own
// allocations live until the process ends, so they are not reported as leaks.
extern "C" {
__attribute__((used)) const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1"; }
__attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libmonosgen-2.0.so\n"
         "leak:vasprintf\n";
}
}
