// A program that ends while .NET threads raise events whose native handler makes requests; run by
// ExitE2ETest.cpp. Argument: how it ends ("return", "exit" or "finalize-return").
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

using namespace Oxbrel::Duvolen;

namespace {

constexpr std::int32_t kStartID = 268563088; // Ticker.Start(Int32, Int32)

std::atomic<int> gHandled{0};
// Once the units are finalized a request fails; the handler then drops the error, as one that must not
// raise into the .NET thread would.
std::atomic<bool> gTolerateErrors{false};
NET::mscorlib::TDVObject* gTarget = nullptr;

// The test assembly's event source: each Tick makes two requests from the .NET thread that raised it.
class TTicker : public TDVBaseObject {
public:
  TTicker() { DVCreate("DuvolenTest.Ticker", 0, nullptr); }
  void DVFireEvent(std::int32_t, TDVStreamReader* aParams) override {
    try {
      aParams->ReadInt32();
      aParams->ReadString();
      gTarget->GetHashCode();
      TRight::Ping();
    } catch (const std::exception&) {
      if (!gTolerateErrors)
        throw;
    }
    ++gHandled;
  }
};

} // namespace

int main(int argc, char** argv) {
  const std::string how = argc > 1 ? argv[1] : "";
  if (how != "return" && how != "exit" && how != "finalize-return") {
    std::fprintf(stderr, "usage: %s return|exit|finalize-return\n", argv[0]);
    return 2;
  }
  InitializeUnits();
  TMiddle::AddAssembly(std::string(DUVOLEN_TEST_BIN_DIR) + "/DuvolenTestEvents.dll");
  gTarget = new NET::mscorlib::TDVObject();
  // Two sources, each raising on a thread of its own without pause for far longer than the program lives;
  // they are never freed, since they are still raising.
  static TTicker* tickers[2];
  for (TTicker*& ticker : tickers) {
    ticker = new TTicker();
    TRight::SetEvent(ticker, "Tick", 5);
    auto* args = new TDVStreamWriter();
    args->Write(std::int32_t{1 << 30});
    args->Write(std::int32_t{0});
    TRight::MethodCall(ticker, "", "Start", kStartID, args)->Free();
  }
  // The end comes while both threads are in full flow.
  while (gHandled < 200)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (how == "exit")
    std::exit(0);
  if (how == "finalize-return") {
    gTolerateErrors = true;
    FinalizeUnits();
  }
  return 0;
}
