// Proxies of mscorlib: System.Object, the typed arrays, StringBuilder, DateTime and Type.
//
// Every member sends one request built by the member template (NET.Template.h), whose parameter
// types take a Boolean as exactly a bool, a Char as exactly a char16_t and a String as a std::string
// or a C string, so that no argument silently reaches another overload. Object parameters
// declared System.Object take any proxy or box (const TDVBaseObject*); a box travels as its bare
// value and stays the caller's. Object results are new proxies (the caller's to Free), the caller's
// own existing objects, boxes where System.Object is declared, or nullptr; each really is an object
// of its declared class. Static methods are templates over the class through which they are called
// (Unreferenced::Equals<Unreferenced>(a, b)); the default is the declaring class.
// Proxies live on the heap and go through Free(), which sends the release request first: their
// destructors are protected, so a proxy can be neither a local variable nor deleted directly.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "NET.Template.h"
#include "Oxbrel.Duvolen.BaseObject.h"

namespace NET::mscorlib {

using Oxbrel::Duvolen::TDVArray;
using Oxbrel::Duvolen::TDVBaseObject;
using Oxbrel::Duvolen::TDVByRef;

// Enumerations keep the .NET values; one byte wide, so a result keeps only the low byte.
enum class DateTimeKind : std::uint8_t { Unspecified = 0, Utc = 1, LocalNET = 2 };
// DayOfWeekRead casts the low byte of the answer straight to this type and makes no range check,
// so the numbers have to stay those of .NET. An answer of 6 becomes Saturday; renumbering the days
// from Monday would shift each result without any error.
enum class DayOfWeek : std::uint8_t {
  Sunday = 0,
  Monday = 1,
  Tuesday = 2,
  Wednesday = 3,
  Thursday = 4,
  Friday = 5,
  Saturday = 6
};
// It has no enumerators because the values only pass through. The underlying type is fixed, so
// holding a number without a name is well defined; callers compare after a cast to an integer. The
// .NET codes end at 18, which one byte holds.
enum class TypeCode : std::uint8_t {};
enum class GenericParameterAttributes : std::uint8_t {};
// One byte is enough for the single flags that MemberTypeRead can answer: System.Type reports 32
// for a top-level type and 128 for a nested one. The unsigned underlying type keeps 128 from
// turning negative.
enum class MemberTypes : std::uint8_t {};
// Flag types hold the whole 32-bit .NET value.
enum class BindingFlags : std::int32_t {};
// With a 32-bit underlying type the enumeration trait's narrowing step changes nothing, so high
// attribute bits survive. If this were one byte wide like the enumerations above, an attribute
// value of 256 would be read as 0.
enum class TypeAttributes : std::int32_t {};

// TDVObject::GetType names this class in its signature before the class is defined. A pointer to
// an incomplete type is enough for the declaration, but not for the body.
class TypeNET;

// The proxy of System.Object.
// clang-format off
class TDVObject : public TDVBaseObject {
public:
  // The creation request goes out with signature ID 0 and no arguments. Unreferenced does not
  // inherit a default constructor, but its implicit one runs this one, so a default-made
  // Unreferenced also creates a System.Object on the .NET side.
  TDVObject(); // sends "ObjectCreate" for System.Object
  // Only passes the reference to the base and makes no DVCreate call, in contrast to the default
  // constructor. Unreferenced takes this constructor over through its using declaration. Being
  // explicit, it keeps a reference from turning into a proxy unnoticed.
  explicit TDVObject(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  // Kind::TypeName calls this once per class and keeps the string, which static members then send
  // in place of a target. It must therefore answer the same name each time. Unreferenced declares
  // none of its own, so its static calls send "System.Object" as well.
  static std::string DVFullTypeName() { return "System.Object"; }

  // Signature ID 0 stands for an empty parameter list in all the members here that take no
  // arguments. The string is read from the answer's stream, and the call is freed whether or not
  // that read succeeds.
  std::string ToString() { return Kind::Method<std::string>(this, "ToString", 0); }
  // The ID belongs to the parameter list and not to the member: 1923550299 returns wherever the
  // only parameter is one System.Object, as in IsEnumDefined or Append. When adding a member with
  // a known parameter list, take the ID from a sibling. A nullptr argument travels as a nil object
  // item.
  bool Equals(const TDVBaseObject* aObj) { return Kind::Method<bool>(this, "Equals", 1923550299, aObj); }
  // TSelf changes nothing but the type name that is sent; the arguments and the result stay the
  // same. It cannot be deduced from the arguments, so a call through a descendant has to spell it
  // out or the name of System.Object goes out.
  template <class TSelf = TDVObject>
  static bool Equals(const TDVBaseObject* aObjA, const TDVBaseObject* aObjB) { return Kind::StaticMethod<bool, TSelf>("Equals", 663116540, aObjA, aObjB); }
  // Equals and ReferenceEquals send the same ID 663116540, since both take two System.Object
  // parameters. Only the member name in the request tells them apart, so a wrong name here would
  // still find a matching signature.
  template <class TSelf = TDVObject>
  static bool ReferenceEquals(const TDVBaseObject* aObjA, const TDVBaseObject* aObjB) { return Kind::StaticMethod<bool, TSelf>("ReferenceEquals", 663116540, aObjA, aObjB); }
  std::int32_t GetHashCode() { return Kind::Method<std::int32_t>(this, "GetHashCode", 0); }
  TypeNET* GetType(); // after TypeNET below

protected:
  ~TDVObject() override = default;
};
// clang-format on

// The declared type of every .NET type without a proxy of its own.
class Unreferenced : public TDVObject {
public:
  using TDVObject::TDVObject;

protected:
  // This has to be declared again in each proxy class. An implicitly declared destructor would be
  // public, and an Unreferenced could then be a local variable or be deleted directly, bypassing
  // Free() and its release request.
  ~Unreferenced() override = default;
};

// The fourteen typed arrays are one template over the element type, with fourteen names.
template <class T> struct ArrayElement; // the .NET type name and the signature ID of "Set", per element type

// The declaration comes before the definition so that the names below can be used inside the
// template itself: GetValue and SetValue take Int32Array and Int64Array, which are instances of
// the very class being defined.
template <class T> class ArrayOf;

using BooleanArray = ArrayOf<bool>;
using SByteArray = ArrayOf<std::int8_t>;
using ByteArray = ArrayOf<std::uint8_t>;
using Int16Array = ArrayOf<std::int16_t>;
using UInt16Array = ArrayOf<std::uint16_t>;
using Int32Array = ArrayOf<std::int32_t>;
using UInt32Array = ArrayOf<std::uint32_t>;
using Int64Array = ArrayOf<std::int64_t>;
using UInt64Array = ArrayOf<std::uint64_t>;
using SingleArray = ArrayOf<float>;
using DoubleArray = ArrayOf<double>;
using DecimalArray = ArrayOf<long double>;
using CharArray = ArrayOf<char16_t>;
using StringArray = ArrayOf<std::string>;

// clang-format off
template <> struct ArrayElement<bool> { static constexpr const char* TypeName = "System.Boolean[]"; static constexpr std::uint32_t SetID = 1076219813; };
// "Set" takes an Int32 index and one element, so its ID changes with the element type. It equals
// the ID of StringBuilder::Insert for the same pair: 3292043619 is also Insert(Int32, SByte). On
// the wire it is 3292043619 - 4294967296 = -1002923677.
template <> struct ArrayElement<std::int8_t> { static constexpr const char* TypeName = "System.SByte[]"; static constexpr std::uint32_t SetID = 3292043619; };
template <> struct ArrayElement<std::uint8_t> { static constexpr const char* TypeName = "System.Byte[]"; static constexpr std::uint32_t SetID = 2361824849; };
template <> struct ArrayElement<std::int16_t> { static constexpr const char* TypeName = "System.Int16[]"; static constexpr std::uint32_t SetID = 2011816954; };
template <> struct ArrayElement<std::uint16_t> { static constexpr const char* TypeName = "System.UInt16[]"; static constexpr std::uint32_t SetID = 3701897551; };
// For this element type the parameters of "Set" are two Int32 values, which is why the ID is the
// 268563088 that GetValue(Int32, Int32) sends too.
template <> struct ArrayElement<std::int32_t> { static constexpr const char* TypeName = "System.Int32[]"; static constexpr std::uint32_t SetID = 268563088; };
template <> struct ArrayElement<std::uint32_t> { static constexpr const char* TypeName = "System.UInt32[]"; static constexpr std::uint32_t SetID = 3142477861; };
template <> struct ArrayElement<std::int64_t> { static constexpr const char* TypeName = "System.Int64[]"; static constexpr std::uint32_t SetID = 1083217917; };
template <> struct ArrayElement<std::uint64_t> { static constexpr const char* TypeName = "System.UInt64[]"; static constexpr std::uint32_t SetID = 3957263688; };
template <> struct ArrayElement<float> { static constexpr const char* TypeName = "System.Single[]"; static constexpr std::uint32_t SetID = 260309574; };
template <> struct ArrayElement<double> { static constexpr const char* TypeName = "System.Double[]"; static constexpr std::uint32_t SetID = 1531581882; };
// A Decimal is carried natively as long double, and its trait reads with ReadDecimal. C++ treats
// long double and double as distinct types even on platforms where they have the same size, so
// this and the Double entry never collide.
template <> struct ArrayElement<long double> { static constexpr const char* TypeName = "System.Decimal[]"; static constexpr std::uint32_t SetID = 1788517386; };
template <> struct ArrayElement<char16_t> { static constexpr const char* TypeName = "System.Char[]"; static constexpr std::uint32_t SetID = 1181575702; };
// The ID is above 2147483647 and so travels as a negative number: 3299977311 becomes -994989985.
// The unsigned constant keeps the value in its written form until Kind::WireID converts it.
template <> struct ArrayElement<std::string> { static constexpr const char* TypeName = "System.String[]"; static constexpr std::uint32_t SetID = 3299977311; };
// clang-format on

namespace detail {
// ByteArray's bulk copies: one request each, on the caller's own buffer (its address and length).
void CopyBytesTo(const TDVBaseObject* aSrc, std::vector<std::uint8_t>& aDest, std::int32_t aSrcStart,
                 std::int32_t aDestStart, std::int32_t aLength);
// The two start positions follow the direction of the copy: aSrcStart counts in the native buffer
// here and aDestStart in the .NET array. The buffer's size is passed as an Int32, so it may hold
// at most 2147483647 bytes, and an empty buffer is passed as a null address.
void CopyBytesFrom(const std::vector<std::uint8_t>& aSrc, const TDVBaseObject* aDest, std::int32_t aSrcStart,
                   std::int32_t aDestStart, std::int32_t aLength);
// Takes any array: clang compiles AsDelphiArray's body in every array's explicit instantiation,
// whatever its constraint says.
std::vector<std::uint8_t> BytesOf(TDVBaseObject* aArray);
} // namespace detail

// clang-format off
template <class T>
class ArrayOf : public TDVArray {
public:
  ArrayOf() = default; // stands for no .NET array; freeing it still sends the release request
  explicit ArrayOf(TDVByRef aByRef) : TDVArray(aByRef) {}

  // ByteArray only: bulk copies between the .NET array and a native byte buffer.
  void CopyToDelphiArray(std::vector<std::uint8_t>& aDest, std::int32_t aSrcStart, std::int32_t aDestStart, std::int32_t aLength) requires std::same_as<T, std::uint8_t> { detail::CopyBytesTo(this, aDest, aSrcStart, aDestStart, aLength); }
  // Here this array is the destination, so it goes second to the helper, after the native buffer.
  // The constraint makes a call on another element type fail to compile. The buffer is only read,
  // and it has to stay unchanged and alive until the one request has returned.
  void CopyFromDelphiArray(const std::vector<std::uint8_t>& aSrc, std::int32_t aSrcStart, std::int32_t aDestStart, std::int32_t aLength) requires std::same_as<T, std::uint8_t> { detail::CopyBytesFrom(aSrc, this, aSrcStart, aDestStart, aLength); }
  // Takes two requests: "Length" first, then one bulk copy into a vector of exactly that size. An
  // array of 5 bytes gives a vector of 5, filled with a length argument of -1, meaning all
  // elements. A .NET array cannot change its length, so the size still fits when the copy runs. A
  // negative length raises EDVException before anything is allocated.
  std::vector<std::uint8_t> AsDelphiArray() requires std::same_as<T, std::uint8_t> { return detail::BytesOf(this); }

  // The name comes from the same ArrayElement entry that the creating constructor sends, so an
  // array made natively and the class's own type name cannot differ.
  static std::string DVFullTypeName() { return ArrayElement<T>::TypeName; }
  // The readers send the bare .NET name without the native suffix "Read", and no signature ID.
  // Nothing is cached: each call is a full request, so a value needed in a loop, such as the
  // length, is better read once before it.
  bool IsFixedSizeRead() { return Kind::PropGet<bool>(this, "IsFixedSize"); }
  bool IsReadOnlyRead() { return Kind::PropGet<bool>(this, "IsReadOnly"); }
  bool IsSynchronizedRead() { return Kind::PropGet<bool>(this, "IsSynchronized"); }
  std::int32_t LengthRead() { return Kind::PropGet<std::int32_t>(this, "Length"); }
  // The C++ return type selects how the answer is read, so it has to be the property's own .NET
  // type: Int64 here, Int32 for "Length". Changing only the native type would make the trait
  // expect another kind of value.
  std::int64_t LongLengthRead() { return Kind::PropGet<std::int64_t>(this, "LongLength"); }
  std::int32_t RankRead() { return Kind::PropGet<std::int32_t>(this, "Rank"); }
  // A System.Object result declared as the root rather than TDVObject: a .NET array's SyncRoot is
  // usually the array itself, which comes back as this very proxy; a new object is made as the root.
  TDVBaseObject* SyncRootRead() { return Kind::PropGet<TDVBaseObject*>(this, "SyncRoot"); }
  // Creates a one-dimensional array of a0 elements on the .NET side: new Int32Array(3) sends
  // "System.Int32[]" with the argument 3 and has the indexes 0 to 2. The ID 1453052650 is that of
  // a single Int32 parameter.
  explicit ArrayOf(std::int32_t a0) { DVCreate(ArrayElement<T>::TypeName, Kind::WireID(1453052650), Kind::Params(a0)); }
  // Param<T> swaps in the strict parameter types for Boolean, Char and String elements, so a
  // CharArray refuses a plain char. The parameter is a reference because TString cannot be copied.
  // With SetMethod(0, "abc") on a StringArray, a temporary TString holds a copy of the text until
  // the request has been answered.
  void SetMethod(std::int32_t a0, const Kind::Param<T>& a1) { Kind::Method<void>(this, "Set", ArrayElement<T>::SetID, a0, a1); }
  // The element comes back as a native value and leaves no proxy to free, unlike GetValue, which
  // answers with an object. An index outside the array is judged by the .NET side, as no bounds
  // are tested here.
  T Get(std::int32_t a0) { return Kind::Method<T>(this, "Get", 1453052650, a0); }
  // The array holds one index per dimension, which serves arrays of any rank. A bare nullptr does
  // not compile here: it fits the Int32Array and the Int64Array overload equally well.
  TDVObject* GetValue(const Int32Array* aIndices) { return Kind::Method<TDVObject*>(this, "GetValue", 228177734, aIndices); }
  // A literal 0 reaches this overload and not one of the index arrays, because an exact match on
  // Int32 ranks above the conversion of 0 to a null pointer.
  TDVObject* GetValue(std::int32_t aIndex) { return Kind::Method<TDVObject*>(this, "GetValue", 1453052650, aIndex); }
  TDVObject* GetValue(std::int32_t aIndex1, std::int32_t aIndex2) { return Kind::Method<TDVObject*>(this, "GetValue", 268563088, aIndex1, aIndex2); }
  TDVObject* GetValue(std::int32_t aIndex1, std::int32_t aIndex2, std::int32_t aIndex3) { return Kind::Method<TDVObject*>(this, "GetValue", 3717399425, aIndex1, aIndex2, aIndex3); }
  TDVObject* GetValue(std::int64_t aIndex) { return Kind::Method<TDVObject*>(this, "GetValue", 101365639, aIndex); }
  // Both indexes must have the same width. One Int32 and one Int64 make neither this nor the
  // (Int32, Int32) overload the better match, and the call does not compile until one of them is
  // cast.
  TDVObject* GetValue(std::int64_t aIndex1, std::int64_t aIndex2) { return Kind::Method<TDVObject*>(this, "GetValue", 3429423925, aIndex1, aIndex2); }
  TDVObject* GetValue(std::int64_t aIndex1, std::int64_t aIndex2, std::int64_t aIndex3) { return Kind::Method<TDVObject*>(this, "GetValue", 3401572121, aIndex1, aIndex2, aIndex3); }
  TDVObject* GetValue(const Int64Array* aIndices) { return Kind::Method<TDVObject*>(this, "GetValue", 3759302634, aIndices); }
  // The value comes before the index, the reverse of "Set". Unlike a property or static field
  // writer, a method call does not consume its object arguments, so a box passed as aValue still
  // has to be freed by the caller.
  void SetValue(const TDVBaseObject* aValue, std::int32_t aIndex) { Kind::Method<void>(this, "SetValue", 1928026717, aValue, aIndex); }
  void SetValue(const TDVBaseObject* aValue, std::int32_t aIndex1, std::int32_t aIndex2) { Kind::Method<void>(this, "SetValue", 3257099438, aValue, aIndex1, aIndex2); }
  void SetValue(const TDVBaseObject* aValue, std::int32_t aIndex1, std::int32_t aIndex2, std::int32_t aIndex3) { Kind::Method<void>(this, "SetValue", 965947655, aValue, aIndex1, aIndex2, aIndex3); }
  void SetValue(const TDVBaseObject* aValue, const Int32Array* aIndices) { Kind::Method<void>(this, "SetValue", 1165926491, aValue, aIndices); }
  void SetValue(const TDVBaseObject* aValue, std::int64_t aIndex) { Kind::Method<void>(this, "SetValue", 578436912, aValue, aIndex); }
  void SetValue(const TDVBaseObject* aValue, std::int64_t aIndex1, std::int64_t aIndex2) { Kind::Method<void>(this, "SetValue", 508185867, aValue, aIndex1, aIndex2); }
  void SetValue(const TDVBaseObject* aValue, std::int64_t aIndex1, std::int64_t aIndex2, std::int64_t aIndex3) { Kind::Method<void>(this, "SetValue", 784330143, aValue, aIndex1, aIndex2, aIndex3); }
  void SetValue(const TDVBaseObject* aValue, const Int64Array* aIndices) { Kind::Method<void>(this, "SetValue", 2834657527, aValue, aIndices); }
  // Dimensions count from 0. For an array made with 3 elements, GetLength(0) is 3,
  // GetLowerBound(0) is 0 and GetUpperBound(0) is 2, so a loop up to the upper bound has to
  // include it.
  std::int32_t GetLength(std::int32_t aDimension) { return Kind::Method<std::int32_t>(this, "GetLength", 1453052650, aDimension); }
  std::int64_t GetLongLength(std::int32_t aDimension) { return Kind::Method<std::int64_t>(this, "GetLongLength", 1453052650, aDimension); }
  std::int32_t GetUpperBound(std::int32_t aDimension) { return Kind::Method<std::int32_t>(this, "GetUpperBound", 1453052650, aDimension); }
  std::int32_t GetLowerBound(std::int32_t aDimension) { return Kind::Method<std::int32_t>(this, "GetLowerBound", 1453052650, aDimension); }
  // The .NET copy is shallow: elements that are references point to the same objects in both
  // arrays. A new proxy is made as the declared class, so the result is a TDVObject and must not
  // be cast to ArrayOf<T>*.
  TDVObject* Clone() { return Kind::Method<TDVObject*>(this, "Clone", 0); }
  // The destination is the common array base, so an array of any element type can be passed and
  // the .NET side decides whether the elements fit. aIndex is the position in the destination at
  // which writing starts; the source is copied whole.
  void CopyTo(const TDVArray* aArray, std::int32_t aIndex) { Kind::Method<void>(this, "CopyTo", 2544637294, aArray, aIndex); }
  void CopyTo(const TDVArray* aArray, std::int64_t aIndex) { Kind::Method<void>(this, "CopyTo", 3342692355, aArray, aIndex); }
  void Initialize() { Kind::Method<void>(this, "Initialize", 0); }
  std::string ToString() { return Kind::Method<std::string>(this, "ToString", 0); }
  // .NET arrays inherit the comparison of System.Object, so this tells whether both are the same
  // array. Two arrays with equal elements still give false.
  bool Equals(const TDVBaseObject* aObj) { return Kind::Method<bool>(this, "Equals", 1923550299, aObj); }
  std::int32_t GetHashCode() { return Kind::Method<std::int32_t>(this, "GetHashCode", 0); }
  TypeNET* GetType() { return Kind::Method<TypeNET*>(this, "GetType", 0); }

  // The default property Items, native only: reading is "Get", writing is "Set".
  T Items(std::int32_t a0) { return Get(a0); }
  // Reader and writer share the name and differ in the number of arguments. aValue already has its
  // parameter type, so the reference is handed on to SetMethod without a second conversion or copy
  // of the text.
  void Items(std::int32_t a0, const Kind::Param<T>& aValue) { SetMethod(a0, aValue); }

protected:
  ~ArrayOf() override = default;
};
// clang-format on

// The proxy of System.Type.
// clang-format off
class TypeNET : public TDVBaseObject {
public:
  TypeNET() = default; // stands for no .NET object; native code never creates a type
  explicit TypeNET(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  static std::string DVFullTypeName() { return "System.Type"; }

  // Assembly has no proxy class here, so the result is declared Unreferenced. It offers just the
  // members of System.Object, but can be handed back to .NET wherever an object is expected.
  Unreferenced* AssemblyRead() { return Kind::PropGet<Unreferenced*>(this, "Assembly"); }
  std::string AssemblyQualifiedNameRead() { return Kind::PropGet<std::string>(this, "AssemblyQualifiedName"); }
  TypeAttributes AttributesRead() { return Kind::PropGet<TypeAttributes>(this, "Attributes"); }
  // The answer is nullptr for System.Object and for interfaces, which have no base type. A walk up
  // the hierarchy therefore ends on nullptr, and each proxy on the way is a separate result to
  // free.
  TypeNET* BaseTypeRead() { return Kind::PropGet<TypeNET*>(this, "BaseType"); }
  bool ContainsGenericParametersRead() { return Kind::PropGet<bool>(this, "ContainsGenericParameters"); }
  Unreferenced* DeclaringMethodRead() { return Kind::PropGet<Unreferenced*>(this, "DeclaringMethod"); }
  TypeNET* DeclaringTypeRead() { return Kind::PropGet<TypeNET*>(this, "DeclaringType"); }
  // A static property fixes the declaring class's type name in its template arguments. It has no
  // TSelf parameter as the static methods have, so reading it through a descendant sends
  // "System.Type" all the same.
  static Unreferenced* DefaultBinderRead() { return Kind::StaticPropGet<Unreferenced*, TypeNET>("DefaultBinder"); }
  std::string FullNameRead() { return Kind::PropGet<std::string>(this, "FullName"); }
  GenericParameterAttributes GenericParameterAttributesRead() { return Kind::PropGet<GenericParameterAttributes>(this, "GenericParameterAttributes"); }
  // Meaningful only where IsGenericParameterRead answers true; for other types the .NET property
  // raises instead of giving a number such as -1.
  std::int32_t GenericParameterPositionRead() { return Kind::PropGet<std::int32_t>(this, "GenericParameterPosition"); }
  // A Guid is a .NET value type without a proxy, so it too arrives as Unreferenced. In this form
  // it can go straight to GetTypeFromCLSID.
  Unreferenced* GUIDRead() { return Kind::PropGet<Unreferenced*>(this, "GUID"); }
  bool HasElementTypeRead() { return Kind::PropGet<bool>(this, "HasElementType"); }
  bool IsAbstractRead() { return Kind::PropGet<bool>(this, "IsAbstract"); }
  bool IsAnsiClassRead() { return Kind::PropGet<bool>(this, "IsAnsiClass"); }
  bool IsArrayRead() { return Kind::PropGet<bool>(this, "IsArray"); }
  bool IsAutoClassRead() { return Kind::PropGet<bool>(this, "IsAutoClass"); }
  bool IsAutoLayoutRead() { return Kind::PropGet<bool>(this, "IsAutoLayout"); }
  bool IsByRefRead() { return Kind::PropGet<bool>(this, "IsByRef"); }
  bool IsClassRead() { return Kind::PropGet<bool>(this, "IsClass"); }
  bool IsCOMObjectRead() { return Kind::PropGet<bool>(this, "IsCOMObject"); }
  bool IsConstructedGenericTypeRead() { return Kind::PropGet<bool>(this, "IsConstructedGenericType"); }
  bool IsContextfulRead() { return Kind::PropGet<bool>(this, "IsContextful"); }
  bool IsEnumRead() { return Kind::PropGet<bool>(this, "IsEnum"); }
  bool IsExplicitLayoutRead() { return Kind::PropGet<bool>(this, "IsExplicitLayout"); }
  bool IsGenericParameterRead() { return Kind::PropGet<bool>(this, "IsGenericParameter"); }
  bool IsGenericTypeRead() { return Kind::PropGet<bool>(this, "IsGenericType"); }
  bool IsGenericTypeDefinitionRead() { return Kind::PropGet<bool>(this, "IsGenericTypeDefinition"); }
  bool IsImportRead() { return Kind::PropGet<bool>(this, "IsImport"); }
  bool IsInterfaceRead() { return Kind::PropGet<bool>(this, "IsInterface"); }
  bool IsLayoutSequentialRead() { return Kind::PropGet<bool>(this, "IsLayoutSequential"); }
  bool IsMarshalByRefRead() { return Kind::PropGet<bool>(this, "IsMarshalByRef"); }
  bool IsNestedRead() { return Kind::PropGet<bool>(this, "IsNested"); }
  bool IsNestedAssemblyRead() { return Kind::PropGet<bool>(this, "IsNestedAssembly"); }
  bool IsNestedFamANDAssemRead() { return Kind::PropGet<bool>(this, "IsNestedFamANDAssem"); }
  bool IsNestedFamilyRead() { return Kind::PropGet<bool>(this, "IsNestedFamily"); }
  bool IsNestedFamORAssemRead() { return Kind::PropGet<bool>(this, "IsNestedFamORAssem"); }
  bool IsNestedPrivateRead() { return Kind::PropGet<bool>(this, "IsNestedPrivate"); }
  bool IsNestedPublicRead() { return Kind::PropGet<bool>(this, "IsNestedPublic"); }
  bool IsNotPublicRead() { return Kind::PropGet<bool>(this, "IsNotPublic"); }
  bool IsPointerRead() { return Kind::PropGet<bool>(this, "IsPointer"); }
  bool IsPrimitiveRead() { return Kind::PropGet<bool>(this, "IsPrimitive"); }
  bool IsPublicRead() { return Kind::PropGet<bool>(this, "IsPublic"); }
  bool IsSealedRead() { return Kind::PropGet<bool>(this, "IsSealed"); }
  bool IsSecurityCriticalRead() { return Kind::PropGet<bool>(this, "IsSecurityCritical"); }
  bool IsSecuritySafeCriticalRead() { return Kind::PropGet<bool>(this, "IsSecuritySafeCritical"); }
  bool IsSecurityTransparentRead() { return Kind::PropGet<bool>(this, "IsSecurityTransparent"); }
  bool IsSerializableRead() { return Kind::PropGet<bool>(this, "IsSerializable"); }
  bool IsSpecialNameRead() { return Kind::PropGet<bool>(this, "IsSpecialName"); }
  bool IsUnicodeClassRead() { return Kind::PropGet<bool>(this, "IsUnicodeClass"); }
  bool IsValueTypeRead() { return Kind::PropGet<bool>(this, "IsValueType"); }
  bool IsVisibleRead() { return Kind::PropGet<bool>(this, "IsVisible"); }
  MemberTypes MemberTypeRead() { return Kind::PropGet<MemberTypes>(this, "MemberType"); }
  std::int32_t MetadataTokenRead() { return Kind::PropGet<std::int32_t>(this, "MetadataToken"); }
  Unreferenced* ModuleRead() { return Kind::PropGet<Unreferenced*>(this, "Module"); }
  std::string NameRead() { return Kind::PropGet<std::string>(this, "Name"); }
  std::string NamespaceRead() { return Kind::PropGet<std::string>(this, "Namespace"); }
  TypeNET* ReflectedTypeRead() { return Kind::PropGet<TypeNET*>(this, "ReflectedType"); }
  Unreferenced* StructLayoutAttributeRead() { return Kind::PropGet<Unreferenced*>(this, "StructLayoutAttribute"); }
  Unreferenced* TypeHandleRead() { return Kind::PropGet<Unreferenced*>(this, "TypeHandle"); }
  Unreferenced* TypeInitializerRead() { return Kind::PropGet<Unreferenced*>(this, "TypeInitializer"); }
  TypeNET* UnderlyingSystemTypeRead() { return Kind::PropGet<TypeNET*>(this, "UnderlyingSystemType"); }
  static TDVObject* MissingRead() { return Kind::StaticFieldGet<TDVObject*, TypeNET>("Missing"); }
  // The parameter is not const because ownership depends on what is passed: a box is consumed and
  // freed by the write, on failure as well, while a proxy stays the caller's. A box must not be
  // used or freed again afterwards.
  static void MissingWrite(TDVBaseObject* aValue) { Kind::StaticFieldSet<TypeNET>("Missing", aValue); }
  static char16_t DelimiterRead() { return Kind::StaticFieldGet<char16_t, TypeNET>("Delimiter"); }
  // The TChar is turned into a char16_t and put in a new box by its trait. StaticFieldSet frees
  // that box if fetching the type name fails; after that the field operation owns it.
  static void DelimiterWrite(Kind::TChar aValue) { Kind::StaticFieldSet<TypeNET>("Delimiter", aValue); }

  // These static overloads take at least one argument, which keeps them apart from the GetType()
  // without arguments below. That one asks the object for its own type, while these look a type up
  // by name.
  template <class TSelf = TypeNET>
  static TypeNET* GetType(Kind::TString aTypeName, Kind::TBoolean aThrowOnError, Kind::TBoolean aIgnoreCase) { return Kind::StaticMethod<TypeNET*, TSelf>("GetType", 826961985, aTypeName, aThrowOnError, aIgnoreCase); }
  template <class TSelf = TypeNET>
  static TypeNET* GetType(Kind::TString aTypeName, Kind::TBoolean aThrowOnError) { return Kind::StaticMethod<TypeNET*, TSelf>("GetType", 2509775165, aTypeName, aThrowOnError); }
  // An unknown name gives nullptr here, as no request to raise is sent. .NET finds a type of
  // mscorlib by its full name, such as "System.Int32"; for a type of another assembly pass the
  // assembly-qualified name.
  template <class TSelf = TypeNET>
  static TypeNET* GetType(Kind::TString aTypeName) { return Kind::StaticMethod<TypeNET*, TSelf>("GetType", 1948756573, aTypeName); }
  template <class TSelf = TypeNET>
  static TypeNET* ReflectionOnlyGetType(Kind::TString aTypeName, Kind::TBoolean aThrowIfNotFound, Kind::TBoolean aIgnoreCase) { return Kind::StaticMethod<TypeNET*, TSelf>("ReflectionOnlyGetType", 826961985, aTypeName, aThrowIfNotFound, aIgnoreCase); }
  TypeNET* MakePointerType() { return Kind::Method<TypeNET*>(this, "MakePointerType", 0); }
  TypeNET* MakeByRefType() { return Kind::Method<TypeNET*>(this, "MakeByRefType", 0); }
  TypeNET* MakeArrayType() { return Kind::Method<TypeNET*>(this, "MakeArrayType", 0); }
  // A rank of 1 is not the same as the overload without arguments: that one gives an ordinary
  // vector type (T[]), while this gives a general one-dimensional array type (T[*]), and .NET
  // treats the two as different types.
  TypeNET* MakeArrayType(std::int32_t aRank) { return Kind::Method<TypeNET*>(this, "MakeArrayType", 1453052650, aRank); }
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromProgID(Kind::TString aProgID) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromProgID", 1948756573, aProgID); }
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromProgID(Kind::TString aProgID, Kind::TBoolean aThrowOnError) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromProgID", 2509775165, aProgID, aThrowOnError); }
  // The strict parameter types are what keeps this apart from the (String, Boolean) overload. With
  // a C string as second argument only TString accepts it, so 421450877 goes out; a plain bool
  // parameter would have taken the pointer as true and sent 2509775165.
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromProgID(Kind::TString aProgID, Kind::TString aServer) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromProgID", 421450877, aProgID, aServer); }
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromProgID(Kind::TString aProgID, Kind::TString aServer, Kind::TBoolean aThrowOnError) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromProgID", 2456685956, aProgID, aServer, aThrowOnError); }
  // The ID covers the .NET parameter type, a Guid, although the native parameter is the general
  // Unreferenced. The compiler therefore accepts any Unreferenced, and passing something that is
  // not a Guid shows up only on the .NET side.
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromCLSID(const Unreferenced* aClsid) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromCLSID", 4035683412, aClsid); }
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromCLSID(const Unreferenced* aClsid, Kind::TBoolean aThrowOnError) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromCLSID", 4031809164, aClsid, aThrowOnError); }
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromCLSID(const Unreferenced* aClsid, Kind::TString aServer) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromCLSID", 1633723173, aClsid, aServer); }
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromCLSID(const Unreferenced* aClsid, Kind::TString aServer, Kind::TBoolean aThrowOnError) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromCLSID", 3320368365, aClsid, aServer, aThrowOnError); }
  // A null type is allowed and .NET answers 0 for it. The result keeps one byte of the Int32 on
  // the wire, which loses nothing for codes of this size.
  template <class TSelf = TypeNET>
  static TypeCode GetTypeCode(const TypeNET* aType) { return Kind::StaticMethod<TypeCode, TSelf>("GetTypeCode", 2549178112, aType); }
  template <class TSelf = TypeNET>
  static Unreferenced* GetTypeHandle(const TDVBaseObject* aO) { return Kind::StaticMethod<Unreferenced*, TSelf>("GetTypeHandle", 1923550299, aO); }
  template <class TSelf = TypeNET>
  static TypeNET* GetTypeFromHandle(const Unreferenced* aHandle) { return Kind::StaticMethod<TypeNET*, TSelf>("GetTypeFromHandle", 997189768, aHandle); }
  std::int32_t GetArrayRank() { return Kind::Method<std::int32_t>(this, "GetArrayRank", 0); }
  // BindingFlags declares no names, so callers cast the .NET bits: public instance members are 16
  // + 4 = 20. Without one of Instance (4) or Static (8), and one of Public (16) or NonPublic (32),
  // .NET finds nothing and the result is nullptr.
  Unreferenced* GetMethod(Kind::TString aName, BindingFlags aBindingAttr) { return Kind::Method<Unreferenced*>(this, "GetMethod", 3288179563, aName, aBindingAttr); }
  // Without flags .NET searches public methods only. It answers nullptr when there is none, but
  // raises when the name has several overloads, since the name alone cannot choose between them.
  Unreferenced* GetMethod(Kind::TString aName) { return Kind::Method<Unreferenced*>(this, "GetMethod", 1948756573, aName); }
  Unreferenced* GetField(Kind::TString aName, BindingFlags aBindingAttr) { return Kind::Method<Unreferenced*>(this, "GetField", 3288179563, aName, aBindingAttr); }
  Unreferenced* GetField(Kind::TString aName) { return Kind::Method<Unreferenced*>(this, "GetField", 1948756573, aName); }
  TypeNET* GetInterface(Kind::TString aName) { return Kind::Method<TypeNET*>(this, "GetInterface", 1948756573, aName); }
  TypeNET* GetInterface(Kind::TString aName, Kind::TBoolean aIgnoreCase) { return Kind::Method<TypeNET*>(this, "GetInterface", 2509775165, aName, aIgnoreCase); }
  Unreferenced* GetEvent(Kind::TString aName) { return Kind::Method<Unreferenced*>(this, "GetEvent", 1948756573, aName); }
  Unreferenced* GetEvent(Kind::TString aName, BindingFlags aBindingAttr) { return Kind::Method<Unreferenced*>(this, "GetEvent", 3288179563, aName, aBindingAttr); }
  Unreferenced* GetProperty(Kind::TString aName, BindingFlags aBindingAttr) { return Kind::Method<Unreferenced*>(this, "GetProperty", 3288179563, aName, aBindingAttr); }
  Unreferenced* GetProperty(Kind::TString aName, const TypeNET* aReturnType) { return Kind::Method<Unreferenced*>(this, "GetProperty", 66404748, aName, aReturnType); }
  Unreferenced* GetProperty(Kind::TString aName) { return Kind::Method<Unreferenced*>(this, "GetProperty", 1948756573, aName); }
  TypeNET* GetNestedType(Kind::TString aName) { return Kind::Method<TypeNET*>(this, "GetNestedType", 1948756573, aName); }
  TypeNET* GetNestedType(Kind::TString aName, BindingFlags aBindingAttr) { return Kind::Method<TypeNET*>(this, "GetNestedType", 3288179563, aName, aBindingAttr); }
  // The result is nullptr unless the type is an array, a pointer or a by-reference type. A generic
  // collection such as a list has no element type in this sense.
  TypeNET* GetElementType() { return Kind::Method<TypeNET*>(this, "GetElementType", 0); }
  TypeNET* GetGenericTypeDefinition() { return Kind::Method<TypeNET*>(this, "GetGenericTypeDefinition", 0); }
  StringArray* GetEnumNames() { return Kind::Method<StringArray*>(this, "GetEnumNames", 0); }
  // The element type is the enumeration itself and differs from call to call, so only the common
  // array base can be declared. .NET sorts the values as GetEnumNames does, so index i in one
  // array belongs to index i in the other.
  TDVArray* GetEnumValues() { return Kind::Method<TDVArray*>(this, "GetEnumValues", 0); }
  TypeNET* GetEnumUnderlyingType() { return Kind::Method<TypeNET*>(this, "GetEnumUnderlyingType", 0); }
  // Takes the value boxed, or the name as a boxed string. A number has to be boxed in the width of
  // the enumeration's underlying type: for an Int32 enumeration an Int64 box is refused by .NET
  // and not simply answered with false.
  bool IsEnumDefined(const TDVBaseObject* aValue) { return Kind::Method<bool>(this, "IsEnumDefined", 1923550299, aValue); }
  std::string GetEnumName(const TDVBaseObject* aValue) { return Kind::Method<std::string>(this, "GetEnumName", 1923550299, aValue); }
  // A type is not a subclass of itself, so equal types give false here, while IsAssignableFrom
  // gives true for them. This test also ignores implemented interfaces.
  bool IsSubclassOf(const TypeNET* aC) { return Kind::Method<bool>(this, "IsSubclassOf", 2549178112, aC); }
  bool IsInstanceOfType(const TDVBaseObject* aO) { return Kind::Method<bool>(this, "IsInstanceOfType", 1923550299, aO); }
  // The receiver is the target of the assignment: the System.Object type answers true for the
  // StringBuilder type, and the reverse call answers false.
  bool IsAssignableFrom(const TypeNET* aC) { return Kind::Method<bool>(this, "IsAssignableFrom", 2549178112, aC); }
  bool IsEquivalentTo(const TypeNET* aOther) { return Kind::Method<bool>(this, "IsEquivalentTo", 2549178112, aOther); }
  std::string ToString() { return Kind::Method<std::string>(this, "ToString", 0); }
  bool Equals(const TDVBaseObject* aO) { return Kind::Method<bool>(this, "Equals", 1923550299, aO); }
  // An argument whose static type is TypeNET* lands here because the exact class ranks above its
  // base; the same object held as TDVBaseObject* takes the overload above. A bare nullptr fits
  // both and needs a cast.
  bool Equals(const TypeNET* aO) { return Kind::Method<bool>(this, "Equals", 2549178112, aO); }
  std::int32_t GetHashCode() { return Kind::Method<std::int32_t>(this, "GetHashCode", 0); }
  Unreferenced* GetInterfaceMap(const TypeNET* aInterfaceType) { return Kind::Method<Unreferenced*>(this, "GetInterfaceMap", 2549178112, aInterfaceType); }
  // Answers the type of the type object itself, not the type that it describes. To learn about the
  // described type, read the properties of this proxy directly.
  TypeNET* GetType() { return Kind::Method<TypeNET*>(this, "GetType", 0); }
  bool IsDefined(const TypeNET* aAttributeType, Kind::TBoolean aInherit) { return Kind::Method<bool>(this, "IsDefined", 3337523305, aAttributeType, aInherit); }
  // Only the native name differs from GetType(): the wire name is still "GetType" with ID 0, so
  // both send the same request and each result is freed in the same way.
  TypeNET* GetType1() { return Kind::Method<TypeNET*>(this, "GetType", 0); }

protected:
  ~TypeNET() override = default;
};
// clang-format on

inline TypeNET* TDVObject::GetType() {
  // Reading the result casts a TDVBaseObject* down to TypeNET*, which needs the complete class, so
  // the body cannot stand inside TDVObject. It is marked inline since several source files include
  // this header and each would otherwise define it.
  return Kind::Method<TypeNET*>(this, "GetType", 0);
}

// The fourteen arrays are compiled once, in the unit's own source.
extern template class ArrayOf<bool>;
// Each line has its counterpart, without extern, in NET.mscorlib.cpp. A new element type needs an
// entry in both lists and an ArrayElement specialization; an entry present only here can leave
// symbols unresolved when the program is linked.
extern template class ArrayOf<std::int8_t>;
extern template class ArrayOf<std::uint8_t>;
extern template class ArrayOf<std::int16_t>;
extern template class ArrayOf<std::uint16_t>;
extern template class ArrayOf<std::int32_t>;
extern template class ArrayOf<std::uint32_t>;
extern template class ArrayOf<std::int64_t>;
extern template class ArrayOf<std::uint64_t>;
extern template class ArrayOf<float>;
extern template class ArrayOf<double>;
extern template class ArrayOf<long double>;
extern template class ArrayOf<char16_t>;
extern template class ArrayOf<std::string>;

// The proxy of System.Text.StringBuilder. Builder results that the .NET side answers with this
// builder are this very object.
// clang-format off
class StringBuilder : public TDVBaseObject {
public:
  explicit StringBuilder(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  static std::string DVFullTypeName() { return "System.Text.StringBuilder"; }

  std::int32_t CapacityRead() { return Kind::PropGet<std::int32_t>(this, "Capacity"); }
  // The new value travels in an Int32 box made by PropSet, which also passes an empty index list.
  // Both are freed by the operation, so nothing is left to the caller. .NET refuses a capacity
  // below the current length.
  void CapacityWrite(std::int32_t aValue) { Kind::PropSet(this, "Capacity", aValue); }
  char16_t CharsRead(std::int32_t aIndex) { return Kind::PropGet<char16_t>(this, "Chars", aIndex); }
  // PropSet takes the value before the index, so the two change places here: CharsWrite(2, u'x')
  // calls it with u'x', then 2. Passing them in the native order would still compile, but would
  // box the index as the value and send the character as the index.
  void CharsWrite(std::int32_t aIndex, Kind::TChar aValue) { Kind::PropSet(this, "Chars", aValue, aIndex); }
  std::int32_t LengthRead() { return Kind::PropGet<std::int32_t>(this, "Length"); }
  // Setting a smaller length cuts the text off; a larger one pads it with U+0000 characters, not
  // with spaces. LengthWrite(0) empties the builder.
  void LengthWrite(std::int32_t aValue) { Kind::PropSet(this, "Length", aValue); }
  std::int32_t MaxCapacityRead() { return Kind::PropGet<std::int32_t>(this, "MaxCapacity"); }
  // Params() without arguments gives nullptr, which DVCreate takes as an empty list. Unlike the
  // default constructors of TypeNET and DateTime, this one creates a real .NET object, so a
  // builder is ready for use at once.
  StringBuilder() { DVCreate("System.Text.StringBuilder", Kind::WireID(0), Kind::Params()); }
  explicit StringBuilder(std::int32_t aCapacity) { DVCreate("System.Text.StringBuilder", Kind::WireID(1453052650), Kind::Params(aCapacity)); }
  // Params keeps references to the constructor's parameters and writes them when DVCreate builds
  // the request. That works because the parameters live until the constructor's body ends; the
  // arguments object must not be kept beyond it.
  explicit StringBuilder(Kind::TString aValue) { DVCreate("System.Text.StringBuilder", Kind::WireID(1948756573), Kind::Params(aValue)); }
  StringBuilder(Kind::TString aValue, std::int32_t aCapacity) { DVCreate("System.Text.StringBuilder", Kind::WireID(2986416639), Kind::Params(aValue, aCapacity)); }
  // The three numbers are start, length and capacity, in this order. ("abcdef", 1, 3, 16) gives a
  // builder with the text "bcd" and room for 16 characters. The whole string is sent and .NET cuts
  // the part out.
  StringBuilder(Kind::TString aValue, std::int32_t aStartIndex, std::int32_t aLength, std::int32_t aCapacity) { DVCreate("System.Text.StringBuilder", Kind::WireID(2062809758), Kind::Params(aValue, aStartIndex, aLength, aCapacity)); }
  // Two Int32 values mean capacity and upper limit. .NET raises when the capacity exceeds the
  // limit, and later when an append would grow the text beyond it.
  StringBuilder(std::int32_t aCapacity, std::int32_t aMaxCapacity) { DVCreate("System.Text.StringBuilder", Kind::WireID(268563088), Kind::Params(aCapacity, aMaxCapacity)); }
  std::int32_t EnsureCapacity(std::int32_t aCapacity) { return Kind::Method<std::int32_t>(this, "EnsureCapacity", 1453052650, aCapacity); }
  std::string ToString() { return Kind::Method<std::string>(this, "ToString", 0); }
  std::string ToString(std::int32_t aStartIndex, std::int32_t aLength) { return Kind::Method<std::string>(this, "ToString", 268563088, aStartIndex, aLength); }
  // The .NET builder answers with itself, so the returned pointer is this proxy again. That allows
  // chained calls, but the result is not a second object: freeing both it and the builder would
  // free one proxy twice.
  StringBuilder* Clear() { return Kind::Method<StringBuilder*>(this, "Clear", 0); }
  // Append(u'-', 3) adds "---". With '-' instead of u'-' the deleted TChar constructor is chosen
  // and the call does not compile, so a character cannot slip through as a number.
  StringBuilder* Append(Kind::TChar aValue, std::int32_t aRepeatCount) { return Kind::Method<StringBuilder*>(this, "Append", 2822373593, aValue, aRepeatCount); }
  StringBuilder* Append(const CharArray* aValue, std::int32_t aStartIndex, std::int32_t aCharCount) { return Kind::Method<StringBuilder*>(this, "Append", 4264003961, aValue, aStartIndex, aCharCount); }
  StringBuilder* Append(Kind::TString aValue) { return Kind::Method<StringBuilder*>(this, "Append", 1948756573, aValue); }
  StringBuilder* Append(Kind::TString aValue, std::int32_t aStartIndex, std::int32_t aCount) { return Kind::Method<StringBuilder*>(this, "Append", 2714354126, aValue, aStartIndex, aCount); }
  StringBuilder* AppendLine() { return Kind::Method<StringBuilder*>(this, "AppendLine", 0); }
  StringBuilder* AppendLine(Kind::TString aValue) { return Kind::Method<StringBuilder*>(this, "AppendLine", 1948756573, aValue); }
  void CopyTo(std::int32_t aSourceIndex, const CharArray* aDestination, std::int32_t aDestinationIndex, std::int32_t aCount) { Kind::Method<void>(this, "CopyTo", 3466696212, aSourceIndex, aDestination, aDestinationIndex, aCount); }
  // The text is inserted aCount times in a row: Insert(0, "ab", 2) puts "abab" in front. The count
  // is not a length; a part of a string cannot be chosen here.
  StringBuilder* Insert(std::int32_t aIndex, Kind::TString aValue, std::int32_t aCount) { return Kind::Method<StringBuilder*>(this, "Insert", 3632049148, aIndex, aValue, aCount); }
  StringBuilder* Remove(std::int32_t aStartIndex, std::int32_t aLength) { return Kind::Method<StringBuilder*>(this, "Remove", 268563088, aStartIndex, aLength); }
  StringBuilder* Append(Kind::TBoolean aValue) { return Kind::Method<StringBuilder*>(this, "Append", 2929408139, aValue); }
  StringBuilder* Append(Kind::Exactly<std::int8_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 2191702297, aValue); }
  // std::uint8_t is a number here, not a character: appending the value 65 adds the text "65" and
  // not "A".
  StringBuilder* Append(Kind::Exactly<std::uint8_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 2136511998, aValue); }
  StringBuilder* Append(Kind::TChar aValue) { return Kind::Method<StringBuilder*>(this, "Append", 3052628409, aValue); }
  StringBuilder* Append(Kind::Exactly<std::int16_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 829670272, aValue); }
  // Only an exact Int32 is taken, without promotion. Append(5) comes here, while a short goes to
  // its own overload, so the ID always names the type that the caller really passed.
  StringBuilder* Append(Kind::Exactly<std::int32_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 1453052650, aValue); }
  // Exactness also applies between integer types of the same size. Where std::int64_t is long, a
  // long long matches none of the number overloads and has to be cast first.
  StringBuilder* Append(Kind::Exactly<std::int64_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 101365639, aValue); }
  StringBuilder* Append(Kind::Exactly<float> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 3205627972, aValue); }
  // .NET turns the number into text with the culture of its own thread, so 0.5 may be added as
  // "0.5" or "0,5". For a fixed form, append a string that was formatted natively.
  StringBuilder* Append(Kind::Exactly<double> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 3957069752, aValue); }
  StringBuilder* Append(Kind::Exactly<long double> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 2216979236, aValue); }
  StringBuilder* Append(Kind::Exactly<std::uint16_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 1815116621, aValue); }
  StringBuilder* Append(Kind::Exactly<std::uint32_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 198732327, aValue); }
  StringBuilder* Append(Kind::Exactly<std::uint64_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Append", 1531514698, aValue); }
  // Adds what the object's .NET ToString() gives. A pointer of static type CharArray* prefers the
  // overload below, which adds the characters; the same array held as TDVBaseObject* comes here
  // and is treated as a plain object.
  StringBuilder* Append(const TDVBaseObject* aValue) { return Kind::Method<StringBuilder*>(this, "Append", 1923550299, aValue); }
  StringBuilder* Append(const CharArray* aValue) { return Kind::Method<StringBuilder*>(this, "Append", 3233558717, aValue); }
  // The index comes first and counts characters from 0; an index equal to the length appends. The
  // new text goes in front of the character now at that position: inserting "x" at 1 into "ab"
  // gives "axb".
  StringBuilder* Insert(std::int32_t aIndex, Kind::TString aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 3299977311, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::TBoolean aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 1076219813, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::int8_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 3292043619, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::uint8_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 2361824849, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::int16_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 2011816954, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::TChar aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 1181575702, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, const CharArray* aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 1881813695, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, const CharArray* aValue, std::int32_t aStartIndex, std::int32_t aCharCount) { return Kind::Method<StringBuilder*>(this, "Insert", 3466696212, aIndex, aValue, aStartIndex, aCharCount); }
  // The first number is the position and the second the value: Insert(2, 5) puts the text "5"
  // before index 2. Both are Int32, so the compiler does not notice when they are swapped.
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::int32_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 268563088, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::int64_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 1083217917, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<float> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 260309574, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<double> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 1531581882, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<long double> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 1788517386, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::uint16_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 3701897551, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::uint32_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 3142477861, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, Kind::Exactly<std::uint64_t> auto aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 3957263688, aIndex, aValue); }
  StringBuilder* Insert(std::int32_t aIndex, const TDVBaseObject* aValue) { return Kind::Method<StringBuilder*>(this, "Insert", 3257994841, aIndex, aValue); }
  // Primitive arguments have to be boxed by the caller, who frees the boxes afterwards. A box
  // travels as its bare value, so format codes apply to it: "{0:D3}" with a boxed Int32 of 5 adds
  // "005". A placeholder numbered above the last argument raises on the .NET side.
  StringBuilder* AppendFormat(Kind::TString aFormat, const TDVBaseObject* aArg0) { return Kind::Method<StringBuilder*>(this, "AppendFormat", 530477691, aFormat, aArg0); }
  StringBuilder* AppendFormat(Kind::TString aFormat, const TDVBaseObject* aArg0, const TDVBaseObject* aArg1) { return Kind::Method<StringBuilder*>(this, "AppendFormat", 3161389816, aFormat, aArg0, aArg1); }
  StringBuilder* AppendFormat(Kind::TString aFormat, const TDVBaseObject* aArg0, const TDVBaseObject* aArg1, const TDVBaseObject* aArg2) { return Kind::Method<StringBuilder*>(this, "AppendFormat", 3768154772, aFormat, aArg0, aArg1, aArg2); }
  // Replaces all occurrences in the whole text. The old value must not be empty, or .NET raises;
  // an empty new value deletes the occurrences.
  StringBuilder* Replace(Kind::TString aOldValue, Kind::TString aNewValue) { return Kind::Method<StringBuilder*>(this, "Replace", 421450877, aOldValue, aNewValue); }
  // This overload compares the text of the two builders. With the other builder held as
  // TDVBaseObject*, the call takes the System.Object overload instead, which compares identity, so
  // the static type of the argument can change the answer.
  bool Equals(const StringBuilder* aSb) { return Kind::Method<bool>(this, "Equals", 1674886000, aSb); }
  // aStartIndex and aCount bound the search, and an occurrence has to lie wholly inside: in "abab"
  // with start 0 and count 3, only the first "ab" is replaced.
  StringBuilder* Replace(Kind::TString aOldValue, Kind::TString aNewValue, std::int32_t aStartIndex, std::int32_t aCount) { return Kind::Method<StringBuilder*>(this, "Replace", 744926402, aOldValue, aNewValue, aStartIndex, aCount); }
  StringBuilder* Replace(Kind::TChar aOldChar, Kind::TChar aNewChar) { return Kind::Method<StringBuilder*>(this, "Replace", 3225037857, aOldChar, aNewChar); }
  StringBuilder* Replace(Kind::TChar aOldChar, Kind::TChar aNewChar, std::int32_t aStartIndex, std::int32_t aCount) { return Kind::Method<StringBuilder*>(this, "Replace", 3624233390, aOldChar, aNewChar, aStartIndex, aCount); }
  StringBuilder* Append(const Unreferenced* aValue, std::int32_t aValueCount) { return Kind::Method<StringBuilder*>(this, "Append", 3048449988, aValue, aValueCount); }
  bool Equals(const TDVBaseObject* aObj) { return Kind::Method<bool>(this, "Equals", 1923550299, aObj); }
  std::int32_t GetHashCode() { return Kind::Method<std::int32_t>(this, "GetHashCode", 0); }
  TypeNET* GetType() { return Kind::Method<TypeNET*>(this, "GetType", 0); }

protected:
  ~StringBuilder() override = default;
};
// clang-format on

// The proxy of System.DateTime.
// clang-format off
class DateTime : public TDVBaseObject {
public:
  DateTime() = default; // stands for no .NET value; freeing it still sends the release request
  explicit DateTime(TDVByRef aByRef) : TDVBaseObject(aByRef) {}
  static std::string DVFullTypeName() { return "System.DateTime"; }

  DateTime* DateRead() { return Kind::PropGet<DateTime*>(this, "Date"); }
  std::int32_t DayRead() { return Kind::PropGet<std::int32_t>(this, "Day"); }
  // The day arrives as an Int32 and is narrowed to one byte before the cast: an answer of 0 gives
  // Sunday and 1 gives Monday.
  DayOfWeek DayOfWeekRead() { return Kind::PropGet<DayOfWeek>(this, "DayOfWeek"); }
  std::int32_t DayOfYearRead() { return Kind::PropGet<std::int32_t>(this, "DayOfYear"); }
  std::int32_t HourRead() { return Kind::PropGet<std::int32_t>(this, "Hour"); }
  DateTimeKind KindRead() { return Kind::PropGet<DateTimeKind>(this, "Kind"); }
  std::int32_t MillisecondRead() { return Kind::PropGet<std::int32_t>(this, "Millisecond"); }
  std::int32_t MinuteRead() { return Kind::PropGet<std::int32_t>(this, "Minute"); }
  std::int32_t MonthRead() { return Kind::PropGet<std::int32_t>(this, "Month"); }
  // Each read asks the .NET clock again and returns another proxy. Keep one result when several
  // parts of the same moment are needed; reading the hour and the minute from two calls can
  // straddle a change of the hour.
  static DateTime* NowRead() { return Kind::StaticPropGet<DateTime*, DateTime>("Now"); }
  std::int32_t SecondRead() { return Kind::PropGet<std::int32_t>(this, "Second"); }
  // A tick is 100 nanoseconds, so a difference of 10000000 ticks is one second. The total does not
  // say whether the time is local or UTC; KindRead tells that.
  std::int64_t TicksRead() { return Kind::PropGet<std::int64_t>(this, "Ticks"); }
  Unreferenced* TimeOfDayRead() { return Kind::PropGet<Unreferenced*>(this, "TimeOfDay"); }
  static DateTime* TodayRead() { return Kind::StaticPropGet<DateTime*, DateTime>("Today"); }
  static DateTime* UtcNowRead() { return Kind::StaticPropGet<DateTime*, DateTime>("UtcNow"); }
  std::int32_t YearRead() { return Kind::PropGet<std::int32_t>(this, "Year"); }
  static DateTime* MinValueRead() { return Kind::StaticFieldGet<DateTime*, DateTime>("MinValue"); }
  // A DateTime proxy goes to the operation as itself and not in a box, so it remains the caller's
  // to free after the write.
  static void MinValueWrite(DateTime* aValue) { Kind::StaticFieldSet<DateTime>("MinValue", aValue); }
  static DateTime* MaxValueRead() { return Kind::StaticFieldGet<DateTime*, DateTime>("MaxValue"); }
  static void MaxValueWrite(DateTime* aValue) { Kind::StaticFieldSet<DateTime>("MaxValue", aValue); }
  // The count starts at the beginning of year 1, so 864000000000 ticks (24 * 3600 * 10000000) lie
  // exactly one day after that point.
  explicit DateTime(std::int64_t aTicks) { DVCreate("System.DateTime", Kind::WireID(101365639), Kind::Params(aTicks)); }
  // The kind is written as the Int32 of its value, so Utc goes out as 1. It only labels the ticks;
  // they are not shifted between time zones.
  DateTime(std::int64_t aTicks, DateTimeKind aKind) { DVCreate("System.DateTime", Kind::WireID(885493942), Kind::Params(aTicks, aKind)); }
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay) { DVCreate("System.DateTime", Kind::WireID(3717399425), Kind::Params(aYear, aMonth, aDay)); }
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, const Unreferenced* aCalendar) { DVCreate("System.DateTime", Kind::WireID(2249165095), Kind::Params(aYear, aMonth, aDay, aCalendar)); }
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, std::int32_t aHour, std::int32_t aMinute, std::int32_t aSecond) { DVCreate("System.DateTime", Kind::WireID(1613891960), Kind::Params(aYear, aMonth, aDay, aHour, aMinute, aSecond)); }
  // The seventh argument chooses the overload: a DateTimeKind comes here, a pointer means a
  // calendar and an Int32 means milliseconds. The scoped enumeration never converts to a number,
  // and a literal 0 means zero milliseconds, since an exact Int32 ranks above a null pointer.
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, std::int32_t aHour, std::int32_t aMinute, std::int32_t aSecond, DateTimeKind aKind) { DVCreate("System.DateTime", Kind::WireID(3668330628), Kind::Params(aYear, aMonth, aDay, aHour, aMinute, aSecond, aKind)); }
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, std::int32_t aHour, std::int32_t aMinute, std::int32_t aSecond, const Unreferenced* aCalendar) { DVCreate("System.DateTime", Kind::WireID(1779578975), Kind::Params(aYear, aMonth, aDay, aHour, aMinute, aSecond, aCalendar)); }
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, std::int32_t aHour, std::int32_t aMinute, std::int32_t aSecond, std::int32_t aMillisecond) { DVCreate("System.DateTime", Kind::WireID(2920268861), Kind::Params(aYear, aMonth, aDay, aHour, aMinute, aSecond, aMillisecond)); }
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, std::int32_t aHour, std::int32_t aMinute, std::int32_t aSecond, std::int32_t aMillisecond, DateTimeKind aKind) { DVCreate("System.DateTime", Kind::WireID(830966731), Kind::Params(aYear, aMonth, aDay, aHour, aMinute, aSecond, aMillisecond, aKind)); }
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, std::int32_t aHour, std::int32_t aMinute, std::int32_t aSecond, std::int32_t aMillisecond, const Unreferenced* aCalendar) { DVCreate("System.DateTime", Kind::WireID(4259485607), Kind::Params(aYear, aMonth, aDay, aHour, aMinute, aSecond, aMillisecond, aCalendar)); }
  // The calendar precedes the kind, following the order of the .NET parameter list that the ID
  // stands for. The arguments are written strictly in this order, so exchanging two of them would
  // no longer fit the signature.
  DateTime(std::int32_t aYear, std::int32_t aMonth, std::int32_t aDay, std::int32_t aHour, std::int32_t aMinute, std::int32_t aSecond, std::int32_t aMillisecond, const Unreferenced* aCalendar, DateTimeKind aKind) { DVCreate("System.DateTime", Kind::WireID(3939644727), Kind::Params(aYear, aMonth, aDay, aHour, aMinute, aSecond, aMillisecond, aCalendar, aKind)); }
  // The native name differs, but "Add" is what goes out. The argument is a TimeSpan, for which
  // there is no proxy class, such as the result of TimeOfDayRead or of subtracting one DateTime
  // from another.
  DateTime* AddNET(const Unreferenced* aValue) { return Kind::Method<DateTime*>(this, "Add", 3567265667, aValue); }
  // The receiver keeps its value and the sum is the returned object, so a call whose result is
  // ignored has no effect and leaves a proxy behind. Fractions count: 1.5 adds 36 hours, and
  // negative values go back in time.
  DateTime* AddDays(double aValue) { return Kind::Method<DateTime*>(this, "AddDays", 3957069752, aValue); }
  DateTime* AddHours(double aValue) { return Kind::Method<DateTime*>(this, "AddHours", 3957069752, aValue); }
  DateTime* AddMilliseconds(double aValue) { return Kind::Method<DateTime*>(this, "AddMilliseconds", 3957069752, aValue); }
  DateTime* AddMinutes(double aValue) { return Kind::Method<DateTime*>(this, "AddMinutes", 3957069752, aValue); }
  // When the target month is shorter, .NET takes its last day: from the 31st of January one month
  // leads to the 28th or 29th of February. Adding one month twice can therefore differ from adding
  // two at once.
  DateTime* AddMonths(std::int32_t aMonths) { return Kind::Method<DateTime*>(this, "AddMonths", 1453052650, aMonths); }
  DateTime* AddSeconds(double aValue) { return Kind::Method<DateTime*>(this, "AddSeconds", 3957069752, aValue); }
  DateTime* AddTicks(std::int64_t aValue) { return Kind::Method<DateTime*>(this, "AddTicks", 101365639, aValue); }
  DateTime* AddYears(std::int32_t aValue) { return Kind::Method<DateTime*>(this, "AddYears", 1453052650, aValue); }
  // The result is negative, zero or positive for an earlier, equal or later first time. Only the
  // ticks are compared; the kind is ignored, so bring local and UTC times to one kind first.
  template <class TSelf = DateTime>
  static std::int32_t Compare(const DateTime* aT1, const DateTime* aT2) { return Kind::StaticMethod<std::int32_t, TSelf>("Compare", 3454563987, aT1, aT2); }
  // Takes any object, but .NET raises when it is not a DateTime. A DateTime* argument prefers the
  // overload below, and a bare nullptr fits both and does not compile without a cast.
  std::int32_t CompareTo(const TDVBaseObject* aValue) { return Kind::Method<std::int32_t>(this, "CompareTo", 1923550299, aValue); }
  std::int32_t CompareTo(const DateTime* aValue) { return Kind::Method<std::int32_t>(this, "CompareTo", 740049904, aValue); }
  // Months count from 1, so DaysInMonth(2024, 2) is 29. .NET raises for a month outside 1 to 12 or
  // a year outside 1 to 9999.
  template <class TSelf = DateTime>
  static std::int32_t DaysInMonth(std::int32_t aYear, std::int32_t aMonth) { return Kind::StaticMethod<std::int32_t, TSelf>("DaysInMonth", 268563088, aYear, aMonth); }
  bool Equals(const TDVBaseObject* aValue) { return Kind::Method<bool>(this, "Equals", 1923550299, aValue); }
  bool Equals(const DateTime* aValue) { return Kind::Method<bool>(this, "Equals", 740049904, aValue); }
  template <class TSelf = DateTime>
  static bool Equals(const DateTime* aT1, const DateTime* aT2) { return Kind::StaticMethod<bool, TSelf>("Equals", 3454563987, aT1, aT2); }
  // Reads back a number from ToBinary, which packs the kind together with the ticks. A plain tick
  // count belongs in the constructor, as FromBinary would interpret its top bits as the kind.
  template <class TSelf = DateTime>
  static DateTime* FromBinary(std::int64_t aDateData) { return Kind::StaticMethod<DateTime*, TSelf>("FromBinary", 101365639, aDateData); }
  template <class TSelf = DateTime>
  static DateTime* FromFileTime(std::int64_t aFileTime) { return Kind::StaticMethod<DateTime*, TSelf>("FromFileTime", 101365639, aFileTime); }
  // Reads the same file time as FromFileTime but leaves the result in UTC, where the other
  // converts it to local time. Pair it with ToFileTimeUtc for a round trip.
  template <class TSelf = DateTime>
  static DateTime* FromFileTimeUtc(std::int64_t aFileTime) { return Kind::StaticMethod<DateTime*, TSelf>("FromFileTimeUtc", 101365639, aFileTime); }
  template <class TSelf = DateTime>
  static DateTime* FromOADate(double aD) { return Kind::StaticMethod<DateTime*, TSelf>("FromOADate", 3957069752, aD); }
  bool IsDaylightSavingTime() { return Kind::Method<bool>(this, "IsDaylightSavingTime", 0); }
  // Changes the label and not the clock reading: 12:00 stays 12:00. To convert a time between
  // zones use ToLocalTime or ToUniversalTime.
  template <class TSelf = DateTime>
  static DateTime* SpecifyKind(const DateTime* aValue, DateTimeKind aKind) { return Kind::StaticMethod<DateTime*, TSelf>("SpecifyKind", 2868355728, aValue, aKind); }
  std::int64_t ToBinary() { return Kind::Method<std::int64_t>(this, "ToBinary", 0); }
  std::int32_t GetHashCode() { return Kind::Method<std::int32_t>(this, "GetHashCode", 0); }
  template <class TSelf = DateTime>
  static bool IsLeapYear(std::int32_t aYear) { return Kind::StaticMethod<bool, TSelf>("IsLeapYear", 1453052650, aYear); }
  // The text is read by the culture of the .NET side, so day and month may be taken in either
  // order depending on its settings. Text that cannot be read raises there and does not give
  // nullptr.
  template <class TSelf = DateTime>
  static DateTime* Parse(Kind::TString s) { return Kind::StaticMethod<DateTime*, TSelf>("Parse", 1948756573, s); }
  // The argument's static type decides both the meaning and the result: minus a DateTime gives a
  // TimeSpan, declared Unreferenced, while the overload below takes a TimeSpan and gives an
  // earlier or later DateTime.
  Unreferenced* Subtract(const DateTime* aValue) { return Kind::Method<Unreferenced*>(this, "Subtract", 740049904, aValue); }
  DateTime* Subtract(const Unreferenced* aValue) { return Kind::Method<DateTime*>(this, "Subtract", 3567265667, aValue); }
  double ToOADate() { return Kind::Method<double>(this, "ToOADate", 0); }
  std::int64_t ToFileTime() { return Kind::Method<std::int64_t>(this, "ToFileTime", 0); }
  std::int64_t ToFileTimeUtc() { return Kind::Method<std::int64_t>(this, "ToFileTimeUtc", 0); }
  // A time of unspecified kind is taken as UTC here, but as local by ToUniversalTime. Applying
  // both to such a time in turn can therefore shift it; set the kind first with SpecifyKind.
  DateTime* ToLocalTime() { return Kind::Method<DateTime*>(this, "ToLocalTime", 0); }
  std::string ToLongDateString() { return Kind::Method<std::string>(this, "ToLongDateString", 0); }
  std::string ToLongTimeString() { return Kind::Method<std::string>(this, "ToLongTimeString", 0); }
  std::string ToShortDateString() { return Kind::Method<std::string>(this, "ToShortDateString", 0); }
  std::string ToShortTimeString() { return Kind::Method<std::string>(this, "ToShortTimeString", 0); }
  std::string ToString() { return Kind::Method<std::string>(this, "ToString", 0); }
  // A format of one character is a standard .NET format, so "d" gives the short date and not the
  // day number; "%d" gives the day alone. A format that .NET does not know raises.
  std::string ToString(Kind::TString aFormat) { return Kind::Method<std::string>(this, "ToString", 1948756573, aFormat); }
  DateTime* ToUniversalTime() { return Kind::Method<DateTime*>(this, "ToUniversalTime", 0); }
  StringArray* GetDateTimeFormats() { return Kind::Method<StringArray*>(this, "GetDateTimeFormats", 0); }
  // Takes one standard format character, such as u'd', and answers with all the spellings of it in
  // the .NET side's culture. A string argument is refused by TChar and does not compile.
  StringArray* GetDateTimeFormats(Kind::TChar aFormat) { return Kind::Method<StringArray*>(this, "GetDateTimeFormats", 3052628409, aFormat); }
  // .NET answers 16, its code for DateTime. TypeCode declares no names, so compare the result
  // after a cast to an integer.
  TypeCode GetTypeCode() { return Kind::Method<TypeCode>(this, "GetTypeCode", 0); }
  TypeNET* GetType() { return Kind::Method<TypeNET*>(this, "GetType", 0); }

protected:
  ~DateTime() override = default;
};
// clang-format on

// The unit's start: the version test ("NET.mscorlib", generated for "2.0.29"); it queues nothing.
void InitializeUnit();
// Marks the start as not done, so that a later InitializeUnit makes the version test again;
// without this call a second InitializeUnit does nothing.
void FinalizeUnit();

} // namespace NET::mscorlib
