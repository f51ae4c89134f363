// Boxes: a primitive value carried where .NET expects an object, written as the bare value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "NET.mscorlib.h"

namespace Oxbrel::Duvolen {

// Never linked to a .NET object: constructing sends nothing, freeing sends nothing.
class TBox : public NET::mscorlib::TDVObject {
public:
  TBox();
  const TBox* DVAsBox() const noexcept final { return this; }

protected:
  void DVUnlink() override;
};

template <class TValue, std::uint8_t Tag> class TBoxOf final : public TBox {
public:
  explicit TBoxOf(TValue aValue) : mValue(std::move(aValue)) {}
  const TValue& Value() const noexcept { return mValue; }
  static constexpr std::uint8_t DataType = Tag;

protected:
  TValue mValue;
};

using TBoxInt16 = TBoxOf<std::int16_t, 2>;
using TBoxUInt16 = TBoxOf<std::uint16_t, 3>;
using TBoxInt32 = TBoxOf<std::int32_t, 4>;
using TBoxUInt32 = TBoxOf<std::uint32_t, 5>;
using TBoxInt64 = TBoxOf<std::int64_t, 6>;
using TBoxUInt64 = TBoxOf<std::uint64_t, 7>;
using TBoxByte = TBoxOf<std::uint8_t, 1>;
using TBoxChar = TBoxOf<char16_t, 203>;
using TBoxBoolean = TBoxOf<bool, 204>;
using TBoxSingle = TBoxOf<float, 100>;
using TBoxDouble = TBoxOf<double, 101>;
using TBoxDecimal = TBoxOf<long double, 102>;
using TBoxString = TBoxOf<std::string, 200>;

// The thirteen boxes in the order in which the writer tests a box and the reader tests a tag.
template <class... TBoxes> struct TBoxList {};
using TBoxOrder = TBoxList<TBoxInt16, TBoxUInt16, TBoxInt32, TBoxUInt32, TBoxInt64, TBoxUInt64, TBoxByte,
                           TBoxChar, TBoxBoolean, TBoxSingle, TBoxDouble, TBoxDecimal, TBoxString>;

} // namespace Oxbrel::Duvolen
