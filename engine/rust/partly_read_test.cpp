/*
 * Parses short Rust sources and checks which items partly_read names for the errors in them, and
 * where. A helper turns each answer into one string, and a table of named cases holds the strings
 * expected, so a new case is one more row.
 */
#include "engine/rust/partly_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tevo::rust {
namespace {

using ::testing::ElementsAreArray;

// "line:column item" of each item `source` holds an error in, line 1-based, column 0-based.
std::vector<std::string> partly_read_in(const std::string& source) {
  syntax::Parser parser;
  auto file = parser.parse(source);
  // The message is built only when the check fails, which is when `file` holds an error to show.
  EXPECT_TRUE(file.has_value()) << source << ": " << file.error();
  std::vector<std::string> said;
  // An EXPECT does not end the function, so this return keeps `*file` from being read when there
  // is no file.
  if (!file) return said;
  for (const PartlyRead& part : partly_read("src/lib.rs", *file)) {
    EXPECT_EQ(part.path, "src/lib.rs");
    said.push_back(fmt::format("{}:{} {}", part.line, part.column, part.item));
  }
  return said;
}

TEST(PartlyRead, NamesTheInnermostItemAtItsFirstError) {
  const struct {
    const char* name;
    const char* source;
    // Columns count from 0: in `    let x = ;` the `=` stands at 10, so the missing expression is
    // reported at 11, not at the `;` in 12.
    std::vector<std::string> said;
  } cases[] = {
      {"no error", "fn f() { let x = 1; }\n", {}},
      // A missing token stands right after the one before it.
      {"a function", "fn parse() {\n    let x = ;\n}\n", {"2:11 fn parse"}},
      {"one per item, at its first error", "fn a() { let x = ; let y = ; }\nfn b() {}\nfn c() { g(; }\n",
       {"1:16 fn a", "3:11 fn c"}},
      {"a method is its own item", "impl Display for Foo {\n    fn fmt(&self) { let x = ; }\n}\n", {"2:27 fn fmt"}},
      {"an impl's own error, its header named on one line",
       "impl<T> fmt::Display\n    for Wrapper<T> {\n    fn fmt(&self) {}\n    let x = 1;\n}\n",
       {"4:4 impl fmt::Display for Wrapper<T>"}},
      {"a method's error, then its impl's", "impl Foo {\n    fn a() { let x = ; }\n    let y = 1;\n}\n",
       {"2:20 fn a", "3:4 impl Foo"}},
      {"a struct", "struct Holder {\n    a: ,\n}\n", {"2:6 struct Holder"}},
      {"an enum", "enum E { A = , B }\n", {"1:12 enum E"}},
      {"a module's items, each its own", "mod tests {\n    #[test]\n    fn t() { let = ; }\n    struct S { a: }\n}\n",
       {"3:16 fn t", "4:17 struct S"}},
      {"a trait's method", "trait T {\n    fn m(&self) -> ;\n}\n", {"2:18 fn m"}},
      {"an extern block's function", "extern \"C\" {\n    fn f(x: ) ;\n}\n", {"2:11 fn f"}},
      {"a function inside a function is the outer one's", "fn outer() {\n    fn inner() { let x = ; }\n}\n",
       {"2:24 fn outer"}},
      {"a macro", "macro_rules! m {\n    () => {};\n    () {};\n}\n", {"3:6 macro_rules! m"}},
      {"an item without a name: its kind", "use a::{b, ;\nfn f() {}\n", {"1:12 use"}},
      {"an attribute is its item's", "#[doc = ]\nfn f() {}\n", {"1:7 fn f"}},
      {"an attribute outside any item is itself", "#![doc = ]\nfn f() {}\n#[doc = ]\n", {"1:8 #![...]", "3:7 #[...]"}},
  };
  // ElementsAreArray asks for the same strings in the same order, so an item reported twice fails
  // too; after a failing case the rest still run.
  for (const auto& c : cases) EXPECT_THAT(partly_read_in(c.source), ElementsAreArray(c.said)) << c.name;
}

}  // namespace
}  // namespace tevo::rust
