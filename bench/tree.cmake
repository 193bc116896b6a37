# The project tree's listing beside git status, and a cached score (bench/tree.sh).
add_executable(tevo_bench_tree tree.cpp)
target_link_libraries(tevo_bench_tree PRIVATE tevo_app_core fmt::fmt)
tevo_warnings(tevo_bench_tree)
