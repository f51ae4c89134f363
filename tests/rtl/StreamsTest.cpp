// The memory streams: plain and exact transfers, growth, positioning and copying.
#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/Streams.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A stream over a string that is not a memory stream, for the generic copy path.
class TStringStream : public rtl::TStream {
public:
  // Nothing is checked here: the whole text is readable from position 0 on.
  explicit TStringStream(std::string aData) : mData(std::move(aData)) {}
  std::int32_t Read(void* aBuffer, std::int32_t aCount) override {
    // Takes the smaller of the wanted count and what remains. The remainder is an unsigned
    // subtraction, so mPosition must not lie past the end of mData. Exactly at the end it is 0,
    // and Read answers 0.
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(aCount, mData.size() - mPosition));
    std::memcpy(aBuffer, mData.data() + mPosition, static_cast<std::size_t>(count));
    mPosition += static_cast<std::size_t>(count);
    return count;
  }
  // A source for copies and nothing more: Write takes no byte and says so with 0.
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  // The base comes from the origin, and the new absolute position is returned. Seek(0, soEnd)
  // therefore tells the length without reading.
  std::int64_t Seek(std::int64_t aOffset, rtl::TSeekOrigin aOrigin) override {
    const std::int64_t base = aOrigin == rtl::TSeekOrigin::soBeginning ? 0
                              : aOrigin == rtl::TSeekOrigin::soCurrent
                                  ? static_cast<std::int64_t>(mPosition)
                                  : static_cast<std::int64_t>(mData.size());
    mPosition = static_cast<std::size_t>(base + aOffset);
    return static_cast<std::int64_t>(mPosition);
  }

private:
  std::string mData;
  std::size_t mPosition = 0;
};

// Built from pointer and size, not as a terminated string, so zero bytes inside the content count.
// The position of the stream is not consulted.
std::string Content(rtl::TCustomMemoryStream& aStream) {
  return std::string(static_cast<const char*>(aStream.Memory()), static_cast<std::size_t>(aStream.Size()));
}

TEST(MemoryStream, GrowsAcrossManyWritesAndKeepsEveryByte) {
  rtl::TMemoryStream stream;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    // 7 and 256 share no factor, so the pattern runs through all 256 byte values before it
    // repeats. A byte lost or moved while the memory grows shows in the comparison.
    const char byte = static_cast<char>(i * 7);
    stream.WriteBuffer(&byte, 1);
    expected.push_back(byte);
  }
  EXPECT_EQ(stream.Size(), 5000);
  EXPECT_EQ(stream.Position(), 5000);
  // Spare room is allowed, so the capacity has a lower bound but no exact value.
  EXPECT_GE(stream.Capacity(), 5000);
  EXPECT_EQ(Content(stream), expected);
}

TEST(MemoryStream, PlainReadReturnsWhatRemainsAndExactReadRaises) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  stream.SetPosition(4);
  char buffer[8] = {};
  // Position 4 of 6 leaves two bytes. A plain read returns that short count, then 0 at the end,
  // and does not raise.
  EXPECT_EQ(stream.Read(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(stream.Read(buffer, 8), 0);

  // The reads above went to the end, so the position is set again: three bytes wanted, two left.
  stream.SetPosition(4);
  try {
    stream.ReadBuffer(buffer, 3);
    FAIL() << "no exception";
  } catch (const rtl::EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(MemoryStream, OverwritesInPlaceAndSetSizeTruncates) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  stream.SetPosition(2);
  stream.WriteBuffer("XY", 2);
  // Two bytes written at 2 replace "cd"; the size stays 6 because the write ends before the end.
  EXPECT_EQ(Content(stream), "abXYef");
  stream.SetSize(3);
  // The write left the position at 4. Cutting the content to 3 pulls it back to the new end.
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(Content(stream), "abX");
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Memory(), nullptr);
}

TEST(MemoryStream, SeekFromEveryOrigin) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer("0123456789", 10);
  EXPECT_EQ(stream.Seek(3, rtl::TSeekOrigin::soBeginning), 3);
  EXPECT_EQ(stream.Seek(2, rtl::TSeekOrigin::soCurrent), 5);
  EXPECT_EQ(stream.Seek(-1, rtl::TSeekOrigin::soEnd), 9);
}

// Writing where the position lies outside the content: before the start nothing is taken (and
// nothing outside the memory is touched); past the end the gap reads as zeros.
TEST(MemoryStream, WritesAtAPositionOutsideTheContent) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer("abcd", 4);
  stream.SetPosition(-2);
  // SetPosition accepts the negative value; it is the write that refuses. Write reports 0 bytes,
  // and WriteBuffer turns the short count into EWriteError.
  EXPECT_EQ(stream.Write("XY", 2), 0);
  EXPECT_THROW(stream.WriteBuffer("XY", 2), rtl::EWriteError);
  EXPECT_EQ(Content(stream), "abcd");

  // A gap within the capacity and one that makes the stream grow.
  for (const std::int64_t gap : {std::int64_t{3}, std::int64_t{1000}}) {
    rtl::TMemoryStream grown;
    grown.WriteBuffer("ab", 2);
    grown.SetPosition(2 + gap);
    grown.WriteBuffer("!", 1);
    // With a gap of 3 the content is "ab", three zeros and "!", six bytes in all.
    EXPECT_EQ(Content(grown), "ab" + std::string(static_cast<std::size_t>(gap), '\0') + "!") << gap;
  }
}

// Space handed out for the caller to fill follows the same rules as a write: nothing before the
// start, a zero-filled gap past the end, growth across the capacity.
TEST(MemoryStream, AppendSpaceIsWhereTheNextBytesGo) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer("abcd", 4);
  stream.SetPosition(-1);
  // The caller has to test for null before filling. A refusal moves neither position nor content.
  EXPECT_EQ(stream.AppendSpace(2), nullptr);
  EXPECT_EQ(stream.Position(), -1);
  EXPECT_EQ(Content(stream), "abcd");

  stream.SetPosition(2);
  // Two of the three bytes lie over "cd" and one lies past the end, so the size goes from 4 to 5.
  // The position moves on by the full count although the caller fills the space afterwards.
  std::memcpy(stream.AppendSpace(3), "XYZ", 3);
  EXPECT_EQ(Content(stream), "abXYZ");
  stream.SetPosition(7);
  std::memcpy(stream.AppendSpace(1), "!", 1);
  // The length 8 is given because the text holds zeros and would otherwise end at the first.
  EXPECT_EQ(Content(stream), std::string("abXYZ\0\0!", 8));
  const std::string tail(5000, 't');
  std::memcpy(stream.AppendSpace(static_cast<std::int32_t>(tail.size())), tail.data(), tail.size());
  EXPECT_EQ(stream.Position(), 8 + 5000);
  EXPECT_EQ(Content(stream), std::string("abXYZ\0\0!", 8) + tail);
}

class TBorrowed : public rtl::TCustomMemoryStream {
public:
  // SetPointer wants a pointer to non-const memory. The cast is acceptable as long as nothing
  // writes through it, which the test below checks.
  TBorrowed(const void* aPtr, std::int64_t aSize) { SetPointer(const_cast<void*>(aPtr), aSize); }
};

TEST(CustomMemoryStream, ReadsBorrowedMemoryAndRefusesWrites) {
  const char data[] = "hello";
  TBorrowed stream(data, 5);
  char buffer[5];
  stream.ReadBuffer(buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  stream.SetPosition(0);
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_THROW(stream.WriteBuffer("x", 1), rtl::EWriteError);
  EXPECT_EQ(std::string(data), "hello");
}

TEST(CopyFrom, CountZeroCopiesTheWholeSourceFromItsStart) {
  rtl::TMemoryStream source;
  source.WriteBuffer("abc", 3);
  rtl::TMemoryStream target;
  target.WriteBuffer(">", 1);
  // The source stands at its end after the write, so a copy from the current position would find
  // nothing. The target keeps its own position and appends behind ">".
  EXPECT_EQ(target.CopyFrom(&source, 0), 3);
  EXPECT_EQ(Content(target), ">abc");
  EXPECT_EQ(source.Position(), 3);
}

TEST(CopyFrom, PartialCopiesFromTheCurrentPositionAndShortSourceRaises) {
  rtl::TMemoryStream source;
  source.WriteBuffer("abcdef", 6);
  source.SetPosition(1);
  rtl::TMemoryStream target;
  target.CopyFrom(&source, 3);
  EXPECT_EQ(Content(target), "bcd");
  // The first copy moved the source from 1 to 4. Two bytes remain, fewer than the five asked for.
  EXPECT_THROW(target.CopyFrom(&source, 5), rtl::EReadError);
}

TEST(CopyFrom, ASourceBeforeItsStartRaisesAndReadsNothing) {
  rtl::TMemoryStream source;
  source.WriteBuffer("abcdef", 6);
  source.SetPosition(-4);
  rtl::TMemoryStream target;
  EXPECT_THROW(target.CopyFrom(&source, 2), rtl::EReadError);
  EXPECT_EQ(target.Size(), 0);
}

TEST(CopyFrom, CopiesFromAStreamThatIsNotInMemory) {
  std::string big(10000, 'z');
  // A different last byte shows a tail that was lost or copied twice.
  big[9999] = '!';
  TStringStream source(big);
  rtl::TMemoryStream target;
  EXPECT_EQ(target.CopyFrom(&source, 0), 10000);
  EXPECT_EQ(Content(target), big);
}

} // namespace
