#pragma once
// Standard input, output and error as descriptors 0, 1 and 2, whatever the program was started
// with. A process started with one of them closed would otherwise give that number to the next
// descriptor it opens (an event descriptor, a socket, a database file), and what it writes "to
// standard output" would go there.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed; the others stay as they are.
// Call first in main, before anything opens a descriptor. Where /dev/null cannot be opened the
// descriptor stays closed.
void OpenClosedStandardDescriptors();
