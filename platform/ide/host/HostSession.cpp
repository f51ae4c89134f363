// The host's run: package life and the command language.
#include "HostSession.h"

#include <filesystem>
#include <stdexcept>

namespace DuvolenIde {

using namespace ToolsAPI;

const char* HelpText() {
  return R"(Usage: duvolen-ide --release 10.1|XE|2009 [options] <package>

Loads a design-time package the way the IDE of that release does, then drives it with commands
read from standard input or a script file, printing a transcript on standard output.

Options:
  --release 10.1|XE|2009  the IDE release to stand in for (required); the host answers to that
                          release's interface identifiers, so a package built for another release
                          fails with the interface cast error
  --script <file>         read the commands from <file> instead of standard input
  --no-project-menu       start with a main menu that has no item named "ProjectMenu"
  --no-register           load and initialize the package without calling its Register
  --help                  show this text

Loading prints the package's required release library and its flags (design-time only,
never-build), then runs the units' initialization and Register. A failing initialization or
Register is reported and ends the host with exit code 1; a failing finalization also gives 1.

Commands (one a line; blank lines and lines starting with "#" are skipped; words are separated by
blanks, and double quotes group words, with \" and \\ inside them):
  open project <file>       open a project module
  open group <file> [active <project-file> | active-raises]
                            open a project group; its active project is <project-file> (opened as
                            a module when it is not open), none, or an error when asked for
  close <file>              close a project or project group
  modules                   list the open modules in order
  menu                      list the main menu: each item's caption, component name, enabled or
                            disabled, and checked, sub-items indented
  open-menu <path>          open a menu: run the item's click handler, then list it and its items
  click <path>              click an item (nothing happens when it is disabled)
                            <path>: captions from the top level down, separated by "/", as in
                            ".NET/Auto Generate" (the rest of the line, no quotes needed)
                            Both first open the item's parent menus from the top down, as a menu
                            bar does: each is shown as "opening <caption>" and its click handler
                            runs; a disabled parent stops there and nothing is clicked
  compile [--preset-cancel] [<file>]
                            compile an open project (default: the open group's active project, or
                            else the first open project): BeforeCompile on every notifier with the
                            cancel flag false (true with --preset-cancel), then the compile or its
                            cancellation, then AfterCompile with whether it succeeded
  messages                  show the message view, a line each (CR and LF inside a line show as
                            \r and \n)
  boxes                     list the message boxes shown so far
  notifiers                 list the indices of the registered notifiers
  register                  call the package's Register again
  unload                    finalize and unload the package
  echo <text>               print <text>
  quit                      stop reading commands

Every command is echoed as "> <command>". Message boxes are printed when shown, as "message box:"
followed by their lines, each after "| " (CR LF ends a line; a lone CR or LF shows as \r or \n), and
recorded for "boxes". An error raised by a click handler or a notifier is printed as
"exception in <where>: <class>: <message>" and the host goes on. A bad command prints
"error: <why>", the host goes on, and the exit code becomes 2. At the end of the commands a package
that is still loaded is unloaded.
)";
}

std::vector<std::string> SplitWords(const std::string& aLine) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < aLine.size()) {
    if (aLine[i] == ' ' || aLine[i] == '\t') {
      ++i;
      continue;
    }
    if (aLine[i] == '#') {
      break;
    }
    std::string word;
    while (i < aLine.size() && aLine[i] != ' ' && aLine[i] != '\t') {
      if (aLine[i] != '"') {
        word += aLine[i++];
        continue;
      }
      ++i;
      for (;;) {
        if (i >= aLine.size()) {
          throw std::invalid_argument("unterminated quote");
        }
        if (aLine[i] == '"') {
          ++i;
          break;
        }
        if (aLine[i] == '\\' && i + 1 < aLine.size() && (aLine[i + 1] == '"' || aLine[i + 1] == '\\')) {
          ++i;
        }
        word += aLine[i++];
      }
    }
    words.push_back(word);
  }
  return words;
}

THostSession::THostSession(const THostOptions& aOptions, TTranscript& aOut)
    : mOptions(aOptions), mOut(aOut), mIde(aOptions.Ide, aOut) {}

THostSession::~THostSession() = default;

void THostSession::Fail(int aCode) noexcept {
  if (mExitCode == ExitOk || aCode == ExitPackageFailed) {
    mExitCode = aCode;
  }
}

int THostSession::Run(std::istream& aScript) {
  mOut.Line("IDE " + ReleaseName(mIde.Release()) + " (" +
            ReleaseLibraryName(static_cast<std::int32_t>(mIde.Release())) + ")" +
            (mOptions.Ide.ProjectMenu ? "" : ", no ProjectMenu"));
  if (!Load()) {
    return ExitPackageFailed;
  }
  std::string line;
  while (!mQuit && std::getline(aScript, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    Execute(line);
  }
  if (mLoaded) {
    mOut.Line("end of commands");
    Unload();
  }
  mPackage.reset();
  return mExitCode;
}

bool THostSession::Load() {
  try {
    mPackage = std::make_unique<TPackage>(mOptions.PackagePath);
  } catch (const EPackageError& error) {
    mOut.Line(std::string("load failed: ") + error.what());
    return false;
  }
  const TDuvolenPackageInfo& info = mPackage->Info();
  mOut.Line("package " + std::filesystem::path(mOptions.PackagePath).filename().string() + ": requires " +
            ReleaseLibraryName(info.Release) + ", flags: " + mPackage->FlagsText());
  mPackage->Attach(&mIde);
  try {
    mPackage->Initialize();
  } catch (...) {
    mOut.Line("initialization failed: " + DescribeCurrentException());
    ReleaseLeftovers();
    mPackage->Attach(nullptr);
    mPackage.reset();
    return false;
  }
  mLoaded = true;
  mOut.Line("initialization done");
  if (mOptions.RegisterOnLoad && !CallRegister()) {
    Unload();
    mPackage.reset();
    return false;
  }
  return true;
}

bool THostSession::CallRegister() {
  try {
    mPackage->Register();
  } catch (...) {
    mOut.Line("Register failed: " + DescribeCurrentException());
    Fail(ExitPackageFailed);
    return false;
  }
  mOut.Line("Register done");
  return true;
}

void THostSession::Unload() {
  mLoaded = false;
  try {
    mPackage->Finalize();
    mOut.Line("finalization done");
  } catch (...) {
    mOut.Line("finalization failed: " + DescribeCurrentException());
    Fail(ExitPackageFailed);
  }
  ReleaseLeftovers();
  mPackage->Attach(nullptr);
  mOut.Line("unloaded");
}

void THostSession::ReleaseLeftovers() {
  // What the package left behind goes while its code is still attached.
  for (std::int32_t index : mIde.NotifierIndices()) {
    mIde.RemoveNotifier(index);
    mOut.Line("unload: released notifier " + std::to_string(index) + " left by the package");
  }
  for (const std::string& caption : mIde.RemoveForeignMenuItems()) {
    mOut.Line("unload: freed menu item \"" + caption + "\" left by the package");
  }
}

void THostSession::Execute(const std::string& aLine) {
  std::vector<std::string> words;
  try {
    words = SplitWords(aLine);
  } catch (const std::invalid_argument& error) {
    mOut.Line("> " + aLine);
    mOut.Line(std::string("error: ") + error.what());
    Fail(ExitBadUsage);
    return;
  }
  if (words.empty()) {
    return;
  }
  mOut.Line("> " + aLine);
  try {
    Dispatch(words, aLine);
  } catch (const std::invalid_argument& error) {
    mOut.Line(std::string("error: ") + error.what());
    Fail(ExitBadUsage);
  }
}

void THostSession::RequireLoaded(const std::string& aCommand) const {
  if (!mLoaded) {
    throw std::invalid_argument(aCommand + ": the package is not loaded");
  }
}

namespace {

// The text after the command word: a menu path or an echo text, taken as it stands.
std::string RestOfLine(const std::string& aLine, const std::string& aCommand) {
  std::size_t at = aLine.find(aCommand);
  at += aCommand.size();
  while (at < aLine.size() && (aLine[at] == ' ' || aLine[at] == '\t')) {
    ++at;
  }
  std::string rest = aLine.substr(at);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) {
    rest.pop_back();
  }
  return rest;
}

void ExpectWords(const std::vector<std::string>& aWords, std::size_t aMin, std::size_t aMax,
                 const char* aUsage) {
  if (aWords.size() < aMin || aWords.size() > aMax) {
    throw std::invalid_argument(std::string("usage: ") + aUsage);
  }
}

} // namespace

void THostSession::Dispatch(const std::vector<std::string>& aWords, const std::string& aLine) {
  const std::string& command = aWords[0];
  if (command == "open") {
    if (aWords.size() == 3 && aWords[1] == "project") {
      mIde.OpenProject(aWords[2]);
      return;
    }
    if (aWords.size() >= 3 && aWords[1] == "group") {
      if (aWords.size() == 3) {
        mIde.OpenGroup(aWords[2], TActiveProjectMode::None, {});
        return;
      }
      if (aWords.size() == 4 && aWords[3] == "active-raises") {
        mIde.OpenGroup(aWords[2], TActiveProjectMode::Raises, {});
        return;
      }
      if (aWords.size() == 5 && aWords[3] == "active") {
        mIde.OpenGroup(aWords[2], TActiveProjectMode::Project, aWords[4]);
        return;
      }
    }
    throw std::invalid_argument(
        "usage: open project <file> | open group <file> [active <project-file> | active-raises]");
  }
  if (command == "close") {
    ExpectWords(aWords, 2, 2, "close <file>");
    mIde.CloseModule(aWords[1]);
    return;
  }
  if (command == "modules") {
    ExpectWords(aWords, 1, 1, "modules");
    const std::vector<std::string> lines = mIde.DescribeModules();
    if (lines.empty()) {
      mOut.Line("no modules");
    }
    for (const std::string& line : lines) {
      mOut.Line(line);
    }
    return;
  }
  if (command == "menu") {
    ExpectWords(aWords, 1, 1, "menu");
    const Vcl::TMenuItem* root = mIde.MainMenu()->ItemsRead();
    for (std::int32_t i = 0; i < root->CountRead(); ++i) {
      PrintMenu(root->ItemsRead(i), 0);
    }
    return;
  }
  if (command == "open-menu" || command == "click") {
    const std::string path = RestOfLine(aLine, command);
    if (path.empty()) {
      throw std::invalid_argument("usage: " + command + " <path>");
    }
    Vcl::TMenuItem* item = FindMenuItem(path);
    if (!OpenParentMenus(path)) {
      return;
    }
    // The parents' handlers may have changed the menu: look the item up again.
    item = FindMenuItem(path);
    if (!item->EnabledRead()) {
      mOut.Line("\"" + item->CaptionRead() + "\" is disabled; not clicked");
      return;
    }
    const bool listAfter = command == "open-menu";
    try {
      item->Click();
    } catch (...) {
      mIde.ReportException("click handler of \"" + path + "\"");
      return;
    }
    if (listAfter) {
      // The handler may have changed the menu: look the item up again.
      PrintMenu(FindMenuItem(path), 0);
    }
    return;
  }
  if (command == "compile") {
    bool preset = false;
    std::vector<std::string> rest(aWords.begin() + 1, aWords.end());
    if (!rest.empty() && rest.front() == "--preset-cancel") {
      preset = true;
      rest.erase(rest.begin());
    }
    if (rest.size() > 1) {
      throw std::invalid_argument("usage: compile [--preset-cancel] [<file>]");
    }
    TInterfacePtr<IOTAProject> project;
    std::string shown;
    if (rest.empty()) {
      project = mIde.DefaultProject();
      if (!project) {
        throw std::invalid_argument("compile: no project to compile");
      }
      shown = mIde.ShownName(project);
    } else {
      shown = rest.front();
      TInterfacePtr<IOTAModule> module = mIde.FindModule(shown);
      void* face = QueryByIID(module.get(), IOTAProject::ForRelease(mIde.Release()));
      if (face == nullptr) {
        throw std::invalid_argument("compile: not an open project: " + shown);
      }
      project = TInterfacePtr<IOTAProject>::Adopt(static_cast<IOTAProject*>(face));
    }
    mIde.Compile(project, shown, preset);
    return;
  }
  if (command == "messages") {
    ExpectWords(aWords, 1, 1, "messages");
    const std::vector<std::string> messages = mIde.Messages();
    mOut.Line("message view: " + std::to_string(messages.size()) +
              (messages.size() == 1 ? " line" : " lines"));
    for (const std::string& message : messages) {
      mOut.Line("  " + VisibleLineBreaks(message));
    }
    return;
  }
  if (command == "boxes") {
    ExpectWords(aWords, 1, 1, "boxes");
    const std::vector<std::string> boxes = mIde.MessageBoxes();
    mOut.Line("message boxes: " + std::to_string(boxes.size()));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      mOut.Line("box " + std::to_string(i + 1) + ":");
      for (const std::string& line : MessageBoxLines(boxes[i])) {
        mOut.Line(line.empty() ? "|" : "| " + line);
      }
    }
    return;
  }
  if (command == "notifiers") {
    ExpectWords(aWords, 1, 1, "notifiers");
    const std::vector<std::int32_t> indices = mIde.NotifierIndices();
    std::string line = "notifiers:";
    if (indices.empty()) {
      line += " none";
    }
    for (std::int32_t index : indices) {
      line += ' ';
      line += std::to_string(index);
    }
    mOut.Line(line);
    return;
  }
  if (command == "register") {
    ExpectWords(aWords, 1, 1, "register");
    RequireLoaded("register");
    CallRegister();
    return;
  }
  if (command == "unload") {
    ExpectWords(aWords, 1, 1, "unload");
    RequireLoaded("unload");
    Unload();
    return;
  }
  if (command == "echo") {
    mOut.Line(RestOfLine(aLine, command));
    return;
  }
  if (command == "quit") {
    ExpectWords(aWords, 1, 1, "quit");
    mQuit = true;
    return;
  }
  throw std::invalid_argument("unknown command: " + command);
}

bool THostSession::OpenParentMenus(const std::string& aPath) {
  // A menu bar reaches an item only through its parent menus, top down, and each one runs its click
  // handler as it opens: that is where a menu brings its items' states up to date. A handler that
  // raises is reported and the menu opens all the same, with the states as they were.
  for (std::size_t end = aPath.find('/'); end != std::string::npos; end = aPath.find('/', end + 1)) {
    const std::string parentPath = aPath.substr(0, end);
    Vcl::TMenuItem* parent = FindMenuItem(parentPath);
    if (!parent->EnabledRead()) {
      mOut.Line("\"" + parent->CaptionRead() + "\" is disabled; not opened");
      return false;
    }
    mOut.Line("opening \"" + parent->CaptionRead() + "\"");
    try {
      parent->Click();
    } catch (...) {
      mIde.ReportException("click handler of \"" + parentPath + "\"");
    }
  }
  return true;
}

Vcl::TMenuItem* THostSession::FindMenuItem(const std::string& aPath) {
  Vcl::TMenuItem* item = mIde.MainMenu()->ItemsRead();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = aPath.find('/', start);
    const std::string caption =
        aPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
    Vcl::TMenuItem* next = nullptr;
    for (std::int32_t i = 0; i < item->CountRead() && next == nullptr; ++i) {
      if (item->ItemsRead(i)->CaptionRead() == caption) {
        next = item->ItemsRead(i);
      }
    }
    if (next == nullptr) {
      throw std::invalid_argument("no menu item " + aPath);
    }
    item = next;
    if (end == std::string::npos) {
      return item;
    }
    start = end + 1;
  }
}

void THostSession::PrintMenu(const Vcl::TMenuItem* aItem, int aDepth) {
  std::string line(static_cast<std::size_t>(aDepth) * 2, ' ');
  line += "\"" + aItem->CaptionRead() + "\"";
  if (!aItem->NameRead().empty()) {
    line += " name=" + aItem->NameRead();
  }
  line += aItem->EnabledRead() ? " enabled" : " disabled";
  if (aItem->CheckedRead()) {
    line += " checked";
  }
  mOut.Line(line);
  for (std::int32_t i = 0; i < aItem->CountRead(); ++i) {
    PrintMenu(aItem->ItemsRead(i), aDepth + 1);
  }
}

} // namespace DuvolenIde
