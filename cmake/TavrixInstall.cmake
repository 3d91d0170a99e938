# Installs libtavrix as a package: the static library (Tavrix::tavrix_static)
# and, off Windows, the shared library (Tavrix::tavrix), the public headers
# of include/tavrix (this list and nothing else), a CMake package
# (find_package(Tavrix)) and pkg-config files for both (tavrix, tavrix-static).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TAVRIX_PUBLIC_HEADERS
    include/tavrix/tavrix.h
    include/tavrix/base.h
    include/tavrix/log.h
    include/tavrix/text.h
    include/tavrix/vector.h
    include/tavrix/datetime.h
    include/tavrix/values.h
    include/tavrix/mempool.h
    include/tavrix/row.h
    include/tavrix/dictionary.h
    include/tavrix/result_set.h
    include/tavrix/tables.h
    include/tavrix/query.h
    include/tavrix/notification.h
    include/tavrix/database.h
    include/tavrix/odbc.h
    include/tavrix/sql.h
    include/tavrix/stored_query.h
    include/tavrix/startup.h
    include/tavrix/data_object.h
    include/tavrix/xml_import.h
    include/tavrix/personality.h)
install(FILES ${TAVRIX_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tavrix)

set(TAVRIX_TARGETS tavrix)
if(TARGET tavrix_shared)
  list(APPEND TAVRIX_TARGETS tavrix_shared)
endif()
install(TARGETS ${TAVRIX_TARGETS} EXPORT TavrixTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TAVRIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrix)
install(EXPORT TavrixTargets NAMESPACE Tavrix:: DESTINATION ${TAVRIX_CMAKE_DIR})
configure_package_config_file(cmake/TavrixConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TavrixConfig.cmake
                              INSTALL_DESTINATION ${TAVRIX_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TavrixConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TavrixConfig.cmake ${CMAKE_BINARY_DIR}/TavrixConfigVersion.cmake
        DESTINATION ${TAVRIX_CMAKE_DIR})

if(NOT WIN32)
  file(RELATIVE_PATH TAVRIX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  configure_file(cmake/tavrix.pc.in ${CMAKE_BINARY_DIR}/tavrix.pc @ONLY)
  configure_file(cmake/tavrix-static.pc.in ${CMAKE_BINARY_DIR}/tavrix-static.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/tavrix.pc ${CMAKE_BINARY_DIR}/tavrix-static.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
