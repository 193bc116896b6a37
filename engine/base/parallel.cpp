/*
 * Runs a function on a POSIX thread of chosen stack size, from construction until the destructor
 * joins it.
 */
#include "engine/base/parallel.hpp"

#include <system_error>

namespace tevo {
namespace {

void* run_worker(void* run) {
  (*static_cast<std::function<void()>*>(run))();
  return nullptr;
}

}  // namespace

Worker::Worker(std::size_t stack_bytes, std::function<void()> run)
    : run_(std::make_unique<std::function<void()>>(std::move(run))) {
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes); error != 0) {
    throw std::system_error(error, std::generic_category(), "could not start a thread");
  }
  int error = ::pthread_attr_setstacksize(&attributes, stack_bytes);
  if (error == 0) error = ::pthread_create(&thread_, &attributes, run_worker, run_.get());
  ::pthread_attr_destroy(&attributes);
  // A constructor that throws gets no destructor call, so a thread that never started is not
  // joined.
  if (error != 0) throw std::system_error(error, std::generic_category(), "could not start a thread");
}

// Joins before `run_` is freed, since the thread uses that function through a bare pointer.
Worker::~Worker() { ::pthread_join(thread_, nullptr); }

}  // namespace tevo
