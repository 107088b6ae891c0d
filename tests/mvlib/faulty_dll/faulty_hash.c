/* faulty_hash.c: a hash export built the wrong way on purpose (stdcall: the callee removes its
   arguments with ret 8), so that the check of MVLib.dll's binary form shows it can fail. */
#include <stdint.h>

uint32_t __stdcall mv_gethash(uint32_t mode, const char *name) { return mode + (uint8_t)name[0]; }
