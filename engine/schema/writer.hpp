#pragma once
// Writes the fact stream into a caller's buffer, one line per record, dropping repeats.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/base/result.hpp"
#include "engine/schema/fact.hpp"

namespace tevo::schema {

class Writer {
 public:
  // Appends to `sink`, which must outlive the writer.
  explicit Writer(std::string& sink) : sink_(sink) {}

  // Any fact as one line: no de-duplication, not counted. Used for the header.
  Result<void> fact(const Fact& fact);
  // Writes the node unless a node with its id was written before (the first one wins).
  Result<void> node(const Node& node);
  // Evidence-less edges are repeats when (from, to, kind) was written before; edges with
  // evidence are repeats when their whole line was (kept only as a 64-bit digest).
  Result<void> edge(const Edge& edge);

  std::uint64_t node_count() const { return node_count_; }
  std::uint64_t edge_count() const { return edge_count_; }

 private:
  struct EdgeKey {
    std::string from;
    std::string to;
    EdgeKind kind;
    bool operator==(const EdgeKey&) const = default;
  };
  struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& key) const;
  };

  std::string& sink_;
  std::string scratch_;
  std::unordered_set<std::string> node_ids_;
  std::unordered_set<EdgeKey, EdgeKeyHash> edge_keys_;
  std::unordered_set<std::uint64_t> edge_digests_;
  std::uint64_t node_count_ = 0;
  std::uint64_t edge_count_ = 0;
};

}  // namespace tevo::schema
