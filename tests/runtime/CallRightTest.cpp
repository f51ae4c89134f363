// One request through the double: result codes, error blocks, CloseTx and the in-place answer.
#include <gtest/gtest.h>

#include <rtl/Exception.h>

#include <atomic>
#include <functional>
#include <thread>
#include <typeinfo>

#include "MiddleDouble.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"

using namespace Oxbrel::Duvolen;
using middle_double::TAnswer;

namespace {

// Answers are queued in the double under an operation name. A request of this name with nothing
// queued succeeds without an answer block.
const std::string kOp = "TestOperation";

// The requests of kOp, without those of the start.
std::vector<middle_double::TRequest> OpRequests() {
  std::vector<middle_double::TRequest> found;
  for (auto& request : middle_double::Requests()) {
    if (request.Operation == kOp) {
      found.push_back(request);
    }
  }
  return found;
}

// Counts the CloseTx calls of one number.
int ClosedCount(std::int32_t aTxID) {
  int count = 0;
  for (std::int32_t closed : middle_double::ClosedTx()) {
    count += closed == aTxID ? 1 : 0;
  }
  return count;
}

// Starts the bridge with a first request, so the start's own requests and CloseTx calls are over
// before a test looks at the records.
class CallRightTest : public testing::Test {
protected:
  // The mark is taken after Free, not after Call, because Free is what closes a transaction.
  void SetUp() override {
    TCallRight* first = new TCallRight("Warm");
    first->Call();
    first->Free();
    mClosedAtStart = middle_double::ClosedTx().size();
  }
  // The copy is held in a variable so that both iterators belong to the same container.
  std::vector<std::int32_t> ClosedSinceStart() const {
    auto closed = middle_double::ClosedTx();
    return {closed.begin() + static_cast<std::ptrdiff_t>(mClosedAtStart), closed.end()};
  }
  std::size_t mClosedAtStart = 0;
};

TEST_F(CallRightTest, RequestBlockIsNameArgumentsEnd) {
  TCallRight* call = new TCallRight(kOp);
  // Arguments go into Params() before Call; the request takes them in the order written.
  call->Params()->Write(std::int32_t{7});
  call->Call();
  // Call gives up the parameter writer, so nothing can be added to a request already sent.
  EXPECT_EQ(call->Params(), nullptr);
  call->Free();
  const auto requests = OpRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The operation name is itself the first string item, the arguments follow, and one zero byte
  // ends the block.
  const std::string expected =
      middle_double::StringItem(kOp) + middle_double::Int32Item(7) + std::string(1, '\0');
  EXPECT_EQ(requests[0].Bytes, expected);
}

TEST_F(CallRightTest, SuccessResultsWithAndWithoutAnswer) {
  // Any result from 0 up is a success, and its value alone does not tell whether there is an
  // answer. That depends on the block: without one, Results() stays null.
  const struct {
    const char* Name;
    std::int16_t Result;
    bool WithAnswer;
  } rows[] = {{"zero without answer", 0, false},
              {"zero with answer", 0, true},
              {"positive", 5, true},
              {"largest positive", 32767, true}};
  for (const auto& row : rows) {
    TAnswer answer;
    answer.Result = row.Result;
    if (row.WithAnswer) {
      // Bytes left unset means no answer block at all, which differs from an empty block.
      answer.Bytes = middle_double::Int32Item(42);
    }
    middle_double::QueueAnswer(kOp, answer);
    TCallRight* call = new TCallRight(kOp);
    call->Call();
    if (row.WithAnswer) {
      ASSERT_NE(call->Results(), nullptr) << row.Name;
      EXPECT_EQ(call->Results()->ReadInt32(), 42) << row.Name;
    } else {
      EXPECT_EQ(call->Results(), nullptr) << row.Name;
      // Without an answer the transaction number is 0, so there is nothing to close later.
      EXPECT_EQ(middle_double::Requests().back().TxID, 0) << row.Name;
    }
    call->Free();
  }
}

TEST_F(CallRightTest, ASecondCallIsRefusedAndSendsNothing) {
  TCallRight* call = new TCallRight(kOp);
  call->Call();
  // Counted after the first Call, so an equal count below proves that the second one stopped
  // before Execute.
  const std::int32_t executed = middle_double::CallCount(middle_double::TEntry::Execute);
  try {
    call->Call();
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "The request has been sent already.");
  }
  EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Execute), executed);
  call->Free();
}

TEST_F(CallRightTest, TheAnswerIsReadInPlace) {
  TAnswer answer;
  answer.Bytes = middle_double::StringItem("in place");
  middle_double::QueueAnswer(kOp, answer);
  TCallRight* call = new TCallRight(kOp);
  call->Call();
  const auto request = OpRequests().at(0);
  // The type of the stream matters: this class is a view over memory it is given, which is what
  // makes the address comparison below possible.
  auto* view = dynamic_cast<TDVAssignableMemoryStream*>(call->Results()->Stream());
  ASSERT_NE(view, nullptr);
  // A copied answer would read just the same, so the address is compared with the one the double
  // handed out.
  EXPECT_EQ(view->Memory(), request.AnswerAddress);
  EXPECT_EQ(view->Size(), request.AnswerLength);
  EXPECT_EQ(call->Answer().ReadString(), "in place");
  call->Free();
}

// Composition of the error message and NetClass from the error block.
TEST_F(CallRightTest, NegativeResultsRaiseRightExceptions) {
  // Entries become "[class]: message", joined by a line break of two characters. NetClass is the
  // first class that is not empty: with "" and "B" it is "B", though the message still shows the
  // empty one as "[]: x". No block at all gives "Unknown Error", while a block that ends at once
  // gives an empty message.
  const struct {
    const char* Name;
    std::int16_t Result;
    std::optional<std::string> Bytes;
    const char* NetClass;
    const char* Message;
  } rows[] = {
      {"-1 without answer", -1, std::nullopt, "", "Unknown Error"},
      {"sign bit set", static_cast<std::int16_t>(0x8000), std::nullopt, "", "Unknown Error"},
      {"only the end byte", -2, middle_double::ErrorBlock({}), "", ""},
      {"one entry", -1, middle_double::ErrorBlock({{"System.Exception", "boom"}}), "System.Exception",
       "[System.Exception]: boom"},
      {"two entries", -1, middle_double::ErrorBlock({{"A", "x"}, {"B", "y"}}), "A", "[A]: x\r\n[B]: y"},
      {"first class empty", -3, middle_double::ErrorBlock({{"", "x"}, {"B", "y"}}), "B", "[]: x\r\n[B]: y"},
      {"UTF-8 message", -1, middle_double::ErrorBlock({{"E", "\xC3\xA9"}}), "E", "[E]: \xC3\xA9"},
  };
  for (const auto& row : rows) {
    TAnswer answer;
    answer.Result = row.Result;
    answer.Bytes = row.Bytes;
    middle_double::QueueAnswer(kOp, answer);
    TCallRight* call = new TCallRight(kOp);
    try {
      call->Call();
      ADD_FAILURE() << row.Name << ": no exception";
    } catch (const EDVRightException& e) {
      // The code is the negative result itself, passed on unchanged; 0x8000 as a signed 16-bit
      // number is -32768.
      EXPECT_EQ(e.Code(), row.Result) << row.Name;
      EXPECT_EQ(e.NetClass(), row.NetClass) << row.Name;
      EXPECT_EQ(e.Message(), row.Message) << row.Name;
      // The error block is used up for the exception and is not offered as a result.
      EXPECT_EQ(call->Results(), nullptr) << row.Name;
    }
    call->Free();
  }
}

// When the error block cannot be read, no EDVRightException can be composed, and the exception of
// the reader passes through instead. The transaction is open nevertheless and has to be closed.
TEST_F(CallRightTest, MalformedErrorBlockRaisesTheReadersErrorAndStillCloses) {
  const struct {
    const char* Name;
    std::string Bytes;
    // Held by reference because type_info cannot be copied.
    const std::type_info& Type;
    const char* Message;
  } rows[] = {
      {"integer in place of a class", middle_double::Int32Item(1) + std::string(1, '\0'),
       typeid(rtl::Exception), "DataType mismatch. Expected: 200 Found: 4"},
      {"null class", std::string(1, '\xCF'), typeid(EDVNullString), "String value is null."},
      {"missing message", middle_double::StringItem("A"), typeid(rtl::EReadError), "Stream read error"},
      {"no end byte", middle_double::StringItem("A") + middle_double::StringItem("x"),
       typeid(rtl::EReadError), "Stream read error"},
      {"empty block", std::string(), typeid(rtl::EReadError), "Stream read error"},
      {"class count far beyond the block", std::string("\xC8\xFF\xFF\xFF\x7F", 5) + "A",
       typeid(rtl::EReadError), "Stream read error"},
      {"message count beyond the block",
       middle_double::StringItem("A") + std::string("\xC8\xFF\xFF\xFF\xFF", 5) + "x", typeid(rtl::EReadError),
       "Stream read error"},
      {"count itself cut short", middle_double::StringItem("A") + std::string("\xC8\x01", 2),
       typeid(rtl::EReadError), "Stream read error"},
  };
  // Each row gets its own number, from 101 upwards, so that ClosedCount tells the rows apart.
  std::int32_t txID = 100;
  for (const auto& row : rows) {
    TAnswer answer;
    answer.Result = -1;
    answer.Bytes = row.Bytes;
    answer.TxID = ++txID;
    middle_double::QueueAnswer(kOp, answer);
    TCallRight* call = new TCallRight(kOp);
    try {
      call->Call();
      ADD_FAILURE() << row.Name << ": no exception";
    } catch (const rtl::Exception& e) {
      // The handler catches the base class, so typeid is needed to see the exact type that was
      // thrown.
      EXPECT_EQ(typeid(e), row.Type) << row.Name << ": " << e.Message();
      EXPECT_EQ(e.Message(), row.Message) << row.Name;
    }
    call->Free();
    // Call left by an exception halfway, yet Free still knows the transaction number and closes it
    // once.
    EXPECT_EQ(ClosedCount(txID), 1) << row.Name;
  }
}

TEST_F(CallRightTest, CloseTxOncePerNonZeroTransaction) {
  // The answers are written as result, bytes, transaction number and foreign exception. Closing
  // depends on the number alone: not on whether the answer was read, whether the result is an
  // error, or whether a block came with it. A number of 0 means there is no transaction.
  const struct {
    const char* Name;
    TAnswer Answer;
    bool ReadAnswer;
    int Closes;
  } rows[] = {
      {"read answer", {0, middle_double::Int32Item(1), 11, {}}, true, 1},
      {"unread answer", {0, middle_double::Int32Item(1), 12, {}}, false, 1},
      {"error answer", {-1, middle_double::ErrorBlock({{"A", "x"}}), 13, {}}, false, 1},
      {"error without buffer but numbered", {-1, std::nullopt, 14, {}}, false, 1},
      {"success without buffer but numbered", {0, std::nullopt, 15, {}}, false, 1},
      {"answer numbered zero", {0, middle_double::Int32Item(1), 0, {}}, true, 0},
  };
  for (const auto& row : rows) {
    middle_double::QueueAnswer(kOp, row.Answer);
    // Counted per row, since the list keeps growing over the loop.
    const std::size_t closedBefore = middle_double::ClosedTx().size();
    TCallRight* call = new TCallRight(kOp);
    try {
      call->Call();
      if (row.ReadAnswer) {
        EXPECT_EQ(call->Answer().ReadInt32(), 1) << row.Name;
      }
    } catch (const EDVRightException&) {
    }
    // Neither Call nor reading closes the transaction. The answer is read in place, so it has to
    // stay open until Free.
    EXPECT_EQ(middle_double::ClosedTx().size(), closedBefore) << row.Name << ": closed before Free";
    call->Free();
    const auto closed = middle_double::ClosedTx();
    ASSERT_EQ(closed.size(), closedBefore + static_cast<std::size_t>(row.Closes)) << row.Name;
    if (row.Closes == 1) {
      EXPECT_EQ(closed.back(), *row.Answer.TxID) << row.Name;
    }
  }
  EXPECT_EQ(middle_double::OpenAnswerCount(), 0);
}

TEST_F(CallRightTest, FreeingACallThatWasNeverSentClosesNothing) {
  TCallRight* call = new TCallRight(kOp);
  call->Params()->Write(std::int32_t{1});
  // Compared after Free to show that releasing an unsent request, arguments included, does not
  // send it.
  const std::int32_t executed = middle_double::CallCount(middle_double::TEntry::Execute);
  call->Free();
  EXPECT_TRUE(ClosedSinceStart().empty());
  EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Execute), executed);
}

TEST_F(CallRightTest, NegativeCloseTxRaisesFromFreeAfterReleasingEverything) {
  TAnswer answer;
  answer.Bytes = middle_double::Int32Item(1);
  middle_double::QueueAnswer(kOp, answer);
  TCallRight* call = new TCallRight(kOp);
  call->Call();
  // Set after Call, so that the request itself succeeds and the failure falls into Free.
  middle_double::SetResult(middle_double::TEntry::CloseTx, -1);
  try {
    call->Free();
    FAIL() << "no exception";
  } catch (const rtl::Exception& e) {
    // A failing CloseTx is a plain exception, not an EDVRightException: no error block comes with
    // it.
    EXPECT_EQ(typeid(e), typeid(rtl::Exception));
    EXPECT_EQ(e.Message(), "General Error in Middle API call.");
  }
  // The failed close is recorded once and not tried again. Free has raised, but the call counts as
  // released, so the test does not touch it any more.
  EXPECT_EQ(ClosedSinceStart().size(), 1u);
}

TEST_F(CallRightTest, FreeAfterErrorDropsAFailingCloseTx) {
  TAnswer answer;
  answer.Bytes = middle_double::Int32Item(1);
  middle_double::QueueAnswer(kOp, answer);
  TCallRight* call = new TCallRight(kOp);
  call->Call();
  middle_double::SetResult(middle_double::TEntry::CloseTx, -5);
  // Made for clean-up while another error is on its way: the failure of CloseTx is dropped so that
  // it cannot take the place of the first error. The close is still attempted.
  FreeAfterError(call);
  EXPECT_EQ(ClosedSinceStart().size(), 1u);
  // Null is accepted, so a handler may call this before a call object exists.
  FreeAfterError(nullptr);
}

TEST_F(CallRightTest, AnswerWithoutBlockIsAPlainError) {
  TCallRight* call = new TCallRight(kOp);
  call->Call();
  EXPECT_EQ(call->Results(), nullptr);
  try {
    // Results() reports a missing answer with null, Answer() with an exception. Code that needs an
    // answer can use the latter without a test of its own.
    call->Answer();
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(rtl::Exception));
    EXPECT_EQ(e.Message(), "No answer from the .NET side.");
  }
  call->Free();
}

TEST_F(CallRightTest, ForeignExceptionFromExecuteBecomesAnExternalException) {
  TAnswer answer;
  // Makes the double leave Execute by a foreign exception, so neither a result code nor a
  // transaction number comes back.
  answer.Foreign = "System.InvalidOperationException: E0434352 outside the start";
  middle_double::QueueAnswer(kOp, answer);
  TCallRight* call = new TCallRight(kOp);
  try {
    call->Call();
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception& e) {
    // Only the start turns the managed exception code into the path error.
    EXPECT_EQ(typeid(e), typeid(rtl::EExternalException));
    EXPECT_EQ(e.Message(), "System.InvalidOperationException: E0434352 outside the start");
  }
  // The parameters are given up on this path too, as after a successful send.
  EXPECT_EQ(call->Params(), nullptr);
  call->Free();
  // No number was received, hence there is nothing for Free to close.
  EXPECT_TRUE(ClosedSinceStart().empty());
}

// A plain TEST without the fixture, because SetUp would already have started the bridge. The start
// belongs to the first Call of the process, and here it has to fail.
TEST(CallRight, AFailedStartSendsNothingAndClosesNothing) {
  middle_double::SetResult(middle_double::TEntry::PingMiddle, 1);
  TCallRight* call = new TCallRight(kOp);
  try {
    call->Call();
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "Ping fail to Middle.");
  }
  EXPECT_EQ(call->Params(), nullptr);
  call->Free();
  // The failed ping stops Call before Execute, and the Free above has no transaction to close.
  EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Execute), 0);
  EXPECT_TRUE(middle_double::ClosedTx().empty());
}

// Each thread uses call objects of its own; what they share is the bridge and the double. The
// fixture has already run the start, so the threads do not compete for it.
TEST_F(CallRightTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
  constexpr int kThreads = 8;
  constexpr int kRequests = 200;
  std::vector<std::thread> threads;
  // The threads just count mismatches, and the expectation is checked once after the join. The
  // counter is atomic because all of them add to it.
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kRequests; ++i) {
        TCallRight* call = new TCallRight("Ping");
        call->Params()->Write(std::int32_t{t});
        call->Call();
        // The double answers Ping with this number without a queued answer. An item of another
        // type would raise in the reader, and an exception leaving a thread ends the process.
        wrong += call->Answer().ReadInt32() == 0x2D9A ? 0 : 1;
        call->Free();
      }
    });
  }
  // Joined before the checks and before the counter, captured by reference, goes out of scope.
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  // None of the 8 times 200 answers may still be open.
  EXPECT_EQ(middle_double::OpenAnswerCount(), 0);
}

} // namespace

namespace {

// The management operations: the request each one sends, and that each gives its call back on
// every path.
TEST_F(CallRightTest, ManagementOperationsSendTheirArguments) {
  // Static, so that the lambda without captures can name it and its address stays the same for the
  // expected bytes.
  static int marker = 0;
  const std::string end(1, '\0');
  // The expected pointer item is one type byte and eight address bytes, lowest first: address
  // 0x1234 gives 34, 12 and six zeros. The address is widened to 64 bits before the shift, since
  // shifting by up to 56 would be undefined for a narrower type.
  std::string pointerItem(1, '\xC9');
  const auto address = reinterpret_cast<std::uintptr_t>(&marker);
  for (int i = 0; i < 8; ++i) {
    pointerItem.push_back(static_cast<char>(static_cast<std::uint64_t>(address) >> (8 * i)));
  }
  // Run holds the expectation on the returned value, where there is one; Bytes is the whole
  // request, from operation name to end byte.
  const struct {
    const char* Name;
    std::function<void()> Run;
    std::string Bytes;
  } rows[] = {
      {"GetAsmVersion", [] { EXPECT_EQ(TRight::GetAsmVersion("X.dll"), "2.0.29"); },
       middle_double::StringItem("GetAsmVersion") + middle_double::StringItem("X.dll") + end},
      {"Ping", [] { EXPECT_EQ(TRight::Ping(), 0x2D9A); }, middle_double::StringItem("Ping") + end},
      {"SetUserPath", [] { TRight::SetUserPath("/p/"); },
       middle_double::StringItem("SetUserPath") + middle_double::StringItem("/p/") + end},
      {"SetEventHandler", [] { TRight::SetEventHandler(&marker); },
       middle_double::StringItem("SetEventHandler") + pointerItem + end},
      {"LoadAssembly", [] { TRight::LoadAssembly("/a.dll"); },
       middle_double::StringItem("LoadAssembly") + middle_double::StringItem("/a.dll") + end},
      {"LoadAssemblyFromGAC", [] { TRight::LoadAssemblyFromGAC("System.Xml"); },
       middle_double::StringItem("LoadAssemblyFromGAC") + middle_double::StringItem("System.Xml") + end},
  };
  for (const auto& row : rows) {
    row.Run();
    // The last request is compared, so an operation that sent something else afterwards would fail
    // here.
    EXPECT_EQ(middle_double::Requests().back().Bytes, row.Bytes) << row.Name;
  }
  EXPECT_EQ(middle_double::OpenAnswerCount(), 0);
}

TEST_F(CallRightTest, ManagementOperationsFreeTheirCallOnErrors) {
  // The errors come from different stages: an error answer raises in Call, while a wrong item or a
  // missing answer raises when the result is read. The call has to be freed in both cases.
  const struct {
    const char* Name;
    std::function<void()> Run;
    TAnswer Answer;
    const std::type_info& Type;
  } rows[] = {
      {"GetAsmVersion error answer",
       [] { TRight::GetAsmVersion("X"); },
       {-1, middle_double::ErrorBlock({{"E", "x"}}), 31, {}},
       typeid(EDVRightException)},
      {"GetAsmVersion wrong item",
       [] { TRight::GetAsmVersion("X"); },
       {0, middle_double::Int32Item(1), 32, {}},
       typeid(rtl::Exception)},
      {"Ping wrong item",
       [] { TRight::Ping(); },
       {0, middle_double::StringItem("x"), 33, {}},
       typeid(rtl::Exception)},
      {"Ping without answer", [] { TRight::Ping(); }, {0, std::nullopt, 34, {}}, typeid(rtl::Exception)},
      {"LoadAssembly error answer",
       [] { TRight::LoadAssembly("/a.dll"); },
       {-1, middle_double::ErrorBlock({{"E", "x"}}), 35, {}},
       typeid(EDVRightException)},
  };
  for (const auto& row : rows) {
    const std::string operation = row.Name;
    // The part of the row name before the first space is the operation to queue for: "Ping wrong
    // item" gives "Ping". New rows must keep to that form.
    middle_double::QueueAnswer(operation.substr(0, operation.find(' ')), row.Answer);
    try {
      row.Run();
      ADD_FAILURE() << row.Name << ": no exception";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(typeid(e), row.Type) << row.Name << ": " << e.Message();
    }
    // The caller never holds the call object, so the closed transaction number is the evidence
    // that the operation freed it.
    EXPECT_EQ(ClosedSinceStart().back(), *row.Answer.TxID) << row.Name;
  }
  EXPECT_EQ(middle_double::OpenAnswerCount(), 0);
}

TEST_F(CallRightTest, AFailingCloseTxAfterASuccessfulReadReachesTheCaller) {
  // Ping gets and reads its answer normally, and the failure comes when its call is freed. With no
  // earlier error to protect, it is passed to the caller and not dropped as in FreeAfterError.
  middle_double::SetResult(middle_double::TEntry::CloseTx, -1);
  try {
    TRight::Ping();
    FAIL() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "General Error in Middle API call.");
  }
}

} // namespace
