// System.Object's proxy: its members called on a box, which travels as its bare value with no .NET
// object ever created, linked or released for it, and its constructor, which Unreferenced keeps.
#include <functional>
#include <typeinfo>

#include "NET.mscorlib.h"
#include "ObjectTestSupport.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.Exception.h"

namespace objects_test {
namespace {

using NET::mscorlib::TDVObject;

class TSystemObjectTest : public TBridgeTest {};

TEST_F(TSystemObjectTest, ABoxAsTheTargetOfAMemberIsItsBareValue) {
  TBoxInt32* box = new TBoxInt32(5);
  TBoxString* argument = new TBoxString("x");
  struct TRow {
    const char* Member;
    std::string Answer;         // the answer block after its list tag
    std::function<void()> Call; // calls the member on the box and checks its result
    std::string Rest;           // the request items after the target
  };
  const std::vector<TRow> rows = {
      {"ToString", Str("5") + Hex("00"), [&] { EXPECT_EQ(box->ToString(), "5"); },
       Str("") + Str("ToString") + Int32(0) + Hex("CD 00")},
      {"Equals", Hex("CC 01 00"), [&] { EXPECT_TRUE(box->Equals(argument)); },
       Str("") + Str("Equals") + Int32(1923550299) + Hex("CD") + Str("x") + Hex("00")},
      {"Equals", Hex("CC 00 00"), [&] { EXPECT_FALSE(box->Equals(nullptr)); },
       Str("") + Str("Equals") + Int32(1923550299) + Hex("CD CF 00")},
      {"GetHashCode", Int32(5) + Hex("00"), [&] { EXPECT_EQ(box->GetHashCode(), 5); },
       Str("") + Str("GetHashCode") + Int32(0) + Hex("CD 00")},
      {"GetType", Hex("CF 00"), [&] { EXPECT_EQ(box->GetType(), nullptr); },
       Str("") + Str("GetType") + Int32(0) + Hex("CD 00")},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Member);
    middle_double::Reset();
    QueueBytes("MethodCall", Hex("CD") + row.Answer);
    row.Call();
    EXPECT_EQ(Operations(), std::vector<std::string>{"MethodCall"}) << "nothing created or released";
    EXPECT_EQ(ToHex(ItemsOf("MethodCall")), ToHex(Hex("04 05 00 00 00") + row.Rest));
    EXPECT_EQ(box->Value(), 5);
    EXPECT_EQ(argument->Value(), "x") << "an argument box stays the caller's";
  }
  box->Free();
  argument->Free();
  EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Execute), 1) << "freeing the boxes sends nothing";
}

// System.Object's constructor, kept by Unreferenced: a plain System.Object is asked for; a refusal
// leaves the constructor and nothing is released for the object that was never made.
TEST_F(TSystemObjectTest, ConstructingAsksForAPlainSystemObject) {
  struct TRow {
    const char* Name;
    std::function<TDVBaseObject*()> Make;
    const std::type_info& Type;
  };
  const TRow rows[] = {
      {"TDVObject", [] { return new TDVObject; }, typeid(TDVObject)},
      {"Unreferenced", [] { return new NET::mscorlib::Unreferenced; }, typeid(NET::mscorlib::Unreferenced)},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    middle_double::Reset();
    TDVBaseObject* object = row.Make();
    EXPECT_EQ(typeid(*object), row.Type);
    EXPECT_TRUE(object->CtorDone());
    EXPECT_EQ(ToHex(ItemsOf("ObjectCreate")),
              ToHex(Address(object) + Str("System.Object") + Int32(0) + Hex("CD 00")));
    const std::string reference = Ref(object);
    object->Free();
    EXPECT_EQ(Operations(), (std::vector<std::string>{"ObjectCreate", "ObjectDestroy"}));
    EXPECT_EQ(ToHex(ItemsOf("ObjectDestroy")), ToHex(reference));

    middle_double::Reset();
    QueueError("ObjectCreate");
    EXPECT_THROW(row.Make(), EDVRightException);
    EXPECT_EQ(Operations(), std::vector<std::string>{"ObjectCreate"}) << "no release";
  }
  // TearDown: the refused objects are gone.
}

} // namespace
} // namespace objects_test
