# hidapi has no CMake package of its own. On Linux its pkg-config modules are
# one per backend and the application uses hidraw; elsewhere hidapi ships a
# single module named after the library.
find_package(PkgConfig REQUIRED)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(VORDELMIS_HIDAPI_MODULE hidapi-hidraw)
else()
    set(VORDELMIS_HIDAPI_MODULE hidapi)
endif()
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET ${VORDELMIS_HIDAPI_MODULE})
