CMakeFiles/setup_core.dir/bootstrap/command_tail.cpp.obj: \
 /work/main/bootstrap/command_tail.cpp \
 /work/main/bootstrap/command_tail.h
