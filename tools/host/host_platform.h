// What setupkit needs from the system it runs on, behind plain functions: the kind of a path,
// where a path's last component starts, a temporary file beside an output, replacing the output
// by it, binary standard streams, and a stream whose bytes go to a function. One implementation
// per system (tools/posix/, tools/win32/), chosen by the build; the rest of the tool is the same
// code everywhere.
//
// Error texts: functions that fail put a reason into *error as the C library words it (for
// example "No such file or directory"), without the path; the caller names the file.
#ifndef SETUPKIT_HOST_PLATFORM_H
#define SETUPKIT_HOST_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace setupkit {

enum class PathKind {
  kMissing,  // nothing there (or it cannot be looked at)
  kRegular,  // a regular file
  kDirectory,
  kOther,  // a device, a pipe, a socket: written in place, never replaced
};

// What path names, following symbolic links.
PathKind KindOf(const std::string& path);

// Index of the first byte of path's last component: 0 when path has no directory part. The
// separators are '/' on POSIX and '/' or '\' on Windows, where a drive ("C:") also ends the
// directory part ("C:x" gives 2, "C:\x" gives 3).
size_t NameStart(const std::string& path);

// The directory part of path as a user would name it in a message: "." when there is none; the
// root keeps its separator ("/", "C:\"), other directories lose their closing one.
std::string DirectoryOf(const std::string& path);

// The file that writing to path changes: path itself, or the file a chain of symbolic links at
// path ends in (at most 40 links; the last one may name a file that does not exist yet). On
// Windows a link is not followed: replacing the output replaces the link. Empty and *error set
// when the chain does not end.
std::string OutputTarget(const std::string& path, std::string* error);

// Creates a new, empty file with a short unique name (".setupkit-" and six characters) in the
// directory of target, readable and writable by its owner alone, opened for binary writing, and
// gives its name in *tempPath. Returns null with *error set when the file cannot be made.
FILE* CreateTemporaryBeside(const std::string& target, std::string* tempPath, std::string* error);

// Puts what has been written to stream (already flushed) on the disk. False with *error set
// when the system reports a failure.
bool SyncToDisk(FILE* stream, std::string* error);

// A hint, which changes no result and reports nothing: the system may start putting the count
// bytes of stream at offset (already flushed) on the disk now, without waiting for it, so that
// a later SyncToDisk has less left to do. Does nothing where the system has no such call.
void StartWriteBack(FILE* stream, uint64_t offset, uint64_t count);

// Replaces target by the closed file at tempPath in one step: a reader sees the old file or the
// new one, never a mixture (rename on POSIX, MoveFileExA with MOVEFILE_REPLACE_EXISTING on
// Windows). On POSIX the file first gets the permission bits of target when that is a regular
// file, so that they are kept, else the usual ones for a new file (0666 less the umask). False
// with *error set when it fails; tempPath is then left for the caller.
bool ReplaceByTemporary(const std::string& tempPath, const std::string& target, std::string* error);

// Standard input, output and error pass bytes unchanged (no line-end translation on Windows).
// Called once at the start of the program.
void UseBinaryStandardStreams();

// Calls produce(stream), where stream is a binary output stream whose bytes reach consume, in
// order and in pieces of any size; when RunWithSink returns, produce has returned and every
// byte it wrote has been consumed. consume may run in another thread while produce runs, so it
// must touch nothing that produce uses, except through StopInput. An exception thrown by
// consume is thrown again from RunWithSink once produce has returned. Returns false, without
// calling produce, when the stream cannot be set up.
bool RunWithSink(const std::function<void(FILE* stream)>& produce,
                 const std::function<void(const char* bytes, size_t count)>& consume);

// From consume: makes the reads of input (an open file read by produce) meet the end of the
// file soon, within input's current buffer at most, so that a reader of input stops. Safe
// while produce reads input. On POSIX a pipe or a device stops too (its descriptor is made to
// read /dev/null); on Windows an input that cannot seek is left as it is.
void StopInput(FILE* input);

// Moves stream to an absolute offset of 64 bits (a file past 2 GiB included). False when the
// stream cannot be moved there.
bool SeekTo(FILE* stream, uint64_t offset);

// True when stream is open on a regular file, with the file's size in *size; false for a pipe,
// a device or a stream whose kind cannot be told.
bool RegularFileSize(FILE* stream, uint64_t* size);

// True when standard error is a terminal (a console on Windows), where progress may be shown.
bool StandardErrorIsTerminal();

}  // namespace setupkit

#endif
