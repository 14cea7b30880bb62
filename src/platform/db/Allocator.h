#pragma once
// Allocator settings for a process that runs queries over and over.
//
// Every query run allocates and frees the engine's page caches and temporary structures (some
// hundred kilobytes for materialized WITH clauses). With the C library's default settings that
// memory goes back to the kernel after each run and is faulted in again by the next, which
// costs several times the query itself. Call once at start, before threads are created.

// Keeps freed memory in the process: no trimming of the heap top below a generous threshold,
// a pad on every heap growth, and a fixed threshold for separately mapped blocks.
void TuneAllocatorForQueries();
