// The ".NET" menu after the IDE's Project menu, its handlers, and the package's registration.
#pragma once

#include <cstdint>
#include <string>

#include <ide/Menus.h>

namespace IDEIntegration {

// Owns nothing: the ".NET" item belongs to the IDE's main menu and its sub-items to the ".NET"
// item. mNetMenu being set means the menu is in place. Used on the IDE's main thread.
class TDVMenuMgr {
public:
  TDVMenuMgr() = default;
  TDVMenuMgr(const TDVMenuMgr&) = delete;
  TDVMenuMgr& operator=(const TDVMenuMgr&) = delete;

  // Removes and frees the menu (UnregisterIDEMenu), then the manager. The manager and the menu go
  // on every path; an error of the removal then reaches the caller.
  void Free();

  // Builds the menu and inserts it directly after the top-level item named "ProjectMenu"; does
  // nothing more when the menu is already in place or no such item exists.
  void RegisterIDEMenu();
  void UnregisterIDEMenu();

  // Click handler of the ".NET" item: sets the sub-items' state before they are shown.
  void MenuOpen(Vcl::TObject* aSender);
  void AllAsmsClick(Vcl::TObject* aSender);
  void GacAsmsClick(Vcl::TObject* aSender);
  void UserAsmsClick(Vcl::TObject* aSender);
  void UsedTypesClick(Vcl::TObject* aSender);
  void GenerateNowClick(Vcl::TObject* aSender);
  void AutoGenerateClick(Vcl::TObject* aSender);
  void AboutClick(Vcl::TObject* aSender);

  Vcl::TMenuItem* NetMenu() const noexcept { return mNetMenu; }

private:
  ~TDVMenuMgr() = default;
  friend void InitializeDVMenuMgrUnit();

  using THandler = void (TDVMenuMgr::*)(Vcl::TObject*);
  Vcl::TMenuItem* AddMenuItem(const std::string& aCaption, THandler aHandler);

  Vcl::TMenuItem* mNetMenu = nullptr;
  Vcl::TMenuItem* mAllAsmsMenu = nullptr;
  Vcl::TMenuItem* mGacAsmsMenu = nullptr;
  Vcl::TMenuItem* mUserAsmsMenu = nullptr;
  Vcl::TMenuItem* mUsedTypesMenu = nullptr;
  Vcl::TMenuItem* mGenerateNowMenu = nullptr;
  Vcl::TMenuItem* mAutoGenerateMenu = nullptr;
  Vcl::TMenuItem* mAboutMenu = nullptr;
};

// The one menu manager: nullptr before the unit's initialization and after its finalization.
extern TDVMenuMgr* gMenuMgr;
// The index AddNotifier returned for the compile hook; -1 while none is registered.
extern std::int32_t gIdeNotifierIndex;

// The package's registration procedure: the menu, and the compile hook once.
void Register();

// Unit initialization creates gMenuMgr; finalization removes the notifier and frees gMenuMgr.
void InitializeDVMenuMgrUnit();
void FinalizeDVMenuMgrUnit();

} // namespace IDEIntegration
