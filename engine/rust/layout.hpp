#pragma once
// Where a package's sources sit and which module each file is.

#include <string>
#include <string_view>

namespace tevo::rust {

// The text before the last "/", or "" when there is none.
std::string parent_of(std::string_view path);

// The module path of `path` below the source root `root`, "::"-joined: with root src,
// src/lib.rs gives "", src/net/mod.rs "net", src/net/client.rs "net::client". Empty when
// the file is not below the root.
std::string module_prefix(std::string_view root, std::string_view path);

}  // namespace tevo::rust
