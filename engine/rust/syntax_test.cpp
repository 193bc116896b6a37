#include "engine/rust/syntax.hpp"
#include "engine/rust/syntax_tree_sitter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tevo::rust::syntax {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The first node of `kind` in source order, depth first.
std::optional<Node> find(const Node& node, std::string_view kind) {
  if (node.kind() == kind) return node;
  for (const Node& child : node.children()) {
    if (auto found = find(child, kind)) return found;
  }
  return std::nullopt;
}

using NewParser = Parser (*)();
Parser our_parser() { return Parser(); }

// Every test below runs with each parser the syntax layer can use.
class Syntax : public ::testing::TestWithParam<NewParser> {
 protected:
  Parser parser_of() const { return GetParam()(); }
  bool ours() const { return GetParam() == &our_parser; }
};

INSTANTIATE_TEST_SUITE_P(EachParser, Syntax, ::testing::Values(&tree_sitter_parser, &our_parser),
                         [](const auto& parser) { return parser.param == &our_parser ? "ours" : "tree_sitter"; });

File parsed(std::string text, NewParser new_parser) {
  Parser parser = new_parser();
  auto file = parser.parse(std::move(text));
  EXPECT_TRUE(file.has_value()) << file.error();
  return std::move(file.value());
}

TEST_P(Syntax, SpansCountLinesFromOneAndColumnsInCharacters) {
  const struct {
    const char* source;
    const char* kind;
    Span span;
    const char* text;
  } cases[] = {
      {"fn main() {}", "function_item", {{1, 0}, {1, 12}}, "fn main() {}"},
      {"fn f() {\n    let café = \"naïve\";\n}", "string_literal", {{2, 15}, {2, 22}}, "\"naïve\""},
      {"// ü ü ü\nstruct Ünïcode;", "type_identifier", {{2, 7}, {2, 14}}, "Ünïcode"},
      {"const S: &str = \"a\n🦀\nb\";", "string_literal", {{1, 16}, {3, 2}}, "\"a\n🦀\nb\""},
      {"fn f() { x(\"🦀\", y) }", "arguments", {{1, 10}, {1, 18}}, "(\"🦀\", y)"},
  };
  for (const auto& c : cases) {
    const File file = parsed(c.source, GetParam());
    const auto node = find(file.root(), c.kind);
    ASSERT_TRUE(node.has_value()) << c.source;
    EXPECT_EQ(node->span(), c.span) << c.source;
    EXPECT_EQ(node->text(), c.text) << c.source;
  }
}

TEST_P(Syntax, FailsTheFileOnlyWhenItsItemListIsBroken) {
  struct Expected {
    std::optional<std::string> failure;
    std::optional<std::string> local;
  };
  const struct {
    const char* source;
    Expected tree_sitter;
    Expected ours;  // differs where tree-sitter misreads valid Rust
  } cases[] = {
      {"fn a() {}\n", {}, {}},
      {"", {}, {}},
      {"fn f() {\n    let s = str![\"x\"];\n}", {std::nullopt, "syntax error at 2:16"}, {}},
      {"fn a() {}\nfn b() { let r = &raw; }", {std::nullopt, "syntax error at 2:16"}, {}},
      {"fn a() {}\nfn b() { let r = ; }", {std::nullopt, "syntax error at 2:16"}, {std::nullopt, "syntax error at 2:17"}},
      {"fn f( {", {"syntax error at 1:1", std::nullopt}, {"syntax error at 1:7", std::nullopt}},
      // Ours keeps an error inside the item it breaks, when the item is closed.
      {"fn f() { g(; }\nfn h() {}", {std::nullopt, "syntax error at 1:11"}, {std::nullopt, "syntax error at 1:12"}},
      {"fn a() {}\n}\n", {"syntax error at 2:1", std::nullopt}, {"syntax error at 2:1", std::nullopt}},
      {"unsafe extern \"C\" { fn f(); }", {"syntax error at 1:1", std::nullopt}, {}},
  };
  Parser parser = parser_of();
  for (const auto& c : cases) {
    const Expected& expected = ours() ? c.ours : c.tree_sitter;
    auto file = parser.parse(c.source);
    if (expected.failure) {
      ASSERT_FALSE(file.has_value()) << c.source;
      EXPECT_EQ(file.error(), *expected.failure) << c.source;
    } else {
      ASSERT_TRUE(file.has_value()) << c.source << ": " << file.error();
      EXPECT_EQ(file->local_error(), expected.local) << c.source;
    }
  }
}

// The file's edition reads its text and, later, its macro bodies: `gen {` opens a block only
// from 2024. (tree-sitter's grammar knows one edition.)
TEST(SyntaxEdition, ReadsTheFileAndItsMacroBodiesInTheFilesEdition) {
  const struct {
    Edition edition;
    const char* kind;
  } cases[] = {{Edition::rust2021, "struct_expression"}, {Edition::rust2024, "gen_block"}};
  for (const auto& c : cases) {
    Parser parser;
    auto file = parser.parse("fn f() {\n    let b = gen { };\n    m!(gen { });\n}\n", c.edition);
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->local_error(), std::nullopt) << c.kind;
    const auto value = find(file->root(), "let_declaration")->field("value");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->kind(), c.kind);
    auto body = parser.expressions(*find(file->root(), "token_tree"));
    ASSERT_TRUE(body.has_value()) << c.kind;
    ASSERT_EQ(body->expressions().size(), 1U);
    EXPECT_EQ(body->expressions()[0].kind(), c.kind);
  }
}

TEST_P(Syntax, ItemsCarryTheAttributesAndDocCommentsWrittenBeforeThem) {
  const File file = parsed(
      "//! crate docs\n"
      "#![allow(dead_code)]\n"
      "// a plain comment\n"
      "/// Documented.\n"
      "#[derive(Debug)]\n"
      "// between\n"
      "pub struct S;\n"
      "\n"
      "fn bare() {}\n",
      GetParam());
  const auto items = items_of(file.root());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].node.kind(), "struct_item");
  ASSERT_EQ(items[0].attributes.size(), 2u);
  EXPECT_EQ(items[0].attributes[0].kind(), "line_comment");
  EXPECT_EQ(doc_text(items[0].attributes[0]), " Documented.");
  EXPECT_EQ(items[0].attributes[1].kind(), "attribute_item");
  EXPECT_EQ(items[0].span, (Span{{4, 0}, {7, 13}}));
  EXPECT_TRUE(items[1].attributes.empty());
  EXPECT_EQ(items[1].span, items[1].node.span());

  const auto inner = inner_attributes(file.root());
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_TRUE(is_inner_doc(inner[0]));
  EXPECT_EQ(doc_text(inner[0]), " crate docs");
  EXPECT_EQ(inner[1].text(), "#![allow(dead_code)]");
}

TEST_P(Syntax, FieldsNameTheGrammarsParts) {
  const File file = parsed("impl<T> Display for Point<T> { fn fmt(&self) {} }", GetParam());
  const Node impl = file.root().named_children().at(0);
  ASSERT_EQ(impl.kind(), "impl_item");
  EXPECT_EQ(impl.field("trait")->text(), "Display");
  EXPECT_EQ(impl.field("type")->text(), "Point<T>");
  EXPECT_FALSE(impl.field("nonsense").has_value());
  const auto methods = items_of(*impl.field("body"));
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(methods[0].node.field("name")->text(), "fmt");

  const File call = parsed("fn f() { g(a, b); }", GetParam());
  EXPECT_EQ(find(call.root(), "call_expression")->field("function")->text(), "g");
}

// The texts of a macro body's expressions, or nothing when it is not a list.
std::optional<std::vector<std::string>> expressions_of(const std::string& source, NewParser new_parser) {
  Parser parser = new_parser();
  auto file = parser.parse(source);
  EXPECT_TRUE(file.has_value()) << source;
  if (!file) return std::nullopt;
  auto tree = find(file->root(), "token_tree");
  EXPECT_TRUE(tree.has_value()) << source;
  auto list = parser.expressions(*tree);
  if (!list) return std::nullopt;
  std::vector<std::string> texts;
  for (const Node& expression : list->expressions()) texts.emplace_back(expression.text());
  return texts;
}

TEST_P(Syntax, ReadsMacroBodiesAsExpressionLists) {
  using Texts = std::vector<std::string>;
  const struct {
    const char* source;
    std::optional<Texts> expressions;
  } cases[] = {
      {"fn f() { println!(\"{}: {}\", a, b.c()); }", Texts{"\"{}: {}\"", "a", "b.c()"}},
      {"fn f() { v!(1, 2,); }", Texts{"1", "2"}},
      {"fn f() { v!(); }", Texts{}},
      {"fn f() { v![x; 4]; }", std::nullopt},
      {"fn f() { m!(a => b); }", std::nullopt},
      {"fn f() { m!(struct S;); }", std::nullopt},
      {"fn f() { m! { if x { 1 } else { 2 } } }", Texts{"if x { 1 } else { 2 }"}},
      {"fn f() { write!(out, \"{}\", |x| x + 1)?; }", Texts{"out", "\"{}\"", "|x| x + 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(expressions_of(c.source, GetParam()), c.expressions) << c.source;
}

TEST_P(Syntax, MacroBodyExpressionsKeepTheFilesPositions) {
  Parser parser = parser_of();
  auto file = parser.parse("fn f() {\n    println!(\"é {}\",\n             café);\n}\n");
  ASSERT_TRUE(file.has_value());
  auto list = parser.expressions(*find(file->root(), "token_tree"));
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->expressions().size(), 2u);
  EXPECT_EQ(list->expressions()[0].span(), (Span{{2, 13}, {2, 19}}));
  const Node second = list->expressions()[1];
  EXPECT_EQ(second.text(), "café");
  EXPECT_EQ(second.span(), (Span{{3, 13}, {3, 17}}));
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// How many nodes a plain recursive walk reaches, macro bodies read as the visitors read them.
std::size_t walk(Parser& parser, const Node& node) {
  std::size_t count = 1;
  for (const Node& child : node.children()) {
    if (child.kind() == "token_tree" && node.kind() == "macro_invocation") {
      if (auto list = parser.expressions(child)) {
        for (const Node& expression : list->expressions()) count += walk(parser, expression);
      }
      continue;
    }
    count += walk(parser, child);
  }
  return count;
}

// Every walk stops at the deepest level, which overflowed the stack before, and the file then
// names where; a file within the limit is walked whole.
TEST_P(Syntax, WalksStopAtTheDeepestNestingAndTheFileSaysWhere) {
  // Our parser stops where its own nesting passes the limit, which counts levels of syntax
  // rather than of the tree, so the place differs for some.
  const struct {
    std::string source;
    std::optional<std::string> tree_sitter;
    std::optional<std::string> ours;
  } cases[] = {
      {"pub const X: u64 = 1" + repeated("+1", 50000) + ";", "nesting deeper than 5000 levels at 1:20",
       "nesting deeper than 5000 levels at 1:20"},
      {"pub const X: u64 = " + repeated("(", 50000) + "1" + repeated(")", 50000) + ";",
       "nesting deeper than 5000 levels at 1:5018", "nesting deeper than 1000 levels at 1:1019"},
      {"fn f() { a" + repeated(".b()", 50000) + "; }", "nesting deeper than 5000 levels at 1:10",
       "nesting deeper than 5000 levels at 1:10"},
      {"fn f() " + repeated("{", 50000) + repeated("}", 50000), "nesting deeper than 5000 levels at 1:2507",
       "nesting deeper than 1000 levels at 1:508"},
      {"fn f() { let v = " + repeated("vec![", 20000) + "1" + repeated("]", 20000) + "; }",
       "nesting deeper than 5000 levels at 1:12508", "nesting deeper than 1000 levels at 1:5007"},
      {"pub const X: u64 = " + repeated("(", 900) + "1" + repeated(")", 900) + ";", std::nullopt, std::nullopt},
      {"fn f() { let v = " + repeated("vec![", 900) + "1" + repeated("]", 900) + "; }", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Parser parser = parser_of();
    const File file = parsed(c.source, GetParam());
    EXPECT_GT(walk(parser, file.root()), 1000U);
    EXPECT_EQ(file.nesting_error(), ours() ? c.ours : c.tree_sitter) << c.source.substr(0, 40);
  }
}

TEST_P(Syntax, RefusesFilesTooLargeToAnalyse) {
  Parser parser = parser_of();
  const std::string large(largest_file + 1, ' ');
  EXPECT_EQ(parser.parse(large).error(), "too large to analyse (" + std::to_string(largest_file + 1) + " bytes)");
  EXPECT_TRUE(parser.parse(std::string(largest_file, ' ')).has_value());
}

// Finding the first error once recursed as deep as the nesting. Our parser stops at the
// nesting limit first, which is the file's nesting error rather than a syntax error.
TEST_P(Syntax, FindsAnErrorBelowDeepNesting) {
  const File file = parsed("fn f() { let x = " + repeated("(", 50000) + "1 +" + repeated(")", 50000) + "; }", GetParam());
  if (ours()) {
    EXPECT_EQ(file.local_error(), std::nullopt);
    EXPECT_EQ(file.nesting_error(), "nesting deeper than 1000 levels at 1:1016");
  } else {
    EXPECT_EQ(file.local_error(), "syntax error at 1:50021");
  }
}

// Each level of nested macro calls is read once: reading every body's expressions in turn
// reads little more than the file, where reading each body whole read the inner ones again at
// every level (quadratic: 2 048 levels took 30 s).
TEST_P(Syntax, NestedMacroBodiesAreReadOncePerLevel) {
  const std::string formats = "fn f() { let s = " + repeated("format!(\"{}\", ", 400) + "1" + repeated(")", 400) + "; }";
  const std::string vecs = "fn f() { let v = " + repeated("vec![g(h!(1), ", 400) + "1" + repeated("), 2]", 400) + "; }";
  for (const std::string& source : {formats, vecs}) {
    Parser parser = parser_of();
    auto file = parser.parse(source);
    ASSERT_TRUE(file.has_value());
    const std::size_t nodes = walk(parser, file->root());
    EXPECT_GT(nodes, 2400U);  // every level was read
    EXPECT_FALSE(file->nesting_error());
    EXPECT_LT(parser.bytes_read(), 3 * source.size()) << source.substr(0, 40);
  }
}

// A macro called inside a body is read from where it stands, whatever the grammar made of
// the call around it: through a method call, an argument list, or not a call at all.
TEST_P(Syntax, MacroBodiesInsideBodiesReadAsBefore) {
  const char* source = "fn f() { outer!(a.m(inner!(x + 1, y)), return !(z), [v![1, 2]], w!{3}); }";
  Parser parser = parser_of();
  auto file = parser.parse(source);
  ASSERT_TRUE(file.has_value());
  auto outer = parser.expressions(*find(file->root(), "token_tree"));
  ASSERT_TRUE(outer.has_value());
  std::vector<std::string> bodies;
  std::function<void(const Node&)> read = [&](const Node& node) {
    for (const Node& child : node.children()) {
      if (child.kind() == "token_tree" && node.kind() == "macro_invocation") {
        auto list = parser.expressions(child);
        ASSERT_TRUE(list.has_value()) << child.text();
        for (const Node& expression : list->expressions()) {
          bodies.emplace_back(expression.text());
          read(expression);
        }
      } else {
        read(child);
      }
    }
  };
  for (const Node& expression : outer->expressions()) read(expression);
  EXPECT_THAT(bodies, ElementsAre("x + 1", "y", "1", "2", "3"));
  EXPECT_THAT(outer->expressions()[1].text(), "return !(z)");
}

}  // namespace
}  // namespace tevo::rust::syntax
