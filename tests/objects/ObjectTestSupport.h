// Shared helpers of the object tests: byte text, test proxies that count themselves, a counted
// writer, and a fixture whose bridge is started and whose double is fresh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <rtl/Streams.h>

#include "MiddleDouble.h"
#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

namespace objects_test {

using namespace Oxbrel::Duvolen;

// "04 05 00" as bytes; blanks and the separator '|' are ignored, so items can be shown apart.
inline std::string Hex(const std::string& aText) {
  std::string bytes;
  std::string digits;
  for (char c : aText) {
    if (c == ' ' || c == '|') {
      continue;
    }
    digits.push_back(c);
    if (digits.size() == 2) {
      bytes.push_back(static_cast<char>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

inline std::string ToHex(const std::string& aBytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : aBytes) {
    if (!text.empty()) {
      text.push_back(' ');
    }
    text.push_back(kDigits[c >> 4]);
    text.push_back(kDigits[c & 15]);
  }
  return text;
}

// Little-endian payloads and whole items, for expectations that hold addresses and names.
inline std::string LE64(std::uint64_t aValue) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) {
    bytes.push_back(static_cast<char>(aValue >> (8 * i)));
  }
  return bytes;
}
inline std::string LE32(std::uint32_t aValue) {
  return LE64(aValue).substr(0, 4);
}
inline std::string Str(const std::string& aValue) {
  return Hex("C8") + LE32(static_cast<std::uint32_t>(aValue.size())) + aValue;
}
inline std::string Int32(std::int32_t aValue) {
  return Hex("04") + LE32(static_cast<std::uint32_t>(aValue));
}
inline std::string UInt64(std::uint64_t aValue) {
  return Hex("07") + LE64(aValue);
}
inline std::string Ref(const void* aObject) {
  return Hex("CA") + LE64(reinterpret_cast<std::uintptr_t>(aObject));
}
inline std::string Address(const void* aObject) {
  return UInt64(reinterpret_cast<std::uintptr_t>(aObject));
}
inline std::string Pointer(const void* aAddress) {
  return Hex("C9") + LE64(reinterpret_cast<std::uintptr_t>(aAddress));
}

// A proxy class of the kind the generator writes: its constructor asks the .NET side for an object.
class TSampleProxy : public TDVBaseObject {
public:
  static inline const std::string TypeName = "Sample.Proxy";
  TSampleProxy() { DVCreate(TypeName, 7, nullptr); }
  explicit TSampleProxy(TDVStreamWriter* aParams) { DVCreate(TypeName, 7, aParams); }
  explicit TSampleProxy(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  static std::string DVFullTypeName() { return TypeName; }
};

// A class that keeps the root's constructor: it asks for nothing.
class TPlainProxy : public TDVBaseObject {
public:
  TPlainProxy() = default;
  explicit TPlainProxy(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
};

// A memory stream that counts its live instances: a writer that owns one shows by the count
// whether it was freed.
class TCountedStream : public rtl::TMemoryStream {
public:
  TCountedStream() { ++Live; }
  ~TCountedStream() override { --Live; }
  static inline int Live = 0;
};

inline TDVStreamWriter* NewCountedWriter() {
  return new TDVStreamWriter(new TCountedStream, true);
}

// A reader over a copy of aBytes that the reader owns.
class TBytesReader {
public:
  explicit TBytesReader(const std::string& aBytes)
      : mBytes(aBytes),
        mReader(new TDVAssignableMemoryStream(mBytes.data(), static_cast<std::int32_t>(mBytes.size())),
                true) {}
  TDVStreamReader& operator*() { return mReader; }
  TDVStreamReader* operator->() { return &mReader; }
  std::int64_t Position() { return mReader.Stream()->Position(); }

private:
  std::string mBytes;
  TDVStreamReader mReader;
};

// The bytes a writer holds.
inline std::string WrittenBytes(TDVStreamWriter& aWriter) {
  auto* stream = dynamic_cast<rtl::TCustomMemoryStream*>(aWriter.Stream());
  return std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()));
}

// The operations Execute received since the fixture started, in order.
inline std::vector<std::string> Operations() {
  std::vector<std::string> names;
  for (const middle_double::TRequest& request : middle_double::Requests()) {
    names.push_back(request.Operation);
  }
  return names;
}

// The request items after the operation name (the block without its name and its closing dtEnd) of
// the one request for aOperation; fails the test when there is not exactly one.
inline std::string ItemsOf(const std::string& aOperation) {
  std::vector<std::string> found;
  for (const middle_double::TRequest& request : middle_double::Requests()) {
    if (request.Operation == aOperation) {
      found.push_back(request.Bytes);
    }
  }
  EXPECT_EQ(found.size(), 1u) << "requests for " << aOperation;
  if (found.size() != 1) {
    return {};
  }
  const std::string prefix = Str(aOperation);
  const std::string& bytes = found.front();
  EXPECT_EQ(bytes.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(bytes.back(), '\0');
  return bytes.substr(prefix.size(), bytes.size() - prefix.size() - 1);
}

// An answer that reports an error of the .NET side for aOperation.
inline void QueueError(const std::string& aOperation, const std::string& aMessage = "failed") {
  middle_double::TAnswer answer;
  answer.Result = -1;
  answer.Bytes = middle_double::ErrorBlock({{"System.InvalidOperationException", aMessage}});
  middle_double::QueueAnswer(aOperation, answer);
}

inline void QueueBytes(const std::string& aOperation, const std::string& aBytes) {
  middle_double::TAnswer answer;
  answer.Bytes = aBytes;
  middle_double::QueueAnswer(aOperation, answer);
}

// The bridge is started once (the handshake's requests are then behind us) and the double's records
// are fresh; at the end every native object, writer and answer that the test made is gone.
class TBridgeTest : public testing::Test {
protected:
  void SetUp() override {
    middle_double::Reset();
    TRight::Ping();
    middle_double::Reset();
    mLiveAtStart = TDVBaseObject::LiveInstances();
  }
  void TearDown() override {
    EXPECT_EQ(TDVBaseObject::LiveInstances(), mLiveAtStart) << "native objects left alive";
    EXPECT_EQ(TCountedStream::Live, 0) << "writers left alive";
    EXPECT_EQ(middle_double::OpenAnswerCount(), 0) << "answers left open";
  }

  std::int64_t mLiveAtStart = 0;
};

} // namespace objects_test
