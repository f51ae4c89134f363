// Module loading through dlopen, dlsym and dladdr.
#include "rtl/Modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <utility>

#include "rtl/Exception.h"

namespace rtl {

namespace {

struct TLastError {
  std::int32_t Code = 0;
  std::string Text;
};

thread_local TLastError tLastError;

void RecordLoaderError(std::int32_t aCode) {
  const char* text = dlerror();
  SetLastError(aCode, text != nullptr ? text : "");
}

} // namespace

std::string ModuleFileName(const std::string& aBaseName) {
  return "lib" + aBaseName + ".so";
}

HMODULE LoadLibrary(const std::string& aFileName) {
  dlerror();
  HMODULE module = dlopen(aFileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    RecordLoaderError(ERROR_MOD_NOT_FOUND);
  }
  return module;
}

void* GetProcAddress(HMODULE aModule, const std::string& aProcName) {
  dlerror();
  void* address = dlsym(aModule, aProcName.c_str());
  if (address == nullptr) {
    // The loader's text would name the export; the system's text for the code names none.
    dlerror();
    SetLastError(ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.");
  }
  return address;
}

bool FreeLibrary(HMODULE aModule) {
  return aModule != nullptr && dlclose(aModule) == 0;
}

std::string GetModuleFileName(HMODULE aModule) {
  if (aModule == nullptr) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
  }
  // Any export of the module leads dladdr to it; the handle itself is not an address inside it,
  // so ask the loader for the module's link map instead.
  struct link_map* map = nullptr;
  if (dlinfo(aModule, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return {};
  }
  char resolved[PATH_MAX];
  if (realpath(map->l_name, resolved) != nullptr) {
    return resolved;
  }
  return map->l_name;
}

std::string GetModuleFileNameOfAddress(const void* aAddress) {
  Dl_info info{};
  if (dladdr(aAddress, &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) != nullptr) {
    return resolved;
  }
  return info.dli_fname;
}

std::int32_t GetLastError() noexcept {
  return tLastError.Code;
}

std::string GetLastErrorText() {
  return tLastError.Text;
}

void SetLastError(std::int32_t aCode, std::string aText) {
  tLastError.Code = aCode;
  tLastError.Text = std::move(aText);
}

void RaiseLastOSError(const std::string& aAdditional) {
  RaiseOSError(tLastError.Code, tLastError.Text, aAdditional);
}

} // namespace rtl
