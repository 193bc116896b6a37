# Watching the bench corpus: starting, and a burst's event (bench/watch.sh).
add_executable(tevo_bench_watch watch.cpp)
target_link_libraries(tevo_bench_watch PRIVATE tevo_app_core fmt::fmt)
tevo_warnings(tevo_bench_watch)
