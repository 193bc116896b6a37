#include "engine/scan/tree.hpp"

#include <atomic>
#include <chrono>
#include <memory>

#include "engine/base/utf8.hpp"
#include "engine/base/version.hpp"
#include "engine/score/config.hpp"
#include "engine/score/metrics.hpp"
#include "engine/score/report.hpp"
#include "engine/view/quote.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::scan {

rust::extract::Options extraction_options(const Options& options) {
  rust::extract::Options extraction{options.threads, nullptr, nullptr};
  if (!options.progress) return extraction;
  // Shared by the parsing threads; the totals are set before any parse starts.
  struct Count {
    std::atomic<std::size_t> done = 0;
    std::size_t total = 0;
  };
  auto count = std::make_shared<Count>();
  extraction.on_total = [count](std::size_t total) { count->total = total; };
  extraction.on_file = [count, progress = options.progress] { progress(++count->done, count->total); };
  return extraction;
}

namespace {

// What the report could not take in, so that a reader of the report alone knows: each file left
// out with its reason, and each item read in part with where its error is (column 0-based).
nlohmann::json left_out_json(const std::vector<rust::LeftOut>& left_out) {
  nlohmann::json files = nlohmann::json::array();
  // A manifest reader's message may quote what it could not read.
  for (const rust::LeftOut& file : left_out) {
    files.push_back({{"path", file.path}, {"reason", is_utf8(file.reason) ? file.reason : lossy_utf8(file.reason)}});
  }
  return files;
}

nlohmann::json partly_read_json(const std::vector<rust::PartlyRead>& partly_read) {
  nlohmann::json items = nlohmann::json::array();
  for (const rust::PartlyRead& part : partly_read) {
    items.push_back({{"column", part.column}, {"item", part.item}, {"line", part.line}, {"path", part.path}});
  }
  return items;
}

Result<Scanned> scanned(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                        Quoting quoting, const Options& options, rust::extract::Reads* reads) {
  const auto started = std::chrono::steady_clock::now();
  Scanned scanned;
  // The records are kept as they are written: what reading the stream's lines back would
  // give, without writing and reading a text several times the size of the sources. With kept
  // reads they stay there, referred to.
  schema::Records records;
  schema::RecordRefs refs;
  {
    // The sources are needed for the extraction only, unless kept with the reads for the next
    // scan; quoting reads the few cited files again.
    vfs::Vfs files = reads != nullptr ? vfs::Vfs::from_dir(root, std::move(reads->sources)) : vfs::Vfs::from_dir(root);
    scanned.files = files.files().size();
    scanned.paths.reserve(files.files().size());
    for (const auto& [path, entry] : files.files()) scanned.paths.push_back(path);
    auto extracted = reads != nullptr ? rust::extract::rerun_records(files, refs, *reads, extraction_options(options))
                                      : rust::extract::run_records(files, records, extraction_options(options));
    if (!extracted) return fail(extracted.error());
    if (reads != nullptr) {
      reads->bytes += files.bytes();
      reads->sources = std::move(files);
    }
    if (reads == nullptr) refs = schema::RecordRefs::of(records.nodes, records.edges);
    scanned.parsed = extracted->parsed;
    scanned.left_out = std::move(extracted->left_out);
    scanned.partly_read = std::move(extracted->partly_read);
  }

  auto resolved = score::Config::resolve(config, root);
  if (!resolved) return fail(resolved.error());
  scanned.warnings = resolved->warnings;
  const score::Metrics metrics = score::Metrics::compute(refs, *resolved);
  scanned.report = score::report_json(*resolved, metrics, options.listing);
  if (quoting == Quoting::findings) view::quote(scanned.report, view::files_below(root));

  scanned.lines = metrics.lines;
  scanned.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  scanned.report["scan"] = {{"files", scanned.files}, {"lines", scanned.lines}, {"ms", scanned.ms}, {"tevo", engine_version}};
  scanned.report["left_out"] = left_out_json(scanned.left_out);
  scanned.report["partly_read"] = partly_read_json(scanned.partly_read);
  return scanned;
}

}  // namespace

Result<Scanned> tree(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                     Quoting quoting, const Options& options) {
  return scanned(root, config, quoting, options, nullptr);
}

Result<Scanned> tree(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                     Quoting quoting, rust::extract::Reads& reads, const Options& options) {
  return scanned(root, config, quoting, options, &reads);
}

}  // namespace tevo::scan
