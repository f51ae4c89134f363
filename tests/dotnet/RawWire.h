// Test helpers: compose request bytes by hand, send them through the real middle library, read answers.
#pragma once

#include "DuvolenMiddle.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace rawwire {

using Bytes = std::vector<std::uint8_t>;

enum : std::uint8_t {
  kEnd = 0,
  kUInt8 = 1,
  kInt16 = 2,
  kInt32 = 4,
  kInt64 = 6,
  kUInt64 = 7,
  kInt8 = 8,
  kSingle = 100,
  kDouble = 101,
  kDecimal = 102,
  kString = 200,
  kPointer = 201,
  kObjectRef = 202,
  kChar = 203,
  kBoolean = 204,
  kList = 205,
  kNetObject = 206,
  kNull = 207
};

// Appends items in the wire format; every method returns *this so a request reads as one expression.
struct Req {
  Bytes b;
  explicit Req(const std::string& aOperation = {}) {
    if (!aOperation.empty())
      str(aOperation);
  }
  Req& tag(std::uint8_t t) {
    b.push_back(t);
    return *this;
  }
  Req& raw(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Req& rawStr(const std::string& s) {
    raw(s.size(), 4);
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Req& str(const std::string& s) { return tag(kString).rawStr(s); }
  Req& i32(std::int32_t v) { return tag(kInt32).raw(static_cast<std::uint32_t>(v), 4); }
  Req& i64(std::int64_t v) { return tag(kInt64).raw(static_cast<std::uint64_t>(v), 8); }
  Req& u64(std::uint64_t v) { return tag(kUInt64).raw(v, 8); }
  Req& ref(std::uint64_t a) { return tag(kObjectRef).raw(a, 8); }
  Req& ptr(const void* p) { return tag(kPointer).raw(reinterpret_cast<std::uintptr_t>(p), 8); }
  Req& boolean(bool v) { return tag(kBoolean).tag(v ? 1 : 0); }
  Req& chr(char16_t c) { return tag(kChar).raw(c, 2); }
  Req& dbl(const std::string& text) { return tag(kDouble).rawStr(text); }
  Req& null() { return tag(kNull); }
  Req& list() { return tag(kList); }
  Req& end() { return tag(kEnd); }
  Req& emptyList() { return list().end(); }
};

// Reads items of an answer; throws std::runtime_error on anything unexpected.
struct Reader {
  Bytes b;
  std::size_t pos = 0;
  void need(std::size_t n) const {
    if (pos + n > b.size())
      throw std::runtime_error("answer truncated");
  }
  std::uint8_t peek() const {
    need(1);
    return b[pos];
  }
  std::uint64_t raw(int n) {
    need(static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= static_cast<std::uint64_t>(b[pos++]) << (8 * i);
    return v;
  }
  void expect(std::uint8_t t) {
    need(1);
    if (b[pos] != t)
      throw std::runtime_error("tag " + std::to_string(b[pos]) + " where " + std::to_string(t) + " was due");
    ++pos;
  }
  std::string rawStr() {
    auto n = static_cast<std::size_t>(raw(4));
    need(n);
    std::string s(b.begin() + static_cast<std::ptrdiff_t>(pos),
                  b.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    return s;
  }
  std::string str() {
    expect(kString);
    return rawStr();
  }
  std::int32_t i32() {
    expect(kInt32);
    return static_cast<std::int32_t>(raw(4));
  }
  std::int64_t i64() {
    expect(kInt64);
    return static_cast<std::int64_t>(raw(8));
  }
  bool boolean() {
    expect(kBoolean);
    return raw(1) != 0;
  }
  char16_t chr() {
    expect(kChar);
    return static_cast<char16_t>(raw(2));
  }
  std::uint64_t ref() {
    expect(kObjectRef);
    return raw(8);
  }
  std::uint64_t netObject() {
    expect(kNetObject);
    return raw(8);
  }
  bool atEnd() const { return pos == b.size(); }
};

struct Reply {
  std::int16_t rc = 0;
  std::int32_t tx = 0;
  Reader answer;
  bool hadBuffer = false;

  // The error block as (class, message) pairs.
  std::vector<std::pair<std::string, std::string>> errors() const {
    Reader r = answer;
    std::vector<std::pair<std::string, std::string>> out;
    while (r.peek() != kEnd) {
      std::string c = r.str();
      out.emplace_back(c, r.str());
    }
    r.expect(kEnd);
    if (!r.atEnd())
      throw std::runtime_error("bytes after the error block");
    return out;
  }
  std::string firstClass() const {
    auto e = errors();
    return e.empty() ? std::string() : e.front().first;
  }
  std::string allText() const {
    std::string s;
    for (auto& [c, m] : errors())
      s += "[" + c + "]: " + m + "\n";
    return s;
  }
};

// Sends the request as it stands (no end item added) and closes its transaction after copying the answer.
inline Reply SendRaw(const Bytes& aRequest) {
  Reply r;
  void* answer = nullptr;
  std::int32_t length = -1;
  r.rc = Execute(aRequest.data(), static_cast<std::int32_t>(aRequest.size()), &answer, &length, &r.tx);
  if (answer != nullptr) {
    r.hadBuffer = true;
    const auto* p = static_cast<const std::uint8_t*>(answer);
    r.answer.b.assign(p, p + length);
  }
  if (CloseTx(r.tx) != 0)
    throw std::runtime_error("CloseTx failed");
  return r;
}

// Sends aRequest with its closing end item.
inline Reply Send(Req aRequest) {
  return SendRaw(aRequest.end().b);
}

// Starts the bridge in this process: Mono, the .NET side, and optionally the event callback.
inline void StartBridge(DuvolenEventCallback aCallback = nullptr) {
  if (Initialize(1, u"./") != 0)
    throw std::runtime_error("Initialize failed");
  if (LoadRight() != 0)
    throw std::runtime_error("LoadRight failed");
  if (aCallback != nullptr) {
    Reply r = Send(Req("SetEventHandler").ptr(reinterpret_cast<const void*>(aCallback)));
    if (r.rc != 0)
      throw std::runtime_error("SetEventHandler failed");
  }
}

inline std::string BinDir() {
  return DUVOLEN_TEST_BIN_DIR;
}

} // namespace rawwire
