// Byte streams.
#include "rtl/Streams.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "rtl/Exception.h"

namespace rtl {

namespace {
const char* const kReadErrorMsg = "Stream read error";
const char* const kWriteErrorMsg = "Stream write error";
} // namespace

TStream::~TStream() = default;

void TStream::ReadBuffer(void* aBuffer, std::int32_t aCount) {
  if (aCount < 0 || (aCount > 0 && Read(aBuffer, aCount) != aCount)) {
    throw EReadError(kReadErrorMsg);
  }
}

void TStream::WriteBuffer(const void* aBuffer, std::int32_t aCount) {
  if (aCount < 0 || (aCount > 0 && Write(aBuffer, aCount) != aCount)) {
    throw EWriteError(kWriteErrorMsg);
  }
}

std::int64_t TStream::Size() {
  const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) {
  throw EStreamError("Stream size cannot be changed");
}

std::int64_t TStream::CopyFrom(TStream* aSource, std::int64_t aCount) {
  if (aCount == 0) {
    aSource->SetPosition(0);
    aCount = aSource->Size();
  }
  if (aCount < 0) {
    throw EReadError(kReadErrorMsg);
  }
  if (auto* memory = aSource->AsMemory()) {
    // One block transfer straight out of the source's memory.
    const std::int64_t position = memory->Position();
    if (position < 0 || memory->Size() - position < aCount || aCount > std::numeric_limits<std::int32_t>::max()) {
      throw EReadError(kReadErrorMsg);
    }
    WriteBuffer(static_cast<const char*>(memory->Memory()) + position, static_cast<std::int32_t>(aCount));
    memory->SetPosition(position + aCount);
    return aCount;
  }
  char buffer[4096];
  std::int64_t left = aCount;
  while (left > 0) {
    const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(left, sizeof buffer));
    aSource->ReadBuffer(buffer, chunk);
    WriteBuffer(buffer, chunk);
    left -= chunk;
  }
  return aCount;
}

std::int32_t TCustomMemoryStream::Read(void* aBuffer, std::int32_t aCount) {
  if (aCount <= 0 || mPosition < 0 || mPosition >= mSize) {
    return 0;
  }
  const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(aCount, mSize - mPosition));
  std::memcpy(aBuffer, mMemory + mPosition, static_cast<std::size_t>(count));
  mPosition += count;
  return count;
}

std::int32_t TCustomMemoryStream::Write(const void*, std::int32_t) {
  return 0;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t aOffset, TSeekOrigin aOrigin) {
  switch (aOrigin) {
  case TSeekOrigin::soBeginning:
    mPosition = aOffset;
    break;
  case TSeekOrigin::soCurrent:
    mPosition += aOffset;
    break;
  case TSeekOrigin::soEnd:
    mPosition = mSize + aOffset;
    break;
  }
  return mPosition;
}

TMemoryStream::~TMemoryStream() {
  std::free(mMemory);
}

std::int32_t TMemoryStream::Write(const void* aBuffer, std::int32_t aCount) {
  if (aCount <= 0) {
    return 0;
  }
  return AppendExact(aBuffer, aCount) ? aCount : 0;
}

bool TMemoryStream::PrepareAppend(std::int64_t aEnd) {
  if (mPosition < 0) {
    return false;
  }
  if (aEnd > mCapacity) {
    Grow(aEnd);
  }
  if (mPosition > mSize) {
    std::memset(mMemory + mSize, 0, static_cast<std::size_t>(mPosition - mSize));
  }
  return true;
}

void TMemoryStream::SetSize(std::int64_t aSize) {
  if (aSize < 0) {
    throw EStreamError("Invalid stream size");
  }
  SetCapacity(aSize);
  mSize = aSize;
  if (mPosition > aSize) {
    mPosition = aSize;
  }
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  mSize = 0;
  mPosition = 0;
}

void TMemoryStream::Grow(std::int64_t aMinCapacity) {
  // Grow by half again, at least to 256 bytes, so a request of many items reallocates rarely.
  std::int64_t capacity = std::max<std::int64_t>(mCapacity + mCapacity / 2, 256);
  SetCapacity(std::max(capacity, aMinCapacity));
}

void TMemoryStream::SetCapacity(std::int64_t aCapacity) {
  if (aCapacity == mCapacity) {
    return;
  }
  if (aCapacity == 0) {
    std::free(mMemory);
    mMemory = nullptr;
    mCapacity = 0;
    return;
  }
  void* memory = std::realloc(mMemory, static_cast<std::size_t>(aCapacity));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  mMemory = static_cast<char*>(memory);
  mCapacity = aCapacity;
}

} // namespace rtl
