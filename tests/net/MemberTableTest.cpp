// Every member of every proxy class: its operation, target, type name, wire name, signature ID, the
// order of its parameters and the read of its result, each against the bytes the double received.
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "NetTestSupport.h"

namespace net_test {
namespace {

// Runs the members of the proxy classes one after another and compares each recorded request, byte
// for byte, with an expected one. A row pairs a closure that makes the call with the operation,
// items and rendered result that must come of it. The row makers build rows from a name, a
// signature ID and parameter items; each test fills a vector and passes it to Walk. Rows hold raw
// pointers to proxies the fixture owns, so they must run before TearDown. Compile-time assertions
// at the end pin down which argument types the overloads refuse.
struct TRow {
  std::string Label;
  std::string Operation;
  std::function<std::string()> Call;  // runs the member and renders its result
  std::function<std::string()> Items; // the request items after the operation name, taken after the call
  std::string Answer;                 // queued for the operation; empty: the double's default
  std::string Result;                 // how the result must render
};

// Row makers, one per member kind. aParams is the expected body of the parameter list.
template <class F>
TRow MethodRow(std::string aLabel, const TDVBaseObject* aSelf, const std::string& aTypeName,
               const std::string& aName, std::uint32_t aID, const std::string& aParams, F aCall) {
  using R = decltype(aCall());
  // The expected order is target, type name, member name, ID, parameter list. IDs are written
  // unsigned in the tables but travel as a signed Int32, so 3299977311 becomes 3299977311 -
  // 4294967296 = -994989985 with the same four bytes.
  const std::string items =
      Target(aSelf) + Str(aTypeName) + Str(aName) + Int32(static_cast<std::int32_t>(aID)) + List(aParams);
  // A void member gets an empty answer, which tells Walk to queue nothing. Both sides of the
  // conditional are compiled whatever R is, so TSample<void> needs an Answer() too, although it is
  // not called at run time.
  const std::string answer =
      std::is_void_v<R> ? std::string() : Hex("CD") + TSample<R>::Answer() + Hex("00 00");
  // The items are built now and captured by value, which is fine for a method because its target
  // is known before the call; Ctor can't do this. Mutable makes the captured copy of aCall
  // non-const inside the closure.
  return {std::move(aLabel),         "MethodCall", [aCall]() mutable { return RunAndRender(aCall); },
          [items] { return items; }, answer,       TSample<R>::Expected()};
}
// Builds a row for an instance method: the target identifies the object and the type name is
// expected to be empty.
template <class F>
TRow Method(std::string aLabel, const TDVBaseObject* aSelf, const std::string& aName, std::uint32_t aID,
            const std::string& aParams, F aCall) {
  // The empty string is the type name item. It is still expected in the request, so a proxy that
  // sent its class name along with a target would fail the byte comparison.
  return MethodRow(std::move(aLabel), aSelf, "", aName, aID, aParams, aCall);
}
// Builds a row for a class-level method, the mirror image of Method: no target object, but a full
// type name such as "System.Type".
template <class F>
TRow Static(std::string aLabel, const std::string& aTypeName, const std::string& aName, std::uint32_t aID,
            const std::string& aParams, F aCall) {
  // The null self goes to Target, which then renders the item for a call without an object.
  return MethodRow(std::move(aLabel), nullptr, aTypeName, aName, aID, aParams, aCall);
}
// Shared base of the rows that read a property or a field. The result type R is deduced from the
// call itself, so the queued answer and the expected text follow the member's declared return type
// without being named in the table.
template <class F>
TRow GetRow(std::string aLabel, const std::string& aOperation, std::string aItems, F aCall) {
  using R = decltype(aCall());
  // The answer is framed differently from a method's: the sample is followed by a single 00, with
  // no leading CD and no second 00. Mixing up the two makers would therefore queue bytes in the
  // wrong layout.
  return {std::move(aLabel),
          aOperation,
          [aCall]() mutable { return RunAndRender(aCall); },
          [aItems] { return aItems; },
          TSample<R>::Answer() + Hex("00"),
          TSample<R>::Expected()};
}
// Builds a row for an instance property read. aIndex is the body of the index list: empty for a
// plain property, Int32(2) for CharsRead(2).
template <class F>
TRow Prop(std::string aLabel, const TDVBaseObject* aSelf, const std::string& aName, const std::string& aIndex,
          F aCall) {
  // Like an instance method, the read expects an empty type name beside the target. The index list
  // is part of the request even when it has no entries.
  return GetRow(std::move(aLabel), "GetPropValue", Target(aSelf) + Str("") + Str(aName) + List(aIndex),
                aCall);
}
// Builds a row for a class-level property read.
template <class F>
TRow StaticProp(std::string aLabel, const std::string& aTypeName, const std::string& aName, F aCall) {
  // A null target with the type name filled in, and still an empty index list, since the operation
  // is the same GetPropValue as for an instance.
  return GetRow(std::move(aLabel), "GetPropValue", Null() + Str(aTypeName) + Str(aName) + List(""), aCall);
}
// Builds a row for a class-level field read.
template <class F>
TRow Field(std::string aLabel, const std::string& aTypeName, const std::string& aName, F aCall) {
  // Unlike a property read, the items end after the field name: no index list is expected, not
  // even an empty one. Describing a field with StaticProp would fail on both the operation and the
  // trailing list.
  return GetRow(std::move(aLabel), "GetFieldValue", Null() + Str(aTypeName) + Str(aName), aCall);
}
// Base of the rows for requests that bring back no value. The expected items are passed in whole,
// because the operations that use it lay them out differently.
template <class F>
TRow Sent(std::string aLabel, const std::string& aOperation, const std::string& aItems, F aCall) {
  // The empty answer leaves the double's default in place, and "done" is what RunAndRender must
  // yield for a call without a result.
  return {std::move(aLabel),           aOperation, [aCall]() mutable { return RunAndRender(aCall); },
          [aItems] { return aItems; }, "",         "done"};
}
// Builds a row for an instance property write.
TRow PropWrite(std::string aLabel, TDVBaseObject* aSelf, const std::string& aName, const std::string& aValue,
               const std::string& aIndex, std::function<void()> aCall) {
  // The value comes before the index list, the reverse of the C++ argument order. CharsWrite(3,
  // u'x') is expected as the target, "", "Chars", Item(u'x') and then a list holding Int32(3).
  return Sent(std::move(aLabel), "SetPropValue", Ref(aSelf) + Str("") + Str(aName) + aValue + List(aIndex),
              aCall);
}
// Builds a row for a class-level field write.
TRow FieldWrite(std::string aLabel, const std::string& aTypeName, const std::string& aName,
                const std::string& aValue, std::function<void()> aCall) {
  // The value is the last item; as with a field read there is no index list.
  return Sent(std::move(aLabel), "SetFieldValue", Null() + Str(aTypeName) + Str(aName) + aValue, aCall);
}
// A constructor: the items hold the new proxy's address, known once it is made; the proxy is freed.
TRow Ctor(std::string aLabel, const std::string& aTypeName, std::uint32_t aID, const std::string& aParams,
          std::function<TDVBaseObject*()> aMake) {
  // One slot shared by the two closures below. std::function copies its closures, so a plain
  // captured pointer would give each closure its own copy and the address stored by the first
  // would never reach the second.
  auto made = std::make_shared<const TDVBaseObject*>(nullptr);
  return {std::move(aLabel),
          "ObjectCreate",
          [aMake, made] {
            // The proxy is made here and not when the row is built, so that its ObjectCreate
            // request falls inside the row's own recording in Walk.
            TDVBaseObject* proxy = aMake();
            *made = proxy;
            // Read before Free, because the object can't be asked anything afterwards.
            const bool done = proxy->CtorDone();
            // The row owns this proxy, unlike those from Make, so it frees it itself. What stays
            // in the slot is only an address to compare with, not a usable object.
            proxy->Free();
            return std::string(done ? "done" : "incomplete");
          },
          [made, aTypeName, aID, aParams] {
            // Works only after the call closure has run: before that the slot is still null. The
            // proxy has been freed by then, so the pointer serves as a value and must not be
            // followed.
            return Address(*made) + Str(aTypeName) + Int32(static_cast<std::int32_t>(aID)) + List(aParams);
          },
          "",
          "done"};
}

// Proxies that stand for .NET objects without any request; the rows use them as targets and arguments.
class TMemberTableTest : public TBridgeTest {
protected:
  // Releases the proxies from Make in the order they were created. They must outlive Walk, whose
  // closures still point at them.
  void TearDown() override {
    // The list is not cleared, which is enough because GoogleTest builds a new fixture object for
    // each test.
    for (TDVBaseObject* object : mObjects) {
      object->Free();
    }
    // Comes last, so the proxies are freed while what the base fixture set up is still in place.
    TBridgeTest::TearDown();
  }

  // Makes a proxy through the ByRef constructor and hands its ownership to the fixture. A test
  // must not free the returned pointer, since TearDown would then free it a second time.
  template <class T> T* Make() {
    T* object = new T(ByRef);
    mObjects.push_back(object);
    return object;
  }

  // Runs the rows in order, each against a reset double. The steps within a row depend on their
  // order: reset, queue the answer, call, then look at what was recorded.
  void Walk(const std::vector<TRow>& aRows) {
    for (const TRow& row : aRows) {
      // Adds the label to each failure message below; the comparisons are the same for all rows,
      // so without it a failure would not tell which member it belongs to.
      SCOPED_TRACE(row.Label);
      // The checks below take the first recorded operation as this row's request, which holds only
      // if the records of the previous row are gone.
      middle_double::Reset();
      // An empty answer means "leave the default", not "queue zero bytes". Void methods, writes
      // and constructors take this path.
      if (!row.Answer.empty()) {
        QueueBytes(row.Operation, row.Answer);
      }
      // Must come before row.Items(): for a constructor the expected items contain an address that
      // exists only once the call has been made.
      EXPECT_EQ(row.Call(), row.Result);
      const std::vector<std::string> operations = Operations();
      // An ASSERT and not an EXPECT, because front() on an empty vector is undefined. It returns
      // from Walk, so if a call sends nothing the rows after it do not run; the EXPECT checks let
      // the walk go on.
      ASSERT_FALSE(operations.empty());
      // Only the first operation's name is compared. A call may lead to further requests after it,
      // and those are not looked at here.
      EXPECT_EQ(operations.front(), row.Operation);
      // Both sides are turned into hex so that a mismatch prints readable bytes and not raw
      // binary.
      EXPECT_EQ(ToHex(ItemsOf(row.Operation)), ToHex(row.Items()));
      // Checked for each row, so an answer left open is reported under the member that leaked it
      // and not at the end of the test.
      EXPECT_EQ(middle_double::OpenAnswerCount(), 0) << "the call is freed";
    }
  }

  // Proxies owned by the fixture, in creation order; filled by Make and freed by TearDown.
  std::vector<TDVBaseObject*> mObjects;
};

// The members every class declares for System.Object, under the class's own target.
template <class TProxy>
void AddObjectMembers(std::vector<TRow>& aRows, const std::string& aClass, TProxy* aSelf,
                      const TDVBaseObject* aArg) {
  // A member without parameters has ID 0 and an empty list. The lambdas here capture by value
  // because the rows outlive this function; a reference to aSelf would dangle by the time Walk
  // calls it.
  aRows.push_back(Method(aClass + ".ToString", aSelf, "ToString", 0, "", [=] { return aSelf->ToString(); }));
  // aArg has the base pointer type, so a class that also declares Equals for its own type still
  // resolves to the Object overload here. The typed overloads have other IDs and get rows of their
  // own in the tests.
  aRows.push_back(Method(aClass + ".Equals(Object)", aSelf, "Equals", 1923550299, Ref(aArg),
                         [=] { return aSelf->Equals(aArg); }));
  aRows.push_back(
      Method(aClass + ".GetHashCode", aSelf, "GetHashCode", 0, "", [=] { return aSelf->GetHashCode(); }));
  // GetType takes no parameters here, so it shares ID 0 with ToString; the wire name tells them
  // apart.
  aRows.push_back(Method(aClass + ".GetType", aSelf, "GetType", 0, "", [=] { return aSelf->GetType(); }));
}

// Covers the root class and Unreferenced, which is a second C++ class for the same .NET type name.
TEST_F(TMemberTableTest, SystemObject) {
  auto* self = Make<TDVObject>();
  auto* a = Make<TDVObject>();
  auto* b = Make<StringBuilder>(); // any proxy may stand where System.Object is declared
  std::vector<TRow> rows;
  // Plain new, without ByRef, is what sends ObjectCreate. The same type name and ID are expected
  // for both classes.
  rows.push_back(Ctor("TDVObject.Create", "System.Object", 0, "", [] { return new TDVObject; }));
  rows.push_back(Ctor("Unreferenced.Create", "System.Object", 0, "", [] { return new Unreferenced; }));
  AddObjectMembers(rows, "TDVObject", self, a);
  // The ID follows the parameter types and not the member name: Equals and ReferenceEquals both
  // take two objects and share 663116540. So when two rows have the same ID, the name in the
  // request is what separates them.
  rows.push_back(Static("TDVObject.Equals(a, b)", "System.Object", "Equals", 663116540, Ref(a) + Ref(b),
                        [=] { return TDVObject::Equals(a, b); }));
  // Pairs a StringBuilder with a null. The ID stays that of two System.Object parameters, since it
  // reflects the declared types and not the arguments, and the null is expected as an item of its
  // own.
  rows.push_back(Static("TDVObject.ReferenceEquals", "System.Object", "ReferenceEquals", 663116540,
                        Ref(b) + Null(), [=] { return TDVObject::ReferenceEquals(b, nullptr); }));
  // Passes the same proxy twice and names the template argument explicitly. The type name is
  // expected to stay "System.Object", as it does for a call through TDVObject.
  rows.push_back(Static("Unreferenced.Equals", "System.Object", "Equals", 663116540, Ref(a) + Ref(a),
                        [=] { return Unreferenced::Equals<Unreferenced>(a, a); }));
  EXPECT_EQ(TDVObject::DVFullTypeName(), "System.Object");
  EXPECT_EQ(Unreferenced::DVFullTypeName(), "System.Object");
  Walk(rows);
}

// One element value per array class, with the item it travels as.
template <class T> T ElementSample();
// The primary template is only declared, so an element type without a specialization here compiles
// but fails at link time. A new array class needs its sample in this list.
template <> bool ElementSample() {
  return true;
}
// Negative, so a sample sent through an unsigned type wider than a byte would show as a different
// value.
template <> std::int8_t ElementSample() {
  return -2;
}
// Above 127, the largest signed byte: if it were read as signed it would turn into 200 - 256 =
// -56.
template <> std::uint8_t ElementSample() {
  return 200;
}
// Below -128, so it does not fit in one byte, and it is negative to exercise the sign.
template <> std::int16_t ElementSample() {
  return -300;
}
// Above 32767; as a signed 16-bit number it would be 60000 - 65536 = -5536.
template <> std::uint16_t ElementSample() {
  return 60000;
}
// Outside the 16-bit range, so a narrowed value could not compare equal.
template <> std::int32_t ElementSample() {
  return -123456;
}
// Above 2147483647; as a signed 32-bit number it would be 3000000000 - 4294967296 = -1294967296.
template <> std::uint32_t ElementSample() {
  return 3000000000u;
}
// Below the smallest 32-bit value, -2147483648, so the upper half of the 64 bits carries
// information.
template <> std::int64_t ElementSample() {
  return -5000000000;
}
// Above 9223372036854775807, the largest signed 64-bit value. For the same reason the literal
// needs its u suffix.
template <> std::uint64_t ElementSample() {
  return 10000000000000000000u;
}
// This sample and the two below are exact in binary, so comparing their bytes involves no
// rounding.
template <> float ElementSample() {
  return 1.5f;
}
template <> double ElementSample() {
  return 2.25;
}
// long double is the C++ element type that stands for System.Decimal in these tables.
template <> long double ElementSample() {
  return 3.5L;
}
template <> char16_t ElementSample() {
  return u'Z';
}
template <> std::string ElementSample() {
  return "e";
}

// What differs between the array classes besides the element type. Set is the one method here
// whose signature names the element type, so its ID varies by class; the other IDs are constants
// in AddArrayRows.
struct TArrayCase {
  std::string Class;
  std::string TypeName;
  std::uint32_t SetID;
};

template <class T>
void AddArrayRows(std::vector<TRow>& aRows, const TArrayCase& aCase, ArrayOf<T>* aSelf,
                  const TDVBaseObject* aObj, const Int32Array* aI32, const Int64Array* aI64,
                  const TDVArray* aTarget) {
  // The same rows serve each element type: only the class label, type name, Set ID and sample
  // element change. The argument proxies are shared between classes, as the rows merely refer to
  // them.
  const std::string& c = aCase.Class;
  const T e = ElementSample<T>();
  // Three different numbers, so that a proxy which swaps or repeats parameters produces other
  // bytes than the ones expected.
  const std::string i1 = Int32(1), i2 = Int32(2), i3 = Int32(3);
  // The same numbers as Int64 items. The cast matters: the Int32 and Int64 overloads must be told
  // apart by item as well as by ID.
  const std::string l1 = Item(std::int64_t{1}), l2 = Item(std::int64_t{2}), l3 = Item(std::int64_t{3});
  // Needs no request, so it is checked while the rows are built, outside Walk. The class label is
  // streamed in because no trace is active yet.
  EXPECT_EQ(ArrayOf<T>::DVFullTypeName(), aCase.TypeName) << c;
  aRows.push_back(
      Prop(c + ".IsFixedSize", aSelf, "IsFixedSize", "", [=] { return aSelf->IsFixedSizeRead(); }));
  aRows.push_back(Prop(c + ".IsReadOnly", aSelf, "IsReadOnly", "", [=] { return aSelf->IsReadOnlyRead(); }));
  aRows.push_back(
      Prop(c + ".IsSynchronized", aSelf, "IsSynchronized", "", [=] { return aSelf->IsSynchronizedRead(); }));
  aRows.push_back(Prop(c + ".Length", aSelf, "Length", "", [=] { return aSelf->LengthRead(); }));
  aRows.push_back(Prop(c + ".LongLength", aSelf, "LongLength", "", [=] { return aSelf->LongLengthRead(); }));
  aRows.push_back(Prop(c + ".Rank", aSelf, "Rank", "", [=] { return aSelf->RankRead(); }));
  aRows.push_back(Prop(c + ".SyncRoot", aSelf, "SyncRoot", "", [=] { return aSelf->SyncRootRead(); }));
  // The length 7 is used by no other row of the array. A constructor with one Int32 has the same
  // ID as Get or GetLength with one Int32.
  aRows.push_back(
      Ctor(c + ".Create", aCase.TypeName, 1453052650, Int32(7), [] { return new ArrayOf<T>(7); }));
  // SetMethod and the two-argument Items both travel as "Set" with index, then value. They use
  // indexes 1 and 2, so the rows are not copies of each other. For Int32Array the ID equals that
  // of GetValue(i, i), since both signatures are two Int32.
  aRows.push_back(
      Method(c + ".SetMethod", aSelf, "Set", aCase.SetID, i1 + Item(e), [=] { aSelf->SetMethod(1, e); }));
  aRows.push_back(
      Method(c + ".Items write", aSelf, "Set", aCase.SetID, i2 + Item(e), [=] { aSelf->Items(2, e); }));
  // Get and the one-argument Items are two C++ names for the same wire method "Get".
  aRows.push_back(Method(c + ".Get", aSelf, "Get", 1453052650, i1, [=] { return aSelf->Get(1); }));
  aRows.push_back(Method(c + ".Items read", aSelf, "Get", 1453052650, i3, [=] { return aSelf->Items(3); }));
  aRows.push_back(Method(c + ".GetValue(Int32[])", aSelf, "GetValue", 228177734, Ref(aI32),
                         [=] { return aSelf->GetValue(aI32); }));
  aRows.push_back(
      Method(c + ".GetValue(i)", aSelf, "GetValue", 1453052650, i1, [=] { return aSelf->GetValue(1); }));
  aRows.push_back(Method(c + ".GetValue(i, i)", aSelf, "GetValue", 268563088, i1 + i2,
                         [=] { return aSelf->GetValue(1, 2); }));
  aRows.push_back(Method(c + ".GetValue(i, i, i)", aSelf, "GetValue", 3717399425, i1 + i2 + i3,
                         [=] { return aSelf->GetValue(1, 2, 3); }));
  // Without the cast a literal 1 is an int and would pick the Int32 overload, whose ID is
  // 1453052650 and not 101365639.
  aRows.push_back(Method(c + ".GetValue(l)", aSelf, "GetValue", 101365639, l1,
                         [=] { return aSelf->GetValue(std::int64_t{1}); }));
  aRows.push_back(Method(c + ".GetValue(l, l)", aSelf, "GetValue", 3429423925, l1 + l2,
                         [=] { return aSelf->GetValue(std::int64_t{1}, std::int64_t{2}); }));
  aRows.push_back(Method(c + ".GetValue(l, l, l)", aSelf, "GetValue", 3401572121, l1 + l2 + l3,
                         [=] { return aSelf->GetValue(std::int64_t{1}, std::int64_t{2}, std::int64_t{3}); }));
  aRows.push_back(Method(c + ".GetValue(Int64[])", aSelf, "GetValue", 3759302634, Ref(aI64),
                         [=] { return aSelf->GetValue(aI64); }));
  // In the SetValue group the value comes first and the indexes after it, the opposite of Set.
  aRows.push_back(Method(c + ".SetValue(v, i)", aSelf, "SetValue", 1928026717, Ref(aObj) + i1,
                         [=] { aSelf->SetValue(aObj, 1); }));
  aRows.push_back(Method(c + ".SetValue(v, i, i)", aSelf, "SetValue", 3257099438, Ref(aObj) + i1 + i2,
                         [=] { aSelf->SetValue(aObj, 1, 2); }));
  aRows.push_back(Method(c + ".SetValue(v, i, i, i)", aSelf, "SetValue", 965947655, Ref(aObj) + i1 + i2 + i3,
                         [=] { aSelf->SetValue(aObj, 1, 2, 3); }));
  aRows.push_back(Method(c + ".SetValue(v, Int32[])", aSelf, "SetValue", 1165926491, Ref(aObj) + Ref(aI32),
                         [=] { aSelf->SetValue(aObj, aI32); }));
  // This one row of the group passes a null value, to show that it takes up the first place in the
  // list as a null item and is not left out.
  aRows.push_back(Method(c + ".SetValue(v, l)", aSelf, "SetValue", 578436912, Null() + l1,
                         [=] { aSelf->SetValue(nullptr, std::int64_t{1}); }));
  aRows.push_back(Method(c + ".SetValue(v, l, l)", aSelf, "SetValue", 508185867, Ref(aObj) + l1 + l2,
                         [=] { aSelf->SetValue(aObj, std::int64_t{1}, std::int64_t{2}); }));
  aRows.push_back(Method(c + ".SetValue(v, l, l, l)", aSelf, "SetValue", 784330143, Ref(aObj) + l1 + l2 + l3,
                         [=] { aSelf->SetValue(aObj, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}); }));
  aRows.push_back(Method(c + ".SetValue(v, Int64[])", aSelf, "SetValue", 2834657527, Ref(aObj) + Ref(aI64),
                         [=] { aSelf->SetValue(aObj, aI64); }));
  aRows.push_back(
      Method(c + ".GetLength", aSelf, "GetLength", 1453052650, i2, [=] { return aSelf->GetLength(2); }));
  aRows.push_back(Method(c + ".GetLongLength", aSelf, "GetLongLength", 1453052650, i2,
                         [=] { return aSelf->GetLongLength(2); }));
  aRows.push_back(Method(c + ".GetUpperBound", aSelf, "GetUpperBound", 1453052650, i2,
                         [=] { return aSelf->GetUpperBound(2); }));
  aRows.push_back(Method(c + ".GetLowerBound", aSelf, "GetLowerBound", 1453052650, i2,
                         [=] { return aSelf->GetLowerBound(2); }));
  aRows.push_back(Method(c + ".Clone", aSelf, "Clone", 0, "", [=] { return aSelf->Clone(); }));
  // The target is a StringArray whatever the class under test, passed as a TDVArray. The index is
  // 3, matching i3, and the next row repeats it as an Int64 to reach the other overload.
  aRows.push_back(Method(c + ".CopyTo(a, i)", aSelf, "CopyTo", 2544637294, Ref(aTarget) + i3,
                         [=] { aSelf->CopyTo(aTarget, 3); }));
  aRows.push_back(Method(c + ".CopyTo(a, l)", aSelf, "CopyTo", 3342692355, Ref(aTarget) + l3,
                         [=] { aSelf->CopyTo(aTarget, std::int64_t{3}); }));
  aRows.push_back(Method(c + ".Initialize", aSelf, "Initialize", 0, "", [=] { aSelf->Initialize(); }));
  // aObj serves as the argument of Equals here, as it did as the value of SetValue above.
  AddObjectMembers(aRows, c, aSelf, aObj);
}

// Applies the shared array rows to the element types that have an array class, and walks them all
// in one go.
TEST_F(TMemberTableTest, TypedArrays) {
  auto* obj = Make<TDVObject>();
  auto* i32 = Make<Int32Array>();
  auto* i64 = Make<Int64Array>();
  auto* target = Make<StringArray>();
  std::vector<TRow> rows;
  // T is deduced from the second argument, whose value is not used: bool{} merely names the type.
  // Each call makes a fresh array proxy, while the lambda adds to the one rows vector by
  // reference.
  const auto add = [&]<class T>(const TArrayCase& aCase, T) {
    AddArrayRows<T>(rows, aCase, Make<ArrayOf<T>>(), obj, i32, i64, target);
  };
  // The number is the ID of a signature with an Int32 and a Boolean. It appears again in
  // StringBuilderMembers for Insert(1, true), which has the same parameter types.
  add({"BooleanArray", "System.Boolean[]", 1076219813}, bool{});
  add({"SByteArray", "System.SByte[]", 3292043619}, std::int8_t{});
  add({"ByteArray", "System.Byte[]", 2361824849}, std::uint8_t{});
  add({"Int16Array", "System.Int16[]", 2011816954}, std::int16_t{});
  add({"UInt16Array", "System.UInt16[]", 3701897551}, std::uint16_t{});
  add({"Int32Array", "System.Int32[]", 268563088}, std::int32_t{});
  add({"UInt32Array", "System.UInt32[]", 3142477861}, std::uint32_t{});
  add({"Int64Array", "System.Int64[]", 1083217917}, std::int64_t{});
  add({"UInt64Array", "System.UInt64[]", 3957263688}, std::uint64_t{});
  add({"SingleArray", "System.Single[]", 260309574}, float{});
  add({"DoubleArray", "System.Double[]", 1531581882}, double{});
  // The L suffix makes this a long double; 0.0 alone would deduce double and test the Double array
  // with the Decimal names.
  add({"DecimalArray", "System.Decimal[]", 1788517386}, 0.0L);
  add({"CharArray", "System.Char[]", 1181575702}, char16_t{});
  add({"StringArray", "System.String[]", 3299977311}, std::string{});
  Walk(rows);
}

// Covers TypeNET: properties through tables of member pointers, then static members, then methods.
// Where a C++ name has several overloads, the expected ID shows which one was reached.
TEST_F(TMemberTableTest, Type) {
  auto* self = Make<TypeNET>();
  auto* other = Make<TypeNET>();
  auto* obj = Make<TDVObject>();
  auto* u = Make<Unreferenced>();
  const std::string T = "System.Type";
  // "n" and "srv" are different texts, and both Boolean values exist, so that calls with two
  // parameters of one type reveal a swapped order.
  const std::string s = Str("n"), t = Item(true), f = Item(false), srv = Str("srv");
  // The top bit is set on purpose. As an Int32 this is 2147488308 - 4294967296 = -2147478988, so a
  // conversion that clips or saturates the flags would change the bytes.
  const std::string flags = Int32(static_cast<std::int32_t>(0x80001234u));
  // Converted through the same signed value as the expected item above, so both sides start from
  // the same bit pattern.
  const auto bf = static_cast<BindingFlags>(static_cast<std::int32_t>(0x80001234u));
  std::vector<TRow> rows;
  EXPECT_EQ(TypeNET::DVFullTypeName(), T);

  // The instance properties, grouped by result type, in declaration order.
  const std::vector<std::pair<const char*, bool (TypeNET::*)()>> flagsRead = {
      {"ContainsGenericParameters", &TypeNET::ContainsGenericParametersRead},
      {"HasElementType", &TypeNET::HasElementTypeRead},
      {"IsAbstract", &TypeNET::IsAbstractRead},
      {"IsAnsiClass", &TypeNET::IsAnsiClassRead},
      {"IsArray", &TypeNET::IsArrayRead},
      {"IsAutoClass", &TypeNET::IsAutoClassRead},
      {"IsAutoLayout", &TypeNET::IsAutoLayoutRead},
      {"IsByRef", &TypeNET::IsByRefRead},
      {"IsClass", &TypeNET::IsClassRead},
      {"IsCOMObject", &TypeNET::IsCOMObjectRead},
      {"IsConstructedGenericType", &TypeNET::IsConstructedGenericTypeRead},
      {"IsContextful", &TypeNET::IsContextfulRead},
      {"IsEnum", &TypeNET::IsEnumRead},
      {"IsExplicitLayout", &TypeNET::IsExplicitLayoutRead},
      {"IsGenericParameter", &TypeNET::IsGenericParameterRead},
      {"IsGenericType", &TypeNET::IsGenericTypeRead},
      {"IsGenericTypeDefinition", &TypeNET::IsGenericTypeDefinitionRead},
      {"IsImport", &TypeNET::IsImportRead},
      {"IsInterface", &TypeNET::IsInterfaceRead},
      {"IsLayoutSequential", &TypeNET::IsLayoutSequentialRead},
      {"IsMarshalByRef", &TypeNET::IsMarshalByRefRead},
      {"IsNested", &TypeNET::IsNestedRead},
      {"IsNestedAssembly", &TypeNET::IsNestedAssemblyRead},
      {"IsNestedFamANDAssem", &TypeNET::IsNestedFamANDAssemRead},
      {"IsNestedFamily", &TypeNET::IsNestedFamilyRead},
      {"IsNestedFamORAssem", &TypeNET::IsNestedFamORAssemRead},
      {"IsNestedPrivate", &TypeNET::IsNestedPrivateRead},
      {"IsNestedPublic", &TypeNET::IsNestedPublicRead},
      {"IsNotPublic", &TypeNET::IsNotPublicRead},
      {"IsPointer", &TypeNET::IsPointerRead},
      {"IsPrimitive", &TypeNET::IsPrimitiveRead},
      {"IsPublic", &TypeNET::IsPublicRead},
      {"IsSealed", &TypeNET::IsSealedRead},
      {"IsSecurityCritical", &TypeNET::IsSecurityCriticalRead},
      {"IsSecuritySafeCritical", &TypeNET::IsSecuritySafeCriticalRead},
      {"IsSecurityTransparent", &TypeNET::IsSecurityTransparentRead},
      {"IsSerializable", &TypeNET::IsSerializableRead},
      {"IsSpecialName", &TypeNET::IsSpecialNameRead},
      {"IsUnicodeClass", &TypeNET::IsUnicodeClassRead},
      {"IsValueType", &TypeNET::IsValueTypeRead},
      {"IsVisible", &TypeNET::IsVisibleRead}};
  // Guards the table itself: if an entry gets lost in an edit, its row would vanish without any
  // failing call. Adding a flag means raising this number.
  EXPECT_EQ(flagsRead.size(), 41u);
  for (const auto& [name, read] : flagsRead) {
    // The table name serves as label and as wire name, so a wrong name beside a member pointer
    // fails the byte comparison. read = read copies the pointer out of the structured binding, and
    // the closure then stands on its own after the loop.
    rows.push_back(
        Prop(std::string("TypeNET.") + name, self, name, "", [=, read = read] { return (self->*read)(); }));
  }
  // One table per result type, because a vector of member pointers can hold only one signature.
  const std::vector<std::pair<const char*, std::string (TypeNET::*)()>> texts = {
      {"AssemblyQualifiedName", &TypeNET::AssemblyQualifiedNameRead},
      {"FullName", &TypeNET::FullNameRead},
      {"Name", &TypeNET::NameRead},
      {"Namespace", &TypeNET::NamespaceRead}};
  for (const auto& [name, read] : texts) {
    rows.push_back(
        Prop(std::string("TypeNET.") + name, self, name, "", [=, read = read] { return (self->*read)(); }));
  }
  // These reads return another TypeNET, so the answer is taken as a proxy of that class.
  const std::vector<std::pair<const char*, TypeNET* (TypeNET::*)()>> types = {
      {"BaseType", &TypeNET::BaseTypeRead},
      {"DeclaringType", &TypeNET::DeclaringTypeRead},
      {"ReflectedType", &TypeNET::ReflectedTypeRead},
      {"UnderlyingSystemType", &TypeNET::UnderlyingSystemTypeRead}};
  for (const auto& [name, read] : types) {
    rows.push_back(
        Prop(std::string("TypeNET.") + name, self, name, "", [=, read = read] { return (self->*read)(); }));
  }
  // Properties whose C++ result type is Unreferenced*, whatever the .NET type behind them.
  const std::vector<std::pair<const char*, Unreferenced* (TypeNET::*)()>> others = {
      {"Assembly", &TypeNET::AssemblyRead},
      {"DeclaringMethod", &TypeNET::DeclaringMethodRead},
      {"GUID", &TypeNET::GUIDRead},
      {"Module", &TypeNET::ModuleRead},
      {"StructLayoutAttribute", &TypeNET::StructLayoutAttributeRead},
      {"TypeHandle", &TypeNET::TypeHandleRead},
      {"TypeInitializer", &TypeNET::TypeInitializerRead}};
  for (const auto& [name, read] : others) {
    rows.push_back(
        Prop(std::string("TypeNET.") + name, self, name, "", [=, read = read] { return (self->*read)(); }));
  }
  // The remaining properties have result types that fit no table, so each gets its own row; Prop
  // deduces the type from the lambda.
  rows.push_back(Prop("TypeNET.Attributes", self, "Attributes", "", [=] { return self->AttributesRead(); }));
  rows.push_back(Prop("TypeNET.GenericParameterAttributes", self, "GenericParameterAttributes", "",
                      [=] { return self->GenericParameterAttributesRead(); }));
  rows.push_back(Prop("TypeNET.GenericParameterPosition", self, "GenericParameterPosition", "",
                      [=] { return self->GenericParameterPositionRead(); }));
  rows.push_back(Prop("TypeNET.MemberType", self, "MemberType", "", [=] { return self->MemberTypeRead(); }));
  rows.push_back(
      Prop("TypeNET.MetadataToken", self, "MetadataToken", "", [=] { return self->MetadataTokenRead(); }));

  // Class-level members: no target, always "System.Type".
  rows.push_back(
      StaticProp("TypeNET.DefaultBinder", T, "DefaultBinder", [] { return TypeNET::DefaultBinderRead(); }));
  // Missing and Delimiter are fields and use GetFieldValue, whereas DefaultBinder above is a
  // property and also sends an index list.
  rows.push_back(Field("TypeNET.Missing", T, "Missing", [] { return TypeNET::MissingRead(); }));
  // The written value sits in the request as a reference to obj, directly after the field name.
  rows.push_back(
      FieldWrite("TypeNET.MissingWrite", T, "Missing", Ref(obj), [=] { TypeNET::MissingWrite(obj); }));
  rows.push_back(Field("TypeNET.Delimiter", T, "Delimiter", [] { return TypeNET::DelimiterRead(); }));
  // Item(u'.') is a Char item; the u prefix also keeps the call valid, as DelimiterWrite accepts
  // no other character type.
  rows.push_back(FieldWrite("TypeNET.DelimiterWrite", T, "Delimiter", Item(u'.'),
                            [] { TypeNET::DelimiterWrite(u'.'); }));

  // Methods in declaration order.
  rows.push_back(Static("TypeNET.GetType(s, b, b)", T, "GetType", 826961985, s + t + f,
                        [] { return TypeNET::GetType("n", true, false); }));
  // The overloads of GetType differ in how many Booleans follow the text, and each count has its
  // own ID: 1948756573 for none, 2509775165 for one, 826961985 for two.
  rows.push_back(Static("TypeNET.GetType(s, b)", T, "GetType", 2509775165, s + t,
                        [] { return TypeNET::GetType("n", true); }));
  rows.push_back(
      Static("TypeNET.GetType(s)", T, "GetType", 1948756573, s, [] { return TypeNET::GetType("n"); }));
  // Has the same parameter types and so the same ID as GetType(s, b, b), but with the Booleans the
  // other way round: false then true.
  rows.push_back(Static("TypeNET.ReflectionOnlyGetType", T, "ReflectionOnlyGetType", 826961985, s + f + t,
                        [] { return TypeNET::ReflectionOnlyGetType("n", false, true); }));
  rows.push_back(Method("TypeNET.MakePointerType", self, "MakePointerType", 0, "",
                        [=] { return self->MakePointerType(); }));
  rows.push_back(
      Method("TypeNET.MakeByRefType", self, "MakeByRefType", 0, "", [=] { return self->MakeByRefType(); }));
  rows.push_back(
      Method("TypeNET.MakeArrayType", self, "MakeArrayType", 0, "", [=] { return self->MakeArrayType(); }));
  // MakeArrayType() and MakeArrayType(2) share a wire name and differ in ID and list: 0 with no
  // items against 1453052650 with one Int32.
  rows.push_back(Method("TypeNET.MakeArrayType(r)", self, "MakeArrayType", 1453052650, Int32(2),
                        [=] { return self->MakeArrayType(2); }));
  rows.push_back(Static("TypeNET.GetTypeFromProgID(s)", T, "GetTypeFromProgID", 1948756573, s,
                        [] { return TypeNET::GetTypeFromProgID("n"); }));
  rows.push_back(Static("TypeNET.GetTypeFromProgID(s, b)", T, "GetTypeFromProgID", 2509775165, s + t,
                        [] { return TypeNET::GetTypeFromProgID("n", true); }));
  // A real std::string here. Passing the second text as a literal, where a Boolean overload
  // competes for the place, is tested further down.
  rows.push_back(Static("TypeNET.GetTypeFromProgID(s, s)", T, "GetTypeFromProgID", 421450877, s + srv,
                        [] { return TypeNET::GetTypeFromProgID("n", std::string("srv")); }));
  rows.push_back(Static("TypeNET.GetTypeFromProgID(s, s, b)", T, "GetTypeFromProgID", 2456685956, s + srv + t,
                        [] { return TypeNET::GetTypeFromProgID("n", "srv", true); }));
  // The identifier is passed as an Unreferenced proxy and travels as a reference.
  rows.push_back(Static("TypeNET.GetTypeFromCLSID(g)", T, "GetTypeFromCLSID", 4035683412, Ref(u),
                        [=] { return TypeNET::GetTypeFromCLSID(u); }));
  rows.push_back(Static("TypeNET.GetTypeFromCLSID(g, b)", T, "GetTypeFromCLSID", 4031809164, Ref(u) + t,
                        [=] { return TypeNET::GetTypeFromCLSID(u, true); }));
  rows.push_back(Static("TypeNET.GetTypeFromCLSID(g, s)", T, "GetTypeFromCLSID", 1633723173, Ref(u) + srv,
                        [=] { return TypeNET::GetTypeFromCLSID(u, std::string("srv")); }));
  rows.push_back(Static("TypeNET.GetTypeFromCLSID(g, s, b)", T, "GetTypeFromCLSID", 3320368365,
                        Ref(u) + srv + f, [=] { return TypeNET::GetTypeFromCLSID(u, "srv", false); }));
  // Here other is the argument of a static call, not the target. 2549178112 returns for each
  // member below that takes a single Type, such as IsSubclassOf and IsAssignableFrom.
  rows.push_back(Static("TypeNET.GetTypeCode", T, "GetTypeCode", 2549178112, Ref(other),
                        [=] { return TypeNET::GetTypeCode(other); }));
  rows.push_back(Static("TypeNET.GetTypeHandle", T, "GetTypeHandle", 1923550299, Ref(obj),
                        [=] { return TypeNET::GetTypeHandle(obj); }));
  rows.push_back(Static("TypeNET.GetTypeFromHandle", T, "GetTypeFromHandle", 997189768, Ref(u),
                        [=] { return TypeNET::GetTypeFromHandle(u); }));
  rows.push_back(
      Method("TypeNET.GetArrayRank", self, "GetArrayRank", 0, "", [=] { return self->GetArrayRank(); }));
  // The flags must arrive as Int32 behind the text. The same ID serves GetField, GetEvent,
  // GetProperty and GetNestedType with text and flags.
  rows.push_back(Method("TypeNET.GetMethod(s, f)", self, "GetMethod", 3288179563, s + flags,
                        [=] { return self->GetMethod("n", bf); }));
  rows.push_back(
      Method("TypeNET.GetMethod(s)", self, "GetMethod", 1948756573, s, [=] { return self->GetMethod("n"); }));
  rows.push_back(Method("TypeNET.GetField(s, f)", self, "GetField", 3288179563, s + flags,
                        [=] { return self->GetField("n", bf); }));
  rows.push_back(
      Method("TypeNET.GetField(s)", self, "GetField", 1948756573, s, [=] { return self->GetField("n"); }));
  rows.push_back(Method("TypeNET.GetInterface(s)", self, "GetInterface", 1948756573, s,
                        [=] { return self->GetInterface("n"); }));
  rows.push_back(Method("TypeNET.GetInterface(s, b)", self, "GetInterface", 2509775165, s + t,
                        [=] { return self->GetInterface("n", true); }));
  rows.push_back(
      Method("TypeNET.GetEvent(s)", self, "GetEvent", 1948756573, s, [=] { return self->GetEvent("n"); }));
  rows.push_back(Method("TypeNET.GetEvent(s, f)", self, "GetEvent", 3288179563, s + flags,
                        [=] { return self->GetEvent("n", bf); }));
  rows.push_back(Method("TypeNET.GetProperty(s, f)", self, "GetProperty", 3288179563, s + flags,
                        [=] { return self->GetProperty("n", bf); }));
  // Three overloads of GetProperty share the name; this one takes a Type second, so a reference is
  // expected where the flags would be.
  rows.push_back(Method("TypeNET.GetProperty(s, t)", self, "GetProperty", 66404748, s + Ref(other),
                        [=] { return self->GetProperty("n", other); }));
  rows.push_back(Method("TypeNET.GetProperty(s)", self, "GetProperty", 1948756573, s,
                        [=] { return self->GetProperty("n"); }));
  rows.push_back(Method("TypeNET.GetNestedType(s)", self, "GetNestedType", 1948756573, s,
                        [=] { return self->GetNestedType("n"); }));
  rows.push_back(Method("TypeNET.GetNestedType(s, f)", self, "GetNestedType", 3288179563, s + flags,
                        [=] { return self->GetNestedType("n", bf); }));
  rows.push_back(Method("TypeNET.GetElementType", self, "GetElementType", 0, "",
                        [=] { return self->GetElementType(); }));
  rows.push_back(Method("TypeNET.GetGenericTypeDefinition", self, "GetGenericTypeDefinition", 0, "",
                        [=] { return self->GetGenericTypeDefinition(); }));
  rows.push_back(
      Method("TypeNET.GetEnumNames", self, "GetEnumNames", 0, "", [=] { return self->GetEnumNames(); }));
  rows.push_back(
      Method("TypeNET.GetEnumValues", self, "GetEnumValues", 0, "", [=] { return self->GetEnumValues(); }));
  rows.push_back(Method("TypeNET.GetEnumUnderlyingType", self, "GetEnumUnderlyingType", 0, "",
                        [=] { return self->GetEnumUnderlyingType(); }));
  rows.push_back(Method("TypeNET.IsEnumDefined", self, "IsEnumDefined", 1923550299, Ref(obj),
                        [=] { return self->IsEnumDefined(obj); }));
  rows.push_back(Method("TypeNET.GetEnumName", self, "GetEnumName", 1923550299, Ref(obj),
                        [=] { return self->GetEnumName(obj); }));
  rows.push_back(Method("TypeNET.IsSubclassOf", self, "IsSubclassOf", 2549178112, Ref(other),
                        [=] { return self->IsSubclassOf(other); }));
  rows.push_back(Method("TypeNET.IsInstanceOfType", self, "IsInstanceOfType", 1923550299, Ref(obj),
                        [=] { return self->IsInstanceOfType(obj); }));
  rows.push_back(Method("TypeNET.IsAssignableFrom", self, "IsAssignableFrom", 2549178112, Ref(other),
                        [=] { return self->IsAssignableFrom(other); }));
  rows.push_back(Method("TypeNET.IsEquivalentTo", self, "IsEquivalentTo", 2549178112, Ref(other),
                        [=] { return self->IsEquivalentTo(other); }));
  AddObjectMembers(rows, "TypeNET", self, obj);
  // other is a TypeNET*, so the typed overload wins and the ID is 2549178112. The Equals row just
  // added by AddObjectMembers goes through a base pointer and expects 1923550299.
  rows.push_back(Method("TypeNET.Equals(Type)", self, "Equals", 2549178112, Ref(other),
                        [=] { return self->Equals(other); }));
  rows.push_back(Method("TypeNET.GetInterfaceMap", self, "GetInterfaceMap", 2549178112, Ref(other),
                        [=] { return self->GetInterfaceMap(other); }));
  rows.push_back(Method("TypeNET.IsDefined", self, "IsDefined", 3337523305, Ref(other) + t,
                        [=] { return self->IsDefined(other, true); }));
  // The C++ name ends in 1 but the wire name does not, so the request must be the same as that of
  // GetType in AddObjectMembers.
  rows.push_back(Method("TypeNET.GetType1", self, "GetType", 0, "", [=] { return self->GetType1(); }));
  Walk(rows);
}

// Covers StringBuilder, most of whose rows are overloads of Append and Insert. Those with a single
// value are paired by a local helper; the others are written out.
TEST_F(TMemberTableTest, StringBuilderMembers) {
  auto* self = Make<StringBuilder>();
  auto* other = Make<StringBuilder>();
  auto* obj = Make<TDVObject>();
  auto* chars = Make<CharArray>();
  auto* u = Make<Unreferenced>();
  const std::string SB = "System.Text.StringBuilder";
  const std::string i1 = Int32(1), i2 = Int32(2), i3 = Int32(3), v = Str("v"), w = Str("w");
  std::vector<TRow> rows;
  EXPECT_EQ(StringBuilder::DVFullTypeName(), SB);
  rows.push_back(Prop("StringBuilder.Capacity", self, "Capacity", "", [=] { return self->CapacityRead(); }));
  rows.push_back(PropWrite("StringBuilder.CapacityWrite", self, "Capacity", Int32(16), "",
                           [=] { self->CapacityWrite(16); }));
  rows.push_back(Prop("StringBuilder.Chars", self, "Chars", i2, [=] { return self->CharsRead(2); }));
  // The arguments are index, then character, but the expected request has the character first and
  // the index in the list at the end.
  rows.push_back(PropWrite("StringBuilder.CharsWrite", self, "Chars", Item(u'x'), i3,
                           [=] { self->CharsWrite(3, u'x'); }));
  rows.push_back(Prop("StringBuilder.Length", self, "Length", "", [=] { return self->LengthRead(); }));
  rows.push_back(
      PropWrite("StringBuilder.LengthWrite", self, "Length", Int32(5), "", [=] { self->LengthWrite(5); }));
  rows.push_back(
      Prop("StringBuilder.MaxCapacity", self, "MaxCapacity", "", [=] { return self->MaxCapacityRead(); }));
  rows.push_back(Ctor("StringBuilder.Create", SB, 0, "", [] { return new StringBuilder; }));
  rows.push_back(Ctor("StringBuilder.Create(c)", SB, 1453052650, i1, [] { return new StringBuilder(1); }));
  // The constructors taking text and those taking numbers are separated by ID alone; the type name
  // is the same for all of them.
  rows.push_back(
      Ctor("StringBuilder.Create(s)", SB, 1948756573, v, [] { return new StringBuilder(std::string("v")); }));
  rows.push_back(
      Ctor("StringBuilder.Create(s, c)", SB, 2986416639, v + i1, [] { return new StringBuilder("v", 1); }));
  rows.push_back(Ctor("StringBuilder.Create(s, i, l, c)", SB, 2062809758, v + i1 + i2 + i3,
                      [] { return new StringBuilder("v", 1, 2, 3); }));
  // Capacity and maximum are both Int32, so the values 1 and 2 are what show that their order is
  // kept.
  rows.push_back(
      Ctor("StringBuilder.Create(c, m)", SB, 268563088, i1 + i2, [] { return new StringBuilder(1, 2); }));
  rows.push_back(Method("StringBuilder.EnsureCapacity", self, "EnsureCapacity", 1453052650, i1,
                        [=] { return self->EnsureCapacity(1); }));
  // Shares the wire name with the plain ToString added at the end, but has two items and an ID
  // other than 0.
  rows.push_back(Method("StringBuilder.ToString(i, l)", self, "ToString", 268563088, i1 + i2,
                        [=] { return self->ToString(1, 2); }));
  rows.push_back(Method("StringBuilder.Clear", self, "Clear", 0, "", [=] { return self->Clear(); }));
  // The character comes before the repeat count. Both are needed in that order, as the list
  // carries no parameter names.
  rows.push_back(Method("StringBuilder.Append(c, n)", self, "Append", 2822373593, Item(u'c') + i2,
                        [=] { return self->Append(u'c', 2); }));
  rows.push_back(Method("StringBuilder.Append(a, i, n)", self, "Append", 4264003961, Ref(chars) + i1 + i2,
                        [=] { return self->Append(chars, 1, 2); }));
  rows.push_back(Method("StringBuilder.Append(s)", self, "Append", 1948756573, v,
                        [=] { return self->Append(std::string("v")); }));
  // The same request as the row above, reached from a literal: the text overload must be chosen,
  // not the Boolean one.
  rows.push_back(Method("StringBuilder.Append(literal)", self, "Append", 1948756573, v,
                        [=] { return self->Append("v"); }));
  rows.push_back(Method("StringBuilder.Append(s, i, n)", self, "Append", 2714354126, v + i1 + i2,
                        [=] { return self->Append("v", 1, 2); }));
  rows.push_back(
      Method("StringBuilder.AppendLine", self, "AppendLine", 0, "", [=] { return self->AppendLine(); }));
  rows.push_back(Method("StringBuilder.AppendLine(s)", self, "AppendLine", 1948756573, v,
                        [=] { return self->AppendLine("v"); }));
  // The array stands between the two groups of numbers. Insert(i, a, s, n) further down has the
  // same parameter types and so the same ID, 3466696212.
  rows.push_back(Method("StringBuilder.CopyTo", self, "CopyTo", 3466696212, i1 + Ref(chars) + i2 + i3,
                        [=] { self->CopyTo(1, chars, 2, 3); }));
  rows.push_back(Method("StringBuilder.Insert(i, s, n)", self, "Insert", 3632049148, i1 + v + i2,
                        [=] { return self->Insert(1, "v", 2); }));
  rows.push_back(
      Method("StringBuilder.Remove", self, "Remove", 268563088, i1 + i2, [=] { return self->Remove(1, 2); }));
  // One Append and one Insert per value type, each with its own ID.
  const auto value = [&](const std::string& aName, std::uint32_t aAppendID, std::uint32_t aInsertID,
                         const std::string& aItem, std::function<StringBuilder*()> aAppend,
                         std::function<StringBuilder*()> aInsert) {
    rows.push_back(Method("StringBuilder.Append(" + aName + ")", self, "Append", aAppendID, aItem, aAppend));
    rows.push_back(
        Method("StringBuilder.Insert(i, " + aName + ")", self, "Insert", aInsertID, i1 + aItem, aInsert));
  };
  // The two IDs are passed side by side, Append first. For Boolean they are 2929408139 and
  // 1076219813; swapping them would fail both rows.
  value(
      "Boolean", 2929408139, 1076219813, Item(true), [=] { return self->Append(true); },
      [=] { return self->Insert(1, true); });
  // The braces with a named type select the overload. A plain -2 is an int and would reach the
  // Int32 pair below.
  value(
      "SByte", 2191702297, 3292043619, Item(std::int8_t{-2}), [=] { return self->Append(std::int8_t{-2}); },
      [=] { return self->Insert(1, std::int8_t{-2}); });
  value(
      "Byte", 2136511998, 2361824849, Item(std::uint8_t{200}),
      [=] { return self->Append(std::uint8_t{200}); }, [=] { return self->Insert(1, std::uint8_t{200}); });
  value(
      "Char", 3052628409, 1181575702, Item(u'c'), [=] { return self->Append(u'c'); },
      [=] { return self->Insert(1, u'c'); });
  value(
      "Int16", 829670272, 2011816954, Item(std::int16_t{-3}), [=] { return self->Append(std::int16_t{-3}); },
      [=] { return self->Insert(1, std::int16_t{-3}); });
  // Plain ints, so this pair shows where an untyped number goes. The IDs are those of one Int32
  // and of two Int32, seen in other classes as well.
  value(
      "Int32", 1453052650, 268563088, Int32(-4), [=] { return self->Append(-4); },
      [=] { return self->Insert(1, -4); });
  value(
      "Int64", 101365639, 1083217917, Item(std::int64_t{-5}), [=] { return self->Append(std::int64_t{-5}); },
      [=] { return self->Insert(1, std::int64_t{-5}); });
  // The f suffix picks Single; without it the literal is a double and would reach the pair below.
  value(
      "Single", 3205627972, 260309574, Item(1.5f), [=] { return self->Append(1.5f); },
      [=] { return self->Insert(1, 1.5f); });
  value(
      "Double", 3957069752, 1531581882, Item(2.25), [=] { return self->Append(2.25); },
      [=] { return self->Insert(1, 2.25); });
  // The L suffix makes a long double, which is expected as a Decimal and has IDs of its own,
  // distinct from those of Double.
  value(
      "Decimal", 2216979236, 1788517386, Item(3.5L), [=] { return self->Append(3.5L); },
      [=] { return self->Insert(1, 3.5L); });
  value(
      "UInt16", 1815116621, 3701897551, Item(std::uint16_t{6}),
      [=] { return self->Append(std::uint16_t{6}); }, [=] { return self->Insert(1, std::uint16_t{6}); });
  value(
      "UInt32", 198732327, 3142477861, Item(std::uint32_t{7}), [=] { return self->Append(std::uint32_t{7}); },
      [=] { return self->Insert(1, std::uint32_t{7}); });
  value(
      "UInt64", 1531514698, 3957263688, Item(std::uint64_t{8}),
      [=] { return self->Append(std::uint64_t{8}); }, [=] { return self->Insert(1, std::uint64_t{8}); });
  // The cast gives the argument the plain base pointer type, so the choice of the Object overload
  // does not rest on obj happening to be a TDVObject.
  value(
      "Object", 1923550299, 3257994841, Ref(obj),
      [=] { return self->Append(static_cast<const TDVBaseObject*>(obj)); },
      [=] { return self->Insert(1, static_cast<const TDVBaseObject*>(obj)); });
  // An array proxy passed with its own type must reach the Char[] overload. If it were taken as an
  // Object, the ID would be 1923550299 and not 3233558717, while the reference item would look the
  // same.
  value(
      "Char[]", 3233558717, 1881813695, Ref(chars), [=] { return self->Append(chars); },
      [=] { return self->Insert(1, chars); });
  value(
      "String", 1948756573, 3299977311, v, [=] { return self->Append("v"); },
      [=] { return self->Insert(1, "v"); });
  rows.push_back(Method("StringBuilder.Insert(i, a, s, n)", self, "Insert", 3466696212,
                        i1 + Ref(chars) + i2 + i3, [=] { return self->Insert(1, chars, 2, 3); }));
  rows.push_back(Method("StringBuilder.AppendFormat(f, a)", self, "AppendFormat", 530477691, v + Ref(obj),
                        [=] { return self->AppendFormat("v", obj); }));
  // The null argument is expected as an item of its own; leaving it out would turn the request
  // into the shape of the overload with one argument.
  rows.push_back(Method("StringBuilder.AppendFormat(f, a, b)", self, "AppendFormat", 3161389816,
                        v + Ref(obj) + Null(), [=] { return self->AppendFormat("v", obj, nullptr); }));
  // Null, obj and other are three different items, so each place in the list can be told from the
  // rest.
  rows.push_back(Method("StringBuilder.AppendFormat(f, a, b, c)", self, "AppendFormat", 3768154772,
                        v + Null() + Ref(obj) + Ref(other),
                        [=] { return self->AppendFormat("v", nullptr, obj, other); }));
  rows.push_back(Method("StringBuilder.Replace(s, s)", self, "Replace", 421450877, v + w,
                        [=] { return self->Replace("v", "w"); }));
  // Typed Equals: other has the static type StringBuilder*, and the ID differs from that of the
  // Object overload.
  rows.push_back(Method("StringBuilder.Equals(StringBuilder)", self, "Equals", 1674886000, Ref(other),
                        [=] { return self->Equals(other); }));
  // Two different texts and two different numbers make each of the four places distinguishable.
  rows.push_back(Method("StringBuilder.Replace(s, s, i, n)", self, "Replace", 744926402, v + w + i1 + i2,
                        [=] { return self->Replace("v", "w", 1, 2); }));
  rows.push_back(Method("StringBuilder.Replace(c, c)", self, "Replace", 3225037857, Item(u'a') + Item(u'b'),
                        [=] { return self->Replace(u'a', u'b'); }));
  rows.push_back(Method("StringBuilder.Replace(c, c, i, n)", self, "Replace", 3624233390,
                        Item(u'a') + Item(u'b') + i1 + i2, [=] { return self->Replace(u'a', u'b', 1, 2); }));
  // Takes an Unreferenced proxy with a count. The expected list looks like that of a call with an
  // object and an Int32, so the ID is what identifies the overload.
  rows.push_back(Method("StringBuilder.Append(p, n)", self, "Append", 3048449988, Ref(u) + i2,
                        [=] { return self->Append(u, 2); }));
  AddObjectMembers(rows, "StringBuilder", self, obj);
  Walk(rows);
}

// Covers DateTime, where many constructors differ only in how many numbers they take and in what
// follows them.
TEST_F(TMemberTableTest, DateTimeMembers) {
  auto* self = Make<DateTime>();
  auto* other = Make<DateTime>();
  auto* obj = Make<TDVObject>();
  auto* u = Make<Unreferenced>();
  const std::string DT = "System.DateTime";
  const std::string i1 = Int32(1), i2 = Int32(2), i3 = Int32(3), i4 = Int32(4), i5 = Int32(5), i6 = Int32(6),
                    i7 = Int32(7);
  // The kinds are expected as Int32 items: 1 for Utc and 2 for LocalNET. They are equal in bytes
  // to i1 and i2, so a kind is recognizable by its place and the signature ID alone.
  const std::string l9 = Item(std::int64_t{9}), d = Item(0.5), utc = Int32(1), local = Int32(2);
  std::vector<TRow> rows;
  EXPECT_EQ(DateTime::DVFullTypeName(), DT);
  rows.push_back(Prop("DateTime.Date", self, "Date", "", [=] { return self->DateRead(); }));
  // Properties that return an Int32, read through member pointers as in the TypeNET tables.
  const std::vector<std::pair<const char*, std::int32_t (DateTime::*)()>> numbers = {
      {"Day", &DateTime::DayRead},       {"DayOfYear", &DateTime::DayOfYearRead},
      {"Hour", &DateTime::HourRead},     {"Millisecond", &DateTime::MillisecondRead},
      {"Minute", &DateTime::MinuteRead}, {"Month", &DateTime::MonthRead},
      {"Second", &DateTime::SecondRead}, {"Year", &DateTime::YearRead}};
  for (const auto& [name, read] : numbers) {
    rows.push_back(
        Prop(std::string("DateTime.") + name, self, name, "", [=, read = read] { return (self->*read)(); }));
  }
  rows.push_back(Prop("DateTime.DayOfWeek", self, "DayOfWeek", "", [=] { return self->DayOfWeekRead(); }));
  rows.push_back(Prop("DateTime.Kind", self, "Kind", "", [=] { return self->KindRead(); }));
  rows.push_back(Prop("DateTime.Ticks", self, "Ticks", "", [=] { return self->TicksRead(); }));
  rows.push_back(Prop("DateTime.TimeOfDay", self, "TimeOfDay", "", [=] { return self->TimeOfDayRead(); }));
  // Class-level properties: null target and the type name. MinValue and MaxValue below are fields
  // and take the other operation.
  rows.push_back(StaticProp("DateTime.Now", DT, "Now", [] { return DateTime::NowRead(); }));
  rows.push_back(StaticProp("DateTime.Today", DT, "Today", [] { return DateTime::TodayRead(); }));
  rows.push_back(StaticProp("DateTime.UtcNow", DT, "UtcNow", [] { return DateTime::UtcNowRead(); }));
  rows.push_back(Field("DateTime.MinValue", DT, "MinValue", [] { return DateTime::MinValueRead(); }));
  rows.push_back(FieldWrite("DateTime.MinValueWrite", DT, "MinValue", Ref(other),
                            [=] { DateTime::MinValueWrite(other); }));
  rows.push_back(Field("DateTime.MaxValue", DT, "MaxValue", [] { return DateTime::MaxValueRead(); }));
  // Writes a null, so the value item must be a null item and not be missing.
  rows.push_back(
      FieldWrite("DateTime.MaxValueWrite", DT, "MaxValue", Null(), [] { DateTime::MaxValueWrite(nullptr); }));
  const auto K = DateTimeKind::Utc;
  // The explicit Int64 picks the constructor that takes ticks; its ID is the one for a single
  // Int64, as in AddTicks and FromBinary.
  rows.push_back(Ctor("DateTime.Create(t)", DT, 101365639, l9, [] { return new DateTime(std::int64_t{9}); }));
  rows.push_back(Ctor("DateTime.Create(t, k)", DT, 885493942, l9 + utc,
                      [=] { return new DateTime(std::int64_t{9}, K); }));
  rows.push_back(
      Ctor("DateTime.Create(y, m, d)", DT, 3717399425, i1 + i2 + i3, [] { return new DateTime(1, 2, 3); }));
  rows.push_back(Ctor("DateTime.Create(y, m, d, c)", DT, 2249165095, i1 + i2 + i3 + Ref(u),
                      [=] { return new DateTime(1, 2, 3, u); }));
  rows.push_back(Ctor("DateTime.Create(6 Int32)", DT, 1613891960, i1 + i2 + i3 + i4 + i5 + i6,
                      [] { return new DateTime(1, 2, 3, 4, 5, 6); }));
  // The expected list has the same bytes as that of the seven Int32 constructor below: 1 to 6,
  // then Int32(2). Only the ID, 3668330628 against 2920268861, proves that the kind overload was
  // chosen.
  rows.push_back(Ctor("DateTime.Create(6 Int32, k)", DT, 3668330628, i1 + i2 + i3 + i4 + i5 + i6 + local,
                      [] { return new DateTime(1, 2, 3, 4, 5, 6, DateTimeKind::LocalNET); }));
  rows.push_back(Ctor("DateTime.Create(6 Int32, c)", DT, 1779578975, i1 + i2 + i3 + i4 + i5 + i6 + Ref(u),
                      [=] { return new DateTime(1, 2, 3, 4, 5, 6, u); }));
  // The last number is 2 and not 7, which makes the items coincide with those of LocalNET above
  // and leaves the ID as the sole difference.
  rows.push_back(Ctor("DateTime.Create(7 Int32)", DT, 2920268861, i1 + i2 + i3 + i4 + i5 + i6 + local,
                      [] { return new DateTime(1, 2, 3, 4, 5, 6, 2); }));
  rows.push_back(Ctor("DateTime.Create(7 Int32, k)", DT, 830966731, i1 + i2 + i3 + i4 + i5 + i6 + i7 + utc,
                      [=] { return new DateTime(1, 2, 3, 4, 5, 6, 7, K); }));
  // The cast gives the null a type, so that it names the overload taking an Unreferenced pointer.
  // The null still fills the eighth place in the list.
  rows.push_back(
      Ctor("DateTime.Create(7 Int32, c)", DT, 4259485607, i1 + i2 + i3 + i4 + i5 + i6 + i7 + Null(),
           [] { return new DateTime(1, 2, 3, 4, 5, 6, 7, static_cast<const Unreferenced*>(nullptr)); }));
  // The object comes before the kind. This is the longest parameter list of the class, with nine
  // items.
  rows.push_back(Ctor("DateTime.Create(7 Int32, c, k)", DT, 3939644727,
                      i1 + i2 + i3 + i4 + i5 + i6 + i7 + Ref(u) + utc,
                      [=] { return new DateTime(1, 2, 3, 4, 5, 6, 7, u, K); }));
  // The C++ name differs from the wire name, which is "Add". Naming the row's method AddNET would
  // fail the comparison.
  rows.push_back(Method("DateTime.AddNET", self, "Add", 3567265667, Ref(u), [=] { return self->AddNET(u); }));
  const std::vector<std::pair<const char*, DateTime* (DateTime::*)(double)>> adds = {
      {"AddDays", &DateTime::AddDays},
      {"AddHours", &DateTime::AddHours},
      {"AddMilliseconds", &DateTime::AddMilliseconds},
      {"AddMinutes", &DateTime::AddMinutes},
      {"AddSeconds", &DateTime::AddSeconds}};
  // add = add copies the member pointer into the closure, as in the property loops. The five
  // methods share an ID because each takes one Double; only the name in the request differs.
  for (const auto& [name, add] : adds) {
    rows.push_back(Method(std::string("DateTime.") + name, self, name, 3957069752, d,
                          [=, add = add] { return (self->*add)(0.5); }));
  }
  rows.push_back(
      Method("DateTime.AddMonths", self, "AddMonths", 1453052650, i3, [=] { return self->AddMonths(3); }));
  rows.push_back(
      Method("DateTime.AddTicks", self, "AddTicks", 101365639, l9, [=] { return self->AddTicks(9); }));
  rows.push_back(
      Method("DateTime.AddYears", self, "AddYears", 1453052650, i4, [=] { return self->AddYears(4); }));
  // Both arguments are null; a static call may have no object at all in its items.
  rows.push_back(Static("DateTime.Compare", DT, "Compare", 3454563987, Null() + Null(),
                        [] { return DateTime::Compare(nullptr, nullptr); }));
  rows.push_back(Method("DateTime.CompareTo(Object)", self, "CompareTo", 1923550299, Ref(obj),
                        [=] { return self->CompareTo(obj); }));
  rows.push_back(Method("DateTime.CompareTo(DateTime)", self, "CompareTo", 740049904, Ref(other),
                        [=] { return self->CompareTo(other); }));
  rows.push_back(Static("DateTime.DaysInMonth", DT, "DaysInMonth", 268563088, i1 + i2,
                        [] { return DateTime::DaysInMonth(1, 2); }));
  // The cast forces the Object overload although obj is a derived proxy. The row after it passes a
  // DateTime* and must reach the typed overload with ID 740049904.
  rows.push_back(Method("DateTime.Equals(Object)", self, "Equals", 1923550299, Ref(obj),
                        [=] { return self->Equals(static_cast<const TDVBaseObject*>(obj)); }));
  rows.push_back(Method("DateTime.Equals(DateTime)", self, "Equals", 740049904, Ref(other),
                        [=] { return self->Equals(other); }));
  // Static, so both operands are in the parameter list and the type name is filled in; self is an
  // argument here and not a target.
  rows.push_back(Static("DateTime.Equals(a, b)", DT, "Equals", 3454563987, Ref(self) + Ref(other),
                        [=] { return DateTime::Equals(self, other); }));
  rows.push_back(
      Static("DateTime.FromBinary", DT, "FromBinary", 101365639, l9, [] { return DateTime::FromBinary(9); }));
  rows.push_back(Static("DateTime.FromFileTime", DT, "FromFileTime", 101365639, l9,
                        [] { return DateTime::FromFileTime(9); }));
  rows.push_back(Static("DateTime.FromFileTimeUtc", DT, "FromFileTimeUtc", 101365639, l9,
                        [] { return DateTime::FromFileTimeUtc(9); }));
  rows.push_back(Static("DateTime.FromOADate", DT, "FromOADate", 3957069752, d,
                        [] { return DateTime::FromOADate(0.5); }));
  rows.push_back(Method("DateTime.IsDaylightSavingTime", self, "IsDaylightSavingTime", 0, "",
                        [=] { return self->IsDaylightSavingTime(); }));
  // An object followed by an enum value, which is expected as an Int32 item.
  rows.push_back(Static("DateTime.SpecifyKind", DT, "SpecifyKind", 2868355728, Ref(other) + utc,
                        [=] { return DateTime::SpecifyKind(other, K); }));
  rows.push_back(Method("DateTime.ToBinary", self, "ToBinary", 0, "", [=] { return self->ToBinary(); }));
  rows.push_back(Static("DateTime.IsLeapYear", DT, "IsLeapYear", 1453052650, i4,
                        [] { return DateTime::IsLeapYear(4); }));
  rows.push_back(
      Static("DateTime.Parse", DT, "Parse", 1948756573, Str("2020"), [] { return DateTime::Parse("2020"); }));
  // Two overloads with one reference each: a DateTime* gives 740049904 and an Unreferenced* gives
  // 3567265667, the ID that AddNET also has.
  rows.push_back(Method("DateTime.Subtract(DateTime)", self, "Subtract", 740049904, Ref(other),
                        [=] { return self->Subtract(other); }));
  rows.push_back(Method("DateTime.Subtract(TimeSpan)", self, "Subtract", 3567265667, Ref(u),
                        [=] { return self->Subtract(u); }));
  rows.push_back(Method("DateTime.ToOADate", self, "ToOADate", 0, "", [=] { return self->ToOADate(); }));
  rows.push_back(
      Method("DateTime.ToFileTime", self, "ToFileTime", 0, "", [=] { return self->ToFileTime(); }));
  rows.push_back(
      Method("DateTime.ToFileTimeUtc", self, "ToFileTimeUtc", 0, "", [=] { return self->ToFileTimeUtc(); }));
  rows.push_back(
      Method("DateTime.ToLocalTime", self, "ToLocalTime", 0, "", [=] { return self->ToLocalTime(); }));
  const std::vector<std::pair<const char*, std::string (DateTime::*)()>> texts = {
      {"ToLongDateString", &DateTime::ToLongDateString},
      {"ToLongTimeString", &DateTime::ToLongTimeString},
      {"ToShortDateString", &DateTime::ToShortDateString},
      {"ToShortTimeString", &DateTime::ToShortTimeString}};
  for (const auto& [name, text] : texts) {
    rows.push_back(Method(std::string("DateTime.") + name, self, name, 0, "",
                          [=, text = text] { return (self->*text)(); }));
  }
  rows.push_back(Method("DateTime.ToString(f)", self, "ToString", 1948756573, Str("f"),
                        [=] { return self->ToString("f"); }));
  rows.push_back(Method("DateTime.ToUniversalTime", self, "ToUniversalTime", 0, "",
                        [=] { return self->ToUniversalTime(); }));
  rows.push_back(Method("DateTime.GetDateTimeFormats", self, "GetDateTimeFormats", 0, "",
                        [=] { return self->GetDateTimeFormats(); }));
  // The u prefix is required: a plain 'd' is refused at compile time, as the assertions at the end
  // show.
  rows.push_back(Method("DateTime.GetDateTimeFormats(c)", self, "GetDateTimeFormats", 3052628409, Item(u'd'),
                        [=] { return self->GetDateTimeFormats(u'd'); }));
  rows.push_back(
      Method("DateTime.GetTypeCode", self, "GetTypeCode", 0, "", [=] { return self->GetTypeCode(); }));
  AddObjectMembers(rows, "DateTime", self, obj);
  Walk(rows);
}

TEST_F(TMemberTableTest, ClassGenerator) {
  auto* self = Make<DelphiIdeWithDvp>();
  auto* ide = Make<DelphiIDE>();
  auto* obj = Make<TDVObject>();
  const std::string W = "Wrapforge.DelphiIdeWithDvp";
  std::vector<TRow> rows;
  EXPECT_EQ(DelphiIdeWithDvp::DVFullTypeName(), W);
  EXPECT_EQ(DelphiIDE::DVFullTypeName(), "Wrapforge.DelphiIDE");
  // Setting a handler has its own operation and a short request: target, event name and a zero
  // Int32, with neither type name nor parameter list. The wire name is "OnMessage", without the
  // first "On" of the C++ member.
  rows.push_back(Sent("DelphiIdeWithDvp.OnOnMessageWrite", "SetEvent",
                      Ref(self) + Str("OnMessage") + Int32(0),
                      [=] { self->OnOnMessageWrite([](const std::string&) {}); }));
  rows.push_back(Ctor("DelphiIdeWithDvp.Create", W, 1948756573, Str("p.dvp"),
                      [] { return new DelphiIdeWithDvp(std::string("p.dvp")); }));
  // Methods without parameters or result, so their rows queue no answer and expect ID 0.
  const std::vector<std::pair<const char*, void (DelphiIdeWithDvp::*)()>> shows = {
      {"ShowAllAsms", &DelphiIdeWithDvp::ShowAllAsms},
      {"ShowGacAsms", &DelphiIdeWithDvp::ShowGacAsms},
      {"ShowUserAsms", &DelphiIdeWithDvp::ShowUserAsms},
      {"ShowUsedTypes", &DelphiIdeWithDvp::ShowUsedTypes},
      {"ShowAndGenerate", &DelphiIdeWithDvp::ShowAndGenerate}};
  for (const auto& [name, show] : shows) {
    rows.push_back(Method(std::string("DelphiIdeWithDvp.") + name, self, name, 0, "",
                          [=, show = show] { (self->*show)(); }));
  }
  rows.push_back(Method("DelphiIdeWithDvp.GetAutoGenerate", self, "GetAutoGenerate", 0, "",
                        [=] { return self->GetAutoGenerate(); }));
  // One Boolean gives the same ID as StringBuilder.Append(true), 2929408139.
  rows.push_back(Method("DelphiIdeWithDvp.SetAutoGenerate", self, "SetAutoGenerate", 2929408139, Item(true),
                        [=] { self->SetAutoGenerate(true); }));
  rows.push_back(Method("DelphiIdeWithDvp.AutoGenerate", self, "AutoGenerate", 0, "",
                        [=] { return self->AutoGenerate(); }));
  AddObjectMembers(rows, "DelphiIdeWithDvp", self, obj);
  AddObjectMembers(rows, "DelphiIDE", ide, obj);
  Walk(rows);
}

// A member that takes a String, called with a literal and with a const char*: both reach the String
// overload, also where another overload takes a Boolean at the same place.
template <class F>
void AddTextRows(std::vector<TRow>& aRows, const std::string& aLabel, const TDVBaseObject* aSelf,
                 const std::string& aTypeName, const std::string& aName, std::uint32_t aID,
                 const std::string& aParams, F aCall) {
  // The literal reaches aCall as an array of two chars, not as a pointer. That works only because
  // the callers take const auto&; a plain auto parameter would decay it and make this row equal to
  // the next one.
  aRows.push_back(MethodRow(aLabel + " with a literal", aSelf, aTypeName, aName, aID, aParams,
                            [aCall] { return aCall("n"); }));
  // Here the argument has the type const char*, the second form in which text arrives. Both rows
  // expect the same ID and the same bytes.
  aRows.push_back(MethodRow(aLabel + " with a const char*", aSelf, aTypeName, aName, aID, aParams, [aCall] {
    const char* text = "n";
    return aCall(text);
  }));
}
template <class F>
void AddTextCtorRows(std::vector<TRow>& aRows, const std::string& aLabel, const std::string& aTypeName,
                     std::uint32_t aID, const std::string& aParams, F aMake) {
  // Same pair of rows for constructors. Each row makes and frees its own proxy, since Ctor calls
  // aMake anew.
  aRows.push_back(Ctor(aLabel + " with a literal", aTypeName, aID, aParams, [aMake] { return aMake("n"); }));
  aRows.push_back(Ctor(aLabel + " with a const char*", aTypeName, aID, aParams, [aMake] {
    const char* text = "n";
    return aMake(text);
  }));
}

// Repeats the text-taking members with C strings. In ordinary overload resolution the built-in
// conversion from pointer to bool ranks ahead of the conversion to std::string, so a Boolean
// overload could take the call; the expected IDs show that the String one is chosen.
TEST_F(TMemberTableTest, EveryStringParameterTakesCStrings) {
  auto* type = Make<TypeNET>();
  auto* other = Make<TypeNET>();
  auto* sb = Make<StringBuilder>();
  auto* dt = Make<DateTime>();
  auto* strings = Make<StringArray>();
  auto* obj = Make<TDVObject>();
  auto* u = Make<Unreferenced>();
  const std::string T = "System.Type", SB = "System.Text.StringBuilder";
  const std::string n = Str("n"), t = Item(true), f = Item(false), i1 = Int32(1), i2 = Int32(2),
                    i3 = Int32(3);
  const std::string flags = Int32(4);
  const auto bf = static_cast<BindingFlags>(4);
  std::vector<TRow> rows;
  // Fills in the type name from the target: "System.Type" when there is none, empty otherwise.
  // Static members of any other class can't go through it, which is why DateTime.Parse calls
  // AddTextRows directly.
  const auto text = [&](const std::string& aLabel, const TDVBaseObject* aSelf, const std::string& aName,
                        std::uint32_t aID, const std::string& aParams, auto aCall) {
    AddTextRows(rows, aLabel, aSelf, aSelf == nullptr ? T : "", aName, aID, aParams, aCall);
  };
  text("TypeNET.GetType(s, b, b)", nullptr, "GetType", 826961985, n + t + f,
       [](const auto& aText) { return TypeNET::GetType(aText, true, false); });
  text("TypeNET.GetType(s, b)", nullptr, "GetType", 2509775165, n + f,
       [](const auto& aText) { return TypeNET::GetType(aText, false); });
  text("TypeNET.GetType(s)", nullptr, "GetType", 1948756573, n,
       [](const auto& aText) { return TypeNET::GetType(aText); });
  text("TypeNET.ReflectionOnlyGetType", nullptr, "ReflectionOnlyGetType", 826961985, n + f + t,
       [](const auto& aText) { return TypeNET::ReflectionOnlyGetType(aText, false, true); });
  text("TypeNET.GetTypeFromProgID(s)", nullptr, "GetTypeFromProgID", 1948756573, n,
       [](const auto& aText) { return TypeNET::GetTypeFromProgID(aText); });
  text("TypeNET.GetTypeFromProgID(s, b)", nullptr, "GetTypeFromProgID", 2509775165, n + t,
       [](const auto& aText) { return TypeNET::GetTypeFromProgID(aText, true); });
  // The text competes with a Boolean for the second place. The expected ID is 421450877; if the
  // pointer became a bool, it would be 2509775165 and the item a Boolean.
  text("TypeNET.GetTypeFromProgID(s, s)", nullptr, "GetTypeFromProgID", 421450877, n + n,
       [](const auto& aText) { return TypeNET::GetTypeFromProgID(aText, aText); });
  text("TypeNET.GetTypeFromProgID(s, s, b)", nullptr, "GetTypeFromProgID", 2456685956, n + n + f,
       [](const auto& aText) { return TypeNET::GetTypeFromProgID(aText, aText, false); });
  // The same contest behind an object: 1633723173 is the text overload, 4031809164 the Boolean
  // one.
  text("TypeNET.GetTypeFromCLSID(g, s)", nullptr, "GetTypeFromCLSID", 1633723173, Ref(u) + n,
       [=](const auto& aText) { return TypeNET::GetTypeFromCLSID(u, aText); });
  text("TypeNET.GetTypeFromCLSID(g, s, b)", nullptr, "GetTypeFromCLSID", 3320368365, Ref(u) + n + t,
       [=](const auto& aText) { return TypeNET::GetTypeFromCLSID(u, aText, true); });
  text("TypeNET.GetMethod(s, f)", type, "GetMethod", 3288179563, n + flags,
       [=](const auto& aText) { return type->GetMethod(aText, bf); });
  text("TypeNET.GetMethod(s)", type, "GetMethod", 1948756573, n,
       [=](const auto& aText) { return type->GetMethod(aText); });
  text("TypeNET.GetField(s, f)", type, "GetField", 3288179563, n + flags,
       [=](const auto& aText) { return type->GetField(aText, bf); });
  text("TypeNET.GetField(s)", type, "GetField", 1948756573, n,
       [=](const auto& aText) { return type->GetField(aText); });
  text("TypeNET.GetInterface(s)", type, "GetInterface", 1948756573, n,
       [=](const auto& aText) { return type->GetInterface(aText); });
  text("TypeNET.GetInterface(s, b)", type, "GetInterface", 2509775165, n + t,
       [=](const auto& aText) { return type->GetInterface(aText, true); });
  text("TypeNET.GetEvent(s)", type, "GetEvent", 1948756573, n,
       [=](const auto& aText) { return type->GetEvent(aText); });
  text("TypeNET.GetEvent(s, f)", type, "GetEvent", 3288179563, n + flags,
       [=](const auto& aText) { return type->GetEvent(aText, bf); });
  text("TypeNET.GetProperty(s, f)", type, "GetProperty", 3288179563, n + flags,
       [=](const auto& aText) { return type->GetProperty(aText, bf); });
  text("TypeNET.GetProperty(s, t)", type, "GetProperty", 66404748, n + Ref(other),
       [=](const auto& aText) { return type->GetProperty(aText, other); });
  text("TypeNET.GetProperty(s)", type, "GetProperty", 1948756573, n,
       [=](const auto& aText) { return type->GetProperty(aText); });
  text("TypeNET.GetNestedType(s)", type, "GetNestedType", 1948756573, n,
       [=](const auto& aText) { return type->GetNestedType(aText); });
  text("TypeNET.GetNestedType(s, f)", type, "GetNestedType", 3288179563, n + flags,
       [=](const auto& aText) { return type->GetNestedType(aText, bf); });
  AddTextCtorRows(rows, "StringBuilder.Create(s)", SB, 1948756573, n,
                  [](const auto& aText) { return new StringBuilder(aText); });
  AddTextCtorRows(rows, "StringBuilder.Create(s, c)", SB, 2986416639, n + i1,
                  [](const auto& aText) { return new StringBuilder(aText, 1); });
  AddTextCtorRows(rows, "StringBuilder.Create(s, i, l, c)", SB, 2062809758, n + i1 + i2 + i3,
                  [](const auto& aText) { return new StringBuilder(aText, 1, 2, 3); });
  // Append has an overload for Boolean, 2929408139. The text must give 1948756573 and a string
  // item instead.
  text("StringBuilder.Append(s)", sb, "Append", 1948756573, n,
       [=](const auto& aText) { return sb->Append(aText); });
  text("StringBuilder.Append(s, i, n)", sb, "Append", 2714354126, n + i1 + i2,
       [=](const auto& aText) { return sb->Append(aText, 1, 2); });
  text("StringBuilder.AppendLine(s)", sb, "AppendLine", 1948756573, n,
       [=](const auto& aText) { return sb->AppendLine(aText); });
  text("StringBuilder.Insert(i, s, n)", sb, "Insert", 3632049148, i1 + n + i2,
       [=](const auto& aText) { return sb->Insert(1, aText, 2); });
  // As for Append, but behind an index: 3299977311 for text, where 1076219813 would be the Boolean
  // overload.
  text("StringBuilder.Insert(i, s)", sb, "Insert", 3299977311, i1 + n,
       [=](const auto& aText) { return sb->Insert(1, aText); });
  text("StringBuilder.AppendFormat(f, a)", sb, "AppendFormat", 530477691, n + Ref(obj),
       [=](const auto& aText) { return sb->AppendFormat(aText, obj); });
  text("StringBuilder.AppendFormat(f, a, b)", sb, "AppendFormat", 3161389816, n + Ref(obj) + Ref(obj),
       [=](const auto& aText) { return sb->AppendFormat(aText, obj, obj); });
  // obj is used for all three arguments; that their order is kept is shown in
  // StringBuilderMembers, where they differ.
  text("StringBuilder.AppendFormat(f, a, b, c)", sb, "AppendFormat", 3768154772,
       n + Ref(obj) + Ref(obj) + Ref(obj),
       [=](const auto& aText) { return sb->AppendFormat(aText, obj, obj, obj); });
  // Both places get the same text, so this row proves the overload but not the order;
  // StringBuilderMembers does that with "v" and "w".
  text("StringBuilder.Replace(s, s)", sb, "Replace", 421450877, n + n,
       [=](const auto& aText) { return sb->Replace(aText, aText); });
  text("StringBuilder.Replace(s, s, i, n)", sb, "Replace", 744926402, n + n + i1 + i2,
       [=](const auto& aText) { return sb->Replace(aText, aText, 1, 2); });
  // Passes the type name itself, because the text helper would fill in "System.Type" for a call
  // without a target.
  AddTextRows(rows, "DateTime.Parse", nullptr, "System.DateTime", "Parse", 1948756573, n,
              [](const auto& aText) { return DateTime::Parse(aText); });
  text("DateTime.ToString(f)", dt, "ToString", 1948756573, n,
       [=](const auto& aText) { return dt->ToString(aText); });
  // SetMethod returns nothing, so R is void and no answer is queued. The index precedes the text,
  // and the ID is that of Insert(i, s).
  text("StringArray.SetMethod", strings, "Set", 3299977311, i1 + n,
       [=](const auto& aText) { strings->SetMethod(1, aText); });
  text("StringArray.Items write", strings, "Set", 3299977311, i2 + n,
       [=](const auto& aText) { strings->Items(2, aText); });
  AddTextCtorRows(rows, "DelphiIdeWithDvp.Create", "Wrapforge.DelphiIdeWithDvp", 1948756573, n,
                  [](const auto& aText) { return new DelphiIdeWithDvp(aText); });
  Walk(rows);
}

// Compile-time refusals. A member call whose argument is refused is not a valid expression, so the
// generic lambda that names it in its return type cannot be invoked with that argument type.
template <class F> constexpr bool TakesOnlyUtf16(F) {
  // The positive test for char16_t carries weight: if the member call were invalid for another
  // reason, such as a wrong name, the four refusals would hold by themselves and prove nothing.
  return std::is_invocable_v<F, char16_t> && !std::is_invocable_v<F, char> &&
         !std::is_invocable_v<F, wchar_t> && !std::is_invocable_v<F, char8_t> &&
         !std::is_invocable_v<F, char32_t>;
}
template <class F> constexpr bool TakesOnlyBool(F) {
  // bool must be accepted, for the same reason as char16_t above. The int test rules out the usual
  // implicit conversion, under which a call with 1 would compile and mean true.
  return std::is_invocable_v<F, bool> && !std::is_invocable_v<F, const char*> &&
         !std::is_invocable_v<F, const char(&)[2]> && !std::is_invocable_v<F, int>;
}

// Every member that takes a Char takes a char16_t and no other character type (a char used to reach
// Append(Int32) and append its code, "120"; a char32_t lost its upper bits or went to UInt32).
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().Append(aC)) {
  // The body is not run. decltype and declval are unevaluated, so no StringBuilder is made and no
  // request is sent; the lambda exists for its return type alone.
  return {};
}));
// The overload with a repeat count is asserted on its own, since a refusal by Append(c) says
// nothing about this one.
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().Append(aC, 2)) {
  return {};
}));
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().Insert(1, aC)) {
  return {};
}));
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().Replace(aC, u'b')) {
  return {};
}));
// The two places of Replace are tested apart, with a valid char16_t in the other, so a refusal can
// come only from the place under test.
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().Replace(u'a', aC)) {
  return {};
}));
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().Replace(aC, u'b', 1, 2)) {
  return {};
}));
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().Replace(u'a', aC, 1, 2)) {
  return {};
}));
// CharsWrite returns nothing, so the lambda body can stay empty.
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<StringBuilder&>().CharsWrite(1, aC)) {}));
// A static member, called by class name, so no declval object is needed.
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(TypeNET::DelimiterWrite(aC)) {}));
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<DateTime&>().GetDateTimeFormats(aC)) {
  return {};
}));
// For arrays the check concerns the element parameter; the index is fixed at 1. Items with two
// arguments is the write form and is covered by the next line.
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<CharArray&>().SetMethod(1, aC)) {}));
static_assert(TakesOnlyUtf16([](auto aC) -> decltype(std::declval<CharArray&>().Items(1, aC)) {}));

// A literal, or anything else but a bool, never binds to a Boolean parameter. Where another overload
// takes a String at that place (GetTypeFromProgID(s, s)), the test above shows the String overload's ID.
static_assert(TakesOnlyBool([](auto aB) -> decltype(TypeNET::GetType("n", aB)) { return {}; }));
// With two Booleans each is tested while the other holds a fixed false, so both places must refuse
// on their own.
static_assert(TakesOnlyBool([](auto aB) -> decltype(TypeNET::GetType("n", aB, false)) { return {}; }));
static_assert(TakesOnlyBool([](auto aB) -> decltype(TypeNET::GetType("n", false, aB)) { return {}; }));
static_assert(TakesOnlyBool([](auto aB) -> decltype(TypeNET::ReflectionOnlyGetType("n", aB, false)) {
  return {};
}));
// The second argument is fixed text, which leaves the third as the only place a Boolean is
// expected.
static_assert(TakesOnlyBool([](auto aB) -> decltype(TypeNET::GetTypeFromProgID("n", "s", aB)) {
  return {};
}));
// The cast gives the null the proxy type this overload declares, so only the last argument decides
// whether the call is valid.
static_assert(TakesOnlyBool(
    [](auto aB) -> decltype(TypeNET::GetTypeFromCLSID(static_cast<const Unreferenced*>(nullptr), "s", aB)) {
      return {};
    }));
static_assert(TakesOnlyBool([](auto aB) -> decltype(std::declval<TypeNET&>().GetInterface("n", aB)) {
  return {};
}));
// A null stands in for the attribute type; nothing is called, so its value does not matter.
static_assert(TakesOnlyBool([](auto aB) -> decltype(std::declval<TypeNET&>().IsDefined(nullptr, aB)) {
  return {};
}));
static_assert(TakesOnlyBool([](auto aB) -> decltype(std::declval<DelphiIdeWithDvp&>().SetAutoGenerate(aB)) {
}));
// The Boolean array's element parameter follows the same rule as a method parameter: SetMethod(1,
// 1) or SetMethod(1, "x") must not compile.
static_assert(TakesOnlyBool([](auto aB) -> decltype(std::declval<BooleanArray&>().SetMethod(1, aB)) {}));
static_assert(TakesOnlyBool([](auto aB) -> decltype(std::declval<BooleanArray&>().Items(1, aB)) {}));

} // namespace
} // namespace net_test
