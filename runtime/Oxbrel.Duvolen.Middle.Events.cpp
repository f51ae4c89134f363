// Delivery of .NET events to their proxies.
#include <cstdint>
#include <memory>

#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Streams.h"

using Oxbrel::Duvolen::dtEnd;
using Oxbrel::Duvolen::dtList;
using Oxbrel::Duvolen::EDVException;
using Oxbrel::Duvolen::ObjectOfIdentity;
using Oxbrel::Duvolen::TDVAssignableMemoryStream;
using Oxbrel::Duvolen::TDVBaseObject;
using Oxbrel::Duvolen::TDVStreamReader;

// Reads the block in place and hands it to the proxy. Nothing is caught here: an error leaves the
// callback to its caller, after the reader (never the block under it) has been freed. The proxy is
// taken as named; only an identity of zero, which can name none, is refused rather than followed.
extern "C" void MiddleEventCallback(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData,
                                    std::int32_t aSize) {
  std::unique_ptr<TDVStreamReader> reader;
  if (aData != 0) {
    auto stream = std::make_unique<TDVAssignableMemoryStream>(
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(aData)), aSize);
    reader = std::make_unique<TDVStreamReader>(stream.get(), true);
    stream.release();
    reader->CheckType(dtList);
  }
  TDVBaseObject* proxy = ObjectOfIdentity(aObject);
  if (proxy == nullptr) {
    throw EDVException("Event for no object.");
  }
  proxy->DVFireEvent(aEventIndex, reader.get());
  if (reader != nullptr) {
    reader->CheckType(dtEnd); // the end of the argument list
    reader->CheckType(dtEnd); // the end of the block
  }
}
