#pragma once
// Buffers each thread keeps from one parse to the next: a parse's buffers grow as large as its
// file, and touching fresh memory costs more than reusing memory already touched.

#include <utility>
#include <vector>

namespace tevo::parse {

// One spare vector per thread for each use `Use` of vectors of `T`.
template <class T, class Use>
class Spare {
 public:
  // An empty vector, with the capacity left by the last one given back.
  static std::vector<T> take() {
    std::vector<T> taken = std::move(kept());
    taken.clear();
    return taken;
  }
  // Keeps `vector` for the next `take` on this thread, if it holds more than the one kept.
  static void give_back(std::vector<T>&& vector) {
    if (vector.capacity() > kept().capacity()) kept() = std::move(vector);
  }

 private:
  static std::vector<T>& kept() {
    thread_local std::vector<T> vector;
    return vector;
  }
};

}  // namespace tevo::parse
