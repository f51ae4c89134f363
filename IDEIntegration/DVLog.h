// The IDE integration's design-time trace log "DuvolenDebug.log" and its registry settings.
#pragma once

#include <string>

namespace IDEIntegration {

// The registry key under the current user's root that holds the log's settings.
inline constexpr const char* DVSettingsKey = "Software\\Oxbrel Software\\Duvolen\\";
inline constexpr const char* DVDefaultLogDir = "e:\\Transient\\";
inline constexpr const char* DVLogFileName = "DuvolenDebug.log";

// Class procedures only. Nothing is written unless logging is switched on and the log directory
// exists; every line opens, appends to and closes the file, so no handle stays open between calls.
class TDVLog {
public:
  TDVLog() = delete;

  // Deletes the log file when it exists; the outcome is ignored.
  static void Clear();
  // Appends one line "yyyy-dd-mm hh:nn <aMsg>". aPrefix is accepted for the callers' sake and has
  // no effect on the line. An error while opening or writing the file reaches the caller.
  static void Log(const std::string& aMsg, const std::string& aPrefix = {});
  // ">" + aMethod: the start of an operation.
  static void Enter(const std::string& aMethod);
  // "<" + aMethod: its end.
  static void Exit(const std::string& aMethod);

  // The settings as the unit holds them (for inspection by the host and the tests).
  static bool EnableLogging();
  static const std::string& LogDir();
  // The full path of the log file in the log directory.
  static std::string LogFilePath();
};

// Reads "LogDir" and "EnableLogging", writing each with its default when it is missing. Errors of
// the registry layer propagate; the key is closed first. Only the unit's initialization calls it.
void LoadLogSettings();

// The date and time part of a log line for the given local time: "yyyy-dd-mm hh:nn".
std::string FormatLogTime(int aYear, int aMonth, int aDay, int aHour, int aMinute);

// Unit initialization: LoadLogSettings, then Clear. Finalization releases the log directory.
void InitializeDVLogUnit();
void FinalizeDVLogUnit();

} // namespace IDEIntegration
