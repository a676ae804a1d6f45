// Indexed file engine room: the B-tree algorithms on the key pages (page
// layout in format.h, entry order in page.h). Search and next entry give
// the lookups; insertion redistributes into a neighbour before it splits;
// deletion borrows from a neighbour or merges with it; the root grows and
// shrinks. Pages are reached through the page pool by number; a frame is
// used only until the next fetch that might take it (page_pool.h).
//
// Both changing algorithms first walk down and look at every page they may
// change (the path, and the neighbour a redistribution or a repair would
// use), so a damaged page (10190) stops them before any page changed.
//
// In journal mode each page's before-image is saved right before its
// first change in the operation (the journal keeps each once), and every
// allocation of a page is noted there with its relink value; pages freshly
// allocated need no image, the restored header takes them back.
#include <cassert>
#include <cstring>

#include "isam/engine.h"

namespace quil::isam {

namespace {

struct Step {
  std::int32_t page;
  int gap;
};

// The neighbour a redistribution or a repair works with, for the child of
// gap g of a page with `count` items: the right one (child of item g + 1)
// unless g is the last gap, then the left one.
struct Neighbour {
  bool right;
  int separator;  // the parent's item between the two pages
  std::int32_t page;
};

Neighbour NeighbourOf(const PageView& parent, int g) {
  if (g < parent.Count()) return {true, g + 1, parent.Child(g + 1)};
  return {false, g, parent.GapChild(g - 1)};
}

}  // namespace

// -- search and next entry (the key's position, file_set.h)

bool Engine::Search(FileSet& set, int k, const EntryKey& e, bool& found, std::int32_t& recNo) {
  SlotSpace& sp = set.spaces[k];
  KeyPath& path = sp.path;
  sp.positionValid = false;
  path.depth = 0;
  found = false;
  std::int32_t page = sp.root;
  while (page != 0 && !found) {
    if (path.depth == kMaxDepth) return Fail(kDamaged);
    PageFrame* f = pool_.Fetch(set, k, page);
    if (f == nullptr) return false;
    PageView v(f->buffer, sp.keyLength);
    SearchResult r = SearchPage(v, e, sp.duplicates);
    KeyPath::Level& level = path.levels[path.depth++];
    level.page = page;
    if (r.found) {
      recNo = v.Record(r.match);
      level.index = static_cast<std::uint8_t>(r.match);
      found = true;
    } else {
      level.index = static_cast<std::uint8_t>(r.gap);
      page = v.GapChild(r.gap);
    }
  }
  if (!found) {
    while (path.depth > 0 && path.levels[path.depth - 1].index == 0) --path.depth;
  }
  assert(path.depth <= kMaxDepth);
  sp.positionValid = true;
  return true;
}

bool Engine::NextEntry(FileSet& set, int k, std::int32_t& recNo, const std::uint8_t*& text,
                       int& length) {
  SlotSpace& sp = set.spaces[k];
  KeyPath& path = sp.path;
  sp.positionValid = false;
  std::int32_t page = sp.root;
  if (path.depth > 0) {
    const KeyPath::Level& deepest = path.levels[path.depth - 1];
    PageFrame* f = pool_.Fetch(set, k, deepest.page);
    if (f == nullptr) return false;
    page = PageView(f->buffer, sp.keyLength).GapChild(deepest.index);
  }
  while (page != 0) {
    if (path.depth == kMaxDepth) return Fail(kDamaged);
    PageFrame* f = pool_.Fetch(set, k, page);
    if (f == nullptr) return false;
    path.levels[path.depth++] = {page, 0};
    page = PageView(f->buffer, sp.keyLength).Leftmost();
  }
  PageFrame* f = nullptr;
  while (path.depth > 0) {
    KeyPath::Level& level = path.levels[path.depth - 1];
    f = pool_.Fetch(set, k, level.page);
    if (f == nullptr) return false;
    if (level.index < PageView(f->buffer, sp.keyLength).Count() || path.depth < 2) break;
    --path.depth;
  }
  if (path.depth == 0 || f == nullptr) {
    path.depth = 0;
    sp.positionValid = true;
    return Fail(kNoNextKey);
  }
  assert(path.depth >= 1 && path.depth <= kMaxDepth);
  KeyPath::Level& level = path.levels[path.depth - 1];
  PageView v(f->buffer, sp.keyLength);
  if (level.index >= v.Count()) {
    path.depth = 0;
    sp.positionValid = true;
    return Fail(kNoNextKey);
  }
  level.index += 1;
  recNo = v.Record(level.index);
  text = v.KeyText(level.index);
  length = v.KeyLengthOf(level.index);
  sp.positionValid = true;
  return true;
}

// -- insertion

// Puts the carried item after item r of the full page p (child of gap g of
// q) by sharing the items of p and a neighbour that is not full: the
// sequence of the left page's items, their separator in q and the right
// page's items, with the carried item in its place, is cut so that p ends
// with the larger half. The tree keeps its height.
bool Engine::Redistribute(FileSet& set, int k, std::int32_t p, std::int32_t q, int g,
                          std::uint8_t* carried, int r, bool& done) {
  const SlotSpace& sp = set.spaces[k];
  const int L = sp.keyLength;
  done = false;
  PageFrame* fq = pool_.Fetch(set, k, q);
  if (fq == nullptr) return false;
  const Neighbour nb = NeighbourOf(PageView(fq->buffer, L), g);
  if (nb.page == p || nb.page == q) return Fail(kDamaged);
  PageFrame* fn = pool_.Fetch(set, k, nb.page);
  if (fn == nullptr) return false;
  const int s = PageView(fn->buffer, L).Count();
  if (s == kMaxItems) return true;  // the neighbour is full too: split
  PageFrame* fp = pool_.Fetch(set, k, p);
  if (fp == nullptr) return false;
  fq = pool_.Fetch(set, k, q);
  fn = pool_.Fetch(set, k, nb.page);
  if (fq == nullptr || fn == nullptr) return false;
  if (!journal_.SavePageImage(set, fp) || !journal_.SavePageImage(set, fq) ||
      !journal_.SavePageImage(set, fn)) {
    return false;
  }
  PageView vp(fp->buffer, L), vq(fq->buffer, L), vn(fn->buffer, L);
  PageView& left = nb.right ? vp : vn;
  PageView& right = nb.right ? vn : vp;
  const std::int32_t rightPage = nb.right ? nb.page : p;
  const int size = vp.ItemSize();

  std::uint8_t* seq = sequence_.get();
  int n = 0;
  auto put = [&](const std::uint8_t* item) { std::memcpy(seq + (n++) * size, item, size); };
  auto putFull = [&] {
    for (int i = 1; i <= r; ++i) put(vp.Item(i));
    put(carried);
    for (int i = r + 1; i <= kMaxItems; ++i) put(vp.Item(i));
  };
  auto putSeparator = [&] {
    put(vq.Item(nb.separator));
    PutI32(seq + (n - 1) * size + kItemChild, right.Leftmost());
  };
  if (nb.right) {
    putFull();
    putSeparator();
    for (int i = 1; i <= s; ++i) put(vn.Item(i));
  } else {
    for (int i = 1; i <= s; ++i) put(vn.Item(i));
    putSeparator();
    putFull();
  }
  // n = 64 + s; p keeps ceil((63 + s) / 2), the neighbour floor((63 + s) / 2).
  assert(n == kMaxItems + 2 + s && n <= 2 * kMaxItems + 1);
  const int half = 63 + s;
  const int leftCount = nb.right ? (half + 1) / 2 : half / 2;
  std::memcpy(left.Item(1), seq, static_cast<std::size_t>(leftCount) * size);
  left.SetCount(leftCount);
  std::uint8_t* separator = seq + leftCount * size;
  right.SetLeftmost(GetI32(separator + kItemChild));
  PutI32(separator + kItemChild, rightPage);
  vq.CopyItemFrom(nb.separator, separator);
  const int rightCount = n - leftCount - 1;
  std::memcpy(right.Item(1), separator + size, static_cast<std::size_t>(rightCount) * size);
  right.SetCount(rightCount);
  pool_.MarkChanged(fp);
  pool_.MarkChanged(fn);
  pool_.MarkChanged(fq);
  done = true;
  return true;
}

// Splits the full page p, with the carried item to go after item r, into p
// and a new page of 31 items each; the middle item is carried upward with
// the new page as its child.
bool Engine::Split(FileSet& set, int k, std::int32_t p, std::uint8_t* carried, int r) {
  const int L = set.spaces[k].keyLength;
  std::int32_t b = 0;
  PageFrame* fb = pool_.NewPage(set, k, b);
  if (fb == nullptr || !journal_.NoteAllocation(set, k, b, fb)) return false;
  PageFrame* fp = pool_.Fetch(set, k, p);
  if (fp == nullptr || !journal_.SavePageImage(set, fp)) return false;
  PageView vp(fp->buffer, L), vb(fb->buffer, L);
  assert(vp.Count() == kMaxItems && r >= 0 && r <= kMaxItems);  // only a full page splits
  const int size = vp.ItemSize();
  std::uint8_t middle[kMaxKeyLength + 9];
  if (r <= kMinItems) {
    if (r == kMinItems) {
      std::memcpy(middle, carried, size);
    } else {
      std::memcpy(middle, vp.Item(kMinItems), size);
      vp.MoveItems(r + 2, r + 1, kMinItems - 1 - r);
      vp.CopyItemFrom(r + 1, carried);
    }
    std::memcpy(vb.Item(1), vp.Item(kMinItems + 1), static_cast<std::size_t>(kMinItems) * size);
  } else {
    const int rr = r - kMinItems;
    std::memcpy(middle, vp.Item(kMinItems + 1), size);
    std::memcpy(vb.Item(1), vp.Item(kMinItems + 2), static_cast<std::size_t>(rr - 1) * size);
    vb.CopyItemFrom(rr, carried);
    std::memcpy(vb.Item(rr + 1), vp.Item(rr + kMinItems + 1),
                static_cast<std::size_t>(kMinItems - rr) * size);
  }
  vp.SetCount(kMinItems);
  vb.SetCount(kMinItems);
  static_assert(2 * kMinItems + 1 == kMaxItems + 1, "a split shares 63 items: 31, 1 up, 31");
  vb.SetLeftmost(GetI32(middle + kItemChild));
  PutI32(middle + kItemChild, b);
  std::memcpy(carried, middle, size);
  pool_.MarkChanged(fp);
  pool_.MarkChanged(fb);
  return true;
}

bool Engine::InsertEntry(FileSet& set, int k, const EntryKey& e, bool& present) {
  SlotSpace& sp = set.spaces[k];
  const int L = sp.keyLength;
  Step path[kMaxDepth];
  int depth = 0;
  present = false;
  for (std::int32_t page = sp.root; page != 0;) {
    if (depth == kMaxDepth) return Fail(kDamaged);
    PageFrame* f = pool_.Fetch(set, k, page);
    if (f == nullptr) return false;
    PageView v(f->buffer, L);
    SearchResult r = SearchPage(v, e, sp.duplicates);
    if (r.found) {
      present = true;
      return true;
    }
    path[depth++] = {page, r.gap};
    page = v.GapChild(r.gap);
  }
  assert(depth <= kMaxDepth);
  // Look at the neighbours the item may be pushed into before changing
  // anything: a full page on the path hands its overflow to a neighbour
  // that is not full, or splits and passes an item up.
  for (int i = depth - 1; i >= 1; --i) {
    PageFrame* f = pool_.Fetch(set, k, path[i].page);
    if (f == nullptr) return false;
    const bool leaf = PageView(f->buffer, L).Leftmost() == 0;
    if (PageView(f->buffer, L).Count() < kMaxItems) break;
    PageFrame* fq = pool_.Fetch(set, k, path[i - 1].page);
    if (fq == nullptr) return false;
    const Neighbour nb = NeighbourOf(PageView(fq->buffer, L), path[i - 1].gap);
    PageFrame* fn = pool_.Fetch(set, k, nb.page);
    if (fn == nullptr) return false;
    PageView vn(fn->buffer, L);
    if (nb.page == path[i].page || nb.page == path[i - 1].page || (vn.Leftmost() == 0) != leaf) {
      return Fail(kDamaged);
    }
    if (vn.Count() < kMaxItems) break;
  }

  std::uint8_t carried[kMaxKeyLength + 9];
  PackItem(carried, L, e, 0);
  bool grow = true;
  for (int i = depth - 1; i >= 0 && grow; --i) {
    const std::int32_t p = path[i].page;
    const int r = path[i].gap;
    PageFrame* f = pool_.Fetch(set, k, p);
    if (f == nullptr) return false;
    PageView v(f->buffer, L);
    const int count = v.Count();
    if (count < kMaxItems) {
      if (!journal_.SavePageImage(set, f)) return false;
      v.MoveItems(r + 2, r + 1, count - r);
      v.CopyItemFrom(r + 1, carried);
      v.SetCount(count + 1);
      pool_.MarkChanged(f);
      grow = false;
      break;
    }
    if (i > 0) {
      bool done = false;
      if (!Redistribute(set, k, p, path[i - 1].page, path[i - 1].gap, carried, r, done)) {
        return false;
      }
      if (done) {
        grow = false;
        break;
      }
    }
    if (!Split(set, k, p, carried, r)) return false;
  }
  if (grow) {
    // The tree was empty or its root split: a new root holds the carried
    // item between the old root and the page split off it.
    std::int32_t root = 0;
    PageFrame* f = pool_.NewPage(set, k, root);
    if (f == nullptr || !journal_.NoteAllocation(set, k, root, f)) return false;
    PageView v(f->buffer, L);
    v.SetCount(1);
    v.SetLeftmost(sp.root);
    v.CopyItemFrom(1, carried);
    pool_.MarkChanged(f);
    sp.root = root;
    sp.headerChanged = true;
  }
  return true;
}

// -- deletion

// Child b of gap g of page a has 30 items, one too few. It borrows
// (s - 30) div 2 items from its neighbour s through a, or, when that is 0,
// the two merge into one page of 62 with their separator and the right one
// of them is released. `shrink` tells whether a is now short itself.
bool Engine::Repair(FileSet& set, int k, std::int32_t a, int g, bool& shrink) {
  const int L = set.spaces[k].keyLength;
  PageFrame* fa = pool_.Fetch(set, k, a);
  if (fa == nullptr) return false;
  const std::int32_t b = PageView(fa->buffer, L).GapChild(g);
  const Neighbour nb = NeighbourOf(PageView(fa->buffer, L), g);
  if (b == a || nb.page == a || nb.page == b) return Fail(kDamaged);
  PageFrame* fs = pool_.Fetch(set, k, nb.page);
  PageFrame* fb = fs ? pool_.Fetch(set, k, b) : nullptr;
  fa = fb ? pool_.Fetch(set, k, a) : nullptr;
  if (fa == nullptr) return false;
  if (!journal_.SavePageImage(set, fa) || !journal_.SavePageImage(set, fb) ||
      !journal_.SavePageImage(set, fs)) {
    return false;
  }
  PageView va(fa->buffer, L), vb(fb->buffer, L), vs(fs->buffer, L);
  const int size = va.ItemSize();
  const int ac = va.Count();
  const int sc = vs.Count();
  if (vb.Count() != kMinItems - 1 || sc < kMinItems) return Fail(kDamaged);
  const int give = (sc - (kMinItems - 1)) / 2;

  if (nb.right) {
    // b's item 31: the separator, with s's leftmost child.
    vb.CopyItemFrom(kMinItems, va.Item(g + 1));
    vb.SetChild(kMinItems, vs.Leftmost());
    if (give > 0) {
      std::memcpy(vb.Item(kMinItems + 1), vs.Item(1), static_cast<std::size_t>(give - 1) * size);
      const std::int32_t moved = vs.Child(give);
      va.CopyItemFrom(g + 1, vs.Item(give));
      va.SetChild(g + 1, nb.page);
      vs.SetLeftmost(moved);
      vs.MoveItems(1, give + 1, sc - give);
      vs.SetCount(sc - give);
      vb.SetCount(kMinItems - 1 + give);
      shrink = false;
      pool_.MarkChanged(fs);
    } else {
      std::memcpy(vb.Item(kMinItems + 1), vs.Item(1), static_cast<std::size_t>(kMinItems) * size);
      va.MoveItems(g + 1, g + 2, ac - g - 1);
      va.SetCount(ac - 1);
      vb.SetCount(kMaxItems);
      shrink = ac - 1 < kMinItems;
      if (!pool_.ReleasePage(fs)) return false;
    }
    pool_.MarkChanged(fb);
    pool_.MarkChanged(fa);
    return true;
  }

  int m = sc + 1;
  if (give > 0) {
    vb.MoveItems(1 + give, 1, kMinItems - 1);
    vb.CopyItemFrom(give, va.Item(g));
    vb.SetChild(give, vb.Leftmost());
    m -= give;
    std::memcpy(vb.Item(1), vs.Item(m + 1), static_cast<std::size_t>(give - 1) * size);
    vb.SetLeftmost(vs.Child(m));
    va.CopyItemFrom(g, vs.Item(m));
    va.SetChild(g, b);
    vs.SetCount(m - 1);
    vb.SetCount(kMinItems - 1 + give);
    shrink = false;
    // s gave items away: it must reach the disk as well as b.
    pool_.MarkChanged(fb);
    pool_.MarkChanged(fs);
    pool_.MarkChanged(fa);
    return true;
  }
  vs.CopyItemFrom(m, va.Item(g));
  vs.SetChild(m, vb.Leftmost());
  std::memcpy(vs.Item(m + 1), vb.Item(1), static_cast<std::size_t>(kMinItems - 1) * size);
  vs.SetCount(kMaxItems);
  va.SetCount(ac - 1);
  shrink = ac - 1 < kMinItems;
  pool_.MarkChanged(fs);
  pool_.MarkChanged(fa);
  return pool_.ReleasePage(fb);
}

bool Engine::RemoveEntry(FileSet& set, int k, const EntryKey& e, bool& present) {
  SlotSpace& sp = set.spaces[k];
  const int L = sp.keyLength;
  Step path[kMaxDepth];
  int depth = 0;
  int foundLevel = -1, foundItem = 0;
  present = false;
  // Down to the entry, and from there along the last children to the leaf
  // holding its predecessor.
  for (std::int32_t page = sp.root; page != 0;) {
    if (depth == kMaxDepth) return Fail(kDamaged);
    PageFrame* f = pool_.Fetch(set, k, page);
    if (f == nullptr) return false;
    PageView v(f->buffer, L);
    int gap;
    if (foundLevel < 0) {
      SearchResult r = SearchPage(v, e, sp.duplicates);
      if (r.found) {
        foundLevel = depth;
        foundItem = r.match;
      }
      gap = r.gap;
    } else {
      gap = v.Count();
    }
    path[depth++] = {page, gap};
    page = v.GapChild(gap);
  }
  if (foundLevel < 0) return true;
  present = true;
  assert(depth >= 1 && depth <= kMaxDepth && foundLevel < depth);
  const int leaf = depth - 1;

  // Look at every neighbour a repair will use before changing anything.
  {
    PageFrame* f = pool_.Fetch(set, k, path[leaf].page);
    if (f == nullptr) return false;
    int after = PageView(f->buffer, L).Count() - 1;
    for (int i = leaf; i >= 1 && after < kMinItems; --i) {
      if (after != kMinItems - 1) return Fail(kDamaged);
      PageFrame* fc = pool_.Fetch(set, k, path[i].page);
      if (fc == nullptr) return false;
      const bool isLeaf = PageView(fc->buffer, L).Leftmost() == 0;
      PageFrame* fa = pool_.Fetch(set, k, path[i - 1].page);
      if (fa == nullptr) return false;
      const int parentCount = PageView(fa->buffer, L).Count();
      const Neighbour nb = NeighbourOf(PageView(fa->buffer, L), path[i - 1].gap);
      PageFrame* fn = pool_.Fetch(set, k, nb.page);
      if (fn == nullptr) return false;
      PageView vn(fn->buffer, L);
      if (nb.page == path[i].page || nb.page == path[i - 1].page || vn.Count() < kMinItems ||
          (vn.Leftmost() == 0) != isLeaf) {
        return Fail(kDamaged);
      }
      if (vn.Count() > kMinItems) break;  // borrowing ends the repairs
      after = parentCount - 1;
    }
  }

  PageFrame* fd = pool_.Fetch(set, k, path[leaf].page);
  if (fd == nullptr || !journal_.SavePageImage(set, fd)) return false;
  PageView vd(fd->buffer, L);
  const int count = vd.Count();
  if (foundLevel == leaf) {
    vd.MoveItems(foundItem, foundItem + 1, count - foundItem);
  } else {
    // The entry is in an inner page: its predecessor, the last item of the
    // leaf, takes its place (keeping the entry's child).
    std::uint8_t predecessor[kMaxKeyLength + 9];
    std::memcpy(predecessor, vd.Item(count), vd.ItemSize());
    PageFrame* fa = pool_.Fetch(set, k, path[foundLevel].page);
    if (fa == nullptr || !journal_.SavePageImage(set, fa)) return false;
    PageView va(fa->buffer, L);
    PutI32(predecessor + kItemChild, va.Child(foundItem));
    va.CopyItemFrom(foundItem, predecessor);
    pool_.MarkChanged(fa);
    fd = pool_.Fetch(set, k, path[leaf].page);
    if (fd == nullptr) return false;
  }
  PageView(fd->buffer, L).SetCount(count - 1);
  pool_.MarkChanged(fd);
  bool shrink = count - 1 < kMinItems;
  for (int i = leaf - 1; i >= 0 && shrink; --i) {
    if (!Repair(set, k, path[i].page, path[i].gap, shrink)) return false;
  }
  if (shrink) {
    PageFrame* f = pool_.Fetch(set, k, sp.root);
    if (f == nullptr) return false;
    PageView v(f->buffer, L);
    if (v.Count() == 0) {
      // Its image was saved when it lost its last item.
      sp.root = v.Leftmost();
      sp.headerChanged = true;
      if (!pool_.ReleasePage(f)) return false;
    }
  }
  return true;
}

}  // namespace quil::isam
