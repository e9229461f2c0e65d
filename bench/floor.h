/* What the floors of bench/ share: the names to read, taken whole from standard input before
 * the clock matters (one a line, or NUL-ended with -0), the counts the readers keep, and a
 * main that runs THREADS readers over the names and prints the files and bytes read. A floor
 * defines its Reader and calls FloorMain. */
#ifndef MD5DIGEST_BENCH_FLOOR_H
#define MD5DIGEST_BENCH_FLOOR_H

#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char** names;
static size_t count;
static atomic_size_t next_name;
static atomic_uint_fast64_t total_bytes;
static atomic_size_t failures;

static int FloorMain(int argc, char** argv, const char* program, void* (*reader)(void*)) {
  int delimiter = '\n';
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "-0") == 0) {
    delimiter = '\0';
    ++arg;
  }
  if (arg + 1 != argc || atoi(argv[arg]) < 1) {
    fprintf(stderr, "usage: %s [-0] THREADS < LIST\n", program);
    return 2;
  }
  const int threads = atoi(argv[arg]);

  /* The whole list first: the floor times the files, not the list. */
  size_t capacity = 1024;
  names = malloc(capacity * sizeof *names);
  char* line = NULL;
  size_t size = 0;
  ssize_t got;
  while (names && (got = getdelim(&line, &size, delimiter, stdin)) > 0) {
    if (line[got - 1] == delimiter) line[got - 1] = '\0';
    if (count == capacity) names = realloc(names, (capacity *= 2) * sizeof *names);
    if (names) names[count++] = strdup(line);
  }
  free(line);
  if (!names) return 1;

  pthread_t* ids = malloc((size_t)threads * sizeof *ids);
  for (int t = 0; t < threads; ++t) {
    if (pthread_create(&ids[t], NULL, reader, NULL) != 0) return 1;
  }
  for (int t = 0; t < threads; ++t) pthread_join(ids[t], NULL);
  printf("%zu files, %llu bytes\n", count, (unsigned long long)atomic_load(&total_bytes));
  return atomic_load(&failures) == 0 ? 0 : 1;
}

#endif
