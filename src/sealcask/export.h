// What the sealing library shows its users. The library is built with hidden
// visibility: only what its public header marks SEALCASK_EXPORT is in its
// dynamic symbol table; its internals and the shared ground compiled into it
// (JSON text, the error kinds' functions) stay inside.
#pragma once

#define SEALCASK_EXPORT __attribute__((visibility("default")))
