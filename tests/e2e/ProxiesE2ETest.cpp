// Every proxy class against real .NET: values only real .NET gives, errors with their .NET class,
// the builder returning itself, a null string element, bulk copies of 1 MiB, generator events.
#include "NET.Wrapforge.h"
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Linker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace NET::mscorlib;
using NET::Wrapforge::DelphiIDE;
using NET::Wrapforge::DelphiIdeWithDvp;
using Oxbrel::Duvolen::EDVNullString;
using Oxbrel::Duvolen::EDVRightException;
using Oxbrel::Duvolen::TDVBaseObject;

namespace {

// Frees a proxy at the end of a scope (a result that is new belongs to the caller).
struct Freer {
  void operator()(TDVBaseObject* aObj) const {
    if (aObj != nullptr)
      aObj->Free();
  }
};
template <class T> using Owned = std::unique_ptr<T, Freer>;

// Runs aBody and returns the .NET class of the error it raises (empty when it raises none).
template <class F> std::string NetClassOf(F&& aBody) {
  try {
    aBody();
  } catch (const EDVRightException& e) {
    return e.NetClass();
  }
  return {};
}

class Proxies : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Oxbrel::Duvolen::InitializeUnits(); }
  static void TearDownTestSuite() { Oxbrel::Duvolen::FinalizeUnits(); }
};

TEST_F(Proxies, SystemObject) {
  Owned<TDVObject> a(new TDVObject());
  Owned<TDVObject> b(new TDVObject());
  EXPECT_EQ(a->ToString(), "System.Object");
  Owned<TypeNET> type(a->GetType());
  EXPECT_EQ(type->FullNameRead(), "System.Object");
  EXPECT_TRUE(a->Equals(a.get()));
  EXPECT_FALSE(a->Equals(b.get()));
  EXPECT_FALSE(a->Equals(nullptr));
  EXPECT_TRUE(TDVObject::ReferenceEquals(a.get(), a.get()));
  EXPECT_FALSE(TDVObject::Equals(a.get(), b.get()));
  EXPECT_EQ(a->GetHashCode(), a->GetHashCode());
}

TEST_F(Proxies, StringBuilderReturnsItselfAndFormatsLikeDotNet) {
  Owned<StringBuilder> sb(new StringBuilder("Duvolen"));
  EXPECT_EQ(sb->Append(std::int32_t{2})->Append(u'.')->Append(0.5)->Append(true), sb.get())
      << "each builder method answers with the caller's own proxy";
  EXPECT_EQ(sb->ToString(), "Duvolen2.0.5True");
  sb->Insert(0, std::string(">"))->Replace("True", "!");
  sb->CharsWrite(1, u'd');
  EXPECT_EQ(sb->CharsRead(1), u'd');
  EXPECT_EQ(sb->ToString(), ">duvolen2.0.5!");
  EXPECT_EQ(sb->LengthRead(), 14);
  EXPECT_EQ(NetClassOf([&] { sb->Remove(10, 100); }), "System.ArgumentOutOfRangeException");
  EXPECT_EQ(sb->ToString(), ">duvolen2.0.5!") << "a failed call changes nothing";
}

TEST_F(Proxies, DateTimeValuesComeFromDotNet) {
  Owned<DateTime> leap(DateTime::Parse("2024-02-29 13:45:10"));
  EXPECT_EQ(leap->YearRead(), 2024);
  EXPECT_EQ(leap->DayOfWeekRead(), DayOfWeek::Thursday);
  EXPECT_EQ(leap->DayOfYearRead(), 60);
  Owned<DateTime> next(leap->AddDays(1.5));
  EXPECT_EQ(next->MonthRead(), 3);
  EXPECT_EQ(next->ToString("yyyy-MM-dd HH:mm dddd"), "2024-03-02 01:45 Saturday");
  EXPECT_EQ(DateTime::DaysInMonth(2023, 2), 28);
  EXPECT_TRUE(DateTime::IsLeapYear(2000));
  EXPECT_FALSE(DateTime::IsLeapYear(1900));
  Owned<DateTime> now(DateTime::NowRead());
  EXPECT_GE(now->YearRead(), 2024);
  Owned<DateTime> min(DateTime::MinValueRead());
  EXPECT_EQ(min->YearRead(), 1);
  Owned<Unreferenced> span(next->Subtract(leap.get()));
  EXPECT_EQ(span->ToString(), "1.12:00:00");
  EXPECT_EQ(NetClassOf([] { Owned<DateTime>(DateTime::Parse("31 Februar")); }), "System.FormatException");
  // Constructors of the value type, one with an enumeration parameter.
  Owned<DateTime> built(new DateTime(2024, 2, 29));
  EXPECT_TRUE(DateTime::Equals(built.get(), Owned<DateTime>(DateTime::Parse("2024-02-29")).get()));
  Owned<DateTime> utc(new DateTime(std::int64_t{630822816000000000}, DateTimeKind::Utc));
  EXPECT_EQ(utc->KindRead(), DateTimeKind::Utc);
  EXPECT_EQ(utc->YearRead(), 2000);
  EXPECT_EQ(NetClassOf([] { Owned<DateTime>(new DateTime(2023, 2, 29)); }),
            "System.ArgumentOutOfRangeException");
}

// A nil argument for a value-type parameter is that type's default value, as in .NET's own reflection
// call (DateTime.MinValue, TimeSpan.Zero, Guid.Empty); each member is called more than twice, so that
// its later calls take the kept path too.
TEST_F(Proxies, NilForAValueTypeIsItsDefault) {
  const DateTime* nil = nullptr;
  const Unreferenced* noSpan = nullptr;
  Owned<DateTime> leap(new DateTime(2024, 2, 29));
  Owned<DateTime> min(DateTime::MinValueRead());
  Owned<DateTime> day2(new DateTime(1, 1, 2));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(DateTime::Compare(nil, nil), 0);
    EXPECT_EQ(DateTime::Compare(leap.get(), nil), 1);
    EXPECT_TRUE(DateTime::Equals(nil, min.get()));
    EXPECT_EQ(leap->CompareTo(nil), 1);
    EXPECT_FALSE(leap->Equals(nil));
    EXPECT_TRUE(min->Equals(nil));
    Owned<Unreferenced> span(day2->Subtract(nil));
    EXPECT_EQ(span->ToString(), "1.00:00:00");
    Owned<DateTime> same(leap->AddNET(noSpan));
    EXPECT_EQ(same->TicksRead(), leap->TicksRead());
    Owned<TypeNET> com(TypeNET::GetTypeFromCLSID(noSpan));
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(com->FullNameRead(), "System.__ComObject");
  }
}

TEST_F(Proxies, TypeAnswersReflectionQuestions) {
  Owned<TypeNET> t(TypeNET::GetType("System.Text.StringBuilder"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->NameRead(), "StringBuilder");
  EXPECT_TRUE(t->IsClassRead());
  EXPECT_FALSE(t->IsValueTypeRead());
  Owned<TypeNET> base(t->BaseTypeRead());
  EXPECT_EQ(base->FullNameRead(), "System.Object");
  EXPECT_EQ(TypeNET::GetType("No.Such.Type"), nullptr) << "null comes back as no object";
  EXPECT_EQ(NetClassOf([] { Owned<TypeNET>(TypeNET::GetType("No.Such.Type", true)); }),
            "System.TypeLoadException");
  EXPECT_EQ(TypeNET::DelimiterRead(), u'.');
  Owned<TypeNET> kind(TypeNET::GetType("System.DayOfWeek"));
  Owned<StringArray> names(kind->GetEnumNames());
  EXPECT_EQ(names->LengthRead(), 7);
  EXPECT_EQ(names->Get(3), "Wednesday");
}

TEST_F(Proxies, ArraysAndANullStringElement) {
  Owned<Int32Array> ints(new Int32Array(3));
  ints->SetMethod(2, -7);
  EXPECT_EQ(ints->Get(2), -7);
  EXPECT_EQ(ints->LengthRead(), 3);
  EXPECT_EQ(ints->RankRead(), 1);
  EXPECT_EQ(NetClassOf([&] { ints->Get(3); }), "System.IndexOutOfRangeException");
  Owned<StringArray> strings(new StringArray(2));
  strings->SetMethod(1, "set");
  EXPECT_THROW(strings->Get(0), EDVNullString);
  EXPECT_EQ(strings->GetValue(std::int32_t{0}), nullptr);
  EXPECT_EQ(strings->Get(1), "set");
  // Elements through System.Object: a primitive comes back as a box, and a box goes out as its value.
  auto* five = new Oxbrel::Duvolen::TBoxInt32(5);
  ints->SetValue(five, std::int32_t{0});
  five->Free();
  Owned<TDVObject> element(ints->GetValue(std::int32_t{0}));
  auto* box = dynamic_cast<Oxbrel::Duvolen::TBoxInt32*>(element.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Value(), 5);
  ints->SetValue(nullptr, std::int32_t{0});
  EXPECT_EQ(ints->Get(0), 0) << ".NET stores the default value for null";
  Owned<DoubleArray> doubles(new DoubleArray(1));
  doubles->SetMethod(0, 0.1 + 0.2);
  EXPECT_NEAR(doubles->Get(0), 0.3, 1e-12);
}

TEST_F(Proxies, ByteArrayBulkCopiesOfOneMiB) {
  constexpr std::int32_t kMiB = 1 << 20;
  Owned<ByteArray> bytes(new ByteArray(kMiB));
  std::vector<std::uint8_t> out(kMiB);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
  bytes->CopyFromDelphiArray(out, 0, 0, kMiB);
  EXPECT_EQ(bytes->Get(12345), out[12345]);
  EXPECT_EQ(bytes->AsDelphiArray(), out);
  std::vector<std::uint8_t> part(16, 0);
  bytes->CopyToDelphiArray(part, 100, 4, 8);
  EXPECT_EQ(std::vector<std::uint8_t>(part.begin() + 4, part.begin() + 12),
            std::vector<std::uint8_t>(out.begin() + 100, out.begin() + 108));
  EXPECT_EQ(NetClassOf([&] { bytes->CopyToDelphiArray(part, 0, 10, 8); }),
            "System.ArgumentOutOfRangeException");
  EXPECT_EQ(NetClassOf([&] { bytes->CopyFromDelphiArray(part, 0, kMiB - 4, 8); }),
            "System.ArgumentOutOfRangeException");
}

TEST_F(Proxies, GeneratorReportsWhileAutoGenerateRuns) {
  std::string dvp = ::testing::TempDir() + "proxies-e2e-" + std::to_string(::getpid()) + ".dvp";
  {
    std::ofstream f(dvp);
    f << "Type=System.Text.StringBuilder\n";
  }
  Owned<DelphiIdeWithDvp> gen(new DelphiIdeWithDvp(dvp));
  std::vector<std::string> messages;
  gen->OnOnMessageWrite([&](const std::string& aMsg) { messages.push_back(aMsg); });
  // A file without the setting has automatic generation off: nothing is generated, and the compile
  // may go on.
  EXPECT_FALSE(gen->GetAutoGenerate());
  EXPECT_TRUE(gen->AutoGenerate());
  EXPECT_EQ(messages, std::vector<std::string>{"Automatic generation is off for " + dvp});
  gen->SetAutoGenerate(true);
  EXPECT_TRUE(gen->GetAutoGenerate());
  messages.clear();
  EXPECT_TRUE(gen->AutoGenerate());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages.front(), "Automatic generation for " + dvp);
  EXPECT_EQ(messages.back(), "Generated 1 types");
  messages.clear();
  gen->ShowAllAsms();
  EXPECT_EQ(messages, std::vector<std::string>{"Showing all assemblies for " + dvp});
  EXPECT_EQ(gen->ToString(), "Wrapforge.DelphiIdeWithDvp");
  // A handler that raises: the error reaches AutoGenerate's caller through .NET.
  gen->OnOnMessageWrite([](const std::string&) { throw std::runtime_error("view closed"); });
  EXPECT_EQ(NetClassOf([&] { gen->AutoGenerate(); }), "Oxbrel.Duvolen.Right.NativeHandlerException");
  // No handler at all: the proxy's own dispatch refuses the event, and that too reaches the caller.
  gen->OnOnMessageWrite(nullptr);
  EXPECT_EQ(NetClassOf([&] { gen->AutoGenerate(); }), "Oxbrel.Duvolen.Right.NativeHandlerException");
  std::remove(dvp.c_str());
}

TEST_F(Proxies, DelphiIdeWithoutADotNetObject) {
  // The class has no constructor of its own: the root's creates no .NET object, so every request
  // for it, its release included, is answered with an error naming the unknown address.
  auto* ide = new DelphiIDE();
  EXPECT_EQ(NetClassOf([&] { ide->ToString(); }), "Oxbrel.Duvolen.Right.UnknownObjectException");
  EXPECT_THROW(ide->Free(), EDVRightException);
}

} // namespace
