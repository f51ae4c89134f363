// Reference counts and checked casts as code built for one release sees them.
#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <ide/ToolsAPI.h>

namespace {

using namespace ToolsAPI;

// Counts the notifiers alive, so that a test sees exactly when the last reference freed one.
std::atomic<int> gAlive{0};

class TCountedNotifier final : public TNotifierObject<IOTAIDENotifier> {
public:
  // Constructor and destructor move gAlive in step, so a return to 0 shows that the destructor
  // ran, and a value below 0 would show that it ran twice.
  TCountedNotifier() { ++gAlive; }
  ~TCountedNotifier() override { --gAlive; }
  void FileNotification(TOTAFileNotification, const std::string&, bool&) override {}
  void BeforeCompile(const TInterfacePtr<IOTAProject>&, bool&) override {}
  void AfterCompile(bool) override {}
};

// CheckOverwrite is left to the base template on purpose of the chain test below: the answer seen
// there is the base's own.
class TCountedProjectNotifier final : public TModuleNotifierObject<IOTAProjectNotifier> {
public:
  void ModuleRenamed(const std::string&) override {}
  void ModuleAdded(const std::string&) override {}
  void ModuleRemoved(const std::string&) override {}
  void ModuleRenamed(const std::string&, const std::string&) override {}
};

// The services of a host of aRelease: the identifiers it answers to are that release's.
class TReleaseServices final : public TInterfacedObject<IBorlandIDEServices, IOTAServices, INTAServices,
                                                        IOTAModuleServices, IOTAMessageServices> {
public:
  explicit TReleaseServices(TIdeRelease aRelease) : mRelease(aRelease) {}
  // The methods are stubs with empty or zero answers, because the tests ask which interfaces can
  // be reached and never call through them.
  std::int32_t AddNotifier(const TInterfacePtr<IOTAIDENotifier>&) override { return 0; }
  void RemoveNotifier(std::int32_t) override {}
  Vcl::TMainMenu* MainMenu() override { return nullptr; }
  std::int32_t ModuleCount() override { return 0; }
  TInterfacePtr<IOTAModule> Modules(std::int32_t) override { return nullptr; }
  TInterfacePtr<IOTAModule> FindModule(const std::string&) override { return nullptr; }
  void AddTitleMessage(const std::string&) override {}

private:
  // The answers to casts follow this value, not BuildRelease, which lets one build pose as the
  // host of any of the three releases.
  TIdeRelease InterfaceRelease() const noexcept override { return mRelease; }
  TIdeRelease mRelease;
};

// Held as a plain IOTAModule in the test and then asked for IOTAProjectGroup, the way a caller
// meets a group among the modules.
class TReleaseGroup final : public TInterfacedObject<IOTAProjectGroup> {
public:
  explicit TReleaseGroup(TIdeRelease aRelease) : mRelease(aRelease) {}
  std::string FileName() override { return "g.groupproj"; }
  std::int32_t ProjectCount() override { return 0; }
  TInterfacePtr<IOTAProject> Projects(std::int32_t) override { return nullptr; }
  TInterfacePtr<IOTAProject> ActiveProject() override { return nullptr; }

private:
  TIdeRelease InterfaceRelease() const noexcept override { return mRelease; }
  TIdeRelease mRelease;
};

TEST(Counting, TheFirstHolderKeepsANewObjectAndTheLastFreesIt) {
  gAlive = 0;
  // The raw pointer adds no reference of its own, so it may be used only while one of the smart
  // pointers below holds the object.
  auto* raw = new TCountedNotifier;
  EXPECT_EQ(raw->RefCount(), 0);
  {
    TInterfacePtr<IOTAIDENotifier> first = raw;
    EXPECT_EQ(raw->RefCount(), 1);
    {
      TInterfacePtr<IOTAIDENotifier> copy = first;
      TInterfacePtr<IOTANotifier> base = first; // the same object through its parent interface
      // One reference each for first, copy and base makes 3; the pointer to the parent interface
      // shares the same count.
      EXPECT_EQ(raw->RefCount(), 3);
      // A move hands the reference over instead of adding one: the count stays 3 and copy ends up
      // empty.
      TInterfacePtr<IOTAIDENotifier> moved = std::move(copy);
      EXPECT_EQ(raw->RefCount(), 3);
      EXPECT_FALSE(copy);
    }
    // Leaving the inner block released moved and base, while the emptied copy had nothing to
    // release: 3 - 2 = 1.
    EXPECT_EQ(raw->RefCount(), 1);
    TInterfacePtr<IOTAIDENotifier>& same = first; // through a reference: the compiler sees no self-assignment
    // An assignment that released the old reference before taking the new one would go from 1 to 0
    // here and free the object in use.
    first = same;                                 // self-assignment keeps the reference
    EXPECT_EQ(raw->RefCount(), 1);
    EXPECT_EQ(gAlive, 1);
  }
  // raw dangles from here on, so the check reads gAlive and not RefCount.
  EXPECT_EQ(gAlive, 0);
}

TEST(Counting, CountsFromManyThreadsFreeTheObjectExactlyOnce) {
  gAlive = 0;
  TInterfacePtr<IOTAIDENotifier> shared = new TCountedNotifier;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The capture is by value: each thread holds a reference for its whole run, on top of the one
    // that local takes and drops in every round.
    threads.emplace_back([shared] {
      for (int i = 0; i < 20000; ++i) {
        TInterfacePtr<IOTAIDENotifier> local = shared;
      }
    });
  }
  // The count can be compared with 1 only after all threads have ended, since a running one still
  // holds its captured reference.
  for (std::thread& thread : threads) {
    thread.join();
  }
  // With 8 threads of 20000 rounds, 160000 pairs of increment and decrement have met on one
  // counter; a single lost update would leave something other than 1.
  EXPECT_EQ(static_cast<TCountedNotifier*>(shared.get())->RefCount(), 1);
  shared.reset();
  EXPECT_EQ(gAlive, 0);
}

TEST(Casts, SupportsAnswersForTheInterfaceAndItsAncestorsOnly) {
  TInterfacePtr<IOTAIDENotifier> notifier = new TCountedNotifier;
  TInterfacePtr<IOTANotifier> asNotifier;
  // This form hands the found interface to its second argument, which then holds a reference; the
  // form with one argument just answers yes or no.
  EXPECT_TRUE(Supports(notifier.get(), asNotifier));
  EXPECT_EQ(static_cast<IOTANotifier*>(notifier.get()), asNotifier.get());
  EXPECT_TRUE(Supports<IInterface>(notifier.get()));
  EXPECT_TRUE(Supports<IOTAIDENotifier>(notifier));

  TInterfacePtr<IOTAModuleNotifier> asModule;
  EXPECT_FALSE(Supports(notifier.get(), asModule));
  EXPECT_FALSE(asModule);
  EXPECT_FALSE(Supports<IOTAProject>(notifier.get()));
  // A null source is answered with false. The cast gives the null a pointer type, from which the
  // template can deduce its source.
  EXPECT_FALSE(Supports<IOTAServices>(static_cast<IInterface*>(nullptr)));
  // Answers that were not kept leave the count as it was.
  asNotifier.reset();
  EXPECT_EQ(static_cast<TCountedNotifier*>(notifier.get())->RefCount(), 1);
}

TEST(Casts, ACastThatIsNotOfferedRaisesTheInterfaceCastError) {
  TInterfacePtr<IOTAIDENotifier> notifier = new TCountedNotifier;
  // A try block instead of EXPECT_THROW, because the text of the error is checked as well as its
  // type.
  try {
    InterfaceCast<IOTAServices>(notifier.get());
    FAIL() << "the cast went through";
  } catch (const rtl::EIntfCastError& error) {
    EXPECT_STREQ(error.what(), "Interface not supported");
  }
  // The failed cast must not leave a reference behind; notifier is still the sole holder.
  EXPECT_EQ(static_cast<TCountedNotifier*>(notifier.get())->RefCount(), 1);
  // Null is not an error for InterfaceCast: it gives an empty pointer, whereas a live object
  // without the interface raises.
  EXPECT_FALSE(InterfaceCast<IOTAServices>(static_cast<IInterface*>(nullptr)));
  EXPECT_EQ(InterfaceCast<IOTANotifier>(notifier).get(), static_cast<IOTANotifier*>(notifier.get()));
}

TEST(Casts, ANotifierWithTwoInterfacesAnswersForBothUnderOneCount) {
  class TTwoFaced final : public TNotifierObject<IOTAIDENotifier, IOTAModuleNotifier> {
  public:
    void FileNotification(TOTAFileNotification, const std::string&, bool&) override {}
    void BeforeCompile(const TInterfacePtr<IOTAProject>&, bool&) override {}
    void AfterCompile(bool) override {}
    bool CheckOverwrite() override { return false; }
    void ModuleRenamed(const std::string&) override {}
  };
  auto* raw = new TTwoFaced;
  TInterfacePtr<IOTAIDENotifier> ide = raw;
  // A cast sideways, from one interface to the other, which has to go through the object itself.
  const TInterfacePtr<IOTAModuleNotifier> module = InterfaceCast<IOTAModuleNotifier>(ide);
  ASSERT_TRUE(module);
  // The base used in the next test answers true, so false shows that the call arrived in
  // TTwoFaced.
  EXPECT_FALSE(module->CheckOverwrite());
  // ide and module hold one reference each, on a count that both interfaces share.
  EXPECT_EQ(raw->RefCount(), 2);
  EXPECT_TRUE(Supports<IOTAIDENotifier>(module));
}

TEST(Casts, ModuleNotifierBaseAllowsOverwriteAndAnswersForItsChain) {
  TInterfacePtr<IOTAProjectNotifier> notifier = new TCountedProjectNotifier;
  // Nothing in TCountedProjectNotifier overrides CheckOverwrite, so true comes from
  // TModuleNotifierObject.
  EXPECT_TRUE(notifier->CheckOverwrite());
  EXPECT_TRUE(Supports<IOTAModuleNotifier>(notifier));
  EXPECT_TRUE(Supports<IOTANotifier>(notifier));
  EXPECT_FALSE(Supports<IOTAIDENotifier>(notifier));
}

// Which services of a host of another release this build can still reach: only those whose
// identifiers that release shares with this one.
TEST(Casts, ServicesOfEachReleaseAreReachedOnlyWhereTheIdentifiersAgree) {
  // BuildRelease is fixed when this is compiled, so each build meets its own host once and two
  // foreign ones.
  constexpr TIdeRelease releases[] = {TIdeRelease::R10_1, TIdeRelease::XE, TIdeRelease::R2009};
  for (TIdeRelease host : releases) {
    SCOPED_TRACE("host release " + std::to_string(static_cast<int>(host)));
    TInterfacePtr<IBorlandIDEServices> services = new TReleaseServices(host);
    const bool same = host == BuildRelease;
    EXPECT_EQ(Supports<IOTAServices>(services), same);
    // 10.1 and XE agree on this identifier and 2009 has its own. A build for XE reaches it in a
    // 10.1 host, where neither side is 2009, but not in a 2009 host.
    EXPECT_EQ(Supports<INTAServices>(services),
              same || (host != TIdeRelease::R2009 && BuildRelease != TIdeRelease::R2009));
    EXPECT_TRUE(Supports<IOTAModuleServices>(services));
    EXPECT_TRUE(Supports<IOTAMessageServices>(services));
    if (!same) {
      EXPECT_THROW(InterfaceCast<IOTAServices>(services), rtl::EIntfCastError);
    }

    TInterfacePtr<IOTAModule> group = new TReleaseGroup(host);
    // Here the odd one out is 10.1: a build for XE recognises the group of a 2009 host but not
    // that of a 10.1 host.
    EXPECT_EQ(Supports<IOTAProjectGroup>(group),
              same || (host != TIdeRelease::R10_1 && BuildRelease != TIdeRelease::R10_1));
  }
}

TEST(Casts, TheBuildSeesItsReleasesProjectGroupLayout) {
  // Compares the types themselves, so it shows which layout the plain name IOTAProjectGroup stands
  // for in this build.
  constexpr bool is2009 = std::is_same_v<IOTAProjectGroup, IOTAProjectGroup_2009>;
  EXPECT_EQ(is2009, BuildRelease == TIdeRelease::R2009);
  EXPECT_EQ(IIDOf<IOTAProject>(), IOTAProject::ForRelease(BuildRelease));
}

} // namespace
