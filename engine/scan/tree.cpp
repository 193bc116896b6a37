#include "engine/scan/tree.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <iterator>
#include <memory>

#include "engine/base/utf8.hpp"
#include "engine/base/version.hpp"
#include "engine/score/config.hpp"
#include "engine/score/metrics.hpp"
#include "engine/score/report.hpp"
#include "engine/store/facts.hpp"
#include "engine/view/quote.hpp"
#include "engine/vfs/vfs.hpp"

namespace tevo::scan {

namespace {

// Reads the stream back into records as the extractor writes it: batches of lines are read
// on other threads while the extractor goes on, and their records join the stream in order.
class ReadBack {
 public:
  ReadBack(facts::Stream& stream, unsigned threads) : stream_(stream), threads_(threads) {}

  Result<void> take(std::string_view lines) {
    if (!is_utf8(lines)) return fail("the extractor emitted: invalid UTF-8");
    batch_.append(lines);
    if (batch_.size() >= batch_size) send();
    return {};
  }

  // Joins what is still being read.
  void finish() {
    if (!batch_.empty()) send();
    while (!reading_.empty()) join_oldest();
  }

 private:
  static constexpr std::size_t batch_size = 1 << 20;

  void send() {
    if (threads_ <= 1) {
      stream_.read_ndjson(batch_);
    } else {
      reading_.push_back(std::async(std::launch::async, [text = std::move(batch_)] { return facts::Stream::from_ndjson(text); }));
      // A few batches in flight keep the threads busy; more would only hold memory.
      if (reading_.size() > threads_) join_oldest();
    }
    batch_ = std::string();
  }

  void join_oldest() {
    facts::Stream part = reading_.front().get();
    reading_.pop_front();
    if (!part.schema.empty() || !part.root.empty()) {
      stream_.schema = std::move(part.schema);
      stream_.root = std::move(part.root);
    }
    std::ranges::move(part.nodes, std::back_inserter(stream_.nodes));
    std::ranges::move(part.edges, std::back_inserter(stream_.edges));
  }

  facts::Stream& stream_;
  unsigned threads_;
  std::string batch_;
  std::deque<std::future<facts::Stream>> reading_;
};

}  // namespace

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

Result<Scanned> tree(const std::filesystem::path& root, const std::optional<std::filesystem::path>& config,
                     Quoting quoting, const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  Scanned scanned;
  facts::Stream stream;
  {
    // The sources are needed for the extraction only; quoting reads the few cited files again.
    const vfs::Vfs files = vfs::Vfs::from_dir(root);
    scanned.files = files.files().size();
    scanned.paths.reserve(files.files().size());
    for (const auto& [path, entry] : files.files()) scanned.paths.push_back(path);
    // The stream is read back as it is written, never held whole.
    const rust::extract::Options extraction = extraction_options(options);
    ReadBack reader(stream, rust::extract::thread_count(extraction));
    auto extracted = rust::extract::run_to(
        files, [&reader](std::string_view lines) { return reader.take(lines); }, extraction);
    reader.finish();
    if (!extracted) return fail(extracted.error());
  }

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
