/* What the install tests ask of Windows itself, beside a run: install_probe short <path> prints
 * the path's short form (Wine starts no program by a path past 259 characters, Windows none
 * past MAX_PATH, so a program in a deeper folder is started by its short form);
 * install_probe access <path> prints the path's access list as an SDDL string, read back with
 * GetNamedSecurityInfoW. Prints "error=<code>" and exits with 1 on failure. */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>

static int Short(const wchar_t* path) {
  static wchar_t shortPath[32768];
  DWORD n = GetShortPathNameW(path, shortPath, 32768);
  if (n == 0 || n >= 32768) {
    printf("error=%lu\n", GetLastError());
    return 1;
  }
  wprintf(L"%ls\n", shortPath);
  return 0;
}

static int Access(const wchar_t* path) {
  PSECURITY_DESCRIPTOR descriptor = 0;
  LPWSTR text = 0;
  DWORD error = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, 0, 0, 0, 0,
                                      &descriptor);
  if (error == ERROR_SUCCESS &&
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, 0))
    error = GetLastError();
  if (error != ERROR_SUCCESS) {
    printf("error=%lu\n", error);
    return 1;
  }
  wprintf(L"%ls\n", text);
  LocalFree(text);
  LocalFree(descriptor);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && wcscmp(argv[1], L"short") == 0) return Short(argv[2]);
  if (argc == 3 && wcscmp(argv[1], L"access") == 0) return Access(argv[2]);
  printf("error=usage: install_probe short|access <path>\n");
  return 2;
}
