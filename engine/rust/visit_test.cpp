/*
 * Runs small Rust sources through the file visitor and compares the fact lines it writes with
 * expected JSON lines. A snippet is parsed, put through the first pass, then visited with a writer
 * that fills a string, and that string is cut into lines. Tables of rows give each snippet the
 * lines that must appear and the text that must not, while the fingerprint test works on the lines
 * directly. The tests cover structure, body fingerprints, imports and calls, the origin of spawned
 * programs and variables, and code that weakens its own checks. Evidence is compared exactly, so
 * moving a snippet's text by one column changes the expected lines.
 */
#include "engine/rust/visit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tevo::rust::visit {
namespace {

// Rows fill this by position, as in {"mod inner ...", "src/net/client.rs", false, "net::client"},
// so the order of the fields is part of how the tables are read. New fields belong at the end with
// a default, or existing rows change meaning.
struct Snippet {
  std::string source;
  std::string path = "src/lib.rs";
  // Set by hand in each row: a path such as tests/it.rs is passed on as it is, and this flag is
  // what tells the first pass and the visitor that the whole file is test code.
  bool is_test = false;
  // The module path put between the package and the symbol name. With "net::client", function f in
  // mod inner becomes sym:app::net::client::inner::f; left empty, a top-level f is sym:app::f.
  std::string module = "";
};

// The fact lines a snippet gives as one file of the one-package workspace "app", whose
// sibling package is "my-lib".
std::vector<std::string> facts_of(const Snippet& snippet) {
  // Declared first because the visitor keeps a reference to it and uses it again during the visit,
  // to read macro bodies.
  syntax::Parser parser;
  auto file = parser.parse(snippet.source);
  // EXPECT is used because the fatal ASSERT macros need a function returning void. The empty
  // result on the next line then also fails every row that expects a line, but lets the absent
  // checks pass, so this message is the one to read first.
  EXPECT_TRUE(file.has_value()) << snippet.source;
  if (!file) return {};
  // The syntax tree moves in here, so later steps must go through parsed.syntax and not through
  // file. The first pass gets only a pointer to this object, which therefore stays a named local
  // for the rest of the function.
  const prepass::ParsedFile parsed{snippet.path, std::move(*file), snippet.module, snippet.is_test};
  prepass::PackageFacts facts = prepass::PackageFacts::gather({&parsed});
  // The visitor reads the facts through the writer's deferred records. Completing them before the
  // visit lets constants and function results be looked up whether or not the writer keeps a
  // journal.
  facts.resolve();

  // The lines are read from this buffer right after the visit with no closing step in between, so
  // the helper relies on the records having reached it by the time visit_file returns.
  std::string buffer;
  schema::Writer writer(buffer);
  // A named local, since the visitor stores a reference to the map and a temporary in the
  // constructor call would be gone before the visit. Keys are spelt as in Rust code and values as
  // package ids, so `use my_lib::Thing` leads to pkg:my-lib, while serde has no entry and becomes
  // ext:serde.
  const std::map<std::string, std::string> crates = {{"app", "pkg:app"}, {"my_lib", "pkg:my-lib"}};
  FileVisitor visitor(writer, "pkg:app", snippet.path, snippet.module, snippet.is_test, crates,
                      facts.aliases_for(snippet.path), facts, parser);
  // The file's own `#![...]` attributes are handed over separately from its items, with the file
  // as the source of the edge. That gives the row with `#![allow(dead_code, ...)]` its edge from
  // file:src/lib.rs with scope "crate", where an attribute on a function gives scope "item".
  visitor.record_silencing(schema::Id::file(snippet.path), syntax::inner_attributes(parsed.syntax.root()), "crate");
  visitor.visit_file(parsed.syntax);

  // Each record takes one line, and getline drops the line break, so the entries can be compared
  // directly with the raw strings in the tables.
  std::vector<std::string> lines;
  std::istringstream stream(buffer);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace
}  // namespace tevo::rust::visit


namespace tevo::rust::visit {
namespace {

// The two lists match differently: present needs a whole line equal to the last character, absent
// looks for a fragment anywhere. An absent text must therefore not occur by chance inside a longer
// name: "ext:g" would also be found in "ext:get".
struct Row {
  const char* name;
  Snippet snippet;
  std::vector<std::string> present;  // whole lines that must be written
  std::vector<std::string> absent;   // text no line may hold
};

// Visits the snippet once and tests both lists against the same output. Only membership is tested,
// so the order of lines, repeated lines and additional lines go unnoticed unless an absent text
// rules them out. The checks are not fatal, so one run reports all mismatches of a row together
// with the full output.
void check(const Row& row) {
  const auto lines = facts_of(row.snippet);
  // The line break after each record keeps an absent text from matching across the end of one
  // record and the start of the next.
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  for (const auto& line : row.present) {
    EXPECT_THAT(lines, ::testing::Contains(line)) << row.name << "\n" << all;
  }
  for (const auto& text : row.absent) {
    EXPECT_EQ(all.find(text), std::string::npos) << row.name << ": " << text << "\n" << all;
  }
}

// In the evidence, lines count from 1 with both ends included, while columns count from 0 and the
// end is exclusive: `a: u32` at columns 21 to 26 is written [21,27]. Over several lines the first
// column belongs to the first line and the second to the last line. So struct P, with its doc
// comment and derive, has lines [1,3] and columns [0,34], and its "lines" is 3.
TEST(FileVisitor, WritesSymbolsSignaturesAndTypes) {
  // The receiver takes position 0 without getting a param edge, which puts `a` at 1 and the tuple
  // at 2. Type texts keep a space only between identifier characters, hence `&'a[T]` but `&'a
  // str`. Methods of a trait get no symbols of their own: the call to helper inside the default
  // body of d is written from sym:app::Tr. In the module row, `cfg(test)` gives its functions the
  // test role and `cfg(not(test))` must not, which the exact line for prod::p proves.
  const Row rows[] = {
      {"parameters count the receiver; a tuple pattern is named _",
       {"struct S;\nimpl S { fn f(&self, a: u32, (x, y): (u8, u8)) {} }"},
       {R"j({"t":"edge","kind":"param","from":"sym:app::S::f","to":"type:u32","ev":[{"file":"src/lib.rs","line":[2,2],"col":[21,27],"extractor":"rust"}],"attrs":{"name":"a","position":1}})j",
        R"j({"t":"edge","kind":"param","from":"sym:app::S::f","to":"type:(u8,u8)","ev":[{"file":"src/lib.rs","line":[2,2],"col":[29,45],"extractor":"rust"}],"attrs":{"name":"_","position":2}})j"},
       {R"j("name":"self")j"}},
      {"a generic return type writes every type and its arguments",
       {"fn f() -> Result<Vec<String>, Error> { todo!() }"},
       {R"j({"t":"node","id":"type:Result<Vec<String>,Error>","kind":"type","attrs":{"base":"Result","text":"Result<Vec<String>,Error>"}})j",
        R"j({"t":"edge","kind":"type_arg","from":"type:Result<Vec<String>,Error>","to":"type:Vec<String>","attrs":{"position":0}})j",
        R"j({"t":"edge","kind":"type_arg","from":"type:Result<Vec<String>,Error>","to":"type:Error","attrs":{"position":1}})j",
        R"j({"t":"edge","kind":"type_arg","from":"type:Vec<String>","to":"type:String","attrs":{"position":0}})j",
        R"j({"t":"edge","kind":"returns","from":"sym:app::f","to":"type:Result<Vec<String>,Error>","ev":[{"file":"src/lib.rs","line":[1,1],"col":[10,36],"extractor":"rust"}]})j"},
       {}},
      {"references keep lifetimes; bases look through them",
       {"fn f(x: &'a [T]) -> Option<&'a str> { None }"},
       {R"j({"t":"node","id":"type:&'a[T]","kind":"type","attrs":{"text":"&'a[T]"}})j",
        R"j({"t":"edge","kind":"type_arg","from":"type:&'a[T]","to":"type:T","attrs":{"position":0}})j",
        R"j({"t":"node","id":"type:&'a str","kind":"type","attrs":{"base":"str","text":"&'a str"}})j",
        R"j({"t":"edge","kind":"type_arg","from":"type:Option<&'a str>","to":"type:&'a str","attrs":{"position":0}})j"},
       {}},
      {"tuple struct fields are numbered; attributes count towards the span",
       {"/// A point.\n#[derive(Debug)]\npub struct P(u8, #[x] pub String);"},
       {R"j({"t":"node","id":"sym:app::P","kind":"symbol","attrs":{"lang:kind":"struct","lines":3,"name":"P"}})j",
        R"j({"t":"edge","kind":"contains","from":"file:src/lib.rs","to":"sym:app::P","ev":[{"file":"src/lib.rs","line":[1,3],"col":[0,34],"extractor":"rust"}]})j",
        R"j({"t":"edge","kind":"defines","from":"sym:app::P","to":"type:P"})j",
        R"j({"t":"edge","kind":"has_field","from":"type:P","to":"type:u8","ev":[{"file":"src/lib.rs","line":[3,3],"col":[13,15],"extractor":"rust"}],"attrs":{"name":"0"}})j",
        R"j({"t":"edge","kind":"has_field","from":"type:P","to":"type:String","ev":[{"file":"src/lib.rs","line":[3,3],"col":[17,32],"extractor":"rust"}],"attrs":{"name":"1"}})j"},
       {}},
      {"enums define their type and each variant's",
       {"enum E { A, B { x: u8 } }"},
       {R"j({"t":"edge","kind":"defines","from":"sym:app::E","to":"type:E"})j",
        R"j({"t":"edge","kind":"defines","from":"sym:app::E","to":"type:E::A"})j",
        R"j({"t":"edge","kind":"has_field","from":"type:E::B","to":"type:u8","ev":[{"file":"src/lib.rs","line":[1,1],"col":[16,21],"extractor":"rust"}],"attrs":{"name":"x"}})j"},
       {}},
      {"a trait impl is named <Self as Trait>; its methods hang from the self type",
       {"impl<T> Display for Point<T> { fn fmt(&self) {} }\ntrait Tr { fn d(&self) { helper(); } fn s(); }\nfn helper() {}"},
       {R"j({"t":"node","id":"sym:app::<Point as Display>","kind":"symbol","attrs":{"lang:kind":"impl","lines":1,"name":"<Point as Display>"}})j",
        R"j({"t":"node","id":"sym:app::Point::fmt","kind":"symbol","attrs":{"lang:kind":"method","lines":1,"name":"fmt"}})j",
        R"j({"t":"edge","kind":"contains","from":"sym:app::<Point as Display>","to":"sym:app::Point::fmt","ev":[{"file":"src/lib.rs","line":[1,1],"col":[31,47],"extractor":"rust"}]})j",
        R"j({"t":"edge","kind":"calls","from":"sym:app::Tr","to":"ext:helper","confidence":"inferred","attrs":{"form":"path","via":"name"}})j"},
       {"sym:app::Tr::d", "sym:app::Tr::s"}},
      {"modules, the module prefix and inline test modules",
       {"mod inner { fn f() {} }\n#[cfg(test)]\nmod tests { fn t() {} }\n#[cfg(not(test))]\nmod prod { fn p() {} }",
        "src/net/client.rs", false, "net::client"},
       {R"j({"t":"node","id":"sym:app::net::client::inner::f","kind":"symbol","attrs":{"lang:kind":"fn","lines":1,"name":"f"}})j",
        R"j({"t":"node","id":"sym:app::net::client::tests::t","kind":"symbol","attrs":{"lang:kind":"fn","lines":1,"name":"t","role":"test"}})j",
        R"j({"t":"node","id":"sym:app::net::client::prod::p","kind":"symbol","attrs":{"lang:kind":"fn","lines":1,"name":"p"}})j"},
       {}},
  };
  // Each check builds its own parser, facts and buffer, so rows do not affect each other and can
  // be reordered or added freely.
  for (const auto& row : rows) check(row);
}

// A function whose body prints as "{ let x = \"<n characters>\" ; }", 16 + n bytes.
std::string body_of_length(std::size_t bytes) {
  // The length is that of the printed tokens, so the line breaks and indentation here do not
  // count: 220 asks for 204 letters. Values below 16 would wrap around in the unsigned subtraction
  // and ask for an impossible string.
  return "fn f() {\n    let x = \"" + std::string(bytes - 16, 'a') + "\";\n}";
}

// The pair 219 and 220 fixes the limit from both sides: the shorter body gets no digest, the
// longer one does.
TEST(FileVisitor, FingerprintsBodiesOf220BytesAndMoreOutsideTests) {
  EXPECT_THAT(facts_of({body_of_length(219)}), ::testing::Not(::testing::Contains(::testing::HasSubstr("\"body\""))));
  EXPECT_THAT(facts_of({body_of_length(220)}), ::testing::Contains(::testing::HasSubstr("\"body\":\"")));
  EXPECT_THAT(facts_of({body_of_length(220), "tests/it.rs", true}),
              ::testing::Not(::testing::Contains(::testing::HasSubstr("\"body\""))));
  // Shows that the test function's symbol is still written, with its role. Without this, the check
  // before it would also pass if the visitor wrote nothing at all for test files.
  EXPECT_THAT(facts_of({body_of_length(220), "tests/it.rs", true}),
              ::testing::Contains(::testing::HasSubstr(R"j("lang:kind":"fn","lines":3,"name":"f","role":"test")j")));

  // Gives the first digest in the output, with its `"body":"` marker still in front; that is
  // harmless because both sides of a comparison carry it. The marker is 8 characters long, so the
  // search for the closing quote starts at `at + 8`; starting earlier would stop at one of the
  // marker's own quotes.
  const auto fingerprint = [](const std::string& source) {
    for (const auto& line : facts_of({source})) {
      const auto at = line.find("\"body\":\"");
      if (at != std::string::npos) return line.substr(at, line.find('"', at + 8) - at);
    }
    return std::string("none");
  };
  // The string alone reaches 220 bytes, so all three bodies below are over the limit however they
  // are laid out.
  const std::string long_text(220, 'b');
  const std::string plain = "fn f() { let x = g(\"" + long_text + "\", 1); }";
  // The same tokens as plain with a comment, line breaks and extra spaces added, whereas other
  // changes a single token, x to y. Layout must not alter the digest; a renamed variable must.
  const std::string laid_out = "fn f() {\n    // a comment\n    let  x =\n        g( \"" + long_text + "\" , 1 ) ;\n}";
  const std::string other = "fn f() { let y = g(\"" + long_text + "\", 1); }";
  // Needed for the next check to mean anything: if neither body had a digest, both would give
  // "none" and compare equal.
  EXPECT_NE(fingerprint(plain), "none");
  EXPECT_EQ(fingerprint(plain), fingerprint(laid_out));
  EXPECT_NE(fingerprint(plain), fingerprint(other));
}

// A grouped import writes one edge per name, each with the span of the whole use statement, and
// `use crate::...` writes none. Calls are matched by the last name in the path against functions
// the first pass found, so `m::setup::<u8>()` may only show up as ext:setup and `Vec::new()`
// leaves nothing. An import alias is expanded in the operation, while the evidence still covers
// the text as written: `Cmd::new("ls")` at [11,25] has the op std::process::Command::new.
TEST(FileVisitor, WritesImportsAndCallsToWorkspaceFunctions) {
  const Row rows[] = {
      {"imports point at packages or external crates",
       {"use serde::{Deserialize, Serialize};\nuse crate::x::Y;\nuse my_lib::Thing;\nuse std::io::*;"},
       {R"j({"t":"edge","kind":"imports","from":"file:src/lib.rs","to":"ext:serde","ev":[{"file":"src/lib.rs","line":[1,1],"col":[0,36],"extractor":"rust"}],"attrs":{"path":"serde::Deserialize"}})j",
        R"j({"t":"edge","kind":"imports","from":"file:src/lib.rs","to":"ext:serde","ev":[{"file":"src/lib.rs","line":[1,1],"col":[0,36],"extractor":"rust"}],"attrs":{"path":"serde::Serialize"}})j",
        R"j({"t":"edge","kind":"imports","from":"file:src/lib.rs","to":"pkg:my-lib","ev":[{"file":"src/lib.rs","line":[3,3],"col":[0,18],"extractor":"rust"}],"attrs":{"path":"my_lib::Thing"}})j",
        R"j({"t":"edge","kind":"imports","from":"file:src/lib.rs","to":"ext:std","ev":[{"file":"src/lib.rs","line":[4,4],"col":[0,15],"extractor":"rust"}],"attrs":{"path":"std::io::*"}})j"},
       {"crate::x", "ext:crate", "ext:my_lib"}},
      {"calls are recorded only for workspace function names",
       {"fn setup() {}\nfn run() { setup(); Vec::new(); m::setup::<u8>(); }\nfn go() { x.setup(); }"},
       {R"j({"t":"node","id":"ext:setup","kind":"external","attrs":{"name":"setup"}})j",
        R"j({"t":"edge","kind":"calls","from":"sym:app::run","to":"ext:setup","confidence":"inferred","attrs":{"form":"path","via":"name"}})j",
        R"j({"t":"edge","kind":"calls","from":"sym:app::go","to":"ext:setup","confidence":"inferred","attrs":{"form":"method","via":"name"}})j"},
       {"ext:new", "m::setup"}},
      {"paths are expanded through renaming imports",
       {"use std::process::Command as Cmd;\nfn run() { Cmd::new(\"ls\"); }"},
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:ls","ev":[{"file":"src/lib.rs","line":[2,2],"col":[11,25],"extractor":"rust"}],"attrs":{"op":"std::process::Command::new"}})j"},
       {}},
      {"calls in test files carry the test role",
       {"fn helper() {}\nfn t() { helper(); }", "tests/it.rs", true},
       {R"j({"t":"edge","kind":"calls","from":"sym:app::t","to":"ext:helper","confidence":"inferred","attrs":{"form":"path","role":"test","via":"name"}})j"},
       {}},
  };
  for (const auto& row : rows) check(row);
}

// The attributes tell how a name was found. A literal in place has neither confidence nor via. One
// reached through a constant, a binding or a function returning a literal is "inferred", with via
// saying which. A function that reads the environment gives proc:<dynamic> plus its name and the
// variables, and an argument that cannot be followed gives proc:<dynamic> with via "unresolved".
TEST(FileVisitor, TracesWhereSpawnedProgramsAndVariablesComeFrom) {
  const std::string prelude =
      "const GIT: &str = \"git\";\n"
      "fn tool() -> &'static str { \"rg\" }\n"
      "fn bin() -> String { std::env::var(\"TOOL\").unwrap() }\n"
      "fn many() { env::var(\"B\"); env::var(\"A\"); env::var(\"B\"); }\n";
  // The body is placed without indentation, so a statement starts at column 0 and
  // `Command::new("git")` covers [0,19].
  const auto in_run = [&prelude](const std::string& body) { return Snippet{prelude + "fn run() {\n" + body + "\n}"}; };
  // A variable holding the result of tool() is reported with via "fn", not "binding", because the
  // value comes from the function. Spawn arguments take their span from the start of the method
  // chain to the end of their own call, which tells apart several on one line: [0,28], [0,40] and
  // [0,57]. `Command::new()` without an argument still writes a spawn, as unresolved.
  const Row rows[] = {
      {"a literal is proven", in_run("Command::new(\"git\");"),
       {R"j({"t":"node","id":"proc:git","kind":"process","attrs":{"name":"git"}})j",
        R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:git","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,19],"extractor":"rust"}],"attrs":{"op":"Command::new"}})j"},
       {}},
      {"a constant", in_run("std::process::Command::new(GIT);"),
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:git","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,31],"extractor":"rust"}],"confidence":"inferred","attrs":{"op":"std::process::Command::new","via":"const"}})j"},
       {}},
      {"a function returning a literal", in_run("Command::new(tool());"),
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:rg","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,20],"extractor":"rust"}],"confidence":"inferred","attrs":{"op":"Command::new","via":"fn"}})j"},
       {}},
      {"a function reading the environment", in_run("Command::new(bin());"),
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:<dynamic>","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,19],"extractor":"rust"}],"attrs":{"env_var":"TOOL","op":"Command::new","source_fn":"bin","via":"env"}})j"},
       {}},
      {"variables are sorted and de-duplicated", in_run("Command::new(many());"),
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:<dynamic>","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,20],"extractor":"rust"}],"attrs":{"env_var":"A,B","op":"Command::new","source_fn":"many","via":"env"}})j"},
       {}},
      {"a function known for nothing", in_run("Command::new(run());"),
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:<dynamic>","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,19],"extractor":"rust"}],"confidence":"inferred","attrs":{"op":"Command::new","source_fn":"run","via":"fn"}})j"},
       {}},
      {"bindings: a literal resolves, a typed let does not, unknown calls stay unresolved",
       in_run("let p = \"/bin/sh\";\nCommand::new(p);\nlet q: String = \"/bin/zsh\".into();\nCommand::new(q);\nlet c = std::env::args().nth(1).unwrap();\nCommand::new(&c);\nCommand::new();"),
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:/bin/sh","ev":[{"file":"src/lib.rs","line":[7,7],"col":[0,15],"extractor":"rust"}],"confidence":"inferred","attrs":{"op":"Command::new","via":"binding"}})j",
        R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:<dynamic>","ev":[{"file":"src/lib.rs","line":[9,9],"col":[0,15],"extractor":"rust"}],"attrs":{"op":"Command::new","via":"unresolved"}})j",
        R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:<dynamic>","ev":[{"file":"src/lib.rs","line":[11,11],"col":[0,16],"extractor":"rust"}],"attrs":{"op":"Command::new","via":"unresolved"}})j",
        R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:<dynamic>","ev":[{"file":"src/lib.rs","line":[12,12],"col":[0,14],"extractor":"rust"}],"attrs":{"op":"Command::new","via":"unresolved"}})j"},
       {"proc:/bin/zsh"}},
      {"a binding to a literal function", in_run("let t = tool().to_owned();\nCommand::new(t.as_str());"),
       {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:rg","ev":[{"file":"src/lib.rs","line":[7,7],"col":[0,24],"extractor":"rust"}],"confidence":"inferred","attrs":{"op":"Command::new","via":"fn"}})j"},
       {}},
      {"arguments: each one an edge, an array one unresolved edge",
       in_run("Command::new(\"sh\").arg(\"-c\").arg(script).args([\"a\", \"b\"]).spawn();"),
       {R"j({"t":"edge","kind":"spawn_arg","from":"sym:app::run","to":"cap:exec","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,28],"extractor":"rust"}],"attrs":{"value":"-c","via":"literal"}})j",
        R"j({"t":"edge","kind":"spawn_arg","from":"sym:app::run","to":"cap:exec","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,40],"extractor":"rust"}],"attrs":{"via":"unresolved"}})j",
        R"j({"t":"edge","kind":"spawn_arg","from":"sym:app::run","to":"cap:exec","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,57],"extractor":"rust"}],"attrs":{"via":"unresolved"}})j"},
       {}},
      {"setting and removing variables count as reads", in_run("env::set_var(\"X\", v);\nstd::env::remove_var(\"Y\");"),
       {R"j({"t":"edge","kind":"reads_env","from":"sym:app::run","to":"env:X","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,20],"extractor":"rust"}],"attrs":{"op":"env::set_var"}})j",
        R"j({"t":"edge","kind":"reads_env","from":"sym:app::run","to":"env:Y","ev":[{"file":"src/lib.rs","line":[7,7],"col":[0,25],"extractor":"rust"}],"attrs":{"op":"std::env::remove_var"}})j"},
       {}},
      {"exit, file-system and network effects",
       in_run("std::process::exit(1);\nfs::read_to_string(p);\nTcpStream::connect(a);"),
       {R"j({"t":"edge","kind":"effect_exec","from":"sym:app::run","to":"cap:exec","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,21],"extractor":"rust"}],"attrs":{"op":"std::process::exit"}})j",
        R"j({"t":"edge","kind":"effect_fs","from":"sym:app::run","to":"cap:fs","ev":[{"file":"src/lib.rs","line":[7,7],"col":[0,21],"extractor":"rust"}],"attrs":{"op":"fs::read_to_string"}})j",
        R"j({"t":"edge","kind":"effect_net","from":"sym:app::run","to":"cap:net","ev":[{"file":"src/lib.rs","line":[8,8],"col":[0,21],"extractor":"rust"}],"attrs":{"op":"TcpStream::connect"}})j",
        R"j({"t":"node","id":"cap:net","kind":"capability","attrs":{"name":"net"}})j"},
       {}},
      {"effects in tests carry the role", {"fn t() { std::fs::write(p, b); }", "tests/it.rs", true},
       {R"j({"t":"edge","kind":"effect_fs","from":"sym:app::t","to":"cap:fs","ev":[{"file":"tests/it.rs","line":[1,1],"col":[9,29],"extractor":"rust"}],"attrs":{"op":"std::fs::write","role":"test"}})j"},
       {}},
  };
  for (const auto& row : rows) check(row);

  std::string capped = "fn wide() {";
  // Nine is one more than the eight names the list keeps, so V9 is the one dropped. Single digits
  // also keep text order equal to number order; a V10 would sort before V2.
  for (int i = 1; i <= 9; ++i) capped += " g" + std::to_string(i) + "();";
  capped += " }\n";
  for (int i = 1; i <= 9; ++i) capped += "fn g" + std::to_string(i) + "() { std::env::var(\"V" + std::to_string(i) + "\"); }\n";
  capped += "fn run() { Command::new(wide()); }";
  // The ellipsis stands in an ordinary literal between two raw ones because escapes are not
  // processed inside raw strings. The compiler joins the three pieces into one expected line.
  check({"a capped list ends with the mark", {capped},
         {R"j({"t":"edge","kind":"spawns","from":"sym:app::run","to":"proc:<dynamic>","ev":[{"file":"src/lib.rs","line":[11,11],"col":[11,31],"extractor":"rust"}],"attrs":{"env_var":"V1,V2,V3,V4,V5,V6,V7,V8,)j" "\u2026" R"j(","op":"Command::new","source_fn":"wide","via":"env"}})j"},
         {}});
}

// For lints, `reason` marks the edge as documented and is not a lint itself. In `allow(a, b = 1,
// c)` b is still recorded, but reading stops there, so c is not. A discarded result counts only
// for an untyped `let _` whose value is a call, also through `?`: the literal 5 and the typed `let
// _: ()` give nothing.
TEST(FileVisitor, RecordsHowCodeWeakensItsOwnChecks) {
  const Row rows[] = {
      {"a broad allow on a function, a documented one on the file",
       {"#![allow(dead_code, reason = \"wip\")]\n#[allow(clippy::all)]\nfn f() {}\n#[allow(unused)]\nstruct S;"},
       {R"j({"t":"edge","kind":"silences","from":"file:src/lib.rs","to":"cap:lint","ev":[{"file":"src/lib.rs","line":[1,1],"col":[0,36],"extractor":"rust"}],"attrs":{"breadth":"named","documented":true,"form":"allow","lint":"dead_code","scope":"crate"}})j",
        R"j({"t":"edge","kind":"silences","from":"sym:app::f","to":"cap:lint","ev":[{"file":"src/lib.rs","line":[2,2],"col":[0,21],"extractor":"rust"}],"attrs":{"breadth":"broad","form":"allow","lint":"clippy::all","scope":"item"}})j"},
       {"\"lint\":\"reason\"", "\"lint\":\"unused\""}},
      {"expect, several lints, and parsing that stops at the first non-path",
       {"#[expect(unused, clippy::too_many_lines, warnings)]\n#[allow(a, b = 1, c)]\nfn f() {}"},
       {R"j({"t":"edge","kind":"silences","from":"sym:app::f","to":"cap:lint","ev":[{"file":"src/lib.rs","line":[1,1],"col":[0,51],"extractor":"rust"}],"attrs":{"breadth":"broad","form":"expect","lint":"warnings","scope":"item"}})j",
        R"j({"t":"edge","kind":"silences","from":"sym:app::f","to":"cap:lint","ev":[{"file":"src/lib.rs","line":[1,1],"col":[0,51],"extractor":"rust"}],"attrs":{"breadth":"named","form":"expect","lint":"clippy::too_many_lines","scope":"item"}})j",
        R"j({"t":"edge","kind":"silences","from":"sym:app::f","to":"cap:lint","ev":[{"file":"src/lib.rs","line":[2,2],"col":[0,21],"extractor":"rust"}],"attrs":{"breadth":"named","form":"allow","lint":"b","scope":"item"}})j"},
       {"\"lint\":\"c\""}},
      {"discarded results name the called function",
       {"fn f() {\n    let _ = tx.send(v);\n    let _ = 5;\n    let _: () = g();\n    let _ = h()?;\n}"},
       {R"j({"t":"edge","kind":"discards","from":"sym:app::f","to":"ext:send","ev":[{"file":"src/lib.rs","line":[2,2],"col":[4,23],"extractor":"rust"}]})j",
        R"j({"t":"edge","kind":"discards","from":"sym:app::f","to":"ext:h","ev":[{"file":"src/lib.rs","line":[5,5],"col":[4,17],"extractor":"rust"}]})j"},
       {"ext:g"}},
      {"catch-all arms: empty or not",
       {"fn f() {\n    match x { A => 1, _ => {} }\n    match x { _ if y => () }\n    match x { _ => { () } }\n    match x { _ => unreachable!() }\n    match x { A => {} }\n}"},
       {R"j({"t":"edge","kind":"default_arm","from":"sym:app::f","to":"cap:dispatch","ev":[{"file":"src/lib.rs","line":[2,2],"col":[4,31],"extractor":"rust"}],"attrs":{"arms":2,"empty":true}})j",
        R"j({"t":"edge","kind":"default_arm","from":"sym:app::f","to":"cap:dispatch","ev":[{"file":"src/lib.rs","line":[3,3],"col":[4,28],"extractor":"rust"}],"attrs":{"arms":1,"empty":true}})j",
        R"j({"t":"edge","kind":"default_arm","from":"sym:app::f","to":"cap:dispatch","ev":[{"file":"src/lib.rs","line":[4,4],"col":[4,27],"extractor":"rust"}],"attrs":{"arms":1,"empty":true}})j",
        R"j({"t":"edge","kind":"default_arm","from":"sym:app::f","to":"cap:dispatch","ev":[{"file":"src/lib.rs","line":[5,5],"col":[4,35],"extractor":"rust"}],"attrs":{"arms":1,"empty":false}})j"},
       {"\"line\":[6,6]"}},
      {"format strings that build JSON by hand",
       {"fn f() {\n    format!(\"{{\\\"id\\\": {}}}\", id);\n    format!(\"id: {}\", id);\n    write!(out, \"{{\\\"id\\\": {}}}\", id);\n    println!(\"{\\\"k\\\" : 1}\", g(Command::new(\"ls\")));\n    matches!(x, Command::new(\"no\"));\n}"},
       {R"j({"t":"edge","kind":"interpolates","from":"sym:app::f","to":"cap:json","ev":[{"file":"src/lib.rs","line":[2,2],"col":[4,33],"extractor":"rust"}],"attrs":{"via":"format"}})j",
        R"j({"t":"edge","kind":"interpolates","from":"sym:app::f","to":"cap:json","ev":[{"file":"src/lib.rs","line":[5,5],"col":[4,50],"extractor":"rust"}],"attrs":{"via":"println"}})j",
        R"j({"t":"node","id":"proc:ls","kind":"process","attrs":{"name":"ls"}})j"},
       {"\"via\":\"write\"", "\"line\":[3,3]", "proc:no"}},
      {"unsafe code in its four forms",
       {"unsafe fn f() { unsafe { g() } }\nstatic mut N: u8 = 0;\nunsafe impl<T> Send for W<T> {}\nunsafe impl<T: Send> Sync for W<T> {}\nunsafe impl<T, U> Send for V<T, U> where T: marker::Sync, r#U: Send {}\nunsafe impl Marker for X {}"},
       {R"j({"t":"edge","kind":"unsafe_at","from":"sym:app::f","to":"cap:unsafe","ev":[{"file":"src/lib.rs","line":[1,1],"col":[0,13],"extractor":"rust"}],"attrs":{"form":"unsafe fn"}})j",
        R"j({"t":"edge","kind":"unsafe_at","from":"sym:app::f","to":"cap:unsafe","ev":[{"file":"src/lib.rs","line":[1,1],"col":[16,30],"extractor":"rust"}],"attrs":{"form":"unsafe block"}})j",
        R"j({"t":"edge","kind":"unsafe_at","from":"sym:app::N","to":"cap:unsafe","ev":[{"file":"src/lib.rs","line":[2,2],"col":[0,21],"extractor":"rust"}],"attrs":{"form":"static mut"}})j",
        R"j({"t":"edge","kind":"unsafe_at","from":"sym:app::<W as Send>","to":"cap:unsafe","ev":[{"file":"src/lib.rs","line":[3,3],"col":[0,31],"extractor":"rust"}],"attrs":{"bounded":false,"form":"unsafe impl","generics":1,"trait":"Send"}})j",
        R"j({"t":"edge","kind":"unsafe_at","from":"sym:app::<W as Sync>","to":"cap:unsafe","ev":[{"file":"src/lib.rs","line":[4,4],"col":[0,37],"extractor":"rust"}],"attrs":{"bounded":true,"form":"unsafe impl","generics":1,"trait":"Sync"}})j",
        R"j({"t":"edge","kind":"unsafe_at","from":"sym:app::<V as Send>","to":"cap:unsafe","ev":[{"file":"src/lib.rs","line":[5,5],"col":[0,70],"extractor":"rust"}],"attrs":{"bounded":true,"form":"unsafe impl","generics":2,"trait":"Send"}})j",
        R"j({"t":"edge","kind":"unsafe_at","from":"sym:app::<X as Marker>","to":"cap:unsafe","ev":[{"file":"src/lib.rs","line":[6,6],"col":[0,27],"extractor":"rust"}],"attrs":{"form":"unsafe impl","trait":"Marker"}})j"},
       {"\"role\""}},
  };
  // In the unsafe row, bounded is true only if each type parameter has Send or Sync as a bound,
  // either of the two being enough. V<T, U> passes through its where-clause, with the path
  // `marker::Sync` and the raw name `r#U` both recognised, while W<T> without a bound gives false.
  for (const auto& row : rows) check(row);
}

}  // namespace
}  // namespace tevo::rust::visit
