// The bridge's tagged byte stream: the writer, the reader and a read-only view over a foreign buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <rtl/Streams.h>

#include "Oxbrel.Duvolen.BaseObject.h"

namespace Oxbrel::Duvolen {

// Tag values of the wire format.
enum TDataType : std::uint8_t {
  dtEnd = 0,
  dtUInt8 = 1,
  dtInt16 = 2,
  dtUInt16 = 3,
  dtInt32 = 4,
  dtUInt32 = 5,
  dtInt64 = 6,
  dtUInt64 = 7,
  dtInt8 = 8,
  dtSingle = 100,
  dtDouble = 101,
  dtDecimal = 102,
  dtString = 200,
  dtPointer = 201,
  dtObjectRef = 202,
  dtChar = 203,
  dtBoolean = 204,
  dtList = 205,
  dtNetObject = 206,
  dtNull = 207,
  dtUnsignedPointer = 208,
};

// A memory stream over a buffer that belongs to someone else. It never frees or grows that memory;
// it is read and positioned only.
class TDVAssignableMemoryStream : public rtl::TCustomMemoryStream {
public:
  TDVAssignableMemoryStream(const void* aPtr, std::int32_t aSize);
  // Views another buffer, from its first byte.
  void Assign(const void* aPtr, std::int32_t aSize) noexcept {
    SetPointer(const_cast<void*>(aPtr), aSize);
    mPosition = 0;
  }
};

// A string item encoded once, at compile time: an operation name that starts every request of its
// kind. In a block write it is one copy of a fixed size; its bytes are those of the string's write.
template <std::size_t N> struct TWireName {
  static_assert(N >= 1, "a string literal");
  consteval TWireName(const char (&aText)[N]) : Text(aText, N - 1) {
    Bytes[0] = dtString;
    for (std::size_t i = 0; i < 4; ++i) {
      Bytes[1 + i] = static_cast<unsigned char>(((N - 1) >> (8 * i)) & 0xFF);
    }
    for (std::size_t i = 0; i + 1 < N; ++i) {
      Bytes[5 + i] = static_cast<unsigned char>(aText[i]);
    }
  }
  std::string_view Text;
  unsigned char Bytes[4 + N]{}; // tag, little-endian count, text without its terminator
};

class TDVStreamWriter {
public:
  TDVStreamWriter(); // over a new memory stream of its own
  TDVStreamWriter(rtl::TStream* aStream, bool aOwnsStream);
  ~TDVStreamWriter();
  TDVStreamWriter(const TDVStreamWriter&) = delete;
  TDVStreamWriter& operator=(const TDVStreamWriter&) = delete;
  // A parameter list is made and freed once per request: its memory comes from a one-block cache per
  // thread.
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aBlock, std::size_t aSize) noexcept;

  void Write(std::uint8_t aValue);
  void Write(std::int16_t aValue);
  void Write(std::uint16_t aValue);
  void Write(std::int32_t aValue);
  void Write(std::uint32_t aValue);
  void Write(std::int64_t aValue);
  void Write(std::uint64_t aValue);
  void Write(std::int8_t aValue);
  void Write(float aValue);
  void Write(double aValue);
  void Write(long double aValue);
  void Write(const std::string& aValue);
  void Write(const char* aValue) { Write(std::string(aValue)); }
  void Write(const void* aValue, bool aUnsigned);
  // A pointer alone would silently become a Boolean item; a pointer item names its signedness.
  void Write(const void* aValue) = delete;
  void Write(char16_t aValue);
  // A char literal would silently become an Int32 item: a Char item is one UTF-16 code unit (u'x').
  void Write(char aValue) = delete;
  void Write(bool aValue);
  // An object item: a box as its bare value, nullptr as dtNull, any other object as dtObjectRef.
  void Write(const TDVBaseObject* aValue);
  void Write(std::nullptr_t) { Write(static_cast<const TDVBaseObject*>(nullptr)); }

  // A bare tag, in a plain write (what the stream takes is not looked at).
  void WriteDataType(std::uint8_t aDataType) {
    if (mMemory == nullptr) {
      mStream->Write(&aDataType, 1);
    } else if (unsigned char* space = mMemory->AppendSpace(1)) {
      *space = aDataType;
    }
  }
  void WriteEnd() { WriteDataType(dtEnd); }
  void WriteObjectList(TDVStreamWriter* aList);

  // Several items in one block, byte for byte as their single writes: strings, Int32 and UInt64
  // values, objects and bare tags (a request's leading items, whose sizes are known before they
  // are written). A box among them, or a stream that is not in memory, takes the single writes.
  template <class... TItems> void WriteItems(const TItems&... aItems) {
    if (mMemory != nullptr && (InBlock(aItems) && ...)) {
      const std::size_t size = (BlockSize(aItems) + ...);
      if (size <= 0x7FFFFFFF) {
        if (unsigned char* out = mMemory->AppendSpace(static_cast<std::int32_t>(size))) {
          (Put(out, aItems), ...);
          return;
        }
      }
    }
    (WriteSingle(aItems), ...);
  }

  rtl::TStream* Stream() const noexcept { return mStream; }

private:
  void WriteRaw(const std::string& aValue);
  void WriteRaw(std::uint64_t aValue);

  // Little-endian whatever the host: a byte-order swap on a big-endian one, then one store.
  template <class T> static void PutLE(unsigned char*& aOut, T aValue) noexcept {
    if constexpr (std::endian::native == std::endian::big) {
      if constexpr (sizeof(T) == 8) {
        aValue = __builtin_bswap64(aValue);
      } else {
        aValue = __builtin_bswap32(aValue);
      }
    }
    std::memcpy(aOut, &aValue, sizeof aValue);
    aOut += sizeof aValue;
  }
  static bool InBlock(std::string_view) noexcept { return true; }
  template <std::size_t N> static bool InBlock(const TWireName<N>&) noexcept { return true; }
  static bool InBlock(std::int32_t) noexcept { return true; }
  static bool InBlock(std::uint64_t) noexcept { return true; }
  static bool InBlock(TDataType) noexcept { return true; }
  static bool InBlock(const TDVBaseObject* aValue) noexcept {
    return aValue == nullptr || aValue->DVAsBox() == nullptr;
  }
  static std::size_t BlockSize(std::string_view aValue) noexcept { return 5 + aValue.size(); }
  template <std::size_t N> static std::size_t BlockSize(const TWireName<N>&) noexcept { return 4 + N; }
  static std::size_t BlockSize(std::int32_t) noexcept { return 5; }
  static std::size_t BlockSize(std::uint64_t) noexcept { return 9; }
  static std::size_t BlockSize(TDataType) noexcept { return 1; }
  static std::size_t BlockSize(const TDVBaseObject* aValue) noexcept { return aValue == nullptr ? 1 : 9; }
  static void Put(unsigned char*& aOut, std::string_view aValue) noexcept {
    *aOut++ = dtString;
    PutLE(aOut, static_cast<std::uint32_t>(aValue.size()));
    if (!aValue.empty()) {
      std::memcpy(aOut, aValue.data(), aValue.size());
    }
    aOut += aValue.size();
  }
  template <std::size_t N> static void Put(unsigned char*& aOut, const TWireName<N>& aName) noexcept {
    std::memcpy(aOut, aName.Bytes, sizeof aName.Bytes);
    aOut += sizeof aName.Bytes;
  }
  static void Put(unsigned char*& aOut, std::int32_t aValue) noexcept {
    *aOut++ = dtInt32;
    PutLE(aOut, static_cast<std::uint32_t>(aValue));
  }
  static void Put(unsigned char*& aOut, std::uint64_t aValue) noexcept {
    *aOut++ = dtUInt64;
    PutLE(aOut, aValue);
  }
  static void Put(unsigned char*& aOut, TDataType aTag) noexcept { *aOut++ = aTag; }
  static void Put(unsigned char*& aOut, const TDVBaseObject* aValue) noexcept {
    if (aValue == nullptr) {
      *aOut++ = dtNull;
    } else {
      *aOut++ = dtObjectRef;
      PutLE(aOut, IdentityOf(aValue));
    }
  }
  void WriteSingle(std::string_view aValue) { Write(std::string(aValue)); }
  template <std::size_t N> void WriteSingle(const TWireName<N>& aName) { WriteSingle(aName.Text); }
  void WriteSingle(std::int32_t aValue) { Write(aValue); }
  void WriteSingle(std::uint64_t aValue) { Write(aValue); }
  void WriteSingle(TDataType aTag) { WriteDataType(aTag); }
  void WriteSingle(const TDVBaseObject* aValue) { Write(aValue); }

  rtl::TStream* mStream;
  bool mOwnsStream;
  bool mStreamPooled = false;  // the stream of the default constructor goes back to its thread's pool
  rtl::TMemoryStream* mMemory; // the stream as a growing memory stream, or nullptr: the fast path
};

class TDVStreamReader {
public:
  TDVStreamReader(rtl::TStream* aStream, bool aOwnsStream);
  ~TDVStreamReader();
  TDVStreamReader(const TDVStreamReader&) = delete;
  TDVStreamReader& operator=(const TDVStreamReader&) = delete;

  // The fixed-width items: an answer is read from memory, so they are inline.
  std::uint8_t ReadUInt8() { return ReadItem<std::uint8_t>(dtUInt8); }
  std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadItem<std::uint16_t>(dtInt16)); }
  std::uint16_t ReadUInt16() { return ReadItem<std::uint16_t>(dtUInt16); }
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadItem<std::uint32_t>(dtInt32)); }
  std::uint32_t ReadUInt32() { return ReadItem<std::uint32_t>(dtUInt32); }
  std::int64_t ReadInt64() { return static_cast<std::int64_t>(ReadItem<std::uint64_t>(dtInt64)); }
  std::uint64_t ReadUInt64() { return ReadItem<std::uint64_t>(dtUInt64); }
  std::int8_t ReadInt8() { return static_cast<std::int8_t>(ReadItem<std::uint8_t>(dtInt8)); }
  float ReadSingle();
  double ReadDouble();
  long double ReadDecimal();
  std::string ReadString();
  void* ReadPointer();
  char16_t ReadChar() { return static_cast<char16_t>(ReadItem<std::uint16_t>(dtChar)); }
  bool ReadBoolean() { return ReadItem<std::uint8_t>(dtBoolean) != 0; }
  void ReadEnd();
  // One object item: an existing native object (dtObjectRef), a new proxy of aClass (dtNetObject),
  // a new box (a primitive item, only when aClass is TDVBaseObject or absent), or nullptr (dtNull).
  TDVBaseObject* ReadObject(TDVObjectClass aClass = nullptr);

  void CheckType(std::uint8_t aDataType) {
    const std::uint8_t found = ReadRawByte();
    if (found != aDataType) {
      RaiseTypeMismatch(aDataType, found);
    }
  }
  bool AtEnd();
  std::uint8_t PeekByte();

  rtl::TStream* Stream() const noexcept { return mStream; }

private:
  std::uint8_t ReadRawByte() {
    std::uint8_t byte = 0;
    if (mMemory == nullptr || !mMemory->TryReadExact(&byte, 1)) {
      ReadSlow(&byte, 1);
    }
    return byte;
  }
  template <class T> T ReadRaw() {
    unsigned char buffer[sizeof(T)];
    if (mMemory == nullptr || !mMemory->TryReadExact(buffer, sizeof buffer)) {
      ReadSlow(buffer, sizeof buffer);
    }
    T value;
    std::memcpy(&value, buffer, sizeof value);
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
      if constexpr (sizeof(T) == 8) {
        value = __builtin_bswap64(value);
      } else if constexpr (sizeof(T) == 4) {
        value = __builtin_bswap32(value);
      } else {
        value = __builtin_bswap16(value);
      }
    }
    return value; // little-endian on the wire
  }
  template <class T> T ReadItem(std::uint8_t aTag) {
    CheckType(aTag);
    return ReadRaw<T>();
  }
  std::uint32_t ReadRawUInt32() { return ReadRaw<std::uint32_t>(); }
  std::uint64_t ReadRawUInt64() { return ReadRaw<std::uint64_t>(); }
  // An exact read that the memory fast path did not take: raises at the end of the data.
  void ReadSlow(void* aBuffer, std::int32_t aCount);
  [[noreturn]] static void RaiseTypeMismatch(std::uint8_t aExpected, std::uint8_t aFound);
  std::string ReadRawBytes(std::int32_t aCount);
  std::string ReadRawString();

  rtl::TStream* mStream;
  bool mOwnsStream;
  rtl::TCustomMemoryStream* mMemory; // the stream as a memory stream, or nullptr: the fast path
};

} // namespace Oxbrel::Duvolen
