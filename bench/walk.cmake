# Our ignore-aware walk beside git ls-files on one generated tree (bench/walk.sh).
add_executable(tevo_bench_walk walk.cpp)
target_link_libraries(tevo_bench_walk PRIVATE tevo_ignore tevo_git fmt::fmt)
tevo_warnings(tevo_bench_walk)
