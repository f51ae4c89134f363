// Objects on the wire: Write(object) and ReadObject for every tag, with and without a class, and
// the declared-class rule for results.
#include <algorithm>
#include <functional>
#include <typeinfo>
#include <vector>

#include <gmock/gmock.h>

#include "NET.mscorlib.h"
#include "ObjectTestSupport.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Exception.h"

namespace objects_test {
namespace {

using NET::mscorlib::TDVObject;

// One box: how it is made, its bare value on the wire, and how to tell that a read-back box holds
// the same value.
struct TBoxCase {
  const char* Name;
  std::function<TBox*()> Make;
  std::string Bytes;
  std::function<bool(const TDVBaseObject*)> Holds;
};

template <class TBoxType>
TBoxCase Case(const char* aName, typename std::decay_t<decltype(std::declval<TBoxType>().Value())> aValue,
              const std::string& aHex) {
  return {aName, [aValue] { return new TBoxType(aValue); }, Hex(aHex),
          [aValue](const TDVBaseObject* aObject) {
            const auto* box = dynamic_cast<const TBoxType*>(aObject);
            return box != nullptr && typeid(*box) == typeid(TBoxType) && box->Value() == aValue;
          }};
}

// Number text without a decimal separator, so the rows hold whatever the locale.
const std::vector<TBoxCase>& BoxCases() {
  static const std::vector<TBoxCase> cases = {
      Case<TBoxInt16>("Int16", -2, "02 FE FF"),
      Case<TBoxUInt16>("UInt16", 0xABCD, "03 CD AB"),
      Case<TBoxInt32>("Int32", 5, "04 05 00 00 00"),
      Case<TBoxUInt32>("UInt32", 0xFFFFFFFEu, "05 FE FF FF FF"),
      Case<TBoxInt64>("Int64", -3, "06 FD FF FF FF FF FF FF FF"),
      Case<TBoxUInt64>("UInt64", 0x0102030405060708ull, "07 08 07 06 05 04 03 02 01"),
      Case<TBoxByte>("Byte", 0xFE, "01 FE"),
      Case<TBoxChar>("Char", u'\u00E9', "CB E9 00"),
      Case<TBoxBoolean>("Boolean", true, "CC 01"),
      Case<TBoxBoolean>("BooleanFalse", false, "CC 00"),
      Case<TBoxSingle>("Single", 2.0f, "64 01 00 00 00 32"),
      Case<TBoxDouble>("Double", -3.0, "65 02 00 00 00 2D 33"),
      Case<TBoxDecimal>("Decimal", 7.0L, "66 01 00 00 00 37"),
      Case<TBoxString>("String", "hi", "C8 02 00 00 00 68 69"),
      Case<TBoxString>("EmptyString", "", "C8 00 00 00 00"),
  };
  return cases;
}

class TObjectStreamTest : public TBridgeTest {};

TEST_F(TObjectStreamTest, EachBoxIsWrittenAsItsBareValueAndReadBackIntoANewBox) {
  for (const TBoxCase& row : BoxCases()) {
    SCOPED_TRACE(row.Name);
    TBox* box = row.Make();
    TDVStreamWriter writer;
    writer.Write(box);
    EXPECT_EQ(ToHex(WrittenBytes(writer)), ToHex(row.Bytes));
    box->Free();

    TBytesReader reader(row.Bytes + Hex("00"));
    TDVBaseObject* read = reader->ReadObject();
    EXPECT_TRUE(row.Holds(read));
    EXPECT_TRUE(reader->AtEnd()) << "the whole item is taken";
    if (read != nullptr) {
      read->Free();
    }

    TBytesReader withClass(row.Bytes);
    try {
      withClass->ReadObject(ClassOf<TSampleProxy>());
      ADD_FAILURE() << "a proxy class took a primitive";
    } catch (const EDVException& e) {
      EXPECT_STREQ(e.what(), "Type is not object.");
    }
    EXPECT_EQ(withClass.Position(), 0) << "the tag stays";
  }
  EXPECT_TRUE(Operations().empty()) << "boxes never send anything";
}

TEST_F(TObjectStreamTest, NoObjectIsTheNullItemAndAnyOtherObjectItsWholeAddress) {
  TPlainProxy* proxy = new TPlainProxy(ByRef);
  TDVStreamWriter writer;
  writer.Write(nullptr);
  writer.Write(static_cast<const TDVBaseObject*>(nullptr));
  writer.Write(proxy);
  writer.Write(proxy);
  EXPECT_EQ(ToHex(WrittenBytes(writer)), ToHex(Hex("CF CF") + Ref(proxy) + Ref(proxy)));

  TBytesReader reader(WrittenBytes(writer));
  EXPECT_EQ(reader->ReadObject(), nullptr);
  EXPECT_EQ(reader->ReadObject(ClassOf<TSampleProxy>()), nullptr);
  EXPECT_EQ(reader->ReadObject(ClassOf<TSampleProxy>()), proxy)
      << "a reference is the object, whatever its class";
  EXPECT_EQ(reader->ReadObject(), proxy) << "without a class too";
  EXPECT_TRUE(Operations().empty());
  proxy->Free();
}

struct TUnknownBox : TBox {};

TEST_F(TObjectStreamTest, ABoxOfNoKnownKindRaisesAndWritesNothing) {
  TBox* boxes[] = {new TBox, new TUnknownBox};
  for (TBox* box : boxes) {
    TDVStreamWriter writer;
    writer.Write(std::int32_t{1});
    try {
      writer.Write(box);
      ADD_FAILURE() << "no error";
    } catch (const EDVException& e) {
      EXPECT_EQ(typeid(e), typeid(EDVException));
      EXPECT_STREQ(e.what(), "Unknown type in unboxing.");
    }
    EXPECT_EQ(ToHex(WrittenBytes(writer)), "04 01 00 00 00");
    box->Free();
  }
}

// Tags that no box takes: the error names the failure and the tag stays the next byte.
TEST_F(TObjectStreamTest, TagsWithoutABoxRaiseAndStayInTheStream) {
  struct TRow {
    const char* Name;
    std::string Bytes;
  };
  const TRow rows[] = {
      {"End", Hex("00")},
      {"Int8", Hex("08 7F")},
      {"Pointer", Hex("C9 01 00 00 00 00 00 00 00")},
      {"List", Hex("CD 00")},
      {"UnsignedPointer", Hex("D0 01 00 00 00 00 00 00 00")},
      {"OutsideTheTagSet", Hex("63 01")},
      {"Highest", Hex("FF")},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TBytesReader reader(row.Bytes);
    try {
      reader->ReadObject();
      ADD_FAILURE() << "no error";
    } catch (const EDVException& e) {
      EXPECT_STREQ(e.what(), "Unknown type found during unboxing.");
    }
    EXPECT_EQ(reader.Position(), 0);
    EXPECT_EQ(reader->PeekByte(), static_cast<std::uint8_t>(row.Bytes[0]));
  }
}

TEST_F(TObjectStreamTest, ADescendantClassTakesNoOtherTagEither) {
  const std::string items[] = {Hex("08 7F"),
                               Hex("00"),
                               Hex("CD 00"),
                               Hex("C9 01 00 00 00 00 00 00 00"),
                               Hex("D0 01 00 00 00 00 00 00 00"),
                               Hex("63 01"),
                               Hex("FF")};
  for (const std::string& bytes : items) {
    SCOPED_TRACE(ToHex(bytes));
    TBytesReader reader(bytes);
    try {
      reader->ReadObject(ClassOf<TSampleProxy>());
      ADD_FAILURE() << "no error";
    } catch (const EDVException& e) {
      EXPECT_STREQ(e.what(), "Type is not object.");
    }
    EXPECT_EQ(reader.Position(), 0);
  }
}

TEST_F(TObjectStreamTest, ABrokenPrimitiveRaisesTheReadErrorsOfItsTypedRead) {
  TBytesReader truncated(Hex("04 05 00"));
  EXPECT_THROW(truncated->ReadObject(), rtl::EReadError);
  TBytesReader badNumber(Hex("65 01 00 00 00 78"));
  EXPECT_THROW(badNumber->ReadObject(), rtl::EConvertError);
  TBytesReader nullString(Hex("C8"));
  EXPECT_THROW(nullString->ReadObject(), rtl::EReadError);
}

TEST_F(TObjectStreamTest, TheNullItemIsTakenSoTheNextItemFollows) {
  TBytesReader reader(Hex("CF 04 09 00 00 00 00"));
  EXPECT_EQ(reader->ReadObject(), nullptr);
  EXPECT_EQ(reader->ReadInt32(), 9);
  EXPECT_TRUE(reader->AtEnd());
}

// A .NET-born object: one link request (the id, then the new proxy's address, both dtUInt64) while
// the answer being read is still open; freeing the proxy later releases the same address.
TEST_F(TObjectStreamTest, ANetObjectGetsALinkedProxyWhileTheAnswerIsOpen) {
  const std::uint64_t id = 0x8877665544332211ull;
  QueueBytes("MethodCall", Hex("CD") + middle_double::NetObjectItem(id) + Hex("00"));
  TCallRight* call = TRight::MethodCall(nullptr, "Some.Type", "Make", 0, nullptr);
  TDVBaseObject* object = call->Results()->ReadObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(typeid(*object), typeid(TDVBaseObject)) << "no class: the root";
  EXPECT_TRUE(object->CtorDone());
  EXPECT_EQ(Operations(), (std::vector<std::string>{"MethodCall", "LinkDelphiObject"}));
  const std::vector<std::int32_t> closed = middle_double::ClosedTx();
  EXPECT_EQ(std::count(closed.begin(), closed.end(), middle_double::Requests().front().TxID), 0)
      << "the first answer is still open during the link";
  EXPECT_EQ(ToHex(ItemsOf("LinkDelphiObject")), ToHex(UInt64(id) + Address(object)));
  call->Free();

  const std::string release = Ref(object);
  object->Free();
  EXPECT_EQ(ToHex(ItemsOf("ObjectDestroy")), ToHex(release));
}

TEST_F(TObjectStreamTest, ANetObjectForAClassIsMadeAsThatClass) {
  TBytesReader reader(Hex("CE 01 00 00 00 00 00 00 00"));
  TDVBaseObject* object = reader->ReadObject(ClassOf<TSampleProxy>());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(typeid(*object), typeid(TSampleProxy));
  EXPECT_EQ(Operations(), std::vector<std::string>{"LinkDelphiObject"})
      << "no ObjectCreate for a linked proxy";
  object->Free();
}

TEST_F(TObjectStreamTest, AFailedLinkLeavesNoProxyAndReleasesNothing) {
  QueueError("LinkDelphiObject", "no such object");
  TBytesReader linkFails(Hex("CE 01 00 00 00 00 00 00 00"));
  EXPECT_THROW(linkFails->ReadObject(), EDVRightException);

  TBytesReader truncatedId(Hex("CE 01 00 00"));
  EXPECT_THROW(truncatedId->ReadObject(), rtl::EReadError);

  EXPECT_EQ(Operations(), std::vector<std::string>{"LinkDelphiObject"}) << "no ObjectDestroy, no second link";
  // TearDown: no native proxy was left behind.
}

// The link was made and only closing its answer failed: the .NET side holds the proxy's address, so
// the proxy is released as usual before it goes, and no address of a freed proxy stays mapped there.
TEST_F(TObjectStreamTest, ALinkWhoseAnswerFailsToCloseIsReleasedAgain) {
  QueueBytes("LinkDelphiObject", Hex("00"));
  middle_double::SetResult(middle_double::TEntry::CloseTx, -5);
  TBytesReader reader(Hex("CE 04 00 00 00 00 00 00 00"));
  try {
    reader->ReadObject();
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown Error in Middle API call.") << "the closing error reaches the caller";
  }
  ASSERT_EQ(Operations(), (std::vector<std::string>{"LinkDelphiObject", "ObjectDestroy"}));
  const middle_double::TRequest link = middle_double::Requests()[0];
  const middle_double::TRequest release = middle_double::Requests()[1];
  EXPECT_EQ(ToHex(release.Bytes.substr(Str("ObjectDestroy").size(), 9)),
            ToHex(Hex("CA") + link.Bytes.substr(link.Bytes.size() - 9, 8)))
      << "the address that was linked is released";
  middle_double::SetResult(middle_double::TEntry::CloseTx, 0);
  // TearDown: no native proxy was left behind.
}

// Results of a declared class: a new proxy is made as that class; a box or an existing object is
// handed out only when it is one, and otherwise the item stays and nothing is lost.
TEST_F(TObjectStreamTest, AResultIsAlwaysAnInstanceOfItsDeclaredClass) {
  TSampleProxy* sample = new TSampleProxy(ByRef);
  TPlainProxy* plain = new TPlainProxy(ByRef);
  struct TRow {
    const char* Name;
    TDVObjectClass Declared;
    std::string Bytes;
    const TDVBaseObject* Existing; // the object expected back, or nullptr
    bool Fits;
  };
  const TRow rows[] = {
      {"null", ClassOf<TSampleProxy>(), middle_double::NullItem(), nullptr, true},
      {"reference of the class", ClassOf<TSampleProxy>(), middle_double::ObjectRefItem(sample), sample, true},
      {"reference of another class", ClassOf<TSampleProxy>(), Ref(plain), nullptr, false},
      {"reference, declared root", ClassOf<TDVBaseObject>(), Ref(plain), plain, true},
      {"box, declared System.Object", ClassOf<TDVObject>(), Hex("04 05 00 00 00"), nullptr, true},
      {"box, declared root", nullptr, Hex("C8 00 00 00 00"), nullptr, true},
      {"box, declared a proxy class", ClassOf<TSampleProxy>(), Hex("04 05 00 00 00"), nullptr, false},
      {"unboxable tag", ClassOf<TDVObject>(), Hex("08 7F"), nullptr, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TBytesReader reader(row.Bytes);
    const std::int64_t live = TDVBaseObject::LiveInstances();
    if (!row.Fits) {
      EXPECT_THROW(ReadResultObject(*reader, row.Declared), EDVException);
      EXPECT_EQ(reader.Position(), 0) << "the item stays";
      EXPECT_EQ(TDVBaseObject::LiveInstances(), live) << "a new box is freed again";
      continue;
    }
    TDVBaseObject* result = ReadResultObject(*reader, row.Declared);
    if (row.Existing != nullptr || row.Bytes == Hex("CF")) {
      EXPECT_EQ(result, row.Existing);
    } else {
      ASSERT_NE(dynamic_cast<TBox*>(result), nullptr);
      result->Free();
    }
  }
  try {
    TBytesReader reader(Ref(plain));
    ReadResultAs<TSampleProxy>(*reader);
    ADD_FAILURE() << "no error";
  } catch (const EDVException& e) {
    EXPECT_STREQ(e.what(), "Object does not fit the declared class.");
  }
  TBytesReader netObject(Hex("CE 02 00 00 00 00 00 00 00"));
  TSampleProxy* made = ReadResultAs<TSampleProxy>(*netObject);
  EXPECT_EQ(typeid(*made), typeid(TSampleProxy));
  made->Free();
  sample->Free();
  plain->Free();
}

} // namespace
} // namespace objects_test
