// Indexed file engine room: the soundness check of a page read from disk
// (see page.h). A page that fails it is never used, so a damaged index
// file cannot lead an algorithm outside a page or round a loop.
#include "isam/page.h"

namespace quil::isam {

bool PageView::Sound(std::int32_t allocated) const {
  int count = Count();
  if (count < 1 || count > kMaxItems) return false;
  bool leaf = Leftmost() == 0;
  auto childOk = [&](std::int32_t child) {
    return leaf ? child == 0 : (child >= 1 && child <= allocated);
  };
  if (!childOk(Leftmost())) return false;
  for (int i = 1; i <= count; ++i) {
    if (KeyLengthOf(i) > keyLength_ || !childOk(Child(i))) return false;
  }
  return true;
}

}  // namespace quil::isam
