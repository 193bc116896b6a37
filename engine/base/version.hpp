#pragma once

namespace tevo {

// The engine's version, as reports and the MCP server name it.
inline constexpr const char* engine_version = "0.1.22";

}  // namespace tevo
