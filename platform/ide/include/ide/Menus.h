// The IDE's component classes for menus: components with owners, menu items and the main menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <rtl/Exception.h>

#include <ide/Interfaces.h>

namespace Vcl {

// Root of the component classes; handlers receive their sender as a TObject.
class DUVOLEN_IDE_API TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();
};

// A click handler: a method bound to its object ("no handler" is an empty function).
using TNotifyEvent = std::function<void(TObject* aSender)>;

// Raised for a menu operation that cannot be done (index out of range, an item inserted twice, an
// item that is not in the menu).
class DUVOLEN_IDE_API EMenuError : public rtl::Exception {
public:
  using rtl::Exception::Exception;
};

// A component belongs to its owner, which frees it when the owner itself is freed. Freeing a
// component earlier takes it out of its owner's list.
class DUVOLEN_IDE_API TComponent : public TObject {
public:
  explicit TComponent(TComponent* aOwner);
  ~TComponent() override;

  TComponent* OwnerRead() const noexcept { return mOwner; }
  const std::string& NameRead() const noexcept { return mName; }
  void NameWrite(const std::string& aName) { mName = aName; }
  std::int32_t ComponentCountRead() const noexcept { return static_cast<std::int32_t>(mComponents.size()); }
  // aIndex from 0 to ComponentCountRead() - 1; raises EMenuError otherwise.
  TComponent* ComponentsRead(std::int32_t aIndex) const;

private:
  TComponent* mOwner;
  std::string mName;
  std::vector<TComponent*> mComponents;
};

// One menu item: caption ("-" makes a separator line), click handler, enabled and checked state,
// and its sub-items in order. An item lies in at most one parent. Freeing an item takes it out of
// its parent and frees its sub-items.
class DUVOLEN_IDE_API TMenuItem : public TComponent {
public:
  static constexpr const char* LineCaption = "-";

  explicit TMenuItem(TComponent* aOwner);
  ~TMenuItem() override;

  const std::string& CaptionRead() const noexcept { return mCaption; }
  void CaptionWrite(const std::string& aCaption) { mCaption = aCaption; }
  bool IsLine() const noexcept { return mCaption == LineCaption; }
  const TNotifyEvent& OnClickRead() const noexcept { return mOnClick; }
  void OnClickWrite(TNotifyEvent aHandler) { mOnClick = std::move(aHandler); }
  bool EnabledRead() const noexcept { return mEnabled; }
  void EnabledWrite(bool aEnabled) noexcept { mEnabled = aEnabled; }
  bool CheckedRead() const noexcept { return mChecked; }
  void CheckedWrite(bool aChecked) noexcept { mChecked = aChecked; }

  // The item that holds this one in its list, or nullptr.
  TMenuItem* ParentRead() const noexcept { return mParent; }
  std::int32_t CountRead() const noexcept { return static_cast<std::int32_t>(mItems.size()); }
  // aIndex from 0 to CountRead() - 1; raises EMenuError otherwise.
  TMenuItem* ItemsRead(std::int32_t aIndex) const;
  // The position of aItem among the sub-items, or -1.
  std::int32_t IndexOf(const TMenuItem* aItem) const noexcept;

  // Puts aItem at aIndex (0 to CountRead()); raises EMenuError for another index, for nullptr and
  // for an item that already lies in a menu.
  void Insert(std::int32_t aIndex, TMenuItem* aItem);
  // Puts aItem at the end; the errors of Insert.
  void Add(TMenuItem* aItem);
  // Takes aItem out of the sub-items without freeing it; raises EMenuError when it is not one.
  void Remove(TMenuItem* aItem);

  // Calls the click handler with this item as the sender, when there is one.
  void Click();

private:
  std::string mCaption;
  TNotifyEvent mOnClick;
  bool mEnabled = true;
  bool mChecked = false;
  TMenuItem* mParent = nullptr;
  std::vector<TMenuItem*> mItems;
};

// The main menu: its Items are the top-level menu items.
class DUVOLEN_IDE_API TMainMenu : public TComponent {
public:
  explicit TMainMenu(TComponent* aOwner);
  ~TMainMenu() override;

  // The invisible root item whose sub-items are the top-level items.
  TMenuItem* ItemsRead() const noexcept { return mItems; }

private:
  TMenuItem* mItems;
};

} // namespace Vcl
