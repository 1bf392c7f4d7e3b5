// What setupkit needs from the system it runs on, behind plain functions: the program's
// arguments, opening and removing files, the kind of a path, where a path's last component
// starts, a temporary file beside an output, replacing the output by it, a scratch file, binary
// standard streams, interruptions, and a stream whose bytes go to a function. One implementation
// per system (tools/host/posix/, tools/host/win32/), chosen by the build; the rest of the tool is
// the same code everywhere.
//
// Paths are UTF-8 on every system. On Windows they reach the system's wide calls, in the long
// form (\\?\) when they are too long for the plain one, so that any name and any length the
// file system allows can be used.
//
// Error texts: functions that fail put a reason into *error as the C library words it (for
// example "No such file or directory"), without the path; the caller names the file.
#ifndef SETUPKIT_HOST_PLATFORM_H
#define SETUPKIT_HOST_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace setupkit {

enum class PathKind {
  kMissing,  // nothing there (or it cannot be looked at)
  kRegular,  // a regular file
  kDirectory,
  kOther,  // a device, a pipe, a socket: written in place, never replaced
};

// The program's arguments, the program's name first: argv as it stands on POSIX; on Windows
// read from the wide command line and turned into UTF-8, so that a name the ANSI code page
// cannot spell arrives whole.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Opens path as std::fopen does with mode ("rb", "wb"); null with errno set when it fails.
FILE* OpenFile(const std::string& path, const char* mode);

// Removes the file at path; false when it cannot.
bool RemoveFile(const std::string& path);

// Whether path names the file that standard output writes to (-o /dev/stdout or /dev/fd/1,
// whatever stands behind it: a terminal, a pipe, a file it appends to). Never on Windows.
bool NamesStandardOutput(const std::string& path);

// A stream that writes to standard output in place: at its current position, or at the end of
// a file it appends to. Closing it leaves standard output open. Null with *error set when it
// cannot be had.
FILE* OpenStandardOutput(std::string* error);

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
// gives its name in *tempPath. Returns null with *error set when the file cannot be made. From
// the moment it exists until ForgetTemporary, an interruption removes it (see
// HandleInterruptions).
// suffix ends the name (".exe" for a program a signing tool must know as one). At most six at a
// time are removed by an interruption.
FILE* CreateTemporaryBeside(const std::string& target, std::string* tempPath, std::string* error,
                            const std::string& suffix = std::string());

// An unnamed temporary file for the tool's own use, open for binary reading and writing, in the
// system's temporary directory (TMPDIR, else /tmp; on Windows the user's temporary folder). It
// is gone when it is closed or the process ends, however it ends. Null with *error set when it
// cannot be made.
FILE* CreateScratchFile(std::string* error);

// Puts what has been written to stream (already flushed) on the disk. False with *error set
// when the system reports a failure.
bool SyncToDisk(FILE* stream, std::string* error);

// A hint, which changes no result and reports nothing: the system may start putting the count
// bytes of stream at offset (already flushed) on the disk now, without waiting for it, so that
// a later SyncToDisk has less left to do. Does nothing where the system has no such call.
void StartWriteBack(FILE* stream, uint64_t offset, uint64_t count);

// Replaces target by the closed file at tempPath in one step: a reader sees the old file or the
// new one, never a mixture (rename on POSIX, MoveFileExW with MOVEFILE_REPLACE_EXISTING on
// Windows). On POSIX the file first gets the permission bits of target when that is a regular
// file, so that they are kept, else the usual ones for a new file (0666 less the umask). False
// with *error set when it fails; tempPath is then left for the caller.
bool ReplaceByTemporary(const std::string& tempPath, const std::string& target, std::string* error);

// Standard input, output and error pass bytes unchanged (no line-end translation on Windows).
// Called once at the start of the program.
void UseBinaryStandardStreams();

// From now on an interruption (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl+C, Ctrl+Break or the
// console's closing) first removes the temporary files CreateTemporaryBeside made, then
// ends the process as it would have ended it (the signal again, with its default action; on
// Windows the status STATUS_CONTROL_C_EXIT). Called once at the start of the program.
void HandleInterruptions();

// The temporary file at tempPath has been renamed into place or removed: an interruption leaves
// whatever is at its name alone.
void ForgetTemporary(const std::string& tempPath);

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

// Moves stream to its end, wherever that is (past 2 GiB included). False when it cannot seek.
bool SeekToEnd(FILE* stream);

// Where stream stands, in 64 bits; -1 when it cannot tell (a pipe).
int64_t PositionOf(FILE* stream);

// True when stream is open on a regular file, with the file's size in *size; false for a pipe,
// a device or a stream whose kind cannot be told.
bool RegularFileSize(FILE* stream, uint64_t* size);

// True when standard error is a terminal (a console on Windows), where progress may be shown.
bool StandardErrorIsTerminal();

// The machine's memory in bytes, 0 if unknown.
uint64_t MachineMemory();

// path in a form the system's calls take at any length, for a walk that goes deeper than the
// plain form allows: on Windows absolute, with '\' between names, in the long form (\\?\, and
// \\?\UNC\ for a share); elsewhere path unchanged.
std::filesystem::path LongFormPath(const std::filesystem::path& path);

// Opens path, in the system's own form (on Windows the wide one, so that a name UTF-8 cannot
// carry still opens), for binary reading; null with errno set when it fails.
FILE* OpenForReading(const std::filesystem::path& path);

// The word a command line for RunShellCommand uses for the value of the environment variable
// name: one argument whatever the value holds (spaces, quotes, the shell's own characters), since
// the shell puts the value in after it has read the line: "$name" on POSIX, "%name%" on Windows.
std::string ShellVariable(const std::string& name);

// Runs command through the system's shell (/bin/sh -c on POSIX, cmd.exe /d /c on Windows) with
// the environment variable name set to value besides the tool's own, standard input empty and
// standard output and error caught together in *output; waits for its end. *status is its exit
// status (on POSIX 128 + the signal that ended it). False with *error set when it cannot be
// started.
bool RunShellCommand(const std::string& command, const std::string& name, const std::string& value,
                     int* status, std::string* output, std::string* error);

// The full path of the running program's own file (links resolved on POSIX), or empty when the
// system cannot tell.
std::string ProgramPath();

}  // namespace setupkit

#endif
