// Control interface of the middle-library test double: scripts its answers and reads what it received.
//
// The double is two shared libraries. libDuvolenMiddle32.so (in ${CMAKE_BINARY_DIR}/tests/double)
// holds only the six entry points; the runtime loads it exactly as the real middle library, by bare
// name through the loader's search order. Tests find it because duvolen_add_double_test (see
// DuvolenTest.cmake) puts that folder first in LD_LIBRARY_PATH for every discovered test. A second
// build of the entry points that lacks "LoadRight" lives in .../tests/double/missing-export; a test
// selects it, or an empty folder, with the LIBRARY_DIR option of duvolen_add_double_test.
// The state and this interface live in libDuvolenMiddleDouble.so, which the test links and the
// entry points call into, so the test and the loaded entry points share one script and one record.
//
// Defaults after Reset(): both pings answer TConsts::PingAnswer, Initialize, LoadRight and CloseTx
// answer 0. Execute answers as the .NET side answers a successful request, items and then the end
// tag, wherever that answer does not depend on the .NET member: "GetAsmVersion" with "2.0.29" for
// both names, "Ping" with the ping answer as a dtInt32 item, and the operations without a value
// (SetUserPath, SetEventHandler, the two loads, ObjectCreate, ObjectDestroy, LinkDelphiObject,
// SetPropValue, SetFieldValue, SetEvent and the two array copies) with the end tag alone; each such
// answer has a transaction number. Every other request (a member's value, ObjectMatch and
// ObjectTransform, which the .NET side does not offer, and unknown names) answers result 0 with no
// answer buffer. Scripted answers take precedence, first in first out per operation name.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace middle_double {

enum class TEntry { PingMiddle, Initialize, Execute, CloseTx, PingRight, LoadRight };

// One scripted answer of Execute.
struct TAnswer {
  std::int16_t Result = 0;
  // The answer block handed back, byte for byte; nullopt: no buffer (nil pointer, length 0).
  std::optional<std::string> Bytes;
  // The transaction number handed back; nullopt: a fresh number of the double's own (1, 2, ...)
  // when there is a buffer, otherwise 0.
  std::optional<std::int32_t> TxID;
  // Non-empty: Execute throws TForeignException with this text instead of answering.
  std::string Foreign;
};

// One request as Execute received it.
struct TRequest {
  std::string Operation; // the leading string item, empty when the block does not start with one
  std::string Bytes;     // the whole request block
  std::int32_t TxID = 0; // the transaction number handed back
  const void* AnswerAddress = nullptr;
  std::int32_t AnswerLength = 0;
};

// The exception that the double throws out of an entry point to stand for a managed exception.
class TForeignException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Back to the defaults; forgets all records and answers (open answers become invalid).
void Reset();

// Scripting.
void QueueAnswer(const std::string& aOperation, TAnswer aAnswer);
// The answer of every request of aOperation that finds nothing queued (instead of the default).
void SetStandingAnswer(const std::string& aOperation, TAnswer aAnswer);
void SetResult(TEntry aEntry, std::int16_t aResult);      // pings: the value returned; others: the result
void SetForeign(TEntry aEntry, const std::string& aText); // empty text: no exception
void SetDelayMicroseconds(TEntry aEntry, std::int32_t aDelay);
void SetVersions(const std::string& aMiddle, const std::string& aRight);
void SetFarPing(std::int32_t aValue);
// Off: Execute keeps no record of requests (for benchmarks); counts are still kept.
void SetRecording(bool aOn);

// Records.
std::vector<std::string> Calls(); // entry names in call order; Execute as "Execute <operation>"
std::vector<TRequest> Requests();
std::vector<std::int32_t> ClosedTx();
std::int32_t CallCount(TEntry aEntry);
std::int32_t OpenAnswerCount(); // answers with a non-zero number not closed yet
std::int32_t InitializeFlag();
std::u16string InitializeDirectory();
const void* EventHandler(); // the address that "SetEventHandler" carried, or nullptr
bool EntryPointsLoaded();   // the entry-point library is currently loaded

// Events: call the event callback whose address "SetEventHandler" carried, with the arguments as
// the callback takes them (aData: the address of the argument block, or 0; aSize: its length).
// Both raise std::logic_error when no address has been announced since the last Reset().
// From the calling thread: what the callback raises reaches the caller of FireEvent.
void FireEvent(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData, std::int32_t aSize);
// From a thread of the double's own, joined before returning. What the callback raised comes back
// in Error, as the real middle library hands it on to its own side instead of letting it escape.
struct TEventOutcome {
  std::exception_ptr Error;
  std::thread::id Thread;
};
TEventOutcome FireEventOnThread(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData,
                                std::int32_t aSize);

// Helpers that build blocks for scripted answers.
std::string StringItem(const std::string& aValue);
std::string Int32Item(std::int32_t aValue);
std::string ErrorBlock(const std::vector<std::pair<std::string, std::string>>& aEntries);
// Object items for answers and event blocks: a reference to a native object (its whole address),
// a .NET-born object by the id the .NET side chose, and no object.
std::string ObjectRefItem(const void* aObject);
std::string NetObjectItem(std::uint64_t aID);
std::string NullItem();
// An event's argument block: the list tag, the items, and the two end tags.
std::string EventBlock(const std::string& aItems);

} // namespace middle_double
