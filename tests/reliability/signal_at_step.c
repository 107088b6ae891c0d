/* signal_at_step.c: preloaded into mvdat to send it a signal at a chosen step of its run rather
 * than at a chosen time, so that a test stops or kills it at the same point of its work on a
 * loaded machine as on an idle one.
 *
 * A step is one call that changes the file system or moves file data: open, openat, write,
 * copy_file_range, sendfile, link, linkat, rename, renameat, renameat2, mkdir, mkdirat,
 * unlink, unlinkat, rmdir, fsync, fsetxattr, fremovexattr.
 * The file system changes only in such calls, so a signal before step N, for every N, meets
 * each state that a run passes through on disk.
 *
 *   MV_SIGNAL_AT_STEP=N  before its step N (counted from 1, on every thread) the process sends
 *                        itself the signal MV_SIGNAL (a number; SIGKILL when unset)
 *   MV_SIGNAL_BEFORE=F   the same before its first call of the function F (such as fsync)
 *   MV_STEPS_FILE=PATH   a run that ends by returning from main writes its number of steps there
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tests/reliability/open_mode.h"

static unsigned long steps;
static unsigned long signal_at;
static const char *signal_before;
static int signalled_before;
static int signal_number = SIGKILL;

__attribute__((constructor)) static void read_settings(void)
{
    const char *at = getenv("MV_SIGNAL_AT_STEP");
    const char *number = getenv("MV_SIGNAL");
    if (at)
        signal_at = strtoul(at, NULL, 10);
    if (number)
        signal_number = atoi(number);
    signal_before = getenv("MV_SIGNAL_BEFORE");
}

__attribute__((destructor)) static void write_steps(void)
{
    const char *path = getenv("MV_STEPS_FILE");
    FILE *file = path ? fopen(path, "w") : NULL;
    if (!file)
        return;
    fprintf(file, "%lu\n", __atomic_load_n(&steps, __ATOMIC_SEQ_CST));
    fclose(file);
}

/* call: the name of the function that makes the step. */
static void step(const char *call)
{
    int signal_now = __atomic_add_fetch(&steps, 1, __ATOMIC_SEQ_CST) == signal_at;
    if (signal_before && strcmp(call, signal_before) == 0 && !__atomic_exchange_n(&signalled_before, 1, __ATOMIC_SEQ_CST))
        signal_now = 1;
    if (signal_now)
        kill(getpid(), signal_number); /* to the process, as a Ctrl-C is, not to this thread */
}

/* Declares real: the definition of name that comes after this library's, the C library's or a
 * sanitizer's that leads to it. */
#define NEXT(name)                                                                                 \
    static __typeof__(&name) real;                                                               \
    if (!real)                                                                                   \
    real = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    NEXT(open);
    step(__func__);
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) __attribute__((alias("open")));

int openat(int folder, const char *path, int flags, ...)
{
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    NEXT(openat);
    step(__func__);
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) __attribute__((alias("openat")));

ssize_t write(int fd, const void *bytes, size_t size)
{
    NEXT(write);
    step(__func__);
    return real(fd, bytes, size);
}

ssize_t copy_file_range(int in, off_t *in_offset, int out, off_t *out_offset, size_t size, unsigned flags)
{
    NEXT(copy_file_range);
    step(__func__);
    return real(in, in_offset, out, out_offset, size, flags);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t size)
{
    NEXT(sendfile);
    step(__func__);
    return real(out, in, offset, size);
}

ssize_t sendfile64(int out, int in, off_t *offset, size_t size) __attribute__((alias("sendfile")));

int link(const char *from, const char *to)
{
    NEXT(link);
    step(__func__);
    return real(from, to);
}

int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags)
{
    NEXT(linkat);
    step(__func__);
    return real(from_folder, from, to_folder, to, flags);
}

int rename(const char *from, const char *to)
{
    NEXT(rename);
    step(__func__);
    return real(from, to);
}

int renameat(int from_folder, const char *from, int to_folder, const char *to)
{
    NEXT(renameat);
    step(__func__);
    return real(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char *from, int to_folder, const char *to, unsigned flags)
{
    NEXT(renameat2);
    step(__func__);
    return real(from_folder, from, to_folder, to, flags);
}

int mkdir(const char *path, mode_t mode)
{
    NEXT(mkdir);
    step(__func__);
    return real(path, mode);
}

int mkdirat(int folder, const char *path, mode_t mode)
{
    NEXT(mkdirat);
    step(__func__);
    return real(folder, path, mode);
}

int unlinkat(int folder, const char *path, int flags)
{
    NEXT(unlinkat);
    step(__func__);
    return real(folder, path, flags);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    NEXT(fsetxattr);
    step(__func__);
    return real(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char *name)
{
    NEXT(fremovexattr);
    step(__func__);
    return real(fd, name);
}

int unlink(const char *path)
{
    NEXT(unlink);
    step(__func__);
    return real(path);
}

int rmdir(const char *path)
{
    NEXT(rmdir);
    step(__func__);
    return real(path);
}

int fsync(int fd)
{
    NEXT(fsync);
    step(__func__);
    return real(fd);
}
