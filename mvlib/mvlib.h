/* mvlib.h: the Morvane name hash, the one function of MVLib (MVLib.dll, libMVLib.so). */
#ifndef MVLIB_H
#define MVLIB_H

#include <stdint.h>

#if defined(_WIN32)
#  define MV_CALL __cdecl
#  if defined(MVLIB_BUILDING)
#    define MV_API __declspec(dllexport)
#  else
#    define MV_API __declspec(dllimport)
#  endif
#else
#  define MV_CALL
#  define MV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The 32-bit hash under which an archive files a name.
 * mode selects the variant: 0 and 3 rotating, 6 multiplicative with the "(ps2)" and
 * "(gc)" suffixes dropped (the mode the unpacker uses), every other value the mixing
 * variant parameterised by the mode. name is a zero-terminated byte string; it is only
 * read during the call and must not be null. Every mode gives a defined result. */
MV_API uint32_t MV_CALL mv_gethash(uint32_t mode, const char *name);

#ifdef __cplusplus
}
#endif

#endif
