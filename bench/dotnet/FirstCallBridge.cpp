// A whole process that makes its first call through the bridge: the first-call benchmark's subject.
// It starts the bridge with its first request, creates a StringBuilder, appends an Int32 and ends, as
// FirstCallDirect.cpp does with Mono directly; the benchmark times the process from start to exit.
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.Linker.h"

#include <cstdint>
#include <cstdio>
#include <exception>

int main() {
  try {
    Oxbrel::Duvolen::InitializeUnits();
    auto* builder = new NET::mscorlib::StringBuilder();
    bool same = builder->Append(std::int32_t{7}) == builder;
    builder->Free();
    Oxbrel::Duvolen::FinalizeUnits();
    if (!same) {
      std::fprintf(stderr, "StringBuilder.Append(Int32) did not return the builder\n");
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
