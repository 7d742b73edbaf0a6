include(GNUInstallDirs)

install(TARGETS age_calculator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/age_calculator.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
