// The bridge's tagged byte stream: the writer, the reader and a read-only view over a foreign buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <rtl/Streams.h>

namespace Oxbrel::Duvolen {

class TDVBaseObject;
struct TDVClassInfo;
using TDVObjectClass = const TDVClassInfo*;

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

  void WriteDataType(std::uint8_t aDataType);
  void WriteEnd();
  void WriteObjectList(TDVStreamWriter* aList);

  rtl::TStream* Stream() const noexcept { return mStream; }

private:
  void WriteRaw(const std::string& aValue);
  void WriteRaw(std::uint64_t aValue);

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

  std::uint8_t ReadUInt8();
  std::int16_t ReadInt16();
  std::uint16_t ReadUInt16();
  std::int32_t ReadInt32();
  std::uint32_t ReadUInt32();
  std::int64_t ReadInt64();
  std::uint64_t ReadUInt64();
  std::int8_t ReadInt8();
  float ReadSingle();
  double ReadDouble();
  long double ReadDecimal();
  std::string ReadString();
  void* ReadPointer();
  char16_t ReadChar();
  bool ReadBoolean();
  void ReadEnd();
  // One object item: an existing native object (dtObjectRef), a new proxy of aClass (dtNetObject),
  // a new box (a primitive item, only when aClass is TDVBaseObject or absent), or nullptr (dtNull).
  TDVBaseObject* ReadObject(TDVObjectClass aClass = nullptr);

  void CheckType(std::uint8_t aDataType);
  bool AtEnd();
  std::uint8_t PeekByte();

  rtl::TStream* Stream() const noexcept { return mStream; }

private:
  std::uint8_t ReadRawByte();
  std::uint32_t ReadRawUInt32();
  std::uint64_t ReadRawUInt64();
  std::string ReadRawBytes(std::int32_t aCount);
  std::string ReadRawString();

  rtl::TStream* mStream;
  bool mOwnsStream;
  rtl::TCustomMemoryStream* mMemory; // the stream as a memory stream, or nullptr: the fast path
};

} // namespace Oxbrel::Duvolen
