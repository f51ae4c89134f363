// The bridge's tagged byte stream.
#include "Oxbrel.Duvolen.Streams.h"

#include <cstring>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.ThreadSlot.h"

namespace Oxbrel::Duvolen {

namespace {

const char* const kReadErrorMsg = "Stream read error";

// Little-endian encoding of the fixed-width payloads, independent of the host's byte order.
template <class T> void StoreLE(unsigned char* aOut, T aValue) {
  auto bits = static_cast<std::uint64_t>(aValue);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    aOut[i] = static_cast<unsigned char>(bits >> (8 * i));
  }
}

// Plain write: the reported count is not looked at. A memory stream appends without a virtual call.
// aMemory is aStream as a growing memory stream, or nullptr.
inline void PlainWrite(rtl::TStream* aStream, rtl::TMemoryStream* aMemory, const void* aBuffer,
                       std::int32_t aCount) {
  if (auto* memory = aMemory) {
    memory->AppendExact(aBuffer, aCount);
  } else {
    aStream->Write(aBuffer, aCount);
  }
}

// A tag followed by a fixed-width little-endian payload, in one plain write.
template <class T>
void WriteItem(rtl::TStream* aStream, rtl::TMemoryStream* aMemory, std::uint8_t aTag, T aValue) {
  unsigned char buffer[1 + sizeof(T)];
  buffer[0] = aTag;
  StoreLE(buffer + 1, aValue);
  PlainWrite(aStream, aMemory, buffer, sizeof buffer);
}

// The memory stream of a thread's parameter lists, kept between one writer and the next so that its
// buffer keeps its capacity; a buffer that grew beyond the limit is not kept.
constexpr std::int64_t kPooledCapacityLimit = 64 * 1024;

void DisposeStream(rtl::TMemoryStream* aStream) noexcept {
  delete aStream;
}

using TStreamSlot = Detail::TThreadSlot<TDVStreamWriter, rtl::TMemoryStream, &DisposeStream>;

rtl::TMemoryStream* TakePooledStream() {
  rtl::TMemoryStream* stream = TStreamSlot::Take();
  return stream != nullptr ? stream : new rtl::TMemoryStream();
}

void GiveBackPooledStream(rtl::TMemoryStream* aStream) noexcept {
  aStream->Rewind();
  if (aStream->Capacity() > kPooledCapacityLimit || !TStreamSlot::Keep(aStream)) {
    delete aStream;
  }
}

} // namespace

TDVAssignableMemoryStream::TDVAssignableMemoryStream(const void* aPtr, std::int32_t aSize) {
  // Read-only by contract: the base class never writes through or frees this memory.
  SetPointer(const_cast<void*>(aPtr), aSize);
}

// ---- writer ----

TDVStreamWriter::TDVStreamWriter()
    : mStream(TakePooledStream()), mOwnsStream(true), mStreamPooled(true),
      mMemory(static_cast<rtl::TMemoryStream*>(mStream)) {}

TDVStreamWriter::TDVStreamWriter(rtl::TStream* aStream, bool aOwnsStream)
    : mStream(aStream), mOwnsStream(aOwnsStream),
      mMemory(aStream != nullptr ? aStream->AsGrowableMemory() : nullptr) {}

void* TDVStreamWriter::operator new(std::size_t aSize) {
  return Detail::TThreadBlock<TDVStreamWriter>::Allocate(aSize);
}

void TDVStreamWriter::operator delete(void* aBlock, std::size_t aSize) noexcept {
  Detail::TThreadBlock<TDVStreamWriter>::Release(aBlock, aSize);
}

TDVStreamWriter::~TDVStreamWriter() {
  if (mStreamPooled) {
    GiveBackPooledStream(static_cast<rtl::TMemoryStream*>(mStream));
  } else if (mOwnsStream) {
    delete mStream;
  }
}

void TDVStreamWriter::Write(std::uint8_t aValue) {
  WriteItem(mStream, mMemory, dtUInt8, aValue);
}
void TDVStreamWriter::Write(std::int16_t aValue) {
  WriteItem(mStream, mMemory, dtInt16, static_cast<std::uint16_t>(aValue));
}
void TDVStreamWriter::Write(std::uint16_t aValue) {
  WriteItem(mStream, mMemory, dtUInt16, aValue);
}
void TDVStreamWriter::Write(std::int32_t aValue) {
  WriteItem(mStream, mMemory, dtInt32, static_cast<std::uint32_t>(aValue));
}
void TDVStreamWriter::Write(std::uint32_t aValue) {
  WriteItem(mStream, mMemory, dtUInt32, aValue);
}
void TDVStreamWriter::Write(std::int64_t aValue) {
  WriteItem(mStream, mMemory, dtInt64, static_cast<std::uint64_t>(aValue));
}
void TDVStreamWriter::Write(std::uint64_t aValue) {
  WriteItem(mStream, mMemory, dtUInt64, aValue);
}
void TDVStreamWriter::Write(std::int8_t aValue) {
  WriteItem(mStream, mMemory, dtInt8, static_cast<std::uint8_t>(aValue));
}

namespace {
// A number item: the tag, then the value widened to extended and formatted into a raw string, all
// on the stack.
void WriteNumber(rtl::TStream* aStream, rtl::TMemoryStream* aMemory, std::uint8_t aTag, long double aValue) {
  unsigned char item[1 + 4 + rtl::kFloatTextSize];
  const std::size_t length =
      rtl::FloatToText(reinterpret_cast<char*>(item + 5), aValue, rtl::FormatSettings());
  item[0] = aTag;
  StoreLE(item + 1, static_cast<std::uint32_t>(length));
  if (auto* memory = aMemory) {
    // Where the memory stream takes nothing, the text bytes' exact write is what fails.
    if (!memory->AppendExact(item, static_cast<std::int32_t>(5 + length))) {
      throw rtl::EWriteError("Stream write error");
    }
  } else {
    // Tag and count through the plain write, the text bytes through the exact one.
    aStream->Write(item, 5);
    aStream->WriteBuffer(item + 5, static_cast<std::int32_t>(length));
  }
}
} // namespace

void TDVStreamWriter::Write(float aValue) {
  WriteNumber(mStream, mMemory, dtSingle, static_cast<long double>(aValue));
}
void TDVStreamWriter::Write(double aValue) {
  WriteNumber(mStream, mMemory, dtDouble, static_cast<long double>(aValue));
}
void TDVStreamWriter::Write(long double aValue) {
  WriteNumber(mStream, mMemory, dtDecimal, aValue);
}

void TDVStreamWriter::Write(const std::string& aValue) {
  // A short string (operation and member names) as one block: tag, count and text.
  constexpr std::size_t kShortText = 59;
  if (mMemory != nullptr && aValue.size() <= kShortText) {
    unsigned char item[1 + 4 + kShortText];
    item[0] = dtString;
    StoreLE(item + 1, static_cast<std::uint32_t>(aValue.size()));
    std::memcpy(item + 5, aValue.data(), aValue.size());
    // Where the memory stream takes nothing, only the text bytes' exact write is an error.
    if (!mMemory->AppendExact(item, static_cast<std::int32_t>(5 + aValue.size())) && !aValue.empty()) {
      throw rtl::EWriteError("Stream write error");
    }
    return;
  }
  WriteDataType(dtString);
  WriteRaw(aValue);
}

void TDVStreamWriter::Write(const void* aValue, bool aUnsigned) {
  WriteDataType(aUnsigned ? dtUnsignedPointer : dtPointer);
  WriteRaw(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(aValue)));
}

void TDVStreamWriter::Write(char16_t aValue) {
  WriteItem(mStream, mMemory, dtChar, static_cast<std::uint16_t>(aValue));
}

void TDVStreamWriter::Write(bool aValue) {
  // Any non-zero byte is true; normalise whatever the bool's storage holds.
  unsigned char byte = 0;
  std::memcpy(&byte, &aValue, 1);
  WriteItem(mStream, mMemory, dtBoolean, static_cast<std::uint8_t>(byte != 0 ? 1 : 0));
}

void TDVStreamWriter::WriteObjectList(TDVStreamWriter* aList) {
  if (aList == nullptr && mMemory != nullptr) {
    static constexpr unsigned char kEmptyList[2] = {dtList, dtEnd};
    mMemory->AppendExact(kEmptyList, sizeof kEmptyList); // a plain write: what it takes is not looked at
    return;
  }
  WriteDataType(dtList);
  if (aList != nullptr) {
    rtl::TMemoryStream* list = aList->mMemory;
    if (mMemory != nullptr && list != nullptr && list != mMemory && list->Size() <= 0x7FFFFFFF) {
      // Memory to memory in one append; the list is left at its end, as the copy leaves it.
      const auto size = static_cast<std::int32_t>(list->Size());
      if (!mMemory->AppendExact(list->Memory(), size)) {
        list->SetPosition(0);
        throw rtl::EWriteError("Stream write error");
      }
      list->SetPosition(size);
    } else {
      mStream->CopyFrom(aList->Stream(), 0);
    }
  }
  WriteEnd();
}

void TDVStreamWriter::WriteRaw(const std::string& aValue) {
  unsigned char count[4];
  StoreLE(count, static_cast<std::uint32_t>(aValue.size()));
  PlainWrite(mStream, mMemory, count, sizeof count);
  if (aValue.empty()) {
    return;
  }
  if (mMemory == nullptr) {
    mStream->WriteBuffer(aValue.data(), static_cast<std::int32_t>(aValue.size()));
  } else if (!mMemory->AppendExact(aValue.data(), static_cast<std::int32_t>(aValue.size()))) {
    throw rtl::EWriteError("Stream write error");
  }
}

void TDVStreamWriter::WriteRaw(std::uint64_t aValue) {
  unsigned char buffer[8];
  StoreLE(buffer, aValue);
  PlainWrite(mStream, mMemory, buffer, sizeof buffer);
}

// ---- reader ----

TDVStreamReader::TDVStreamReader(rtl::TStream* aStream, bool aOwnsStream)
    : mStream(aStream), mOwnsStream(aOwnsStream),
      mMemory(aStream != nullptr ? aStream->AsMemory() : nullptr) {}

TDVStreamReader::~TDVStreamReader() {
  if (mOwnsStream) {
    delete mStream;
  }
}

void TDVStreamReader::RaiseTypeMismatch(std::uint8_t aExpected, std::uint8_t aFound) {
  if (aExpected == dtString && aFound == dtNull) {
    throw EDVNullString("String value is null.");
  }
  throw rtl::Exception("DataType mismatch. Expected: " + std::to_string(aExpected) +
                       " Found: " + std::to_string(aFound));
}

void TDVStreamReader::ReadSlow(void* aBuffer, std::int32_t aCount) {
  if (mMemory != nullptr) {
    throw rtl::EReadError(kReadErrorMsg);
  }
  mStream->ReadBuffer(aBuffer, aCount);
}

std::uint8_t TDVStreamReader::PeekByte() {
  if (auto* memory = mMemory) {
    std::uint8_t byte = 0;
    if (memory->TryPeekByte(byte)) {
      return byte;
    }
  }
  const std::int64_t position = mStream->Position();
  std::uint8_t byte = 0;
  try {
    byte = ReadRawByte();
  } catch (...) {
    mStream->SetPosition(position);
    throw;
  }
  mStream->SetPosition(position);
  return byte;
}

bool TDVStreamReader::AtEnd() {
  return PeekByte() == dtEnd;
}

float TDVStreamReader::ReadSingle() {
  CheckType(dtSingle);
  return rtl::StrToSingle(ReadRawString());
}
double TDVStreamReader::ReadDouble() {
  CheckType(dtDouble);
  return rtl::StrToDouble(ReadRawString());
}
long double TDVStreamReader::ReadDecimal() {
  CheckType(dtDecimal);
  return rtl::StrToFloat(ReadRawString());
}

std::string TDVStreamReader::ReadString() {
  CheckType(dtString);
  return ReadRawString();
}

void* TDVStreamReader::ReadPointer() {
  CheckType(dtPointer);
  // The whole 8-byte payload is the address on a 64-bit build; uintptr_t keeps what fits.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(ReadRawUInt64()));
}

void TDVStreamReader::ReadEnd() {
  CheckType(dtEnd);
}

std::string TDVStreamReader::ReadRawBytes(std::int32_t aCount) {
  std::string bytes;
  if (aCount > 0) {
    // Never size the buffer beyond what the stream can still give: a corrupt count must not
    // ask for gigabytes.
    const std::int64_t left = mStream->Size() - mStream->Position();
    const std::int64_t wanted = left < aCount ? (left > 0 ? left : 0) : aCount;
    bytes.resize(static_cast<std::size_t>(wanted));
    const std::int32_t got = wanted > 0 ? mStream->Read(bytes.data(), static_cast<std::int32_t>(wanted)) : 0;
    bytes.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  }
  return bytes;
}

std::string TDVStreamReader::ReadRawString() {
  // A count beyond the signed range is certainly more than remains: it yields the remaining bytes.
  const std::uint32_t count = ReadRawUInt32();
  return ReadRawBytes(count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(count));
}

} // namespace Oxbrel::Duvolen
