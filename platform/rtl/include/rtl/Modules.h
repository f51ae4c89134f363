// Module loading through the operating system's loader.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {

using HMODULE = void*;

// The platform's file name for a module base name: "DuvolenMiddle32" is "libDuvolenMiddle32.so".
std::string ModuleFileName(const std::string& aBaseName);

// Loads a module by file name; a bare name is found through the loader's search order. Returns
// nullptr on failure and records the thread's last error (code and loader text).
HMODULE LoadLibrary(const std::string& aFileName);
// The address of an export, or nullptr with the thread's last error recorded (ERROR_PROC_NOT_FOUND
// with the system's text for it, which names no export).
void* GetProcAddress(HMODULE aModule, const std::string& aProcName);
bool FreeLibrary(HMODULE aModule);
// The full path of the loaded module (nullptr: the host executable), or empty.
std::string GetModuleFileName(HMODULE aModule);
// The full path of the module that holds the given address, or empty.
std::string GetModuleFileNameOfAddress(const void* aAddress);

// Error codes recorded by the loader functions.
inline constexpr std::int32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr std::int32_t ERROR_PROC_NOT_FOUND = 127;

// The last error of the calling thread and the system's text for it.
std::int32_t GetLastError() noexcept;
std::string GetLastErrorText();
void SetLastError(std::int32_t aCode, std::string aText = {});

// Raises EOSError for the thread's last error, with aAdditional after the system's text.
[[noreturn]] void RaiseLastOSError(const std::string& aAdditional = {});

} // namespace rtl
