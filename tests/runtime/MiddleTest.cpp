// The lazy start: .NET detection, binding, the handshake in order, its failures and its states.
#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/Fpu.h>
#include <rtl/Modules.h>
#include <rtl/SysUtils.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <typeinfo>

#include "MiddleDouble.h"
#include "Oxbrel.Duvolen.Consts.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"

namespace fs = std::filesystem;
using namespace Oxbrel::Duvolen;
using middle_double::TAnswer;
using middle_double::TEntry;

namespace {

// Only the unit under test is initialized: the generated units would queue assemblies of their own.
class TMiddleUnit : public testing::Environment {
public:
  // Runs once before the first test of the process, so every test finds the unit initialized;
  // TearDown finalizes it after the last one.
  void SetUp() override { InitializeMiddleUnit(); }
  void TearDown() override { FinalizeMiddleUnit(); }
};
// Registration happens during static initialization, before the tests are run. GoogleTest takes
// ownership of the environment and deletes it, so nothing here may free it.
const testing::Environment* const gMiddleUnit = testing::AddGlobalTestEnvironment(new TMiddleUnit);

// Compared character for character with the message of every EDVDllPathException in the start
// failures below.
const char* const kDllPathMsg = "Error while loading Oxbrel.Duvolen.Right.dll. Please check path. "
                                "Oxbrel.Duvolen.Right.dll must be in same location as .exe or host .dll.";

// Runs aRequest and returns the exception it raised (type name and message), or fails.
struct TRaised {
  // Null means that nothing was raised. The pointer may outlive the caught exception because
  // type_info objects exist until the program ends.
  const std::type_info* Type = nullptr;
  std::string Message;
};

// typeid on the caught reference gives the dynamic type, so an EDVRightException is told apart
// from a plain rtl::Exception although one handler catches both. Without an exception the result
// has a null Type, which the callers assert against before they dereference it.
TRaised Raised(const std::function<void()>& aRequest) {
  try {
    aRequest();
  } catch (const rtl::Exception& e) {
    return {&typeid(e), e.Message()};
  } catch (const std::exception& e) {
    return {&typeid(e), e.what()};
  }
  return {};
}

// The ordinary request of these tests. On an unstarted bridge it triggers detection, binding and
// handshake first; on a started one it adds exactly two calls to the double's record, "Execute
// SetUserPath" and "CloseTx".
void Request() {
  TRight::SetUserPath("/request");
}

// Keeps the final slash: "/opt/run/test" gives "/opt/run/". Without a slash, npos + 1 wraps to 0
// and the result is empty.
std::string DirectoryOf(const std::string& aPath) {
  return aPath.substr(0, aPath.find_last_of('/') + 1);
}

// A private registry store holding the given release value, or no release key when nullopt.
class TReleaseStore {
public:
  // With nullopt the folder stays empty, which stands for a machine without the release key. aType
  // becomes the type attribute of the value, so a test can store something that is not an integer.
  explicit TReleaseStore(std::optional<std::string> aReleaseValue, const char* aType = "int") {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/duvolen-release-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      throw std::runtime_error("mkdtemp");
    }
    mRoot = pattern;
    if (aReleaseValue) {
      Write(*aReleaseValue, aType);
    }
    // The final 1 overwrites an earlier setting, so the store constructed last is the one that
    // registry lookups see.
    setenv("MONO_REGISTRY_PATH", mRoot.c_str(), 1);
  }
  ~TReleaseStore() { fs::remove_all(mRoot); }
  // May be called again on a live store: existing folders are accepted and the file is truncated,
  // so the new value replaces the old one.
  void Write(const std::string& aValue, const char* aType = "int") {
    const fs::path key = mRoot / "LocalMachine/software/microsoft/net framework setup/ndp/v4/full";
    fs::create_directories(key);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a lookup can read it.
    std::ofstream(key / "values.xml") << "<values>\n  <value name=\"Release\" type=\"" << aType << "\">"
                                      << aValue << "</value>\n</values>\n";
  }

private:
  fs::path mRoot;
};

// Compares the complete call record with the expected order, then the request bytes, then the
// effect of later requests. It needs a bridge that has not been started yet in this process.
TEST(Handshake, FirstRequestRunsTheWholeStartInOrderAndLaterOnesNone) {
  // The two kinds are queued alternately on purpose. The start sends all GAC names first and the
  // paths after them, each group in the order in which it was queued.
  TMiddle::AddAssemblyFromGAC("System.Xml");
  TMiddle::AddAssembly("/opt/a.dll");
  TMiddle::AddAssemblyFromGAC("System.Data");
  TMiddle::AddAssembly("/opt/a.dll"); // a duplicate is loaded twice
  // Queuing alone must not load the library; the names are only kept until the first request.
  EXPECT_FALSE(middle_double::EntryPointsLoaded());

  Request();
  const std::vector<std::string> expected = {
      "PingMiddle",
      "Initialize",
      "LoadRight",
      "Execute GetAsmVersion",
      "CloseTx", // each answer is given back
      "Execute GetAsmVersion",
      "CloseTx",
      "PingRight",
      "Execute Ping",
      "CloseTx",
      "Execute SetUserPath",
      "CloseTx",
      "Execute SetEventHandler",
      "CloseTx",
      "Execute LoadAssemblyFromGAC",
      "CloseTx",
      "Execute LoadAssemblyFromGAC",
      "CloseTx",
      "Execute LoadAssembly",
      "CloseTx",
      "Execute LoadAssembly",
      "CloseTx",
      "Execute SetUserPath", // the request itself
      "CloseTx",
  };
  EXPECT_EQ(middle_double::Calls(), expected);

  const auto requests = middle_double::Requests();
  // An assertion and not an expectation, because the indexes below would run past the end of a
  // shorter vector. The ten are two versions, ping, user path, event handler, two GAC loads, two
  // path loads and the request itself.
  ASSERT_EQ(requests.size(), 10u);
  // One zero byte, the end tag that closes every request. The count constructor is needed because
  // a plain "\0" literal would give an empty string.
  const std::string end(1, '\0');
  EXPECT_EQ(requests[0].Bytes,
            middle_double::StringItem("GetAsmVersion") + middle_double::StringItem("DuvolenMiddle32") + end);
  EXPECT_EQ(requests[1].Bytes, middle_double::StringItem("GetAsmVersion") +
                                   middle_double::StringItem("Oxbrel.Duvolen.Right") + end);
  EXPECT_EQ(requests[2].Bytes, middle_double::StringItem("Ping") + end);
  // During the handshake the user path is the folder of the running program with its slash; the
  // "/request" path of the caller follows only as the last request.
  const std::string userPath = DirectoryOf(rtl::GetModuleFileName(nullptr));
  EXPECT_EQ(requests[3].Bytes,
            middle_double::StringItem("SetUserPath") + middle_double::StringItem(userPath) + end);
  // Request 4 is SetEventHandler. It is checked through the function address the double received,
  // not through its bytes.
  EXPECT_EQ(middle_double::EventHandler(), reinterpret_cast<const void*>(&MiddleEventCallback));
  EXPECT_EQ(requests[5].Bytes,
            middle_double::StringItem("LoadAssemblyFromGAC") + middle_double::StringItem("System.Xml") + end);
  EXPECT_EQ(requests[6].Bytes, middle_double::StringItem("LoadAssemblyFromGAC") +
                                   middle_double::StringItem("System.Data") + end);
  EXPECT_EQ(requests[7].Bytes,
            middle_double::StringItem("LoadAssembly") + middle_double::StringItem("/opt/a.dll") + end);
  EXPECT_EQ(requests[8].Bytes, requests[7].Bytes);

  // Initialize got 1 and the double's own directory with its delimiter.
  EXPECT_EQ(middle_double::InitializeFlag(), 1);
  // The comparison appends one slash, so the variable has to name a single folder without a
  // trailing delimiter.
  const std::string doubleDir = std::getenv("LD_LIBRARY_PATH");
  EXPECT_EQ(rtl::UTF16ToUTF8(middle_double::InitializeDirectory()), doubleDir + "/");
  EXPECT_TRUE(middle_double::EntryPointsLoaded());

  // The handshake's answers were all given back.
  EXPECT_EQ(middle_double::OpenAnswerCount(), 0);

  // Later requests only pass the flags; an assembly queued now is never sent.
  TMiddle::AddAssembly("/opt/late.dll");
  Request();
  Request();
  // The start took 24 calls: ten Execute and CloseTx pairs plus PingMiddle, Initialize, LoadRight
  // and PingRight. Two more requests make it 28.
  EXPECT_EQ(middle_double::Calls().size(), expected.size() + 4); // each an Execute and its CloseTx
  EXPECT_EQ(middle_double::CallCount(TEntry::PingMiddle), 1);
  for (const auto& request : middle_double::Requests()) {
    EXPECT_EQ(request.Bytes.find("late.dll"), std::string::npos);
  }
}

TEST(Handshake, EmptyQueuesSendNoLoadRequest) {
  Request();
  // "LoadAssembly" is also the beginning of "LoadAssemblyFromGAC", so this one search covers both
  // queues.
  for (const std::string& call : middle_double::Calls()) {
    EXPECT_EQ(call.find("LoadAssembly"), std::string::npos) << call;
  }
}

TEST(Handshake, TheStartingThreadRunsWithAllFloatingPointExceptionsMasked) {
#if defined(__i386__) || defined(__x86_64__)
  // In the low six bits, 0x32 leaves invalid operation, division by zero and overflow unmasked, so
  // the start has something to change.
  rtl::Set8087CW(0x0372); // some exceptions unmasked
  Request();
  // The mask 0x1F3F drops the reserved bits. In 0x133F the low six bits, 0x3F, mask all six
  // exceptions, 0x300 selects extended precision, and the clear bits 10 and 11 mean rounding to
  // nearest.
  EXPECT_EQ(rtl::Get8087CW() & 0x1F3F, 0x133F);
#else
  GTEST_SKIP() << "no x87 on this processor";
#endif
}

// The threads that lose the race have to wait for the running start and then use its result; they
// may neither start again nor fail.
TEST(Handshake, EightThreadsAtOnceSeeExactlyOneStart) {
  constexpr int kThreads = 8;
  // A slow first ping keeps the start open while the others arrive.
  middle_double::SetDelayMicroseconds(TEntry::PingMiddle, 100000);
  // Holds every thread until all eight have arrived, so that their first requests fall into the
  // 100 ms which the delayed ping takes.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      try {
        // The expectation sits inside the try block because an exception that leaves a thread
        // function terminates the whole process; the handler turns it into a count instead.
        EXPECT_EQ(TRight::Ping(), TConsts::PingAnswer);
      } catch (...) {
        ++failures;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(middle_double::CallCount(TEntry::PingMiddle), 1);
  EXPECT_EQ(middle_double::CallCount(TEntry::Initialize), 1);
  EXPECT_EQ(middle_double::CallCount(TEntry::LoadRight), 1);
  int setUserPath = 0;
  int pings = 0;
  for (const std::string& call : middle_double::Calls()) {
    setUserPath += call == "Execute SetUserPath" ? 1 : 0;
    pings += call == "Execute Ping" ? 1 : 0;
  }
  // The threads only ping, so the single SetUserPath comes from the handshake.
  EXPECT_EQ(setUserPath, 1);
  // The handshake sends one far ping of its own and each thread adds one, so nine in total.
  EXPECT_EQ(pings, 1 + kThreads);
}

// A failing handshake step: the first request raises its error, every later one the fixed error,
// and the handshake never runs again.
struct TStartFailure {
  const char* Name;
  // Runs before the first request and prepares the double for one failure. The wrong far ping is
  // 0x2D9A + 0x10000 = 0x12D9A: its low 16 bits are correct, so the row only passes if the answer
  // is compared in full width.
  std::function<void()> Script;
  // Compared as the exact dynamic type, so a derived class would not match. The reference stays
  // valid because typeid objects live until the program ends.
  const std::type_info& Type;
  std::string Message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const TStartFailure& aRow, std::ostream* aOut) {
  *aOut << aRow.Name;
}

// Shows that a failed start is final. The first request has to raise the row's own type and
// message; the second meets a reset double and still gets the fixed error. It returns void because
// the ASSERT macros leave the function with a plain return.
void ExpectStartFailure(const TStartFailure& aRow) {
  aRow.Script();
  const TRaised first = Raised(Request);
  ASSERT_NE(first.Type, nullptr) << aRow.Name << ": no exception";
  EXPECT_EQ(*first.Type, aRow.Type) << aRow.Name << ": " << first.Type->name();
  EXPECT_EQ(first.Message, aRow.Message) << aRow.Name;
  const auto callsAfterFirst = middle_double::Calls();

  middle_double::Reset(); // even a now healthy double does not get a second start
  const TRaised later = Raised(Request);
  ASSERT_NE(later.Type, nullptr) << aRow.Name;
  EXPECT_EQ(*later.Type, typeid(rtl::Exception)) << aRow.Name;
  EXPECT_EQ(later.Message, "Error loading Duvolen libraries.") << aRow.Name;
  // The reset emptied the record, so an empty list now proves that the second request reached no
  // entry point at all.
  EXPECT_TRUE(middle_double::Calls().empty()) << aRow.Name;
  EXPECT_EQ(middle_double::OpenAnswerCount(), 0) << aRow.Name;
}

// Scripts an Execute answer that raises a foreign exception with this text. The other entry points
// get theirs through SetForeign.
TAnswer ForeignAnswer(const std::string& aText) {
  TAnswer answer;
  answer.Foreign = aText;
  return answer;
}

// A negative result together with an error block. The bridge turns it into an EDVRightException
// whose message is built from class and text: "[System.IO.FileNotFoundException]: no file".
TAnswer ErrorAnswer() {
  TAnswer answer;
  answer.Result = -1;
  answer.Bytes = middle_double::ErrorBlock({{"System.IO.FileNotFoundException", "no file"}});
  answer.TxID = 77;
  return answer;
}

// E0434352 is the code of a managed .NET exception. During the handshake, text holding this code
// in upper or lower case becomes EDVDllPathException, while C0000005 keeps its type and message.
// The binding ping is outside this translation, as the PingForeign row shows.
const std::string kManaged = "External exception E0434352";

// Each row runs in its own process (see the parameterised instantiation below).
const TStartFailure kStartFailures[] = {
    {"MiddleVersionDiffers", [] { middle_double::SetVersions("2.0.30", "2.0.29"); }, typeid(rtl::Exception),
     "Library version mismatch. Left: 2.0.29, Middle: 2.0.30, Right: 2.0.29"},
    {"RightVersionDiffersInCase", [] { middle_double::SetVersions("2.0.29", "2.0.29a"); },
     typeid(rtl::Exception), "Library version mismatch. Left: 2.0.29, Middle: 2.0.29, Right: 2.0.29a"},
    {"BothVersionsDiffer", [] { middle_double::SetVersions("1.0", "1.0"); }, typeid(rtl::Exception),
     "Library version mismatch. Left: 2.0.29, Middle: 1.0, Right: 1.0"},
    {"InitializeMinusOne", [] { middle_double::SetResult(TEntry::Initialize, -1); }, typeid(rtl::Exception),
     "General Error in Middle API call."},
    {"LoadRightMinusTwo", [] { middle_double::SetResult(TEntry::LoadRight, -2); }, typeid(rtl::Exception),
     "Unknown Error in Middle API call."},
    {"NearPingWrong", [] { middle_double::SetResult(TEntry::PingRight, 0x2D9B); }, typeid(rtl::Exception),
     "Near ping fail."},
    {"NearPingNegative", [] { middle_double::SetResult(TEntry::PingRight, -1); }, typeid(rtl::Exception),
     "General Error in Middle API call."},
    {"FarPingWrong", [] { middle_double::SetFarPing(0x2D9A + 0x10000); }, typeid(rtl::Exception),
     "Far ping fail."},
    {"VersionRequestFails", [] { middle_double::QueueAnswer("GetAsmVersion", ErrorAnswer()); },
     typeid(EDVRightException), "[System.IO.FileNotFoundException]: no file"},
    {"SetUserPathFails", [] { middle_double::QueueAnswer("SetUserPath", ErrorAnswer()); },
     typeid(EDVRightException), "[System.IO.FileNotFoundException]: no file"},
    {"ManagedInInitialize", [] { middle_double::SetForeign(TEntry::Initialize, kManaged); },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInLoadRight",
     [] { middle_double::SetForeign(TEntry::LoadRight, "code e0434352 in lower case"); },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInPingRight", [] { middle_double::SetForeign(TEntry::PingRight, kManaged); },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInVersionRequest", [] { middle_double::QueueAnswer("GetAsmVersion", ForeignAnswer(kManaged)); },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInFarPing", [] { middle_double::QueueAnswer("Ping", ForeignAnswer(kManaged)); },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInSetUserPath", [] { middle_double::QueueAnswer("SetUserPath", ForeignAnswer(kManaged)); },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInGacLoad",
     [] {
       // An assembly has to be queued first: with an empty queue the start sends no such request
       // and the scripted answer would never be used.
       TMiddle::AddAssemblyFromGAC("System.Missing");
       middle_double::QueueAnswer("LoadAssemblyFromGAC", ForeignAnswer(kManaged));
     },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInSetEventHandler",
     [] { middle_double::QueueAnswer("SetEventHandler", ForeignAnswer(kManaged)); },
     typeid(EDVDllPathException), kDllPathMsg},
    {"ManagedInAssemblyLoad",
     [] {
       // Fills the path queue for the same reason; the GAC queue is separate and would not cause a
       // LoadAssembly request.
       TMiddle::AddAssembly("/opt/missing.dll");
       middle_double::QueueAnswer("LoadAssembly", ForeignAnswer(kManaged));
     },
     typeid(EDVDllPathException), kDllPathMsg},
    {"OtherForeignExceptionPassesUnchanged",
     [] { middle_double::SetForeign(TEntry::LoadRight, "External exception C0000005"); },
     typeid(rtl::EExternalException), "External exception C0000005"},
};

class StartFailure : public testing::TestWithParam<TStartFailure> {};

TEST_P(StartFailure, FirstRequestRaisesItLaterOnesTheFixedError) {
  ExpectStartFailure(GetParam());
}

// The names come from the rows, so each Name must be unique and consist of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Handshake, StartFailure, testing::ValuesIn(kStartFailures),
                         [](const testing::TestParamInfo<TStartFailure>& aInfo) { return aInfo.param.Name; });

// Binding failures leave the bridge unloaded: the next request tries again from the .NET test on.
struct TBindFailure {
  const char* Name;
  // What the double's PingMiddle returns. 0x2D9A is the right answer, so a row with that value
  // fails through its foreign exception alone.
  std::int16_t PingMiddle;
  const char* Foreign;
  const std::type_info& Type;
  const char* Message;
};

// A negative result is judged before the ping value is compared; otherwise -1 and -7 would also
// end in "Ping fail to Middle.".
const TBindFailure kBindFailures[] = {
    {"WrongPing", 0x2D9B, "", typeid(rtl::Exception), "Ping fail to Middle."},
    {"PingMinusOne", -1, "", typeid(rtl::Exception), "General Error in Middle API call."},
    {"PingOtherNegative", -7, "", typeid(rtl::Exception), "Unknown Error in Middle API call."},
    {"PingForeign", 0x2D9A, "External exception E0434352", typeid(rtl::EExternalException),
     "External exception E0434352"},
};

void PrintTo(const TBindFailure& aRow, std::ostream* aOut) {
  *aOut << aRow.Name;
}

class BindFailure : public testing::TestWithParam<TBindFailure> {};

// The opposite of StartFailure: an error before the handshake is not remembered, so both attempts
// raise the row's error and each pings anew.
TEST_P(BindFailure, IsRetriedByTheNextRequest) {
  const TBindFailure& row = GetParam();
  middle_double::SetResult(TEntry::PingMiddle, row.PingMiddle);
  middle_double::SetForeign(TEntry::PingMiddle, row.Foreign);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const TRaised raised = Raised(Request);
    ASSERT_NE(raised.Type, nullptr) << attempt;
    EXPECT_EQ(*raised.Type, row.Type) << attempt;
    EXPECT_EQ(raised.Message, row.Message) << attempt;
    EXPECT_EQ(middle_double::CallCount(TEntry::PingMiddle), attempt + 1);
    // A failed ping has to stop the bridge before the handshake begins.
    EXPECT_EQ(middle_double::CallCount(TEntry::Initialize), 0);
  }
  // A healthy library now: the retry starts the bridge and it stays started.
  middle_double::SetResult(TEntry::PingMiddle, TConsts::PingAnswer);
  // The result alone is not enough: after the PingForeign row the ping would still raise.
  middle_double::SetForeign(TEntry::PingMiddle, "");
  Request();
  Request();
  // Two failed attempts and one successful one; the second healthy request adds no ping.
  EXPECT_EQ(middle_double::CallCount(TEntry::PingMiddle), 3);
  EXPECT_EQ(middle_double::CallCount(TEntry::Initialize), 1);
}

INSTANTIATE_TEST_SUITE_P(Binding, BindFailure, testing::ValuesIn(kBindFailures),
                         [](const testing::TestParamInfo<TBindFailure>& aInfo) { return aInfo.param.Name; });

// .NET detection: the release value decides; nothing loads and no state changes while it is missing.
TEST(DotNet, ReleaseValueDecidesAndZeroWithoutKey) {
  // Steps over the limit by one: 394253 is refused and 394254 accepted. A missing key reads as 0
  // and a negative value stays signed, and both count as not installed.
  const struct {
    const char* Name;
    std::optional<std::string> Value;
    std::int32_t Release;
    bool Installed;
  } rows[] = {
      {"no key", std::nullopt, 0, false},
      {"below", "394253", 394253, false},
      {"exactly the minimum", "394254", 394254, true},
      {"Mono's 4.7.2", "461808", 461808, true},
      {"negative", "-1", -1, false},
  };
  for (const auto& row : rows) {
    // Has to live through both lookups, since its destructor removes the folder they read. Every
    // row gets a fresh folder, so a lookup must not keep the value of the row before.
    TReleaseStore store(row.Value);
    EXPECT_EQ(TMiddle::DotNetVersionValue(), row.Release) << row.Name;
    EXPECT_EQ(TMiddle::DotNetIsInstalled(), row.Installed) << row.Name;
  }
}

TEST(DotNet, AReleaseThatIsNotAnIntegerRaisesTheRegistryError) {
  // The value exists but has the type "string". It must raise and not be taken for release 0,
  // which would report a missing .NET instead.
  TReleaseStore store(std::string("4.8"), "string");
  EXPECT_THROW(TMiddle::DotNetVersionValue(), rtl::ERegistryException);
  // The request sees that error and nothing is loaded; with a value in place it starts.
  EXPECT_THROW(Request(), rtl::ERegistryException);
  // Detection comes before binding, so its error leaves the library untouched and the bridge free
  // to start later.
  EXPECT_FALSE(middle_double::EntryPointsLoaded());
  store.Write("461808");
  Request();
  EXPECT_EQ(middle_double::CallCount(TEntry::Initialize), 1);
}

TEST(DotNet, MissingReleaseRaisesOnEveryRequestAndLoadsNothing) {
  const struct {
    const char* Name;
    std::optional<std::string> Value;
  } rows[] = {{"no key", std::nullopt}, {"below the minimum", "394253"}};
  for (const auto& row : rows) {
    TReleaseStore store(row.Value);
    // The second round shows that the refusal is not replaced by the fixed start error, which only
    // a failed handshake leaves behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const TRaised raised = Raised(Request);
      ASSERT_NE(raised.Type, nullptr) << row.Name;
      EXPECT_EQ(*raised.Type, typeid(EDVDotNetNotInstalled)) << row.Name;
      EXPECT_EQ(raised.Message,
                ".NET Framework 4.6.1 or greater is required. It was not found on this system.")
          << row.Name;
    }
    EXPECT_FALSE(middle_double::EntryPointsLoaded()) << row.Name;
    EXPECT_TRUE(middle_double::Calls().empty()) << row.Name;
  }
  // No state changed: once the release is there the first start runs normally.
  TReleaseStore store(std::string("394254"));
  // The new store has taken over the registry path, so this request sees exactly the minimum and
  // goes on to binding and handshake.
  Request();
  EXPECT_EQ(middle_double::CallCount(TEntry::Initialize), 1);
}

TEST(Unload, FreesTheLibraryAndTheNextRequestLoadsItAgain) {
  Request();
  EXPECT_TRUE(middle_double::EntryPointsLoaded());
  TMiddle::UnloadDuvolen();
  EXPECT_FALSE(middle_double::EntryPointsLoaded());
  TMiddle::UnloadDuvolen(); // a second unload does nothing
  Request();
  EXPECT_TRUE(middle_double::EntryPointsLoaded());
  // One ping for each load. The count spans both, so the double's record has to outlive the
  // unloading.
  EXPECT_EQ(middle_double::CallCount(TEntry::PingMiddle), 2);
}

// Covers both ends of the signed 16-bit range. -1 has its own message, -2 and -32768 share the
// other, and zero or more comes back unchanged.
TEST(CheckResult, NegativeResultsRaisePlainExceptions) {
  const struct {
    std::int16_t Code;
    const char* Message; // nullptr: returned unchanged
  } rows[] = {{-1, "General Error in Middle API call."},
              {-2, "Unknown Error in Middle API call."},
              {-32768, "Unknown Error in Middle API call."},
              {0, nullptr},
              {5, nullptr},
              {32767, nullptr}};
  for (const auto& row : rows) {
    if (row.Message == nullptr) {
      EXPECT_EQ(TMiddle::CheckResult(row.Code), row.Code);
      continue;
    }
    const TRaised raised = Raised([&] { TMiddle::CheckResult(row.Code); });
    ASSERT_NE(raised.Type, nullptr) << row.Code;
    // The exact type matters: these are plain exceptions, not members of the EDV family.
    EXPECT_EQ(*raised.Type, typeid(rtl::Exception)) << row.Code;
    EXPECT_EQ(raised.Message, row.Message) << row.Code;
  }
}

// The same text that a request raises while the release value is missing or too low.
TEST(Consts, DotNetNotInstalledMessage) {
  EXPECT_EQ(TConsts::DotNetNotInstalledMsg(),
            ".NET Framework 4.6.1 or greater is required. It was not found on this system.");
}

} // namespace
