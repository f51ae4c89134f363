// The member kinds on their worked examples, and the telling cases: what each kind frees on every
// path, how results fit their declared classes, static members through descendants, bulk copies, events.
#include <optional>
#include <type_traits>

#include "NetTestSupport.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.Exception.h"

namespace net_test {
namespace {

class TMemberKindsTest : public TBridgeTest {};

// A descendant with its own .NET name: static methods called through it send that name, while
// class-level property and field accessors always send the declaring class's.
class TLocalDate : public DateTime {
public:
  using DateTime::DateTime;
  static std::string DVFullTypeName() { return "Local.Date"; }
};

// A box of a kind that the object writer does not know.
class TOddBox : public TBox {};

// A proxy that writes itself as a box of no known type: an argument that cannot be written.
class TOddCalendar : public Unreferenced {
public:
  TOddCalendar() : Unreferenced(ByRef) {}
  const TBox* DVAsBox() const noexcept override { return &mBox; }

private:
  TOddBox mBox;
};

// A proxy goes only through Free(), which sends the release request before the instance goes: none
// can be a local variable or be deleted directly.
template <class... TProxy> constexpr bool NoneDestructible = (!std::is_destructible_v<TProxy> && ...);
static_assert(
    NoneDestructible<TDVObject, Unreferenced, BooleanArray, SByteArray, ByteArray, Int16Array, UInt16Array,
                     Int32Array, UInt32Array, Int64Array, UInt64Array, SingleArray, DoubleArray, DecimalArray,
                     CharArray, StringArray, TypeNET, StringBuilder, DateTime, DelphiIdeWithDvp, DelphiIDE>);

// A plain char names no .NET Char: it must not reach the Int32 overloads as a number.
template <class TChar>
concept AppendsAsItem = requires(StringBuilder* aBuilder, TChar aValue) {
  aBuilder->Append(aValue);
};
template <class TChar>
concept InsertsAsItem = requires(StringBuilder* aBuilder, TChar aValue) {
  aBuilder->Insert(0, aValue);
};
static_assert(!AppendsAsItem<char> && !InsertsAsItem<char>);
static_assert(AppendsAsItem<char16_t> && InsertsAsItem<char16_t>);

TEST_F(TMemberKindsTest, WorkedExamplesSendTheirBytes) {
  auto* proxy = new StringBuilder(ByRef);
  struct TCase {
    const char* Name;
    const char* Operation;
    std::function<void()> Run;
    std::function<std::string()> Items;
  };
  const BooleanArray* made = nullptr;
  const std::vector<TCase> cases = {
      {"BooleanArray.Create", "ObjectCreate",
       [&] {
         auto* array = new BooleanArray(3);
         made = array;
         array->Free();
       },
       [&] {
         return Address(made) + Str("System.Boolean[]") + Hex("04 EA D2 9B 56") + Hex("CD 04 03 00 00 00 00");
       }},
      {"DateTime.Parse", "MethodCall",
       [] {
         QueueMethodAnswer(Null());
         EXPECT_EQ(DateTime::Parse("2020-01-02"), nullptr);
       },
       [] {
         return Null() + Str("System.DateTime") + Str("Parse") + Hex("04 5D AA 27 74") +
                List(Str("2020-01-02"));
       }},
      {"StringBuilder.CharsWrite", "SetPropValue", [&] { proxy->CharsWrite(4, u'x'); },
       [&] { return Ref(proxy) + Str("") + Str("Chars") + Hex("CB 78 00") + Hex("CD 04 04 00 00 00 00"); }},
      {"StringBuilder.CapacityWrite", "SetPropValue", [&] { proxy->CapacityWrite(16); },
       [&] { return Ref(proxy) + Str("") + Str("Capacity") + Hex("04 10 00 00 00") + Hex("CD 00"); }},
      {"TypeNET.DelimiterWrite", "SetFieldValue", [] { TypeNET::DelimiterWrite(u'.'); },
       [] { return Null() + Str("System.Type") + Str("Delimiter") + Hex("CB 2E 00"); }},
      {"DateTime.MinValueWrite", "SetFieldValue", [&] { DateTime::MinValueWrite(nullptr); },
       [] { return Null() + Str("System.DateTime") + Str("MinValue") + Null(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    middle_double::Reset();
    c.Run();
    const std::string items = ItemsOf(c.Operation);
    EXPECT_EQ(ToHex(items), ToHex(c.Items()));
  }
  // Nil as the one parameter, and an ID above 2147483647 as its Int32 bits.
  middle_double::Reset();
  auto* target = new TDVObject(ByRef);
  QueueMethodAnswer(Hex("CC 01"));
  EXPECT_TRUE(target->Equals(nullptr));
  EXPECT_EQ(ToHex(ItemsOf("MethodCall")),
            ToHex(Ref(target) + Str("") + Str("Equals") + Int32(1923550299) + List(Hex("CF"))));
  middle_double::Reset();
  auto* generator = new DelphiIdeWithDvp(ByRef);
  generator->SetAutoGenerate(true);
  EXPECT_EQ(ToHex(ItemsOf("MethodCall")), ToHex(Ref(generator) + Str("") + Str("SetAutoGenerate") +
                                                Hex("04 8B 38 9B AE") + List(Hex("CC 01"))));
  generator->Free();
  target->Free();
  proxy->Free();
}

// The root's parameterless constructor, which classes without one of their own keep, asks for no
// .NET object; freeing the proxy still sends the release request for its address.
TEST_F(TMemberKindsTest, TheRootsConstructorSendsNothing) {
  const std::vector<std::pair<const char*, std::function<TDVBaseObject*()>>> makers = {
      {"DelphiIDE", [] { return new DelphiIDE; }},
      {"DelphiIdeWithDvp", [] { return new DelphiIdeWithDvp; }},
      {"DateTime", [] { return new DateTime; }},
      {"TypeNET", [] { return new TypeNET; }},
      {"BooleanArray", [] { return new BooleanArray; }},
  };
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    middle_double::Reset();
    TDVBaseObject* proxy = make();
    EXPECT_TRUE(Operations().empty());
    proxy->Free();
    EXPECT_EQ(Operations(), std::vector<std::string>{"ObjectDestroy"});
    EXPECT_EQ(ToHex(ItemsOf("ObjectDestroy")), ToHex(Ref(proxy)));
  }
}

TEST_F(TMemberKindsTest, StaticMembersNameTheirClass) {
  struct TCase {
    const char* Name;
    const char* Operation;
    std::string Answer;
    std::function<void()> Run;
    std::string TypeName;
  };
  const std::string nil = Hex("CD CF 00 00"), no = Hex("CD CC 00 00 00");
  const std::vector<TCase> cases = {
      {"Parse through a descendant", "MethodCall", nil,
       [] { EXPECT_EQ(TLocalDate::Parse<TLocalDate>("x"), nullptr); }, "Local.Date"},
      {"Parse through DateTime", "MethodCall", nil, [] { EXPECT_EQ(TLocalDate::Parse("x"), nullptr); },
       "System.DateTime"},
      {"Now through a descendant", "GetPropValue", Hex("CF 00"),
       [] { EXPECT_EQ(TLocalDate::NowRead(), nullptr); }, "System.DateTime"},
      {"MinValue through a descendant", "GetFieldValue", Hex("CF 00"),
       [] { EXPECT_EQ(TLocalDate::MinValueRead(), nullptr); }, "System.DateTime"},
      {"Equals through a box class", "MethodCall", no,
       [] { EXPECT_FALSE(TBoxInt32::Equals<TBoxInt32>(nullptr, nullptr)); }, "System.Object"},
      {"ReferenceEquals through Unreferenced", "MethodCall", no,
       [] { EXPECT_FALSE(Unreferenced::ReferenceEquals<Unreferenced>(nullptr, nullptr)); }, "System.Object"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    middle_double::Reset();
    QueueBytes(c.Operation, c.Answer);
    c.Run();
    const std::string prefix = Null() + Str(c.TypeName);
    EXPECT_EQ(ToHex(ItemsOf(c.Operation).substr(0, prefix.size())), ToHex(prefix));
  }
}

// The whole request of every call, in order: members that share one kind function (the same result
// and argument types), classes that share a .NET name, a static call through a descendant and a
// box as target, each called more than once and in turns, so that nothing one call wrote shows up
// in the next.
TEST_F(TMemberKindsTest, RepeatedCallsEachSendTheirOwnRequest) {
  auto* first = new TDVObject(ByRef);
  auto* second = new TDVObject(ByRef);
  auto* builder = new StringBuilder(ByRef);
  auto* box = new TBoxInt32(5);
  const std::string intAnswer = Hex("CD") + Int32(9) + Hex("00 00"), no = Hex("CD CC 00 00 00");
  const std::string nil = Hex("CD CF 00 00");
  struct TCase {
    const char* Name;
    const char* Operation;
    std::string Answer;
    std::function<void()> Run;
    std::string Items;
  };
  const auto method = [](const std::string& aTarget, const std::string& aClass, const std::string& aName,
                         std::uint32_t aID, const std::string& aArgs) {
    return aTarget + Str(aClass) + Str(aName) + Int32(static_cast<std::int32_t>(aID)) + List(aArgs);
  };
  const TCase getHash1 = {"GetHashCode of one object", "MethodCall", intAnswer,
                          [&] { EXPECT_EQ(first->GetHashCode(), 9); },
                          method(Ref(first), "", "GetHashCode", 0, "")};
  const TCase getHash2 = {"GetHashCode of another", "MethodCall", intAnswer,
                          [&] { EXPECT_EQ(second->GetHashCode(), 9); },
                          method(Ref(second), "", "GetHashCode", 0, "")};
  const TCase getHashBox = {"GetHashCode of a box", "MethodCall", intAnswer,
                            [&] { EXPECT_EQ(box->GetHashCode(), 9); },
                            method(Int32(5), "", "GetHashCode", 0, "")};
  const TCase length = {"Length", "GetPropValue", Int32(3) + Hex("00"),
                        [&] { EXPECT_EQ(builder->LengthRead(), 3); },
                        Ref(builder) + Str("") + Str("Length") + List("")};
  const TCase capacity = {"Capacity", "GetPropValue", Int32(4) + Hex("00"),
                          [&] { EXPECT_EQ(builder->CapacityRead(), 4); },
                          Ref(builder) + Str("") + Str("Capacity") + List("")};
  const TCase equals = {"Equals through System.Object", "MethodCall", no,
                        [&] { EXPECT_FALSE(TDVObject::Equals(first, second)); },
                        method(Null(), "System.Object", "Equals", 663116540, Ref(first) + Ref(second))};
  const TCase same = {"ReferenceEquals through System.Object", "MethodCall", no,
                      [&] { EXPECT_FALSE(TDVObject::ReferenceEquals(second, nullptr)); },
                      method(Null(), "System.Object", "ReferenceEquals", 663116540, Ref(second) + Null())};
  const TCase sameOther = {
      "ReferenceEquals through Unreferenced", "MethodCall", no,
      [&] { EXPECT_FALSE(Unreferenced::ReferenceEquals<Unreferenced>(first, first)); },
      method(Null(), "System.Object", "ReferenceEquals", 663116540, Ref(first) + Ref(first))};
  const TCase parseLocal = {"Parse through a descendant", "MethodCall", nil,
                            [] { EXPECT_EQ(TLocalDate::Parse<TLocalDate>("a"), nullptr); },
                            method(Null(), "Local.Date", "Parse", 1948756573, Str("a"))};
  const TCase parse = {"Parse through DateTime", "MethodCall", nil,
                       [] { EXPECT_EQ(TLocalDate::Parse("bc"), nullptr); },
                       method(Null(), "System.DateTime", "Parse", 1948756573, Str("bc"))};
  const TCase delimiter = {"Delimiter", "GetFieldValue", Hex("CB 2E 00"),
                           [] { EXPECT_EQ(TypeNET::DelimiterRead(), u'.'); },
                           Null() + Str("System.Type") + Str("Delimiter")};
  const std::vector<TCase> cases = {getHash1,   getHash2, getHashBox, getHash1,  length,    capacity,
                                    length,     equals,   same,       sameOther, equals,    same,
                                    parseLocal, parse,    parseLocal, parse,     delimiter, delimiter};
  for (const TCase& c : cases) {
    QueueBytes(c.Operation, c.Answer);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
  const std::vector<middle_double::TRequest> requests = middle_double::Requests();
  ASSERT_EQ(requests.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ToHex(requests[i].Bytes), ToHex(Str(cases[i].Operation) + cases[i].Items + Hex("00")))
        << i << ": " << cases[i].Name;
  }
  box->Free();
  builder->Free();
  second->Free();
  first->Free();
}

// A setter's box goes on every path; a method argument that is a box stays the caller's.
TEST_F(TMemberKindsTest, SettersConsumeTheirBoxesAndMethodsLeaveThemAlone) {
  auto* builder = new StringBuilder(ByRef);
  auto* array = new Int32Array(ByRef);
  const std::int64_t live = TDVBaseObject::LiveInstances();
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing request" : "answered request");
    const auto script = [&](const char* aOperation) {
      if (fails) {
        QueueError(aOperation);
      }
    };
    const auto expectOutcome = [&](const std::function<void()>& aRun) {
      if (fails) {
        EXPECT_THROW(aRun(), EDVRightException);
      } else {
        aRun();
      }
      EXPECT_EQ(TDVBaseObject::LiveInstances(), live) << "the box is gone";
      EXPECT_EQ(TCountedStream::Live, 0);
    };
    script("SetPropValue");
    expectOutcome([&] { builder->CharsWrite(1, u'a'); });
    script("SetFieldValue");
    expectOutcome([] { TypeNET::DelimiterWrite(u';'); });
    script("SetFieldValue");
    expectOutcome([] { TypeNET::MissingWrite(new TBoxInt32(3)); }); // a box handed to a field is consumed
  }

  middle_double::Reset();
  auto* box = new TBoxInt32(5);
  array->SetValue(box, 2);
  EXPECT_EQ(ToHex(ItemsOf("MethodCall")),
            ToHex(Ref(array) + Str("") + Str("SetValue") + Int32(1928026717) + List(Int32(5) + Int32(2))));
  EXPECT_EQ(box->Value(), 5) << "SetValue leaves the box to the caller";
  middle_double::Reset();
  QueueMethodAnswer(Hex("CC 01"));
  EXPECT_TRUE(builder->Equals(box));
  EXPECT_EQ(TDVBaseObject::LiveInstances(), live + 1);
  box->Free();

  // The caller keeps the object it hands to an object-typed field.
  middle_double::Reset();
  auto* date = new DateTime(ByRef);
  DateTime::MinValueWrite(date);
  EXPECT_EQ(ToHex(ItemsOf("SetFieldValue")),
            ToHex(Null() + Str("System.DateTime") + Str("MinValue") + Ref(date)));
  date->Free();
  builder->Free();
  array->Free();
}

TEST_F(TMemberKindsTest, FailuresLeaveNothingBehind) {
  auto* builder = new StringBuilder(ByRef);
  struct TCase {
    const char* Name;
    std::function<void()> Script;
    std::function<void()> Run;
    std::string Message; // empty: any exception of the expected kind
  };
  const std::vector<TCase> cases = {
      {"wrong result type", [] { QueueMethodAnswer(Int32(1)); },
       [&] { builder->Equals(static_cast<const TDVBaseObject*>(nullptr)); },
       "DataType mismatch. Expected: 204"},
      {"null string", [] { QueueMethodAnswer(Null()); }, [&] { builder->ToString(); },
       "String value is null."},
      {"no answer block", [] {}, [&] { builder->GetHashCode(); }, "No answer from the .NET side."},
      {"error answer", [] { QueueError("GetPropValue", "bad index"); }, [&] { builder->CharsRead(99); }, ""},
      {"unknown box", [] {},
       [&] {
         TOddBox odd;
         builder->Append(static_cast<const TDVBaseObject*>(&odd));
       },
       "Unknown type in unboxing."},
      {"constructor refused", [] { QueueError("ObjectCreate"); }, [] { new StringBuilder(std::string("x")); },
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    middle_double::Reset();
    c.Script();
    const std::int64_t live = TDVBaseObject::LiveInstances();
    try {
      c.Run();
      ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
    EXPECT_EQ(TDVBaseObject::LiveInstances(), live);
    EXPECT_EQ(middle_double::OpenAnswerCount(), 0);
    for (const std::string& operation : Operations()) {
      EXPECT_NE(operation, "ObjectDestroy") << "a proxy that was never made sends no release";
    }
  }
  middle_double::Reset();
  TOddBox odd;
  EXPECT_THROW(builder->Append(static_cast<const TDVBaseObject*>(&odd)), EDVException);
  EXPECT_TRUE(Operations().empty())
      << "a parameter that cannot be written stops the member before any request";
  const std::int64_t live = TDVBaseObject::LiveInstances();
  {
    TOddCalendar calendar;
    EXPECT_THROW(new DateTime(2027, 1, 1, &calendar), EDVException);
  }
  EXPECT_TRUE(Operations().empty()) << "nor a constructor";
  EXPECT_EQ(TDVBaseObject::LiveInstances(), live);
  builder->Free();
}

// What an object result is, by the item that answers it.
// A result of a fixed width is read straight from the answer; any answer that is not simply its item
// gives the reader's own error, and the answer is closed on every path.
TEST_F(TMemberKindsTest, FixedWidthResultsReadInPlaceOrFailAsTheReaderDoes) {
  auto* builder = new StringBuilder(ByRef);
  auto* array = new Int32Array(ByRef);
  struct TCase {
    const char* Name;
    const char* Operation;
    std::string Answer;
    std::function<std::string()> Run;
    std::string Expected; // the rendered value, or the start of the error message
  };
  const auto hash = [&] { return Render(builder->GetHashCode()); };
  const auto length = [&] { return Render(builder->LengthRead()); };
  const auto readOnly = [&] { return Render(array->IsReadOnlyRead()); };
  const auto longLength = [&] { return Render(array->LongLengthRead()); };
  const std::vector<TCase> cases = {
      {"method value", "MethodCall", Hex("CD") + Int32(-9) + Hex("00 00"), hash, "-9"},
      {"method value, answer cut after it", "MethodCall", Hex("CD") + Int32(5), hash, "5"},
      {"no list tag", "MethodCall", Int32(5), hash, "DataType mismatch. Expected: 205 Found: 4"},
      {"another lead tag", "MethodCall", Hex("CC") + Int32(5), hash,
       "DataType mismatch. Expected: 205 Found: 204"},
      {"another item", "MethodCall", Hex("CD") + Str("x") + Hex("00 00"), hash,
       "DataType mismatch. Expected: 4 Found: 200"},
      {"value cut short", "MethodCall", Hex("CD 04 01 02"), hash, "Stream read error"},
      {"list tag alone", "MethodCall", Hex("CD"), hash, "Stream read error"},
      {"empty answer block", "MethodCall", "", hash, "Stream read error"},
      {"property value", "GetPropValue", Int32(3) + Hex("00"), length, "3"},
      {"property with a list tag", "GetPropValue", Hex("CD") + Int32(3), length,
       "DataType mismatch. Expected: 4 Found: 205"},
      {"Boolean of any non-zero byte", "GetPropValue", Hex("CC 02"), readOnly, "true"},
      {"Boolean zero", "GetPropValue", Hex("CC 00"), readOnly, "false"},
      {"Int64", "GetPropValue", Hex("06 FE FF FF FF FF FF FF FF"), longLength, "-2"},
      {"Int64 cut short", "GetPropValue", Hex("06 01 00 00 00"), longLength, "Stream read error"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    middle_double::Reset();
    QueueBytes(c.Operation, c.Answer);
    std::string got;
    try {
      got = c.Run();
    } catch (const rtl::Exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got.rfind(c.Expected, 0), 0u) << got;
    EXPECT_EQ(middle_double::OpenAnswerCount(), 0);
  }

  // A failing close raises after the value was read, and the answer is not left open.
  middle_double::Reset();
  QueueBytes("MethodCall", Hex("CD") + Int32(1) + Hex("00 00"));
  middle_double::SetResult(middle_double::TEntry::CloseTx, -1);
  EXPECT_THROW(builder->GetHashCode(), rtl::Exception);
  middle_double::Reset();
  builder->Free();
  array->Free();
}

TEST_F(TMemberKindsTest, ObjectResultsFitTheirDeclaredClass) {
  auto* builder = new StringBuilder(ByRef);
  auto* array = new Int32Array(ByRef);
  auto* other = new TDVObject(ByRef);
  const std::int64_t live = TDVBaseObject::LiveInstances();

  QueueMethodAnswer(Ref(builder));
  EXPECT_EQ(builder->Append("x"), builder)
      << "a builder method answered with the builder returns the caller's own object";

  QueueMethodAnswer(Int32(300));
  TDVObject* boxed = array->GetValue(1);
  auto* box = dynamic_cast<TBoxInt32*>(boxed);
  ASSERT_NE(box, nullptr) << "a primitive item where System.Object is declared is a new box";
  EXPECT_EQ(box->Value(), 300);
  boxed->Free();

  QueueMethodAnswer(Ref(other));
  EXPECT_EQ(array->GetValue(2), other);

  // A .NET array's SyncRoot is the array itself: the answer names the caller's own array proxy.
  QueueBytes("GetPropValue", Ref(array) + Hex("00"));
  EXPECT_EQ(static_cast<const TDVBaseObject*>(array->SyncRootRead()), array);

  QueueMethodAnswer(Null());
  EXPECT_EQ(builder->Clear(), nullptr);

  QueueMethodAnswer(NetObject(7));
  TypeNET* type = builder->GetType();
  EXPECT_EQ(typeid(*type), typeid(TypeNET));
  EXPECT_EQ(ToHex(ItemsOf("LinkDelphiObject")), ToHex(Item(std::uint64_t{7}) + Address(type)));
  type->Free();

  // Items that do not fit the declared class are refused; nothing is left behind.
  for (const std::string& answer : {Int32(5), Ref(other)}) {
    SCOPED_TRACE(ToHex(answer));
    QueueMethodAnswer(answer);
    try {
      builder->GetType();
      ADD_FAILURE() << "no exception";
    } catch (const EDVException& e) {
      EXPECT_STREQ(e.what(), "Object does not fit the declared class.");
    }
  }
  EXPECT_EQ(TDVBaseObject::LiveInstances(), live);
  other->Free();
  array->Free();
  builder->Free();
}

TEST_F(TMemberKindsTest, EnumerationResultsKeepTheirWidth) {
  auto* date = new DateTime(ByRef);
  auto* type = new TypeNET(ByRef);
  struct TCase {
    std::int32_t Answer;
    std::function<std::uint32_t()> Read;
    std::uint32_t Expected;
  };
  const std::vector<TCase> cases = {
      {2, [&] { return static_cast<std::uint32_t>(date->KindRead()); }, 2},
      {258, [&] { return static_cast<std::uint32_t>(date->KindRead()); }, 2},
      {300, [&] { return static_cast<std::uint32_t>(date->DayOfWeekRead()); }, 44},
      {7, [&] { return static_cast<std::uint32_t>(date->DayOfWeekRead()); }, 7},
      {300, [&] { return static_cast<std::uint32_t>(type->MemberTypeRead()); }, 44},
      {-2, [&] { return static_cast<std::uint32_t>(type->AttributesRead()); }, 0xFFFFFFFEu},
  };
  for (const TCase& c : cases) {
    QueueBytes("GetPropValue", Int32(c.Answer) + Hex("00"));
    EXPECT_EQ(c.Read(), c.Expected) << c.Answer;
  }
  date->Free();
  type->Free();
}

TEST_F(TMemberKindsTest, ByteArrayCopiesUseTheCallersOwnBuffer) {
  auto* array = new ByteArray(ByRef);
  std::vector<std::uint8_t> bytes(6);
  array->CopyToDelphiArray(bytes, 1, 2, 3);
  EXPECT_EQ(ToHex(ItemsOf("CopyToDelphiArray")),
            ToHex(Ref(array) + Pointer(bytes.data()) + Int32(6) + Int32(1) + Int32(2) + Int32(3)));
  middle_double::Reset();
  const std::vector<std::uint8_t> source(4);
  array->CopyFromDelphiArray(source, 0, 5, 3);
  EXPECT_EQ(ToHex(ItemsOf("CopyFromDelphiArray")),
            ToHex(Pointer(source.data()) + Int32(4) + Ref(array) + Int32(0) + Int32(5) + Int32(3)));
  middle_double::Reset();
  std::vector<std::uint8_t> empty;
  empty.reserve(8); // storage, but no bytes: the null address goes out
  array->CopyToDelphiArray(empty, 0, 0, 0);
  EXPECT_EQ(ToHex(ItemsOf("CopyToDelphiArray")),
            ToHex(Ref(array) + Pointer(nullptr) + Int32(0) + Int32(0) + Int32(0) + Int32(0)));
  EXPECT_TRUE(empty.empty());
  array->Free();
}

TEST_F(TMemberKindsTest, AsDelphiArraySendsTwoRequests) {
  auto* array = new ByteArray(ByRef);
  QueueBytes("GetPropValue", Int32(5) + Hex("00"));
  const std::vector<std::uint8_t> bytes = array->AsDelphiArray();
  EXPECT_EQ(bytes.size(), 5u);
  EXPECT_EQ(Operations(), (std::vector<std::string>{"GetPropValue", "CopyToDelphiArray"}));
  const std::string copy = ItemsOf("CopyToDelphiArray");
  EXPECT_EQ(ToHex(copy.substr(0, 9)), ToHex(Ref(array)));
  EXPECT_EQ(ToHex(copy.substr(18)), ToHex(Int32(5) + Int32(0) + Int32(0) + Int32(-1)));

  middle_double::Reset();
  QueueBytes("GetPropValue", Int32(0) + Hex("00"));
  EXPECT_TRUE(array->AsDelphiArray().empty());
  EXPECT_EQ(ToHex(ItemsOf("CopyToDelphiArray")),
            ToHex(Ref(array) + Pointer(nullptr) + Int32(0) + Int32(0) + Int32(0) + Int32(-1)));

  // The second request fails: its buffer goes with the exception (the sanitizer build sees a leak).
  middle_double::Reset();
  QueueBytes("GetPropValue", Int32(64) + Hex("00"));
  QueueError("CopyToDelphiArray");
  EXPECT_THROW(array->AsDelphiArray(), EDVRightException);
  // The first fails: no buffer, no copy.
  middle_double::Reset();
  QueueError("GetPropValue");
  EXPECT_THROW(array->AsDelphiArray(), EDVRightException);
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetPropValue"});
  // A negative length is refused before any buffer is made.
  middle_double::Reset();
  QueueBytes("GetPropValue", Int32(-1) + Hex("00"));
  EXPECT_THROW(array->AsDelphiArray(), EDVException);
  EXPECT_EQ(Operations(), std::vector<std::string>{"GetPropValue"});
  array->Free();
}

// Events arrive through the callback whose address the start announced; the double calls it.
class TEventTest : public testing::Test {
protected:
  void SetUp() override {
    middle_double::Reset();
    TRight::Ping(); // the start announces the callback
    mGenerator = new DelphiIdeWithDvp(ByRef);
  }
  void TearDown() override { mGenerator->Free(); }

  void Fire(std::int32_t aIndex, const std::string& aBlock) {
    middle_double::FireEvent(IdentityOf(mGenerator), aIndex, reinterpret_cast<std::uintptr_t>(aBlock.data()),
                             static_cast<std::int32_t>(aBlock.size()));
  }

  DelphiIdeWithDvp* mGenerator = nullptr;
  const std::string mBlock = Hex("CD C8 02 00 00 00 68 69 00 00");
};

TEST_F(TEventTest, IndexZeroCallsTheHandlerOnceWithTheText) {
  std::vector<std::string> texts;
  mGenerator->OnOnMessageWrite([&](const std::string& aMsg) { texts.push_back(aMsg); });
  EXPECT_EQ(ToHex(ItemsOf("SetEvent")), ToHex(Ref(mGenerator) + Str("OnMessage") + Int32(0)));
  Fire(0, mBlock);
  EXPECT_EQ(texts, std::vector<std::string>{"hi"});
  ASSERT_TRUE(mGenerator->OnOnMessage());
}

TEST_F(TEventTest, FailuresRaiseBeforeAnyRead) {
  int calls = 0;
  mGenerator->OnOnMessageWrite([&](const std::string&) { ++calls; });
  struct TCase {
    std::int32_t Index;
    std::string Block;
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {1, mBlock, "Invalid Event Index"},
      {-1, mBlock, "Invalid Event Index"},
      {0, Hex("CD CF 00 00"), "String value is null."},
  };
  for (const TCase& c : cases) {
    try {
      Fire(c.Index, c.Block);
      ADD_FAILURE() << "no exception for " << c.Index;
    } catch (const EDVException& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
  EXPECT_EQ(calls, 0);
  // Called directly without an argument block: the handler is not called either.
  EXPECT_THROW(mGenerator->DVFireEvent(0, nullptr), EDVException);
  EXPECT_EQ(calls, 0);
}

TEST_F(TEventTest, WritingNilStillSubscribes) {
  mGenerator->OnOnMessageWrite(nullptr);
  EXPECT_EQ(ToHex(ItemsOf("SetEvent")), ToHex(Ref(mGenerator) + Str("OnMessage") + Int32(0)));
  EXPECT_FALSE(mGenerator->OnOnMessage());
  // An event that then arrives raises before reading its argument: a null text would raise otherwise.
  try {
    Fire(0, Hex("CD CF 00 00"));
    ADD_FAILURE() << "no exception";
  } catch (const EDVException& e) {
    EXPECT_STREQ(e.what(), "Unassigned event");
  }
}

// A handler that unsubscribes while it runs keeps running on its own copy (the sanitizer build
// would see the destroyed handler otherwise).
TEST_F(TEventTest, AHandlerMayReplaceItself) {
  std::string seen;
  const std::string tail(64, 't'); // captured state large enough to live on the heap
  mGenerator->OnOnMessageWrite([this, &seen, tail](const std::string& aMsg) {
    mGenerator->OnOnMessageWrite(nullptr);
    seen = aMsg + tail;
  });
  Fire(0, mBlock);
  EXPECT_EQ(seen, "hi" + tail);
  EXPECT_FALSE(mGenerator->OnOnMessage());
}

// A handler that calls a member while a call of its own thread is still open: the member's request
// is whole and the open call's answer stays readable afterwards.
TEST_F(TEventTest, AHandlerCallsAMemberWhileACallIsOpen) {
  auto* target = new TDVObject(ByRef);
  mGenerator->OnOnMessageWrite([&](const std::string&) { EXPECT_EQ(target->GetHashCode(), 11); });
  const std::size_t before = middle_double::Requests().size();
  QueueMethodAnswer(Int32(22));
  QueueMethodAnswer(Int32(11));
  TCallRight* open = TRight::MethodCall(target, "", "GetHashCode", 0, nullptr);
  Fire(0, mBlock);
  EXPECT_EQ(open->Answer().ReadInt32(), 22);
  open->Free();
  const std::vector<middle_double::TRequest> requests = middle_double::Requests();
  ASSERT_EQ(requests.size(), before + 2);
  const std::string request =
      Str("MethodCall") + Ref(target) + Str("") + Str("GetHashCode") + Int32(0) + List("") + Hex("00");
  EXPECT_EQ(ToHex(requests[before].Bytes), ToHex(request));
  EXPECT_EQ(ToHex(requests[before + 1].Bytes), ToHex(request));
  EXPECT_EQ(middle_double::OpenAnswerCount(), 0);
  target->Free();
}

TEST_F(TEventTest, AFailedSubscriptionKeepsTheOldHandler) {
  int first = 0;
  mGenerator->OnOnMessageWrite([&](const std::string&) { ++first; });
  QueueError("SetEvent");
  EXPECT_THROW(mGenerator->OnOnMessageWrite([](const std::string&) {}), EDVRightException);
  Fire(0, mBlock);
  EXPECT_EQ(first, 1);
}

} // namespace
} // namespace net_test
