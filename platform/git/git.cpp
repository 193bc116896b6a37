/*
 * Runs git as a child process in a fixed, hardened way, and answers questions about a repository's
 * layout by reading its files directly. output and head_commit go through run, which adds the
 * fsmonitor override and hands the locating variables to the process layer. folders walks upward
 * to fill a Folders, and exclude_file, head_reference and head_commit take that value instead of
 * searching again. Where absence is an ordinary answer it comes back as an empty optional, while a
 * failure carries a sentence to show.
 */
#include "platform/git/git.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "engine/base/lines.hpp"
#include "engine/base/text_file.hpp"

namespace tevo::platform::git {
namespace {

namespace fs = std::filesystem;

// The variables that would point git at another repository, index or object store than the
// folder it is run in.
const std::vector<std::string> locating_variables = {
    "GIT_DIR",          "GIT_WORK_TREE",        "GIT_INDEX_FILE", "GIT_COMMON_DIR",
    "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE",
};

// A reference name that is safe to join to a git folder: under "refs/", no ".." part, no
// empty part, nothing git itself would refuse to name.
bool is_safe_reference(std::string_view name) {
  // A NUL would end the path early in a system call, and git allows neither it nor a backslash in
  // a reference name.
  if (!name.starts_with("refs/") || name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return false;
  }
  std::string_view rest = name;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    // Each turn drops one part: "refs/heads//x" gives "refs", "heads" and then an empty part,
    // which is refused.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  // A trailing slash leaves nothing for another turn, so the loop never sees the empty last part
  // of "refs/heads/".
  return !name.ends_with('/');
}

}  // namespace

Result<Ran> run(const fs::path& folder, const std::vector<std::string>& args, std::chrono::milliseconds time_out) {
  // "-c" is an option of git itself and has to stand before the subcommand; a value given this way
  // outranks the repository's own configuration.
  std::vector<std::string> hardened = {"-c", "core.fsmonitor=false"};
  hardened.insert(hardened.end(), args.begin(), args.end());
  return platform::run("git", hardened, RunOptions{folder, std::nullopt, time_out, locating_variables, {}});
}

Result<std::string> output(const fs::path& folder, const std::vector<std::string>& args, std::chrono::milliseconds time_out) {
  auto ran = run(folder, args, time_out);
  if (!ran) return fail(ran.error());
  if (ran->succeeded()) return std::move(ran->out);
  const auto said = lines_of(ran->err);
  const std::string command = args.empty() ? "git" : "git " + args.front();
  // A command that was stopped is described by how it ended, even if it wrote something first,
  // because that line need not be the reason.
  if (said.empty() || ran->stopped_after) return fail(fmt::format("{} {}", command, ending(*ran)));
  return fail(fmt::format("{} failed: {}", command, said.front()));
}

std::optional<Folders> folders(const fs::path& path) {
  std::error_code error;
  // Fails for a path that does not exist, and resolves links so that the walk below climbs real
  // parents.
  fs::path folder = fs::canonical(path, error);
  if (error) return std::nullopt;
  if (!fs::is_directory(folder, error)) folder = folder.parent_path();
  // Found the way git finds it, without running git: the nearest ".git" upward, a folder or a
  // file naming one (a linked worktree's, a submodule's), whose "commondir" names the common one.
  for (;; folder = folder.parent_path()) {
    const fs::path dot_git = folder / ".git";
    std::optional<fs::path> git_dir;
    if (fs::is_directory(dot_git, error)) {
      git_dir = dot_git;
    } else if (fs::is_regular_file(dot_git, error)) {
      const auto text = read_text(dot_git, 64 * 1024);
      const auto lines = text ? lines_of(*text) : std::vector<std::string>{};
      if (!lines.empty() && lines.front().starts_with("gitdir:")) {
        std::string named = lines.front().substr(7);
        // When only blanks follow the colon, the search gives npos and the whole string is erased.
        named.erase(0, named.find_first_not_of(" \t"));
        // A relative name counts from the folder that holds the ".git" file; joining an absolute
        // one replaces that folder.
        git_dir = fs::weakly_canonical(folder / named, error);
      }
    }
    // A ".git" without a HEAD file does not count as a repository, and the walk goes on to the
    // parent.
    if (git_dir && fs::is_regular_file(*git_dir / "HEAD", error)) {
      fs::path common = *git_dir;
      // Without this file the git folder is its own common folder. A linked worktree's usually
      // says "../..", which leads from ".git/worktrees/linked" back to ".git".
      if (const auto named = read_text(*git_dir / "commondir", 64 * 1024)) {
        const auto lines = lines_of(*named);
        if (!lines.empty()) common = fs::weakly_canonical(*git_dir / lines.front(), error);
      }
      return Folders{folder, *git_dir, common};
    }
    // The root is its own parent, so the walk would not end without this test.
    if (folder == folder.root_path()) return std::nullopt;
  }
}

fs::path exclude_file(const Folders& repository) { return repository.common_dir / "info" / "exclude"; }

std::optional<fs::path> global_excludes(const fs::path& folder) {
  if (const auto named = output(folder, {"config", "--path", "--get", "core.excludesFile"})) {
    const auto lines = lines_of(*named);
    if (!lines.empty() && !lines.front().empty()) return fs::path(lines.front());
  }
  // A variable that is set but empty counts as unset, here and for HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    return fs::path(xdg) / "git" / "ignore";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return fs::path(home) / ".config" / "git" / "ignore";
  }
  return std::nullopt;
}

Result<std::optional<std::string>> head_reference(const Folders& repository) {
  const auto text = read_text(repository.git_dir / "HEAD", 64 * 1024);
  if (!text) return fail(fmt::format("{}: {}", shown(repository.git_dir / "HEAD"), text.error()));
  const auto lines = lines_of(*text);
  const std::string head = lines.empty() ? std::string() : lines.front();
  if (!head.starts_with("ref:")) return std::optional<std::string>();
  std::string name = head.substr(4);
  name.erase(0, name.find_first_not_of(" \t"));
  // An error rather than nothing, so that a refused name is not taken for a detached HEAD.
  if (!is_safe_reference(name)) return fail(fmt::format("HEAD names a reference git would not make: {}", name));
  return std::optional<std::string>(std::move(name));
}

Result<std::optional<std::string>> head_commit(const Folders& repository) {
  // Goes through run and not output, because a failing exit is git's ordinary answer for a branch
  // without commits.
  auto ran = run(repository.top, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
  if (!ran) return fail(ran.error());
  if (!ran->succeeded()) return std::optional<std::string>();
  const auto lines = lines_of(ran->out);
  return lines.empty() ? std::optional<std::string>() : std::optional<std::string>(lines.front());
}

}  // namespace tevo::platform::git
