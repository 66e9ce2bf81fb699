/* The static libstdc++ of a glibc 2.36 system seeds std::random_device from arc4random, which older
   C libraries lack; this hidden definition of the same function keeps the programs at the C
   library versions of the oldest systems they support (getrandom is in glibc since 2.25). */
#include <stdint.h>
#include <sys/random.h>

__attribute__ ((visibility ("hidden"))) uint32_t arc4random (void)
{
    uint32_t value = 0;
    while (getrandom (&value, sizeof value, 0) != (ssize_t) sizeof value)
    {
    }
    return value;
}
