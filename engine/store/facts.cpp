/*
 * Turns newline-delimited JSON into nodes, edges and the schema and root of the last header.
 * from_ndjson cuts the text into lines and hands each non-blank one to read_line, which parses it
 * and picks a reader by its "t" member. The readers build a record from its members upwards and
 * pass any failure up as an empty optional. A record reaches the stream only once it is complete,
 * so a bad line leaves what was read before it untouched.
 */
#include "engine/store/facts.hpp"

#include <limits>
#include <optional>

#include "engine/base/json_fault.hpp"
#include "engine/base/json_member.hpp"

namespace tevo::facts {
namespace {

using schema::Value;

// Each reader below gives nothing when the member is missing or has the wrong type; the
// caller decides whether that is a default or a skipped line.


std::optional<std::string> text_of(const Value* value) {
  // Taking a pointer lets callers pass the result of member() straight in; a missing member
  // arrives as null.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::uint32_t> u32_of(const Value& value) {
  // The parser stores a whole number without a sign as unsigned, so -1 and 2.0 are both turned
  // away here.
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto number = value.get<std::uint64_t>();
  // Without this test the cast would wrap: 4294967296 would be read as 0.
  if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

std::optional<schema::LinePair> pair_of(const Value& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  auto first = u32_of(value[0]);
  auto second = u32_of(value[1]);
  if (!first || !second) return std::nullopt;
  return schema::LinePair{*first, *second};
}

// A member that may be absent; present, it must read, or the line is skipped.
template <class T, class Read>
bool read_optional(const Value& object, std::string_view key, T& into, Read read) {
  const Value* value = member(object, key);
  // Absent is fine and leaves `into` at its default. A member that is present but null is not
  // absent: it goes to `read`, and the readers used here refuse it.
  if (value == nullptr) return true;
  auto parsed = read(*value);
  if (!parsed) return false;
  into = std::move(*parsed);
  return true;
}

std::optional<schema::Attrs> attrs_of(const Value& value) {
  if (!value.is_object()) return std::nullopt;
  schema::Attrs attrs;
  for (const auto& [key, item] : value.items()) attrs.emplace(key, item);
  return attrs;
}

std::optional<schema::Evidence> evidence_of(const Value& value) {
  if (!value.is_object()) return std::nullopt;
  auto file = text_of(member(value, "file"));
  auto extractor = text_of(member(value, "extractor"));
  const Value* line = member(value, "line");
  auto lines = line ? pair_of(*line) : std::nullopt;
  // file, extractor and line are required; col and source below are not.
  if (!file || !extractor || !lines) return std::nullopt;

  // {0, 0} is the column pair that stays when the evidence has no "col".
  schema::Evidence evidence{std::move(*file), *lines, {0, 0}, std::move(*extractor)};
  if (!read_optional(value, "col", evidence.col, pair_of)) return std::nullopt;
  if (!read_optional(value, "source", evidence.source, [](const Value& source) {
        return source.is_string() ? schema::parse_source(source.get_ref<const std::string&>())
                                  : std::nullopt;
      })) {
    return std::nullopt;
  }
  return evidence;
}

std::optional<std::vector<schema::Evidence>> evidence_list_of(const Value& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<schema::Evidence> list;
  list.reserve(value.size());
  for (const auto& item : value) {
    auto evidence = evidence_of(item);
    // One bad entry rejects the whole list, and through read_optional the edge that holds it.
    if (!evidence) return std::nullopt;
    list.push_back(std::move(*evidence));
  }
  return list;
}

std::optional<schema::Header> header_of(const Value& line) {
  auto schema_text = text_of(member(line, "schema"));
  auto extractor = text_of(member(line, "extractor"));
  auto root = text_of(member(line, "root"));
  // The extractor must be there for the header to count, although the stream keeps just the schema
  // and the root.
  if (!schema_text || !extractor || !root) return std::nullopt;
  return schema::Header{std::move(*schema_text), std::move(*extractor), std::move(*root)};
}

std::optional<schema::Node> node_of(const Value& line) {
  auto id = text_of(member(line, "id"));
  auto kind_text = text_of(member(line, "kind"));
  // A missing kind and an unknown word both end up as an empty optional, so one test below covers
  // them.
  auto kind = kind_text ? schema::parse_node_kind(*kind_text) : std::nullopt;
  if (!id || !kind) return std::nullopt;
  schema::Node node(schema::Id(std::move(*id)), *kind);
  if (!read_optional(line, "attrs", node.attrs, attrs_of)) return std::nullopt;
  return node;
}

std::optional<schema::Edge> edge_of(const Value& line) {
  auto kind_text = text_of(member(line, "kind"));
  auto kind = kind_text ? schema::parse_edge_kind(*kind_text) : std::nullopt;
  auto from = text_of(member(line, "from"));
  auto to = text_of(member(line, "to"));
  // Has to come before the moves below, as reading an empty optional is undefined.
  if (!kind || !from || !to) return std::nullopt;
  schema::Edge edge(*kind, schema::Id(std::move(*from)), schema::Id(std::move(*to)));
  // The chain stops at the first member that does not read. The edge may be half filled by then,
  // but it is local and is dropped.
  const bool complete =
      read_optional(line, "ev", edge.ev, evidence_list_of) &&
      read_optional(line, "confidence", edge.confidence,
                    [](const Value& confidence) {
                      return confidence.is_string() ? schema::parse_confidence(
                                                          confidence.get_ref<const std::string&>())
                                                    : std::nullopt;
                    }) &&
      read_optional(line, "attrs", edge.attrs, attrs_of);
  if (!complete) return std::nullopt;
  return edge;
}

// No record nests near this deep; a line that does is no record, and building it would cost
// every recursive walk of the value its stack.
constexpr std::size_t deepest_line = 64;

// Adds one line's record to the stream, or nothing when the line is not a valid record.
void read_line(std::string_view text, Stream& stream) {
  // Must run before the parse, which would otherwise build the very nesting the limit is there to
  // keep out.
  if (json_fault(text, deepest_line)) return;
  Value line = Value::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!line.is_object()) return;  // also a parse failure, which reads as "discarded"
  auto tag = text_of(member(line, "t"));
  if (!tag) return;
  // Tags are matched exactly, case included; an unknown one falls through all three branches and
  // adds nothing.
  if (*tag == "header") {
    if (auto header = header_of(line)) {
      // Both fields are replaced together, so the stream never mixes the schema of one header with
      // the root of another.
      stream.schema = std::move(header->schema);
      stream.root = std::move(header->root);
    }
  } else if (*tag == "node") {
    if (auto node = node_of(line)) stream.nodes.push_back(std::move(*node));
  } else if (*tag == "edge") {
    if (auto edge = edge_of(line)) stream.edges.push_back(std::move(*edge));
  }
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

Stream Stream::from_ndjson(std::string_view text) {
  Stream stream;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // On a last line without a line feed, `end` is npos and substr takes all that is left.
    std::string_view line = text.substr(0, end);
    // The npos case needs its own branch: npos + 1 wraps to 0, which would give the same text
    // again and loop forever. For "a\nb" the rounds read "a", then "b", then stop on empty text.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_blank(line)) continue;
    // The try sits inside the loop so that an exception costs one line and reading goes on with
    // the next.
    try {
      read_line(line, stream);
    } catch (const std::exception&) {
      // A line the JSON reader could not hold is skipped like any other bad line.
    }
  }
  return stream;
}

}  // namespace tevo::facts
