// The registry on Mono's registry store.
#include "rtl/Registry.h"

#include "rtl/Exception.h"

namespace rtl {

struct TRegistry::TValue {};

namespace {
[[noreturn]] void NotYet() {
  throw ERegistryException("Registry access is not available yet");
}
} // namespace

std::string RegistryRootPath(TRootKey) {
  NotYet();
}

TRegistry::TRegistry(std::uint32_t aAccess) : mAccess(aAccess) {}
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRootKey aRoot) {
  CloseKey();
  mRootKey = aRoot;
}

bool TRegistry::OpenKey(const std::string&, bool) {
  return false;
}
bool TRegistry::OpenKeyReadOnly(const std::string&) {
  return false;
}
bool TRegistry::KeyExists(const std::string&) {
  return false;
}
void TRegistry::CloseKey() {
  mKeyOpen = false;
  mCurrentKey.clear();
}
bool TRegistry::ValueExists(const std::string&) {
  return false;
}
TRegDataType TRegistry::GetDataType(const std::string&) {
  return TRegDataType::rdUnknown;
}
std::vector<std::string> TRegistry::GetValueNames() {
  return {};
}
std::int32_t TRegistry::ReadInteger(const std::string&) {
  NotYet();
}
std::int64_t TRegistry::ReadInt64(const std::string&) {
  NotYet();
}
std::string TRegistry::ReadString(const std::string&) {
  NotYet();
}
bool TRegistry::ReadBool(const std::string&) {
  NotYet();
}
std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::string&) {
  NotYet();
}
std::vector<std::string> TRegistry::ReadMultiString(const std::string&) {
  NotYet();
}
void TRegistry::WriteInteger(const std::string&, std::int32_t) {
  NotYet();
}
void TRegistry::WriteInt64(const std::string&, std::int64_t) {
  NotYet();
}
void TRegistry::WriteString(const std::string&, const std::string&) {
  NotYet();
}
void TRegistry::WriteExpandString(const std::string&, const std::string&) {
  NotYet();
}
void TRegistry::WriteBool(const std::string&, bool) {
  NotYet();
}
void TRegistry::WriteBinaryData(const std::string&, const std::vector<std::uint8_t>&) {
  NotYet();
}
void TRegistry::WriteMultiString(const std::string&, const std::vector<std::string>&) {
  NotYet();
}
bool TRegistry::DeleteValue(const std::string&) {
  NotYet();
}
std::string TRegistry::KeyFolder() const {
  NotYet();
}

} // namespace rtl
