/* Debian builds the static libpng and libjpeg as position-independent executable code, which
   reads the C library's `stderr` through a direct PC-relative reference: the linker cannot make
   that point into another shared object, so a plug-in module that links those archives defines
   `stderr` itself, hidden, as the C library's own stream (reached through the GOT, as code built
   for shared objects does). */
#include <stdio.h>

#undef stderr
extern FILE _IO_2_1_stderr_;
__attribute__ ((visibility ("hidden"))) FILE* stderr = &_IO_2_1_stderr_;
