/* floor.c: the least work that unpacking an archive takes on Linux, the figure the unpacker
 * is measured against. It writes the files of a workload of make_workload as the unpacker
 * does, without any of its checks: each folder made once, from its parent's handle, and
 * held; each file made unnamed (O_TMPFILE) in its folder's handle, written from the mapped
 * archive and linked into place (linkat). The entries are split into contiguous ranges of the
 * table, one per thread.
 *   floor ARCHIVE PATHS OUT THREADS
 * PATHS holds the path of each entry of the table below OUT, in table order ("/" between
 * folders), as make_workload writes it. Exits 1 on any failure. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct entry {
  uint32_t offset, size;
  int folder;       /* the handle of its folder */
  const char* name; /* its last component */
};

static const unsigned char* archive;
static struct entry* entries;
static size_t count;
static size_t threads;

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The folders made so far, by their path below OUT: a table of open addressing. */
static char** folder_paths;
static int* folder_handles;
static size_t folder_slots;

static size_t hash_text(const char* text, size_t length) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; ++i) h = (h ^ (unsigned char)text[i]) * 0x100000001b3ull;
  return (size_t)h;
}

/* The handle of the folder path[0, length) below root, made with its parents where missing. */
static int folder_of(int root, const char* path, size_t length) {
  if (length == 0) return root;
  size_t slot = hash_text(path, length) & (folder_slots - 1);
  for (; folder_paths[slot] != NULL; slot = (slot + 1) & (folder_slots - 1))
    if (strlen(folder_paths[slot]) == length && memcmp(folder_paths[slot], path, length) == 0)
      return folder_handles[slot];
  size_t cut = length;
  while (cut > 0 && path[cut - 1] != '/') --cut;
  const int parent = folder_of(root, path, cut > 0 ? cut - 1 : 0);
  char* name = strndup(path + cut, length - cut);
  if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST) fail("floor: mkdirat");
  const int handle = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) fail("floor: openat folder");
  free(name);
  /* The slot again: the parents may have taken the one found above. */
  slot = hash_text(path, length) & (folder_slots - 1);
  while (folder_paths[slot] != NULL) slot = (slot + 1) & (folder_slots - 1);
  folder_paths[slot] = strndup(path, length);
  folder_handles[slot] = handle;
  return handle;
}

static void* write_range(void* arg) {
  const size_t part = (size_t)(uintptr_t)arg;
  const size_t first = count * part / threads, last = count * (part + 1) / threads;
  for (size_t k = first; k < last; ++k) {
    const struct entry* e = &entries[k];
    const int fd = openat(e->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) fail("floor: O_TMPFILE");
    for (uint32_t done = 0; done < e->size;) {
      const ssize_t put = write(fd, archive + e->offset + done, e->size - done);
      if (put <= 0) fail("floor: write");
      done += (uint32_t)put;
    }
    if (linkat(fd, "", e->folder, e->name, AT_EMPTY_PATH) != 0) fail("floor: linkat");
    close(fd);
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: floor ARCHIVE PATHS OUT THREADS\n");
    return 2;
  }
  threads = (size_t)strtoul(argv[4], NULL, 10);
  if (threads == 0) threads = 1;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) fail("floor: archive");
  archive = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (archive == MAP_FAILED) fail("floor: mmap");
  count = le32(archive);

  FILE* paths = fopen(argv[2], "r");
  if (paths == NULL) fail("floor: paths");
  if (mkdir(argv[3], 0777) != 0 && errno != EEXIST) fail("floor: mkdir");
  const int root = open(argv[3], O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) fail("floor: open OUT");
  entries = calloc(count, sizeof *entries);
  folder_slots = 1024;
  while (folder_slots < 2 * count) folder_slots *= 2;
  folder_paths = calloc(folder_slots, sizeof *folder_paths);
  folder_handles = calloc(folder_slots, sizeof *folder_handles);
  if (entries == NULL || folder_paths == NULL || folder_handles == NULL) fail("floor: calloc");
  char* line = NULL;
  size_t room = 0;
  for (size_t k = 0; k < count; ++k) {
    ssize_t length = getline(&line, &room, paths);
    if (length <= 0) fail("floor: fewer paths than entries");
    if (line[length - 1] == '\n') line[--length] = '\0';
    const unsigned char* record = archive + 4 + 12 * k;
    entries[k].offset = le32(record + 4);
    entries[k].size = le32(record + 8);
    const char* slash = strrchr(line, '/');
    const size_t cut = slash != NULL ? (size_t)(slash - line) : 0;
    entries[k].folder = folder_of(root, line, cut);
    entries[k].name = strdup(slash != NULL ? slash + 1 : line);
  }

  pthread_t* running = calloc(threads, sizeof *running);
  for (size_t t = 0; t < threads; ++t)
    if (pthread_create(&running[t], NULL, write_range, (void*)(uintptr_t)t) != 0) fail("floor: pthread_create");
  for (size_t t = 0; t < threads; ++t) pthread_join(running[t], NULL);
  return 0;
}
