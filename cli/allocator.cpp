// How jemalloc is set, read by it at start (the tevo executable and the rescan bench).
//
// thp:always asks for transparent huge pages on the allocator's own mappings: a large scan
// touches some 800 MB, and with 4 KiB pages a fifth of its time went to page faults.
// background_thread:true hands purging to a thread of the allocator's own: without it, a
// worker thread's exit purged its arena whole, and the next phase faulted the pages back in.
// Pages freed in bulk go back to the system after a second rather than ten, which lowers a
// large scan's peak memory by about a tenth at no cost in time.
extern "C" const char* malloc_conf;
const char* malloc_conf = "thp:always,background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
