/* The reader's system services on POSIX hosts (setupkit and the tests). */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "payload_internal.h"

struct SkpFile {
  int fd;
};

unsigned SkpProcessorCount(void) {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? (unsigned)count : 1;
}

typedef struct Job {
  void (*job)(void*, unsigned);
  void* argument;
  unsigned index;
} Job;

static void* RunJob(void* data) {
  Job* job = (Job*)data;
  job->job(job->argument, job->index);
  return NULL;
}

void SkpRunParallel(unsigned count, void (*job)(void*, unsigned), void* argument) {
  pthread_t* threads = (pthread_t*)calloc(count, sizeof *threads);
  Job* jobs = (Job*)calloc(count, sizeof *jobs);
  unsigned char* started = (unsigned char*)calloc(count, 1);
  for (unsigned i = 1; i < count && threads && jobs && started; ++i) {
    jobs[i].job = job;
    jobs[i].argument = argument;
    jobs[i].index = i;
    started[i] = pthread_create(&threads[i], NULL, RunJob, &jobs[i]) == 0;
  }
  /* A thread that could not start runs its job here, after the first. */
  job(argument, 0);
  for (unsigned i = 1; i < count; ++i) {
    if (started && started[i])
      pthread_join(threads[i], NULL);
    else
      job(argument, i);
  }
  free(threads);
  free(jobs);
  free(started);
}

int SkpMakeFolders(const char* path) {
  size_t length = strlen(path);
  char* copy = (char*)malloc(length + 1);
  if (!copy) return 0;
  memcpy(copy, path, length + 1);
  for (size_t i = 1; i <= length; ++i) {
    if (i < length && copy[i] != '/') continue;
    copy[i] = 0;
    if (mkdir(copy, 0777) != 0 && errno != EEXIST) {
      free(copy);
      return 0;
    }
    copy[i] = i < length ? '/' : 0;
  }
  struct stat info;
  int ok = stat(path, &info) == 0 && S_ISDIR(info.st_mode);
  free(copy);
  return ok;
}

SkpFile* SkpCreateNewFile(const char* path, uint32_t attributes) {
  /* O_EXCL fails on any name that is taken, a link included; the mode comes with the file. */
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                (attributes & SETUPKIT_ATTRIBUTE_READONLY) ? 0444 : 0666);
  if (fd < 0) return NULL;
  SkpFile* file = (SkpFile*)malloc(sizeof *file);
  if (!file) {
    close(fd);
    unlink(path);
    return NULL;
  }
  file->fd = fd;
  return file;
}

SkpFile* SkpCreateFile(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST && unlink(path) == 0)
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return NULL;
  SkpFile* file = (SkpFile*)malloc(sizeof *file);
  if (!file) {
    close(fd);
    unlink(path);
    return NULL;
  }
  file->fd = fd;
  return file;
}

int SkpWriteFile(SkpFile* file, const void* bytes, size_t size) {
  const char* p = (const char*)bytes;
  while (size > 0) {
    ssize_t written = write(file->fd, p, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    p += written;
    size -= (size_t)written;
  }
  return 1;
}

int SkpCloseFile(SkpFile* file, uint64_t modifiedTime) {
  /* FILETIME ticks to the Unix epoch: 11,644,473,600 seconds apart. */
  const uint64_t kEpoch = 116444736000000000ull;
  struct timespec times[2];
  uint64_t ticks = modifiedTime > kEpoch ? modifiedTime - kEpoch : 0;
  times[0].tv_sec = times[1].tv_sec = (time_t)(ticks / 10000000u);
  times[0].tv_nsec = times[1].tv_nsec = (long)(ticks % 10000000u) * 100;
  int ok = futimens(file->fd, times) == 0;
  ok &= close(file->fd) == 0;
  free(file);
  return ok;
}

void SkpAbandonFile(SkpFile* file, const char* path) {
  if (file) {
    close(file->fd);
    free(file);
  }
  unlink(path);
}

int SkpReplaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

int SkpSetAttributes(const char* path, uint32_t attributes) {
  if (!(attributes & SETUPKIT_ATTRIBUTE_READONLY)) return 1;
  struct stat info;
  if (stat(path, &info) != 0) return 0;
  return chmod(path, info.st_mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

const char* SkpSystemError(char* buffer, size_t size) {
  const char* text = strerror(errno);
  size_t length = strlen(text);
  if (length >= size) length = size - 1;
  memcpy(buffer, text, length);
  buffer[length] = 0;
  return buffer;
}
