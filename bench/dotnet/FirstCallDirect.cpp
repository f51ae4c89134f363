// A whole process that embeds Mono directly and makes one call: the first-call benchmark's reference.
// It starts Mono, creates a StringBuilder, appends an Int32 and ends, as FirstCallBridge.cpp does
// through the bridge; the benchmark times the process from start to exit.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/object.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  // The same suspend mode as the middle library uses, unless the environment names one.
  setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
  mono_config_parse(nullptr);
  MonoDomain* domain = mono_jit_init_version("DuvolenBenchDirect", "v4.0.30319");
  if (domain == nullptr) {
    std::fprintf(stderr, "Mono did not start\n");
    return 1;
  }
  MonoClass* sbClass = mono_class_from_name(mono_get_corlib(), "System.Text", "StringBuilder");
  MonoMethod* append = nullptr;
  void* iter = nullptr;
  while (MonoMethod* m = mono_class_get_methods(sbClass, &iter)) {
    MonoMethodSignature* sig = mono_method_signature(m);
    void* it = nullptr;
    if (std::strcmp(mono_method_get_name(m), "Append") == 0 && mono_signature_get_param_count(sig) == 1 &&
        mono_type_get_type(mono_signature_get_params(sig, &it)) == MONO_TYPE_I4)
      append = m;
  }
  if (append == nullptr) {
    std::fprintf(stderr, "StringBuilder.Append(Int32) not found\n");
    return 1;
  }
  MonoObject* builder = mono_object_new(domain, sbClass);
  mono_runtime_object_init(builder);
  std::int32_t value = 7;
  void* args[1] = {&value};
  MonoObject* exc = nullptr;
  MonoObject* result = mono_runtime_invoke(append, builder, args, &exc);
  if (exc != nullptr || result != builder) {
    std::fprintf(stderr, "StringBuilder.Append(Int32) failed\n");
    return 1;
  }
  return 0;
}
