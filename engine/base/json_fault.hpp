#pragma once
// A check on JSON text from outside before the JSON reader builds it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tevo {

// Why `text` must not be handed to the JSON reader: a NUL byte, where the reader would stop
// and take what came before as the whole text ("a NUL byte at line 1, column 14"), or arrays
// and objects nested deeper than `most_depth`, which every recursive walk of the value would
// pay for in stack ("nesting deeper than 64 levels at line 1, column 65"). Nothing when neither;
// all other faults are the reader's to find.
std::optional<std::string> json_fault(std::string_view text, std::size_t most_depth);

}  // namespace tevo
