// Boxes: built without "ObjectCreate" and freed without "ObjectDestroy".
#include "Oxbrel.Duvolen.Boxes.h"

namespace Oxbrel::Duvolen {

// The by-reference constructor of System.Object's proxy sends nothing, which is all a box needs.
TBox::TBox() : NET::mscorlib::TDVObject(ByRef) {}

void TBox::DVUnlink() {}

} // namespace Oxbrel::Duvolen
