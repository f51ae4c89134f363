// One request to the .NET side and its answer.
#include "Oxbrel.Duvolen.CallRight.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <sanitizer/asan_interface.h>

#include <rtl/Exception.h>

#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.ThreadSlot.h"

namespace Oxbrel::Duvolen {

// The call object's block and the streams it works with, kept together per thread: a request takes
// one slot and gives it back once. The call lives in Call; its kit is found again through Owner, the
// word in front of it.
struct TCallRight::TKit {
  struct TBlock {
    TKit* Owner;
    alignas(TCallRight) unsigned char Call[sizeof(TCallRight)];
  };
  static_assert(std::is_standard_layout_v<TBlock>);

  TBlock Block{this, {}};
  rtl::TMemoryStream Request;
  TDVStreamWriter Writer{&Request, false};
  TDVAssignableMemoryStream AnswerView{nullptr, 0};
  TDVStreamReader Reader{&AnswerView, false};

  static TKit* OfCall(void* aCall) noexcept {
    return reinterpret_cast<TBlock*>(static_cast<unsigned char*>(aCall) - offsetof(TBlock, Call))->Owner;
  }
};

namespace {

// A request buffer that grew beyond this is not kept for the thread's next call.
constexpr std::int64_t kKeptRequestCapacity = 64 * 1024;

// A kept kit's call block is poisoned while it waits, so the address sanitizer still reports a use of
// the freed call; without the sanitizer the poisoning does nothing.
void DisposeKit(TCallRight::TKit* aKit) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(aKit->Block.Call, sizeof aKit->Block.Call);
  delete aKit;
}

// A call made while another is open on the same thread (an event handler's request) finds the slot
// empty and makes a kit of its own.
using TKitSlot = Detail::TThreadSlot<TCallRight, TCallRight::TKit, &DisposeKit>;

} // namespace

void* TCallRight::operator new(std::size_t aSize) {
  static_assert(sizeof(TCallRight) == sizeof(TKit::TBlock::Call));
  (void)aSize; // the class is final: always sizeof(TCallRight)
  TKit* kit = TKitSlot::Take();
  if (kit == nullptr) {
    kit = new TKit();
  } else {
    ASAN_UNPOISON_MEMORY_REGION(kit->Block.Call, sizeof kit->Block.Call);
  }
  return kit->Block.Call;
}

void TCallRight::operator delete(void* aBlock, std::size_t) noexcept {
  if (aBlock == nullptr) {
    return;
  }
  TKit* kit = TKit::OfCall(aBlock);
  kit->Request.Rewind();
  kit->AnswerView.Assign(nullptr, 0);
  if (kit->Request.Capacity() > kKeptRequestCapacity || !TKitSlot::Keep(kit)) {
    delete kit;
    return;
  }
  ASAN_POISON_MEMORY_REGION(kit->Block.Call, sizeof kit->Block.Call);
}

TCallRight::TCallRight(TUnnamed) : mKit(TKit::OfCall(this)) {
  mParamStream = &mKit->Request;
  mParams = &mKit->Writer;
}

// A failed write destroys the call that the delegated constructor has made: its kit goes back then.
TCallRight::TCallRight(std::string_view aMethodName) : TCallRight(TUnnamed{}) {
  mParams->WriteItems(aMethodName);
}

TCallRight::~TCallRight() = default;

namespace {

// The message and .NET class of an error block: pairs of strings (class, message) up to dtEnd.
EDVRightException ComposeRightError(std::int16_t aCode, TDVStreamReader* aResults) {
  if (aResults == nullptr) {
    return EDVRightException(aCode, {}, "Unknown Error");
  }
  std::string netClass;
  std::string message;
  bool first = true;
  while (!aResults->AtEnd()) {
    std::string className = aResults->ReadString();
    if (netClass.empty()) {
      netClass = className;
    }
    std::string text = aResults->ReadString();
    if (!first) {
      message += "\r\n";
    }
    first = false;
    message += "[" + className + "]: " + text;
  }
  return EDVRightException(aCode, std::move(netClass), std::move(message));
}

// The error of a refused request, raised out of the request's way. A malformed block raises the
// reader's own error here; the reader then stays until Free.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseRightError(std::int16_t aCode, TDVStreamReader*& aResults,
                                                            rtl::TStream*& aResultStream) {
  EDVRightException error = ComposeRightError(aCode, aResults);
  aResults = nullptr;
  aResultStream = nullptr;
  throw error;
}

[[noreturn, gnu::noinline, gnu::cold]] void RaiseSentAlready() {
  throw rtl::Exception("The request has been sent already.");
}

} // namespace

inline void TCallRight::Send() {
  // The request is sent at most once, whatever happens below.
  TDVStreamWriter* params = mParams;
  rtl::TMemoryStream* request = mParamStream;
  if (params == nullptr) {
    RaiseSentAlready();
  }
  mParams = nullptr;
  mParamStream = nullptr;

  if (!TMiddle::Ready()) {
    TMiddle::LoadDuvolen();
  }
  params->WriteEnd();

  void* answer = nullptr;
  std::int32_t answerLength = 0;
  const std::int16_t result = CallMiddle(Execute, static_cast<const void*>(request->Memory()),
                                         static_cast<std::int32_t>(request->rtl::TCustomMemoryStream::Size()),
                                         &answer, &answerLength, &mTxID);
  if (answer != nullptr) {
    mKit->AnswerView.Assign(answer, answerLength);
    mResultStream = &mKit->AnswerView;
    mResults = &mKit->Reader;
  }
  if (result < 0) {
    RaiseRightError(result, mResults, mResultStream);
  }
}

void TCallRight::Call() {
  Send();
}

inline void TCallRight::Release() {
  const std::int32_t txID = mTxID;
  delete this;
  if (txID != 0) {
    if (const std::int16_t result = CallMiddle(CloseTx, txID); result < 0) {
      TMiddle::CheckResult(result);
    }
  }
}

void TCallRight::Free() {
  Release();
}

void FreeAfterError(TCallRight* aCall) noexcept {
  if (aCall == nullptr) {
    return;
  }
  try {
    aCall->Free();
  } catch (...) {
  }
}

namespace {

// The payload width of a fixed-width tag; 0 for any other tag.
constexpr std::size_t FixedWidth(std::uint8_t aTag) noexcept {
  switch (aTag) {
  case dtUInt8:
  case dtInt8:
  case dtBoolean:
    return 1;
  case dtInt16:
  case dtUInt16:
  case dtChar:
    return 2;
  case dtInt32:
  case dtUInt32:
    return 4;
  case dtInt64:
  case dtUInt64:
    return 8;
  default:
    return 0;
  }
}

// The same item through the reader.
std::uint64_t ReadFixed(TDVStreamReader& aReader, std::uint8_t aTag) {
  switch (aTag) {
  case dtUInt8:
    return aReader.ReadUInt8();
  case dtInt8:
    return static_cast<std::uint8_t>(aReader.ReadInt8());
  case dtBoolean:
    return aReader.ReadBoolean() ? 1 : 0;
  case dtInt16:
    return static_cast<std::uint16_t>(aReader.ReadInt16());
  case dtUInt16:
    return aReader.ReadUInt16();
  case dtChar:
    return aReader.ReadChar();
  case dtInt32:
    return static_cast<std::uint32_t>(aReader.ReadInt32());
  case dtUInt32:
    return aReader.ReadUInt32();
  case dtInt64:
    return static_cast<std::uint64_t>(aReader.ReadInt64());
  case dtUInt64:
    return aReader.ReadUInt64();
  default:
    throw rtl::Exception("Not a fixed-width item.");
  }
}

} // namespace

std::uint64_t TCallRight::SendAndTakeFixed(bool aAfterList, std::uint8_t aTag) {
  try {
    mParams->WriteEnd();
    Send();
  } catch (...) {
    FreeAfterError(this);
    throw;
  }
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t width = FixedWidth(aTag);
    const std::size_t lead = aAfterList ? 1 : 0;
    if (mResults != nullptr && width != 0 &&
        static_cast<std::uint64_t>(mKit->AnswerView.Size()) >= lead + 1 + width) {
      const auto* bytes = static_cast<const unsigned char*>(mKit->AnswerView.Memory());
      if ((lead == 0 || bytes[0] == dtList) && bytes[lead] == aTag) {
        std::memcpy(&bits, bytes + lead + 1, width);
        if (aTag == dtBoolean) {
          bits = bits != 0 ? 1 : 0;
        }
        Release();
        return bits;
      }
    }
  }
  try {
    if (aAfterList && mResults != nullptr) {
      mResults->CheckType(dtList);
    }
    bits = ReadFixed(Answer(), aTag);
  } catch (...) {
    FreeAfterError(this);
    throw;
  }
  Free();
  return bits;
}

TDVStreamReader& TCallRight::Answer() const {
  if (mResults == nullptr) {
    throw rtl::Exception("No answer from the .NET side.");
  }
  return *mResults;
}

} // namespace Oxbrel::Duvolen
