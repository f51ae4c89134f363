// The bridge runtime against real .NET: the lazy start with its handshake, requests, results made into
// proxies, errors with their .NET class, events through the native callback, bulk copies.
#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace Oxbrel::Duvolen;

namespace {

// Signature IDs choose an overload by its parameter list, not by its name: this one value serves
// Append, Get, GetValue and the array constructors, all taking a single Int32. Members without
// parameters are called with 0.
constexpr std::int32_t kIdInt32 = 1453052650;
constexpr std::int32_t kIdString = 1948756573;

// A proxy made by hand for a .NET type; it forwards events to a function.
class TProxy : public TDVBaseObject {
public:
  TProxy(const std::string& aTypeName, std::int32_t aCtorID, TDVStreamWriter* aParams) {
    DVCreate(aTypeName, aCtorID, aParams);
  }
  // May stay empty: an event that arrives then is dropped without an error. A test can swap the
  // function between requests.
  std::function<void(std::int32_t, TDVStreamReader*)> onEvent;
  // Nothing is caught here, so an exception from onEvent leaves through the caller and comes back
  // to the request as a NativeHandlerException.
  void DVFireEvent(std::int32_t aEventID, TDVStreamReader* aParams) override {
    if (onEvent)
      onEvent(aEventID, aParams);
  }
};

// The writer is made for a single call and handed over with it; the tests keep no pointer to it.
TDVStreamWriter* Args(const std::function<void(TDVStreamWriter&)>& aFill) {
  auto* w = new TDVStreamWriter();
  aFill(*w);
  return w;
}

// One method call; aRead takes the result from the answer.
template <typename R>
R Call(const TDVBaseObject* aObj, const std::string& aClass, const std::string& aName, std::int32_t aId,
       TDVStreamWriter* aParams, R (*aRead)(TDVStreamReader&)) {
  // Stays outside the try: if the request itself throws, there is no call object to free yet.
  TCallRight* c = TRight::MethodCall(aObj, aClass, aName, aId, aParams);
  try {
    // The result is taken into r before Free, because the answer is reached through c. Reading can
    // throw too, as ReadString does for a null string.
    R r = aRead(c->Answer());
    c->Free();
    return r;
  } catch (...) {
    // Releases the call on the error path, after which the bare throw passes on the original
    // exception with its type intact, so tests can still catch EDVNullString.
    FreeAfterError(c);
    throw;
  }
}

std::string ReadString(TDVStreamReader& r) {
  return r.ReadString();
}
bool ReadBoolean(TDVStreamReader& r) {
  return r.ReadBoolean();
}
TDVBaseObject* ReadObject(TDVStreamReader& r) {
  return r.ReadObject();
}

std::string Bin() {
  return DUVOLEN_TEST_BIN_DIR;
}

class Runtime : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    InitializeUnits();
    // Only queues the assembly; it is loaded when the first request starts the bridge, so this has
    // to come before any request.
    TMiddle::AddAssembly(Bin() + "/Wrapforge.dll");
  }
  static void TearDownTestSuite() { FinalizeUnits(); }
};

TEST_F(Runtime, TheFirstRequestStartsTheBridgeWithTheRealSides) {
  EXPECT_EQ(TRight::GetAsmVersion("DuvolenMiddle32"), "2.0.29");
  EXPECT_EQ(TRight::GetAsmVersion("Oxbrel.Duvolen.Right"), "2.0.29");
  EXPECT_EQ(TRight::GetAsmVersion("Wrapforge"), "1.4.0.0") << "the queued assembly was loaded at start";
  EXPECT_EQ(TRight::Ping(), 0x2D9A);
}

TEST_F(Runtime, ABuilderMethodReturnsTheCallersOwnProxy) {
  auto* sb = new TProxy("System.Text.StringBuilder", 0, nullptr);
  TDVBaseObject* same =
      Call(sb, "", "Append", kIdInt32, Args([](auto& w) { w.Write(std::int32_t{2027}); }), ReadObject);
  // The answer is the same C++ pointer, not a second proxy for the builder. That is why the
  // results of Append are never freed and sb is freed once.
  EXPECT_EQ(same, sb);
  Call(sb, "", "Append", kIdString, Args([](auto& w) { w.Write(std::string("-01-01")); }), ReadObject);
  EXPECT_EQ(Call(sb, "", "ToString", 0, nullptr, ReadString), "2027-01-01");
  sb->Free();
}

TEST_F(Runtime, NetBornResultsBecomeLinkedProxies) {
  // A null object together with a class name makes this a static call.
  TDVBaseObject* date = Call(nullptr, "System.DateTime", "Parse", kIdString,
                             Args([](auto& w) { w.Write(std::string("2024-02-29")); }), ReadObject);
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->CtorDone());
  TCallRight* c = TRight::GetPropValue(date, "", "DayOfWeek", nullptr);
  // The enumeration crosses as its Int32 value; .NET counts from Sunday as 0, so Thursday is 4.
  EXPECT_EQ(c->Answer().ReadInt32(), 4) << "29 February 2024 was a Thursday";
  c->Free();
  EXPECT_EQ(Call(date, "", "ToString", kIdString,
                 Args([](auto& w) { w.Write(std::string("yyyy-MM-dd dddd")); }), ReadString),
            "2024-02-29 Thursday");
  TDVBaseObject* type = Call(date, "", "GetType", 0, nullptr, ReadObject);
  TCallRight* name = TRight::GetPropValue(type, "", "AssemblyQualifiedName", nullptr);
  // rfind with position 0 matches only at the start, so a result of 0 means the name begins with
  // this text; what follows the version is left open.
  EXPECT_EQ(name->Answer().ReadString().rfind("System.DateTime, mscorlib, Version=4.0.0.0", 0), 0u);
  name->Free();
  type->Free();
  date->Free();
}

TEST_F(Runtime, DotNetErrorsArriveWithTheirClass) {
  try {
    Call(nullptr, "System.DateTime", "Parse", kIdString,
         Args([](auto& w) { w.Write(std::string("no date")); }), ReadObject);
    FAIL() << "no exception";
  } catch (const EDVRightException& e) {
    EXPECT_EQ(e.NetClass(), "System.FormatException");
    EXPECT_EQ(e.Code(), -1);
    EXPECT_EQ(std::string(e.what()).rfind("[System.FormatException]: ", 0), 0u) << e.what();
  }
  EXPECT_THROW(Call(nullptr, "System.DateTime", "Parse", 42, nullptr, ReadObject), EDVRightException)
      << "an unknown signature ID is refused, not guessed";
}

TEST_F(Runtime, StringArrayNullElementAndBulkCopies) {
  auto* strings = new TProxy("System.String[]", kIdInt32, Args([](auto& w) { w.Write(std::int32_t{2}); }));
  // The new array's elements are null. Read as a string, a null raises EDVNullString; read as an
  // object through GetValue below, the same element is simply nullptr.
  EXPECT_THROW(
      Call(strings, "", "Get", kIdInt32, Args([](auto& w) { w.Write(std::int32_t{0}); }), ReadString),
      EDVNullString);
  EXPECT_EQ(
      Call(strings, "", "GetValue", kIdInt32, Args([](auto& w) { w.Write(std::int32_t{0}); }), ReadObject),
      nullptr);
  strings->Free();

  constexpr std::int32_t kMiB = 1 << 20;
  auto* bytes = new TProxy("System.Byte[]", kIdInt32, Args([](auto& w) { w.Write(kMiB); }));
  std::vector<std::uint8_t> out(kMiB), back(kMiB, 0);
  // i * 7 alone repeats every 256 bytes; i >> 12 adds one more per 4 KiB block. Byte 0 is 0, but
  // byte 4096 is 28672 + 1, which is 1 after the cast. The 256 blocks of the MiB therefore all
  // differ, and a misplaced block would show.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
  // The count -1 stands for the whole array.
  TRight::CopyFromDelphiArray(out.data(), kMiB, bytes, 0, 0, -1);
  TRight::CopyToDelphiArray(bytes, back.data(), kMiB, 0, 0, -1);
  EXPECT_EQ(back, out);
  EXPECT_THROW(TRight::CopyToDelphiArray(bytes, back.data(), kMiB - 1, 0, 0, -1), EDVRightException)
      << "the native buffer is too small for the whole array";
  bytes->Free();
}

TEST_F(Runtime, GeneratorMessagesArriveWhileAutoGenerateRuns) {
  std::string dvp = ::testing::TempDir() + "e2e-project-" + std::to_string(::getpid()) + ".dvp";
  {
    // The inner scope closes the stream, so the text is on disk before the generator reads it.
    std::ofstream f(dvp);
    f << "AutoGenerate=true\nType=System.Text.StringBuilder\nType=System.DateTime\n";
  }
  auto* gen = new TProxy("Wrapforge.DelphiIdeWithDvp", kIdString, Args([&](auto& w) { w.Write(dvp); }));
  std::vector<std::string> messages;
  // The lambda holds messages by reference, so the vector must outlive any call that can raise the
  // event.
  gen->onEvent = [&](std::int32_t aId, TDVStreamReader* aParams) {
    EXPECT_EQ(aId, 0);
    messages.push_back(aParams->ReadString());
  };
  // The last argument is the ID that comes back as aId in the handler.
  TRight::SetEvent(gen, "OnMessage", 0);
  EXPECT_TRUE(Call(gen, "", "AutoGenerate", 0, nullptr, ReadBoolean));
  // One opening message, one for each of the two types, and one closing message.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "Automatic generation for " + dvp);
  EXPECT_EQ(messages[1].rfind("Type System.Text.StringBuilder: ", 0), 0u);
  EXPECT_EQ(messages.back(), "Generated 2 types");
  EXPECT_TRUE(Call(gen, "", "GetAutoGenerate", 0, nullptr, ReadBoolean));
  // The ID exceeds the Int32 maximum of 2147483647, so the cast wraps it to -1365559157, the same
  // 32 bits.
  TRight::MethodCall(gen, "", "SetAutoGenerate", static_cast<std::int32_t>(2929408139u),
                     Args([](auto& w) { w.Write(false); }))
      ->Free();
  EXPECT_FALSE(Call(gen, "", "GetAutoGenerate", 0, nullptr, ReadBoolean));

  // An error in the native handler reaches the .NET code that raised the event, and the request.
  gen->onEvent = [](std::int32_t, TDVStreamReader*) { throw EDVException("Unassigned event"); };
  try {
    // Generation was just switched off, yet AutoGenerate still raises a message to say so, and
    // that is enough to run the throwing handler.
    Call(gen, "", "AutoGenerate", 0, nullptr, ReadBoolean);
    FAIL() << "no exception";
  } catch (const EDVRightException& e) {
    EXPECT_EQ(e.NetClass(), "Oxbrel.Duvolen.Right.NativeHandlerException");
    EXPECT_NE(std::string(e.what()).find("Unassigned event"), std::string::npos) << e.what();
  }
  // A file that asks for something the generator cannot do makes AutoGenerate answer false.
  {
    // Opening the file again truncates it, which also replaces the setting switched off above; the
    // same generator object then works from the new text.
    std::ofstream f(dvp);
    f << "AutoGenerate=true\nType=No.Such.Type\n";
  }
  messages.clear();
  // Replaces the throwing handler; otherwise the next message would end the request with an error
  // instead of the answer false.
  gen->onEvent = [&](std::int32_t, TDVStreamReader* aParams) { messages.push_back(aParams->ReadString()); };
  EXPECT_FALSE(Call(gen, "", "AutoGenerate", 0, nullptr, ReadBoolean));
  EXPECT_EQ(messages.back(), "Unknown type No.Such.Type");
  gen->Free();
  std::remove(dvp.c_str());
}

} // namespace
