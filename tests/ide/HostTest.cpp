// The host driving probe packages: scripted sessions compared with their transcripts byte for
// byte, the failures of loading, and the host's own helpers.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostIde.h"
#include "HostSession.h"

namespace {

namespace fs = std::filesystem;

struct TRelease {
  const char* Flag;    // --release value
  const char* Library; // designide...
  const char* Probe;   // the probe package built for it
  const char* Flags;   // the probe's flags as the host prints them
};

// The printed flags differ by probe: the one for XE has none, the other two have both. Header puts
// them into the expected text.
const TRelease R101{"10.1", "designide240", DUVOLEN_IDE_PROBE_240, "design-time only, never-build"};
const TRelease RXE{"XE", "designide150", DUVOLEN_IDE_PROBE_150, "none"};
const TRelease R2009{"2009", "designide120", DUVOLEN_IDE_PROBE_120, "design-time only, never-build"};
// The tests compare these pointers to tell whether host and package belong to the same release, so
// each release must stay a single object.
const TRelease* const AllReleases[] = {&R101, &RXE, &R2009};

struct THostRun {
  // Stays -1 unless the command ended normally; no test expects that value.
  int Exit = -1;
  std::string Out;
  std::string Err;
};

// Reads in binary so that a transcript is compared with its line ends untouched. A file that
// cannot be opened reads as empty text.
std::string ReadAll(const fs::path& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the host in a fresh folder with aScript as its script file.
class HostRunner : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
    // string and mDir can be set only after the call.
    std::string pattern = (fs::temp_directory_path() / "duvolen-ide-host-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, so trouble with
    // cleaning up does not fail a test.
    fs::remove_all(mDir, ignored);
  }

  // Builds one shell command that enters the folder, sets the variables, runs the host and
  // redirects all three streams to files there. Words are put in single quotes without escaping,
  // so no value, argument or path may contain a single quote.
  THostRun Run(const std::vector<std::string>& aArgs, const std::string& aScript,
               const std::map<std::string, std::string>& aEnv = {}) {
    {
      // The inner block closes the stream, which writes the script out before the host starts to
      // read it.
      std::ofstream script(mDir / "script.txt", std::ios::binary);
      script << aScript;
    }
    // Entering the folder first makes relative names in the arguments, such as session.txt,
    // resolve there. The variables go through env, so they reach this one run and leave the test
    // process as it was.
    std::string command = "cd '" + mDir.string() + "' && env";
    for (const auto& [name, value] : aEnv) {
      command += " " + name + "='" + value + "'";
    }
    command += " '" + std::string(DUVOLEN_IDE_HOST) + "'";
    for (const std::string& arg : aArgs) {
      command += " '" + arg + "'";
    }
    command += " >out.txt 2>err.txt <script.txt";
    const int status = std::system(command.c_str());
    THostRun run;
    // The exit code means something only after a normal exit; any other end, or a shell that could
    // not be started, becomes -1.
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = ReadAll(mDir / "out.txt");
    run.Err = ReadAll(mDir / "err.txt");
    return run;
  }

  // Host and package are separate parameters so that a probe can be put into the host of another
  // release. For an XE run with one flag the arguments are --release XE --no-project-menu and then
  // the probe's path.
  THostRun RunProbe(const TRelease& aHost, const TRelease& aPackage, const std::string& aScript,
                    const std::vector<std::string>& aFlags = {},
                    const std::map<std::string, std::string>& aEnv = {}) {
    std::vector<std::string> args{"--release", aHost.Flag};
    args.insert(args.end(), aFlags.begin(), aFlags.end());
    args.push_back(aPackage.Probe);
    return Run(args, aScript, aEnv);
  }

  // The part of the transcript up to a successful initialization. The first line follows the host
  // and the second the package, which differ in the tests across releases; aExtra goes at the end
  // of the first line, as with ", no ProjectMenu".
  static std::string Header(const TRelease& aHost, const TRelease& aPackage, const std::string& aExtra = "") {
    return std::string("IDE ") + aHost.Flag + " (" + aHost.Library + ")" + aExtra + "\npackage " +
           fs::path(aPackage.Probe).filename().string() + ": requires " + aPackage.Library +
           ", flags: " + aPackage.Flags + "\ninitialization done\n";
  }

  fs::path mDir;
};

// The host's main menu as "menu" lists it, with or without its "ProjectMenu" item and the probe's
// menu after it.
std::string MainMenuListing(bool aProjectMenu, bool aProbe) {
  std::string text = R"("File" name=FileMenu enabled
"Edit" name=EditMenu enabled
"Search" name=SearchMenu enabled
"View" name=ViewMenu enabled
)";
  if (aProjectMenu) {
    text += "\"Project\" name=ProjectMenu enabled\n";
  }
  // These lines carry no name= part, unlike the host's own menus, and two blanks of indent mark
  // the items inside "Probe".
  if (aProbe) {
    text += R"("Probe" enabled
  "Show Project" enabled
  "Toggle" enabled
  "-" enabled
  "Fail" enabled
)";
  }
  return text + R"("Run" name=RunMenu enabled
"Tools" name=ToolsMenu enabled
"Help" name=HelpMenu enabled
)";
}
const std::string MenuWithProbe = MainMenuListing(true, true);

// The end of a run whose package cleans up after itself: the notifier goes before "finalization
// done". When the host has to release it, the box comes after that line, as the test of what is
// left behind shows.
const char* const Unloaded = R"(message box:
| probe notifier freed
finalization done
unloaded
)";

TEST_F(HostRunner, APackageLoadsAndWorksInTheHostOfItsOwnRelease) {
  // "Show Project" is tried before and after a project is open. The first "menu" still lists it as
  // enabled; it turns disabled when "Probe" is opened, so the state is worked out on opening and
  // not in advance.
  const std::string script = R"(menu
open-menu Probe
click Probe/Show Project
open project Demo.dproj
open-menu Probe
click Probe/Show Project
click Probe/Toggle
open-menu Probe
compile Demo.dproj
messages
unload
)";
  for (const TRelease* release : AllReleases) {
    SCOPED_TRACE(release->Flag);
    const THostRun run = RunProbe(*release, *release, script);
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, "");
    // Each command is echoed after "> " and followed by its output. The pair "cancel false ->
    // false" gives the flag as passed to BeforeCompile and as it came back.
    EXPECT_EQ(run.Out,
              Header(*release, *release) + "Register done\n> menu\n" + MenuWithProbe + R"(> open-menu Probe
"Probe" enabled
  "Show Project" disabled
  "Toggle" enabled
  "-" enabled
  "Fail" enabled
> click Probe/Show Project
opening "Probe"
"Show Project" is disabled; not clicked
> open project Demo.dproj
> open-menu Probe
"Probe" enabled
  "Show Project" enabled
  "Toggle" enabled
  "-" enabled
  "Fail" enabled
> click Probe/Show Project
opening "Probe"
message box:
| current project: Demo.dproj
> click Probe/Toggle
opening "Probe"
> open-menu Probe
"Probe" enabled
  "Show Project" enabled
  "Toggle" enabled checked
  "-" enabled
  "Fail" enabled
> compile Demo.dproj
notifier 0: BeforeCompile cancel false -> false
compiled Demo.dproj
notifier 0: AfterCompile succeeded true
> messages
message view: 2 lines
  BeforeCompile Demo.dproj cancel arrived false
  AfterCompile succeeded
> unload
)" + Unloaded);
  }
}

TEST_F(HostRunner, APackageInTheHostOfAnotherReleaseFailsWithTheInterfaceCastError) {
  for (const TRelease* host : AllReleases) {
    for (const TRelease* package : AllReleases) {
      // Nine pairs less the three matching ones leave six to run.
      if (host == package) {
        continue;
      }
      SCOPED_TRACE(std::string(package->Library) + " in the host of " + host->Flag);
      // The package loads and initializes even in a foreign host and fails in Register. The "menu"
      // command never shows up in the expected text, since the run ends before the script is read
      // out.
      const THostRun run = RunProbe(*host, *package, "menu\n");
      EXPECT_EQ(run.Exit, 1);
      // Register builds the menu where the main-menu service agrees (10.1 and XE), then stops at
      // IOTAServices; the finalization stops there too, and the host frees the menu left behind.
      const std::string menuLeft = std::string(
          package == &R2009 || host == &R2009 ? ""
                                              : "unload: freed menu item \"Probe\" left by the package\n");
      EXPECT_EQ(run.Out, Header(*host, *package) +
                             "Register failed: rtl::EIntfCastError: Interface not supported\n" +
                             "finalization failed: rtl::EIntfCastError: Interface not supported\n" +
                             menuLeft + "unloaded\n");
    }
  }
}

TEST_F(HostRunner, AFailingInitializationIsReportedAndEndsTheHost) {
  // Header cannot be used here because it ends with "initialization done", a line these runs never
  // reach.
  const std::string loaded = std::string("IDE 10.1 (designide240)\npackage ") +
                             fs::path(R101.Probe).filename().string() +
                             ": requires designide240, flags: design-time only, never-build\n";
  const THostRun run = RunProbe(R101, R101, "menu\n", {}, {{"DUVOLEN_PROBE_FAIL_INIT", "1"}});
  EXPECT_EQ(run.Exit, 1);
  // No finalization line and no "unloaded" follow a failed initialization.
  EXPECT_EQ(run.Out, loaded + "initialization failed: rtl::Exception: probe initialization failed\n");

  // A notifier registered before the failure is released while the package's code is still there.
  const THostRun late = RunProbe(R101, R101, "menu\n", {}, {{"DUVOLEN_PROBE_FAIL_INIT", "late"}});
  EXPECT_EQ(late.Exit, 1);
  // The box comes from the notifier's own end, in package code, so it has to appear while that
  // code is still loaded; the host then names the notifier it released.
  EXPECT_EQ(late.Out, loaded + R"(initialization failed: rtl::Exception: probe initialization failed
message box:
| probe notifier freed
unload: released notifier 0 left by the package
)");
}

TEST_F(HostRunner, WithoutProjectMenuThePackageAddsNoMenu) {
  const THostRun run = RunProbe(RXE, RXE, "menu\n", {"--no-project-menu"});
  EXPECT_EQ(run.Exit, 0);
  // Without the menu the rest of the package still works: Unloaded expects the notifier to be
  // registered and freed as usual. The script has no "unload", so the host unloads by itself after
  // "end of commands".
  EXPECT_EQ(run.Out, Header(RXE, RXE, ", no ProjectMenu") + "Register done\n> menu\n" +
                         MainMenuListing(false, false) + "end of commands\n" + Unloaded);
}

TEST_F(HostRunner, RegisterCanBeLeftOutAndCalledOnRequestAgainAndAgain) {
  // The listing is taken before and after two calls of Register, to show that the second adds
  // neither another notifier nor another menu.
  const THostRun run =
      RunProbe(R101, R101, "notifiers\nregister\nregister\nnotifiers\nmenu\n", {"--no-register"});
  EXPECT_EQ(run.Exit, 0);
  // "notifiers: 0" lists the index of the single notifier and is not a count; an empty list reads
  // "notifiers: none".
  EXPECT_EQ(run.Out, Header(R101, R101) +
                         "> notifiers\nnotifiers: none\n> register\nRegister done\n"
                         "> register\nRegister done\n> notifiers\nnotifiers: 0\n> menu\n" +
                         MenuWithProbe + "end of commands\n" + Unloaded);
}

TEST_F(HostRunner, LoadAndUnloadWithoutRegister) {
  // Unloaded does not fit here: Register never ran, so there is no notifier whose end would show a
  // box.
  const THostRun run = RunProbe(R2009, R2009, "unload\nnotifiers\nregister\n", {"--no-register"});
  // The 2 comes from the "register" after the unload, an error in a command; the unload itself
  // succeeds.
  EXPECT_EQ(run.Exit, 2);
  EXPECT_EQ(run.Out, Header(R2009, R2009) +
                         "> unload\nfinalization done\nunloaded\n> notifiers\nnotifiers: none\n"
                         "> register\nerror: register: the package is not loaded\n");
}

// The group's active project, in the layout of each release (2009 puts ActiveProject first).
TEST_F(HostRunner, ProjectGroupsAnswerWithTheirActiveProjectInEveryRelease) {
  // With no group open, the project opened first is the current one. An open group takes over: its
  // active project counts, and if it has none the answer is "none", although First and Second are
  // still open.
  const std::string script = R"(open project First.dproj
open project Second.dproj
click Probe/Show Project
open group All.groupproj active Second.dproj
click Probe/Show Project
compile
close All.groupproj
open group Broken.groupproj active-raises
click Probe/Show Project
modules
close Broken.groupproj
open group Empty.groupproj active Third.dproj
close Third.dproj
click Probe/Show Project
modules
)";
  for (const TRelease* release : AllReleases) {
    SCOPED_TRACE(release->Flag);
    const THostRun run = RunProbe(*release, *release, script);
    EXPECT_EQ(run.Exit, 0);
    // "compile" without a name takes the group's active project, hence Second. Broken's error is
    // caught by the probe and shown as text in a box, so the run still exits with 0. Closing Third
    // leaves Empty without an active project, and Empty has the index 2 that Broken gave up.
    EXPECT_EQ(run.Out, Header(*release, *release) + R"(Register done
> open project First.dproj
> open project Second.dproj
> click Probe/Show Project
opening "Probe"
message box:
| current project: First.dproj
> open group All.groupproj active Second.dproj
> click Probe/Show Project
opening "Probe"
message box:
| current project: Second.dproj (of 1)
> compile
notifier 0: BeforeCompile cancel false -> false
compiled Second.dproj
notifier 0: AfterCompile succeeded true
> close All.groupproj
> open group Broken.groupproj active-raises
> click Probe/Show Project
opening "Probe"
message box:
| current project: ActiveProject raised: The project group's active project cannot be obtained
> modules
0: project First.dproj
1: project Second.dproj
2: group Broken.groupproj, active project raises
> close Broken.groupproj
> open group Empty.groupproj active Third.dproj
> close Third.dproj
> click Probe/Show Project
opening "Probe"
message box:
| current project: none
> modules
0: project First.dproj
1: project Second.dproj
2: group Empty.groupproj, no active project
end of commands
)" + Unloaded);
  }
}

TEST_F(HostRunner, CompileRunsTheNotifiersAroundTheCompileOrItsCancellation) {
  // Three ways through BeforeCompile: a flag that arrives as true and is cleared, one that the
  // probe sets, and a handler that raises.
  const std::string script = R"(open project Plain.dproj
open project cancel-me.dproj
open project raise-me.dproj
compile --preset-cancel Plain.dproj
compile cancel-me.dproj
compile raise-me.dproj
messages
)";
  const THostRun run = RunProbe(R101, R101, script);
  EXPECT_EQ(run.Exit, 0);
  // The preset flag goes from true to false, so Plain is compiled. The other two end as true and
  // are cancelled, the last after its exception was reported. AfterCompile runs in all three
  // cases, with false for a cancelled compile, which gives two lines per compile and six in the
  // message view.
  EXPECT_EQ(run.Out, Header(R101, R101) + R"(Register done
> open project Plain.dproj
> open project cancel-me.dproj
> open project raise-me.dproj
> compile --preset-cancel Plain.dproj
notifier 0: BeforeCompile cancel true -> false
compiled Plain.dproj
notifier 0: AfterCompile succeeded true
> compile cancel-me.dproj
notifier 0: BeforeCompile cancel false -> true
compile of cancel-me.dproj cancelled
notifier 0: AfterCompile succeeded false
> compile raise-me.dproj
exception in BeforeCompile of notifier 0: rtl::Exception: probe BeforeCompile raised
notifier 0: BeforeCompile cancel false -> true
compile of raise-me.dproj cancelled
notifier 0: AfterCompile succeeded false
> messages
message view: 6 lines
  BeforeCompile Plain.dproj cancel arrived true
  AfterCompile succeeded
  BeforeCompile cancel-me.dproj cancel arrived false
  AfterCompile failed
  BeforeCompile raise-me.dproj cancel arrived false
  AfterCompile failed
end of commands
)" + Unloaded);
}

TEST_F(HostRunner, HandlerErrorsAreReportedAndBadCommandsGoOnButFailTheRun) {
  // Mixes commands that are wrong in themselves with a handler that raises and a notifier that
  // refuses. The comment and the blank line are skipped without an echo, and the "menu" after
  // "quit" must not run.
  const std::string script = R"(# a comment, skipped

click Probe/Fail
frobnicate
click Probe/Nothing
compile Missing.dproj
compile
open project "unterminated
open project refuse-me.dproj
open project "With Blank.dproj"
open project "With Blank.dproj"
modules
close Missing.dproj
boxes
echo still here
quit
menu
)";
  const THostRun run = RunProbe(RXE, RXE, script);
  // The lines starting with "error:" make this 2. An exception in a handler does not: the compile
  // test above reports one and still exits with 0.
  EXPECT_EQ(run.Exit, 2);
  // The zero message boxes show that the failed click was reported in the transcript and not as a
  // box. The second "With Blank.dproj" is refused by its name, and "modules" confirms a single
  // entry.
  EXPECT_EQ(run.Out, Header(RXE, RXE) + R"(Register done
> click Probe/Fail
opening "Probe"
exception in click handler of "Probe/Fail": rtl::Exception: probe click failed
> frobnicate
error: unknown command: frobnicate
> click Probe/Nothing
error: no menu item Probe/Nothing
> compile Missing.dproj
error: compile: not an open project: Missing.dproj
> compile
error: compile: no project to compile
> open project "unterminated
error: unterminated quote
> open project refuse-me.dproj
notifier 0 cancelled FileOpening
> open project "With Blank.dproj"
> open project "With Blank.dproj"
error: already open: With Blank.dproj
> modules
0: project With Blank.dproj
> close Missing.dproj
error: not open: Missing.dproj
> boxes
message boxes: 0
> echo still here
still here
> quit
end of commands
)" + Unloaded);
}

// A click goes through the menus above its item as a menu bar does: a menu whose handler raises
// still opens, with its items as they were; a disabled one cannot be opened.
TEST_F(HostRunner, AClickOpensTheMenusAboveItsItemFirst) {
  struct TCase {
    const char* ProbeMenu; // DUVOLEN_PROBE_MENU
    const char* Out;       // after "Register done"
  };
  // In the first case opening "Probe" raises, yet the click goes on to "Show Project" and its box
  // appears. In the second the click stops at the menu, and the item is never reached.
  const TCase cases[] = {
      {"raise", R"(> open project Demo.dproj
> click Probe/Show Project
opening "Probe"
exception in click handler of "Probe": rtl::Exception: probe menu failed to open
message box:
| current project: Demo.dproj
)"},
      {"disabled", R"(> open project Demo.dproj
> click Probe/Show Project
"Probe" is disabled; not opened
)"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.ProbeMenu);
    const THostRun run = RunProbe(R101, R101, "open project Demo.dproj\nclick Probe/Show Project\n", {},
                                  {{"DUVOLEN_PROBE_MENU", row.ProbeMenu}});
    // Neither a raising menu nor a disabled one counts as a wrong command, so both runs exit with
    // 0.
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Out, Header(R101, R101) + "Register done\n" + row.Out + "end of commands\n" + Unloaded);
  }
}

TEST_F(HostRunner, WhatAPackageLeavesBehindIsFreedBeforeItsCodeGoes) {
  const THostRun run = RunProbe(R101, R101, "unload\nmenu\nnotifiers\n", {}, {{"DUVOLEN_PROBE_LEAK", "1"}});
  EXPECT_EQ(run.Exit, 0);
  // Here finalization ends first and the host tidies up afterwards: notifier, then menu item, then
  // "unloaded". Both objects may need package code to be destroyed, so releasing them after the
  // library is gone would run code that is no longer mapped. The later "menu" and "notifiers" show
  // that no trace stays in the host.
  EXPECT_EQ(run.Out, Header(R101, R101) + R"(Register done
> unload
finalization done
message box:
| probe notifier freed
unload: released notifier 0 left by the package
unload: freed menu item "Probe" left by the package
unloaded
> menu
)" + MainMenuListing(true, false) +
                         R"(> notifiers
notifiers: none
)");
}

TEST_F(HostRunner, RemovingANotifierThatIsGoneIsShownAndChangesNothing) {
  // The empty script goes straight to the unloading, where the notifier is removed twice.
  const THostRun run = RunProbe(RXE, RXE, "", {}, {{"DUVOLEN_PROBE_REMOVE_TWICE", "1"}});
  EXPECT_EQ(run.Exit, 0);
  // The first removal frees the notifier, which shows its box; the second finds nothing under
  // index 0, is noted in a line, and finalization still completes.
  EXPECT_EQ(run.Out, Header(RXE, RXE) + R"(Register done
end of commands
message box:
| probe notifier freed
RemoveNotifier 0: no such notifier
finalization done
unloaded
)");
}

TEST_F(HostRunner, BadFlagsAndFilesAreRefusedWithAClearMessage) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int Exit;
    const char* Err; // the first line of standard error; nullptr: nothing
    const char* Out; // the start of standard output
  };
  // Wrong arguments exit with 2 and a message on standard error. A package that cannot be loaded
  // exits with 1, and its message goes to standard output after the IDE line. The last row passes
  // the host's own program as the package.
  const TCase cases[] = {
      {"no release", {R101.Probe}, 2, "duvolen-ide: --release is required", ""},
      {"unknown release",
       {"--release", "11", R101.Probe},
       2,
       "duvolen-ide: unknown release 11 (10.1, XE or 2009)",
       ""},
      {"release without value", {"--release"}, 2, "duvolen-ide: --release needs a value", ""},
      {"no package", {"--release", "XE"}, 2, "duvolen-ide: no package given", ""},
      {"two packages",
       {"--release", "XE", R101.Probe, R101.Probe},
       2,
       "duvolen-ide: more than one package given",
       ""},
      {"unknown option",
       {"--release", "XE", "--verbose", R101.Probe},
       2,
       "duvolen-ide: unknown option --verbose",
       ""},
      {"missing script",
       {"--release", "XE", "--script", "none.txt", R101.Probe},
       2,
       "duvolen-ide: cannot read the script none.txt",
       ""},
      {"missing package",
       {"--release", "XE", "nothing.so"},
       1,
       nullptr,
       "IDE XE (designide150)\nload failed: cannot load nothing.so: "},
      {"not a package",
       {"--release", "XE", DUVOLEN_IDE_HOST},
       1,
       nullptr,
       "IDE XE (designide150)\nload failed: "},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const THostRun run = Run(row.Args, "");
    EXPECT_EQ(run.Exit, row.Exit);
    if (row.Err != nullptr) {
      // Only the first line is compared, so further text may follow it. If there is no line break,
      // find gives npos and substr takes the whole text.
      EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), row.Err);
    } else {
      EXPECT_EQ(run.Err, "");
    }
    // Compares as many characters as the row gives, because the reason after "load failed" comes
    // from the system and can vary. An empty Out therefore says nothing about standard output.
    EXPECT_EQ(run.Out.substr(0, std::string(row.Out).size()), row.Out);
  }
}

TEST_F(HostRunner, TheScriptCanComeFromAFile) {
  {
    std::ofstream script(mDir / "session.txt");
    // The line ends in CR LF, but the expected echo has no CR, so the host has to drop it when
    // reading a script.
    script << "echo from the file\r\n";
  }
  // Standard input holds a different command, whose absence from the transcript shows that the
  // file replaces it.
  const THostRun run = RunProbe(R101, R101, "echo from stdin\n", {"--script", "session.txt"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, Header(R101, R101) +
                         "Register done\n> echo from the file\nfrom the file\nend of commands\n" + Unloaded);
}

TEST_F(HostRunner, HelpDocumentsEveryFlagAndCommand) {
  const THostRun run = Run({"--help"}, "");
  EXPECT_EQ(run.Exit, 0);
  // Looks for each fragment anywhere in the help, so its order and layout may change freely; a new
  // flag or command needs a new entry here.
  for (const char* word : {"--release 10.1|XE|2009",
                           "--script",
                           "--no-project-menu",
                           "--no-register",
                           "--help",
                           "open project",
                           "open group",
                           "active-raises",
                           "close",
                           "modules",
                           "menu",
                           "open-menu",
                           "click",
                           "compile [--preset-cancel]",
                           "messages",
                           "boxes",
                           "notifiers",
                           "register",
                           "unload",
                           "echo",
                           "quit",
                           "design-time only",
                           "never-build",
                           "message box:"}) {
    EXPECT_NE(run.Out.find(word), std::string::npos) << word;
  }
}

TEST(HostHelpers, MessageBoxLinesKeepEveryByteVisible) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Lines;
  };
  // CR LF splits the text, while a CR or LF on its own stays in its line as a visible \r or \n.
  // Splitting keeps empty parts: "one\r\n" gives "one" and "", and empty text gives one empty
  // line, not none. In "\n\r\n" the first LF stands alone and is shown, then the pair splits.
  const TCase cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\r\n", {"one", ""}},
      {"Duvolen\r\n\r\nDCL: 2.0.29\r\n", {"Duvolen", "", "DCL: 2.0.29", ""}},
      {"lone\nfeed", {"lone\\nfeed"}},
      {"lone\rreturn", {"lone\\rreturn"}},
      {"\n\r\n", {"\\n", ""}},
  };
  for (const TCase& row : cases) {
    EXPECT_EQ(DuvolenIde::MessageBoxLines(row.Text), row.Lines) << row.Text;
  }
}

TEST(HostHelpers, MessageViewLinesShowTheirLineBreaks) {
  // Unlike MessageBoxLines, this keeps the text in one piece and makes every CR and LF visible,
  // including those of a pair.
  EXPECT_EQ(DuvolenIde::VisibleLineBreaks("a\r\nb\nc\rd"), "a\\r\\nb\\nc\\rd");
  EXPECT_EQ(DuvolenIde::VisibleLineBreaks("plain"), "plain");
}

TEST(HostHelpers, SplitWordsHonoursQuotesAndComments) {
  struct TCase {
    const char* Line;
    std::vector<std::string> Words;
  };
  // Quotes group characters but do not end a word, so x"y z"w is the single word "xy zw", and ""
  // is a word that is empty. Inside quotes a backslash lets a quote or another backslash through.
  // A # after a blank drops the rest of the line.
  const TCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"# all comment", {}},
      {"open project a.dproj", {"open", "project", "a.dproj"}},
      {"  open\tproject  ", {"open", "project"}},
      {"open project \"a b.dproj\"", {"open", "project", "a b.dproj"}},
      {"say \"q\\\"uote\" \"back\\\\slash\"", {"say", "q\"uote", "back\\slash"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"open a # trailing", {"open", "a"}},
  };
  for (const TCase& row : cases) {
    EXPECT_EQ(DuvolenIde::SplitWords(row.Line), row.Words) << row.Line;
  }
  // An open quote raises instead of giving a partial list; a session reports it as "error:
  // unterminated quote" and goes on.
  EXPECT_THROW(DuvolenIde::SplitWords("open \"half"), std::invalid_argument);
}

TEST(HostHelpers, ReleaseNamesRoundTrip) {
  for (const char* name : {"10.1", "XE", "2009"}) {
    const auto release = DuvolenIde::ParseReleaseName(name);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(release.has_value()) << name;
    EXPECT_EQ(DuvolenIde::ReleaseName(*release), name);
  }
  // Names must match in case as well: "XE" is known, "xe" is not.
  EXPECT_FALSE(DuvolenIde::ParseReleaseName("xe").has_value());
  // The library name is "designide" with the number appended, the same form as in the release
  // table above.
  EXPECT_EQ(DuvolenIde::ReleaseLibraryName(120), "designide120");
}

} // namespace
