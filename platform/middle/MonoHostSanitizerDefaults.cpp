// Sanitizer settings for programs that host Mono through the middle library. Link it into every such
// program (CMake target duvolen_mono_host_defaults).
// - Mono handles SIGSEGV itself (a null reference in managed code arrives as one), so the address
//   sanitizer leaves that signal to it.
// - Mono's own allocations live until the process ends: they are not leaks of this project.
// - The leak checker does not scan thread-local storage: with the modules that Mono loads at run time
//   its walk over the threads' dynamic TLS blocks faults at exit. Memory that only TLS refers to is
//   Mono's, or the dynamic loader's own bookkeeping (dlopen's dependency lists and global scope, the
//   per-thread dlerror text, the C library's list of thread_local destructors of the threads that still
//   run when the process ends).
extern "C" {
__attribute__((used)) const char* __asan_default_options() {
  return "handle_segv=0:allow_user_segv_handler=1";
}
__attribute__((used)) const char* __lsan_default_options() {
  return "use_tls=0";
}
__attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libmonosgen-2.0.so\n"
         "leak:vasprintf\n"
         "leak:add_to_global_resize\n"
         "leak:_dl_map_object_deps\n"
         "leak:_dlerror_run\n"
         "leak:__cxa_thread_atexit_impl\n";
}
}
