/* Moves the clock of the process it is preloaded into, as a test sets it: the X server's clock
 * stepped forward or back, or stopped, while the programs around it keep the machine's. The file
 * named by SERVER_CLOCK_SHIM holds two 64-bit numbers: the step in nanoseconds added to every
 * clock, and, when not 0, the moment (on the machine's monotonic clock) at which the clock
 * stopped. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec *);

static const volatile int64_t *control(void)
{
    static const volatile int64_t *mapped;
    if (mapped == NULL) {
        const char *path = getenv("SERVER_CLOCK_SHIM");
        int fd = path != NULL ? open(path, O_RDONLY) : -1;
        if (fd < 0)
            return NULL;
        void *map = mmap(NULL, 2 * sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED)
            return NULL;
        mapped = map;
    }
    return mapped;
}

int clock_gettime(clockid_t clock, struct timespec *now)
{
    static clock_gettime_fn real;
    if (real == NULL)
        real = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    int result = real(clock, now);
    const volatile int64_t *shift = control();
    if (result != 0 || shift == NULL)
        return result;
    int64_t ns = (int64_t)now->tv_sec * 1000000000 + now->tv_nsec;
    if (shift[1] != 0) {
        struct timespec machine;
        real(CLOCK_MONOTONIC, &machine);
        ns -= (int64_t)machine.tv_sec * 1000000000 + machine.tv_nsec - shift[1];
    }
    ns += shift[0];
    now->tv_sec = ns / 1000000000;
    now->tv_nsec = ns % 1000000000;
    return 0;
}
