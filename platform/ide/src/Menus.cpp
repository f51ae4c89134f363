// Components with owners, menu items and the main menu.
#include <ide/Menus.h>

#include <algorithm>

namespace Vcl {

namespace {

constexpr const char* IndexOutOfRangeMsg = "Menu index out of range";

template <class T> void RemoveFrom(std::vector<T*>& aList, const T* aItem) noexcept {
  const auto at = std::find(aList.begin(), aList.end(), aItem);
  if (at != aList.end()) {
    aList.erase(at);
  }
}

} // namespace

TObject::~TObject() = default;

TComponent::TComponent(TComponent* aOwner) : mOwner(aOwner) {
  if (mOwner != nullptr) {
    mOwner->mComponents.push_back(this);
  }
}

TComponent::~TComponent() {
  // Each owned component takes itself out of the list as it goes, newest first.
  while (!mComponents.empty()) {
    delete mComponents.back();
  }
  if (mOwner != nullptr) {
    RemoveFrom(mOwner->mComponents, this);
  }
}

TComponent* TComponent::ComponentsRead(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= ComponentCountRead()) {
    throw EMenuError("Component index out of range");
  }
  return mComponents[static_cast<std::size_t>(aIndex)];
}

TMenuItem::TMenuItem(TComponent* aOwner) : TComponent(aOwner) {}

TMenuItem::~TMenuItem() {
  if (mParent != nullptr) {
    RemoveFrom(mParent->mItems, this);
    mParent = nullptr;
  }
  // Sub-items go with their parent, whoever owns them; each leaves its owner's list as it goes.
  while (!mItems.empty()) {
    delete mItems.back();
  }
}

TMenuItem* TMenuItem::ItemsRead(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= CountRead()) {
    throw EMenuError(IndexOutOfRangeMsg);
  }
  return mItems[static_cast<std::size_t>(aIndex)];
}

std::int32_t TMenuItem::IndexOf(const TMenuItem* aItem) const noexcept {
  const auto at = std::find(mItems.begin(), mItems.end(), aItem);
  return at == mItems.end() ? -1 : static_cast<std::int32_t>(at - mItems.begin());
}

void TMenuItem::Insert(std::int32_t aIndex, TMenuItem* aItem) {
  if (aItem == nullptr) {
    throw EMenuError("Menu item is nil");
  }
  if (aItem->mParent != nullptr) {
    throw EMenuError("Menu inserted twice");
  }
  // An item may not hold itself or one of its ancestors.
  for (const TMenuItem* up = this; up != nullptr; up = up->mParent) {
    if (up == aItem) {
      throw EMenuError("Menu inserted into itself");
    }
  }
  if (aIndex < 0 || aIndex > CountRead()) {
    throw EMenuError(IndexOutOfRangeMsg);
  }
  mItems.insert(mItems.begin() + aIndex, aItem);
  aItem->mParent = this;
}

void TMenuItem::Add(TMenuItem* aItem) {
  Insert(CountRead(), aItem);
}

void TMenuItem::Remove(TMenuItem* aItem) {
  if (aItem == nullptr || aItem->mParent != this) {
    throw EMenuError("Menu item is not in this menu");
  }
  RemoveFrom(mItems, aItem);
  aItem->mParent = nullptr;
}

void TMenuItem::Click() {
  if (mOnClick) {
    mOnClick(this);
  }
}

TMainMenu::TMainMenu(TComponent* aOwner) : TComponent(aOwner), mItems(new TMenuItem(this)) {}

TMainMenu::~TMainMenu() {
  // The root frees the top-level items before the component list frees whatever else is owned.
  delete mItems;
}

} // namespace Vcl
