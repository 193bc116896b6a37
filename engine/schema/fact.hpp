#pragma once
// The records of the fact stream: node ids, evidence, nodes, edges and the header.
// Builders take the record by value and return it, so calls chain:
//   Edge(EdgeKind::spawns, from, to).evidence(Evidence::at(file, 3, 3)).attr("op", op)

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/schema/kinds.hpp"

namespace tevo::schema {

inline constexpr std::string_view schema_version = "0.1.0";

// Attribute maps are ordered by key, byte-wise; inserting a present key replaces its value.
using Value = nlohmann::json;
using Attrs = std::map<std::string, Value, std::less<>>;

using LinePair = std::pair<std::uint32_t, std::uint32_t>;

// "<prefix>:<text>"; the constructors take the text verbatim.
struct Id {
  std::string text;

  Id() = default;
  explicit Id(std::string full) : text(std::move(full)) {}

  static Id package(std::string_view name);
  static Id directory(std::string_view path);
  static Id file(std::string_view path);
  static Id symbol(std::string_view path);
  static Id process(std::string_view name);
  static Id env_var(std::string_view name);
  static Id capability(std::string_view name);
  static Id external(std::string_view name);
  static Id type_ref(std::string_view name);

  auto operator<=>(const Id&) const = default;
};

// One source location: lines are 1-based, columns 0-based in characters.
struct Evidence {
  std::string file;
  LinePair line{0, 0};
  LinePair col{0, 0};  // (0, 0) is not written
  std::string extractor;
  Source source = Source::Static;

  // Whole lines first..last, no columns.
  static Evidence at(std::string file, std::uint32_t first_line, std::uint32_t last_line);
  // A syntax span: (start line, end line) and (start column, end column).
  static Evidence spanning(std::string file, LinePair line, LinePair col);

  bool operator==(const Evidence&) const = default;
};

// Builders may put text and unsigned integers; booleans only on edges.
template <class T>
concept AttrUnsigned = std::unsigned_integral<T> && !std::same_as<T, bool>;

template <class Record>
class AttrBuilder {
 public:
  Record attr(std::string_view key, std::string_view value) && { return put(key, Value(value)); }
  Record attr(std::string_view key, const char* value) && { return put(key, Value(value)); }
  Record attr(std::string_view key, std::string&& value) && {
    return put(key, Value(std::move(value)));
  }
  template <AttrUnsigned U>
  Record attr(std::string_view key, U value) && {
    return put(key, Value(static_cast<std::uint64_t>(value)));
  }

  bool operator==(const AttrBuilder&) const = default;

 protected:
  Record put(std::string_view key, Value value) {
    auto& self = static_cast<Record&>(*this);
    self.attrs.insert_or_assign(std::string(key), std::move(value));
    return std::move(self);
  }
};

struct Node : AttrBuilder<Node> {
  Id id;
  NodeKind kind;
  Attrs attrs;

  Node(Id node_id, NodeKind node_kind) : id(std::move(node_id)), kind(node_kind) {}

  bool operator==(const Node&) const = default;
};

struct Edge : AttrBuilder<Edge> {
  EdgeKind kind;
  Id from;
  Id to;
  std::vector<Evidence> ev;
  Confidence confidence = Confidence::Proven;
  Attrs attrs;

  Edge(EdgeKind edge_kind, Id from_id, Id to_id)
      : kind(edge_kind), from(std::move(from_id)), to(std::move(to_id)) {}

  using AttrBuilder<Edge>::attr;
  Edge attr(std::string_view key, bool value) && { return put(key, Value(value)); }

  // Marks the edge inferred, naming the inference in the attribute "via".
  Edge inferred(std::string_view via) &&;
  // Appends one evidence entry; entries keep their order.
  Edge evidence(Evidence entry) &&;

  bool operator==(const Edge&) const = default;
};

struct Header {
  std::string schema;
  std::string extractor;
  std::string root;

  bool operator==(const Header&) const = default;
};

// One line of the stream.
struct Fact {
  std::variant<Header, Node, Edge> record;

  // The header with the current schema version.
  static Fact header(std::string_view extractor, std::string root);
};

}  // namespace tevo::schema
