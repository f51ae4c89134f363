// Writing and reading a typical request, and one whole request through the double against a bare
// Execute of the double with a ready-made buffer; then members of the proxies through the double,
// against a bare Execute of the same request. The "allocs" counter is heap allocations per
// iteration.
#include <benchmark/benchmark.h>

#include <rtl/Streams.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "MiddleDouble.h"
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

namespace {
// Running total of calls to the global operator new replaced below. Benchmarks read it before and
// after their loops and report the difference, so memory taken by calling malloc directly isn't in
// it.
std::atomic<long> gAllocations{0};
} // namespace

// Replaces the allocator for the whole program, so allocations inside the bridge and the double
// are counted along with those made here. The default array form forwards to this one and is
// counted too. Relaxed order is enough because the counter guards no other data.
void* operator new(std::size_t aSize) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory and throw. Asking for one
  // byte keeps a zero-sized new valid.
  if (void* memory = std::malloc(aSize != 0 ? aSize : 1)) {
    return memory;
  }
  throw std::bad_alloc();
}
// Has to be replaced together with operator new: the memory comes from malloc, so it must go back
// through free. The sized form below does the same and ignores the size.
void operator delete(void* aMemory) noexcept {
  std::free(aMemory);
}
void operator delete(void* aMemory, std::size_t) noexcept {
  std::free(aMemory);
}

using namespace Oxbrel::Duvolen;

namespace {

const std::string kOperation = "BenchOperation";
const std::string kShortText = "Name";                                        // fits in place
const std::string kLongText = "System.Collections.Generic.Dictionary`2[K,V]"; // needs the heap

// Ten mixed items, as a generated method call writes them.
void WriteTypicalItems(TDVStreamWriter& aWriter) {
  aWriter.Write(std::int32_t{42});
  aWriter.Write(kShortText);
  aWriter.Write(2.5);
  aWriter.Write(true);
  aWriter.Write(std::int64_t{-7});
  aWriter.Write(u'x');
  // The writer's own address is simply a pointer value at hand. ReadTypicalItems reads it back but
  // never follows it.
  aWriter.Write(static_cast<const void*>(&aWriter), false);
  aWriter.Write(std::uint8_t{9});
  aWriter.Write(kLongText);
  aWriter.Write(std::int16_t{-3});
}

// The reads must keep the order and types of WriteTypicalItems, since each one takes up where the
// last stopped. DoNotOptimize keeps the compiler from dropping results that nothing uses.
void ReadTypicalItems(TDVStreamReader& aReader) {
  benchmark::DoNotOptimize(aReader.ReadInt32());
  benchmark::DoNotOptimize(aReader.ReadString());
  benchmark::DoNotOptimize(aReader.ReadDouble());
  benchmark::DoNotOptimize(aReader.ReadBoolean());
  benchmark::DoNotOptimize(aReader.ReadInt64());
  benchmark::DoNotOptimize(aReader.ReadChar());
  benchmark::DoNotOptimize(aReader.ReadPointer());
  benchmark::DoNotOptimize(aReader.ReadUInt8());
  benchmark::DoNotOptimize(aReader.ReadString());
  benchmark::DoNotOptimize(aReader.ReadInt16());
}

// aBefore is the total read just before the timed loop, which leaves setup out. kAvgIterations
// divides by the iteration count: 3000 allocations over 1000 iterations show as 3.
void CountAllocations(benchmark::State& aState, long aBefore) {
  aState.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocations.load() - aBefore),
                                                 benchmark::Counter::kAvgIterations);
}

// Builds the request in the order BM_ReadTypicalRequest expects: the operation name, the ten
// items, then the end. The bytes are copied into a string so that they outlive the local writer.
std::string TypicalRequestBytes() {
  TDVStreamWriter writer;
  writer.Write(kOperation);
  WriteTypicalItems(writer);
  writer.WriteEnd();
  auto* stream = static_cast<rtl::TMemoryStream*>(writer.Stream());
  return std::string(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size()));
}

void BM_WriteTypicalRequest(benchmark::State& aState) {
  const long before = gAllocations.load();
  for (auto _ : aState) {
    // A fresh writer for each iteration puts its construction, growth and destruction into the
    // measured cost.
    TDVStreamWriter writer;
    writer.Write(kOperation);
    WriteTypicalItems(writer);
    writer.WriteEnd();
    benchmark::DoNotOptimize(writer.Stream());
  }
  CountAllocations(aState, before);
}
BENCHMARK(BM_WriteTypicalRequest);

void BM_ReadTypicalRequest(benchmark::State& aState) {
  // Composed once, outside the loop, so that only reading is measured. The string must outlive
  // every stream set up over its bytes.
  const std::string bytes = TypicalRequestBytes();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    TDVAssignableMemoryStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    TDVStreamReader reader(&stream, false);
    benchmark::DoNotOptimize(reader.ReadString());
    ReadTypicalItems(reader);
    reader.ReadEnd();
  }
  CountAllocations(aState, before);
}
BENCHMARK(BM_ReadTypicalRequest);

// Starts the bridge once and answers kOperation with one Int32 item under a fresh number.
void StartBridge() {
  // The library may call a benchmark function several times while it settles the iteration count.
  // A static local runs this setup on the first call only.
  static const bool started = [] {
    middle_double::SetRecording(false);
    middle_double::TAnswer answer;
    answer.Bytes = middle_double::Int32Item(1);
    middle_double::SetStandingAnswer(kOperation, answer);
    // Sends a first request now, so that the cost of starting the bridge doesn't fall into a timed
    // loop.
    TRight::Ping();
    return true;
  }();
  (void)started;
}

// Measures the bridge's full path: make a call, write its items, send it, read the answer and free
// it. Set against BM_BareExecute, the difference is the bridge's own share.
void BM_WholeRequest(benchmark::State& aState) {
  StartBridge();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    TCallRight* call = new TCallRight(kOperation);
    // Only the items are written here. The operation name went to the constructor, and unlike
    // TypicalRequestBytes this code writes no end itself.
    WriteTypicalItems(*call->Params());
    call->Call();
    // The answer is reached through the call, so it has to be read before the call is freed.
    benchmark::DoNotOptimize(call->Answer().ReadInt32());
    call->Free();
  }
  aState.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeRequest);

void BM_BareExecute(benchmark::State& aState) {
  StartBridge();
  const std::string request = TypicalRequestBytes();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    void* answer = nullptr;
    std::int32_t answerLength = 0;
    std::int32_t txID = 0;
    benchmark::DoNotOptimize(
        Execute(request.data(), static_cast<std::int32_t>(request.size()), &answer, &answerLength, &txID));
    // Each Execute hands out a number in txID, and it is closed within the same iteration so that
    // open answers don't pile up over a long run.
    CloseTx(txID);
  }
  aState.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareExecute);

// The proxy members of the rows, each against a standing answer of the double: a method's
// value follows the list tag, a property's or field's stands alone.
void StartProxyAnswers() {
  static const bool started = [] {
    StartBridge();
    middle_double::TAnswer method;
    // Appended in steps: GCC 12's Release build sees a false overlap in the concatenation.
    std::string methodBytes = "\xCD";
    // The pieces are the list tag, an Int32 item holding 7, and two zero bytes. The zeros are
    // appended by count because a literal of zeros, taken as a C string, would add nothing.
    methodBytes += middle_double::Int32Item(7);
    methodBytes.append(2, '\0');
    method.Bytes = methodBytes;
    middle_double::SetStandingAnswer("MethodCall", method);
    middle_double::TAnswer property;
    property.Bytes = middle_double::Int32Item(3);
    middle_double::SetStandingAnswer("GetPropValue", property);
    middle_double::TAnswer field;
    // The explicit length of 3 keeps the final zero byte. Built from the literal alone, the string
    // would stop before it and hold two bytes.
    field.Bytes = std::string("\xCB\x2E\x00", 3);
    middle_double::SetStandingAnswer("GetFieldValue", field);
    return true;
  }();
  (void)started;
}

// Makes a proxy through its ByRef constructor, not the ones the create-and-free benchmarks time.
// The caller owns the result and frees it after its loop.
template <class TProxy> TProxy* NewProxy() {
  return new TProxy(ByRef);
}

void BM_ProxyGetHashCode(benchmark::State& aState) {
  StartProxyAnswers();
  auto* object = NewProxy<NET::mscorlib::TDVObject>();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    benchmark::DoNotOptimize(object->GetHashCode());
  }
  // Counted before the proxy is freed, so that whatever its release allocates stays out of the
  // average.
  CountAllocations(aState, before);
  object->Free();
}
BENCHMARK(BM_ProxyGetHashCode);

void BM_ProxyPropertyRead(benchmark::State& aState) {
  StartProxyAnswers();
  auto* builder = NewProxy<NET::mscorlib::StringBuilder>();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    // The value read is the 3 of the standing GetPropValue answer, not the length of any real
    // text.
    benchmark::DoNotOptimize(builder->LengthRead());
  }
  CountAllocations(aState, before);
  builder->Free();
}
BENCHMARK(BM_ProxyPropertyRead);

// A static member needs no proxy, so there is nothing to create before the loop or free after it.
void BM_ProxyStaticFieldRead(benchmark::State& aState) {
  StartProxyAnswers();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    benchmark::DoNotOptimize(NET::mscorlib::TypeNET::DelimiterRead());
  }
  CountAllocations(aState, before);
}
BENCHMARK(BM_ProxyStaticFieldRead);

// Create + free of the rows: "ObjectCreate" and "ObjectDestroy" answered by the double
// without an answer block.
void BM_ProxyCreateFreeStringBuilder(benchmark::State& aState) {
  StartProxyAnswers();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    // Here the proxy is made and freed inside the loop, so that its constructor and its release
    // are both measured.
    auto* builder = new NET::mscorlib::StringBuilder();
    benchmark::DoNotOptimize(builder);
    builder->Free();
  }
  CountAllocations(aState, before);
}
BENCHMARK(BM_ProxyCreateFreeStringBuilder);

void BM_ProxyCreateFreeDateTime(benchmark::State& aState) {
  StartProxyAnswers();
  const long before = gAllocations.load();
  for (auto _ : aState) {
    // Same cycle as the StringBuilder benchmark, but with three constructor arguments to pass on.
    auto* date = new NET::mscorlib::DateTime(2027, 1, 1);
    benchmark::DoNotOptimize(date);
    date->Free();
  }
  CountAllocations(aState, before);
}
BENCHMARK(BM_ProxyCreateFreeDateTime);

// The request of BM_ProxyGetHashCode, composed once, straight to the double's Execute.
void BM_BareExecuteGetHashCode(benchmark::State& aState) {
  StartProxyAnswers();
  auto* object = NewProxy<NET::mscorlib::TDVObject>();
  TDVStreamWriter writer;
  // The strings are made explicitly because C++ converts a bare literal to bool more readily than
  // to std::string, which could pick the wrong Write overload.
  writer.Write(std::string("MethodCall"));
  // The items must stay in the order the proxy's own call writes them, or the two benchmarks would
  // no longer compare the same request.
  writer.Write(static_cast<const TDVBaseObject*>(object));
  writer.Write(std::string());
  writer.Write(std::string("GetHashCode"));
  writer.Write(std::int32_t{0});
  writer.WriteObjectList(nullptr);
  writer.WriteEnd();
  auto* stream = static_cast<rtl::TMemoryStream*>(writer.Stream());
  const std::string request(static_cast<const char*>(stream->Memory()),
                            static_cast<std::size_t>(stream->Size()));
  const long before = gAllocations.load();
  for (auto _ : aState) {
    void* answer = nullptr;
    std::int32_t answerLength = 0;
    std::int32_t txID = 0;
    benchmark::DoNotOptimize(
        Execute(request.data(), static_cast<std::int32_t>(request.size()), &answer, &answerLength, &txID));
    CloseTx(txID);
  }
  CountAllocations(aState, before);
  // Freed only after the loop, because the composed request refers to this object.
  object->Free();
}
BENCHMARK(BM_BareExecuteGetHashCode);

} // namespace

int main(int argc, char** argv) {
  // Set before any bridge code runs. The last argument, 0, leaves a value already present in the
  // environment alone.
  setenv("MONO_REGISTRY_PATH", DUVOLEN_TEST_REGISTRY, 0);
  InitializeUnits();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes after the last benchmark, since they all share the one bridge that StartBridge set up.
  FinalizeUnits();
  return 0;
}
