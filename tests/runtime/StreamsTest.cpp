// The tagged stream: every item type byte for byte in both directions, and the bad inputs.
#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Streams.h"

using namespace Oxbrel::Duvolen;

namespace {

// Takes ints so that values above 127 need no cast at the call; the conversion keeps the low eight
// bits. Zero bytes are stored like any others, which a string literal would not allow.
std::string Bytes(std::initializer_list<int> aBytes) {
  std::string bytes;
  for (int byte : aBytes) {
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

// Runs aWrite on a writer that created its own stream and returns everything written. The cast
// relies on that stream being a TMemoryStream. The bytes are copied out before the writer, and the
// stream with it, goes away.
std::string Written(const std::function<void(TDVStreamWriter&)>& aWrite) {
  TDVStreamWriter writer;
  aWrite(writer);
  auto* stream = static_cast<rtl::TMemoryStream*>(writer.Stream());
  // The size is passed explicitly because the bytes contain zeros, at which a plain C string would
  // end.
  return std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()));
}

// Gives failures readable bytes: 0xAB becomes "AB ".
std::string Hex(const std::string& aBytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  // The loop variable must be unsigned: with a signed char, 0xFF would shift to -1 and index
  // before the table.
  for (unsigned char c : aBytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
    text += ' ';
  }
  return text;
}

// One item: how it is written, the bytes, and a reader check that the bytes give the value back.
struct TItemCase {
  const char* Name;
  std::function<void(TDVStreamWriter&)> Write;
  std::string Bytes;
  std::function<void(TDVStreamReader&)> Read; // empty: no reader for this item
};

// The separators that the expected float texts assume: "0.5" and not "0,5".
const rtl::TFormatSettings kPoint{'.', ','};

class StreamsTest : public testing::Test {
protected:
  // The format settings are global to the process and one test below switches to a comma, so every
  // test has to begin by restoring them.
  void SetUp() override { rtl::FormatSettings() = kPoint; }
};

// Writes each value, compares the bytes, then reads the expected bytes back. An item is a tag byte
// followed by its payload, low byte first: Int16 -2 is 02 FE FF. Floats travel as text with at
// most 15 significant digits after a four-byte length, so 0.1 + 0.2 is sent as "0.3" and comes
// back as 0.3, not as the original sum.
TEST_F(StreamsTest, ItemsByteForByteInBothDirections) {
  // Has bits set above the low 32, so a pointer cut to four bytes on either side would show.
  const std::uint64_t address = 0x00007F12345678ABull;
  const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
  const TItemCase rows[] = {
      {"UInt8", [](auto& w) { w.Write(std::uint8_t{0xAB}); }, Bytes({1, 0xAB}),
       [](auto& r) { EXPECT_EQ(r.ReadUInt8(), 0xAB); }},
      {"Int16 -2", [](auto& w) { w.Write(std::int16_t{-2}); }, Bytes({2, 0xFE, 0xFF}),
       [](auto& r) { EXPECT_EQ(r.ReadInt16(), -2); }},
      {"UInt16", [](auto& w) { w.Write(std::uint16_t{0xBEEF}); }, Bytes({3, 0xEF, 0xBE}),
       [](auto& r) { EXPECT_EQ(r.ReadUInt16(), 0xBEEF); }},
      {"Int32 -2", [](auto& w) { w.Write(std::int32_t{-2}); }, Bytes({4, 0xFE, 0xFF, 0xFF, 0xFF}),
       [](auto& r) { EXPECT_EQ(r.ReadInt32(), -2); }},
      {"Int32 1", [](auto& w) { w.Write(std::int32_t{1}); }, Bytes({4, 1, 0, 0, 0}),
       [](auto& r) { EXPECT_EQ(r.ReadInt32(), 1); }},
      {"UInt32 max", [](auto& w) { w.Write(std::uint32_t{0xFFFFFFFF}); }, Bytes({5, 0xFF, 0xFF, 0xFF, 0xFF}),
       [](auto& r) { EXPECT_EQ(r.ReadUInt32(), 0xFFFFFFFFu); }},
      {"Int64 min", [](auto& w) { w.Write(std::int64_t{INT64_MIN}); }, Bytes({6, 0, 0, 0, 0, 0, 0, 0, 0x80}),
       [](auto& r) { EXPECT_EQ(r.ReadInt64(), INT64_MIN); }},
      {"UInt64", [](auto& w) { w.Write(std::uint64_t{0x0102030405060708}); },
       Bytes({7, 8, 7, 6, 5, 4, 3, 2, 1}), [](auto& r) { EXPECT_EQ(r.ReadUInt64(), 0x0102030405060708u); }},
      {"Int8 -128", [](auto& w) { w.Write(std::int8_t{-128}); }, Bytes({8, 0x80}),
       [](auto& r) { EXPECT_EQ(r.ReadInt8(), -128); }},
      {"Single 0.1", [](auto& w) { w.Write(0.1f); }, Bytes({100, 17, 0, 0, 0}) + "0.100000001490116",
       [](auto& r) { EXPECT_EQ(r.ReadSingle(), 0.1f); }},
      {"Double 0.5", [](auto& w) { w.Write(0.5); }, Bytes({0x65, 3, 0, 0, 0, 0x30, 0x2E, 0x35}),
       [](auto& r) { EXPECT_EQ(r.ReadDouble(), 0.5); }},
      {"Double 0.1 + 0.2", [](auto& w) { w.Write(0.1 + 0.2); }, Bytes({101, 3, 0, 0, 0}) + "0.3",
       [](auto& r) { EXPECT_EQ(r.ReadDouble(), 0.3); }},
      {"Double zero", [](auto& w) { w.Write(0.0); }, Bytes({101, 1, 0, 0, 0}) + "0",
       [](auto& r) { EXPECT_EQ(r.ReadDouble(), 0.0); }},
      {"Double smallest subnormal", [](auto& w) { w.Write(4.9406564584124654e-324); },
       Bytes({101, 21, 0, 0, 0}) + "4.94065645841247E-324",
       [](auto& r) { EXPECT_EQ(r.ReadDouble(), 4.9406564584124654e-324); }},
      {"Decimal -1.25", [](auto& w) { w.Write(-1.25L); }, Bytes({102, 5, 0, 0, 0}) + "-1.25",
       [](auto& r) { EXPECT_EQ(r.ReadDecimal(), -1.25L); }},
      {"Decimal scientific", [](auto& w) { w.Write(1.5e20L); }, Bytes({102, 6, 0, 0, 0}) + "1.5E20",
       [](auto& r) { EXPECT_EQ(r.ReadDecimal(), 1.5e20L); }},
      {"String empty", [](auto& w) { w.Write(std::string()); }, Bytes({0xC8, 0, 0, 0, 0}),
       [](auto& r) { EXPECT_EQ(r.ReadString(), ""); }},
      {"String e acute counts UTF-8 bytes", [](auto& w) { w.Write(std::string("\xC3\xA9")); },
       Bytes({0xC8, 2, 0, 0, 0, 0xC3, 0xA9}), [](auto& r) { EXPECT_EQ(r.ReadString(), "\xC3\xA9"); }},
      {"String from char pointer", [](auto& w) { w.Write("ab"); }, Bytes({0xC8, 2, 0, 0, 0, 'a', 'b'}),
       [](auto& r) { EXPECT_EQ(r.ReadString(), "ab"); }},
      {"String invalid UTF-8 passes through", [](auto& w) { w.Write(std::string("\xFF\x00z", 3)); },
       Bytes({0xC8, 3, 0, 0, 0, 0xFF, 0, 'z'}),
       [](auto& r) { EXPECT_EQ(r.ReadString(), std::string("\xFF\x00z", 3)); }},
      {"Pointer", [=](auto& w) { w.Write(pointer, false); },
       Bytes({0xC9, 0xAB, 0x78, 0x56, 0x34, 0x12, 0x7F, 0, 0}),
       [=](auto& r) { EXPECT_EQ(r.ReadPointer(), pointer); }},
      {"Pointer null", [](auto& w) { w.Write(static_cast<const void*>(nullptr), false); },
       Bytes({0xC9, 0, 0, 0, 0, 0, 0, 0, 0}), [](auto& r) { EXPECT_EQ(r.ReadPointer(), nullptr); }},
      {"Unsigned pointer has the same payload", [=](auto& w) { w.Write(pointer, true); },
       Bytes({0xD0, 0xAB, 0x78, 0x56, 0x34, 0x12, 0x7F, 0, 0}), nullptr},
      {"Char", [](auto& w) { w.Write(u'\u20AC'); }, Bytes({0xCB, 0xAC, 0x20}),
       [](auto& r) { EXPECT_EQ(r.ReadChar(), u'\u20AC'); }},
      {"Boolean true", [](auto& w) { w.Write(true); }, Bytes({0xCC, 1}),
       [](auto& r) { EXPECT_TRUE(r.ReadBoolean()); }},
      {"Boolean false", [](auto& w) { w.Write(false); }, Bytes({0xCC, 0}),
       [](auto& r) { EXPECT_FALSE(r.ReadBoolean()); }},
      {"End", [](auto& w) { w.WriteEnd(); }, Bytes({0}), [](auto& r) { r.ReadEnd(); }},
      {"Data type alone", [](auto& w) { w.WriteDataType(dtNull); }, Bytes({0xCF}),
       [](auto& r) { r.CheckType(dtNull); }},
      {"Empty list", [](auto& w) { w.WriteObjectList(nullptr); }, Bytes({0xCD, 0}),
       [](auto& r) {
         // CheckType consumes the tag it checks. An empty list is the list tag followed directly
         // by the end tag, and a null list writer produces the same two bytes.
         r.CheckType(dtList);
         r.CheckType(dtEnd);
       }},
      {"List of one Int32",
       [](auto& w) {
         // The items are collected in a writer of their own; WriteObjectList then puts the list
         // tag before its bytes and the end tag after them.
         TDVStreamWriter list;
         list.Write(std::int32_t{1});
         w.WriteObjectList(&list);
       },
       Bytes({0xCD, 4, 1, 0, 0, 0, 0}),
       [](auto& r) {
         r.CheckType(dtList);
         // ReadInt32 checks the item's tag itself, so there must be no CheckType for it
         // beforehand.
         EXPECT_EQ(r.ReadInt32(), 1);
         r.CheckType(dtEnd);
       }},
  };
  for (const TItemCase& row : rows) {
    // Compared as hex so that a failure prints the differing bytes and not unprintable characters.
    EXPECT_EQ(Hex(Written(row.Write)), Hex(row.Bytes)) << row.Name;
    if (row.Read) {
      // Reads the row's own bytes in place, so the row has to outlive the stream.
      TDVAssignableMemoryStream stream(row.Bytes.data(), static_cast<std::int32_t>(row.Bytes.size()));
      // false leaves the stream with this scope; it is a local object that the reader must not
      // delete.
      TDVStreamReader reader(&stream, false);
      row.Read(reader);
      // Proves that the reader took the whole item. A byte left over would be mistaken for the tag
      // of the next item.
      EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(row.Bytes.size())) << row.Name << ": bytes left";
    }
  }
}

// Which single arguments make an item: a pointer alone must not turn into a Boolean item.
template <class T> constexpr bool kWritesAlone = requires(TDVStreamWriter& aWriter, T aValue) {
  aWriter.Write(aValue);
};
// C++ converts any object pointer to bool implicitly, so an unguarded Write(pointer) would compile
// and send a Boolean. Pointers need the two-argument form, whose flag chooses between the tags
// 0xC9 and 0xD0.
static_assert(!kWritesAlone<const void*>);
static_assert(!kWritesAlone<int*>);
static_assert(!kWritesAlone<char16_t*>);
// A narrow char is refused; the Char item holds a 16-bit character and takes only char16_t.
static_assert(!kWritesAlone<char>);
static_assert(kWritesAlone<char16_t>);
// Text is the exception among the pointers: a const char pointer is written as a String item.
static_assert(kWritesAlone<const char*>);
static_assert(kWritesAlone<bool>);
static_assert(kWritesAlone<std::nullptr_t>);

TEST_F(StreamsTest, ReaderTakesAnyNonZeroBooleanAsTrueAndTheWholePointerPayload) {
  // The Boolean payload is 2, neither of the values the writer produces. The pointer payload 01 00
  // 00 00 10 00 00 00 reads, low byte first, as 0x0000001000000001; a reader that took only four
  // bytes would return 1.
  const std::string bytes = Bytes({0xCC, 2, 0xC9, 1, 0, 0, 0, 0x10, 0, 0, 0});
  TDVAssignableMemoryStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TDVStreamReader reader(&stream, false);
  EXPECT_TRUE(reader.ReadBoolean());
  // A 64-bit build keeps all eight bytes: the high half is part of the address.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reader.ReadPointer()), std::uintptr_t{0x0000001000000001});
}

// Copying a list only borrows its writer: the same one can be written again, and its position ends
// up behind the last byte, where further items would be appended.
TEST_F(StreamsTest, ListCopyLeavesTheListWriterAtItsEndAndAlive) {
  TDVStreamWriter list;
  list.Write(std::int32_t{7});
  list.Write(std::string("x"));
  TDVStreamWriter writer;
  writer.WriteObjectList(&list);
  writer.WriteObjectList(&list); // copied again from its first byte
  EXPECT_EQ(list.Stream()->Position(), list.Stream()->Size());
  // The two items as eleven bytes: five for Int32 7 and six for the string "x".
  const std::string one = Bytes({4, 7, 0, 0, 0, 0xC8, 1, 0, 0, 0, 'x'});
  // Both copies must be complete. In the middle, 0 ends the first list and 0xCD opens the second.
  EXPECT_EQ(Hex(Written([&](auto& w) {
              w.WriteObjectList(&list);
              w.WriteObjectList(&list);
            })),
            Hex(Bytes({0xCD}) + one + Bytes({0, 0xCD}) + one + Bytes({0})));
}

TEST_F(StreamsTest, WriterOverAGivenStreamAppendsAtItsPositionAndOwnsItOnlyWhenTold) {
  rtl::TMemoryStream stream;
  // Leaves the position at 2, which is where the writer has to continue; it must not go back to
  // the start and overwrite "ab".
  stream.WriteBuffer("ab", 2);
  {
    TDVStreamWriter writer(&stream, false);
    writer.Write(std::uint8_t{5});
  }
  // The stream is still readable after the writer's scope has ended, which shows that the writer
  // with false did not free it. The UInt8 item added its tag 1 and the value 5.
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), 4), std::string("ab\x01\x05", 4));
  // An owning writer frees its stream; ASan sees a leak or a double free if it does not or twice.
  TDVStreamWriter owner(new rtl::TMemoryStream(), true);
  owner.Write(true);
}

// A memory stream positioned before its start takes nothing: the plain writes of tags and counts
// pass, the text bytes raise, and no byte outside the stream's memory is touched.
TEST_F(StreamsTest, WriterOverAMemoryStreamBeforeItsStart) {
  const struct {
    const char* Name;
    std::function<void(TDVStreamWriter&)> Write;
    bool Raises;
  } rows[] = {
      {"integer", [](auto& w) { w.Write(std::int32_t{7}); }, false},
      {"pointer", [](auto& w) { w.Write(static_cast<const void*>(&w), false); }, false},
      {"string", [](auto& w) { w.Write(std::string("abc")); }, true},
      {"number", [](auto& w) { w.Write(0.5); }, true},
  };
  // Every row gets a new stream, since the position and content left by one row would influence
  // the next.
  for (const auto& row : rows) {
    rtl::TMemoryStream stream;
    stream.WriteBuffer("abcdefgh", 8);
    // Four bytes before the start. The stream accepts this position, and a write there must not
    // reach memory in front of the buffer.
    stream.SetPosition(-4);
    TDVStreamWriter writer(&stream, false);
    // A number is sent as text, so 0.5 raises like a string does, whereas an integer or pointer
    // passes without storing anything.
    if (row.Raises) {
      EXPECT_THROW(row.Write(writer), rtl::EWriteError) << row.Name;
    } else {
      EXPECT_NO_THROW(row.Write(writer)) << row.Name;
    }
    // Content and size both have to be unchanged: even the writes that raise nothing may not
    // overwrite or extend the eight letters.
    EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())),
              "abcdefgh")
        << row.Name;
  }
}

// A stream that takes at most a fixed number of bytes, then no more.
class TFullStream : public rtl::TStream {
public:
  // aRoom is the total for all writes together, not a limit for each call.
  explicit TFullStream(std::int32_t aRoom) : mRoom(aRoom) {}
  std::int32_t Read(void*, std::int32_t) override { return 0; }
  // Reports how many bytes were taken, possibly fewer than requested and 0 once the room is used
  // up. It never raises by itself, so an exception in the test below comes from the writer's side.
  std::int32_t Write(const void* aBuffer, std::int32_t aCount) override {
    const std::int32_t taken = std::min(aCount, mRoom);
    mData.append(static_cast<const char*>(aBuffer), static_cast<std::size_t>(taken));
    mRoom -= taken;
    return taken;
  }
  // Ignores its arguments and gives the number of bytes taken so far, which is also the position,
  // because data is only ever appended.
  std::int64_t Seek(std::int64_t, rtl::TSeekOrigin) override {
    return static_cast<std::int64_t>(mData.size());
  }
  std::string mData;

private:
  std::int32_t mRoom;
};

TEST_F(StreamsTest, ShortWritesRaiseOnlyForTextBytes) {
  const struct {
    const char* Name;
    // Room has to cover the tag and the length too. "abc" needs 1 + 4 + 3 = 8 bytes: with 8 it
    // fits, with 6 only one letter is taken and the write raises. An empty string has no text
    // bytes, so its cut length passes unnoticed, as does a nine-byte pointer item in four bytes.
    std::int32_t Room;
    std::function<void(TDVStreamWriter&)> Write;
    bool Raises;
  } rows[] = {
      {"integer item cut short: plain write, no error", 2, [](auto& w) { w.Write(std::int32_t{1}); }, false},
      {"empty string's count cut short: plain write, no error", 3, [](auto& w) { w.Write(std::string()); },
       false},
      {"pointer cut short: plain write, no error", 4,
       [](auto& w) { w.Write(static_cast<const void*>(&w), false); }, false},
      {"string bytes cut short", 6, [](auto& w) { w.Write(std::string("abc")); }, true},
      {"number text cut short", 6, [](auto& w) { w.Write(0.5); }, true},
      {"string fits", 8, [](auto& w) { w.Write(std::string("abc")); }, false},
  };
  for (const auto& row : rows) {
    TFullStream stream(row.Room);
    TDVStreamWriter writer(&stream, false);
    if (row.Raises) {
      EXPECT_THROW(row.Write(writer), rtl::EWriteError) << row.Name;
    } else {
      EXPECT_NO_THROW(row.Write(writer)) << row.Name;
    }
  }
}

// One bad input: the bytes, the read, the exact exception type, its message and the position after.
struct TBadCase {
  const char* Name;
  std::string Bytes;
  std::function<void(TDVStreamReader&)> Read;
  // Has to equal the dynamic type of the caught exception; a base class is not enough, which keeps
  // EReadError apart from a plain rtl::Exception.
  const std::type_info& Type;
  const char* Message;
  // Where the next read would begin, since a failed read does not go back to the start of its
  // item.
  std::int64_t PositionAfter;
};

// The position shows how far each read came. A wrong tag has been consumed, giving 1. A short
// payload or length leaves the position right after the tag, even if some of its bytes exist. Text
// that is no number has been read completely before its conversion fails: 1 + 4 + 3 = 8. Messages
// give tags in decimal, so 0xCF appears as 207; only ReadString treats that tag as a null string
// with its own exception.
TEST_F(StreamsTest, BadInputsRaiseTheirErrorAndConsumeWhatTheyRead) {
  const TBadCase rows[] = {
      {"Int32 at null", Bytes({0xCF}), [](auto& r) { r.ReadInt32(); }, typeid(rtl::Exception),
       "DataType mismatch. Expected: 4 Found: 207", 1},
      {"String at null", Bytes({0xCF}), [](auto& r) { r.ReadString(); }, typeid(EDVNullString),
       "String value is null.", 1},
      {"Pointer at unsigned pointer", Bytes({0xD0, 0, 0, 0, 0, 0, 0, 0, 0}), [](auto& r) { r.ReadPointer(); },
       typeid(rtl::Exception), "DataType mismatch. Expected: 201 Found: 208", 1},
      {"Double at Single", Bytes({100, 1, 0, 0, 0, '1'}), [](auto& r) { r.ReadDouble(); },
       typeid(rtl::Exception), "DataType mismatch. Expected: 101 Found: 100", 1},
      {"End at string", Bytes({0xC8, 0, 0, 0, 0}), [](auto& r) { r.ReadEnd(); }, typeid(rtl::Exception),
       "DataType mismatch. Expected: 0 Found: 200", 1},
      {"list check at end", Bytes({0}), [](auto& r) { r.CheckType(dtList); }, typeid(rtl::Exception),
       "DataType mismatch. Expected: 205 Found: 0", 1},
      {"empty stream", Bytes({}), [](auto& r) { r.ReadInt32(); }, typeid(rtl::EReadError),
       "Stream read error", 0},
      {"Int32 payload short", Bytes({4, 1, 2}), [](auto& r) { r.ReadInt32(); }, typeid(rtl::EReadError),
       "Stream read error", 1},
      {"Int64 payload short", Bytes({6, 1, 2, 3, 4, 5, 6, 7}), [](auto& r) { r.ReadInt64(); },
       typeid(rtl::EReadError), "Stream read error", 1},
      {"Int16 payload missing", Bytes({2}), [](auto& r) { r.ReadInt16(); }, typeid(rtl::EReadError),
       "Stream read error", 1},
      {"Char payload short", Bytes({0xCB, 1}), [](auto& r) { r.ReadChar(); }, typeid(rtl::EReadError),
       "Stream read error", 1},
      {"Boolean payload missing", Bytes({0xCC}), [](auto& r) { r.ReadBoolean(); }, typeid(rtl::EReadError),
       "Stream read error", 1},
      {"Pointer payload short", Bytes({0xC9, 1, 2, 3, 4}), [](auto& r) { r.ReadPointer(); },
       typeid(rtl::EReadError), "Stream read error", 1},
      {"string count short", Bytes({0xC8, 3, 0}), [](auto& r) { r.ReadString(); }, typeid(rtl::EReadError),
       "Stream read error", 1},
      {"Double text not a number", Bytes({101, 3, 0, 0, 0, 'a', 'b', 'c'}), [](auto& r) { r.ReadDouble(); },
       typeid(rtl::EConvertError), "'abc' is not a valid floating point value", 8},
      {"Double text under a comma", Bytes({101, 3, 0, 0, 0, '0', ',', '5'}), [](auto& r) { r.ReadDouble(); },
       typeid(rtl::EConvertError), "'0,5' is not a valid floating point value", 8},
      {"Decimal text empty", Bytes({102, 0, 0, 0, 0}), [](auto& r) { r.ReadDecimal(); },
       typeid(rtl::EConvertError), "'' is not a valid floating point value", 5},
      {"AtEnd at the stream's end", Bytes({}), [](auto& r) { r.AtEnd(); }, typeid(rtl::EReadError),
       "Stream read error", 0},
  };
  for (const TBadCase& row : rows) {
    TDVAssignableMemoryStream stream(row.Bytes.data(), static_cast<std::int32_t>(row.Bytes.size()));
    TDVStreamReader reader(&stream, false);
    try {
      row.Read(reader);
      // Records the failure without leaving the function, so the remaining rows still run.
      ADD_FAILURE() << row.Name << ": no exception";
    } catch (const rtl::Exception& e) {
      // typeid looks through the reference to the real class, although the handler names only the
      // base.
      EXPECT_EQ(typeid(e), row.Type) << row.Name << ": " << typeid(e).name();
      EXPECT_EQ(e.Message(), row.Message) << row.Name;
    }
    EXPECT_EQ(stream.Position(), row.PositionAfter) << row.Name;
  }
}

// String text is treated more leniently than other payloads: a cut text returns the bytes that are
// there, while a cut length raises, as the bad inputs above show. A length of 0xFFFFFFFF must not
// be taken as -1 and give an empty string; the one byte present is returned.
TEST_F(StreamsTest, RawStringShorterThanItsCountGivesWhatIsThere) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Text;
  } rows[] = {
      {"count 10, four bytes", Bytes({0xC8, 10, 0, 0, 0, 'a', 'b', 'c', 'd'}), "abcd"},
      {"count 3, nothing", Bytes({0xC8, 3, 0, 0, 0}), ""},
      {"count beyond the signed range", Bytes({0xC8, 0xFF, 0xFF, 0xFF, 0xFF, 'z'}), "z"},
  };
  for (const auto& row : rows) {
    TDVAssignableMemoryStream stream(row.Bytes.data(), static_cast<std::int32_t>(row.Bytes.size()));
    TDVStreamReader reader(&stream, false);
    EXPECT_EQ(reader.ReadString(), row.Text) << row.Name;
  }
}

// AtEnd asks whether the next tag is the end tag, not whether the stream is exhausted. Like
// PeekByte it leaves the position alone, so the following read still finds its tag.
TEST_F(StreamsTest, AtEndAndPeekConsumeNothing) {
  const std::string bytes = Bytes({0, 4, 1, 0, 0, 0});
  TDVAssignableMemoryStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TDVStreamReader reader(&stream, false);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(stream.Position(), 0);
  // AtEnd did not take the end tag, so it has to be read before the item behind it can be reached.
  reader.ReadEnd();
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.PeekByte(), dtInt32);
  EXPECT_EQ(reader.ReadInt32(), 1);
  // With no byte left there is no tag to look at, so AtEnd raises instead of returning true. A
  // loop that waits for it therefore depends on the data carrying its end tag.
  EXPECT_THROW(reader.AtEnd(), rtl::EReadError);
  EXPECT_EQ(stream.Position(), 6);
}

// Both directions follow the current global separator, so the text is only understood by a side
// that uses the same one.
TEST_F(StreamsTest, FloatsUnderACommaSeparator) {
  // Not restored here; SetUp does that before the next test of this fixture.
  rtl::FormatSettings().DecimalSeparator = ',';
  const std::string comma = Bytes({101, 3, 0, 0, 0, '0', ',', '5'});
  EXPECT_EQ(Hex(Written([](auto& w) { w.Write(0.5); })), Hex(comma));
  TDVAssignableMemoryStream stream(comma.data(), static_cast<std::int32_t>(comma.size()));
  TDVStreamReader reader(&stream, false);
  EXPECT_EQ(reader.ReadDouble(), 0.5);

  const std::string point = Bytes({101, 3, 0, 0, 0, '0', '.', '5'});
  TDVAssignableMemoryStream pointStream(point.data(), static_cast<std::int32_t>(point.size()));
  TDVStreamReader pointReader(&pointStream, false);
  // The reader does not accept the point as an alternative: "0.5" is an error as long as the comma
  // is set.
  EXPECT_THROW(pointReader.ReadDouble(), rtl::EConvertError);
}

// The text is a trace above the exact value of the largest Single. It must round to that value and
// not be refused or turned into infinity.
TEST_F(StreamsTest, SingleNarrowsToTheNearestSingle) {
  const std::string text = "3.4028234663852886E38"; // FLT_MAX written with more digits
  // The text has 21 characters, so the length fits into the first of its four bytes.
  std::string bytes = Bytes({100, static_cast<int>(text.size()), 0, 0, 0}) + text;
  TDVAssignableMemoryStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TDVStreamReader reader(&stream, false);
  EXPECT_EQ(reader.ReadSingle(), 3.4028234663852886e38f);
}

// Text from the .NET side is read as the nearest value however long it is.
TEST_F(StreamsTest, FloatTextOfAnyLengthReadsAsTheNearestValue) {
  // Builds an item around a text of any tag. The length is split into two bytes, which is enough
  // for 65535 characters; the upper two stay 0.
  const auto item = [](int aTag, const std::string& aText) {
    return Bytes({aTag, static_cast<int>(aText.size() & 0xFF), static_cast<int>(aText.size() >> 8), 0, 0}) +
           aText;
  };
  // Fifty zeros and a 1 after the point make 1E-51, and E5 raises that to 1E-46. The smallest
  // Single above zero is about 1.4E-45, so the nearest Single is 0, while a Double still holds the
  // value.
  const std::string tiny = "0." + std::string(50, '0') + "1E5"; // 1E-46, below the Single range
  // 108 leading zeros make the text 115 characters long without changing its value, which lies
  // below the normal range of 80-bit extended numbers.
  const std::string subnormal = std::string(108, '0') + "1E-4950";
  // The three items lie directly behind one another, so each read also depends on the one before
  // having consumed its exact length.
  const std::string bytes = item(100, tiny) + item(101, tiny) + item(102, subnormal);
  TDVAssignableMemoryStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TDVStreamReader reader(&stream, false);
  EXPECT_EQ(reader.ReadSingle(), 0.0f);
  EXPECT_EQ(reader.ReadDouble(), 1e-46);
  EXPECT_EQ(reader.ReadDecimal(), 1e-4950L);
}

// Two owners are kept apart here: the reader deletes the stream object, and the memory stays with
// whoever allocated it.
TEST_F(StreamsTest, AssignableStreamReadsTheForeignBufferInPlaceAndNeverFreesIt) {
  // An Int32 item: the tag 4 and the value 9, low byte first.
  auto* buffer = new char[5]{4, 9, 0, 0, 0};
  {
    auto* stream = new TDVAssignableMemoryStream(buffer, 5);
    // The same address, not merely equal content, so the stream works on the caller's memory
    // without a copy. That memory must stay alive as long as the stream is read.
    EXPECT_EQ(stream->Memory(), buffer);
    EXPECT_EQ(stream->Size(), 5);
    TDVStreamReader reader(stream, true); // frees the stream object, not the memory
    EXPECT_EQ(reader.ReadInt32(), 9);
  }
  EXPECT_EQ(buffer[1], 9); // still alive: ASan would report a use after free otherwise
  // The test allocated the buffer and has to free it, since neither the reader nor the stream did.
  delete[] buffer;
}

} // namespace
