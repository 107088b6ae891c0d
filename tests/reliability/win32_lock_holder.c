/* win32_lock_holder.c FOLDER: holds FOLDER as a run of mvdat.exe holds its output folder (its
 * lock file open without sharing, deleted when closed) until its standard input ends, so that
 * a run into FOLDER waits. Says "held" on standard output once it holds the folder. A Ctrl-C,
 * which Wine gives every console program that runs, leaves it holding: a test ends the waiting
 * run with one and this holder with the end of its input. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv)
{
    char path[MAX_PATH];
    char line[256];
    HANDLE lock;
    if (argc != 2 || snprintf(path, sizeof path, "%s\\.mvdat-lock", argv[1]) >= (int)sizeof path) {
        fprintf(stderr, "usage: win32_lock_holder FOLDER\n");
        return 2;
    }
    SetConsoleCtrlHandler(NULL, TRUE);
    lock = CreateFileA(path, GENERIC_WRITE | DELETE, 0, NULL, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (lock == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot hold %s: error %lu\n", path, GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    while (fgets(line, sizeof line, stdin) != NULL) {
    }
    CloseHandle(lock);
    return 0;
}
