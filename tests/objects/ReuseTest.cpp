// Requests made one after another on a thread reuse their memory: each still carries exactly its own
// items, an open call keeps its own answer, and threads that end leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ObjectTestSupport.h"
#include "Oxbrel.Duvolen.CallRight.h"

namespace objects_test {
namespace {

class TReuseTest : public TBridgeTest {};

// Sends aOperation with aItems written straight and, as a list, through a parameter writer of its
// own.
void SendWithList(const std::string& aOperation, const std::function<void(TDVStreamWriter&)>& aItems) {
  auto* list = new TDVStreamWriter;
  aItems(*list);
  TCallRight* call = new TCallRight(aOperation);
  aItems(*call->Params());
  call->Params()->WriteObjectList(list);
  delete list;
  call->Call();
  call->Free();
}

TEST_F(TReuseTest, EachRequestCarriesOnlyItsOwnItems) {
  struct TRow {
    std::string Operation;
    std::string Text; // empty: an Int32 item instead
  };
  // Long before short, and one past what a thread keeps (its buffer is dropped, the next is new).
  const std::vector<TRow> rows = {
      {"First", std::string(300, 'a')},
      {"Second", ""},
      {"Third", std::string(70000, 'b')},
      {"Fourth", ""},
      {"Fifth", "cc"},
      {"Sixth", ""},
  };
  std::vector<std::string> expected;
  for (const TRow& row : rows) {
    const auto items = [&row](TDVStreamWriter& aWriter) {
      if (row.Text.empty()) {
        aWriter.Write(std::int32_t{7});
      } else {
        aWriter.Write(row.Text);
      }
    };
    SendWithList(row.Operation, items);
    const std::string item = row.Text.empty() ? Int32(7) : Str(row.Text);
    expected.push_back(Str(row.Operation) + item + Hex("CD") + item + Hex("00 00"));
  }
  const std::vector<middle_double::TRequest> requests = middle_double::Requests();
  ASSERT_EQ(requests.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(ToHex(requests[i].Bytes), ToHex(expected[i])) << rows[i].Operation;
  }
}

TEST_F(TReuseTest, ACallStillOpenKeepsItsAnswerWhileOthersAreMade) {
  for (std::int32_t value : {1, 2, 3}) {
    QueueBytes("Value", Int32(value) + Hex("00"));
  }
  TCallRight* open = new TCallRight("Value");
  open->Call();
  for (std::int32_t expected : {2, 3}) {
    TCallRight* call = new TCallRight("Value");
    call->Call();
    EXPECT_EQ(call->Answer().ReadInt32(), expected);
    call->Free();
  }
  EXPECT_EQ(open->Answer().ReadInt32(), 1);
  open->Free();
}

TEST_F(TReuseTest, ThreadsThatEndLeaveTheirRequestsWholeAndNothingBehind) {
  constexpr int kThreads = 4;
  constexpr int kRequests = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRequests; ++i) {
        auto* list = new TDVStreamWriter;
        list->Write(std::int32_t{t * 1000 + i});
        TCallRight* call = new TCallRight("Count");
        call->Params()->WriteObjectList(list);
        delete list;
        call->Call();
        call->Free();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRequests; ++i) {
      expected.push_back(ToHex(Str("Count") + Hex("CD") + Int32(t * 1000 + i) + Hex("00 00")));
    }
  }
  std::vector<std::string> received;
  for (const middle_double::TRequest& request : middle_double::Requests()) {
    received.push_back(ToHex(request.Bytes));
  }
  std::sort(expected.begin(), expected.end());
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received, expected);
}

#if defined(__SANITIZE_ADDRESS__)
// Memory kept for the thread's next request still counts as freed for the address sanitizer.
TEST(TReuseDeathTest, AUseOfAFreedRequestIsStillReported) {
  const auto useAfterFree = [](auto aMake) {
    auto* object = aMake();
    delete object;
    object->Write(std::int32_t{1});
  };
  EXPECT_DEATH(useAfterFree([] { return new TDVStreamWriter; }), "use-after-poison");
  EXPECT_DEATH(
      {
        TCallRight* call = new TCallRight("Ping");
        call->Free();
        call->Params()->Write(std::int32_t{1});
      },
      "use-after-poison");
}
#endif

} // namespace
} // namespace objects_test
