// The syntax layer on our own parser (engine/parse).

#include <algorithm>
#include <array>

#include "engine/parse/parser.hpp"
#include "engine/parse/spare.hpp"
#include "engine/rust/syntax_tree.hpp"

namespace tevo::rust::syntax {
namespace {

// The field named so, or `none` when there is no such field.
parse::Field field_named(std::string_view name) {
  static const std::array<std::string_view, parse::field_count> names = [] {
    std::array<std::string_view, parse::field_count> all{};
    for (std::size_t i = 1; i < all.size(); ++i) all[i] = parse::name_of(static_cast<parse::Field>(i));
    return all;
  }();
  const auto found = std::ranges::find(names.begin() + 1, names.end(), name);
  return found == names.end() ? parse::Field::none : static_cast<parse::Field>(found - names.begin());
}

class OwnTree;

// What reading macro bodies needs of the file: its tokens once read, where each group closes,
// and the file's macro bodies by their first byte, which bodies read on their own stand for.
struct FileTokens {
  FileTokens() = default;
  FileTokens(const FileTokens&) = delete;
  FileTokens& operator=(const FileTokens&) = delete;
  ~FileTokens() { parse::reuse(std::move(tokens)); }

  std::vector<parse::Token> tokens;
  std::vector<std::uint32_t> closing;            // made on the first body read
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bodies;  // (first byte, node index), made with it
  const OwnTree* tree = nullptr;
  parse::Edition edition = parse::Edition::rust2021;  // the file's, which its macro bodies are read in
};

class OwnTree final : public Tree {
 public:
  // `root_depth` is how far below the file's root this tree's root sits.
  OwnTree(parse::Parsed parsed, const Source* source, std::uint16_t root_depth, std::shared_ptr<FileTokens> file)
      : Tree(source), tree_(std::move(parsed.tree)), file_(std::move(file)), depth_(parse::Spare<std::uint16_t, OwnTree>::take()) {
    depth_.resize(tree_.size(), 0);
    depth_[tree_.root_index()] = root_depth;
    // Children come before their parent: from the root down, each node's depth is known
    // before its children's.
    for (std::uint32_t i = tree_.root_index() + 1; i-- > 0;) {
      const parse::Node& node = tree_.at(i);
      const auto below = static_cast<std::uint16_t>(std::min<int>(depth_[i] + 1, UINT16_MAX));
      for (std::uint32_t c = 0; c < node.child_count; ++c) depth_[node.first_child + c] = below;
    }
  }

  ~OwnTree() override { parse::Spare<std::uint16_t, OwnTree>::give_back(std::move(depth_)); }

  Node root() const override { return node(tree_.root_index()); }
  std::string_view kind(std::uint32_t index) const override { return tree_.kind_of(tree_.at(index)); }
  bool is_named(std::uint32_t index) const override { return tree_.at(index).kind != parse::Kind::token; }
  bool is_error(std::uint32_t index) const override { return tree_.at(index).kind == parse::Kind::ERROR; }
  bool is_missing(std::uint32_t index) const override { return tree_.at(index).missing; }
  bool has_error(std::uint32_t index) const override { return tree_.at(index).has_error; }
  std::uint32_t start_byte(std::uint32_t index) const override { return tree_.at(index).start; }
  std::uint32_t end_byte(std::uint32_t index) const override { return tree_.at(index).end; }

  std::vector<Node> children(const Node& parent) const override {
    return children_where(parent, [](const parse::Node&) { return true; });
  }
  std::vector<Node> named_children(const Node& parent) const override {
    return children_where(parent, [](const parse::Node& child) { return child.kind != parse::Kind::token; });
  }
  std::optional<Node> field(const Node& parent, std::string_view name) const override {
    const parse::Field wanted = field_named(name);
    if (wanted == parse::Field::none) return std::nullopt;
    auto found = children_where(parent, [wanted](const parse::Node& child) { return child.field == wanted; });
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  std::vector<Node> fields(const Node& parent, std::string_view name) const override {
    const parse::Field wanted = field_named(name);
    if (wanted == parse::Field::none) return {};
    return children_where(parent, [wanted](const parse::Node& child) { return child.field == wanted; });
  }

  static const OwnTree& of(const Node& node) { return static_cast<const OwnTree&>(tree_of(node)); }
  std::uint16_t depth_of(const Node& node) const { return depth_[index_of(node)]; }
  const std::shared_ptr<FileTokens>& file() const { return file_; }

  // The file's node a macro body left unread here stands for, or `node` itself.
  Node original(const Node& node) const {
    const parse::Node& own = tree_.at(index_of(node));
    if (own.kind != parse::Kind::token_tree || own.child_count > 0 || file_->tree == this) return node;
    const auto found = std::ranges::lower_bound(file_->bodies, std::pair{own.start, 0u});
    if (found == file_->bodies.end() || found->first != own.start) return node;
    return file_->tree->node(found->second);
  }

  // Makes what reading macro bodies needs, once.
  void index_bodies() const {
    if (!file_->closing.empty()) return;
    file_->closing = parse::closing_delimiters(source().text(), file_->tokens);
    for (std::uint32_t i = 0; i < tree_.size(); ++i) {
      const parse::Node& node = tree_.at(i);
      if (node.kind != parse::Kind::macro_invocation) continue;
      for (std::uint32_t c = 0; c < node.child_count; ++c) {
        const parse::Node& child = tree_.child(node, c);
        if (child.kind == parse::Kind::token_tree) file_->bodies.emplace_back(child.start, node.first_child + c);
      }
    }
    std::ranges::sort(file_->bodies);
  }

 private:
  template <class Keep>
  std::vector<Node> children_where(const Node& parent_node, Keep keep) const {
    if (const Node stands_for = original(parent_node); stands_for != parent_node) {
      return of(stands_for).children_where(stands_for, keep);
    }
    const std::uint32_t index = index_of(parent_node);
    const parse::Node& parent = tree_.at(index);
    if (parent.child_count > 0 && depth_[index] >= deepest_nesting) {
      source().refuse_below(parent.start);
      return {};
    }
    std::vector<Node> children;
    for (std::uint32_t i = parent.first_child; i < parent.first_child + parent.child_count; ++i) {
      if (keep(tree_.at(i))) children.push_back(node(i));
    }
    return children;
  }

  parse::Tree tree_;
  std::shared_ptr<FileTokens> file_;
  std::vector<std::uint16_t> depth_;
};

// The first node, in source order, that is an error or a missing token, below `index`.
std::optional<std::uint32_t> first_error_below(const parse::Tree& tree, std::uint32_t index) {
  std::vector<std::uint32_t> pending = {index};
  while (!pending.empty()) {
    const parse::Node& node = tree.at(pending.back());
    pending.pop_back();
    if (node.kind == parse::Kind::ERROR || node.missing) return node.start;
    if (!node.has_error) continue;
    for (std::uint32_t c = node.child_count; c-- > 0;) pending.push_back(node.first_child + c);
  }
  return std::nullopt;
}

class OwnBackend final : public Backend {
 public:
  Result<File> parse(std::unique_ptr<Source> source, Edition edition) override {
    bytes_read += source->text().size();
    parse::Parsed parsed = parse::parse_file(source->text(), edition);
    const parse::Tree& tree = parsed.tree;
    const parse::Node& root = tree.root();
    // An error that breaks the item list loses the file; one inside an item does not, unless
    // the item runs on to the end of the text unclosed.
    if (parsed.ran_out && parsed.error_at) return fail(error_message(*source, *parsed.error_at));
    for (std::uint32_t c = 0; c < root.child_count; ++c) {
      const parse::Node& item = tree.child(root, c);
      if (item.kind == parse::Kind::ERROR || item.missing) {
        return fail(error_message(*source, first_error_below(tree, root.first_child + c).value_or(item.start)));
      }
    }
    std::optional<std::string> local;
    if (parsed.too_deep_at) {
      // Nesting past the limit is the file's nesting error, not a syntax error of its own.
      source->refuse_below(*parsed.too_deep_at, parse::deepest_nesting);
    } else if (auto error = first_error_below(tree, tree.root_index())) {
      local = error_message(*source, *error);
    }
    auto file = std::make_shared<FileTokens>();
    file->tokens = std::move(parsed.tokens);
    file->edition = edition;
    auto own = std::make_unique<OwnTree>(std::move(parsed), source.get(), 0, file);
    file->tree = own.get();
    return File(std::move(source), std::move(own), std::move(local));
  }

  std::optional<ExpressionList> expressions(Node token_tree) override {
    const OwnTree& from = OwnTree::of(token_tree);
    const Node body = from.original(token_tree);
    const OwnTree& file_tree = OwnTree::of(body);
    file_tree.index_bodies();
    const FileTokens& file = *file_tree.file();
    const auto open = std::ranges::lower_bound(file.tokens, body.start_byte(), {}, &parse::Token::start);
    if (open == file.tokens.end() || open->start != body.start_byte()) return std::nullopt;
    const std::string& text = file_tree.source().text();
    std::vector<parse::Token> tokens =
        parse::macro_body_tokens(text, file.tokens, file.closing, static_cast<std::uint32_t>(open - file.tokens.begin()));
    for (const parse::Token& token : tokens) {
      if (token.kind != parse::TokenKind::group) bytes_read += token.end - token.start;
    }
    auto parsed = parse::parse_expressions(text, std::move(tokens), file.edition);
    if (!parsed || parsed->too_deep_at) return std::nullopt;
    // The expressions sit one level below the body, as if they were its children.
    auto tree = std::make_unique<OwnTree>(std::move(*parsed), &file_tree.source(), file_tree.depth_of(body),
                                          file_tree.file());
    std::vector<Node> expressions;
    for (const Node& child : tree->root().named_children()) {
      if (!child.is_comment() && child.kind() != "attribute_item") expressions.push_back(child);
    }
    return ExpressionList(std::move(tree), std::move(expressions));
  }
};

}  // namespace

std::unique_ptr<Backend> own_backend() { return std::make_unique<OwnBackend>(); }

}  // namespace tevo::rust::syntax
