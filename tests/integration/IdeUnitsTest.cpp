// The IDE units in process, against a small IDE and the middle-library double: project lookup, the
// compile hook, registration and unload, the ".NET" menu, its commands and About.
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <MiddleDouble.h>
#include <NET.Wrapforge.h>
#include <rtl/Exception.h>

#include "DVIdeNotifier.h"
#include "DVLog.h"
#include "DVMenuMgr.h"
#include "DVOTAPI.h"
#include "DVProjectNotifier.h"
#include "FakeIde.h"
#include "IdeTestSupport.h"
#include "LinkerIDE.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Right.h"

using namespace IDEIntegration;
using IdeTest::FakeIde;
using Strings = std::vector<std::string>;

namespace {

namespace fs = std::filesystem;

// The generator methods, by the name their request carries.
const char* const GeneratorMethods[] = {"ShowAllAsms",     "ShowGacAsms",     "ShowUserAsms",
                                        "ShowUsedTypes",   "GetAutoGenerate", "SetAutoGenerate",
                                        "ShowAndGenerate", "AutoGenerate"};

// One request as "<operation>" or "MethodCall <method>".
std::string Describe(const middle_double::TRequest& aRequest) {
  // A request names its method inside its bytes, so the name is found by searching for its encoded
  // string item. The first match in the table wins; a call to a method outside the table comes
  // back as plain "MethodCall" and so shows up in a comparison of operations.
  if (aRequest.Operation == "MethodCall") {
    for (const char* method : GeneratorMethods) {
      if (aRequest.Bytes.find(middle_double::StringItem(method)) != std::string::npos) {
        return "MethodCall " + std::string(method);
      }
    }
  }
  return aRequest.Operation;
}

// A method's Boolean result: the list tag, then the value.
middle_double::TAnswer BooleanAnswer(bool aValue) {
  middle_double::TAnswer answer;
  // The value is appended as a single char because a zero byte inside a plain literal would end
  // the string early. True gives the bytes CD CC 01, false gives CD CC 00.
  answer.Bytes = std::string("\xCD\xCC") + (aValue ? '\x01' : '\x00');
  return answer;
}

// Answers a request with a failed result and a block of one exception. On the calling side it
// arrives as EDVRightException; for the message "cannot create" the compile tests expect the text
// "[System.InvalidOperationException]: cannot create".
middle_double::TAnswer ErrorAnswer(const std::string& aMessage) {
  middle_double::TAnswer answer;
  answer.Result = -1;
  answer.Bytes = middle_double::ErrorBlock({{"System.InvalidOperationException", aMessage}});
  return answer;
}

// Gives each test its own home, log folder and IDE, and tracks whether the units still have to be
// finalized. Requests and log lines pile up while a test runs, so a test notes a starting point
// (mMark for requests, a line count for the log) just before the step it checks and compares what
// came after it.
class IdeUnitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mHome has already pointed HOME at the temporary folder, so the settings land in the private
    // registry store. They have to be there before the units start, because the start itself
    // already writes log lines.
    mLogs = mHome.MakeDir("logs");
    IdeTest::WriteLogSettings(mLogs.string(), 1);
    // The bridge is started before each test, so that a test sees only the requests it causes.
    Oxbrel::Duvolen::TRight::Ping();
    // Taken after the ping, so the requests that start the bridge stay out of Ops and NewRequests.
    mMark = middle_double::Requests().size();
  }
  void TearDown() override {
    // Covers tests that do not unload by themselves, including those that an ASSERT ended early.
    // The units are finalized while the IDE still exists, since finalization takes the menu and
    // the notifier out of it.
    if (mUnitsUp) {
      FinalizeIDEUnits();
    }
    mIde.reset();
  }

  // The IDE, then the IDE units' start as the package load runs it.
  void Load(bool aWithProjectMenu = true) {
    // The order matters: the IDE has to stand before the units start. mUnitsUp is set last, so a
    // start that throws leaves it false and TearDown does not finalize units that never came up.
    mIde = FakeIde::Create(aWithProjectMenu);
    InitializeIDEUnits();
    mUnitsUp = true;
  }
  void Unload() {
    // Cleared before the call because finalization may throw, as some tests expect; TearDown must
    // not run it a second time then.
    mUnitsUp = false;
    FinalizeIDEUnits();
  }

  // A project file in the temporary folder, optionally with its generator file.
  std::string ProjectFile(const std::string& aName, bool aWithDvp) {
    // With aWithDvp false no generator file is written, but one left by an earlier call with the
    // same name stays. Tests that call this repeatedly therefore use different names or remove the
    // files in between.
    const fs::path dir = mHome.MakeDir("work");
    const fs::path project = dir / aName;
    IdeTest::WriteFile(project, "project");
    if (aWithDvp) {
      IdeTest::WriteFile(fs::path(ChangeExt(project.string())), "AutoGenerate=true\n");
    }
    return project.string();
  }
  static std::string ChangeExt(const std::string& aProject) { return DvpPathOf(aProject); }

  // .NET below the minimum from now on: a local machine store with the release just below it.
  void DotNetBelowMinimum() {
    // The value lies in a store of its own below the home, so the machine's real store is left
    // untouched. Code that reads the release after this call sees 394253.
    const fs::path key =
        mHome.Root() / "registry/LocalMachine/software/microsoft/net framework setup/ndp/v4/full";
    fs::create_directories(key);
    IdeTest::WriteFile(key / "values.xml",
                       "<values><value name=\"Release\" type=\"int\">394253</value></values>");
    // The old value is copied because the setenv below may invalidate the pointer that getenv
    // returned. A variable that was not set is remembered as an empty string. A second call
    // without DotNetBackToNormal in between would remember the test's own path instead.
    const char* current = std::getenv("MONO_REGISTRY_PATH");
    mSavedRegistry = current != nullptr ? current : "";
    ::setenv("MONO_REGISTRY_PATH", (mHome.Root() / "registry").c_str(), 1);
  }
  void DotNetBackToNormal() { ::setenv("MONO_REGISTRY_PATH", mSavedRegistry.c_str(), 1); }

  // The requests since mMark in short form, in the order they were sent. Comparing the whole list
  // also catches requests that a test did not expect.
  Strings Ops() const {
    Strings ops;
    const auto requests = middle_double::Requests();
    for (std::size_t i = mMark; i < requests.size(); ++i) {
      ops.push_back(Describe(requests[i]));
    }
    return ops;
  }
  std::vector<middle_double::TRequest> NewRequests() const {
    const auto requests = middle_double::Requests();
    // The range is copied into the result before the local list goes away. Index 0 is the first
    // request after mMark, so a test that moves mMark also shifts what the indexes mean.
    return {requests.begin() + static_cast<std::ptrdiff_t>(mMark), requests.end()};
  }
  Strings Log() const { return IdeTest::LogTexts(mLogs / "DuvolenDebug.log"); }
  // The log from its line aFrom on.
  Strings LogFrom(std::size_t aFrom) const {
    const Strings all = Log();
    // A start at or past the end gives an empty list instead of an iterator out of range. A
    // successful load writes two lines, so LogFrom(2) is the log from the first step after the
    // load.
    return aFrom >= all.size() ? Strings{}
                               : Strings(all.begin() + static_cast<std::ptrdiff_t>(aFrom), all.end());
  }

  // Declared first, so it is destroyed last: HOME keeps pointing at the temporary folder, and the
  // folder exists, until the other members are gone.
  IdeTest::TempHome mHome;
  fs::path mLogs;
  // Number of requests already made when the checked step begins.
  std::size_t mMark = 0;
  ToolsAPI::TInterfacePtr<FakeIde> mIde;
  // True between a successful start of the units and the beginning of their finalization.
  bool mUnitsUp = false;
  std::string mSavedRegistry;
};

// ---- Project lookup

TEST_F(IdeUnitsTest, TheCurrentProjectAndItsGeneratorFile) {
  struct Case {
    const char* name;
    std::function<void(FakeIde&)> open;
    std::string dvp;
  };
  // Each case opens its modules in a given order and names the path that the lookup must give. An
  // open group decides alone: with First.dproj open and a group without an active project the
  // result is empty, not First.dvp. The last cases pin the extension rule: a dot in a folder name
  // does not count, so "/w.x/Plain" becomes "/w.x/Plain.dvp".
  const Case cases[] = {
      {"nothing open", [](FakeIde&) {}, ""},
      {"two projects: the lower index",
       [](FakeIde& aIde) {
         aIde.OpenProject("/w/First.dproj");
         aIde.OpenProject("/w/Second.dproj");
       },
       "/w/First.dvp"},
      {"a group's active project before the first project",
       [](FakeIde& aIde) {
         aIde.OpenProject("/w/First.dproj");
         // The project is opened as the argument, thus before the group. It stands second in the
         // IDE, so finding it shows that the group was asked and not the module order.
         aIde.OpenGroup(aIde.OpenProject("/w/Active.dproj"), false);
       },
       "/w/Active.dvp"},
      {"a group whose active project raises",
       [](FakeIde& aIde) {
         aIde.OpenProject("/w/First.dproj");
         // The error must stay inside the lookup: the case expects an empty path and the usual
         // pair of enter and exit lines.
         aIde.OpenGroup(nullptr, true);
       },
       ""},
      {"a group without an active project: no module scan",
       [](FakeIde& aIde) {
         aIde.OpenProject("/w/First.dproj");
         aIde.OpenGroup(nullptr, false);
       },
       ""},
      {"a file name without extension", [](FakeIde& aIde) { aIde.OpenProject("/w.x/Plain"); },
       "/w.x/Plain.dvp"},
      {"a dot only in the folder", [](FakeIde& aIde) { aIde.OpenProject("/w.x/a.b.dproj"); }, "/w.x/a.b.dvp"},
      {"a backslash path", [](FakeIde& aIde) { aIde.OpenProject("C:\\Work\\Demo.dproj"); },
       "C:\\Work\\Demo.dvp"},
  };
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One load serves the whole table, so the modules of the previous case have to go first.
    mIde->CloseAll();
    c.open(*mIde);
    const std::size_t from = Log().size();
    EXPECT_EQ(TDVOTAPI::GetDvpPN(), c.dvp);
    EXPECT_EQ(LogFrom(from),
              (Strings{">OtaGetCurrentProject", "<OtaGetCurrentProject", "  GetDvpPN: " + c.dvp}));
  }
  // Finding the project and its generator file is done on the IDE's side alone; no case may have
  // sent a request.
  EXPECT_TRUE(Ops().empty());
}

TEST_F(IdeUnitsTest, GetDvGenLooksTheProjectUpOnlyForAnEmptyPath) {
  Load();
  // The caller owns the generator. Free releases its .NET object too, which is the ObjectDestroy
  // expected below.
  auto* gen = TDVOTAPI::GetDvGen("");
  gen->Free();
  EXPECT_EQ(LogFrom(2),
            (Strings{"  GetDvGen: ", "    Getting active project.", ">OtaGetCurrentProject",
                     "<OtaGetCurrentProject", "  GetDvpPN: ", "    Got: ", "  DelphiIDE.Create"}));
  // The empty path goes to the constructor unchanged.
  const auto requests = NewRequests();
  // An ASSERT, because the checks below index into the requests.
  ASSERT_EQ(Ops(), (Strings{"ObjectCreate", "ObjectDestroy"}));
  EXPECT_NE(requests[0].Bytes.find(middle_double::StringItem("Wrapforge.DelphiIdeWithDvp")),
            std::string::npos);
  EXPECT_NE(requests[0].Bytes.find(middle_double::StringItem("")), std::string::npos);

  // With a path the IDE is not consulted at all.
  ToolsAPI::BorlandIDEServices = nullptr;
  const std::size_t from = Log().size();
  gen = TDVOTAPI::GetDvGen("/w/Given.dvp");
  gen->Free();
  // Put back before the checks, because the units' finalization needs the services again.
  ToolsAPI::BorlandIDEServices = static_cast<ToolsAPI::IBorlandIDEServices*>(mIde.get());
  EXPECT_EQ(LogFrom(from), (Strings{"  GetDvGen: /w/Given.dvp", "  DelphiIDE.Create"}));
  // Index 2 is the third request since the start of the test: the first generator made the
  // requests 0 (ObjectCreate) and 1 (ObjectDestroy).
  EXPECT_NE(NewRequests()[2].Bytes.find(middle_double::StringItem("/w/Given.dvp")), std::string::npos);
}

TEST_F(IdeUnitsTest, WithoutServicesTheLookupFailsItsAssertion) {
  try {
    TDVOTAPI::GetCurrentProject();
    FAIL() << "no error";
  } catch (const rtl::EAssertionFailed& e) {
    // The complete message is compared, so moving the assertion within its unit changes the
    // expected text.
    EXPECT_EQ(e.Message(), "Assertion failure (IDEIntegration\\DVOTAPI, line 91)");
  }
}

TEST_F(IdeUnitsTest, AnErrorOfTheGeneratorsCreationReachesTheCaller) {
  Load();
  // Answers are queued by operation and have to be in place before the call that uses them.
  middle_double::QueueAnswer("ObjectCreate", ErrorAnswer("no generator"));
  EXPECT_THROW(TDVOTAPI::GetDvGen("/w/a.dvp"), Oxbrel::Duvolen::EDVRightException);
  // Nothing was created, so no ObjectDestroy may follow.
  EXPECT_EQ(Ops(), Strings{"ObjectCreate"});
}

// ---- Compile hook

TEST_F(IdeUnitsTest, TheCompileHookRunsTheGeneratorAndCancelsOnFailure) {
  const std::string createError = "[System.InvalidOperationException]: cannot create";
  const std::string runError = "[System.InvalidOperationException]: generator broke";
  const std::string releaseError = "[System.InvalidOperationException]: cannot release";
  // The requests of one complete generation. The event is set before AutoGenerate runs, so that
  // messages sent during the run can arrive, and the object is released on success, refusal and
  // error alike.
  const Strings generation{"ObjectCreate", "SetEvent", "MethodCall AutoGenerate", "ObjectDestroy"};
  // "%" in a log line stands for the generator file's path.
  const Strings started{">BeforeCompile", "  GetDvGen: %", "  DelphiIDE.Create"};
  const Strings subscribed{">Setting OnMessage event.", ">Calling AutoGenerate method."};
  // Strings the parts of an expected log together, so that the cases can share the lines they have
  // in common.
  auto join = [](std::initializer_list<Strings> aParts) {
    Strings all;
    for (const Strings& part : aParts) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  };
  // One compile: the script queues the answers beforehand, cancelIn is the flag's value on entry
  // and cancelled its value afterwards. boxes and ops hold what this compile adds, not what has
  // piled up since the load.
  struct Case {
    const char* name;
    bool withDvp;
    bool cancelIn;
    std::function<void()> script;
    bool cancelled;
    Strings ops;
    Strings boxes;
    Strings log; // BeforeCompile's lines
  };
  // A refusal (AutoGenerate gives false) cancels silently, while an error cancels with a message
  // box and a log line. The box puts a line break before the error text where the log puts a
  // space. An error in the release also cancels, even though generation itself gave true.
  const Case cases[] = {
      {"no generator file", false, false, [] {}, false, {}, {}, {">BeforeCompile", "<BeforeCompile"}},
      {"a cancel flag that arrives set is reset",
       false,
       true,
       [] {},
       false,
       {},
       {},
       {">BeforeCompile", "<BeforeCompile"}},
      {"AutoGenerate true",
       true,
       false,
       [] { middle_double::QueueAnswer("MethodCall", BooleanAnswer(true)); },
       false,
       generation,
       {},
       join({started, subscribed, {"<BeforeCompile"}})},
      {"AutoGenerate false: no message box",
       true,
       false,
       [] { middle_double::QueueAnswer("MethodCall", BooleanAnswer(false)); },
       true,
       generation,
       {},
       join({started, subscribed, {"<BeforeCompile"}})},
      {"AutoGenerate raises",
       true,
       false,
       [] { middle_double::QueueAnswer("MethodCall", ErrorAnswer("generator broke")); },
       true,
       generation,
       {"Duvolen BeforeCompile error:\r\n" + runError},
       join({started, subscribed, {"Duvolen BeforeCompile error: " + runError, "<BeforeCompile"}})},
      {"AutoGenerate true, then the release raises",
       true,
       false,
       [] {
         // The two answers wait for different operations, so the first goes to AutoGenerate and
         // the second to the release after it.
         middle_double::QueueAnswer("MethodCall", BooleanAnswer(true));
         middle_double::QueueAnswer("ObjectDestroy", ErrorAnswer("cannot release"));
       },
       true,
       generation,
       {"Duvolen BeforeCompile error:\r\n" + releaseError},
       join({started, subscribed, {"Duvolen BeforeCompile error: " + releaseError, "<BeforeCompile"}})},
      {"the creation raises",
       true,
       false,
       [] { middle_double::QueueAnswer("ObjectCreate", ErrorAnswer("cannot create")); },
       true,
       {"ObjectCreate"},
       {"Duvolen BeforeCompile error:\r\n" + createError},
       join({started, {"Duvolen BeforeCompile error: " + createError, "<BeforeCompile"}})},
  };
  Load();
  Register();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mIde->CloseAll();
    // The two kinds of project have different names, so a plain project cannot pick up a generator
    // file written for another case.
    const std::string file = ProjectFile(c.withDvp ? "WithDvp.dproj" : "Plain.dproj", c.withDvp);
    const auto project = mIde->OpenProject(file);
    c.script();
    // Marked after the opening and the script, so that the comparisons below cover the compile
    // alone.
    mMark = middle_double::Requests().size();
    const std::size_t boxes = mIde->Boxes().size();
    const std::size_t from = Log().size();

    EXPECT_EQ(mIde->Compile(project, c.cancelIn), c.cancelled);

    EXPECT_EQ(Ops(), c.ops);
    EXPECT_EQ(Strings(mIde->Boxes().begin() + static_cast<std::ptrdiff_t>(boxes), mIde->Boxes().end()),
              c.boxes);
    // The AfterCompile pair is expected in every case, also when BeforeCompile cancelled.
    Strings expected = join({c.log, {">AfterCompile", "<AfterCompile"}});
    for (std::string& line : expected) {
      if (const std::size_t at = line.find('%'); at != std::string::npos) {
        // Replaces the placeholder by the path known only at run time. For example "  GetDvGen: %"
        // becomes that text followed by the .dvp path of the compiled project.
        line.replace(at, 1, ChangeExt(file));
      }
    }
    EXPECT_EQ(LogFrom(from), expected);
    if (c.withDvp) {
      // The generator is made for the compiled project's file.
      EXPECT_NE(NewRequests()[0].Bytes.find(middle_double::StringItem(ChangeExt(file))), std::string::npos);
      // The next case with a generator file writes it afresh.
      std::filesystem::remove(ChangeExt(file));
    }
  }
}

TEST_F(IdeUnitsTest, BelowTheMinimumDotNetTheCompileIsLeftAlone) {
  Load();
  Register();
  // Switched after the registration, so the release has to be looked at when the compile starts
  // for this test to pass.
  DotNetBelowMinimum();
  const auto project = mIde->OpenProject(ProjectFile("WithDvp.dproj", true));
  const std::size_t from = Log().size();
  // The flag goes in set and comes out cleared: without generation the hook must not hold the
  // compile back.
  EXPECT_FALSE(mIde->Compile(project, true));
  // BeforeCompile has no exit line here, because the hook leaves early when .NET is below the
  // minimum.
  EXPECT_EQ(LogFrom(from), (Strings{">BeforeCompile", ">AfterCompile", "<AfterCompile"}));
  EXPECT_TRUE(Ops().empty());
  EXPECT_TRUE(mIde->Boxes().empty());
}

TEST_F(IdeUnitsTest, GeneratorMessagesBecomeTitleLinesInOrder) {
  Load();
  Register();
  ToolsAPI::TInterfacePtr<TDVIdeNotifier> notifier(new TDVIdeNotifier);
  const std::size_t from = Log().size();
  for (const char* text : {"one", "two", "three"}) {
    notifier->OnMsg(text);
  }
  EXPECT_EQ(mIde->Messages(), (Strings{"one", "two", "three"}));
  EXPECT_EQ(LogFrom(from),
            (Strings{">OnMsg: one", "<OnMsg", ">OnMsg: two", "<OnMsg", ">OnMsg: three", "<OnMsg"}));
}

TEST_F(IdeUnitsTest, FileNotificationLeavesTheFlagAndIsProjectFileTellsProjectsFromGroups) {
  Load();
  ToolsAPI::TInterfacePtr<TDVIdeNotifier> notifier(new TDVIdeNotifier);
  // Both values are tried, since a method that overwrote the flag with a constant would still pass
  // one of them.
  for (const bool cancel : {false, true}) {
    bool flag = cancel;
    notifier->FileNotification(ToolsAPI::TOTAFileNotification::FileOpening, "/w/x.pas", flag);
    EXPECT_EQ(flag, cancel);
  }
  mIde->OpenProject("/w/P.dproj");
  mIde->OpenGroup(nullptr, false);
  ToolsAPI::TInterfacePtr<ToolsAPI::IOTAProject> project;
  EXPECT_TRUE(notifier->IsProjectFile("/w/P.dproj", project));
  EXPECT_EQ(project->FileName(), "/w/P.dproj");
  // The variable still holds P.dproj from the successful lookup. A failed lookup has to clear it,
  // so that a caller does not go on with the previous project.
  EXPECT_FALSE(notifier->IsProjectFile("/work/Group.groupproj", project));
  EXPECT_FALSE(project);
  EXPECT_FALSE(notifier->IsProjectFile("/w/none", project));
}

TEST_F(IdeUnitsTest, TheProjectNotifierShowsRenamesInMessageBoxes) {
  Load();
  const auto project = mIde->OpenProject("/w/P.dproj");
  ToolsAPI::TInterfacePtr<TDVProjectNotifier> notifier(new TDVProjectNotifier(project, "/w/P.dproj"));
  EXPECT_EQ(notifier->Project().get(), project.get());
  EXPECT_EQ(notifier->FileName(), "/w/P.dproj");
  notifier->ModuleAdded("/w/a.pas");
  notifier->ModuleRemoved("/w/a.pas");
  EXPECT_TRUE(mIde->Boxes().empty());
  // The two overloads show different texts: one name gives a box with that name, two names give
  // one box with the old and the new name on separate lines.
  notifier->ModuleRenamed("/w/New.dproj");
  notifier->ModuleRenamed("/w/Old.pas", "/w/New.pas");
  EXPECT_EQ(mIde->Boxes(), (Strings{"/w/New.dproj", "/w/Old.pas\r\n/w/New.pas"}));
  EXPECT_TRUE(notifier->CheckOverwrite());
  // It answers as a project notifier of this release.
  EXPECT_TRUE(ToolsAPI::Supports<ToolsAPI::IOTAProjectNotifier>(
      static_cast<ToolsAPI::IOTAProjectNotifier*>(notifier.get())));
}

// ---- Registration and unload

TEST_F(IdeUnitsTest, LoadRegisterTwiceAndUnload) {
  Load();
  Register();
  // The second call must add neither a second menu nor a second notifier.
  Register();
  EXPECT_EQ(mIde->TopCaptions(), (Strings{"File", "Project", ".NET", "Run"}));
  EXPECT_EQ(mIde->NotifierCount(), 1u);
  // Index 0 is a valid notifier; -1 is the value for none. A test for "registered" must therefore
  // not treat 0 as unset.
  EXPECT_EQ(gIdeNotifierIndex, 0);
  Unload();
  EXPECT_EQ(mIde->TopCaptions(), (Strings{"File", "Project", "Run"}));
  EXPECT_EQ(mIde->NotifierCount(), 0u);
  EXPECT_EQ(mIde->RemoveCalls(), 1);
  EXPECT_EQ(gMenuMgr, nullptr);
  EXPECT_EQ(gIdeNotifierIndex, -1);
  // The second Register enters RegisterIDEMenu and leaves it without an exit line, because the
  // menu is already there. The notifier is taken out without a log line of its own.
  EXPECT_EQ(Log(), (Strings{">Initialization--------------------------------------", "<Initialization",
                            ">Register", ">RegisterIDEMenu", "<RegisterIDEMenu", "<Register", ">Register",
                            ">RegisterIDEMenu", "<Register", ">Finalization", ">UnregisterIDEMenu",
                            "<UnregisterIDEMenu", "<Finalization"}));
  EXPECT_TRUE(Ops().empty());
}

// A start whose closing log line cannot be written (the file may not grow past its first line) fails,
// and leaves no menu manager behind: the unit's finalization does not run for a failed start.
TEST_F(IdeUnitsTest, AStartThatFailsAfterCreatingTheMenuManagerFreesIt) {
  // Load is not used because the start is expected to throw, and the limit has to be set between
  // creating the IDE and starting the units.
  mIde = FakeIde::Create(true);
  const std::string first = ">Initialization--------------------------------------";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // Exactly the size of the first log line: 16 characters of time stamp, a space, the text and the
  // two bytes of the line end. The first line fits completely and the next write finds no room at
  // all.
  limited.rlim_cur = 16 + 1 + first.size() + 2;
  // By default a write beyond the limit ends the process with this signal. Ignored, the write
  // returns an error instead, which the log turns into EWriteError.
  std::signal(SIGXFSZ, SIG_IGN);
  // Just the soft limit is lowered, so the process may raise it again afterwards.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // An EXPECT and not an ASSERT, because the test has to go on to restore the limit. Otherwise the
  // log files of later tests in this process would fail too.
  EXPECT_THROW(InitializeIDEUnits(), rtl::EWriteError);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(Log(), Strings{first});
  EXPECT_EQ(gMenuMgr, nullptr);
}

// Without the units' start there is no menu manager: Register says so instead of using it.
TEST_F(IdeUnitsTest, RegisterBeforeTheInitializationRaisesAndAddsNothing) {
  // The IDE exists but the units are not started, so gMenuMgr is still null when Register runs.
  mIde = FakeIde::Create(true);
  try {
    Register();
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "Register called before the package was initialized");
  }
  EXPECT_EQ(mIde->TopItem(".NET"), nullptr);
  EXPECT_EQ(mIde->NotifierCount(), 0u);
  EXPECT_EQ(gIdeNotifierIndex, -1);
}

TEST_F(IdeUnitsTest, UnloadWithoutRegisterRemovesNoNotifier) {
  Load();
  EXPECT_NE(gMenuMgr, nullptr);
  Unload();
  // Without Register the index is still -1, and finalization must not pass that to the IDE as if
  // it were a notifier.
  EXPECT_EQ(mIde->RemoveCalls(), 0);
  EXPECT_EQ(gMenuMgr, nullptr);
  EXPECT_EQ(Log(),
            (Strings{">Initialization--------------------------------------", "<Initialization",
                     ">Finalization", ">UnregisterIDEMenu", "<UnregisterIDEMenu (nil)", "<Finalization"}));
}

TEST_F(IdeUnitsTest, WithoutAProjectMenuNoMenuIsAddedButTheHookIs) {
  Load(false);
  Register();
  // The caption "Project" is still in the list, so that caption alone does not make the place for
  // the .NET menu. The compile hook does not depend on the menu and is registered anyway.
  EXPECT_EQ(mIde->TopCaptions(), (Strings{"File", "Project", "Run"}));
  EXPECT_EQ(mIde->NotifierCount(), 1u);
  Unload();
  EXPECT_EQ(mIde->NotifierCount(), 0u);
  EXPECT_EQ(LogFrom(2),
            (Strings{">Register", ">RegisterIDEMenu", "<RegisterIDEMenu", "<Register", ">Finalization",
                     ">UnregisterIDEMenu", "<UnregisterIDEMenu (nil)", "<Finalization"}));
}

// A package built for one release in the IDE of another: the cast error, and nothing left behind.
TEST_F(IdeUnitsTest, AnotherReleasesIdeRefusesTheServicesAndUnloadLeavesNothing) {
  // Shows how far Register gets before a service is refused. For XE the menu is added and the
  // error comes later, so the menu stays until the unload; for 2009 not even the menu is added.
  struct Case {
    const char* name;
    ToolsAPI::TIdeRelease release;
    bool menuUntilUnload; // the main-menu service has the same identifier in both releases
  };
  const Case cases[] = {
      {"XE", ToolsAPI::TIdeRelease::XE, true},
      {"2009", ToolsAPI::TIdeRelease::R2009, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load();
    // Switched after the load, so the start of the units succeeds and Register is the first to
    // meet the other release's services.
    mIde->ServeRelease(c.release);
    EXPECT_THROW(Register(), rtl::EIntfCastError);
    EXPECT_EQ(mIde->TopItem(".NET") != nullptr, c.menuUntilUnload);
    EXPECT_EQ(mIde->NotifierCount(), 0u);
    EXPECT_EQ(gIdeNotifierIndex, -1);
    // The unload meets the same refusal and reports it, but menu and manager have to be gone by
    // then.
    EXPECT_THROW(Unload(), rtl::EIntfCastError);
    EXPECT_EQ(mIde->TopItem(".NET"), nullptr);
    EXPECT_EQ(gMenuMgr, nullptr);
    // Each round builds its own IDE; the old one is dropped before the next Load.
    mIde.reset();
  }
}

// A log that another writer holds open makes every log line fail; the unload still takes the
// menu and the notifier out before the error reaches the IDE.
TEST_F(IdeUnitsTest, AnUnloadWhoseLogFailsStillTakesEverythingOut) {
  Load();
  Register();
  ASSERT_NE(mIde->TopItem(".NET"), nullptr);
  // A lock taken with flock belongs to the open file description, so this second opening conflicts
  // with the log's own even though both are in one process.
  const int fd = ::open((mLogs / "DuvolenDebug.log").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Unload has cleared mUnitsUp before the error, so TearDown does not finalize again.
  EXPECT_THROW(Unload(), rtl::EStreamError);
  ::close(fd);
  EXPECT_EQ(mIde->TopItem(".NET"), nullptr);
  EXPECT_EQ(mIde->NotifierCount(), 0u);
  EXPECT_EQ(gMenuMgr, nullptr);
  EXPECT_EQ(gIdeNotifierIndex, -1);
}

// ---- The ".NET" menu

struct MenuState {
  Strings enabled; // the captions of the enabled items, in menu order
  bool autoChecked;
};

// Separators count as items and appear as "-" when enabled. The check mark is read whether or not
// "Auto Generate" is enabled, because the cases also compare it while the item is disabled.
MenuState StateOf(Vcl::TMenuItem* aNetMenu) {
  MenuState state{{}, false};
  for (std::int32_t i = 0; i < aNetMenu->CountRead(); ++i) {
    Vcl::TMenuItem* item = aNetMenu->ItemsRead(i);
    if (item->EnabledRead()) {
      state.enabled.push_back(item->CaptionRead());
    }
    if (item->CaptionRead() == "Auto Generate") {
      state.autoChecked = item->CheckedRead();
    }
  }
  return state;
}

TEST_F(IdeUnitsTest, TheMenuSitsAfterTheProjectMenuWithItsItemsInOrder) {
  Load();
  Register();
  Vcl::TMenuItem* net = mIde->TopItem(".NET");
  ASSERT_NE(net, nullptr);
  Strings captions;
  for (std::int32_t i = 0; i < net->CountRead(); ++i) {
    captions.push_back(net->ItemsRead(i)->CaptionRead());
    // An item has a click handler exactly when it is not a separator.
    EXPECT_EQ(static_cast<bool>(net->ItemsRead(i)->OnClickRead()), !net->ItemsRead(i)->IsLine());
  }
  // Other tests reach items by their position in this list: 1 is "GAC Assemblies", 7 "Auto
  // Generate" and 9 "About Duvolen". A new item in between shifts them.
  EXPECT_EQ(captions, (Strings{"All Assemblies", "GAC Assemblies", "User Assemblies", "-", "Used Types", "-",
                               "Generate Now", "Auto Generate", "-", "About Duvolen"}));
}

TEST_F(IdeUnitsTest, OpeningTheMenuSetsTheItemsState) {
  const Strings all{"All Assemblies",
                    "GAC Assemblies",
                    "User Assemblies",
                    "-",
                    "Used Types",
                    "-",
                    "Generate Now",
                    "Auto Generate",
                    "-",
                    "About Duvolen"};
  // Without a generator file the windows stay usable, while "Generate Now" and "Auto Generate" are
  // disabled.
  const Strings windows{"All Assemblies", "GAC Assemblies", "User Assemblies", "-", "Used Types", "-", "-",
                        "About Duvolen"};
  // What stays enabled without a project or without a sufficient .NET: the three separators and
  // About.
  const Strings none{"-", "-", "-", "About Duvolen"};
  struct Case {
    const char* name;
    int project; // 0 none, 1 without its generator file, 2 with it
    bool netInstalled;
    bool autoGenerate; // GetAutoGenerate's answer
    MenuState state;
    Strings ops;
  };
  const Strings readCheck{"ObjectCreate", "MethodCall GetAutoGenerate", "ObjectDestroy"};
  // The setting is read from a generator only with a generator file and a sufficient .NET. In the
  // other cases no request is made and the mark shows true, also where autoGenerate is false here.
  const Case cases[] = {
      {"no project", 0, true, false, {none, true}, {}},
      {"a project without its generator file", 1, true, false, {windows, true}, {}},
      {"a project with it, generation off", 2, true, false, {all, false}, readCheck},
      {"a project with it, generation on", 2, true, true, {all, true}, readCheck},
      {".NET below the minimum", 2, false, true, {none, true}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load();
    Register();
    if (!c.netInstalled) {
      DotNetBelowMinimum();
    }
    std::string dvp;
    if (c.project > 0) {
      const std::string file = ProjectFile("Menu.dproj", c.project == 2);
      mIde->OpenProject(file);
      dvp = ChangeExt(file);
    }
    // Queued just for the cases that ask for it. An answer nobody takes would wait in the queue
    // and reach a later case.
    if (!c.ops.empty()) {
      middle_double::QueueAnswer("MethodCall", BooleanAnswer(c.autoGenerate));
    }
    mMark = middle_double::Requests().size();
    const std::size_t from = Log().size();
    // Clicking the top item stands for opening the menu and runs the handler that updates the
    // items.
    mIde->TopItem(".NET")->Click();
    const MenuState state = StateOf(mIde->TopItem(".NET"));
    EXPECT_EQ(state.enabled, c.state.enabled);
    EXPECT_EQ(state.autoChecked, c.state.autoChecked);
    EXPECT_EQ(Ops(), c.ops);
    Strings log{">MenuOpen", ">OtaGetCurrentProject", "<OtaGetCurrentProject", "  GetDvpPN: " + dvp};
    if (!c.ops.empty()) {
      log.insert(log.end(), {"  GetDvGen: " + dvp, "  DelphiIDE.Create"});
    }
    log.push_back("<MenuOpen");
    EXPECT_EQ(LogFrom(from), log);
    Unload();
    mIde.reset();
    if (!c.netInstalled) {
      DotNetBackToNormal();
    }
    // The cases share the name Menu.dproj, so a generator file left behind could be found by a
    // case that must have none.
    std::filesystem::remove_all(mHome.Root() / "work");
  }
}

// The check mark is set from the value read before the generator is released, so a release that
// fails still leaves the mark showing that value; the error reaches the IDE without the exit line.
TEST_F(IdeUnitsTest, OpeningTheMenuShowsTheReadValueAlsoWhenTheReleaseFails) {
  Load();
  Register();
  mIde->OpenProject(ProjectFile("Release.dproj", true));
  Vcl::TMenuItem* net = mIde->TopItem(".NET");
  Vcl::TMenuItem* autoItem = net->ItemsRead(7);
  ASSERT_EQ(autoItem->CaptionRead(), "Auto Generate");
  for (const bool readBack : {false, true}) {
    SCOPED_TRACE(readBack ? "read true" : "read false");
    // Starts from the opposite value, so the mark can only be right if the handler wrote it.
    autoItem->CheckedWrite(!readBack);
    middle_double::QueueAnswer("MethodCall", BooleanAnswer(readBack));
    middle_double::QueueAnswer("ObjectDestroy", ErrorAnswer("cannot release"));
    mMark = middle_double::Requests().size();
    const std::size_t from = Log().size();
    EXPECT_THROW(net->Click(), Oxbrel::Duvolen::EDVRightException);
    EXPECT_EQ(autoItem->CheckedRead(), readBack);
    EXPECT_EQ(Ops(), (Strings{"ObjectCreate", "MethodCall GetAutoGenerate", "ObjectDestroy"}));
    const Strings log = LogFrom(from);
    ASSERT_FALSE(log.empty());
    // The handler's last line is the creation of the generator: the failed release skips
    // "<MenuOpen".
    EXPECT_EQ(log.back(), "  DelphiIDE.Create");
  }
}

TEST_F(IdeUnitsTest, EachCommandRunsOnAFreshGeneratorForTheCurrentProject) {
  struct Case {
    const char* caption;
    Strings calls;
  };
  const Case cases[] = {
      {"All Assemblies", {"MethodCall ShowAllAsms"}},
      {"GAC Assemblies", {"MethodCall ShowGacAsms"}},
      {"User Assemblies", {"MethodCall ShowUserAsms"}},
      {"Used Types", {"MethodCall ShowUsedTypes"}},
      {"Generate Now", {"MethodCall ShowAndGenerate"}},
      {"Auto Generate", {"MethodCall SetAutoGenerate", "MethodCall GetAutoGenerate"}},
  };
  Load();
  Register();
  const std::string file = ProjectFile("Cmd.dproj", true);
  mIde->OpenProject(file);
  Vcl::TMenuItem* net = mIde->TopItem(".NET");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The one command with two calls. The empty answer is taken by SetAutoGenerate, the Boolean by
    // GetAutoGenerate after it.
    if (c.calls.size() == 2) {
      // "Auto Generate" reads the setting back.
      middle_double::QueueAnswer("MethodCall", {});
      middle_double::QueueAnswer("MethodCall", BooleanAnswer(true));
    }
    mMark = middle_double::Requests().size();
    for (std::int32_t i = 0; i < net->CountRead(); ++i) {
      if (net->ItemsRead(i)->CaptionRead() == c.caption) {
        // The item is clicked without opening the menu first, so the requests of the menu's own
        // update do not mix with those of the command.
        net->ItemsRead(i)->Click();
      }
    }
    Strings expected{"ObjectCreate"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    expected.push_back("ObjectDestroy");
    EXPECT_EQ(Ops(), expected);
    const auto requests = NewRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].Bytes.find(middle_double::StringItem(ChangeExt(file))), std::string::npos);
  }
}

TEST_F(IdeUnitsTest, AutoGenerateSendsTheNegatedMarkAndShowsTheValueReadBack) {
  Load();
  Register();
  mIde->OpenProject(ProjectFile("Auto.dproj", true));
  Vcl::TMenuItem* net = mIde->TopItem(".NET");
  Vcl::TMenuItem* autoItem = net->ItemsRead(7);
  ASSERT_EQ(autoItem->CaptionRead(), "Auto Generate");
  struct Case {
    bool checkedBefore;
    bool readBack;
  };
  // The mark must follow the value read back and not the one sent. In the first case the mark is
  // off, true is sent, false comes back and the mark stays off.
  const Case cases[] = {{false, false}, {false, true}, {true, true}, {true, false}};
  for (const Case& c : cases) {
    autoItem->CheckedWrite(c.checkedBefore);
    middle_double::QueueAnswer("MethodCall", {});
    middle_double::QueueAnswer("MethodCall", BooleanAnswer(c.readBack));
    mMark = middle_double::Requests().size();
    autoItem->Click();
    EXPECT_EQ(autoItem->CheckedRead(), c.readBack);
    const auto requests = NewRequests();
    // ObjectCreate, SetAutoGenerate, GetAutoGenerate and ObjectDestroy; index 1 below is therefore
    // the call that carries the new setting.
    ASSERT_EQ(requests.size(), 4u);
    // The length is given because the first literal ends in a zero byte that would otherwise be
    // dropped. A mark that was on sends CC 00 for false, one that was off sends CC 01 for true.
    const std::string sent = c.checkedBefore ? std::string("\xCC\x00", 2) : std::string("\xCC\x01", 2);
    EXPECT_NE(requests[1].Bytes.find(sent), std::string::npos);
  }
}

TEST_F(IdeUnitsTest, ACommandsErrorReachesTheIdeAfterTheGeneratorIsFreed) {
  Load();
  Register();
  mIde->OpenProject(ProjectFile("Err.dproj", true));
  middle_double::QueueAnswer("MethodCall", ErrorAnswer("no window"));
  Vcl::TMenuItem* gac = mIde->TopItem(".NET")->ItemsRead(1);
  EXPECT_THROW(gac->Click(), Oxbrel::Duvolen::EDVRightException);
  // The error passes on to the IDE, but the generator is released before that.
  EXPECT_EQ(Ops(), (Strings{"ObjectCreate", "MethodCall ShowGacAsms", "ObjectDestroy"}));
}

TEST_F(IdeUnitsTest, AboutShowsTheVersionsOfTheThreeTiersOrTheNotInstalledText) {
  Load();
  Register();
  Vcl::TMenuItem* about = mIde->TopItem(".NET")->ItemsRead(9);
  ASSERT_EQ(about->CaptionRead(), "About Duvolen");
  // Answers to one operation are taken in the order they were queued, here for the middle, the
  // right and the UI tier. Three different versions make a mix-up visible in the text.
  for (const char* version : {"1.0.0.1", "1.0.0.2", "1.4.0.0"}) {
    middle_double::TAnswer answer;
    answer.Bytes = middle_double::StringItem(version);
    middle_double::QueueAnswer("GetAsmVersion", answer);
  }
  about->Click();
  ASSERT_EQ(mIde->Boxes().size(), 1u);
  // The DCL and NET entries cause no request. The number 461808 is read from the registry store
  // the tests run with, so that store has to report this release.
  EXPECT_EQ(mIde->Boxes()[0], "Duvolen\r\n\r\nDCL: 2.0.29\r\nNET: 461808\r\nMiddle (x86): 1.0.0.1\r\n"
                              "Right: 1.0.0.2\r\nUI: 1.4.0.0\r\n");
  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 3u);
  const char* names[] = {"DuvolenMiddle32", "Oxbrel.Duvolen.Right", "Wrapforge"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[static_cast<std::size_t>(i)].Operation, "GetAsmVersion");
    EXPECT_NE(requests[static_cast<std::size_t>(i)].Bytes.find(middle_double::StringItem(names[i])),
              std::string::npos);
  }

  // The next click must show the new release, so the number may not be kept from the first one.
  DotNetBelowMinimum();
  mMark = middle_double::Requests().size();
  about->Click();
  ASSERT_EQ(mIde->Boxes().size(), 2u);
  EXPECT_EQ(mIde->Boxes()[1],
            "Duvolen\r\n\r\nDCL: 2.0.29\r\nNET: 394253\r\n\r\n"
            ".NET Framework 4.6.1 or greater is required. It was not found on this system.\r\n");
  // Below the minimum the text does without the three tiers' versions, and none of them may be
  // asked for.
  EXPECT_TRUE(Ops().empty());
}

} // namespace
