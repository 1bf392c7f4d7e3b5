CMakeFiles/setup_core.dir/package/trailer.cpp.obj: \
 /work/main/package/trailer.cpp /work/main/package/trailer.h \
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
 /usr/share/mingw-w64/include/stdint.h \
 /usr/share/mingw-w64/include/stdio.h \
 /usr/share/mingw-w64/include/corecrt_stdio_config.h \
 /usr/share/mingw-w64/include/_mingw_off_t.h \
 /usr/share/mingw-w64/include/swprintf.inl \
 /usr/share/mingw-w64/include/sec_api/stdio_s.h \
 /usr/share/mingw-w64/include/string.h \
 /usr/share/mingw-w64/include/sec_api/string_s.h
