/*
 * Rethrows the exception to sort it by type, so `thrown` must not be null.
 */
#include "engine/base/exception_text.hpp"

namespace tevo {

std::string exception_text(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an unknown failure";
  }
}

}  // namespace tevo
