#pragma once
// The process's limit of open files (descriptors), as the server uses it.

#include <cstddef>

// Raises the soft limit of open files to the hard limit (as far as the system allows); the
// first call does it, later calls change nothing.
void RaiseOpenFileLimit();

// The descriptor number from which an accepted connection eats into the reserve of `reserved`
// descriptors (at most a quarter of the limit) under the current soft limit. The system hands out
// the lowest free number, so a connection at or above it means fewer than `reserved` descriptors
// are left.
std::size_t ReserveThreshold(std::size_t reserved);
