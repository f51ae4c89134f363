// Objects on the wire: a proxy as its reference, a box as its bare value, and the way back.
#include <cstdint>
#include <typeinfo>
#include <utility>

#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

namespace Oxbrel::Duvolen {

namespace {

// The typed read that takes each box's item.
template <class TBoxType> constexpr auto BoxRead = nullptr;
template <> constexpr auto BoxRead<TBoxInt16> = &TDVStreamReader::ReadInt16;
template <> constexpr auto BoxRead<TBoxUInt16> = &TDVStreamReader::ReadUInt16;
template <> constexpr auto BoxRead<TBoxInt32> = &TDVStreamReader::ReadInt32;
template <> constexpr auto BoxRead<TBoxUInt32> = &TDVStreamReader::ReadUInt32;
template <> constexpr auto BoxRead<TBoxInt64> = &TDVStreamReader::ReadInt64;
template <> constexpr auto BoxRead<TBoxUInt64> = &TDVStreamReader::ReadUInt64;
template <> constexpr auto BoxRead<TBoxByte> = &TDVStreamReader::ReadUInt8;
template <> constexpr auto BoxRead<TBoxChar> = &TDVStreamReader::ReadChar;
template <> constexpr auto BoxRead<TBoxBoolean> = &TDVStreamReader::ReadBoolean;
template <> constexpr auto BoxRead<TBoxSingle> = &TDVStreamReader::ReadSingle;
template <> constexpr auto BoxRead<TBoxDouble> = &TDVStreamReader::ReadDouble;
template <> constexpr auto BoxRead<TBoxDecimal> = &TDVStreamReader::ReadDecimal;
template <> constexpr auto BoxRead<TBoxString> = &TDVStreamReader::ReadString;

// Writes the value of the first box class in the list that aBox is; false when it is none of them.
// The box classes are final, so comparing the dynamic type is the whole test.
template <class... TBoxes>
bool WriteBoxValue(TDVStreamWriter& aWriter, const TBox& aBox, TBoxList<TBoxes...>) {
  const std::type_info& type = typeid(aBox);
  return ([&] {
    if (type != typeid(TBoxes)) {
      return false;
    }
    aWriter.Write(static_cast<const TBoxes&>(aBox).Value());
    return true;
  }() || ...);
}

// Reads the item under aTag into a new box of the first box class with that tag; nullptr when no
// box class has it (nothing is read then).
template <class... TBoxes> TBox* ReadBox(TDVStreamReader& aReader, std::uint8_t aTag, TBoxList<TBoxes...>) {
  TBox* result = nullptr;
  (void)([&] {
    if (aTag != TBoxes::DataType) {
      return false;
    }
    auto value = (aReader.*BoxRead<TBoxes>)();
    result = new TBoxes(std::move(value));
    return true;
  }() || ...);
  return result;
}

} // namespace

void TDVStreamWriter::Write(const TDVBaseObject* aValue) {
  if (const TBox* box = aValue != nullptr ? aValue->DVAsBox() : nullptr) {
    if (!WriteBoxValue(*this, *box, TBoxOrder{})) {
      throw EDVException("Unknown type in unboxing.");
    }
  } else if (aValue == nullptr) {
    WriteDataType(dtNull);
  } else {
    WriteDataType(dtObjectRef);
    WriteRaw(IdentityOf(aValue));
  }
}

TDVBaseObject* TDVStreamReader::ReadObject(TDVObjectClass aClass) {
  const TDVObjectClass classToMake = aClass != nullptr ? aClass : ClassOf<TDVBaseObject>();
  const std::uint8_t tag = PeekByte();
  switch (tag) {
  case dtNull:
    CheckType(dtNull);
    return nullptr;
  case dtObjectRef:
    CheckType(dtObjectRef);
    return ObjectOfIdentity(ReadRawUInt64());
  case dtNetObject: {
    CheckType(dtNetObject);
    // The identifier first: when it is missing, no proxy is made at all.
    const std::uint64_t id = ReadRawUInt64();
    TDVBaseObject* object = classToMake->NewByRef();
    TCallRight* link = nullptr;
    try {
      link = OpenLinkDelphiObject(id, object);
    } catch (...) {
      // Dropped without a release request: the .NET side reported the link as failed, so it may never
      // have mapped this address.
      delete object;
      throw;
    }
    try {
      link->Free();
    } catch (...) {
      // The link stands and only its answer failed to close: released as usual, so that the .NET side
      // keeps no address of a freed proxy. The closing error is the one that reaches the caller.
      try {
        object->Free();
      } catch (...) {
      }
      throw;
    }
    return object;
  }
  default:
    break;
  }
  if (!classToMake->IsRoot) {
    throw EDVException("Type is not object.");
  }
  if (TBox* box = ReadBox(*this, tag, TBoxOrder{})) {
    return box;
  }
  throw EDVException("Unknown type found during unboxing.");
}

TDVBaseObject* ReadResultObject(TDVStreamReader& aReader, TDVObjectClass aClass) {
  const TDVObjectClass declared = aClass != nullptr ? aClass : ClassOf<TDVBaseObject>();
  const std::uint8_t tag = aReader.PeekByte();
  if (tag == dtNetObject) {
    return aReader.ReadObject(declared);
  }
  const std::int64_t position = aReader.Stream()->Position();
  TDVBaseObject* object = aReader.ReadObject();
  if (object == nullptr || declared->IsInstance(object)) {
    return object;
  }
  if (tag != dtObjectRef) {
    object->Free(); // a new box: freeing it sends nothing
  }
  aReader.Stream()->SetPosition(position);
  throw EDVException("Object does not fit the declared class.");
}

TDVBaseObject* TakeResultObject(TCallRight* aCall, TDVObjectClass aClass) {
  TDVBaseObject* result = nullptr;
  bool isNew = false;
  try {
    TDVStreamReader& answer = aCall->Answer();
    isNew = answer.PeekByte() != dtObjectRef;
    result = ReadResultObject(answer, aClass);
  } catch (...) {
    FreeAfterError(aCall);
    throw;
  }
  try {
    aCall->Free();
  } catch (...) {
    // The caller never receives a new result, so it goes here; its own release error gives way to
    // the one already on its way.
    if (isNew && result != nullptr) {
      try {
        result->Free();
      } catch (...) {
      }
    }
    throw;
  }
  return result;
}

} // namespace Oxbrel::Duvolen
