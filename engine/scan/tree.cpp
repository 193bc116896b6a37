#include "engine/scan/tree.hpp"

#include <chrono>

#include "engine/base/utf8.hpp"
#include "engine/base/version.hpp"
#include "engine/rust/extract.hpp"
#include "engine/score/config.hpp"
#include "engine/score/metrics.hpp"
#include "engine/score/report.hpp"
#include "engine/store/facts.hpp"
#include "engine/view/quote.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::scan {

Result<Scanned> tree(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                     Quoting quoting) {
  const auto started = std::chrono::steady_clock::now();
  const vfs::Vfs files = vfs::Vfs::from_dir(root);

  Scanned scanned;
  scanned.files = files.files().size();
  scanned.paths.reserve(files.files().size());
  for (const auto& [path, entry] : files.files()) scanned.paths.push_back(path);

  std::string buffer;
  if (auto extracted = rust::extract::run(files, buffer); !extracted) return fail(extracted.error());
  if (!is_utf8(buffer)) return fail("the extractor emitted: invalid UTF-8");
  const facts::Stream stream = facts::Stream::from_ndjson(buffer);
  buffer = std::string();

  auto resolved = score::Config::resolve(config, root);
  if (!resolved) return fail(resolved.error());
  const score::Metrics metrics = score::Metrics::compute(stream, *resolved);
  scanned.report = score::report_json(*resolved, metrics);
  if (quoting == Quoting::findings) view::quote(scanned.report, view::files_below(root));

  scanned.lines = metrics.lines;
  scanned.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  scanned.report["scan"] = {{"files", scanned.files}, {"lines", scanned.lines}, {"ms", scanned.ms}, {"tevo", engine_version}};
  return scanned;
}

}  // namespace tevo::scan
