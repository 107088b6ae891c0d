/* hash_oracle: answers hash requests with the MVLib found by name at run time, so that tests
 * can put the shipped library (libMVLib.so, or MVLib.dll under Wine) beside a reference.
 *
 * Standard input: requests until end of file, each a little-endian uint32 mode, a little-endian
 * uint32 byte count and that many name bytes (any byte but zero, CR and LF included).
 * Standard output: one little-endian uint32 hash per request, in order.
 * Exit status 0 after end of input; 2 when the library or its export cannot be had, 3 on a
 * request cut short. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
typedef uint32_t(__cdecl *gethash_fn)(uint32_t, const char *);
#else
#include <dlfcn.h>
typedef uint32_t (*gethash_fn)(uint32_t, const char *);
#endif

static gethash_fn load_gethash(void)
{
#ifdef _WIN32
    HMODULE lib = LoadLibraryA("MVLib.dll");
    if (!lib) {
        fprintf(stderr, "hash_oracle: cannot load MVLib.dll (error %lu)\n", GetLastError());
        return NULL;
    }
    FARPROC by_name = GetProcAddress(lib, "mv_gethash");
    FARPROC by_ordinal = GetProcAddress(lib, MAKEINTRESOURCEA(1));
    if (!by_name || by_name != by_ordinal) {
        fprintf(stderr, "hash_oracle: MVLib.dll lacks mv_gethash as ordinal 1\n");
        return NULL;
    }
    return (gethash_fn)(void (*)(void))by_name;
#else
    void *lib = dlopen("libMVLib.so", RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "hash_oracle: %s\n", dlerror());
        return NULL;
    }
    void *sym = dlsym(lib, "mv_gethash");
    if (!sym) {
        fprintf(stderr, "hash_oracle: %s\n", dlerror());
        return NULL;
    }
    gethash_fn fn;
    *(void **)&fn = sym; /* POSIX's way from an object pointer to a function pointer */
    return fn;
#endif
}

static int read_u32(uint32_t *value)
{
    unsigned char b[4];
    size_t got = fread(b, 1, 4, stdin);
    if (got != 4)
        return got == 0 ? 0 : -1;
    *value = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return 1;
}

static void write_u32(uint32_t v)
{
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    fwrite(b, 1, 4, stdout);
}

int main(void)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    gethash_fn gethash = load_gethash();
    if (!gethash)
        return 2;

    char *name = NULL;
    size_t capacity = 0;
    for (;;) {
        uint32_t mode, length;
        int r = read_u32(&mode);
        if (r == 0)
            break;
        if (r < 0 || read_u32(&length) != 1)
            return 3;
        if ((size_t)length + 1 > capacity) {
            capacity = (size_t)length + 1;
            char *grown = realloc(name, capacity);
            if (!grown)
                return 3;
            name = grown;
        }
        if (fread(name, 1, length, stdin) != length)
            return 3;
        name[length] = '\0';
        write_u32(gethash(mode, name));
    }
    free(name);
    return fflush(stdout) == 0 ? 0 : 3;
}
