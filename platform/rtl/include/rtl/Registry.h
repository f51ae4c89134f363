// The registry, kept in Mono's registry store so that the .NET side on Mono sees the same values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rtl {

enum class TRootKey { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdQWord, rdBinary, rdMultiString };

// The store's folder for a root: $MONO_REGISTRY_PATH/LocalMachine (default
// /etc/mono/registry/LocalMachine) and $HOME/.mono/registry/CurrentUser. Read from the environment
// on every call.
std::string RegistryRootPath(TRootKey aRoot);

// A registry accessor: one root, at most one open key. Keys are folders with lower-cased names,
// values live in the key folder's values.xml. Failures raise ERegistryException.
class TRegistry {
public:
  explicit TRegistry(std::uint32_t aAccess = KEY_ALL_ACCESS);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  TRootKey RootKey() const noexcept { return mRootKey; }
  void SetRootKey(TRootKey aRoot);

  // Opens the key (backslash-separated, leading and trailing backslashes ignored); with aCanCreate
  // a missing key is created. False when it cannot be opened.
  bool OpenKey(const std::string& aKey, bool aCanCreate);
  bool OpenKeyReadOnly(const std::string& aKey);
  bool KeyExists(const std::string& aKey);
  void CloseKey();
  std::string CurrentPath() const { return mCurrentKey; }

  bool ValueExists(const std::string& aName);
  TRegDataType GetDataType(const std::string& aName);
  std::vector<std::string> GetValueNames();

  // Reads raise ERegistryException "Invalid data type for '<name>'" for a value of another type and
  // "Failed to get data for '<name>'" for a missing one; ReadString of a missing value is empty.
  std::int32_t ReadInteger(const std::string& aName);
  std::int64_t ReadInt64(const std::string& aName);
  std::string ReadString(const std::string& aName);
  bool ReadBool(const std::string& aName);
  std::vector<std::uint8_t> ReadBinaryData(const std::string& aName);
  std::vector<std::string> ReadMultiString(const std::string& aName);

  // Writes go to values.xml at once (replaced as a whole, never left half written); a failure or a
  // read-only accessor raises ERegistryException "Failed to set data for '<name>'".
  void WriteInteger(const std::string& aName, std::int32_t aValue);
  void WriteInt64(const std::string& aName, std::int64_t aValue);
  void WriteString(const std::string& aName, const std::string& aValue);
  void WriteExpandString(const std::string& aName, const std::string& aValue);
  void WriteBool(const std::string& aName, bool aValue);
  void WriteBinaryData(const std::string& aName, const std::vector<std::uint8_t>& aValue);
  void WriteMultiString(const std::string& aName, const std::vector<std::string>& aValue);
  bool DeleteValue(const std::string& aName);

private:
  std::string KeyFolder() const;
  std::string Resolve(const std::string& aKey) const;
  void RequireWritable(const std::string& aName) const;

  std::uint32_t mAccess;
  TRootKey mRootKey = TRootKey::HKEY_CURRENT_USER;
  std::string mCurrentKey; // as opened, without surrounding backslashes
  bool mKeyOpen = false;
  bool mReadOnly = false;
};

} // namespace rtl
