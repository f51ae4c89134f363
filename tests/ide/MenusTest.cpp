// Menu items and their owners: order of items, errors that leave the menu as it was, and who frees
// what (the sanitizer build turns a double free or a leak into a failure).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ide/Menus.h>

namespace {

using Vcl::EMenuError;
using Vcl::TComponent;
using Vcl::TMainMenu;
using Vcl::TMenuItem;

// Tells which items are alive.
std::vector<std::string>* gFreed = nullptr;

// Adds its caption to gFreed when destroyed, which lets a test count the items freed, whoever
// freed them.
class TTracedItem final : public TMenuItem {
public:
  TTracedItem(TComponent* aOwner, const std::string& aCaption) : TMenuItem(aOwner) { CaptionWrite(aCaption); }
  ~TTracedItem() override {
    // The body of this destructor runs before that of TMenuItem, so the caption can still be read
    // here. Outside a running test gFreed is null and nothing is recorded.
    if (gFreed != nullptr) {
      gFreed->push_back(CaptionRead());
    }
  }
};

// Joins the captions of the direct sub-items with commas, in menu order; an empty menu gives an
// empty string. Deeper levels are not visited.
std::string Captions(const TMenuItem& aMenu) {
  std::string text;
  for (std::int32_t i = 0; i < aMenu.CountRead(); ++i) {
    text += (i == 0 ? "" : ",") + aMenu.ItemsRead(i)->CaptionRead();
  }
  return text;
}

class MenuTest : public ::testing::Test {
protected:
  void SetUp() override { gFreed = &mFreed; }
  // Reset before the fixture and its mFreed go away, so that no later destructor writes into a
  // dead vector.
  void TearDown() override { gFreed = nullptr; }

  // The new item has an owner but lies in no menu until Add or Insert is called. The owner frees
  // it, so tests drop the pointer without deleting it.
  TMenuItem* Item(TComponent* aOwner, const std::string& aCaption) {
    return new TTracedItem(aOwner, aCaption);
  }

  std::vector<std::string> mFreed;
};

TEST_F(MenuTest, InsertPutsTheItemAtItsIndexAndAddAtTheEnd) {
  struct TCase {
    std::int32_t Index;
    const char* Expected;
  };
  // Index 3 equals the number of items already there and is still valid: it appends, giving
  // A,B,C,X.
  const TCase cases[] = {{0, "X,A,B,C"}, {1, "A,X,B,C"}, {3, "A,B,C,X"}};
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Index);
    // A menu per row, freed at the end of the round, so each row starts from A,B,C.
    TMainMenu menu(nullptr);
    for (const char* caption : {"A", "B", "C"}) {
      menu.ItemsRead()->Add(Item(&menu, caption));
    }
    TMenuItem* x = Item(&menu, "X");
    menu.ItemsRead()->Insert(row.Index, x);
    EXPECT_EQ(Captions(*menu.ItemsRead()), row.Expected);
    EXPECT_EQ(menu.ItemsRead()->IndexOf(x), row.Index);
    EXPECT_EQ(x->ParentRead(), menu.ItemsRead());
  }
}

TEST_F(MenuTest, BadInsertsRaiseAndLeaveTheMenuAsItWas) {
  TMainMenu menu(nullptr);
  TMenuItem* root = menu.ItemsRead();
  TMenuItem* a = Item(&menu, "A");
  root->Add(a);
  TMenuItem* child = Item(&menu, "child");
  a->Add(child);
  TMenuItem* loose = Item(&menu, "loose");
  struct TCase {
    const char* Name;
    TMenuItem* Into;
    std::int32_t Index;
    TMenuItem* Item;
    const char* Message;
  };
  // The root holds one item, so 1 would still be a valid insert position and 2 is the first beyond
  // it. The index rows use the parentless item, leaving the index as the only thing wrong. Putting
  // "A" into itself or its child is reported as a second insertion because "A" already has a
  // parent.
  const TCase cases[] = {
      {"below zero", root, -1, loose, "Menu index out of range"},
      {"past the end", root, 2, loose, "Menu index out of range"},
      {"nil", root, 0, nullptr, "Menu item is nil"},
      {"already in a menu", root, 0, child, "Menu inserted twice"},
      {"into itself", a, 0, a, "Menu inserted twice"},
      {"into its own child", child, 0, a, "Menu inserted twice"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    try {
      row.Into->Insert(row.Index, row.Item);
      // ADD_FAILURE records the failure and carries on, so the checks of the menu's state below
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const EMenuError& error) {
      EXPECT_STREQ(error.what(), row.Message);
    }
    // Checked after each row, so damage is reported under the row that caused it, and the next row
    // can rely on the same starting state.
    EXPECT_EQ(Captions(*root), "A");
    EXPECT_EQ(Captions(*a), "child");
    EXPECT_EQ(loose->ParentRead(), nullptr);
  }
  // An item that lies nowhere may not take in its own ancestor either.
  loose->Add(Item(&menu, "deep"));
  TMenuItem* deep = loose->ItemsRead(0);
  try {
    // Unlike "A" in the table, this item has no parent, so the check for a second insertion cannot
    // stop it. The refusal has to come from finding it among the ancestors of "deep".
    deep->Add(loose);
    ADD_FAILURE() << "an item went into its own child";
  } catch (const EMenuError& error) {
    EXPECT_STREQ(error.what(), "Menu inserted into itself");
  }
  // With one item, 1 is out of range for reading although it is a valid position for Insert.
  EXPECT_THROW(root->ItemsRead(1), EMenuError);
  EXPECT_THROW(root->ItemsRead(-1), EMenuError);
}

TEST_F(MenuTest, RemoveTakesTheItemOutWithoutFreeingIt) {
  TMainMenu menu(nullptr);
  TMenuItem* a = Item(&menu, "A");
  TMenuItem* b = Item(&menu, "B");
  menu.ItemsRead()->Add(a);
  menu.ItemsRead()->Add(b);
  menu.ItemsRead()->Remove(a);
  EXPECT_EQ(Captions(*menu.ItemsRead()), "B");
  EXPECT_EQ(a->ParentRead(), nullptr);
  EXPECT_TRUE(mFreed.empty());
  // Removing an item that is no longer in the menu is an error, not a silent no-op; so is removing
  // nil.
  EXPECT_THROW(menu.ItemsRead()->Remove(a), EMenuError);
  EXPECT_THROW(b->Remove(nullptr), EMenuError);
  // Removed, it can go in again.
  menu.ItemsRead()->Insert(0, a);
  EXPECT_EQ(Captions(*menu.ItemsRead()), "A,B");
}

TEST_F(MenuTest, FreeingAnItemFreesItsSubItemsAndLeavesItsParentAndOwner) {
  TMainMenu menu(nullptr);
  TMenuItem* top = Item(&menu, "top");
  menu.ItemsRead()->Add(Item(&menu, "before"));
  menu.ItemsRead()->Add(top);
  // Sub-items owned by the item itself, and one owned by the main menu.
  top->Add(Item(top, "one"));
  top->Add(Item(top, "two"));
  top->Add(Item(&menu, "foreign-owned"));
  // Compared as a difference later on, so the test does not depend on what else the main menu may
  // own.
  const std::int32_t ownedByMenu = menu.ComponentCountRead();

  delete top;
  EXPECT_EQ(Captions(*menu.ItemsRead()), "before");
  // The four are "top", its own "one" and "two", and "foreign-owned", which goes because it lies
  // in "top" although the main menu owns it.
  EXPECT_EQ(mFreed.size(), 4u);
  // The main menu no longer lists the freed ones: "top" and "foreign-owned".
  EXPECT_EQ(menu.ComponentCountRead(), ownedByMenu - 2);
}

TEST_F(MenuTest, AnOwnerFreesWhatItOwnsWhetherOrNotItLiesInAMenu) {
  {
    // The inner scope ends the menu's life before the freed items are counted.
    TMainMenu menu(nullptr);
    TMenuItem* top = Item(&menu, "top");
    menu.ItemsRead()->Add(top);
    top->Add(Item(top, "sub"));
    Item(&menu, "never inserted");
    Item(top, "owned, not inserted");
    // Owner and parent differ here: "top" must free the item although it lies beside it in the
    // root, and the root must not free it again.
    TMenuItem* elsewhere = Item(top, "owned by top, in the root");
    menu.ItemsRead()->Add(elsewhere);
  }
  EXPECT_EQ(mFreed.size(), 5u);
}

TEST_F(MenuTest, ComponentsKnowTheirOwnerAndName) {
  TComponent owner(nullptr);
  TMenuItem* item = Item(&owner, "A");
  item->NameWrite("ItemA");
  EXPECT_EQ(item->OwnerRead(), &owner);
  EXPECT_EQ(owner.ComponentCountRead(), 1);
  EXPECT_EQ(owner.ComponentsRead(0), item);
  EXPECT_EQ(item->NameRead(), "ItemA");
  // One component is owned, so index 0 is the last valid one and 1 raises.
  EXPECT_THROW(owner.ComponentsRead(1), EMenuError);
}

TEST_F(MenuTest, ClickCallsTheHandlerWithTheItemAsSender) {
  TMainMenu menu(nullptr);
  TMenuItem* item = Item(&menu, "A");
  item->Click(); // no handler: nothing happens
  Vcl::TObject* sender = nullptr;
  int clicks = 0;
  item->OnClickWrite([&](Vcl::TObject* aSender) {
    sender = aSender;
    ++clicks;
  });
  item->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, item);
}

TEST_F(MenuTest, StateDefaultsAndSeparators) {
  TMainMenu menu(nullptr);
  TMenuItem* item = Item(&menu, "A");
  EXPECT_TRUE(item->EnabledRead());
  EXPECT_FALSE(item->CheckedRead());
  EXPECT_FALSE(item->IsLine());
  // Being a separator follows from the caption alone, so an existing item turns into a line when
  // its caption changes.
  item->CaptionWrite("-");
  EXPECT_TRUE(item->IsLine());
}

} // namespace
