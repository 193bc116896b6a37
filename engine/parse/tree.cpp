/*
 * Builds the tree bottom-up. `finish` moves the nodes pending since a mark to the end of `done_`
 * and leaves their parent pending; `take` appends the last pending node as the root. Both arrays
 * come from the thread's spares and return there, the finished nodes by way of the Tree's
 * destructor.
 */
#include "engine/parse/tree.hpp"

#include "engine/parse/spare.hpp"

namespace tevo::parse {
namespace {

struct TreeNodes;
struct PendingNodes;

}  // namespace

Tree::~Tree() { Spare<Node, TreeNodes>::give_back(std::move(nodes_)); }

Builder::Builder(std::size_t expected)
    : done_(Spare<Node, TreeNodes>::take()), pending_(Spare<Node, PendingNodes>::take()) {
  done_.reserve(expected);
}

Builder::~Builder() {
  Spare<Node, TreeNodes>::give_back(std::move(done_));
  Spare<Node, PendingNodes>::give_back(std::move(pending_));
}

void Builder::finish(Mark mark, Kind kind, std::uint32_t at) {
  if (pending_.size() == mark) at = after_last(at);
  // `done_.size()` is read before the insert below, so it is the index the first child will get.
  Node parent{at, at, static_cast<std::uint32_t>(done_.size()), static_cast<std::uint32_t>(pending_.size() - mark), kind,
              Field::none, false, kind == Kind::ERROR};
  if (parent.child_count > 0) {
    parent.start = pending_[mark].start;
    parent.end = pending_.back().end;
  }
  for (std::size_t i = mark; i < pending_.size(); ++i) parent.has_error = parent.has_error || pending_[i].has_error;
  done_.insert(done_.end(), pending_.begin() + mark, pending_.end());
  pending_.resize(mark);
  pending_.push_back(parent);
}

Tree Builder::take(std::string_view text, Kind kind) {
  if (pending_.size() != 1 || pending_[0].kind != kind) finish(0, kind);
  done_.push_back(pending_.back());
  pending_.clear();
  const auto root = static_cast<std::uint32_t>(done_.size() - 1);
  return Tree(text, std::move(done_), root);
}

}  // namespace tevo::parse
