/*
 * Serialises schema records by appending JSON text straight to the caller's string. Each record
 * overload opens its object with the tag as a literal, then adds members through `append_key`,
 * whose leading comma relies on a member already being there. Strings pass through `append_string`
 * for escaping, and numbers through `append_integer`. The writer digests an edge's text to
 * recognise repeats, so a change in key order or omitted defaults also changes which edges count
 * as equal.
 */
#include "engine/schema/line.hpp"

#include <charconv>

namespace tevo::schema {
namespace {

// JSON escaping of quotation mark, reverse solidus and control characters; every other
// byte, non-ASCII included, is copied unchanged.
void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the run not yet copied. Runs are appended whole when an escape interrupts them: for
  // a"b the quote at index 1 flushes a, the run restarts at 2, and b is copied after the loop.
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and pass for control
    // characters; the cast keeps them above 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text, plain_from);
  out.push_back('"');
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit values, signed minimum included, take 20 characters, so the conversion
  // cannot run out of room for them.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void append_value(std::string& out, const Value& value) {
  switch (value.type()) {
    case Value::value_t::string: append_string(out, value.get_ref<const std::string&>()); break;
    case Value::value_t::number_unsigned: append_integer(out, value.get<std::uint64_t>()); break;
    case Value::value_t::number_integer: append_integer(out, value.get<std::int64_t>()); break;
    case Value::value_t::boolean: out.append(value.get<bool>() ? "true" : "false"); break;
    default:  // only values read back from a stream take other shapes
      // Negative indent means compact output without line breaks, which one record per line
      // depends on. The replace handler substitutes invalid UTF-8 inside nested values, where the
      // default handler would throw.
      out.append(value.dump(-1, ' ', false, Value::error_handler_t::replace));
  }
}

void append_key(std::string& out, std::string_view key) {
  out.push_back(',');
  append_string(out, key);
  out.push_back(':');
}

void append_pair(std::string& out, LinePair pair) {
  out.push_back('[');
  append_integer(out, pair.first);
  out.push_back(',');
  append_integer(out, pair.second);
  out.push_back(']');
}

void append_attrs(std::string& out, const Attrs& attrs) {
  if (attrs.empty()) return;
  append_key(out, "attrs");
  // The first pass writes the opening brace and later ones a comma. This works only because an
  // empty map has already returned; otherwise the closing brace would stand alone.
  char separator = '{';
  for (const auto& [key, value] : attrs) {
    out.push_back(separator);
    separator = ',';
    append_string(out, key);
    out.push_back(':');
    append_value(out, value);
  }
  out.push_back('}');
}

void append_evidence(std::string& out, const Evidence& evidence) {
  // The first member is part of the literal because `append_key` would put a comma right after the
  // brace.
  out.append("{\"file\":");
  append_string(out, evidence.file);
  append_key(out, "line");
  append_pair(out, evidence.line);
  if (evidence.col != LinePair{0, 0}) {
    append_key(out, "col");
    append_pair(out, evidence.col);
  }
  append_key(out, "extractor");
  append_string(out, evidence.extractor);
  if (evidence.source != Source::Static) {
    append_key(out, "source");
    append_string(out, to_string(evidence.source));
  }
  out.push_back('}');
}

}  // namespace

void append_json(std::string& out, const Header& header) {
  out.append("{\"t\":\"header\"");
  append_key(out, "schema");
  append_string(out, header.schema);
  append_key(out, "extractor");
  append_string(out, header.extractor);
  append_key(out, "root");
  append_string(out, header.root);
  out.push_back('}');
}

void append_json(std::string& out, const Node& node) {
  out.append("{\"t\":\"node\"");
  append_key(out, "id");
  append_string(out, node.id.text);
  append_key(out, "kind");
  append_string(out, to_string(node.kind));
  append_attrs(out, node.attrs);
  out.push_back('}');
}

void append_json(std::string& out, const Edge& edge) {
  out.append("{\"t\":\"edge\"");
  append_key(out, "kind");
  append_string(out, to_string(edge.kind));
  append_key(out, "from");
  append_string(out, edge.from.text);
  append_key(out, "to");
  append_string(out, edge.to.text);
  if (!edge.ev.empty()) {
    append_key(out, "ev");
    // Same device as in `append_attrs`: the bracket opens with the first item, so the list must
    // not be empty here.
    char separator = '[';
    for (const auto& evidence : edge.ev) {
      out.push_back(separator);
      separator = ',';
      append_evidence(out, evidence);
    }
    out.push_back(']');
  }
  if (edge.confidence != Confidence::Proven) {
    append_key(out, "confidence");
    append_string(out, to_string(edge.confidence));
  }
  append_attrs(out, edge.attrs);
  out.push_back('}');
}

void append_json(std::string& out, const Fact& fact) {
  // The generic lambda is instantiated for each alternative, so the overload is picked by the
  // record's own type.
  std::visit([&out](const auto& record) { append_json(out, record); }, fact.record);
}

}  // namespace tevo::schema
