// The state of the middle-library double: the script, the records and the entry points' behaviour.
#include "MiddleDouble.h"

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "exports/Entries.h"

namespace middle_double {

namespace {

constexpr std::int16_t kPingAnswer = 0x2D9A; // the runtime's TConsts::PingAnswer
// Must match the number of TEntry enumerators, because their values index the Entries array
// directly.
constexpr std::size_t kEntryCount = 6;

struct TEntryScript {
  std::int16_t Result = 0;
  std::string Foreign;
  std::int32_t Delay = 0;
  std::int32_t Count = 0;
};

// Lock guards all the other fields. Answers are held through unique_ptr because a short string
// keeps its characters inside the string object: moving the pointer into a container leaves the
// address given to the caller unchanged, while moving the string itself could change it.
struct TState {
  std::mutex Lock;
  std::array<TEntryScript, kEntryCount> Entries;
  std::map<std::string, std::deque<TAnswer>> Queued;
  std::map<std::string, TAnswer> Standing;
  std::string MiddleVersion;
  std::string RightVersion;
  std::int32_t FarPing = kPingAnswer;
  bool Recording = true;
  std::vector<std::string> Calls;
  std::vector<TRequest> Requests;
  std::vector<std::int32_t> Closed;
  std::map<std::int32_t, std::unique_ptr<std::string>> OpenAnswers; // by transaction number
  std::deque<std::unique_ptr<std::string>> UnnumberedAnswers;       // valid until Reset
  std::int32_t NextTxID = 1;
  std::int32_t InitializeFlag = 0;
  std::u16string InitializeDirectory;
  const void* EventHandler = nullptr;
  bool Loaded = false;

  TState() { ResetLocked(); }

  // The caller holds Lock, except in the constructor, where no other thread can reach the object
  // yet. Loaded is left alone on purpose of its meaning: it follows the entry-point library, not
  // the script.
  void ResetLocked() {
    Entries = {};
    Entries[static_cast<std::size_t>(TEntry::PingMiddle)].Result = kPingAnswer;
    Entries[static_cast<std::size_t>(TEntry::PingRight)].Result = kPingAnswer;
    Queued.clear();
    Standing.clear();
    MiddleVersion = RightVersion = "2.0.29";
    FarPing = kPingAnswer;
    Recording = true;
    Calls.clear();
    Requests.clear();
    Closed.clear();
    OpenAnswers.clear();
    UnnumberedAnswers.clear();
    NextTxID = 1;
    InitializeFlag = 0;
    InitializeDirectory.clear();
    EventHandler = nullptr;
  }
};

// Built on the first call, whichever thread or library makes it; the language lets just one thread
// run the constructor.
TState& State() {
  static TState state;
  return state;
}

// Returns a reference into the shared state, so Lock must be held for as long as the result is
// used.
TEntryScript& Entry(TState& aState, TEntry aEntry) {
  return aState.Entries[static_cast<std::size_t>(aEntry)];
}

const char* EntryName(TEntry aEntry) {
  switch (aEntry) {
  case TEntry::PingMiddle:
    return "PingMiddle";
  case TEntry::Initialize:
    return "Initialize";
  case TEntry::Execute:
    return "Execute";
  case TEntry::CloseTx:
    return "CloseTx";
  case TEntry::PingRight:
    return "PingRight";
  case TEntry::LoadRight:
    return "LoadRight";
  }
  return "?";
}

// Lowest byte first: 44, 1, 0, 0 gives 300. Each byte is widened to unsigned before its shift, so
// a top byte of 128 or more does not shift into a sign bit.
std::uint32_t LoadU32(const unsigned char* aIn) {
  return static_cast<std::uint32_t>(aIn[0]) | static_cast<std::uint32_t>(aIn[1]) << 8 |
         static_cast<std::uint32_t>(aIn[2]) << 16 | static_cast<std::uint32_t>(aIn[3]) << 24;
}

// A string item at aOffset of the block: tag 200, 32-bit count, bytes. Empty optional otherwise.
std::optional<std::string> StringAt(const std::string& aBlock, std::size_t& aOffset) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(aBlock.data());
  // The size test comes first so that the tag and the four count bytes are known to exist before
  // they are read. On either failure aOffset stays where it was.
  if (aOffset + 5 > aBlock.size() || bytes[aOffset] != 200) {
    return std::nullopt;
  }
  const std::uint32_t count = LoadU32(bytes + aOffset + 1);
  if (aOffset + 5 + count > aBlock.size()) {
    return std::nullopt;
  }
  std::string value = aBlock.substr(aOffset + 5, count);
  // Moves past the item, so the next read starts at the following one: "Ping" at offset 0 takes 5
  // + 4 bytes and leaves 9.
  aOffset += 5 + count;
  return value;
}

// Runs the common part of an entry: count, record, delay, scripted foreign exception.
std::int16_t Enter(TEntry aEntry, const std::string& aCallName = {}) {
  TState& state = State();
  std::int32_t delay = 0;
  std::string foreign;
  std::int16_t result = 0;
  {
    // The script is copied out under the lock, and the delay and the throw happen after its
    // release. A slow entry therefore does not hold up other threads, and a script changed
    // meanwhile does not affect this call.
    std::lock_guard guard(state.Lock);
    TEntryScript& entry = Entry(state, aEntry);
    ++entry.Count;
    // Switching recording off drops only the Execute names; the other entries are still listed,
    // and the count above rises in both cases, even for a call that goes on to throw.
    if (state.Recording || aEntry != TEntry::Execute) {
      state.Calls.push_back(aCallName.empty() ? EntryName(aEntry) : aCallName);
    }
    delay = entry.Delay;
    foreign = entry.Foreign;
    result = entry.Result;
  }
  if (delay > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
  }
  if (!foreign.empty()) {
    throw TForeignException(foreign);
  }
  return result;
}

// The operations whose answer on success is the end tag alone, whatever the request names.
bool AnswersEndOnly(const std::string& aOperation) {
  static const char* const operations[] = {
      "SetUserPath",   "SetEventHandler", "LoadAssembly",        "LoadAssemblyFromGAC",
      "ObjectCreate",  "ObjectDestroy",   "LinkDelphiObject",    "SetPropValue",
      "SetFieldValue", "SetEvent",        "CopyFromDelphiArray", "CopyToDelphiArray"};
  for (const char* operation : operations) {
    if (aOperation == operation) {
      return true;
    }
  }
  return false;
}

// The default answer of an operation that nothing was scripted for: the layout that the .NET side
// answers a successful request with (its items, then the end tag), as far as it does not depend on
// the .NET member that the request names.
TAnswer DefaultAnswer(TState& aState, const std::string& aOperation, const std::string& aRequest,
                      std::size_t aArgumentOffset) {
  // Built by count because the end tag is a zero byte, which a plain string literal would treat as
  // its terminator.
  const std::string end(1, '\0');
  TAnswer answer;
  if (aOperation == "GetAsmVersion") {
    // aArgumentOffset is the position just behind the operation name. It was passed by value, so
    // reading the name here does not move the caller's offset. A name that cannot be read gets the
    // middle version.
    const std::optional<std::string> name = StringAt(aRequest, aArgumentOffset);
    answer.Bytes =
        StringItem(name && *name == "Oxbrel.Duvolen.Right" ? aState.RightVersion : aState.MiddleVersion) +
        end;
  } else if (aOperation == "Ping") {
    answer.Bytes = Int32Item(aState.FarPing) + end;
  } else if (AnswersEndOnly(aOperation)) {
    answer.Bytes = end;
  }
  // For an operation matched by no branch, Bytes is still nullopt, which Execute turns into a null
  // pointer and length 0.
  return answer;
}

} // namespace

namespace detail {

std::int16_t PingMiddle() {
  return Enter(TEntry::PingMiddle);
}

std::int16_t Initialize(std::int32_t aFlag, const char16_t* aDirectory) {
  {
    // The arguments are stored before Enter, so they are kept even when Enter throws the scripted
    // exception. The inner scope must end first, since Enter locks the same non-recursive mutex. A
    // null directory is stored as an empty string.
    TState& state = State();
    std::lock_guard guard(state.Lock);
    state.InitializeFlag = aFlag;
    state.InitializeDirectory = aDirectory != nullptr ? std::u16string(aDirectory) : std::u16string();
  }
  return Enter(TEntry::Initialize);
}

std::int16_t Execute(const void* aRequest, std::int32_t aRequestLength, void** aAnswer,
                     std::int32_t* aAnswerLength, std::int32_t* aTxID) {
  // Both outs are set on every call, as the real library does.
  *aAnswer = nullptr;
  *aAnswerLength = 0;
  *aTxID = 0;
  // A negative length is read as an empty request, which then has an empty operation name.
  const std::string request(static_cast<const char*>(aRequest), aRequestLength > 0 ? aRequestLength : 0);
  std::size_t offset = 0;
  const std::string operation = StringAt(request, offset).value_or(std::string());

  (void)Enter(TEntry::Execute, "Execute " + operation);

  TState& state = State();
  // Locked only after Enter has returned, because Enter takes the same mutex itself.
  std::unique_lock guard(state.Lock);
  TAnswer answer;
  auto queued = state.Queued.find(operation);
  // A deque that has been used up stays in the map, so finding the key is not enough. The front
  // answer is removed even if it turns out to be a foreign exception, whereas a standing answer is
  // copied and remains.
  if (queued != state.Queued.end() && !queued->second.empty()) {
    answer = std::move(queued->second.front());
    queued->second.pop_front();
  } else if (auto standing = state.Standing.find(operation); standing != state.Standing.end()) {
    answer = standing->second;
  } else {
    answer = DefaultAnswer(state, operation, request, offset);
  }
  // On this path the outs keep their null and zero values and no TRequest is stored, although
  // Enter has already counted the call.
  if (!answer.Foreign.empty()) {
    guard.unlock();
    throw TForeignException(answer.Foreign);
  }
  TRequest record{operation, state.Recording ? request : std::string(), 0, nullptr, 0};
  if (answer.Bytes) {
    auto buffer = std::make_unique<std::string>(std::move(*answer.Bytes));
    record.AnswerAddress = buffer->data();
    record.AnswerLength = static_cast<std::int32_t>(buffer->size());
    // The argument of value_or is evaluated either way, so each answer with a buffer uses up a
    // number: if the first one is scripted as 9, the next unscripted one gets 2.
    record.TxID = answer.TxID.value_or(state.NextTxID++);
    // Zero and a number that is still open cannot own a new map entry. Such a buffer goes to
    // UnnumberedAnswers, and closing a repeated number frees only the buffer that was stored
    // first.
    if (record.TxID != 0 && state.OpenAnswers.count(record.TxID) == 0) {
      state.OpenAnswers.emplace(record.TxID, std::move(buffer));
    } else {
      state.UnnumberedAnswers.push_back(std::move(buffer));
    }
  } else {
    // A number scripted without a buffer is handed back but never enters OpenAnswers, so
    // OpenAnswerCount ignores it.
    record.TxID = answer.TxID.value_or(0);
  }
  *aAnswer = const_cast<void*>(record.AnswerAddress);
  *aAnswerLength = record.AnswerLength;
  *aTxID = record.TxID;
  // Offset now points behind the operation name, where tag 201 and eight address bytes must
  // follow, nine in all. The address is taken whatever result the chosen answer carries.
  if (operation == "SetEventHandler" && offset + 9 <= request.size() &&
      static_cast<unsigned char>(request[offset]) == 201) {
    std::uint64_t address = 0;
    // Runs from the highest byte down, since the lowest is stored first: 16, 32 and six zeros give
    // 0x2010.
    for (int i = 7; i >= 0; --i) {
      address = address << 8 | static_cast<unsigned char>(request[offset + 1 + static_cast<std::size_t>(i)]);
    }
    state.EventHandler = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
  }
  if (state.Recording) {
    // Moved only here, after the outs and the answer fields were read from the record.
    state.Requests.push_back(std::move(record));
  }
  return answer.Result;
}

std::int16_t CloseTx(std::int32_t aTxID) {
  // If this throws, the number is not noted as closed and its buffer stays open. A scripted
  // failure result, by contrast, still closes it. Unknown and repeated numbers are noted too, and
  // the erase then does nothing.
  const std::int16_t result = Enter(TEntry::CloseTx);
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.Closed.push_back(aTxID);
  state.OpenAnswers.erase(aTxID); // the buffer dies here: reading it afterwards is a fault ASan sees
  return result;
}

std::int16_t PingRight() {
  return Enter(TEntry::PingRight);
}

std::int16_t LoadRight() {
  return Enter(TEntry::LoadRight);
}

// Does not go through Enter, so loading and unloading leave no trace in the counts or in Calls.
void NoteLoaded(bool aLoaded) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.Loaded = aLoaded;
}

} // namespace detail

void Reset() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.ResetLocked();
}

void QueueAnswer(const std::string& aOperation, TAnswer aAnswer) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.Queued[aOperation].push_back(std::move(aAnswer));
}

void SetStandingAnswer(const std::string& aOperation, TAnswer aAnswer) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.Standing[aOperation] = std::move(aAnswer);
}

void SetResult(TEntry aEntry, std::int16_t aResult) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  Entry(state, aEntry).Result = aResult;
}

void SetForeign(TEntry aEntry, const std::string& aText) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  Entry(state, aEntry).Foreign = aText;
}

void SetDelayMicroseconds(TEntry aEntry, std::int32_t aDelay) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  Entry(state, aEntry).Delay = aDelay;
}

void SetVersions(const std::string& aMiddle, const std::string& aRight) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.MiddleVersion = aMiddle;
  state.RightVersion = aRight;
}

// Changes the value inside the answer to a "Ping" request sent through Execute; the PingRight
// entry point has its own value, set with SetResult.
void SetFarPing(std::int32_t aValue) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.FarPing = aValue;
}

void SetRecording(bool aOn) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  state.Recording = aOn;
}

std::vector<std::string> Calls() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return state.Calls;
}

// Returns a copy, so later requests do not alter it. AnswerAddress in it is a bare pointer that
// owns nothing: once the transaction is closed or the state reset, it may be compared but not
// read.
std::vector<TRequest> Requests() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return state.Requests;
}

std::vector<std::int32_t> ClosedTx() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return state.Closed;
}

std::int32_t CallCount(TEntry aEntry) {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return Entry(state, aEntry).Count;
}

std::int32_t OpenAnswerCount() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return static_cast<std::int32_t>(state.OpenAnswers.size());
}

std::int32_t InitializeFlag() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return state.InitializeFlag;
}

std::u16string InitializeDirectory() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return state.InitializeDirectory;
}

const void* EventHandler() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return state.EventHandler;
}

bool EntryPointsLoaded() {
  TState& state = State();
  std::lock_guard guard(state.Lock);
  return state.Loaded;
}

// The layout that StringAt reads back, with the count in bytes rather than characters: "Hi"
// becomes 200, 2, 0, 0, 0, 72, 105.
std::string StringItem(const std::string& aValue) {
  std::string item(1, static_cast<char>(200));
  const auto count = static_cast<std::uint32_t>(aValue.size());
  for (int i = 0; i < 4; ++i) {
    item.push_back(static_cast<char>(count >> (8 * i)));
  }
  return item + aValue;
}

std::string Int32Item(std::int32_t aValue) {
  std::string item(1, static_cast<char>(4));
  // The unsigned form gives the two's complement bits for the shifts: -2 is written as 4, 254,
  // 255, 255, 255.
  const auto bits = static_cast<std::uint32_t>(aValue);
  for (int i = 0; i < 4; ++i) {
    item.push_back(static_cast<char>(bits >> (8 * i)));
  }
  return item;
}

// Entries are laid end to end with no count, so the end tag alone marks where they stop; an empty
// list gives just that one byte.
std::string ErrorBlock(const std::vector<std::pair<std::string, std::string>>& aEntries) {
  std::string block;
  for (const auto& [className, message] : aEntries) {
    block += StringItem(className) + StringItem(message);
  }
  block.push_back('\0');
  return block;
}

} // namespace middle_double
