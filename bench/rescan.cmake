# A scan after a one-file edit with the reads kept, beside a full scan (bench/rescan.sh).
add_executable(tevo_bench_rescan rescan.cpp)
target_link_libraries(tevo_bench_rescan PRIVATE tevo_scan fmt::fmt)
if(NOT TEVO_SANITIZE)
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
  # set as the tevo executable's allocator is
  target_sources(tevo_bench_rescan PRIVATE ../cli/allocator.cpp)
  target_link_libraries(tevo_bench_rescan PRIVATE PkgConfig::JEMALLOC)
endif()
tevo_warnings(tevo_bench_rescan)
