// The proxy of the helpers' event source (BenchGetters.cs), by hand: it counts the Changed(value, text)
// events it receives.
#pragma once

#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.Streams.h"

#include <atomic>

class TBenchSource : public Oxbrel::Duvolen::TDVBaseObject {
public:
  TBenchSource() { DVCreate("Oxbrel.Duvolen.Bench.Source", 0, nullptr); }
  std::atomic<long> received{0};
  void DVFireEvent(std::int32_t, Oxbrel::Duvolen::TDVStreamReader* aParams) override {
    aParams->ReadInt32();
    aParams->ReadString();
    ++received;
  }
};
