# Libraries that come from Debian packages (scripts/packages.txt installs them).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(THRIFT REQUIRED IMPORTED_TARGET thrift)
find_program(THRIFT_COMPILER thrift REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS system)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
