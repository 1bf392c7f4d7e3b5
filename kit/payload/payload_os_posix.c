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

/* Gives the reader threads, folders and files on POSIX. A folder is an open descriptor, and files
   are created, renamed and removed relative to it, so a path swapped meanwhile cannot redirect
   them. SkpDiskFull and SkpSystemError read errno, so they must be asked before another call
   changes it. */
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

/* Needs a count of at least 1, since job 0 runs regardless. If an array cannot be allocated, no
   thread starts and the caller's thread runs every job in turn. */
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
  /* Freed only after the joins, because running threads read their Job from this array. */
  free(threads);
  free(jobs);
  free(started);
}

struct SkpFolder {
  int fd;
};

/* Takes over fd: it ends up in the folder, or is closed when memory runs out. */
static SkpFolder* FolderOf(int fd) {
  SkpFolder* folder = fd >= 0 ? (SkpFolder*)malloc(sizeof *folder) : NULL;
  if (folder)
    folder->fd = fd;
  else if (fd >= 0)
    close(fd);
  return folder;
}

SkpFolder* SkpOpenTarget(const char* path) {
  size_t length = strlen(path);
  char* copy = (char*)malloc(length + 1);
  if (!copy) return NULL;
  memcpy(copy, path, length + 1);
  /* Starts at 1 so that a leading '/' is not cut to an empty name: "/opt/app" makes "/opt" here
     and "/opt/app" after the loop. */
  for (size_t i = 1; i < length; ++i) {
    if (copy[i] != '/') continue;
    copy[i] = 0;
    if (mkdir(copy, 0777) != 0 && errno != EEXIST) {
      free(copy);
      return NULL;
    }
    copy[i] = '/';
  }
  if (mkdir(copy, 0777) != 0 && errno != EEXIST) {
    free(copy);
    return NULL;
  }
  free(copy);
  return FolderOf(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

SkpFolder* SkpOpenInside(const SkpFolder* base, const char* relative, size_t length,
                         size_t* linkLength) {
  /* Room for 4 UTF-8 bytes per character and the terminator, 1021 bytes. */
  char name[4 * SKP_NAME_LIMIT + 1];
  /* A duplicate, so the walk can close each descriptor it leaves while base stays open; an empty
     relative yields base's own folder. */
  int fd = fcntl(base->fd, F_DUPFD_CLOEXEC, 0);
  *linkLength = 0;
  for (size_t start = 0, end; fd >= 0 && start < length; start = end + 1) {
    end = start;
    while (end < length && relative[end] != '/') ++end;
    if (end - start >= sizeof name) {
      errno = ENAMETOOLONG;
      close(fd);
      return NULL;
    }
    memcpy(name, relative + start, end - start);
    name[end - start] = 0;
    if (mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
      close(fd);
      return NULL;
    }
    /* Opened without following, so that the folder checked is the folder written in. */
    int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    /* A link may fail with either error, and a plain file gives ENOTDIR too, so the name itself is
       examined. For "data/link/x" with a link at "link", linkLength becomes 9. */
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR) &&
        fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      *linkLength = end;
      errno = ELOOP;
    }
    close(fd);
    fd = next;
  }
  return FolderOf(fd);
}

void SkpCloseFolder(SkpFolder* folder) {
  if (!folder) return;
  close(folder->fd);
  free(folder);
}

/* O_EXCL refuses any taken name, even a dangling link. Replacing removes the name and tries once
   more, still exclusively, so something put there in between makes it fail instead of being
   written through. */
static SkpFile* Create(const SkpFolder* folder, const char* name, int replace, mode_t mode) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(folder->fd, name, flags, mode);
  if (replace && fd < 0 && errno == EEXIST && unlinkat(folder->fd, name, 0) == 0)
    fd = openat(folder->fd, name, flags, mode);
  if (fd < 0) return NULL;
  SkpFile* file = (SkpFile*)malloc(sizeof *file);
  if (!file) {
    close(fd);
    unlinkat(folder->fd, name, 0);
    return NULL;
  }
  file->fd = fd;
  return file;
}

SkpFile* SkpCreateFile(const SkpFolder* folder, const char* name) {
  return Create(folder, name, 1, 0666);
}

SkpFile* SkpCreateNewFile(const SkpFolder* folder, const char* name, uint32_t attributes) {
  /* The mode comes with the file; the descriptor that made it still writes. */
  return Create(folder, name, 0, (attributes & SETUPKIT_ATTRIBUTE_READONLY) ? 0444 : 0666);
}

int SkpWriteFile(SkpFile* file, const void* bytes, size_t size) {
  const char* p = (const char*)bytes;
  /* write may take only part of the bytes, so the rest is offered again; a result of 0 counts as
     failure, or the loop could spin. */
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
  /* Times before 1970 become the epoch itself. 15,000,000 ticks past it give 1 second and
     500,000,000 nanoseconds. */
  uint64_t ticks = modifiedTime > kEpoch ? modifiedTime - kEpoch : 0;
  times[0].tv_sec = times[1].tv_sec = (time_t)(ticks / 10000000u);
  times[0].tv_nsec = times[1].tv_nsec = (long)(ticks % 10000000u) * 100;
  int ok = futimens(file->fd, times) == 0;
  /* Closes even when setting the time failed; file is gone after this call whatever it returns. */
  ok &= close(file->fd) == 0;
  free(file);
  return ok;
}

void SkpAbandonFile(SkpFile* file, const SkpFolder* folder, const char* name) {
  if (file) {
    close(file->fd);
    free(file);
  }
  unlinkat(folder->fd, name, 0);
}

int SkpReplaceFile(const SkpFolder* folder, const char* from, const char* to) {
  return renameat(folder->fd, from, folder->fd, to) == 0;
}

/* Only takes write permission away, so mode 0644 becomes 0444; without the read-only bit nothing
   changes and the call succeeds. */
int SkpSetAttributes(const SkpFolder* folder, const char* name, uint32_t attributes) {
  if (!(attributes & SETUPKIT_ATTRIBUTE_READONLY)) return 1;
  int fd = name ? openat(folder->fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : folder->fd;
  struct stat info;
  int ok = fd >= 0 && fstat(fd, &info) == 0 &&
           fchmod(fd, info.st_mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  /* With a null name fd belongs to the folder and must stay open. */
  if (name && fd >= 0) close(fd);
  return ok;
}

int SkpDiskFull(void) { return errno == ENOSPC || errno == EDQUOT; }

const char* SkpSystemError(char* buffer, size_t size) {
  const char* text = strerror(errno);
  size_t length = strlen(text);
  if (length >= size) length = size - 1;
  memcpy(buffer, text, length);
  buffer[length] = 0;
  return buffer;
}
