include(GNUInstallDirs)

install(TARGETS age_calculator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/age_calculator.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Where the files above land under the prefix, for the layout test.
set(age_calculator_installed_files
    ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:age_calculator>
    ${CMAKE_INSTALL_MANDIR}/man1/age_calculator.1)
