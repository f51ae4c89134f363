// Byte streams: the abstract stream, a memory stream over borrowed memory and a growing memory stream.
#pragma once

#include <cstdint>
#include <cstring>

namespace rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TCustomMemoryStream;
class TMemoryStream;

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream();

  // Plain transfers: move up to aCount bytes and report how many moved.
  virtual std::int32_t Read(void* aBuffer, std::int32_t aCount) = 0;
  virtual std::int32_t Write(const void* aBuffer, std::int32_t aCount) = 0;
  virtual std::int64_t Seek(std::int64_t aOffset, TSeekOrigin aOrigin) = 0;

  // Exact transfers: raise EReadError "Stream read error" / EWriteError "Stream write error" when
  // fewer than aCount bytes move.
  void ReadBuffer(void* aBuffer, std::int32_t aCount);
  void WriteBuffer(const void* aBuffer, std::int32_t aCount);

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t aPosition) { Seek(aPosition, TSeekOrigin::soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t aSize);

  // The stream as a memory stream, or nullptr: a cheap test for the fast paths of the item codecs.
  virtual TCustomMemoryStream* AsMemory() noexcept { return nullptr; }
  virtual TMemoryStream* AsGrowableMemory() noexcept { return nullptr; }

  // Copies aCount bytes from aSource's current position; aCount 0 copies the whole of aSource from
  // its first byte. Raises the read or write error on a short transfer. Returns the bytes copied.
  std::int64_t CopyFrom(TStream* aSource, std::int64_t aCount);
};

// A stream over a block of memory that the class does not manage; descendants decide where the
// memory comes from. Reads and positioning only.
class TCustomMemoryStream : public TStream {
public:
  std::int32_t Read(void* aBuffer, std::int32_t aCount) override;
  std::int32_t Write(const void* aBuffer, std::int32_t aCount) override; // writes nothing
  std::int64_t Seek(std::int64_t aOffset, TSeekOrigin aOrigin) override;
  std::int64_t Size() override { return mSize; }

  void* Memory() const noexcept { return mMemory; }
  TCustomMemoryStream* AsMemory() noexcept override { return this; }

  // Fast exact read for the fixed-width items: false when fewer than aCount bytes remain.
  bool TryReadExact(void* aBuffer, std::int32_t aCount) noexcept {
    if (aCount < 0 || mPosition < 0 || mSize - mPosition < aCount) {
      return false;
    }
    if (aCount > 0) {
      std::memcpy(aBuffer, mMemory + mPosition, static_cast<std::size_t>(aCount));
    }
    mPosition += aCount;
    return true;
  }

  // The byte at the position without moving it: false at or past the end.
  bool TryPeekByte(std::uint8_t& aByte) const noexcept {
    if (mPosition < 0 || mPosition >= mSize) {
      return false;
    }
    aByte = static_cast<std::uint8_t>(mMemory[mPosition]);
    return true;
  }

protected:
  void SetPointer(void* aPtr, std::int64_t aSize) noexcept {
    mMemory = static_cast<char*>(aPtr);
    mSize = aSize;
  }

  char* mMemory = nullptr;
  std::int64_t mSize = 0;
  std::int64_t mPosition = 0;
};

// A memory stream that owns its memory and grows when written past its end.
class TMemoryStream : public TCustomMemoryStream {
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  std::int32_t Write(const void* aBuffer, std::int32_t aCount) override;
  void SetSize(std::int64_t aSize) override;
  void Clear();
  // Empties the stream but keeps its memory, for a stream that is written again and again.
  void Rewind() noexcept {
    mSize = 0;
    mPosition = 0;
  }
  std::int64_t Capacity() const noexcept { return mCapacity; }
  TMemoryStream* AsGrowableMemory() noexcept override { return this; }

  // Fast write of aCount bytes at the position for the item codecs; grows out of line. False, with
  // nothing written, at a negative position (where Write takes nothing either). A gap that a seek
  // past the end left is filled with zeros, never with whatever the memory held.
  bool AppendExact(const void* aBuffer, std::int32_t aCount) {
    const std::int64_t end = mPosition + aCount;
    // One unsigned compare tests both a negative position and one past the end.
    if ((end > mCapacity || static_cast<std::uint64_t>(mPosition) > static_cast<std::uint64_t>(mSize)) &&
        !PrepareAppend(end)) {
      return false;
    }
    if (aCount > 0) {
      std::memcpy(mMemory + mPosition, aBuffer, static_cast<std::size_t>(aCount));
    }
    mPosition = end;
    if (end > mSize) {
      mSize = end;
    }
    return true;
  }

  // Room for aCount more bytes at the position, which the caller then fills itself, all of them: for
  // a writer that stores several items at once. nullptr, with nothing changed, where AppendExact
  // would write nothing.
  unsigned char* AppendSpace(std::int32_t aCount) {
    const std::int64_t end = mPosition + aCount;
    if ((end > mCapacity || static_cast<std::uint64_t>(mPosition) > static_cast<std::uint64_t>(mSize)) &&
        !PrepareAppend(end)) {
      return nullptr;
    }
    auto* space = reinterpret_cast<unsigned char*>(mMemory + mPosition);
    mPosition = end;
    if (end > mSize) {
      mSize = end;
    }
    return space;
  }

private:
  bool PrepareAppend(std::int64_t aEnd);
  void Grow(std::int64_t aMinCapacity);
  void SetCapacity(std::int64_t aCapacity);

  std::int64_t mCapacity = 0;
};

} // namespace rtl
