CMakeFiles/setup_core.dir/extract/engine_digest.cpp.obj: \
 /work/main/extract/engine_digest.cpp /work/main/extract/engine_digest.h \
 /usr/lib/gcc/i686-w64-mingw32/12-win32/include/stddef.h \
 /usr/share/mingw-w64/include/stddef.h \
 /usr/share/mingw-w64/include/crtdefs.h \
 /usr/share/mingw-w64/include/corecrt.h \
 /usr/share/mingw-w64/include/_mingw.h \
 /usr/share/mingw-w64/include/_mingw_mac.h \
 /usr/share/mingw-w64/include/_mingw_secapi.h \
 /usr/share/mingw-w64/include/vadefs.h \
 /usr/share/mingw-w64/include/sdks/_mingw_ddk.h \
 /usr/lib/gcc/i686-w64-mingw32/12-win32/include/stdint.h \
 /usr/share/mingw-w64/include/stdint.h
