// Proxies of mscorlib: the bodies that are not one-line members, and the unit's start.
#include "NET.mscorlib.h"

#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Right.h"

namespace NET::mscorlib {

using Oxbrel::Duvolen::EDVException;
using Oxbrel::Duvolen::TRight;

TDVObject::TDVObject() {
  DVCreate("System.Object", Kind::WireID(0), nullptr);
}

template class ArrayOf<bool>;
template class ArrayOf<std::int8_t>;
template class ArrayOf<std::uint8_t>;
template class ArrayOf<std::int16_t>;
template class ArrayOf<std::uint16_t>;
template class ArrayOf<std::int32_t>;
template class ArrayOf<std::uint32_t>;
template class ArrayOf<std::int64_t>;
template class ArrayOf<std::uint64_t>;
template class ArrayOf<float>;
template class ArrayOf<double>;
template class ArrayOf<long double>;
template class ArrayOf<char16_t>;
template class ArrayOf<std::string>;

namespace detail {

namespace {
// An empty buffer goes out as the null address.
template <class TBuffer> auto FirstByte(TBuffer& aBuffer) {
  return aBuffer.empty() ? nullptr : aBuffer.data();
}
} // namespace

void CopyBytesTo(const TDVBaseObject* aSrc, std::vector<std::uint8_t>& aDest, std::int32_t aSrcStart,
                 std::int32_t aDestStart, std::int32_t aLength) {
  TRight::CopyToDelphiArray(aSrc, FirstByte(aDest), static_cast<std::int32_t>(aDest.size()), aSrcStart,
                            aDestStart, aLength);
}

void CopyBytesFrom(const std::vector<std::uint8_t>& aSrc, const TDVBaseObject* aDest, std::int32_t aSrcStart,
                   std::int32_t aDestStart, std::int32_t aLength) {
  TRight::CopyFromDelphiArray(FirstByte(aSrc), static_cast<std::int32_t>(aSrc.size()), aDest, aSrcStart,
                              aDestStart, aLength);
}

std::vector<std::uint8_t> BytesOf(TDVBaseObject* aArray) {
  const std::int32_t length = Kind::PropGet<std::int32_t>(aArray, "Length");
  if (length < 0) {
    throw EDVException("The .NET side reported a negative array length.");
  }
  // The copy of every element from the start (-1) fills the whole buffer; should it fail, the
  // buffer goes with the exception.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  CopyBytesTo(aArray, bytes, 0, 0, -1);
  return bytes;
}

} // namespace detail

namespace {
constinit Kind::TDVUnitStart UnitStart("NET.mscorlib", "2.0.29");
} // namespace

void InitializeUnit() {
  UnitStart.Run();
}

void FinalizeUnit() {
  UnitStart.Finish();
}

} // namespace NET::mscorlib
