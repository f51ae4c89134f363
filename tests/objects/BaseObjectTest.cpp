// Proxy lifetime: what construction and freeing send, for proxies and boxes, on success and failure.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include "NET.mscorlib.h"
#include "ObjectTestSupport.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.Exception.h"

namespace objects_test {
namespace {

class TBaseObjectTest : public TBridgeTest {};

TEST_F(TBaseObjectTest, AConstructedProxyIsCreatedOnceAndReleasedWhenFreed) {
  TDVStreamWriter* params = NewCountedWriter();
  params->Write(std::int32_t{9});
  TSampleProxy* proxy = new TSampleProxy(params);
  EXPECT_TRUE(proxy->CtorDone());
  EXPECT_EQ(TCountedStream::Live, 0) << "the operation frees the writer";
  EXPECT_EQ(ToHex(ItemsOf("ObjectCreate")),
            ToHex(Address(proxy) + Str("Sample.Proxy") + Int32(7) + Hex("CD | 04 09 00 00 00 | 00")));

  const std::string reference = Ref(proxy);
  proxy->Free();
  EXPECT_EQ(Operations(), (std::vector<std::string>{"ObjectCreate", "ObjectDestroy"}));
  EXPECT_EQ(ToHex(ItemsOf("ObjectDestroy")), ToHex(reference));
}

TEST_F(TBaseObjectTest, AFailedCreationRaisesAndSendsNoRelease) {
  QueueError("ObjectCreate", "no constructor");
  TDVStreamWriter* params = NewCountedWriter();
  try {
    new TSampleProxy(params);
    ADD_FAILURE() << "no error";
  } catch (const EDVRightException& e) {
    EXPECT_EQ(e.NetClass(), "System.InvalidOperationException");
  }
  EXPECT_EQ(Operations(), std::vector<std::string>{"ObjectCreate"});
  // TearDown: the partly built proxy and the writer are gone.
}

// The .NET object was made and only closing the answer failed: the constructor still raises, and the
// object made for it is released again, so the .NET side keeps no address of a proxy that never was.
TEST_F(TBaseObjectTest, ACreationWhoseAnswerFailsToCloseIsReleasedAgain) {
  QueueBytes("ObjectCreate", Hex("00"));
  middle_double::SetResult(middle_double::TEntry::CloseTx, -5);
  TDVStreamWriter* params = NewCountedWriter();
  try {
    new TSampleProxy(params);
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown Error in Middle API call.") << "the closing error reaches the caller";
  }
  ASSERT_EQ(Operations(), (std::vector<std::string>{"ObjectCreate", "ObjectDestroy"}));
  EXPECT_EQ(ToHex(ItemsOf("ObjectDestroy")), ToHex(Hex("CA") + ItemsOf("ObjectCreate").substr(1, 8)))
      << "the address that was created for is released";
  middle_double::SetResult(middle_double::TEntry::CloseTx, 0);
  // TearDown: the partly built proxy and the writer are gone.
}

TEST_F(TBaseObjectTest, AFailingReleaseReachesTheCodeThatFreesAndTheInstanceStillGoes) {
  TSampleProxy* proxy = new TSampleProxy(ByRef);
  QueueError("ObjectDestroy", "gone already");
  EXPECT_THROW(proxy->Free(), EDVRightException);
  EXPECT_EQ(Operations(), std::vector<std::string>{"ObjectDestroy"});
  // TearDown: the native instance was released all the same.
}

TEST_F(TBaseObjectTest, AForeignFailureOfTheReleaseReachesTheCodeThatFrees) {
  TSampleProxy* proxy = new TSampleProxy(ByRef);
  middle_double::TAnswer answer;
  answer.Foreign = "managed crash";
  middle_double::QueueAnswer("ObjectDestroy", answer);
  EXPECT_THROW(proxy->Free(), rtl::EExternalException);
}

// Every way of making a proxy, and what freeing it sends: only boxes are never released.
TEST_F(TBaseObjectTest, OnlyBoxesAreFreedWithoutARelease) {
  struct TRow {
    const char* Name;
    TDVBaseObject* (*Make)();
    bool Released;
  };
  const TRow rows[] = {
      {"by reference", [] { return static_cast<TDVBaseObject*>(new TSampleProxy(ByRef)); }, true},
      {"root constructor", [] { return static_cast<TDVBaseObject*>(new TPlainProxy); }, true},
      {"root by reference", [] { return new TDVBaseObject(ByRef); }, true},
      {"System.Object by reference",
       [] { return static_cast<TDVBaseObject*>(new NET::mscorlib::TDVObject(ByRef)); }, true},
      {"box", [] { return static_cast<TDVBaseObject*>(new TBoxInt32(5)); }, false},
      {"string box", [] { return static_cast<TDVBaseObject*>(new TBoxString("x")); }, false},
      {"bare box", [] { return static_cast<TDVBaseObject*>(new TBox); }, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    middle_double::Reset();
    TDVBaseObject* object = row.Make();
    EXPECT_TRUE(object->CtorDone());
    EXPECT_TRUE(Operations().empty()) << "making it sends nothing";
    const std::string reference = Ref(object);
    object->Free();
    if (row.Released) {
      EXPECT_EQ(ToHex(ItemsOf("ObjectDestroy")), ToHex(reference));
    } else {
      EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Execute), 0);
    }
  }
}

// Each thread counts its own instances; the sum holds while threads run, after they end, and for
// objects freed on another thread than the one that made them.
TEST_F(TBaseObjectTest, TheLiveCountAddsUpEveryThreadsInstances) {
  const std::int64_t base = TDVBaseObject::LiveInstances();
  std::vector<TDVBaseObject*> made;
  std::thread([&] {
    for (std::int32_t i = 0; i < 3; ++i) {
      made.push_back(new TBoxInt32(i));
    }
  }).join();
  EXPECT_EQ(TDVBaseObject::LiveInstances(), base + 3) << "an ended thread's count stays";

  bool freed = false;
  std::mutex lock;
  std::condition_variable changed;
  std::thread other([&] {
    TDVBaseObject* own = new TBoxInt32(9);
    made.back()->Free(); // made by the first thread
    made.pop_back();
    std::unique_lock guard(lock);
    freed = true;
    changed.notify_all();
    changed.wait(guard, [&] { return !freed; });
    own->Free();
  });
  {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return freed; });
    EXPECT_EQ(TDVBaseObject::LiveInstances(), base + 3) << "a running thread's count";
    freed = false;
    changed.notify_all();
  }
  other.join();
  EXPECT_EQ(TDVBaseObject::LiveInstances(), base + 2);
  for (TDVBaseObject* object : made) {
    object->Free();
  }
  EXPECT_EQ(TDVBaseObject::LiveInstances(), base);
}

TEST_F(TBaseObjectTest, TheBaseEventHandlerReadsNothing) {
  TPlainProxy* proxy = new TPlainProxy(ByRef);
  TBytesReader reader(Hex("C8 02 00 00 00 68 69"));
  proxy->DVFireEvent(3, &*reader);
  proxy->DVFireEvent(3, nullptr);
  EXPECT_EQ(reader.Position(), 0);
  proxy->Free();
}

} // namespace
} // namespace objects_test
