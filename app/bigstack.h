#pragma once

// Qt lays out and takes down tree items by recursion, one level a call; a chain of pages as
// deep as the link limit needs far more stack than the usual 8 MiB. Called first in main():
// raises the stack limit of the process and starts it again, once, so that the main thread
// gets the larger stack (the limit is read when a program starts). Returns only when no
// restart was needed or possible.
void EnsureLargeStack(char** argv);
