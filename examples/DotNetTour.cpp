// A tour of real .NET from native code: a string builder, dates, reflection, an array filled in one
// bulk copy, an error raised by .NET, and the class generator reporting while it works.
#include "NET.Wrapforge.h"
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Linker.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace NET::mscorlib;
using NET::Wrapforge::DelphiIdeWithDvp;
using Oxbrel::Duvolen::EDVRightException;
using Oxbrel::Duvolen::TDVBaseObject;

namespace {

// A result that is new belongs to the caller, who frees it: freeing releases the .NET object.
struct Freer {
  void operator()(TDVBaseObject* aObj) const {
    if (aObj != nullptr)
      aObj->Free();
  }
};
// Only for results that are new objects. Append returns the builder it was called on, so wrapping
// that result as well would free the same proxy twice.
template <class T> using Owned = std::unique_ptr<T, Freer>;

void Builder() {
  Owned<StringBuilder> sb(new StringBuilder("Hello"));
  // Each Append returns the same proxy, which lets the calls chain. With the brackets added below,
  // the text becomes "[Hello, .NET 4.8]", 17 characters long.
  sb->Append(u',')
      ->Append(std::string(" .NET "))
      ->Append(std::int32_t{4})
      ->Append(u'.')
      ->Append(std::int32_t{8});
  sb->Insert(0, std::string("["));
  sb->Append(u']');
  std::printf("StringBuilder:  %s (length %d)\n", sb->ToString().c_str(), sb->LengthRead());
}

void Dates() {
  Owned<DateTime> day(DateTime::Parse("2024-02-29"));
  // AddDays leaves the original date unchanged and returns a new one, which needs its own owner.
  // From 29 February 2024, 365 days lead to 28 February 2025.
  Owned<DateTime> later(day->AddDays(365));
  std::printf("DateTime:       %s is a %s; 365 days later is %s\n", day->ToString("yyyy-MM-dd").c_str(),
              day->ToString("dddd").c_str(), later->ToString("dddd, d MMMM yyyy").c_str());
  // Read once and kept, so that the printed time and the leap year test refer to the same moment.
  Owned<DateTime> now(DateTime::NowRead());
  std::printf("                now: %s, leap year: %s\n", now->ToString("yyyy-MM-dd HH:mm").c_str(),
              DateTime::IsLeapYear(now->YearRead()) ? "yes" : "no");
}

void Reflection() {
  Owned<TypeNET> type(TypeNET::GetType("System.Text.StringBuilder"));
  // The base type arrives as a proxy of its own and is owned separately. For StringBuilder it is
  // System.Object.
  Owned<TypeNET> base(type->BaseTypeRead());
  std::printf("Type:           %s, assembly-qualified %s\n", type->FullNameRead().c_str(),
              type->AssemblyQualifiedNameRead().c_str());
  std::printf("                base type %s, class: %s, value type: %s\n", base->FullNameRead().c_str(),
              type->IsClassRead() ? "yes" : "no", type->IsValueTypeRead() ? "yes" : "no");
}

void Arrays() {
  // 1 << 20 is 1,048,576 bytes. The pattern repeats every 251 bytes, which doesn't line up with
  // power-of-two blocks, so a misplaced block would show in the comparison. Element 1000 holds
  // 1000 - 3 * 251 = 247.
  constexpr std::int32_t kSize = 1 << 20;
  std::vector<std::uint8_t> native(kSize);
  for (std::size_t i = 0; i < native.size(); ++i)
    native[i] = static_cast<std::uint8_t>(i % 251);
  Owned<ByteArray> bytes(new ByteArray(kSize));
  bytes->CopyFromDelphiArray(native, 0, 0, kSize);
  std::vector<std::uint8_t> back = bytes->AsDelphiArray();
  std::printf("ByteArray:      %d bytes copied in one request each way, element 1000 is %u, round trip %s\n",
              bytes->LengthRead(), bytes->Get(1000), back == native ? "identical" : "DIFFERENT");
  // Element 1 is never set and stays null in .NET. It is read with GetValue, where a null pointer
  // can show that; Get returns a std::string, which can't.
  Owned<StringArray> words(new StringArray(3));
  words->SetMethod(0, "native");
  words->SetMethod(2, "managed");
  std::printf("StringArray:    [%s, %s, %s]\n", words->Get(0).c_str(),
              words->GetValue(std::int32_t{1}) == nullptr ? "null" : "?", words->Get(2).c_str());
}

void ErrorFromDotNet() {
  try {
    // .NET rejects the date, so the constructor throws, the owner never takes a proxy and control
    // goes straight to the handler.
    Owned<DateTime> bad(new DateTime(2023, 2, 29)); // 2023 is no leap year
  } catch (const EDVRightException& e) {
    std::printf("Error:          %s says: %s\n", e.NetClass().c_str(), e.what());
  }
}

void Generator() {
  // The process number in the name keeps two runs at the same time from sharing a file.
  auto dvp =
      std::filesystem::temp_directory_path() / ("duvolen-example-" + std::to_string(::getpid()) + ".dvp");
  {
    // The inner block closes the stream, so the text is on disk before the generator is given the
    // path.
    std::ofstream f(dvp);
    f << "AutoGenerate=true\nType=System.Text.StringBuilder\nType=System.DateTime\n";
  }
  Owned<DelphiIdeWithDvp> generator(new DelphiIdeWithDvp(dvp.string()));
  // Attached before AutoGenerate runs, so that messages sent during the work reach it.
  generator->OnOnMessageWrite(
      [](const std::string& aMsg) { std::printf("  generator:    %s\n", aMsg.c_str()); });
  std::printf("Class generator (automatic generation %s):\n", generator->GetAutoGenerate() ? "on" : "off");
  bool ok = generator->AutoGenerate();
  std::printf("  result:       %s\n", ok ? "generated" : "failed");
  std::filesystem::remove(dvp);
}

} // namespace

int main() {
  try {
    Oxbrel::Duvolen::InitializeUnits();
    Builder();
    Dates();
    Reflection();
    Arrays();
    ErrorFromDotNet();
    Generator();
    // Every proxy of the tour is owned inside one of the functions above and is already freed when
    // the bridge ends here.
    Oxbrel::Duvolen::FinalizeUnits();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "duvolen-example-tour: %s\n", e.what());
    return 1;
  }
  return 0;
}
