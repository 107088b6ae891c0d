/* open_mode.h: for a preloaded open(), the mode argument, which only the calls that may create
 * a file pass. A macro, since va_start needs the variadic function itself. */
#pragma once
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

#define OPEN_MODE(flags, mode)                                                                     \
    do {                                                                                           \
        if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                   \
            va_list args;                                                                          \
            va_start(args, flags);                                                                 \
            (mode) = va_arg(args, mode_t);                                                         \
            va_end(args);                                                                          \
        }                                                                                          \
    } while (0)
