// The registry on Mono's registry store: one folder per key, lower-cased, values in values.xml.
#include "rtl/Registry.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "rtl/Exception.h"

namespace rtl {

namespace fs = std::filesystem;

namespace {

// Maps registry keys to folders and reads or rewrites the XML file that holds a key's values.
// TRegistry keeps just a root, a path and two flags; it resolves the path to a folder on each call
// and parses the file anew, so changes by other processes show up at the next read. Reads go
// through ValueText, which checks presence and type before the text is converted. Writes pass
// RequireWritable first, then WriteValue locks the folder, loads, replaces one node and saves. A
// key must be opened before its values can be read or written.
const char* const kValuesFile = "values.xml";

std::string Quoted(const std::string& aName) {
  return "'" + aName + "'";
}

[[noreturn]] void RaiseGetFailed(const std::string& aName) {
  throw ERegistryException("Failed to get data for " + Quoted(aName));
}
[[noreturn]] void RaiseInvalidType(const std::string& aName) {
  throw ERegistryException("Invalid data type for " + Quoted(aName));
}
[[noreturn]] void RaiseSetFailed(const std::string& aName) {
  throw ERegistryException("Failed to set data for " + Quoted(aName));
}

// The stored type names.
const char* TypeName(TRegDataType aType) {
  switch (aType) {
  case TRegDataType::rdString:
    return "string";
  case TRegDataType::rdExpandString:
    return "expand";
  case TRegDataType::rdInteger:
    return "int";
  case TRegDataType::rdQWord:
    return "qword";
  case TRegDataType::rdBinary:
    return "bytearray";
  case TRegDataType::rdMultiString:
    return "string-array";
  case TRegDataType::rdUnknown:
    break;
  }
  return "";
}

// Compares against TypeName, so reading and writing share one table of names. A missing or
// unfamiliar type attribute matches no candidate and ends as rdUnknown.
TRegDataType TypeOf(const pugi::xml_node& aValue) {
  const std::string type = aValue.attribute("type").value();
  for (auto candidate : {TRegDataType::rdString, TRegDataType::rdExpandString, TRegDataType::rdInteger,
                         TRegDataType::rdQWord, TRegDataType::rdBinary, TRegDataType::rdMultiString}) {
    if (type == TypeName(candidate)) {
      return candidate;
    }
  }
  return TRegDataType::rdUnknown;
}

// The values of one key folder, loaded on demand.
class TValues {
public:
  explicit TValues(const std::string& aFolder) : mPath(fs::path(aFolder) / kValuesFile) {
    std::error_code error;
    // A missing file is an ordinary key without values and leaves mCorrupt false, so the first
    // write can create it.
    if (fs::exists(mPath, error)) {
      // A file that does not parse reads as a key without values and is never overwritten.
      mCorrupt = !mDocument.load_file(mPath.c_str());
    }
    if (mCorrupt || !mDocument.child("values")) {
      // Starts from an empty root element, so that Find, Replace and Names can rely on "values"
      // being there.
      mDocument.reset();
      mDocument.append_child("values");
    }
  }

  // The match is exact, including case, unlike key names, which are lower-cased. The result is a
  // handle into mDocument, valid only while this object lives; a miss gives an empty node that
  // tests as false.
  pugi::xml_node Find(const std::string& aName) const {
    for (pugi::xml_node value : mDocument.child("values").children("value")) {
      if (aName == value.attribute("name").value()) {
        return value;
      }
    }
    return {};
  }

  // A fresh value node of the given type, replacing any old one of that name.
  pugi::xml_node Replace(const std::string& aName, TRegDataType aType) {
    pugi::xml_node values = mDocument.child("values");
    // Removing the old node first also drops its type and children, so a string list rewritten as
    // an integer keeps no leftovers. The new node goes to the end, which changes the order that
    // Names reports.
    if (pugi::xml_node old = Find(aName)) {
      values.remove_child(old);
    }
    pugi::xml_node value = values.append_child("value");
    value.append_attribute("name") = aName.c_str();
    value.append_attribute("type") = TypeName(aType);
    return value;
  }

  bool Remove(const std::string& aName) {
    pugi::xml_node old = Find(aName);
    return old && mDocument.child("values").remove_child(old);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (pugi::xml_node value : mDocument.child("values").children("value")) {
      names.emplace_back(value.attribute("name").value());
    }
    return names;
  }

  // Written to a temporary file of this write's own first and renamed over the old one, so readers
  // never see half a file and two writers never share one temporary file.
  bool Save() const {
    if (mCorrupt) {
      return false;
    }
    // The process id separates processes and the counter separates threads: process 4711 writes
    // values.xml.4711.0.tmp first. The file sits in the key's own folder, so the rename stays
    // within one file system and replaces the old file in one step.
    static std::atomic<unsigned> counter{0};
    const fs::path temporary =
        mPath.string() + "." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
    if (!mDocument.save_file(temporary.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
      return false;
    }
    std::error_code error;
    fs::rename(temporary, mPath, error);
    if (error) {
      fs::remove(temporary, error);
      return false;
    }
    return true;
  }

private:
  fs::path mPath;
  pugi::xml_document mDocument;
  // Set when an existing file failed to parse. Find then finds nothing, so reads report missing
  // values, and Save refuses, so writes raise the set error.
  bool mCorrupt = false;
};

// Holds the key folder's exclusive lock while a write reads, changes and replaces values.xml, so
// that concurrent writers of one key (threads or processes) never lose each other's values.
class TKeyWriteLock {
public:
  // The lock is on the folder and not on values.xml, because Save puts a new file in that place
  // and a lock on the old one would not hold back the next writer. Each instance opens its own
  // descriptor, and flock treats those as separate owners, so threads of one process exclude each
  // other too.
  explicit TKeyWriteLock(const std::string& aFolder)
      : mHandle(open(aFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (mHandle >= 0) {
      // A signal can interrupt the wait; only then is the lock requested again.
      while (flock(mHandle, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~TKeyWriteLock() {
    if (mHandle >= 0) {
      close(mHandle); // also releases the lock
    }
  }
  // A copy would close the same descriptor twice and release the lock early.
  TKeyWriteLock(const TKeyWriteLock&) = delete;
  TKeyWriteLock& operator=(const TKeyWriteLock&) = delete;

private:
  int mHandle;
};

// Changes A to Z only, whatever the C locale, so the bytes of UTF-8 letters in key names pass
// through unaltered.
std::string ToLowerAscii(std::string aText) {
  std::transform(aText.begin(), aText.end(), aText.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return aText;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const std::vector<std::uint8_t>& aBytes) {
  std::string text;
  for (std::size_t i = 0; i < aBytes.size(); i += 3) {
    // Packs up to three bytes into 24 bits, with zeros for absent ones, and cuts them into four
    // 6-bit indexes. The single byte 0x4D gives 0x4D0000, indexes 19 and 16, and so "TQ==".
    const std::uint32_t chunk = static_cast<std::uint32_t>(aBytes[i]) << 16 |
                                (i + 1 < aBytes.size() ? static_cast<std::uint32_t>(aBytes[i + 1]) << 8 : 0) |
                                (i + 2 < aBytes.size() ? aBytes[i + 2] : 0);
    text.push_back(kBase64[chunk >> 18 & 63]);
    text.push_back(kBase64[chunk >> 12 & 63]);
    text.push_back(i + 1 < aBytes.size() ? kBase64[chunk >> 6 & 63] : '=');
    text.push_back(i + 2 < aBytes.size() ? kBase64[chunk & 63] : '=');
  }
  return text;
}

bool DecodeBase64(const std::string& aText, std::vector<std::uint8_t>& aBytes) {
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : aText) {
    // Padding is skipped like blanks; the number of digits left over at the end decides how many
    // bytes the last group holds.
    if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      continue;
    }
    const char* at = std::strchr(kBase64, c);
    // strchr also finds the terminating zero of kBase64, so a zero character needs its own test or
    // it would count as digit 64.
    if (at == nullptr || c == '\0') {
      return false;
    }
    bits = bits << 6 | static_cast<std::uint32_t>(at - kBase64);
    if (++count == 4) {
      aBytes.push_back(static_cast<std::uint8_t>(bits >> 16));
      aBytes.push_back(static_cast<std::uint8_t>(bits >> 8));
      aBytes.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Two digits carry 12 bits, of which the low 4 are padding: "TQ" gives 0x4D0, shifted to 0x4D.
  // Three digits carry 18 bits with 2 of padding. A lone digit has too few bits for a byte and
  // fails.
  if (count == 2) {
    aBytes.push_back(static_cast<std::uint8_t>(bits >> 4));
  } else if (count == 3) {
    aBytes.push_back(static_cast<std::uint8_t>(bits >> 10));
    aBytes.push_back(static_cast<std::uint8_t>(bits >> 2));
  } else if (count == 1) {
    return false;
  }
  return true;
}

template <class TInt> bool ParseInteger(const char* aText, TInt& aValue) {
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(aText, &end, 10);
  // Blanks and line breaks around the digits are part of the text as Mono reads it too.
  while (end != aText && (*end == ' ' || (*end >= '\t' && *end <= '\r'))) {
    ++end;
  }
  // Rejects text without digits, text with anything but blanks after them, and numbers beyond 64
  // bits.
  if (end == aText || *end != '\0' || errno == ERANGE) {
    return false;
  }
  if constexpr (sizeof(TInt) < sizeof(long long)) {
    // Mono keeps a DWORD written from an unsigned value as its unsigned decimal text.
    if (value < INT32_MIN || value > static_cast<long long>(UINT32_MAX)) {
      return false;
    }
    // Going through uint32_t keeps the bit pattern: "4294967295" and "-1" both become -1.
    aValue = static_cast<TInt>(static_cast<std::uint32_t>(value));
  } else {
    aValue = static_cast<TInt>(value);
  }
  return true;
}

} // namespace

// An empty MONO_REGISTRY_PATH counts as unset, while an unset HOME leaves a path that starts at
// the file system's root.
std::string RegistryRootPath(TRootKey aRoot) {
  if (aRoot == TRootKey::HKEY_LOCAL_MACHINE) {
    const char* store = std::getenv("MONO_REGISTRY_PATH");
    return std::string(store != nullptr && *store != '\0' ? store : "/etc/mono/registry") + "/LocalMachine";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.mono/registry/CurrentUser";
}

TRegistry::TRegistry(std::uint32_t aAccess) : mAccess(aAccess) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRootKey aRoot) {
  // The open path belongs to the old root, so the key is closed even when aRoot is the same one.
  CloseKey();
  mRootKey = aRoot;
}

std::string TRegistry::Resolve(const std::string& aKey) const {
  // A key with a leading backslash is absolute; otherwise it is relative to the open key.
  std::string path = (!aKey.empty() && aKey.front() == '\\') || !mKeyOpen ? std::string() : mCurrentKey;
  // Empty segments are dropped, so doubled and trailing backslashes vanish. With "Software\App"
  // open, "Sub\\Deep\" resolves to "Software\App\Sub\Deep"; an empty key resolves to the open key,
  // or to the root when none is open.
  std::size_t start = 0;
  while (start <= aKey.size()) {
    const std::size_t stop = std::min(aKey.find('\\', start), aKey.size());
    if (stop > start) {
      if (!path.empty()) {
        path += '\\';
      }
      path.append(aKey, start, stop - start);
    }
    start = stop + 1;
  }
  return path;
}

namespace {
std::string FolderOf(TRootKey aRoot, const std::string& aPath) {
  std::string folder = RegistryRootPath(aRoot);
  std::size_t start = 0;
  // An empty path is the root folder itself and must not gain a slash. Case is lowered only here,
  // so CurrentPath still shows the key as the caller spelled it.
  while (start <= aPath.size() && !aPath.empty()) {
    const std::size_t stop = std::min(aPath.find('\\', start), aPath.size());
    folder += '/';
    folder += ToLowerAscii(aPath.substr(start, stop - start));
    start = stop + 1;
  }
  return folder;
}
} // namespace

std::string TRegistry::KeyFolder() const {
  return FolderOf(mRootKey, mCurrentKey);
}

bool TRegistry::OpenKey(const std::string& aKey, bool aCanCreate) {
  const std::string path = Resolve(aKey);
  const std::string folder = FolderOf(mRootKey, path);
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    // Any right beyond KEY_READ counts as write access: the mask is 0xD0026, and KEY_READ alone
    // leaves 0 of it.
    const bool writable = (mAccess & KEY_ALL_ACCESS & ~KEY_READ) != 0;
    // create_directories also returns false when the folder already exists, for example because
    // another process just made it, so the error code decides and the folder is checked again.
    if (!aCanCreate || !writable || (fs::create_directories(folder, error), error) ||
        !fs::is_directory(folder, error)) {
      return false;
    }
  }
  // State changes only after success; a failed open leaves the earlier key open.
  mCurrentKey = path;
  mKeyOpen = true;
  mReadOnly = (mAccess & KEY_ALL_ACCESS & ~KEY_READ) == 0;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& aKey) {
  const std::string path = Resolve(aKey);
  std::error_code error;
  if (!fs::is_directory(FolderOf(mRootKey, path), error)) {
    return false;
  }
  mCurrentKey = path;
  mKeyOpen = true;
  // Blocks writes through this key even when the accessor was made with full access.
  mReadOnly = true;
  return true;
}

bool TRegistry::KeyExists(const std::string& aKey) {
  std::error_code error;
  return fs::is_directory(FolderOf(mRootKey, Resolve(aKey)), error);
}

void TRegistry::CloseKey() {
  mKeyOpen = false;
  mReadOnly = false;
  mCurrentKey.clear();
}

bool TRegistry::ValueExists(const std::string& aName) {
  // The temporary TValues lives until the end of the full expression, so the node is tested while
  // its document still exists.
  return mKeyOpen && static_cast<bool>(TValues(KeyFolder()).Find(aName));
}

// rdUnknown covers three cases alike: no open key, no such value, and a type name that TypeName
// does not know.
TRegDataType TRegistry::GetDataType(const std::string& aName) {
  if (!mKeyOpen) {
    return TRegDataType::rdUnknown;
  }
  // The node lives in the document of `values`, which must outlive the look-up.
  const TValues values(KeyFolder());
  const pugi::xml_node value = values.Find(aName);
  return value ? TypeOf(value) : TRegDataType::rdUnknown;
}

std::vector<std::string> TRegistry::GetValueNames() {
  return mKeyOpen ? TValues(KeyFolder()).Names() : std::vector<std::string>();
}

namespace {
// The text of a value of the given types, or the read error.
std::string ValueText(bool aKeyOpen, const std::string& aFolder, const std::string& aName,
                      std::initializer_list<TRegDataType> aTypes) {
  if (!aKeyOpen) {
    RaiseGetFailed(aName);
  }
  const TValues values(aFolder);
  const pugi::xml_node value = values.Find(aName);
  // Presence is tested before type, so a missing value and one of another type raise different
  // messages.
  if (!value) {
    RaiseGetFailed(aName);
  }
  if (std::find(aTypes.begin(), aTypes.end(), TypeOf(value)) == aTypes.end()) {
    RaiseInvalidType(aName);
  }
  // Copied into the returned string before the document that owns the characters is destroyed.
  return value.text().get();
}
} // namespace

std::int32_t TRegistry::ReadInteger(const std::string& aName) {
  std::int32_t value = 0;
  if (!ParseInteger(ValueText(mKeyOpen, KeyFolder(), aName, {TRegDataType::rdInteger}).c_str(), value)) {
    RaiseInvalidType(aName);
  }
  return value;
}

std::int64_t TRegistry::ReadInt64(const std::string& aName) {
  std::int64_t value = 0;
  if (!ParseInteger(ValueText(mKeyOpen, KeyFolder(), aName, {TRegDataType::rdQWord}).c_str(), value)) {
    RaiseInvalidType(aName);
  }
  return value;
}

std::string TRegistry::ReadString(const std::string& aName) {
  // Only absence, or a closed key, gives the empty string; a value of a non-string type still
  // raises below. Expandable strings come back as stored, with no variables replaced.
  if (!mKeyOpen || !TValues(KeyFolder()).Find(aName)) {
    return {};
  }
  return ValueText(mKeyOpen, KeyFolder(), aName, {TRegDataType::rdString, TRegDataType::rdExpandString});
}

bool TRegistry::ReadBool(const std::string& aName) {
  return ReadInteger(aName) != 0;
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::string& aName) {
  std::vector<std::uint8_t> bytes;
  if (!DecodeBase64(ValueText(mKeyOpen, KeyFolder(), aName, {TRegDataType::rdBinary}), bytes)) {
    RaiseInvalidType(aName);
  }
  return bytes;
}

std::vector<std::string> TRegistry::ReadMultiString(const std::string& aName) {
  // Called for its checks alone: it raises on a missing value or another type, and its text is
  // dropped because the items are child elements.
  ValueText(mKeyOpen, KeyFolder(), aName, {TRegDataType::rdMultiString});
  std::vector<std::string> strings;
  const TValues values(KeyFolder());
  for (pugi::xml_node item : values.Find(aName).children("string")) {
    strings.emplace_back(item.text().get());
  }
  return strings;
}

void TRegistry::RequireWritable(const std::string& aName) const {
  if (!mKeyOpen || mReadOnly) {
    RaiseSetFailed(aName);
  }
}

namespace {
template <class TFill>
void WriteValue(const std::string& aFolder, const std::string& aName, TRegDataType aType, TFill aFill) {
  // The lock must come before the load. Otherwise two writers could both read the old file, and
  // the later save would drop the value that the earlier one added. It is held until the function
  // returns or throws.
  const TKeyWriteLock lock(aFolder);
  TValues values(aFolder);
  // aFill receives a node handle, so what it sets lands in the document that Save writes.
  aFill(values.Replace(aName, aType));
  if (!values.Save()) {
    RaiseSetFailed(aName);
  }
}
} // namespace

void TRegistry::WriteInteger(const std::string& aName, std::int32_t aValue) {
  RequireWritable(aName);
  WriteValue(KeyFolder(), aName, TRegDataType::rdInteger,
             [&](pugi::xml_node aNode) { aNode.text().set(std::to_string(aValue).c_str()); });
}

void TRegistry::WriteInt64(const std::string& aName, std::int64_t aValue) {
  RequireWritable(aName);
  WriteValue(KeyFolder(), aName, TRegDataType::rdQWord,
             [&](pugi::xml_node aNode) { aNode.text().set(std::to_string(aValue).c_str()); });
}

void TRegistry::WriteString(const std::string& aName, const std::string& aValue) {
  RequireWritable(aName);
  WriteValue(KeyFolder(), aName, TRegDataType::rdString,
             [&](pugi::xml_node aNode) { aNode.text().set(aValue.c_str()); });
}

void TRegistry::WriteExpandString(const std::string& aName, const std::string& aValue) {
  RequireWritable(aName);
  WriteValue(KeyFolder(), aName, TRegDataType::rdExpandString,
             [&](pugi::xml_node aNode) { aNode.text().set(aValue.c_str()); });
}

void TRegistry::WriteBool(const std::string& aName, bool aValue) {
  // Stored as an integer, since there is no boolean type; WriteInteger also makes the writable
  // check.
  WriteInteger(aName, aValue ? 1 : 0);
}

void TRegistry::WriteBinaryData(const std::string& aName, const std::vector<std::uint8_t>& aValue) {
  RequireWritable(aName);
  WriteValue(KeyFolder(), aName, TRegDataType::rdBinary,
             [&](pugi::xml_node aNode) { aNode.text().set(EncodeBase64(aValue).c_str()); });
}

void TRegistry::WriteMultiString(const std::string& aName, const std::vector<std::string>& aValue) {
  RequireWritable(aName);
  WriteValue(KeyFolder(), aName, TRegDataType::rdMultiString, [&](pugi::xml_node aNode) {
    // An empty vector leaves a node without children, which ReadMultiString returns as an empty
    // vector again.
    for (const std::string& item : aValue) {
      aNode.append_child("string").text().set(item.c_str());
    }
  });
}

bool TRegistry::DeleteValue(const std::string& aName) {
  RequireWritable(aName);
  const TKeyWriteLock lock(KeyFolder());
  TValues values(KeyFolder());
  // Deleting a missing value returns false and leaves the file untouched; the exception is for a
  // key that is closed or read-only, or for a failed save.
  if (!values.Remove(aName)) {
    return false;
  }
  if (!values.Save()) {
    RaiseSetFailed(aName);
  }
  return true;
}

} // namespace rtl
