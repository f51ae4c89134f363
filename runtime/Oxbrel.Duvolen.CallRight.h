// One request to the .NET side and its answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Oxbrel.Duvolen.Streams.h"

namespace Oxbrel::Duvolen {

// Built with the operation name; the arguments go to Params(); Call() sends; at most one value is read
// from Results(); Free() releases the answer through CloseTx. Free() may raise (a failing CloseTx),
// which is why the release does not live in the destructor.
class TCallRight final {
public:
  explicit TCallRight(std::string_view aMethodName);
  TCallRight(const TCallRight&) = delete;
  TCallRight& operator=(const TCallRight&) = delete;

  // A new call whose request starts with the operation name and aItems, written in one block (see
  // TDVStreamWriter::WriteItems): the requests of the remote operations.
  template <class TOperation, class... TItems>
  static TCallRight* Start(const TOperation& aOperation, const TItems&... aItems) {
    TCallRight* call = new TCallRight(TUnnamed{});
    try {
      call->mParams->WriteItems(aOperation, aItems...);
    } catch (...) {
      delete call;
      throw;
    }
    return call;
  }

  void Call();
  void Free();

  // Closes the argument list, sends, reads the one item of aTag (an integer, Char or Boolean tag),
  // after the answer's list tag when aAfterList, and frees the call on every path: the item's bits,
  // zero-extended. The answer is read in place; one that is not simply that item takes the reader's
  // way, with its errors.
  std::uint64_t SendAndTakeFixed(bool aAfterList, std::uint8_t aTag);

  TDVStreamWriter* Params() const noexcept { return mParams; }
  TDVStreamReader* Results() const noexcept { return mResults; }
  // The answer reader; raises a plain exception when the middle library sent no answer block.
  TDVStreamReader& Answer() const;

  // Calls are made and freed once per request: a call's memory is the block of its kit, kept per
  // thread between calls.
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aBlock, std::size_t aSize) noexcept;

  // The call's block, the request stream with its writer and the answer view with its reader.
  struct TKit;

private:
  struct TUnnamed {};
  explicit TCallRight(TUnnamed); // an empty request: not even the operation name
  ~TCallRight();
  void Send();
  void Release();

  TKit* mKit;

  std::int32_t mTxID = 0;
  rtl::TMemoryStream* mParamStream = nullptr;
  TDVStreamWriter* mParams = nullptr;
  rtl::TStream* mResultStream = nullptr;
  TDVStreamReader* mResults = nullptr;
};

// Frees a call on the path of another error: a failing CloseTx is dropped there, so the error that
// is already on its way reaches the caller unchanged. Accepts nullptr.
void FreeAfterError(TCallRight* aCall) noexcept;

} // namespace Oxbrel::Duvolen
